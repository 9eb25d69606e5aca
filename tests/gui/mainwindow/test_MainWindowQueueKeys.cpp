#include "MarletMainWindow.h"

#include "BatchQueue.h"
#include "BrowserWindow.h"
#include "CopySetHotkeys.h"
#include "MainWindowFixture.h"
#include "QueueSendingBrowser.h"
#include "ScriptedPrompter.h"
#include "ShortcutSettingsModel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QShortcut>

namespace {

// A print queue or favourite as the window sees it: a queue that counts its saves. Not on the
// heap, so the window leaves it alone when it goes.
class KeyQueue : public Queue
{
public:
    KeyQueue(const QString &name, const QKeySequence &key = QKeySequence()) : m_name(name) { m_hotkey = key; }
    QString name() const override { return m_name; }
    bool saveQueue() override
    {
        ++saves;
        return true;
    }
    int totalCount() const override { return 0; }
    int activeCount() const override { return 0; }
    int completedCount() const override { return 0; }
    bool isOnHeap() const override { return false; }

    int saves = 0;

private:
    QString m_name;
};

// A batch queue that counts its saves instead of writing a file.
class CountingBatchQueue : public BatchQueue
{
public:
    CountingBatchQueue(const char *name, const QKeySequence &key = QKeySequence()) : BatchQueue(MString(name))
    {
        m_hotkey = key;
    }
    bool saveQueue() override
    {
        ++saves;
        return true;
    }
    bool isOnHeap() const override { return false; }
    int saves = 0;
};

// One copy set, "Trip", on Ctrl+5.
class OneCopySet : public CopySetHotkeys
{
public:
    bool hotkeyInUse(const QKeySequence &key, QString &userName) override
    {
        if (key != this->key)
            return false;
        userName = copySetNameForHotkey(key);
        return true;
    }
    QString copySetNameForHotkey(const QKeySequence &key) override
    {
        return key == this->key ? QStringLiteral("CopySet|Trip") : QString();
    }
    void setHotkeyForCopySet(const QString &name, const QKeySequence &key) override
    {
        given << name + QLatin1Char('=') + key.toString();
    }

    QKeySequence key{QStringLiteral("Ctrl+5")};
    QStringList given;
};

class QueueKeysTest : public mainwindowtest::WindowTest
{
protected:
    void TearDown() override
    {
        MarletMainWindow::setQueueLoading({});
        MarletMainWindow::setCopySetHotkeys(nullptr);
        globals->setTopWindow(nullptr);
        WindowTest::TearDown();
    }

