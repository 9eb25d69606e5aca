// The replay of master, version and metadata changes over versions of the corpus JPEG: each
// step both ways, failures at every position, and random undo and redo over records of all steps.

#include "UndoDataTestSupport.h"

#include "BrowseTable.h"
#include "CameraReader.h"
#include "CopyMoveDRUdozuze.h"
#include "FileMover.h"
#include "ImageMasterAllocator.h"
#include "PathAllocator.h"
#include "ScriptedPrompter.h"
#include "BrowseTableItem.h"
#include "MCommand.h"
#include "MUndoStack.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"
#include "MasterTable.h"
#include "MessageCapture.h"
#include "MetaDataAsset.h"
#include "MetaDataTable.h"
#include "MetaTableItem.h"
#include "NewSettingsTable.h"
#include "VersionTable.h"

#include <QScopeGuard>

#include <cerrno>
#include <functional>
#include <random>

namespace {

CatalogTables &tables()
{
    return CatalogTables::instance();
}

// The fixture is one imported JPEG whose master has two versions, both placed in folder a. Its
// helpers build metadata nodes and associations, and expectAssetsFollowRows compares the loaded
// assets with the rows. The containers at the end pass ids and lists from a case's preparation to
// its work, so both must run on the same object.
class UndoMasterStepsTest : public undotest::UndoDataTest
{
public:
    void SetUp() override
    {
        UndoDataTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from there, so it must be asked
        // about before anything uses the catalogue.
        if (IsSkipped() || HasFatalFailure())
            return;
        LUMORA_REQUIRE_TEST_IMAGES();
        a = folderIn(m_top, 1).first;
        first = versionOf(QStringLiteral("one.jpg"), librarytest::corpusJpeg());
        ASSERT_FALSE(first.isNull());
        master = masterOf(QStringLiteral("one.jpg"));
        ASSERT_FALSE(master.isNull());
        // The new version is created with the id of a settings row, so that row has to exist
        // first.
        const DbID settings = tables().settingsTable()->addSettings(SettingsTableItem(), db());
        secondID = master->createVersion(settings, DbID());
        ASSERT_TRUE(secondID.isValid());
        // createVersion leaves the list to its caller.
        if (!master->versions().contains(first->getID()))
            master->appendVersion(first->getID());
        // With this the list holds both versions once. expectAssetsFollowRows compares it with the
        // live rows exactly, so a missing or doubled id would fail every case.
        master->appendVersion(secondID);
        // The HIDs are kept because the child rows are removed and moved by HID, not by version.
        firstHid = place(a, first->getID(), 1, master->getID());
        secondHid = place(a, secondID, 2, master->getID());
    }

    VersionTableItem versionRow(const DbID &id)
    {
        VersionTableItem row;
        row.setID(id);
        // A miss is recorded without stopping the test, and the item then comes back with just its
        // id set.
        EXPECT_TRUE(tables().versionTable()->getItem(row));
        return row;
    }
    // A metadata node of the path under the root, made with any missing ancestors; the ids made
    // are appended to added.
    DbID node(const QString &path, QList<DbID> *added = nullptr)
    {
        MetaTableItem item;
        // Levels are separated by semicolons: "Keywords;data" becomes "Root of All
        // Meta;Keywords;data".
        item.setPath(MString(QStringLiteral("Root of All Meta;") + path));
        item.setType(MString(QStringLiteral("Keyword")));
        MetaDataNodes nodes;
        EXPECT_TRUE(tables().metaDataTable()->addPath(item, db(), nodes, added));
        // addPath answers only whether it succeeded, so the id of the last node is looked up by
        // the full path.
        return tables().metaDataTable()->getIDForPath(item.getPath(), db());
    }
    MetaVersionList associate(const DbID &nodeID, const QList<DbID> &versions)
    {
        // One row is made for each version, all under the same node. The list returned is the one
        // handed to addVersions, and the "version metadata removed" case reads the HIDs of its
        // items afterwards.
        MetaVersionList list;
        list.m_parent.setID(nodeID);
        for (const DbID &version : versions)
            list.m_items << BrowseTableItem(version, nodeID, MString(QStringLiteral("value")), false, false, false);
        EXPECT_TRUE(tables().browseTable()->addVersions(nodeID, list.m_items));
        return list;
    }
    AssetPtr<MetaDataAsset> nodeAsset(const DbID &id)
    {
        AssetPtr<MetaDataAsset> asset(AssetManager::instance().getAsset(id, ""));
        // A null asset is passed on for the caller to judge. Any other is waited for, so that its
        // entries can be read at once.
        if (!asset.isNull()) {
            EXPECT_EQ(waitFor(BaseAssetPtr(asset)), 0);
        }
        return asset;
    }

