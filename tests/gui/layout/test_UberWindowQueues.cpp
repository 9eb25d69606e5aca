// The browser window's side of the queue hot keys: a batch queue's key queues the selected
// visible versions, a favourite's key chooses its folder in the folder tree.

#include "MasterTestSupport.h"

#include "BatchQueue.h"
#include "BatchQueueItems.h"
#include "DirectoryView.h"
#include "KeyedFavourite.h"
#include "ScriptedPrompter.h"
#include "SelectionList.h"
#include "UberWindow.h"

#include <QDir>

#include <gtest/gtest.h>

using librarytest::MasterTest;

namespace {

using UberWindowQueuesTest = MasterTest;

TEST_F(UberWindowQueuesTest, QueueKeysReachTheSelectionAndTheFolderTree)
{
    UberWindow window;
    ASSERT_NE(window.thumbSelection(), nullptr);
    // HIDs 1 to 3 are versions 101 to 103 of the catalog.
    BatchQueueItems::setVersionLookup([this](const HID &hid) { return DbID(db(), hid.id() + 100); });
    SelectionList &selection = *window.thumbSelection();
    selection.beginChange();
    for (quint64 id : {1, 2, 3}) {
        SelectionRecord record(HID(db(), id), DbID(), DbID(db(), id + 100));
        record.setFlag(SelectionRecord::Visible, id != 2);
        selection.addItem(record);
    }
    selection.endChange();

    // The selection goes through the queueing that asks what a queue needs: a queue with a fixed
    // destination takes the visible versions at once; one that asks for its destination asks.
    BatchQueue queue(MString("Web"));
    queue.m_dstDirMode = BatchQueue::FixedFolder;
    window.batchSelected(&queue);
    EXPECT_EQ(queue.totalCount(), 2);
    {
        lumoratest::ScriptedPrompter prompter;
        BatchQueue asks(MString("Asks"));
        window.batchSelected(&asks);
        EXPECT_EQ(asks.totalCount(), 0);
        EXPECT_EQ(prompter.folderQuestions().size(), 1);
        EXPECT_EQ(prompter.informationBoxes().size(), 1);
    }
    window.batchSelected(nullptr);
    queue.cancel();
    BatchQueueItems::setVersionLookup({});

    ASSERT_NE(window.dirView(), nullptr);
    const QString shoot = QDir(folder()).filePath(QStringLiteral("Shoot"));
    ASSERT_TRUE(QDir().mkpath(shoot));
    window.dirView()->setup();
    lumoratest::KeyedFavourite favourite(shoot);
    window.folderSelected(&favourite);
    EXPECT_EQ(window.dirView()->dir(), shoot);
}

} // namespace
