#include "MasterTestSupport.h"
#include "MessageCapture.h"

#include "AssetManager.h"
#include "CatalogObjectMakers.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerChildItem.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "FileOpener.h"
#include "FileUtils.h"
#include "Globals.h"
#include "ImportJobTable.h"
#include "ImportSettings.h"
#include "MSqlQuery.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"
#include "MasterTable.h"
#include "MasterTableItem.h"
#include "PathAllocator.h"
#include "PathTable.h"
#include "SnooperHub.h"

#include <QDir>
#include <functional>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using librarytest::MasterTest;
using lumoratest::MessageCapture;

namespace {

// Waits on this thread, as the opener does: the asset's error code.
int openerWait(const BaseAssetPtr &asset)
{
    AutoUser user;
    return asset->waitBlock(user);
}

// The hand-offs to the browser, the plug-in manager and the folder import, recorded; the folder
// chain is made as the folder import makes it (path rows and a plain container).
struct RecordedHooks
{
    QList<DbID> shown;
    QList<QStringList> installed;
    QStringList chains;
    // Folders whose chain is not made, so their containers cannot be fetched.
    QStringList refused;

    FileOpenerHooks hooks()
    {
        FileOpenerHooks h;
        h.showContainer = [this](const DbID &id) { shown << id; };
        h.installPlugins = [this](const QStringList &archives) { installed << archives; };
        h.makeFolderChain = [this](DbIndex db, const MString &path) {
            chains << path.qstring();
            for (const QString &folder : std::as_const(refused)) {
                if (path.qstring().endsWith(folder))
                    return;
            }
            const BaseAssetPtr node = PathAllocator::instance()->findAsset(path, db);
            if (!node || openerWait(node) != 0)
                return;
            AssetPtr<ContainerAsset> container(
                AssetManager::instance().ioAssetManager()->getAsset(MString(), "container", node->id()));
            if (container && openerWait(container) != 0) {
                container->setCreate();
                container->setReference(false);
                openerWait(container);
            }
        };
        return h;
    }
};

// Runs the deletions the opener asked for.
void deliverDeletions()
{
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class FileOpenerTest : public MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CFileOpener::setHooks(m_hooks.hooks());
        clearJobs();
    }
    void TearDown() override
    {
        CFileOpener::setHooks({});
        CFileOpener::setJobCheckInterval(2000);
        clearJobs();
    }
    static void clearJobs()
    {
        MSqlQuery query(DbManager::rootDb(), true);
        query.run(QStringLiteral("DELETE FROM ImportJob"));
    }
    QString file(const QString &relative)
    {
        const QString path = QDir(folder()).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        lumoratest::writeBytes(path, "image");
        return path;
    }
    // The container the folder import adds the folder's files to.
    static AssetPtr<ContainerAsset> mirrorOf(const QString &folder)
    {
        const MString mirror(Globals::getDBTmpDataHome().qstring() + makeTmpDBPath(MString(folder)).qstring());
        const BaseAssetPtr node = PathAllocator::instance()->findAsset(mirror, DbManager::tmpDb());
        if (!node || openerWait(node) != 0)
            return {};
        AssetPtr<ContainerAsset> container(AssetManager::instance().ioAssetManager()->getAsset(MString(), "container", node->id()));
        if (container && openerWait(container) != 0)
            return {};
        return container;
    }

    RecordedHooks m_hooks;
};

} // namespace

// Images and the files work queues list are opened, archives installed, each path once; other
// paths are passed over. Suffixes count without regard to case.
TEST_F(FileOpenerTest, PathsAreSorted)
{
    const QString listed = file("listed.jpg");
    const QString direct = file("direct.JPG");
    const QString queue = QDir(folder()).filePath("queue.WORK");
    lumoratest::writeBytes(queue, ("Queue\n\n" + listed + "\n" + direct + "\n").toUtf8());
    QStringList open;
    QStringList plugins;
    CFileOpener::sortPaths({direct, direct, queue, "/p/tool.LMZPLUG", "/p/tool.LMZPLUG", "/p/notes.txt", "/p/other.lmzplug"},
                           open, plugins);
    EXPECT_EQ(open, (QStringList{direct, listed}));
    EXPECT_EQ(plugins, (QStringList{"/p/tool.LMZPLUG", "/p/other.lmzplug"}));
}

