#include "UberWindow.h"

#include "QueueToolBox.h"
#include "WorkProgressWidget.h"

#include <QVBoxLayout>

void UberWindow::buildOrganizePanel()
{
    auto *organize = new QWidget(this);
    organize->setObjectName(QStringLiteral("organizePanel"));
    auto *layout = new QVBoxLayout(organize);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBox = new QueueToolBox(organize, "Organize");
    m_toolBox->setUberWindow(this);
    layout->addWidget(m_toolBox, 100);
    // The job status panel follows the box: a collapsed box leaves it a narrow strip.
    m_jobStatus = new MinimizableWorkProgressWidget(organize);
    m_jobStatus->setObjectName(tr("Status"));
    connect(m_toolBox, &MToolBox::minimized, m_jobStatus, &CMinimizableWidget::minimize);
    connect(m_toolBox, &MToolBox::maximized, m_jobStatus, &CMinimizableWidget::maximize);
    layout->addWidget(m_jobStatus, 0);
    m_dirView = m_toolBox->dirView();
    m_panels[0] = organize;
}
