#include "UberWindow.h"

#include "BatchQueue.h"
#include "BatchQueueing.h"
#include "DirectoryView.h"
#include "FavouriteFolder.h"
#include "SelectionList.h"

#include <QDebug>

void UberWindow::batchSelected(BatchQueue *queue)
{
    SelectionList *selection = thumbSelection();
    if (!queue || !selection)
        return;
    QList<HID> hids;
    for (const SelectionRecord &record : selection->selected()) {
        if (record.isVisible())
            hids << record.hid();
    }
    const int queued = BatchQueueing::staticQueueItems(hids, queue, true);
    qDebug().noquote() << QStringLiteral("UberWindow::batchSelected() %1 items for ").arg(queued) + queue->name();
}

void UberWindow::folderSelected(Queue *favourite)
{
    auto *folder = dynamic_cast<FavouriteFolder *>(favourite);
    if (folder && m_dirView)
        m_dirView->setDir(folder->path());
}