    // The assets follow the rows: the folder's children, the master's versions, the version's row.
    void expectAssetsFollowRows()
    {
        expectFollowsRows(container(a));
        // A version counts as live when its row can still be read. Once "versions removed" has
        // done its work the second id drops out here, and the master must no longer list it.
        QList<DbID> live;
        for (const DbID &id : {first->getID(), secondID}) {
            VersionTableItem row;
            row.setID(id);
            if (tables().versionTable()->getItem(row))
                live << id;
        }
        QList<DbID> listed = master->versions();
        // Sorting makes the comparison independent of the master's own order. The live ids are
        // gathered first version, then second, so the check relies on the first id sorting before
        // the second.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, live);
        // versionRow expects the row to be there, so this check holds only while no case removes
        // the first version. The one that removes a version takes the second.
        EXPECT_EQ(first->vti().getName().qstring(), versionRow(first->getID()).getName().qstring());
    }

    DbID a;
    AssetPtr<VersionAsset> first;
    AssetPtr<ImageMasterAsset> master;
    DbID secondID;
    HID firstHid, secondHid;
    // What a case keeps between its preparation and its work.
    QList<DbID> nodes;
    // Both maps go from a metadata node's id to the list of its version rows.
    QMap<DbID, MetaVersionList> addedLists;
    QMap<DbID, MetaVersionList> removedLists;
    QList<HID> browseHids;
};

// prepare and check may be null and are tested before each call. work is called without a test, so
// every case must have one.
struct MasterCase
{
    const char *name;
    std::function<void(UndoMasterStepsTest &)> prepare;
    std::function<void(UndoMasterStepsTest &, MUndoData &)> work;
    // What the assets show after the work (redo) or before it (undo).
    std::function<void(UndoMasterStepsTest &, bool after)> check;
};

// The order matters beyond the parameter: RandomUndoAndRedoComeBackToTheStart picks cases by index
// and asserts that there are nine, and everyStep leaves one out by its name. A case added, moved
// or renamed needs both looked at.
QList<MasterCase> masterCases()
{
    return {
        {"versions removed", nullptr,
         [](UndoMasterStepsTest &t, MUndoData &record) {
             // A version shows in three places: its own row, its child row in the folder and the
             // master's list. All three are changed here, because the assets are compared with the
             // rows right after the work.
             ASSERT_TRUE(tables().versionTable()->removeID(t.secondID));
             ASSERT_TRUE(t.containerTable().removeHID(t.secondHid));
             t.master->removeVersion(t.secondID);
             // The key pairs the version with its child row, and the value pairs the master with
             // the folder, so undo can reach all three places again.
             record.m_versionsRemoved.insert({t.secondID, t.secondHid}, {t.master->getID(), t.a});
         },
         nullptr},
        {"version rows", nullptr,
         [](UndoMasterStepsTest &t, MUndoData &record) {
             // Read before the change, because the record keeps the whole row from both sides.
             const VersionTableItem before = t.versionRow(t.first->getID());
             VersionTableItem after = before;
             after.setName(MString(QStringLiteral("renamed")));
             ASSERT_TRUE(tables().versionTable()->updateItem(after));
             // The loaded version must take the new row too, or the name check after the work
             // would find the old name in the asset.
             t.first->setVTI(after);
             record.m_versionRows.insert(t.first->getID(), {before, after});
         },
         nullptr},
        {"master-file rows", nullptr,
         [](UndoMasterStepsTest &t, MUndoData &record) {
             const MasterFileTableItem before = tables().masterFileTable()->getItem(t.master->getID());
             // getItem returns its result by value, so a miss shows as an invalid id.
             ASSERT_TRUE(before.id().isValid());
             MasterFileTableItem after = before;
             after.setFilename(MString(QStringLiteral("renamed.jpg")));
             ASSERT_TRUE(tables().masterFileTable()->updateItem(after));
             // The master asset is found by file name and folder, so it must be given its new key
             // along with the row. Otherwise a lookup of "renamed.jpg" would not lead to this
             // asset.
             t.master->rekey(after.filename(), after.pathID());
             record.m_masterFileRows.insert(t.master->getID(), {before, after});
         },
         [](UndoMasterStepsTest &t, bool after) {
             // The lookup has to give the very same asset object, not another one for the same
             // file.
             const QString name = after ? QStringLiteral("renamed.jpg") : QStringLiteral("one.jpg");
             EXPECT_EQ(t.masterOf(name).get(), t.master.get()) << name.toStdString();
         }},
        {"masters removed", nullptr,
         [](UndoMasterStepsTest &t, MUndoData &record) {
             // A master has a row in two tables under the same id, and both go.
             ASSERT_TRUE(tables().masterTable()->removeID(t.master->getID()));
             ASSERT_TRUE(tables().masterFileTable()->removeID(t.master->getID()));
             record.m_mastersRemoved << t.master->getID();
         },
         nullptr},
        {"settings removed", nullptr,
         [](UndoMasterStepsTest &t, MUndoData &record) {
             // The id is read from the version's row, which is left as it is and goes on naming
             // the removed settings.
             const DbID settings = t.versionRow(t.first->getID()).getSettingsID();
             ASSERT_TRUE(tables().newSettingsTable()->removeID(settings));
             record.m_settingsRemoved << settings;
         },
         nullptr},
        {"version metadata removed",
         [](UndoMasterStepsTest &t) {
             // The association is live in the state before. Only the HIDs of its rows are kept,
             // since the work and the record name the rows by HID.
             const MetaVersionList list = t.associate(t.node(QStringLiteral("Keywords;data")), {t.first->getID()});
             for (const BrowseTableItem &row : list.m_items)
                 t.browseHids << row.hid();
         },
         [](UndoMasterStepsTest &t, MUndoData &record) {
             ASSERT_TRUE(tables().browseTable()->setDataRemoved(t.browseHids, true));
             record.m_versionDataRemoved = t.browseHids;
         },
         nullptr},
        {"paths added",
         [](UndoMasterStepsTest &t) {
             // Made beforehand without collecting its id, so that the next call adds exactly two
             // nodes, "new" and "deeper", to the list.
             t.node(QStringLiteral("Keywords"));
             t.node(QStringLiteral("Keywords;new;deeper"), &t.nodes);
             ASSERT_EQ(t.nodes.size(), 2);
             // The ids are listed parent first, so going backwards removes "deeper" before the
             // "new" that holds it.
             for (auto id = t.nodes.crbegin(); id != t.nodes.crend(); ++id)
                 ASSERT_TRUE(tables().metaDataTable()->setRemoved(*id, true));
         },
         [](UndoMasterStepsTest &t, MUndoData &record) {
             // Forwards this time, so that a parent is live again before its child.
             for (const DbID &id : std::as_const(t.nodes))
                 ASSERT_TRUE(tables().metaDataTable()->setRemoved(id, false));
             // The command's nodes are loaded, as its work left them.
             for (const DbID &id : std::as_const(t.nodes))
                 ASSERT_FALSE(t.nodeAsset(id).isNull());
             record.m_pathsAdded = t.nodes;
         },
         [](UndoMasterStepsTest &t, bool after) {
             // The first id is "new". Its entries are what changes: one named "deeper" after a
             // redo, none after an undo.
             const AssetPtr<MetaDataAsset> parent = t.nodeAsset(t.nodes.first());
             QStringList names;
             for (const MetaChildItem &entry : parent->childEntries())
                 names << entry.getName().qstring();
             // The replays add and take the deeper node's entry.
             EXPECT_EQ(names, after ? QStringList{QStringLiteral("deeper")} : QStringList());
         }},
        {"associations added",
         [](UndoMasterStepsTest &t) {
             // Both versions are associated and then marked removed, so the work can bring the
             // same rows back.
             const DbID id = t.node(QStringLiteral("Keywords;added"));
             t.addedLists.insert(id, t.associate(id, {t.first->getID(), t.secondID}));
             ASSERT_TRUE(tables().browseTable()->setVersionsRemoved(t.addedLists.value(id), true));
         },
         [](UndoMasterStepsTest &t, MUndoData &record) {
             for (const MetaVersionList &list : std::as_const(t.addedLists))
                 ASSERT_TRUE(tables().browseTable()->setVersionsRemoved(list, false));
             record.m_associationsAdded = t.addedLists;
         },
         nullptr},
        {"associations removed",
         [](UndoMasterStepsTest &t) {
             // This one stays live in the state before, so redo removes it and undo brings it
             // back.
             const DbID id = t.node(QStringLiteral("Keywords;removed"));
             t.removedLists.insert(id, t.associate(id, {t.first->getID()}));
         },
         [](UndoMasterStepsTest &t, MUndoData &record) {
             for (const MetaVersionList &list : std::as_const(t.removedLists))
                 ASSERT_TRUE(tables().browseTable()->setVersionsRemoved(list, true));
             record.m_associationsRemoved = t.removedLists;
         },
         nullptr},
    };
}

class UndoMasterStepCase : public UndoMasterStepsTest, public ::testing::WithParamInterface<int>
{
};

// A command on a stack that replays its record.
class RecordCommand : public MCommand
{
public:
    // The record is taken by value and moved in, so each command replays its own copy, and the
    // m_firstRedo of one does not touch another's.
    explicit RecordCommand(MUndoData record) : m_record(std::move(record)) {}
    bool redo() override { return m_record.redo(); }
    bool undo() override { return m_record.undo(); }

private:
    MUndoData m_record;
};

} // namespace

