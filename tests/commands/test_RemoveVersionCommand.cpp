// The remove-version command over copies of the corpus JPEG: what it removes in each kind of
// removal, as sqlite3 reads the rows, with undo and redo; the files that go to a trash of the
// test's own (as gio lists it) and come back; a volume without a trash; a failure in the second
// pass.

#include "VersionCommandTestSupport.h"

#include "BrowseTable.h"
#include "BrowseTableItem.h"
#include "BulkSettingsChangedCmd.h"
#include "CatalogTables.h"
#include "ContainerCondition.h"
#include "ContainerAsset.h"
#include "DbManager.h"
#include "MSqlQuery.h"
#include "FileUtils.h"
#include "MError.h"
#include "MetaCountingAsset.h"
#include "MetaDataPathCache.h"
#include "MetaDataTable.h"
#include "NContainerAsset.h"
#include "PathAllocator.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "RefinementStrings.h"
#include "RemoveVersionCommand.h"
#include "ScriptedPrompter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace {

using versioncmdtest::Placed;

// A file that cannot be opened gives an empty array, while an empty file gives the 64 hex digits
// of a real digest, so a lost file and an emptied one stay apart in the comparisons.
QByteArray sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Points the home trash at a temporary directory for the length of a test and offers helpers that
// place files, run the command and read back rows, trash and preview queue. The tests compare
// snapshots of rows and digests taken before and after a step, so a snapshot has to be taken
// before the command is built.
class RemoveVersionCommandTest : public versioncmdtest::VersionCommandTest
{
public:
    void SetUp() override
    {
        VersionCommandTest::SetUp();
        // A skip or a fatal failure in the base set-up returns from that function alone, so it is
        // asked for here before the environment is changed.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The home trash follows XDG_DATA_HOME: the test's own, on the files' volume.
        ASSERT_TRUE(m_data.isValid());
        // Read before the next line overwrites it. An unset variable and an empty one both read as
        // empty, and TearDown unsets the variable in either case.
        m_savedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        // The callback holds this fixture's pointer, so TearDown has to take it out before the
        // fixture is destroyed.
        BulkSettingsChangedCmd::setPreviewWake([this] { ++m_previewWakes; });
    }
    void TearDown() override
    {
        BulkSettingsChangedCmd::setPreviewWake(nullptr);
        // Cleared here and not at the end of the test that sets it, since a failed ASSERT leaves a
        // test body early and the check would stay for the tests that follow.
        RemoveVersionCommand::setTrashCheck(nullptr);
        if (m_savedData.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_savedData);
        // The base goes last, the reverse of SetUp, so the hooks and the environment are put back
        // while its state still stands.
        VersionCommandTest::TearDown();
    }

    // The home trash of the desktop standard: below the data home, trashed files lie in
    // Trash/files under their own names, or a numbered one when the name is taken.
    QString trashFiles() const { return m_data.path() + QStringLiteral("/Trash/files"); }

