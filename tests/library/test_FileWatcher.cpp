#include "LibraryTestSupport.h"
#include "MessageCapture.h"
#include "TestSupport.h"
#include "XmpTestSupport.h"

#include "CatalogTables.h"
#include "ContainerChildItem.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "FileWatchBackend.h"
#include "FileWatcher.h"
#include "ImportJobTable.h"
#include "ImportSettings.h"
#include "MSqlQuery.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using lumoratest::MessageCapture;

namespace {

// One stored job as the import reads it.
struct StoredJob
{
    QUuid db;
    bool tmp = false;
    ImportSettings settings;
};

QList<StoredJob> storedJobs()
{
    QList<StoredJob> jobs;
    MSqlQuery query(DbManager::rootDb(), false);
    if (!query.run(QStringLiteral("SELECT db, tmp, data FROM ImportJob ORDER BY rowid")))
        return jobs;
    while (query.next()) {
        StoredJob job;
        job.db = QUuid(query.value(0).toString());
        job.tmp = query.value(1).toInt() != 0;
        job.settings.fromString(query.value(2).toString());
        jobs << job;
    }
    return jobs;
}

void appendTo(const QString &path, const QByteArray &bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

// A watch list that refuses every path past its limit, as inotify does at max_user_watches, and
// signals nothing on its own (tests signal through it).
class LimitedBackend : public FileWatchBackend
{
public:
    explicit LimitedBackend(int limit) : m_limit(limit) {}
    bool addPath(const QString &path) override
    {
        if (m_watched.size() >= m_limit || !QFileInfo::exists(path))
            return false;
        m_watched.insert(path);
        return true;
    }
    void removePath(const QString &path) override { m_watched.remove(path); }
    bool watches(const QString &path) const override { return m_watched.contains(path); }
    QString limitText() const override { return QStringLiteral("limit %1").arg(m_limit); }
    void signal(const QString &path) { emit fileChanged(path); }

private:
    int m_limit;
    QSet<QString> m_watched;
};

class FileWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        xmptest::ensureToolkit();
        ASSERT_TRUE(m_catalog.isValid());
        ASSERT_TRUE(m_files.isValid());
        clearJobs();
    }
    void TearDown() override
    {
        FileWatcher::destroy();
        clearJobs();
    }
    static void clearJobs()
    {
        MSqlQuery query(DbManager::rootDb(), true);
        query.run(QStringLiteral("DELETE FROM ImportJob"));
    }

    // A folder container of the catalog and one version row in it per name, with its file made in
    // the folder; answers the rows' hids in order.
    QList<HID> placeFiles(DbIndex db, const QString &folder, const QStringList &names, DbID *container = nullptr)
    {
        QDir().mkpath(folder);
        ContainerItem item;
        item.setParentItemID(DbID(db, 1));
        EXPECT_TRUE(CatalogTables::instance().containerInfoTable()->addItem(item, db));
        QList<ContainerChildItem> children;
        for (const QString &name : names) {
            lumoratest::writeBytes(QDir(folder).filePath(name), "image");
            ContainerChildItem child;
            child.setID(DbID(db, ++m_nextVersion));
            child.setType(2);
            child.setName(name);
            children << child;
        }
        EXPECT_TRUE(CatalogTables::instance().containerTable()->addItem(item, children));
        if (container)
            *container = item.getID();
        QList<HID> hids;
        for (const ContainerChildItem &child : children)
            hids << child.hid();
        return hids;
    }
    QString folder(const QString &name) const { return QDir(m_files.path()).filePath(name); }
    static bool waitForJobs(int count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([count] { return storedJobs().size() >= count; }, timeoutMs);
    }

    lumoratest::TestCatalog m_catalog;
    QTemporaryDir m_files;
    quint64 m_nextVersion = 5000;
};

} // namespace