// Redo, undo and redo again give the rows after, before and after the work; the assets follow.
TEST_P(UndoMasterStepCase, ReplaysBothWays)
{
    const MasterCase scenario = masterCases().at(GetParam());
    SCOPED_TRACE(scenario.name);
    if (scenario.prepare)
        scenario.prepare(*this);
    // An ASSERT inside a case's lambda returns only from the lambda, so the test has to stop
    // itself here.
    ASSERT_FALSE(HasFatalFailure());
    const QString before = dump();
    MUndoData record;
    record.SetDatabase(db());
    scenario.work(*this, record);
    ASSERT_FALSE(HasFatalFailure());
    const QString after = dump();
    // The work must show in the dump. If the two were equal, the comparisons below would pass with
    // a replay that did nothing.
    ASSERT_NE(before, after);
    // This checks the work itself: if it left an asset behind its row, a later failure would
    // wrongly point at the replay.
    expectAssetsFollowRows();

    // The rows are already in the state after, so the first redo must not change them.
    ASSERT_TRUE(record.redo());
    EXPECT_EQ(rowsDiff(dump(), after), QString());
    // Twice, because the second undo starts from what a replayed redo left, not from what the work
    // left.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(record.undo());
        EXPECT_EQ(rowsDiff(dump(), before), QString());
        expectAssetsFollowRows();
        if (scenario.check)
            scenario.check(*this, false);
        ASSERT_TRUE(record.redo());
        EXPECT_EQ(rowsDiff(dump(), after), QString());
        expectAssetsFollowRows();
        if (scenario.check)
            scenario.check(*this, true);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, UndoMasterStepCase, ::testing::Range(0, int(masterCases().size())));

