#pragma once

#include "BatchQueue.h"
#include "BrowserWindow.h"

#include <QStringList>
#include <QWidget>

namespace mainwindowtest {

// A browser window that records what was sent to queues: "batch <queue>", "print <queue>",
// "folder <favourite>" for the queue keys, "batch <queue> <folder> <flags>" and "print ..." for
// folders sent from the folder tree.
class QueueSendingBrowser : public QWidget, public BrowserWindow
{
public:
    void togglePanel(int, bool) override {}
    int viewMode() const override { return 1; }
    void setView(int, bool) override {}
    QToolBar *thumbZoomBar() const override { return nullptr; }
    QToolBar *cursorModeBar() const override { return nullptr; }
    SelectionList *thumbSelection() const override { return nullptr; }
    void showSlideshow() override {}
    void batchSelected(BatchQueue *queue) override { calls << QStringLiteral("batch ") + queue->name(); }
    void printSelected(Queue *queue) override { calls << QStringLiteral("print ") + queue->name(); }
    void folderSelected(Queue *queue) override { calls << QStringLiteral("folder ") + queue->name(); }
    void sendFolderToBatchQueue(const QString &folder, BatchQueue *queue, int flags) override
    {
        calls << QStringLiteral("batch %1 %2 %3").arg(queue->name(), folder).arg(flags);
    }
    void sendFolderToPrintQueue(const QString &folder, Queue *queue, int flags) override
    {
        calls << QStringLiteral("print %1 %2 %3").arg(queue->name(), folder).arg(flags);
    }

    bool sendsFolders() const override { return sends; }

    QStringList calls;
    bool sends = true;
};

} // namespace mainwindowtest