// Three quick edits of one file and one of its neighbour make one job naming both, one second
// after the first edit; an edit in another folder makes a job of its own.
TEST_F(FileWatcherTest, BurstOfEditsSettlesIntoOneJobPerFolder)
{
    const DbIndex db = m_catalog.index();
    const QList<HID> a = placeFiles(db, folder("a"), {"one.jpg", "two.jpg"});
    const QList<HID> b = placeFiles(db, folder("b"), {"three.jpg"});
    FileWatcher *watcher = FileWatcher::instance();
    watcher->addItems({{folder("a/one.jpg"), {a[0], DbID(db, 1), {}}},
                       {folder("a/two.jpg"), {a[1], DbID(db, 2), {}}},
                       {folder("b/three.jpg"), {b[0], DbID(db, 3), {}}}});
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    for (int i = 0; i < 3; ++i)
        appendTo(folder("a/one.jpg"));
    appendTo(folder("a/two.jpg"));
    appendTo(folder("b/three.jpg"));
    ASSERT_TRUE(waitForJobs(2));
    EXPECT_GE(sinceFirst.elapsed(), 900);
    QTest::qWait(50);
    const QList<StoredJob> jobs = storedJobs();
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[0].settings.ImportPath, folder("a"));
    EXPECT_EQ(QSet<QString>(jobs[0].settings.SelectedFiles.begin(), jobs[0].settings.SelectedFiles.end()),
              (QSet<QString>{"one.jpg", "two.jpg"}));
    EXPECT_EQ(jobs[1].settings.ImportPath, folder("b"));
    EXPECT_EQ(jobs[1].settings.SelectedFiles, QStringList{"three.jpg"});
    for (const StoredJob &job : jobs) {
        EXPECT_EQ(job.db, DbManager::guidOf(db));
        EXPECT_FALSE(job.tmp);
        EXPECT_EQ(job.settings.MoveCopy, ImportSettings::Reference);
        EXPECT_EQ(job.settings.LibraryID, 1u);
        EXPECT_EQ(job.settings.LibraryUuid, DbManager::guidOf(db).toString());
        EXPECT_FALSE(job.settings.Recurse);
        EXPECT_FALSE(job.settings.RenameOn);
        EXPECT_EQ(job.settings.Organize, 0);
    }
    EXPECT_TRUE(watcher->hids().isEmpty()) << "imported files wait for the browser to register them again";
}

// The program's own sidecar write (ignore before, notice after) imports nothing; an outside edit
// two seconds later imports the opened file again.
TEST_F(FileWatcherTest, OwnSidecarWritesAreToldApartFromOutsideEdits)
{
    const DbIndex tmp = DbManager::tmpDb();
    ASSERT_NE(tmp, 0u);
    DbID container;
    const QList<HID> hids = placeFiles(tmp, folder("opened"), {"IMG_0042.CR2"}, &container);
    const QString image = folder("opened/IMG_0042.CR2");
    const QString sidecar = image + ".xmp";
    lumoratest::writeBytes(sidecar, "<x/>");
    FileWatcher *watcher = FileWatcher::instance();
    watcher->addItems({{image, {hids[0], DbID(tmp, 9), sidecar}}});

    watcher->ignoreXmp(sidecar);
    lumoratest::writeBytes(sidecar, "<x:xmpmeta/>");
    watcher->noticeXmp(sidecar);
    QTest::qWait(2000);
    EXPECT_TRUE(storedJobs().isEmpty());

    appendTo(sidecar, "<!-- edited -->");
    ASSERT_TRUE(waitForJobs(1));
    const QList<StoredJob> jobs = storedJobs();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].settings.ImportPath, folder("opened"));
    EXPECT_EQ(jobs[0].settings.SelectedFiles, QStringList{"IMG_0042.CR2"});
    EXPECT_EQ(jobs[0].settings.LibraryID, container.id()) << "an opened file goes back into its folder container";
}