// The staleness test over stored and current dates.
TEST_F(FileOpenerTest, StalenessOfKnownFiles)
{
    const QString early = "2024-01-01 10:00:00.000";
    const QString late = "2024-01-01 10:00:00.001";
    struct Case
    {
        const char *name;
        QString storedFile, storedXmp, file, xmp;
        bool stale;
    };
    const Case cases[] = {
        {"unchanged", early, early, early, early, false},
        {"file changed", early, early, late, early, true},
        {"sidecar changed", early, early, early, late, true},
        {"sidecar added", early, "", early, early, true},
        {"sidecar deleted", early, early, early, "", true},
        {"never had a sidecar", early, "", early, "", false},
        {"file older than the row", late, early, early, early, false},
        {"both sidecars as recorded", early, early + "|" + late, early, early + "|" + late, false},
        {"the outside sidecar edited", early, early + "|" + early, early, early + "|" + late, true},
        {"the outside sidecar made", early, early + "|", early, early + "|" + early, true},
        {"an older row, its sidecar as seen, an older outside one", early, late, early, late + "|" + early, false},
        {"an older row, an outside one written after its sidecar", early, early, early, early + "|" + late, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CFileOpener::isStale(c.storedFile, c.storedXmp, c.file, c.xmp), c.stale);
    }
}

// Nothing to open: the opener ends at once; archives alone are installed, and the container is
// not touched.
TEST_F(FileOpenerTest, NothingToWaitForEndsAtOnce)
{
    QPointer<CFileOpener> unsupported = new CFileOpener({"/p/notes.txt", "/p/movie.xyz"}, false);
    QPointer<CFileOpener> archives = new CFileOpener({"/p/tool.lmzplug"}, false);
    deliverDeletions();
    EXPECT_TRUE(unsupported.isNull());
    EXPECT_TRUE(archives.isNull());
    EXPECT_EQ(m_hooks.installed, QList<QStringList>{QStringList{"/p/tool.lmzplug"}});
    EXPECT_TRUE(m_hooks.shown.isEmpty());
}