    // A folder container for a sub-folder of the test folder.
    DbID subfolder(const QString &name)
    {
        // The directory is made on disk first, then its path node is looked up, and the container
        // row refers to that node. The container's id is read from the item after addItem has
        // stored it.
        EXPECT_TRUE(QDir(folder()).mkpath(name));
        const BaseAssetPtr node = PathAllocator::instance()->findAsset(MString(pathOf(name)), db());
        EXPECT_FALSE(node.isNull());
        ContainerItem item;
        item.setPathID(node->id());
        item.setParentItemID(m_top);
        EXPECT_TRUE(infoTable().addItem(item, db()));
        return item.getID();
    }
    // Writes the placement's preview cache file in its folder; its path.
    QString preview(const Placed &placed, const DbID &folderContainer)
    {
        const AssetPtr<ContainerAsset> owner = container(folderContainer);
        const AssetPtr<PathAsset> path = owner->pathAsset();
        // The folder's path asset has to be loaded before a preview name can be built from it.
        EXPECT_EQ(waitFor(BaseAssetPtr(path)), 0);
        QString name;
        {
            // The lock covers the building of the name and ends with this block, before the
            // directory and the file are written.
            PathLocker<false> lock(PathAsset::rwLock());
            name = placed.version->getPreviewFileName(path).qstring();
        }
        EXPECT_FALSE(name.isEmpty());
        QDir().mkpath(QFileInfo(name).absolutePath());
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The content carries the file's own name, so no two previews have equal bytes.
        file.write("preview of " + name.toUtf8());
        return name;
    }
    // Side files of the master: under its full name and under its base name.
    QStringList sideFiles(const Placed &placed)
    {
        const QString path = placed.version->imageMaster()->filePathName().qstring();
        const QFileInfo info(path);
        // For m.jpg these are m.jpg.xmp and m.THM. completeBaseName drops the last suffix alone,
        // so a.b.jpg would give a.b.THM.
        const QStringList files{path + QStringLiteral(".xmp"),
                                info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".THM")};
        for (const QString &side : files) {
            QFile file(side);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            // Different bytes for each side file let the digests show two files that came back
            // under each other's names. The QFile closes, and so flushes, at the end of each turn.
            file.write("side file " + side.toUtf8());
        }
        return files;
    }
    // The files with their digests, "path digest" (digest empty for a missing file).
    static QStringList digests(const QStringList &files)
    {
        QStringList lines;
        for (const QString &file : files)
            lines << file + u' ' + QString::fromLatin1(sha256(file));
        return lines;
    }

    // The command as the thumbnail view makes and pushes it.
    RemoveVersionCommand *push(SelectionList &live, const QList<Placed> &targets, bool keepMasters, bool files)
    {
        // The constructor already does the removal's checks and can throw, so the selection must
        // be set before it. finalize comes before the push, and the tests read the returned
        // command right after the push, before any undo or clear.
        select(live, targets);
        SelectionList none;
        auto *command = new RemoveVersionCommand(live, keepMasters, files, none);
        command->finalize();
        EXPECT_TRUE(Commander::the()->push(command));
        return command;
    }
    // Runs the constructor alone and returns the int it throws, or 0 when it throws nothing. On a
    // throw the language frees the memory itself and the delete is not reached; without one the
    // command is deleted unpushed.
    int failureOf(SelectionList &live, const QList<Placed> &targets, bool keepMasters, bool files)
    {
        select(live, targets);
        SelectionList none;
        try {
            delete new RemoveVersionCommand(live, keepMasters, files, none);
        } catch (int code) {
            return code;
        }
        return 0;
    }

    // The count comes back as the text sqlite3 prints, hence the comparisons with "0" and "1".
    // Both places are filled by one arg call, so a percent sign inside the condition is not taken
    // for a place to fill.
    QString live(const char *table, const QString &where) const
    {
        return value("base", QStringLiteral("SELECT count(*) FROM %1 WHERE remove = 0 AND %2;").arg(QLatin1String(table), where));
    }

    // What gio lists in the test's trash: "name<TAB>origin" lines, sorted; skipped without gio.
    QStringList gioTrash() const
    {
        // The environment is changed for this process alone. dbus-run-session gives gio a bus of
        // its own, so the services started on it inherit the test's data home instead of answering
        // from the desktop session's trash.
        QProcess gio;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_data.path());
        gio.setProcessEnvironment(environment);
        gio.start(QStringLiteral("dbus-run-session"), {QStringLiteral("--"), QStringLiteral("gio"), QStringLiteral("trash"),
                                                      QStringLiteral("--list")});
        // The text returned on a timeout cannot equal an expected list, so the comparison fails
        // and prints the reason.
        if (!gio.waitForFinished(60000))
            return {QStringLiteral("gio did not finish")};
        QStringList lines = QString::fromUtf8(gio.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        for (QString &line : lines)
            line = QUrl::fromPercentEncoding(line.toUtf8()).remove(QStringLiteral("trash:///"));
        lines.sort();
        return lines;
    }
    // Both programs are needed, since gioTrash runs gio inside dbus-run-session. Without them the
    // caller leaves out the gio comparison and the other checks still run.
    static bool haveGio()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty()
               && !QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty();
    }

    // Whether the preview queue holds the version, waiting.
    static bool previewQueued(const Placed &placed)
    {
        MSqlQuery query(DbManager::rootDb(), false);
        EXPECT_TRUE(query.run(QStringLiteral("SELECT count(*) FROM ImportPreview WHERE id = ? AND inflight = 0"),
                              {placed.version->getID().id()}));
        // Exactly one row counts as queued; no row, and a row already in flight, both give false.
        return query.next() && query.value(0).toInt() == 1;
    }
    static void clearPreviewQueue()
    {
        MSqlQuery query(DbManager::rootDb(), true);
        EXPECT_TRUE(query.run(QStringLiteral("DELETE FROM ImportPreview")));
    }

    // Holds the trash as well, so what the tests leave there goes with the directory when the
    // fixture is destroyed.
    QTemporaryDir m_data{QDir::tempPath() + QStringLiteral("/lumora-trash-XXXXXX")};
    QByteArray m_savedData;
    int m_previewWakes = 0;
};