// Signals fed straight to the slot, settled at once: which changes make which jobs.
TEST_F(FileWatcherTest, ChangesMapToJobs)
{
    const DbIndex db = m_catalog.index();
    const DbIndex tmp = DbManager::tmpDb();
    const QList<HID> kept = placeFiles(db, folder("k"), {"a.jpg", "b.jpg"});
    const QList<HID> opened = placeFiles(tmp, folder("o"), {"c.jpg", "d.jpg"});
    const QString noSidecar = folder("k/a.jpg");
    struct Case
    {
        const char *name;
        std::function<void(FileWatcher &)> act;
        QStringList filters; // per job "folder:entries"
    };
    const QList<Case> cases = {
        {"sidecar change under another letter case is not the program's own",
         [&](FileWatcher &w) {
             w.ignoreXmp(noSidecar + ".xmp");
             w.fileChanged(noSidecar + ".XMP");
         },
         {"k:a.jpg"}},
        {"own write of an unwatched sidecar is still ignored",
         [&](FileWatcher &w) {
             w.ignoreXmp(noSidecar + ".xmp");
             w.fileChanged(noSidecar + ".xmp");
         },
         {}},
        {"deleted file of another catalog is left out",
         [&](FileWatcher &w) {
             QFile::remove(folder("k/b.jpg"));
             w.fileChanged(folder("k/a.jpg"));
             w.fileChanged(folder("k/b.jpg"));
         },
         {"k:a.jpg"}},
        {"deleted opened file empties its folder's filter",
         [&](FileWatcher &w) {
             QFile::remove(folder("o/d.jpg"));
             w.fileChanged(folder("o/c.jpg"));
             w.fileChanged(folder("o/d.jpg"));
         },
         {"o:"}},
        {"unregistered path is dropped", [&](FileWatcher &w) { w.fileChanged(folder("k/unknown.jpg")); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lumoratest::writeBytes(folder("k/b.jpg"), "image");
        lumoratest::writeBytes(folder("o/d.jpg"), "image");
        FileWatcher::destroy();
        clearJobs();
        FileWatcher &watcher = *FileWatcher::instance();
        watcher.addItems({{folder("k/a.jpg"), {kept[0], {}, {}}},
                          {folder("k/b.jpg"), {kept[1], {}, {}}},
                          {folder("o/c.jpg"), {opened[0], {}, {}}},
                          {folder("o/d.jpg"), {opened[1], {}, {}}}});
        c.act(watcher);
        watcher.updateFiles();
        QStringList got;
        for (const StoredJob &job : storedJobs())
            got << QDir(m_files.path()).relativeFilePath(job.settings.ImportPath) + ":" + job.settings.SelectedFiles.join(",");
        EXPECT_EQ(got, c.filters);
    }
}

// Catalogs go in ascending order of their id, folders in ascending order; rows of one folder
// under two containers get a job each; entries without a row make an empty job and stay watched.
TEST_F(FileWatcherTest, ImportItemsOrdersCatalogsAndSplitsContainers)
{
    const DbIndex db = m_catalog.index();
    const DbIndex tmp = DbManager::tmpDb();
    DbID first;
    DbID second;
    const QList<HID> x = placeFiles(tmp, folder("x"), {"1.jpg"}, &first);
    const QList<HID> y = placeFiles(tmp, folder("x"), {"2.jpg"}, &second);
    const QList<HID> z = placeFiles(db, folder("z"), {"3.jpg"});
    const HID noRow(db, 999999);
    FileWatcher *watcher = FileWatcher::instance();
    watcher->addItems({{folder("z/none.jpg"), {noRow, {}, {}}}, {folder("z/3.jpg"), {z[0], {}, {}}}});

    FileWatcher::FolderFiles temporary;
    temporary.insert(folder("x"), {x[0], "1.jpg"});
    temporary.insert(folder("x"), {y[0], "2.jpg"});
    FileWatcher::FolderFiles other;
    other.insert(folder("z"), {z[0], "3.jpg"});
    other.insert(folder("y"), {noRow, "none.jpg"});
    FileWatcher::importItems({{qMax(db, tmp), qMax(db, tmp) == db ? other : temporary},
                              {qMin(db, tmp), qMin(db, tmp) == db ? other : temporary}});

    QStringList got;
    for (const StoredJob &job : storedJobs()) {
        got << QStringLiteral("%1 %2 %3 %4")
                   .arg(job.db == DbManager::guidOf(tmp) ? "tmp" : "db",
                        QDir(m_files.path()).relativeFilePath(job.settings.ImportPath),
                        job.settings.SelectedFiles.join(","))
                   .arg(job.settings.LibraryID);
    }
    const QStringList tmpJobs = {QStringLiteral("tmp x 1.jpg %1").arg(first.id()),
                                 QStringLiteral("tmp x 2.jpg %1").arg(second.id())};
    const QStringList dbJobs = {"db y  1", "db z 3.jpg 1"};
    EXPECT_EQ(got, tmp < db ? tmpJobs + dbJobs : dbJobs + tmpJobs);
    EXPECT_EQ(watcher->hids().keys(), QList<HID>{noRow}) << "an entry without a row stays watched";
}

// Entries are keyed by their browser entry: a second registration of one is ignored, and removing
// one that is not watched does nothing.
TEST_F(FileWatcherTest, RegistrationIsByBrowserEntry)
{
    FileWatcher *watcher = FileWatcher::instance();
    const HID hid(m_catalog.index(), 7);
    lumoratest::writeBytes(folder("p.jpg"), "p");
    watcher->addItems({{folder("p.jpg"), {hid, {}, {}}}});
    watcher->addItems({{folder("q.jpg"), {hid, {}, {}}}});
    watcher->removeItem(HID(m_catalog.index(), 8));
    EXPECT_EQ(watcher->hids(), (QMap<HID, QString>{{hid, folder("p.jpg")}}));
    watcher->removeItem(hid);
    EXPECT_TRUE(watcher->hids().isEmpty());
}

// exiftool replaces the file by a rename; the system drops the old watch, and the watcher takes
// the new file up at the settle, so a second save is noticed too.
TEST_F(FileWatcherTest, FilesReplacedByRenameAreWatchedAgain)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool is not installed";
    const QString path = folder("saved.jpg");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(image.save(path, "JPEG"));
    // No catalog row: the file stays registered across the import, as the browser leaves it.
    FileWatcher::instance()->addItems({{path, {HID(m_catalog.index(), 4242), {}, {}}}});
    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE(save);
        lumoratest::runTool(QStringLiteral("exiftool"),
                            {QStringLiteral("-overwrite_original"), QStringLiteral("-Rating=%1").arg(save), path});
        ASSERT_TRUE(waitForJobs(save));
    }
    EXPECT_EQ(storedJobs().size(), 2);
}