// New files: one job per folder into the folder's mirror, read back through the settings text;
// a folder whose mirror cannot be made is skipped. The import's announcements put the files into
// "Opened Files", and the last one ends the opener.
TEST_F(FileOpenerTest, NewFilesAreImportedThenOpened)
{
    const QString a1 = file("a/Paris, 2019.jpg");
    const QString a2 = file("a/IMG[1].jpg");
    const QString b1 = file("b/b.jpg");
    const QString c1 = file("c/c.jpg");
    m_hooks.refused << "/c";
    QPointer<CFileOpener> opener = new CFileOpener({a1, a2, b1, c1}, true);
    ASSERT_FALSE(opener.isNull());
    ASSERT_EQ(m_hooks.shown.size(), 1);
    const AssetPtr<ContainerAsset> opened = opener->snoop()->container();
    ASSERT_TRUE(opened);
    EXPECT_EQ(m_hooks.shown[0], opened->ID());
    EXPECT_EQ(opener->snoop()->count(), 3);

    ASSERT_EQ(opener->jobs().size(), 2);
    ImportJobTable &table = *CatalogTables::instance().importJobTable();
    const AssetPtr<ContainerAsset> mirrorA = mirrorOf(QDir(folder()).filePath("a"));
    const AssetPtr<ContainerAsset> mirrorB = mirrorOf(QDir(folder()).filePath("b"));
    ASSERT_TRUE(mirrorA && mirrorB);
    struct Expected
    {
        QString folder;
        DbID container;
        QStringList names;
    };
    const Expected expected[] = {{QDir(folder()).filePath("a"), mirrorA->ID(), {"Paris, 2019.jpg", "IMG[1].jpg"}},
                                 {QDir(folder()).filePath("b"), mirrorB->ID(), {"b.jpg"}}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ImportJobTable::ImportJob job = table.job(opener->jobs()[i]);
        EXPECT_TRUE(job.tmp());
        EXPECT_EQ(job.state(), ImportJobTable::Created);
        EXPECT_EQ(job.db(), DbManager::guidOf(DbManager::tmpDb()));
        ImportSettings settings;
        settings.fromString(job.data().qstring());
        EXPECT_EQ(settings.MoveCopy, ImportSettings::Reference);
        EXPECT_EQ(settings.ImportPath, expected[i].folder);
        EXPECT_EQ(settings.LibraryID, expected[i].container.id());
        EXPECT_EQ(settings.LibraryUuid, DbManager::guidOf(DbManager::tmpDb()).toString());
        EXPECT_FALSE(settings.Recurse);
        EXPECT_FALSE(settings.RenameOn);
        EXPECT_EQ(settings.Organize, 0);
        EXPECT_TRUE(settings.FolderFilter.isEmpty());
        EXPECT_EQ(settings.SelectedFiles, expected[i].names);
    }

    // The import adds the files to their folder containers and announces them.
    auto announce = [](const AssetPtr<ContainerAsset> &into, quint64 id, const QString &name) {
        ContainerChildItem child;
        child.setID(DbID(DbManager::tmpDb(), id));
        child.setType(2);
        child.setName(MString(name));
        QList<ContainerChildItem> children{child};
        ASSERT_TRUE(into->addChildren(children, false, false));
        SnooperHub::the()->postContainerChildrenAdded(into, children);
    };
    announce(mirrorA, 9001, "Paris, 2019.jpg");
    announce(mirrorA, 9002, "unrelated.jpg");
    announce(mirrorB, 9003, "b.jpg");
    EXPECT_EQ(opener->snoop()->count(), 1);
    deliverDeletions();
    EXPECT_FALSE(opener.isNull());
    announce(mirrorA, 9004, "IMG[1].jpg");
    QSet<quint64> inOpened;
    for (const ContainerChildItem &child : opened->childItemMap())
        inOpened << child.id().id();
    EXPECT_EQ(inOpened, (QSet<quint64>{9001, 9003, 9004}));
    deliverDeletions();
    EXPECT_TRUE(opener.isNull());
}

// When the import ends without announcing a file, the opener logs the files and ends.
TEST_F(FileOpenerTest, JobEndingUnannouncedEndsTheOpener)
{
    CFileOpener::setJobCheckInterval(20);
    MessageCapture messages;
    QPointer<CFileOpener> opener = new CFileOpener({file("d/never.jpg")}, false);
    ASSERT_FALSE(opener.isNull());
    ASSERT_EQ(opener->jobs().size(), 1);
    QTest::qWait(60);
    EXPECT_FALSE(opener.isNull()) << "its job is still queued";
    clearJobs();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        deliverDeletions();
        return opener.isNull();
    }, 5000));
    EXPECT_TRUE(messages.lines().filter("never.jpg").size() >= 1);
}