// Each case is built, removed, checked, undone and redone twice, then undone a last time. The
// cases share one catalogue, so that last undo matters: the next case takes its own snapshots from
// a state in which nothing of this one is still removed.
TEST_F(RemoveVersionCommandTest, EachKindOfRemovalWithItsUndoAndRedo)
{
    const DbID other = subfolder(QStringLiteral("other"));
    struct Case
    {
        const char *what;
        // Runs inside the loop and not when the table is made, so a case's pictures do not exist
        // while an earlier case is running.
        std::function<QList<Placed>()> build;
        bool keepMasters;
        bool files;
        std::function<void()> check;
    };
    // Declared ahead of the table because the lambdas capture them by reference: build fills them
    // in and check reads them after the removal.
    Placed derivedTwice, derivedTwiceElsewhere, master, masterElsewhere, stackTop, stackMember, kept;
    QPair<DbID, HID> stack;
    const QList<Case> cases = {
        {"a derived version in two containers",
         [&] {
             const Placed principalOne = principal(QStringLiteral("d.jpg"), m_folder);
             derivedTwice = derived(principalOne, m_folder);
             derivedTwiceElsewhere = alsoIn(derivedTwice, other);
             return QList<Placed>{derivedTwice};
         },
         false, false,
         [&] {
             // Only this placement goes; the version, its other placement and its master stay.
             EXPECT_EQ(live("Container", QStringLiteral("hid = %1").arg(derivedTwice.hid.id())), "0");
             // The hid names one placement and the version's id names the version, so these rows
             // tell a removed placement from a removed version.
             EXPECT_EQ(live("Container", QStringLiteral("hid = %1").arg(derivedTwiceElsewhere.hid.id())), "1");
             EXPECT_EQ(live("Version", QStringLiteral("id = %1").arg(derivedTwice.version->getID().id())), "1");
             // The loaded master object has to agree with the rows and still list the version.
             EXPECT_TRUE(derivedTwice.version->imageMaster()->versions().contains(derivedTwice.version->getID()));
         }},
        {"a master with versions in two folders and its files",
         [&] {
             master = principal(QStringLiteral("m.jpg"), m_folder);
             masterElsewhere = derived(master, other);
             return QList<Placed>{master};
         },
         false, true,
         [&] {
             // The target is the principal version, and with it goes its master; that takes the
             // derived version along although it lies in another folder and was not selected.
             const DbID masterId = master.version->imageMaster()->getID();
             EXPECT_EQ(live("Container", QStringLiteral("hid IN (%1, %2)").arg(master.hid.id()).arg(masterElsewhere.hid.id())), "0");
             EXPECT_EQ(live("Version", QStringLiteral("masterID = %1").arg(masterId.id())), "0");
             EXPECT_EQ(live("Master", QStringLiteral("id = %1").arg(masterId.id())), "0");
             EXPECT_EQ(live("MasterFile", QStringLiteral("id = %1").arg(masterId.id())), "0");
             // The placement still holds its version and master objects, so the path can be asked
             // for after the rows are marked removed.
             EXPECT_FALSE(QFile::exists(master.version->imageMaster()->filePathName().qstring()));
         }},
        {"the second-to-last member of a stack",
         [&] {
             stack = stackInFolder(m_folder);
             stackTop = principal(QStringLiteral("s.jpg"), stack.first);
             stackMember = derived(stackTop, stack.first);
             return QList<Placed>{stackMember};
         },
         false, false,
         [&] {
             // The last member goes out to the folder, and the stack with its rows.
             EXPECT_EQ(value("base", QStringLiteral("SELECT id FROM Container WHERE hid = %1;").arg(stackTop.hid.id())),
                       QString::number(m_folder.id()));
             // The second of the pair is the stack's own placement in the folder, the first is the
             // container its members lie in; both must go once a single member would be left.
             EXPECT_EQ(live("Container", QStringLiteral("hid = %1").arg(stack.second.id())), "0");
             EXPECT_EQ(live("ContainerInfo", QStringLiteral("id = %1").arg(stack.first.id())), "0");
             expectFollowsRows(container(m_folder));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<Placed> targets = c.build();
        const QString masterPath = targets.first().version->imageMaster()->filePathName().qstring();
        QStringList files;
        QStringList previews;
        // Just the second case asks for files, and its build has by now set master and
        // masterElsewhere. In the other cases both lists stay empty and the file comparisons below
        // compare nothing with nothing.
        if (c.files) {
            files = sideFiles(targets.first()) + QStringList{masterPath};
            previews = {preview(master, m_folder), preview(masterElsewhere, other)};
        }
        // An entry left in the queue from building the case would make previewQueued true below
        // without the undo having queued anything.
        clearPreviewQueue();
        // Digests and rows are taken before the push, which moves the files and marks the rows.
        const QStringList filesBefore = digests(files);
        const QString before = liveRows();
        SelectionList selection;
        RemoveVersionCommand *command = push(selection, targets, c.keepMasters, c.files);
        // Files in the trash can be brought back, so earlier commands may stay on the stack. On a
        // volume without a trash the answer is true.
        EXPECT_FALSE(command->shouldClearUndoStack());
        EXPECT_TRUE(selection.selected().isEmpty());
        c.check();
        // The state after the first removal is what each redo has to reach again.
        const QString after = liveRows();
        if (c.files) {
            for (const QString &file : files + previews)
                EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
            // The user's files are in the trash; the program's own previews are not.
            if (haveGio()) {
                // The previews are left out of the expected list, and the lists must be equal, so
                // a preview that reached the trash would fail here.
                QStringList expected;
                for (const QString &file : files)
                    expected << QFileInfo(file).fileName() + u'\t' + file;
                expected.sort();
                EXPECT_EQ(gioTrash(), expected);
            }
        }
        // The second round starts from a redo instead of the first push, so it shows that the redo
        // recorded what its own undo needs.
        for (int round = 0; round < 2; ++round) {
            Commander::the()->undo();
            EXPECT_EQ(rowsDiff(liveRows(), before), QString()) << "undo " << round;
            EXPECT_EQ(digests(files), filesBefore);
            expectFollowsRows(container(m_folder));
            // The versions brought back wait for new previews.
            if (c.files) {
                EXPECT_TRUE(previewQueued(master)) << "undo " << round;
                EXPECT_TRUE(previewQueued(masterElsewhere)) << "undo " << round;
                // The previews were deleted and not trashed, so the undo has nothing to bring back
                // and the queue entry stands in for them.
                for (const QString &file : previews)
                    EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
            }
            // A preview the queue made meanwhile goes again with the redo.
            if (c.files) {
                // The new preview must have the very path of the first one, or the check after the
                // redo would look at a file that was never written.
                ASSERT_EQ(preview(master, m_folder), previews.first());
            }
            Commander::the()->redo();
            EXPECT_EQ(rowsDiff(liveRows(), after), QString()) << "redo " << round;
            for (const QString &file : files + previews)
                EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
        }
        // The files leave the trash again with this undo, and clear then drops the command before
        // the next case is built.
        Commander::the()->undo();
        Commander::the()->clear();
    }

    // A master version kept back when it is the only target leaves nothing to remove.
    kept = principal(QStringLiteral("k.jpg"), m_folder);
    const QString before = liveRows();
    SelectionList selection;
    // With the masters kept, the lone target drops out and the constructor throws instead of
    // building a command with no work.
    EXPECT_EQ(failureOf(selection, {kept}, true, false), RemoveVersionCommand::kNothingToRemove);
    EXPECT_EQ(rowsDiff(liveRows(), before), QString());
}

// Select All over a picture with a new version, then Delete with its master files: the master
// version brings every version of its picture, and the derived versions, selected too, left the
// selection twice (the program aborted, removing nothing). Whichever comes first, all go and only
// the user's files reach the trash.
// A version filed with a rating of 0 (its mark, no row) is selected and counted at 0 until its
// removal, and again after the undo, not after the redo; a version never filed is neither, at any
// step. The counts are sqlite3's over the rows the readers select from, which no placement limits.
TEST_F(RemoveVersionCommandTest, ARatingOfZeroFollowsItsVersionsRemovalAndRestore)
{
    // The two versions differ in the filing alone, so the one never filed shows that a version
    // without a row is not simply taken for a rating of 0.
    const Placed filed = principal(QStringLiteral("zero.jpg"), m_folder);
    const Placed never = principal(QStringLiteral("never.jpg"), m_folder);
    ASSERT_FALSE(filed.version.isNull());
    ASSERT_FALSE(never.version.isNull());
    const qint64 filedId = qint64(filed.version->getID().id());
    const qint64 neverId = qint64(never.version->getID().id());
    const DbID rating = CatalogTables::instance().metaDataTable()->getIDForPath(MString(BrowseTable::kRatingPath), db());
    ASSERT_TRUE(rating.isValid());
    // Filed as an import files it.
    QList<BrowseTableItem> rows = {BrowseTableItem(filed.version->getID(), DbID(), MString("0"), false, false, false)};
    ASSERT_TRUE(CatalogTables::instance().browseTable()->addVersions(rating, rows));
    // addVersions takes the entry out of the list although Browse gets no row for it, as the next
    // count shows. What is selected later must therefore come from the mark in BrowseFiled.
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(value("meta", QStringLiteral("SELECT count(*) FROM Browse WHERE childID IN (%1, %2);").arg(filedId).arg(neverId)), "0");

    // The condition is written against Browse, as a reader would write it; compiling turns it into
    // SQL with values to bind, which must then find the marked version too.
    const ContainerCondition zero = ContainerCondition::compile(
        QStringLiteral("C.childID in (select childID from Browse where id = %1 and remove = 0 and value = '0')").arg(rating.id()));
    ASSERT_TRUE(zero.isValid()) << zero.error.toStdString();
    // "selected counted" for each of the two versions.
    const auto zeros = [&] {
        QStringList seen;
        for (const qint64 id : {filedId, neverId}) {
            MSqlQuery query(db(), false);
            EXPECT_TRUE(query.prepare(QStringLiteral("SELECT count(*) FROM Container C WHERE %1 AND C.remove = 0 AND "
                                                     "C.childID = %2")
                                          .arg(zero.sql)
                                          .arg(id)));
            // The values belong to the places inside the compiled condition and are bound in their
            // order; the version's id is already written into the text.
            for (const QVariant &bound : zero.values)
                query.addBindValue(bound);
            EXPECT_TRUE(query.exec() && query.next());
            // The second number is counted by sqlite3 over the rows with the derived ones joined
            // in, independently of the compiled condition.
            const QString counted = value("meta", QStringLiteral("SELECT count(DISTINCT childID) FROM %1 WHERE id = %2 AND "
                                                                 "value = '0' AND remove = 0 AND childID = %3;")
                                                      .arg(BrowseTable::withDerivedRowsSql())
                                                      .arg(rating.id())
                                                      .arg(id));
            seen << query.value(0).toString() + u' ' + counted;
        }
        return seen;
    };
    // One entry per version, the filed one first: "1 1" is selected once and counted once, "0 0"
    // is neither.
    const QStringList shown = {"1 1", "0 0"};
    const QStringList gone = {"0 0", "0 0"};
    EXPECT_EQ(zeros(), shown);
    SelectionList selection;
    push(selection, {filed}, false, false);
    EXPECT_EQ(zeros(), gone);
    // The mark is kept and flagged as removed, not deleted, so that the undo has something to
    // restore.
    EXPECT_EQ(value("meta", QStringLiteral("SELECT remove FROM BrowseFiled WHERE id = %1;").arg(filedId)), "1");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Commander::the()->undo();
        EXPECT_EQ(zeros(), shown);
        Commander::the()->redo();
        EXPECT_EQ(zeros(), gone);
    }
    Commander::the()->undo();
    EXPECT_EQ(zeros(), shown);
    // No step, the undos included, may have made a mark for the version that was never filed.
    EXPECT_EQ(value("meta", QStringLiteral("SELECT count(*) FROM BrowseFiled WHERE id = %1;").arg(neverId)), "0");
    Commander::the()->clear();
}

// The master version's removal covers the derived ones, which are selected as well, so each
// derived version is reached by two ways. Both orders are run because the second way meets a
// version already dealt with at a different point in each.
TEST_F(RemoveVersionCommandTest, MastersSelectedWithTheirDerivedVersionsAllGo)
{
    const DbID other = subfolder(QStringLiteral("elsewhere"));
    for (const bool masterFirst : {true, false}) {
        SCOPED_TRACE(masterFirst ? "the master version first" : "the derived versions first");
        // The first turn is not undone, so its files stay in the trash. A second a.jpg would be
        // stored there under a numbered name and the check by plain name would prove nothing.
        const QString name = masterFirst ? QStringLiteral("a.jpg") : QStringLiteral("b.jpg");
        const Placed master = principal(name, m_folder);
        const Placed near = derived(master, m_folder);
        const Placed far = derived(master, other);
        const QStringList files = sideFiles(master) << master.version->imageMaster()->filePathName().qstring();
        const QStringList previews{preview(master, m_folder), preview(near, m_folder), preview(far, other)};
        const QList<Placed> targets = masterFirst ? QList<Placed>{master, near, far} : QList<Placed>{far, near, master};
        SelectionList selection;
        push(selection, targets, false, true);
        EXPECT_TRUE(selection.selected().isEmpty());
        const DbID masterId = master.version->imageMaster()->getID();
        EXPECT_EQ(live("Container", QStringLiteral("hid IN (%1, %2, %3)").arg(master.hid.id()).arg(near.hid.id()).arg(far.hid.id())), "0");
        EXPECT_EQ(live("Version", QStringLiteral("masterID = %1").arg(masterId.id())), "0");
        EXPECT_EQ(live("Master", QStringLiteral("id = %1").arg(masterId.id())), "0");
        for (const QString &file : files + previews)
            EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
        // Looks into the trash directory itself, so the split between previews and the user's
        // files is checked without gio as well.
        for (const QString &file : previews)
            EXPECT_FALSE(QFile::exists(trashFiles() + u'/' + QFileInfo(file).fileName())) << file.toStdString();
        for (const QString &file : files)
            EXPECT_TRUE(QFile::exists(trashFiles() + u'/' + QFileInfo(file).fileName())) << file.toStdString();
        Commander::the()->clear();
    }
}

// Follows t.jpg through the trash: first move to t.jpg, undo, a decoy takes t.jpg, the redo moves
// it to t.1.jpg. The next undo must use that second place; going by the first it would bring back
// the decoy.
TEST_F(RemoveVersionCommandTest, TheSecondUndoTakesTheFilesFromTheSecondMoveAndAnEmptiedTrashIsTold)
{
    lumoratest::ScriptedPrompter prompter;
    const Placed placed = principal(QStringLiteral("t.jpg"), m_folder);
    const QString masterFile = placed.version->imageMaster()->filePathName().qstring();
    const QByteArray digest = sha256(masterFile);
    const QString before = liveRows();
    SelectionList selection;
    push(selection, {placed}, false, true);
    ASSERT_TRUE(QFile::exists(trashFiles() + QStringLiteral("/t.jpg")));
    Commander::the()->undo();
    EXPECT_EQ(sha256(masterFile), digest);
    // Another file of that name takes the trash's first place, so the redo's move gets another.
    QFile decoy(pathOf(QStringLiteral("decoy/t.jpg")));
    ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("decoy")));
    ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
    // The decoy stays empty, so its digest differs from the picture's and a mix-up would show in
    // the comparison after the undo.
    decoy.close();
    QStringList decoyTrash;
    ASSERT_TRUE(marlet::moveToTrash({decoy.fileName()}, decoyTrash));
    Commander::the()->redo();
    EXPECT_TRUE(QFile::exists(trashFiles() + QStringLiteral("/t.1.jpg")));
    Commander::the()->undo();
    EXPECT_EQ(sha256(masterFile), digest);
    // The undo must leave the other file of the same name in the trash.
    EXPECT_TRUE(QFile::exists(decoyTrash.first()));
    EXPECT_TRUE(prompter.criticals().isEmpty()) << prompter.criticals().join(u'\n').toStdString();

    // A file emptied from the trash before the undo: the box, and the rows come back all the same.
    Commander::the()->redo();
    // The decoy still holds t.jpg and the undo has freed t.1.jpg, so the redo before this line
    // used that name again.
    ASSERT_TRUE(QFile::remove(trashFiles() + QStringLiteral("/t.1.jpg")));
    Commander::the()->undo();
    EXPECT_EQ(prompter.criticals(), QStringList{QStringLiteral("Lumora Pro: Error undo Deleting files")});
    // Compared with the rows from before the first removal: the version is back in the catalogue
    // even though its file is gone.
    EXPECT_EQ(rowsDiff(liveRows(), before), QString());
}