// The program's own moves are told: the watch follows the file (or every file of a folder, and
// an opened file's sidecar) to its new place, the move imports nothing, and an outside edit at the
// new place afterwards is imported under the new name. A move the program was not told of is an
// outside change, as before.
TEST_F(FileWatcherTest, OwnMovesAreFollowedNotImported)
{
    const DbIndex db = m_catalog.index();
    const DbIndex tmp = DbManager::tmpDb();
    ASSERT_NE(tmp, 0u);
    struct Case
    {
        const char *name;
        bool told;
        bool folderMove;
        bool opened; // a file of the temporary catalog, whose sidecar is watched too
    };
    const QList<Case> cases = {
        {"file renamed by the program", true, false, false},
        {"opened file and sidecar renamed by the program", true, false, true},
        {"folder renamed by the program", true, true, false},
        {"file renamed by another program", false, false, false},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileWatcher::destroy();
        clearJobs();
        const QString before = folder(QStringLiteral("m%1").arg(round));
        const QString after = folder(QStringLiteral("n%1").arg(round++));
        const QList<HID> hids = placeFiles(c.opened ? tmp : db, before, {"IMG_1.JPG"});
        const QString image = before + "/IMG_1.JPG";
        const QString sidecar = c.opened ? image + ".xmp" : QString();
        if (c.opened)
            lumoratest::writeBytes(sidecar, "<x/>");
        FileWatcher *watcher = FileWatcher::instance();
        watcher->addItems({{image, {hids[0], DbID(db, 1), sidecar}}});
        QTest::qWait(50);

        QString moved;
        if (c.folderMove) {
            ASSERT_TRUE(QDir().rename(before, after));
            if (c.told)
                FileWatcher::tellMoved(before, after);
            moved = after + "/IMG_1.JPG";
        } else {
            moved = before + "/Trip_1.JPG";
            ASSERT_TRUE(QFile::rename(image, moved));
            if (c.told)
                FileWatcher::tellMoved(image, moved);
            if (c.opened) {
                ASSERT_TRUE(QFile::rename(sidecar, moved + ".xmp"));
                FileWatcher::tellMoved(sidecar, moved + ".xmp");
            }
        }
        if (!c.told) {
            // Another program's rename leaves the catalog behind: its folder is read again.
            ASSERT_TRUE(waitForJobs(1));
            EXPECT_EQ(storedJobs()[0].settings.ImportPath, before);
            continue;
        }
        QTest::qWait(1600);
        EXPECT_TRUE(storedJobs().isEmpty()) << "the program's own move imports nothing";
        EXPECT_EQ(watcher->hids(), (QMap<HID, QString>{{hids[0], moved}}));

        appendTo(c.opened ? moved + ".xmp" : moved, "<!-- edited -->");
        ASSERT_TRUE(waitForJobs(1)) << "the file is watched at its new place";
        const QList<StoredJob> jobs = storedJobs();
        ASSERT_EQ(jobs.size(), 1);
        EXPECT_EQ(jobs[0].settings.ImportPath, QFileInfo(moved).absolutePath());
        EXPECT_EQ(jobs[0].settings.SelectedFiles, QStringList{QFileInfo(moved).fileName()});
    }
}