// A node that cannot be made live again is told with the "%d" of the message kept as it is.
TEST_F(UndoMasterStepsTest, ProblemUnremovingKeepsItsPercentD)
{
    QList<DbID> made;
    node(QStringLiteral("Keywords;refused"), &made);
    ASSERT_FALSE(made.isEmpty());
    // This must come before the trigger, which would refuse this update as well.
    ASSERT_TRUE(tables().metaDataTable()->setRemoved(made.last(), true));
    MUndoData record;
    record.SetDatabase(db());
    // Without this the redo would count as the first one and not try to write the row.
    record.m_firstRedo = false;
    record.m_pathsAdded << made.last();
    // Making a node live again updates its row, so the trigger makes exactly that step fail.
    lumoratest::cli(m_catalog.file("meta"),
                    QStringLiteral("CREATE TRIGGER injected BEFORE UPDATE ON MetaData BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    const QString before = dump();
    lumoratest::MessageCapture log;
    EXPECT_FALSE(record.redo());
    // arg() replaces only %1 and leaves "%d" standing, so for id 42 the line expected is "Problem
    // unremoving: %d 42".
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Problem unremoving: %d %1").arg(made.last().id())))
        << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Rolling back transaction")));
    EXPECT_EQ(rowsDiff(dump(), before), QString());
}

namespace {

// Every master step at once, plus a moved child and a toggled stack, over the fixture.
MUndoData everyStep(UndoMasterStepsTest &t)
{
    MUndoData record;
    record.SetDatabase(t.db());
    // All preparations run before any work, since the works remove a version, the master and
    // settings that a later preparation might still need.
    for (const MasterCase &scenario : masterCases()) {
        if (scenario.prepare)
            scenario.prepare(t);
    }
    // A record rewrites a master file's row or removes the master, never both.
    for (const MasterCase &scenario : masterCases()) {
        if (QLatin1String(scenario.name) != QLatin1String("master-file rows"))
            scenario.work(t, record);
    }
    // A new folder takes the first version's child row. That row is free to move because "versions
    // removed" took the second version's.
    const DbID b = t.folderIn(t.m_top, 5).first;
    ContainerChildItem child;
    child.setHid(t.firstHid);
    EXPECT_TRUE(t.containerTable().getItemByHid(child));
    child.setParentID(b);
    EXPECT_TRUE(t.containerTable().updateChildItem(child));
    record.m_childrenMoved.insert(t.firstHid, {t.a, b});
    record.m_toggledStacks << b;
    ContainerItem stack;
    stack.setID(b);
    stack.setOpen(true);
    EXPECT_TRUE(stack.updateOpen());
    // This gives the replay a sidecar to queue, without which an untouched queue would prove
    // nothing.
    record.m_xmpExport << t.master->getID();
    return record;
}

} // namespace

// A write failing in any table rolls the replay back: rows, files and assets as they were, false
// answered, the sidecar queue untouched. Both ways.
TEST_F(UndoMasterStepsTest, AFailingWriteAnywhereChangesNothing)
{
    MUndoData record = everyStep(*this);
    // everyStep returns a value, so failures inside the cases have to be asked about here.
    ASSERT_FALSE(HasFatalFailure());
    // This uses up the first redo, which changes nothing, so the record stands as done and the
    // next step is a real undo.
    ASSERT_TRUE(record.redo());
    // Each pair names the catalogue file and the table in it, since the trigger has to be created
    // in the file that holds the table. Every table here must be updated by the replay both ways,
    // or the replay would succeed and the test fail.
    const QList<std::pair<const char *, const char *>> targets = {
        {"base", "Container"}, {"base", "ContainerInfo"}, {"base", "Version"},     {"base", "Master"},
        {"base", "MasterFile"}, {"settings", "Settings"}, {"meta", "Browse"}, {"meta", "MetaData"},
    };
    // Undo comes first because the record stands as done.
    for (bool forward : {false, true}) {
        for (const auto &[file, table] : targets) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(forward ? "redo" : "undo", table).toStdString());
            lumoratest::cli(m_catalog.file(file),
                            QStringLiteral("CREATE TRIGGER injected BEFORE UPDATE ON %1 BEGIN SELECT RAISE(ABORT, 'injected'); END;")
                                .arg(QLatin1String(table)));
            // The state is taken right before the replay, so any difference afterwards comes from
            // the failed attempt.
            const QString rows = dump();
            const QString files = tree(folder());
            const QList<DbID> versions = master->versions();
            const int queued = mxmpQueued();
            const int notices = m_writerNotices;
            EXPECT_FALSE(forward ? record.redo() : record.undo());
            EXPECT_EQ(rowsDiff(dump(), rows), QString());
            EXPECT_EQ(tree(folder()), files);
            // The list is compared here in its order, which the sorted check in
            // expectAssetsFollowRows would not notice.
            EXPECT_EQ(master->versions(), versions);
            expectAssetsFollowRows();
            EXPECT_EQ(mxmpQueued(), queued);
            EXPECT_EQ(m_writerNotices, notices);
            // The trigger goes before the next one is made, so each failure has one table as its
            // cause.
            lumoratest::cli(m_catalog.file(file), QStringLiteral("DROP TRIGGER injected;"));
        }
        // With no trigger left the same record must still work after eight failed attempts. It
        // also puts the rows in the state from which the other direction starts.
        ASSERT_TRUE(forward ? record.redo() : record.undo());
    }
}