namespace {

// A file the temporary catalog knows: its MasterFile row (dates as they are now), its version's
// placement in a folder container, and its master row naming that placement.
struct KnownFile
{
    QString path;
    DbID master;
    DbID version;
    HID placement;
};

KnownFile knowFile(const QString &path, quint64 versionRow, bool inStack, DbID *stackId = nullptr)
{
    const DbIndex tmp = DbManager::tmpDb();
    CatalogTables &tables = CatalogTables::instance();
    const QFileInfo info(path);
    KnownFile known{path, {}, DbID(tmp, versionRow), {}};
    PathTableItem node;
    EXPECT_TRUE(tables.pathTable()->addItems(node, tmp, MString(info.absolutePath())));
    MasterFileTableItem file(MString(info.fileName()), node.getID(), MString(info.absolutePath()));
    file.setFileDate(MasterFileTable::readFileDate(MString(path)));
    file.setXmpDate(MasterFileTable::readXmpDate(MString(path)));
    EXPECT_TRUE(tables.masterFileTable()->addItem(file, tmp));
    known.master = file.id();

    ContainerItem folder;
    folder.setParentItemID(DbID(tmp, 1));
    EXPECT_TRUE(tables.containerInfoTable()->addItem(folder, tmp));
    ContainerItem holder = folder;
    if (inStack) {
        ContainerItem stack;
        stack.setParentItemID(folder.getID());
        EXPECT_TRUE(tables.containerInfoTable()->addItem(stack, tmp));
        ContainerChildItem stackPlacement;
        stackPlacement.setID(stack.getID());
        stackPlacement.setType(4);
        stackPlacement.setIsStack(true);
        QList<ContainerChildItem> placed{stackPlacement};
        EXPECT_TRUE(tables.containerTable()->addItem(folder, placed));
        stack.setHid(placed[0].hid());
        EXPECT_TRUE(tables.containerInfoTable()->updateItem(stack));
        holder = stack;
        if (stackId)
            *stackId = stack.getID();
    }
    ContainerChildItem version;
    version.setID(known.version);
    version.setType(2);
    version.setMaster(known.master);
    version.setName(MString(info.fileName()));
    QList<ContainerChildItem> versions{version};
    EXPECT_TRUE(tables.containerTable()->addItem(holder, versions));
    known.placement = versions[0].hid();
    MasterTableItem master;
    master.setID(known.master);
    master.setMasterVersionHID(known.placement);
    EXPECT_TRUE(tables.masterTable()->addItem(master));
    return known;
}

} // namespace

// Known files: unchanged ones go in at once (once, however often opened), a stack in place of
// its version; a changed own sidecar sends the file through an import with its XMP date emptied,
// a changed outside sidecar alone does not; a removed row is not opened.
TEST_F(FileOpenerTest, KnownFilesGoInAtOnce)
{
    const KnownFile plain = knowFile(file("k/plain.jpg"), 7001, false);
    DbID stack;
    const KnownFile stacked = knowFile(file("s/stacked.jpg"), 7002, true, &stack);
    const KnownFile edited = knowFile(file("e/edited.jpg"), 7003, false);
    const KnownFile removed = knowFile(file("r/removed.jpg"), 7004, false);
    lumoratest::writeBytes(edited.path + ".xmp", "<x/>");
    MasterFileTableItem removedRow = CatalogTables::instance().masterFileTable()->getItem(removed.master);
    ASSERT_TRUE(CatalogTables::instance().masterFileTable()->setRemoveItem(removedRow, 1));

    QPointer<CFileOpener> first = new CFileOpener({plain.path, stacked.path, removed.path}, true);
    ASSERT_FALSE(first.isNull());
    const AssetPtr<ContainerAsset> opened = first->snoop()->container();
    EXPECT_TRUE(first->jobs().isEmpty());
    deliverDeletions();
    EXPECT_TRUE(first.isNull()) << "nothing to wait for";
    QPointer<CFileOpener> again = new CFileOpener({plain.path}, false);
    deliverDeletions();
    EXPECT_TRUE(again.isNull());
    QList<DbID> children;
    for (const ContainerChildItem &child : opened->childItemMap())
        children << child.id();
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (QList<DbID>{stack, plain.version}));

    // The paths of a new start replace what is there.
    QPointer<CFileOpener> restart = new CFileOpener({stacked.path}, true);
    deliverDeletions();
    EXPECT_TRUE(restart.isNull());
    children.clear();
    for (const ContainerChildItem &child : opened->childItemMap())
        children << child.id();
    EXPECT_EQ(children, QList<DbID>{stack});

    QPointer<CFileOpener> changed = new CFileOpener({edited.path}, false);
    ASSERT_FALSE(changed.isNull());
    EXPECT_EQ(changed->jobs().size(), 1);
    EXPECT_EQ(changed->snoop()->count(), 1);
    EXPECT_TRUE(CatalogTables::instance().masterFileTable()->getItem(edited.master).xmpDate().isEmpty());
    delete changed;

    // Another program's edit of the standard sidecar alone: the file goes in at once, its row as
    // it was, so that the pass of the view showing it takes the edit in.
    const KnownFile outside = knowFile(file("o/outside.jpg"), 7005, false);
    MasterFileTable &files = *CatalogTables::instance().masterFileTable();
    MasterFileTableItem row = files.getItem(outside.master);
    row.setXmpDate(MasterFileTable::readSidecarDates(MString(outside.path)));
    ASSERT_TRUE(files.updateItem(row));
    lumoratest::writeBytes(QFileInfo(outside.path).absolutePath() + "/outside.xmp", "<x/>");
    QPointer<CFileOpener> shown = new CFileOpener({outside.path}, false);
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(shown->jobs().isEmpty());
    deliverDeletions();
    EXPECT_TRUE(shown.isNull()) << "nothing to wait for";
    children.clear();
    for (const ContainerChildItem &child : opened->childItemMap())
        children << child.id();
    EXPECT_TRUE(children.contains(outside.version));
    EXPECT_EQ(files.getItem(outside.master).xmpDate(), row.xmpDate());
    EXPECT_EQ(MasterFileTable::changedSidecars(row.xmpDate(), MasterFileTable::readSidecarDates(MString(outside.path))),
              int(MasterFileTable::OutsideSidecarChanged));
}

