/*
 * Checks how favourite folders travel between the global folder list and folders.txt in the user
 * home. Each test points the globals at a temporary home, fills the list through add or the file
 * through writeFile, then saves or loads and compares the other side. Since the list and the home
 * are shared globals, the fixture swaps them before a test and restores them after it. The later
 * tests make a save fail and expect the old bytes to survive.
 */
#include "FolderQueue.h"

#include "FullDisk.h"
#include "Globals.h"
#include "LockedFolder.h"
#include "MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Reaches the loading flag, to call saveQueue as a favourite being read would see it.
struct FolderQueueTestAccess {
    static void setLoading(FolderQueue &queue, bool loading) { queue.m_loading = loading; }
};

namespace {

// A user home of its own and an empty folder list for each test; the globals' own come back.
class FolderQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_savedUser = globals->getUserHome();
        m_savedSystem = globals->getSystemHome();
        // This copies the pointers only, so the clear on the next line empties the list without
        // deleting the queues, which stay alive until TearDown puts them back.
        m_savedList = globals->getFolderList();
        globals->getFolderList().clear();
        globals->setFolders(MString(m_home.path()), m_savedSystem);
    }
    void TearDown() override
    {
        // Must run before the saved list returns: the other way round, it would delete the queues
        // that were there before the test.
        clearList();
        globals->getFolderList() = m_savedList;
        globals->setFolders(m_savedUser, m_savedSystem);
    }

    static void clearList()
    {
        // qDeleteAll leaves the dead pointers in the list, hence the clear straight after it.
        qDeleteAll(globals->getFolderList());
        globals->getFolderList().clear();
    }
    // An entry that is not a FolderQueue comes out as null at its own index, so the size still
    // counts the whole list.
    QList<FolderQueue *> favourites() const
    {
        QList<FolderQueue *> found;
        for (RegisteredQueue *queue : globals->getFolderList())
            found.append(dynamic_cast<FolderQueue *>(queue));
        return found;
    }
    QString file() const { return QDir(m_home.path()).filePath(QStringLiteral("folders.txt")); }
    void writeFile(const QByteArray &bytes) const
    {
        QFile out(file());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
        out.close();
    }
    // A file that is missing or cannot be opened reads as empty bytes, the same as an empty file.
    QByteArray readFile() const
    {
        QFile in(file());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // The favourite belongs to the global list from here on and dies in clearList, so callers must
    // not delete it. The key is set before registering.
    static FolderQueue *add(const QString &name, const QString &path, const QKeySequence &key = {})
    {
        auto *favourite = new FolderQueue(name, path);
        favourite->m_hotkey = key;
        globals->addFolderQueue(favourite);
        return favourite;
    }

    QTemporaryDir m_home;
    MString m_savedUser;
    MString m_savedSystem;
    QList<RegisteredQueue *> m_savedList;
};