// Random undo and redo over three records that together use every step: each full undo gives
// the starting rows and files back.
TEST_F(UndoMasterStepsTest, RandomUndoAndRedoComeBackToTheStart)
{
    const QList<MasterCase> cases = masterCases();
    // Every preparation runs before the start state is taken, so a full undo must come back to the
    // prepared rows, not to the bare fixture.
    for (const MasterCase &scenario : cases) {
        if (scenario.prepare)
            scenario.prepare(*this);
    }
    const QString startRows = dump();
    const QString startFiles = tree(folder());
    MUndoStack stack;
    // Three commands of a third of the cases each, each done and pushed in turn.
    // The renamed master file's row is rewritten before the master is removed, as in a session.
    const QList<QList<int>> parts = {{0, 2, 6}, {1, 4, 7}, {3, 5, 8}};
    // The lists above use each index from 0 to 8 once. Another case would be left out unnoticed
    // without this check.
    ASSERT_EQ(cases.size(), 9);
    for (int part = 0; part < 3; ++part) {
        // A new record for each part, so that a command holds only its own changes.
        MUndoData record;
        record.SetDatabase(db());
        for (int i : parts[part])
            cases[i].work(*this, record);
        if (part == 2)
            record.m_xmpExport << master->getID();
        ASSERT_TRUE(stack.push(new RecordCommand(record)));
    }
    // The seed is fixed, so a failing sequence of moves comes again on the next run.
    std::mt19937 random(20261218);
    for (int move = 0; move < 40; ++move) {
        // Three commands give four positions, 0 with all undone to 3 with all done. A move may
        // cross several commands: from 3 to 1 it undoes two.
        const int target = int(random() % 4);
        stack.setIndex(target);
        ASSERT_EQ(stack.index(), target);
        expectAssetsFollowRows();
        // Only the start was dumped, so the other positions are checked through the assets alone.
        if (target == 0) {
            EXPECT_EQ(rowsDiff(dump(), startRows), QString());
            EXPECT_EQ(tree(folder()), startFiles);
        }
    }
    // The last random move may end anywhere, so a full undo is made once more on purpose.
    stack.setIndex(0);
    EXPECT_EQ(rowsDiff(dump(), startRows), QString());
}

