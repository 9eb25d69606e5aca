/*
 * Builds the developer panel as one tab widget filling a vertical layout. The tabs are children of
 * Qt parents under the panel, so they are deleted with it.
 */
#include "DeveloperWidget.h"

#include "CameraProfilingWidget.h"
#include "DevelStats.h"
#include "Globals.h"
#include "LumoraStyle.h"

#include <QTabWidget>
#include <QVBoxLayout>

DeveloperWidget::DeveloperWidget(QWidget *parent) : QWidget(parent)
{
    LumoraStyle::Style::instance()->applyTo(this);
    setObjectName(QStringLiteral("DeveloperWidget"));
    setWindowTitle(QCoreApplication::translate("DeveloperWidget", "Developer"));
    resize(400, 300);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    layout->addWidget(m_tabWidget);

    m_pDevelStats = new DevelStats(this);
    m_tabWidget->addTab(m_pDevelStats, QStringLiteral("RAW Stats"));
    // Without globals this counts as no profiler mode; m_pCameraProfiling then stays null, which
    // callers of cameraProfiling() must expect.
    if (globals && globals->profilerMode()) {
        m_pCameraProfiling = new CameraProfilingWidget(this);
        m_tabWidget->addTab(m_pCameraProfiling, QStringLiteral("Camera Profiling"));
    }
}