TEST_F(RemoveVersionCommandTest, AVolumeWithoutATrashAsksBeforeDeleting)
{
    lumoratest::ScriptedPrompter prompter;
    // Answers false for whatever path is asked about, so the command takes the way of deleting at
    // once; the test's own trash would otherwise take the files.
    RemoveVersionCommand::setTrashCheck([](const QString &) { return false; });
    const Placed placed = principal(QStringLiteral("n.jpg"), m_folder);
    const QStringList files = sideFiles(placed) << placed.version->imageMaster()->filePathName().qstring();
    const QStringList filesBefore = digests(files);
    // The version counts under a keyword beside the second catalogue's, for a counting asset of
    // both catalogues that the command withdraws it from while it works.
    const DbID node = keywordNode(db());
    // Written straight into the catalogue's file, past the program's own tables.
    lumoratest::cli(file("meta"), QStringLiteral("INSERT INTO Browse (id, childID, value, private, implied, master, remove) "
                                                 "VALUES (%1, %2, 'Paris', 0, 0, %3, 0);")
                                      .arg(node.id())
                                      .arg(placed.version->getID().id())
                                      .arg(placed.version->imageMaster()->getID().id()));
    versioncmdtest::PlacesCounting counting;
    const QString key = counting.key;
    const QMap<DbIndex, QString> metaFiles{{db(), file("meta")}, {second(), m_second.file("meta")}};
    const QMap<QString, int> countsBefore = counting.counts();
    // The asset's counts must match sqlite3's before the command runs, or their being unchanged
    // later would mean little.
    ASSERT_EQ(countsBefore, metatest::counted(metaFiles, key));
    // One version from each of the two catalogues. The refused removal has to end at 2 again, not
    // at 1.
    ASSERT_EQ(countsBefore.value(key + QStringLiteral(";Paris")), 2);

    const QString before = liveRows();
    ASSERT_TRUE(before.contains(QStringLiteral("2:Browse|"))) << "the second catalogue is in the rows compared";
    SelectionList selection;
    prompter.scriptDestructive(false);
    // A refusal leaves the constructor as a thrown code, so there is no command to push, and rows,
    // files and counts must be as they were.
    EXPECT_EQ(failureOf(selection, {placed}, false, true), int(MError::eRemoveVersionCancelled));
    EXPECT_EQ(rowsDiff(liveRows(), before), QString());
    EXPECT_EQ(digests(files), filesBefore);
    EXPECT_EQ(counting.counts(), countsBefore) << "the version counts again";
    // One question covers the master file and both side files.
    ASSERT_EQ(prompter.destructiveQuestions().size(), 1);
    EXPECT_TRUE(prompter.destructiveQuestions().first().startsWith(QStringLiteral("Delete Immediately: Delete all versions immediately?")));

    prompter.scriptDestructive(true);
    RemoveVersionCommand *command = push(selection, {placed}, false, true);
    // Files deleted at once cannot be brought back, so the command asks for the undo stack to be
    // cleared.
    EXPECT_TRUE(command->shouldClearUndoStack());
    for (const QString &file : files)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    // The trash directory may not exist at all, or exist and be empty; a file in it fails the
    // test.
    EXPECT_FALSE(QDir(trashFiles()).exists() && !QDir(trashFiles()).isEmpty());
}