// Masters moved to another folder: each file and its like-named side files move both ways, and
// the rows, the masters' keys and their readers' paths follow. The user's Abort undoes the
// whole undo or redo.
TEST_F(UndoMasterStepsTest, MovedMastersTakeTheirSideFilesBothWays)
{
    copyInto(librarytest::corpusJpeg(), QStringLiteral("two.jpg"));
    const AssetPtr<ImageMasterAsset> second = importedMaster(QStringLiteral("two.jpg"));
    ASSERT_FALSE(second.isNull());
    // The first two share the master's base name, and the last adds to its full file name. Both
    // kinds must travel with it.
    for (const char *side : {"one.xmp", "one.txt", "one.jpg.bak"}) {
        QFile file(pathOf(QString::fromLatin1(side)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(side), qint64(qstrlen(side)));
    }
    const QString target = folder() + QStringLiteral("/moved");
    ASSERT_TRUE(QDir().mkpath(target));
    const DbID from = folderNode()->id();
    const DbID to = PathAllocator::instance()->findAsset(MString(target), db())->getID();
    ASSERT_TRUE(to.isValid());
    // Taken after the target folder and its path are in place, so undo is not expected to take
    // those away.
    const QString startRows = dump();
    const QString startFiles = tree(folder());

    // The command's work: the files moved, the rows and keys changed, recorded.
    MUndoData record;
    record.SetDatabase(db());
    for (const auto &[name, moved] : {std::pair{QStringLiteral("one.jpg"), master}, {QStringLiteral("two.jpg"), second}}) {
        MString source(pathOf(name));
        MString destination(target + u'/' + name);
        // This moves the master's file together with its side files. Only an abort counts as a
        // failure here; the trees compared below show what really moved.
        ASSERT_NE(CopyMoveDRUdozuze::CopySimilarFiles(source, destination), CopyMoveDRUdozuze::kAbort);
        MasterFileTableItem row = tables().masterFileTable()->getItem(moved->getID());
        ASSERT_TRUE(row.id().isValid());
        row.setPathID(to, true);
        ASSERT_TRUE(tables().masterFileTable()->updateItem(row));
        // The loaded master follows its row to the new folder, so that it is found under the new
        // key.
        moved->rekey(row.filename(), to);
        // Each side keeps the folder's id for the row and the key, and the full path for the file.
        record.m_mastersMoved.insert(moved->getID(), {{from, source}, {to, destination}});
    }
    const QString movedRows = dump();
    const QString movedFiles = tree(folder());
    ASSERT_TRUE(movedFiles.contains(QStringLiteral("moved/one.xmp")));
    ASSERT_TRUE(movedFiles.contains(QStringLiteral("moved/one.jpg.bak"))) << "the full-name side file moves too";

    auto readerPath = [](const AssetPtr<ImageMasterAsset> &asset) {
        CameraReader *reader = asset->cameraReaderAsset()->cameraReader();
        // A missing reader gives an empty string, which fails the comparison instead of crashing
        // the test.
        return reader ? reader->fileName().qstring() : QString();
    };
    // Comparing what is found with the asset held by the test shows that the key moved and that
    // the object is still the same.
    auto keyedAt = [](const QString &name, const DbID &folderID) {
        return ImageMasterAllocator::instance()->findAsset(MString(name), folderID).asset();
    };

    ASSERT_TRUE(record.redo());
    EXPECT_EQ(tree(folder()), movedFiles) << "the first redo moves nothing";
    ASSERT_TRUE(record.undo());
    EXPECT_EQ(rowsDiff(dump(), startRows), QString());
    EXPECT_EQ(tree(folder()), startFiles);
    EXPECT_EQ(keyedAt(QStringLiteral("one.jpg"), from), master.asset());
    EXPECT_EQ(readerPath(master), pathOf(QStringLiteral("one.jpg")));
    ASSERT_TRUE(record.redo());
    EXPECT_EQ(rowsDiff(dump(), movedRows), QString());
    EXPECT_EQ(tree(folder()), movedFiles);
    EXPECT_EQ(keyedAt(QStringLiteral("two.jpg"), to), second.asset());
    EXPECT_EQ(readerPath(master), target + QStringLiteral("/one.jpg"));

    // Undo: the second master's way back is refused and the user aborts; the first master, moved
    // back already, goes back to where the undo found it.
    lumoratest::ScriptedPrompter prompter;
    QString refused;
    // The fault reads refused at each move, so the assignments below choose which file fails
    // without setting it again. While refused is empty it matches no file.
    FileMover::setFault([&refused](const FileMover::Move &move) { return move.from == refused ? EACCES : 0; });
    // The fault refers to a local string, so it has to be gone before the test returns, also after
    // a failed ASSERT. The guard is declared after refused and is therefore destroyed before it.
    const auto noFault = qScopeGuard([] { FileMover::setFault(nullptr); });
    refused = target + QStringLiteral("/two.jpg");
    const QString blockedFiles = tree(folder());
    prompter.scriptProblem(ProblemAnswer::Abort);
    EXPECT_FALSE(record.undo());
    EXPECT_EQ(rowsDiff(dump(), movedRows), QString());
    EXPECT_EQ(tree(folder()), blockedFiles);
    EXPECT_EQ(keyedAt(QStringLiteral("one.jpg"), to), master.asset());
    EXPECT_EQ(readerPath(master), target + QStringLiteral("/one.jpg"));
    // With the refusal lifted the same record must undo in full, so the aborted attempt may not
    // have used it up or turned its direction.
    refused.clear();
    ASSERT_TRUE(record.undo());
    EXPECT_EQ(tree(folder()), startFiles);

    // Redo: the first master's move is refused and the user aborts: the redo fails whole, the
    // second master, moved already, comes back, and the user is told which file and why.
    refused = pathOf(QStringLiteral("one.jpg"));
    prompter.scriptProblem(ProblemAnswer::Abort);
    EXPECT_FALSE(record.redo());
    EXPECT_EQ(rowsDiff(dump(), startRows), QString());
    EXPECT_EQ(tree(folder()), startFiles);
    EXPECT_EQ(keyedAt(QStringLiteral("one.jpg"), from), master.asset());
    EXPECT_EQ(keyedAt(QStringLiteral("two.jpg"), from), second.asset());
    // The last warning is the one wanted. value() gives an empty string when there is none, so the
    // test fails without reading outside the list. "Permission denied" is the text for the EACCES
    // set above.
    EXPECT_EQ(prompter.warnings().value(prompter.warnings().size() - 1),
              QStringLiteral("Redo failed: %1 could not be moved to %2: Permission denied. Nothing was changed.")
                  .arg(pathOf(QStringLiteral("one.jpg")), target + QStringLiteral("/one.jpg")));
    refused.clear();
    // After the failed redo the same record must still bring both masters and their side files
    // across.
    ASSERT_TRUE(record.redo());
    EXPECT_EQ(tree(folder()), movedFiles);
}