// The top of the temporary catalog missing (404) or not validating (412): the opener logs why,
// imports nothing, shows nothing and deletes itself.
TEST_F(FileOpenerTest, AFailedContainerLeavesNothingBehind)
{
    const struct {
        const char *name;
        std::function<Asset *(const DbID &)> maker;
        const char *logged;
    } cases[] = {
        {"404", [](const DbID &) -> Asset * { return nullptr; }, "can't get the top of the db"},
        {"412",
         [](const DbID &id) -> Asset * {
             // A container whose rows are not there: its run fails.
             return new ContainerAsset(DbID(id.database(), 987654), AssetPtr<ContainerAsset>());
         },
         "can't validate"},
    };
    // Run in a process of its own (as ctest does): once the top is in memory the makers are not asked.
    if (AssetManager::instance().isListed(DbID(DbManager::tmpDb(), 1)))
        GTEST_SKIP() << "the temporary catalog's top is already in memory in this process";
    const QString path = file(QStringLiteral("f/new.jpg"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The top is made from its id alone, by the stand-in maker.
        const CatalogObjectMakers saved = CatalogObjectMakers::installed();
        CatalogObjectMakers::installed().containerPath = nullptr;
        CatalogObjectMakers::installed().container = c.maker;
        MessageCapture messages;
        QPointer<CFileOpener> opener = new CFileOpener({path}, false);
        CatalogObjectMakers::installed() = saved;
        ASSERT_FALSE(opener.isNull());
        EXPECT_TRUE(opener->jobs().isEmpty());
        deliverDeletions();
        EXPECT_TRUE(opener.isNull());
        EXPECT_TRUE(messages.lines().join(u'\n').contains(QLatin1String(c.logged))) << messages.lines().join(u'\n').toStdString();
        EXPECT_TRUE(m_hooks.shown.isEmpty());
        EXPECT_TRUE(m_hooks.chains.isEmpty());
        MSqlQuery query(DbManager::rootDb(), true);
        ASSERT_TRUE(query.run(QStringLiteral("SELECT count(*) FROM ImportJob")));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), 0);
    }
}