// Past the system's limit one line names it; the refused files are polled and still give jobs.
TEST_F(FileWatcherTest, RefusedFilesArePolled)
{
    const DbIndex db = m_catalog.index();
    const QList<HID> hids = placeFiles(db, folder("many"), {"1.jpg", "2.jpg", "3.jpg"});
    MessageCapture messages;
    FileWatcher *watcher = FileWatcher::instance();
    auto *backend = new LimitedBackend(1);
    watcher->setBackend(backend);
    watcher->setPollInterval(50);
    watcher->addItems({{folder("many/1.jpg"), {hids[0], {}, {}}},
                       {folder("many/2.jpg"), {hids[1], {}, {}}},
                       {folder("many/3.jpg"), {hids[2], {}, {}}}});
    QStringList refusals;
    for (const QString &line : messages.lines()) {
        if (line.contains(QLatin1String("refused")))
            refusals << line;
    }
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0].contains(QLatin1String("limit 1")));

    appendTo(folder("many/3.jpg"), "longer");
    ASSERT_TRUE(waitForJobs(1));
    EXPECT_EQ(storedJobs()[0].settings.SelectedFiles, QStringList{"3.jpg"});
}

// The folder scan and the sidecar writer call in from workers while the GUI thread settles
// changes: the maps stay consistent (run under ThreadSanitizer).
TEST_F(FileWatcherTest, WorkersCallInDuringChanges)
{
    const DbIndex db = m_catalog.index();
    const QList<HID> hids = placeFiles(db, folder("w"), {"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    FileWatcher *watcher = FileWatcher::instance();
    std::atomic<int> running{4};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            const QString name = QStringLiteral("w/%1.jpg").arg(QChar('a' + t));
            for (int i = 0; i < 200; ++i) {
                watcher->addItems({{folder(name), {hids[t], {}, {}}}});
                watcher->ignoreXmp(folder(name) + ".xmp");
                watcher->noticeXmp(folder(name) + ".xmp");
                (void)watcher->hids();
                if (i % 2)
                    watcher->removeItem(hids[t]);
            }
            running.fetch_sub(1);
        });
    }
    int edits = 0;
    while (running.load() > 0 || edits < 3) {
        appendTo(folder("w/a.jpg"));
        watcher->fileChanged(folder("w/b.jpg"));
        watcher->updateFiles();
        QCoreApplication::processEvents();
        ++edits;
    }
    for (std::thread &worker : workers)
        worker.join();
    QCoreApplication::processEvents();
    EXPECT_LE(watcher->hids().size(), 4);
}