TEST_F(FolderQueueTest, SavingAndLoadingKeepOrderNamesKeysAndPaths)
{
    add(QStringLiteral("/srv/photos/2024"), QStringLiteral("/srv/photos/2024"), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    add(QStringLiteral("Études d'été"), QStringLiteral("/home/ann/Bilder/Größe ü"));
    add(QStringLiteral("alpha"), QStringLiteral("/a"));
    // Saving through one favourite writes the whole list. A line holds path, name, key, while the
    // constructor takes the name first; without a key the line ends in the bare separator.
    ASSERT_TRUE(favourites().first()->saveQueue());
    EXPECT_EQ(readFile(), QStringLiteral("/srv/photos/2024|||/srv/photos/2024|||Ctrl+Shift+F\n"
                                         "/home/ann/Bilder/Größe ü|||Études d'été|||\n"
                                         "/a|||alpha|||\n")
                              .toUtf8());

    clearList();
    FolderQueue::loadAllQueues();
    const QList<FolderQueue *> loaded = favourites();
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[0]->name(), QStringLiteral("/srv/photos/2024"));
    // Compared with key codes, not text, to show that the stored string was parsed into the real
    // shortcut.
    EXPECT_EQ(loaded[0]->hotkey(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    EXPECT_EQ(loaded[1]->name(), QStringLiteral("Études d'été"));
    EXPECT_EQ(loaded[1]->path(), QStringLiteral("/home/ann/Bilder/Größe ü"));
    EXPECT_TRUE(loaded[1]->hotkey().isEmpty());
    EXPECT_EQ(loaded[2]->path(), QStringLiteral("/a"));
    for (FolderQueue *favourite : loaded)
        EXPECT_EQ(favourite->totalCount() + favourite->activeCount() + favourite->completedCount(), 0);
}

TEST_F(FolderQueueTest, MalformedLinesAreSkippedAndTheRestLoaded)
{
    // A line needs three fields, with path and name not blank after trimming. Refused are the
    // first (two fields), the fourth (no path), the fifth (a blank name) and the sixth (five
    // fields, because its path contains the separator). The third and the last load, the last with
    // an empty key.
    writeFile("/two|||fields\n"
              "\n"
              "  /spaced  |||  Spaced name \t|||  Ctrl+Shift+F  \n"
              "|||no path|||\n"
              "/no/name||| |||\n"
              "/with|||bars|||in it|||Favourite|||\n"
              "/last|||Last|||\n");
    MessageCapture log;
    FolderQueue::loadAllQueues();
    const QList<FolderQueue *> loaded = favourites();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0]->path(), QStringLiteral("/spaced"));
    EXPECT_EQ(loaded[0]->name(), QStringLiteral("Spaced name"));
    EXPECT_EQ(loaded[0]->hotkey(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    EXPECT_EQ(loaded[1]->path(), QStringLiteral("/last"));
    // Four lines are told about; the empty one is not.
    EXPECT_EQ(log.linesOfType(QtWarningMsg).filter(QStringLiteral("Favourite folder line")).size(), 4);
}

TEST_F(FolderQueueTest, AMissingFileLoadsNothing)
{
    FolderQueue::loadAllQueues();
    EXPECT_TRUE(globals->getFolderList().isEmpty());
}

TEST_F(FolderQueueTest, SavingWhileLoadingWritesNothing)
{
    writeFile("/old|||Old|||\n");
    FolderQueue *favourite = add(QStringLiteral("New"), QStringLiteral("/new"));
    FolderQueueTestAccess::setLoading(*favourite, true);
    // While the flag is set the save is skipped yet answers true, so the file must stay as it was.
    // With the flag down the same call replaces the whole file, and the old line goes because it
    // is not in the list.
    EXPECT_TRUE(favourite->saveQueue());
    EXPECT_EQ(readFile(), QByteArray("/old|||Old|||\n"));
    FolderQueueTestAccess::setLoading(*favourite, false);
    EXPECT_TRUE(favourite->saveQueue());
    EXPECT_EQ(readFile(), QByteArray("/new|||New|||\n"));
}

TEST_F(FolderQueueTest, AnUnwritableHomeKeepsTheOldFileAndAnswersFalse)
{
    const QByteArray old("/old|||Old|||Ctrl+Shift+F\n");
    writeFile(old);
    add(QStringLiteral("New"), QStringLiteral("/new"));
    // Starts as true so that the false expected below can only come from the save. The inner block
    // drops the lock before the file is read again.
    bool saved = true;
    {
        lumoratest::LockedFolder lock(m_home.path());
        LUMORA_REQUIRE_LOCKED(lock);
        MessageCapture log;
        saved = FolderQueue::saveAllQueues();
        EXPECT_TRUE(log.contains(QStringLiteral("could not be saved")));
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(), old);
}

// On a full disk the favourites file keeps its bytes and the save names it.
TEST_F(FolderQueueTest, AFullDiskKeepsTheOldFileAndSaysWhich)
{
    lumoratest::FullDisk disk(64);
    LUMORA_REQUIRE_FULL_DISK(disk);
    globals->setFolders(MString(disk.path()), m_savedSystem);
    add(QStringLiteral("New"), QStringLiteral("/new"));
    lumoratest::expectRefusedWhenFull(disk, QStringLiteral("folders.txt"), QByteArray("/old|||Old|||Ctrl+Shift+F\n"),
                                      [](const QString &path, QString &error) {
                                          // The error must open with the full path and a colon;
                                          // the save's own answer goes back to the helper.
                                          const bool saved = FolderQueue::saveAllQueues(&error);
                                          EXPECT_TRUE(error.startsWith(path + QStringLiteral(": "))) << error.toStdString();
                                          return saved;
                                      });
}

} // namespace
