#include "UberWindow.h"

#include "QueueToolBox.h"
#include "WorkProgressWidget.h"

#include "Globals.h"
#include "LumoraStyle.h"

#include <QDataStream>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

void UberWindow::buildOrganizePanel()
{
    auto *organize = new QWidget(m_outer);
    organize->setObjectName(QStringLiteral("organizePanel"));
    LumoraStyle::Style::instance()->applyTo(organize);
    auto *layout = new QVBoxLayout(organize);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBox = new QueueToolBox(organize, "Organize", {}, std::exchange(s_deferHiddenOrganizePanels, false));
    m_toolBox->setUberWindow(this);
    layout->addWidget(m_toolBox, 100);
    // Open once set up, as its owner opens it: its stored state then says so, and the first press
    // of its button (L) folds it, whatever the last run left stored.
    m_toolBox->disclose();
    // The job status panel follows the box: a collapsed box leaves it a narrow strip.
    m_jobStatus = new MinimizableWorkProgressWidget(organize);
    m_jobStatus->setObjectName(tr("Status"));
    connect(m_toolBox, &MToolBox::minimized, m_jobStatus, &CMinimizableWidget::minimize);
    connect(m_toolBox, &MToolBox::maximized, m_jobStatus, &CMinimizableWidget::maximize);
    layout->addWidget(m_jobStatus, 0);
    // Given back by a window grown again, or taken back by the user: the width the user left.
    connect(m_toolBox, &MToolBox::givingWayChanged, this, [this](bool givenWay) {
        if (!givenWay)
            giveBackOrganizeWidth();
    });
    m_dirView = m_toolBox->dirView();
    m_panels[0] = organize;
}

void UberWindow::giveBackOrganizeWidth()
{
    if (!m_outer || m_outer->count() != 2 || m_outer->indexOf(m_panels[0]) != 0)
        return;
    // The store holds the user's sizes: none were written while the box gave way.
    QSettings *store = globals ? globals->appSettings() : nullptr;
    const QByteArray state = store ? store->value(QStringLiteral("/UberWindow/outerGeometry")).toByteArray() : QByteArray();
    // QSplitter's saved form: its marker, a version and the panes' sizes (negative while hidden).
    QList<int> wanted;
    if (!state.isEmpty()) {
        QDataStream stream(state);
        stream.setVersion(QDataStream::Qt_5_0);
        qint32 marker = 0;
        qint32 version = 0;
        stream >> marker >> version >> wanted;
        if (stream.status() != QDataStream::Ok || marker != 0xff)
            wanted.clear();
        for (int &size : wanted)
            size = std::abs(size);
    }
    if (wanted.size() != 2 || wanted[0] <= 0)
        wanted = m_applied.outerSizes;
    const QList<int> now = m_outer->sizes();
    const int extent = now.value(0) + now.value(1);
    if (wanted.size() != 2 || extent <= 0)
        return;
    const int least = std::max(m_panels[0]->minimumSizeHint().width(), m_panels[0]->minimumWidth());
    const int first = std::clamp(wanted[0], least, std::max(least, extent - least));
    m_outer->setSizes({first, extent - first});
    keepTheImageAtSmallSizes();
}