// The master's row refuses to be marked, so the removal succeeds for the derived version and fails
// for the master version. Rows and files must agree on both sides of that split.
TEST_F(RemoveVersionCommandTest, AFailureInTheSecondPassKeepsThatVersionWithItsFiles)
{
    lumoratest::ScriptedPrompter prompter;
    const Placed master = principal(QStringLiteral("p.jpg"), m_folder);
    const Placed other = derived(master, m_folder);
    const QString masterFile = master.version->imageMaster()->filePathName().qstring();
    const QString masterPreview = preview(master, m_folder);
    const QString otherPreview = preview(other, m_folder);
    // The trigger aborts just the statement that sets remove to 1 on Master; updates of Version
    // and Container rows pass.
    lumoratest::cli(file("base"), QStringLiteral("CREATE TRIGGER injected BEFORE UPDATE OF remove ON Master WHEN NEW.remove = 1 "
                                                 "BEGIN SELECT RAISE(ABORT, 'injected'); END;"));
    SelectionList selection;
    push(selection, {master}, false, true);
    // The failure is told in a box and not thrown: push still expects the command to be accepted.
    EXPECT_EQ(prompter.informations(), QStringList{QStringLiteral("Lumora Pro: This operation was only partially completed.")});
    // The master version and its files stay; the other version went, with its preview.
    EXPECT_EQ(live("Version", QStringLiteral("id = %1").arg(master.version->getID().id())), "1");
    EXPECT_EQ(live("Container", QStringLiteral("hid = %1").arg(master.hid.id())), "1");
    EXPECT_EQ(live("Master", QStringLiteral("id = %1").arg(master.version->imageMaster()->getID().id())), "1");
    // The files follow the rows: a version that stays must keep its image and its preview, or the
    // catalogue would point at a file in the trash.
    EXPECT_TRUE(QFile::exists(masterFile));
    EXPECT_TRUE(QFile::exists(masterPreview));
    EXPECT_EQ(live("Version", QStringLiteral("id = %1").arg(other.version->getID().id())), "0");
    // The derived version has a preview of its own in the same folder, and it goes although the
    // master's preview beside it stays.
    EXPECT_FALSE(QFile::exists(otherPreview));
    expectFollowsRows(container(m_folder));
}

} // namespace