    // The window, made after the queues were listed (as the start-up's loading does).
    std::unique_ptr<MarletMainWindow> makeWindow(const QList<Queue *> &batches, const QList<Queue *> &prints = {},
                                                 const QList<Queue *> &favourites = {})
    {
        MarletMainWindow::setQueueLoading([=] {
            for (Queue *queue : batches)
                globals->addBatchQueue(queue);
            for (Queue *queue : prints)
                globals->addPrintQueue(queue);
            for (Queue *queue : favourites)
                globals->addFolderQueue(queue);
        });
        auto window = std::make_unique<MarletMainWindow>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        return window;
    }
    static int queueShortcuts(const QWidget &window)
    {
        return int(window.findChildren<QShortcut *>(Qt::FindDirectChildrenOnly).size());
    }
    static QShortcut *shortcutFor(const QWidget &window, const QKeySequence &key)
    {
        for (QShortcut *shortcut : window.findChildren<QShortcut *>(Qt::FindDirectChildrenOnly)) {
            if (shortcut->key() == key)
                return shortcut;
        }
        return nullptr;
    }
};

const QKeySequence kCtrl1(QStringLiteral("Ctrl+1"));

// The holders compete for keys in one order (batch queues, print queues, favourites, copy sets,
// menu shortcuts); each row runs on the state the rows before it left.
TEST_F(QueueKeysTest, KeysAreGivenOrRefusedByTheirHolders)
{
    lumoratest::ScriptedPrompter prompter;
    OneCopySet copySets;
    MarletMainWindow::setCopySetHotkeys(&copySets);
    CountingBatchQueue web("Web", kCtrl1);
    CountingBatchQueue proof("Proof");
    KeyQueue print(QStringLiteral("Contact sheet"), kCtrl1);
    const auto window = makeWindow({&web, &proof}, {&print});
    QAction exportAction(QStringLiteral("Export"));
    exportAction.setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    window->getShortcuts()->addAction(&exportAction, QStringLiteral("Export"), QStringLiteral("Export..."));

    // At start-up the print queue lost Ctrl+1 to the batch queue, without saving.
    EXPECT_EQ(window->queueNameForHotkey(kCtrl1), QStringLiteral("Batch|Web"));
    EXPECT_TRUE(print.m_hotkey.isEmpty());
    EXPECT_EQ(print.m_hotkeyId, -1);
    EXPECT_EQ(print.saves, 0);
    EXPECT_EQ(queueShortcuts(*window), 1);
    QString holder;
    EXPECT_TRUE(window->hotkeyInUse(kCtrl1, holder, nullptr));
    EXPECT_EQ(holder, QStringLiteral("Batch|Web"));

    struct Row {
        const char *what;
        Queue *queue;
        QString key;
        bool set;
        QString told;
        int saves;
    };
    const QString box = QStringLiteral("The shortcut was not set.: The shortcut %1 is being used by %2 [hotkeyInUse]");
    const QList<Row> rows = {
        {"its own key again", &web, QStringLiteral("Ctrl+1"), true, QString(), 0},
        {"a batch queue's key", &print, QStringLiteral("Ctrl+1"), false, box.arg("Ctrl+1", "Batch|Web"), 0},
        {"a menu key", &proof, QStringLiteral("Ctrl+E"), false, box.arg("Ctrl+E", "Export"), 0},
        {"a copy set's key", &proof, QStringLiteral("Ctrl+5"), false, box.arg("Ctrl+5", "CopySet|Trip"), 0},
        {"a free key", &proof, QStringLiteral("Ctrl+Shift+7"), true, QString(), 1},
        {"the key of another print queue", &print, QStringLiteral("Ctrl+Shift+7"), false,
         box.arg("Ctrl+Shift+7", "Batch|Proof"), 0},
        {"an empty key after one", &proof, QString(), true, QString(), 1},
        {"an empty key again", &proof, QString(), true, QString(), 0},
    };
    const auto saveCount = [&](const Row &row) {
        return row.queue == &print ? print.saves : static_cast<CountingBatchQueue *>(row.queue)->saves;
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const int savesBefore = saveCount(row);
        const int boxesBefore = int(prompter.informationBoxes().size());
        const QKeySequence key(row.key);
        EXPECT_EQ(window->setQueueHotkey(key, row.queue, true), row.set);
        EXPECT_EQ(saveCount(row) - savesBefore, row.saves);
        const QStringList boxes = prompter.informationBoxes().mid(boxesBefore);
        EXPECT_EQ(boxes, row.told.isEmpty() ? QStringList() : QStringList{row.told});
        // A refused or empty key leaves the queue without key and shortcut.
        EXPECT_EQ(row.queue->m_hotkey, row.set ? key : QKeySequence());
        EXPECT_EQ(row.queue->m_hotkeyId == -1, !row.set || key.isEmpty());
        if (row.set && !key.isEmpty()) {
            EXPECT_NE(shortcutFor(*window, key), nullptr);
        }
    }
    // Web kept its one shortcut through all of it.
    EXPECT_EQ(queueShortcuts(*window), 1);
    EXPECT_EQ(window->queueNameForHotkey(QKeySequence(QStringLiteral("Ctrl+5"))), QStringLiteral("CopySet|Trip"));

    // Without report a refusal is silent.
    const int boxes = int(prompter.informationBoxes().size());
    EXPECT_FALSE(window->setQueueHotkey(kCtrl1, &proof, false));
    EXPECT_EQ(prompter.informationBoxes().size(), boxes);
    EXPECT_FALSE(window->setQueueHotkey(kCtrl1, nullptr, true));
    globals->removeBatchQueue(&web);
    globals->removeBatchQueue(&proof);
    globals->removePrintQueue(&print);
}

// Of two batch queues with one stored key the first in list order answers it; a pressed key
// reaches the browser window with its queue, and does nothing without one.
TEST_F(QueueKeysTest, StartUpDuplicatesAndPressedKeys)
{
    CountingBatchQueue first("First", kCtrl1);
    CountingBatchQueue second("Second", kCtrl1);
    KeyQueue print(QStringLiteral("Sheet"), QKeySequence(QStringLiteral("Ctrl+2")));
    KeyQueue favourite(QStringLiteral("/photos/2026"), QKeySequence(QStringLiteral("Ctrl+3")));
    const auto window = makeWindow({&first, &second}, {&print}, {&favourite});
    EXPECT_EQ(first.m_hotkey, kCtrl1);
    EXPECT_TRUE(second.m_hotkey.isEmpty());
    EXPECT_EQ(second.saves, 0);
    EXPECT_EQ(queueShortcuts(*window), 3);

    const auto press = [&](const char *key) {
        QShortcut *shortcut = shortcutFor(*window, QKeySequence(QString::fromLatin1(key)));
        ASSERT_NE(shortcut, nullptr) << key;
        emit shortcut->activated();
        emit shortcut->activatedAmbiguously();
    };
    // No browser window: nothing happens.
    press("Ctrl+1");
    mainwindowtest::QueueSendingBrowser browser;
    globals->setTopWindow(&browser);
    press("Ctrl+1");
    press("Ctrl+2");
    press("Ctrl+3");
    EXPECT_EQ(browser.calls, (QStringList{"batch First", "print Sheet", "folder /photos/2026"}));
    // A queue whose key was taken away no longer answers its old shortcut.
    QShortcut *stale = shortcutFor(*window, QKeySequence(QStringLiteral("Ctrl+2")));
    const QPointer<QShortcut> watch(stale);
    EXPECT_TRUE(window->setQueueHotkey(QKeySequence(), &print, false));
    EXPECT_TRUE(watch.isNull());
    globals->removeBatchQueue(&first);
    globals->removeBatchQueue(&second);
    globals->removePrintQueue(&print);
    globals->removeFolderQueue(&favourite);
}

// The holder's kind is compared ignoring case, its name exactly; copy sets are passed on.
TEST_F(QueueKeysTest, KindIgnoresCaseAndNameDoesNot)
{
    OneCopySet copySets;
    MarletMainWindow::setCopySetHotkeys(&copySets);
    CountingBatchQueue web("Web", kCtrl1);
    KeyQueue favourite(QStringLiteral("/photos"));
    const auto window = makeWindow({&web}, {}, {&favourite});

    window->setHotkeyForQueue(QStringLiteral("Batch"), QStringLiteral("web"), QKeySequence());
    EXPECT_EQ(web.m_hotkey, kCtrl1);
    window->setHotkeyForQueue(QStringLiteral("batch"), QStringLiteral("Web"), QKeySequence());
    EXPECT_TRUE(web.m_hotkey.isEmpty());
    EXPECT_EQ(web.saves, 1);
    window->setHotkeyForQueue(QStringLiteral("FOLDER"), QStringLiteral("/photos"), kCtrl1);
    EXPECT_EQ(favourite.m_hotkey, kCtrl1);
    window->setHotkeyForQueue(QStringLiteral("Print"), QStringLiteral("/photos"), QKeySequence());
    EXPECT_EQ(favourite.m_hotkey, kCtrl1);
    window->setHotkeyForQueue(QStringLiteral("copyset"), QStringLiteral("Trip"), QKeySequence());
    EXPECT_EQ(copySets.given, QStringList{QStringLiteral("Trip=")});
    globals->removeBatchQueue(&web);
    globals->removeFolderQueue(&favourite);
}

// Taking a batch queue's key away writes its file anew without the key; a refusal leaves the file.
TEST_F(QueueKeysTest, AnEmptyKeyRewritesTheQueueFile)
{
    globals->setUserHome(MString(m_dir.path()));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("batches")));
    auto *web = new BatchQueue(MString("Web"));
    web->setNamesQuietly(MString("Web"));
    web->m_hotkey = kCtrl1;
    ASSERT_TRUE(web->saveQueue());
    const QString file = web->queueFilePath();
    const auto window = makeWindow({web});
    ASSERT_EQ(web->m_hotkey, kCtrl1);

    const auto storedKey = [&] {
        BatchQueue read(MString("read"));
        EXPECT_TRUE(BatchQueue::loadQueue(file, &read));
        return read.m_hotkey;
    };
    EXPECT_TRUE(window->setQueueHotkey(QKeySequence(), web, false));
    EXPECT_TRUE(storedKey().isEmpty());
    EXPECT_TRUE(window->setQueueHotkey(QKeySequence(QStringLiteral("Ctrl+Alt+W")), web, false));
    EXPECT_EQ(storedKey(), QKeySequence(QStringLiteral("Ctrl+Alt+W")));
    // The window deletes the queue it listed.
}

} // namespace
