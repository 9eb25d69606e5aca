#pragma once

// A main window over batch queues listed in a queueing home, with a batch queue pane and its
// table, which the pane keeps current.

#include "BatchQueueTableView.h"
#include "QueueModel.h"
#include "QueueWidget.h"
#include "CEHandler.h"
#include "Commander.h"
#include "MarletMainWindow.h"
#include "QueueingTestSupport.h"
#include "Screenshot.h"
#include "SelectionMimeTestSupport.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace queuestest {

// Saves the shown frame with the menu, popped up over it, drawn in; "@2x" is added to the name at
// device pixel ratio 2. The menu is hidden again.
inline void saveWithMenu(QWidget &frame, QMenu &menu, const QString &name)
{
    QPixmap shot = frame.grab();
    {
        QPainter painter(&shot);
        painter.drawPixmap(menu.pos() - frame.mapToGlobal(QPoint(0, 0)), menu.grab());
    }
    QLabel label;
    label.setPixmap(shot);
    label.resize(shot.deviceIndependentSize().toSize());
    lumoratest::saveScreenshot(&label, frame.devicePixelRatioF() > 1.0 ? name + QStringLiteral("@2x") : name);
    menu.hide();
}

class QueueViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_home = std::make_unique<QueueingHome>();
        globals->setStartingUp(false);
    }
    void TearDown() override
    {
        m_pane.reset();
        m_window.reset();
        MarletMainWindow::setQueueLoading({});
        delete globals->getCEHandler();
        globals->setCEHandler(nullptr);
        m_home.reset();
    }

    // Lists user queues of those names (fixed destinations, so queueing asks nothing), then makes
    // the window, which binds their keys, and the view.
    void makeView(const QStringList &names)
    {
        for (const QString &name : names) {
            BatchQueue *queue = queuetest::listedQueue(name);
            queue->m_dstDirMode = BatchQueue::FixedFolder;
            queue->setDstDir(MString("/fixed"));
        }
        MarletMainWindow::setQueueLoading([] {});
        m_window = std::make_unique<MarletMainWindow>();
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_pane = std::make_unique<BatchQueueWidget>();
        m_pane->initialize();
        m_view = static_cast<BatchQueueTableView *>(m_pane->view());
        m_pane->resize(240, 160);
    }
    BatchQueue *queue(const QString &name) const
    {
        return dynamic_cast<BatchQueue *>(m_view->queueModel()->queueForName(name));
    }
    QRect rowRect(int row) const { return m_view->visualRect(m_view->queueModel()->index(row, 1)); }

    static std::unique_ptr<SelectionMime> versions(const QList<int> &ids) { return selectiontest::versionsDrag(ids); }

    std::unique_ptr<QueueingHome> m_home;
    std::unique_ptr<MarletMainWindow> m_window;
    std::unique_ptr<BatchQueueWidget> m_pane;
    // The pane's.
    BatchQueueTableView *m_view = nullptr;
};

} // namespace queuestest
