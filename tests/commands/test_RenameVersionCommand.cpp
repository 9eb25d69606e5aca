// The rename of versions on copies of the corpus JPEG with side files: the files of the folder
// (names and sha256) and the rows sqlite3 reads after the rename, after undo and after redo.

#include "RenameVersionCommand.h"

#include "FileMover.h"
#include "FileMoveTestSupport.h"
#include "FileWatcher.h"
#include "Globals.h"
#include "MSqlQuery.h"
#include "PathAllocator.h"
#include "Rename.h"
#include "ScriptedPrompter.h"
#include "SnooperHub.h"
#include "VersionCommandTestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTest>

namespace {

using versioncmdtest::Placed;

class RenameVersionCommandTest : public versioncmdtest::VersionCommandTest
{
protected:
    void SetUp() override
    {
        VersionCommandTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!globals->getRenamer())
            Rename::createForGlobals(*globals);
        RenameVersionCommand::setRetryPause([] {});
        QDir().mkpath(pathOf(QStringLiteral("sub")));
    }
    void TearDown() override
    {
        RenameVersionCommand::setRetryPause(nullptr);
        FileMover::setFault(nullptr);
        VersionCommandTest::TearDown();
    }

    // A master of the corpus JPEG at the path below the folder with its side files (each a few
    // bytes of its own), its principal version placed in the folder's container.
    Placed master(const QString &relative, const QStringList &sides = {})
    {
        const QFileInfo file(pathOf(relative));
        for (const QString &side : sides) {
            QFile out(file.absolutePath() + u'/' + side);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(("side " + side).toUtf8());
        }
        if (!relative.contains(u'/'))
            return principal(relative, m_folder);
        // A file of the sub-folder: its own folder node.
        EXPECT_TRUE(QFile::copy(librarytest::corpusJpeg(), file.absoluteFilePath()));
        QFile::setPermissions(file.absoluteFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const BaseAssetPtr node = PathAllocator::instance()->findAsset(MString(file.absolutePath()), db());
        EXPECT_FALSE(node.isNull());
        const AssetPtr<ImageMasterAsset> made = ImageMasterAllocator::instance()->findAsset(MString(file.fileName()), node->id());
        EXPECT_EQ(waitFor(BaseAssetPtr(made.get())), 0);
        waitFor(BaseAssetPtr(made->cameraReaderAsset().get()));
        waitFor(BaseAssetPtr(made->exifAsset().get()));
        const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
        const DbID id = made->createVersion(settings, DbID());
        made->appendVersion(id);
        const AssetPtr<VersionAsset> version(dynamic_cast<VersionAsset *>(VersionAllocator::instance()->findAsset(id).asset()));
        const HID hid = shownPlace(m_folder, id, 0, made->getID());
        made->setMasterVersionHID(hid);
        value("base", QStringLiteral("UPDATE Master SET masterVersionHID = %1 WHERE id = %2;").arg(hid.id()).arg(made->getID().id()));
        return {version, hid, m_folder};
    }

    // Every file below the folder, "path sha256" a line, with the hidden ones.
    QString files() const
    {
        QStringList lines;
        QDirIterator it(folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            lines << QDir(folder()).relativeFilePath(path) + u' '
                         + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().left(16));
        }
        lines.sort();
        return lines.join(u'\n');
    }
    // The names of the files whose bytes were at the given names before, in the same order.
    QString names(const QStringList &list) const { return list.join(u' '); }
    QString masterFile(const Placed &placed) const
    {
        return value("base", QStringLiteral("SELECT filename FROM MasterFile WHERE id = %1;").arg(placed.version->imageMaster()->getID().id()));
    }
    QString versionName(const DbID &version) const
    {
        return value("base", QStringLiteral("SELECT name FROM Version WHERE id = %1;").arg(version.id()));
    }
    // Whether the files named are there, with the bytes the old names had.
    void expectMoved(const QString &before, const QList<QPair<QString, QString>> &moves)
    {
        QMap<QString, QString> hashes;
        for (const QString &line : before.split(u'\n'))
            hashes.insert(line.section(u' ', 0, 0), line.section(u' ', 1));
        const QString now = files();
        for (const auto &[from, to] : moves) {
            EXPECT_TRUE(now.contains(to + u' ' + hashes.value(from))) << from.toStdString() << " -> " << to.toStdString();
            if (from != to) {
                EXPECT_FALSE(now.contains(u'\n' + from + u' ') || now.startsWith(from + u' ')) << from.toStdString();
            }
        }
    }

    SelectionList m_selection;
    int m_case = 0;
};

} // namespace

// Each case, then undo and redo twice: the files and rows after the rename come back with every
// redo, those before it with every undo; files and rows agree.
TEST_F(RenameVersionCommandTest, RenameTable)
{
    struct Case
    {
        const char *name;
        QString renameTemplate;
        QList<QPair<QString, QStringList>> masters; // file, side files
        QList<QPair<QString, QString>> moves;       // old name, new name (below the folder)
        QStringList masterFiles;                    // each master's MasterFile name after
        QStringList versionNames;                   // each master's principal version's name after
        int rseq = 1;
        QList<ProblemAnswer> answers;
        QStringList orphans; // files made before the rename at new names
    };
    const QList<Case> cases = {
        {"[oext] with every side file", "A1[oext]", {{"r1.jpg", {"r1.jpg.xmp", "r1.xmp", "r1.thm", "r1.wav"}}},
         {{"r1.jpg", "A1.jpg"}, {"r1.jpg.xmp", "A1.jpg.xmp"}, {"r1.xmp", "A1.xmp"}, {"r1.thm", "A1.thm"}, {"r1.wav", "A1.wav"}},
         {"A1.jpg"}, {"A1.jpg"}, 1, {}, {}},
        {"[>oext]", "B1[>oext]", {{"r2.jpg", {"r2.jpg.xmp", "r2.XMP"}}},
         {{"r2.jpg", "B1.JPG"}, {"r2.jpg.xmp", "B1.JPG.xmp"}, {"r2.XMP", "B1.XMP"}}, {"B1.JPG"}, {"B1.JPG"}, 1, {}, {}},
        {"[<oext]", "C1[<oext]", {{"r3.JPG", {"r3.JPG.xmp"}}}, {{"r3.JPG", "C1.jpg"}, {"r3.JPG.xmp", "C1.jpg.xmp"}},
         {"C1.jpg"}, {"C1.jpg"}, 1, {}, {}},
        {"[ofullname]", "D_[ofullname]", {{"r4.jpg", {"r4.xmp"}}}, {{"r4.jpg", "D_r4.jpg"}, {"r4.xmp", "D_r4.xmp"}},
         {"D_r4.jpg"}, {"D_r4.jpg"}, 1, {}, {}},
        {"equal names in two folders", "E[oext]", {{"r5.jpg", {}}, {"sub/r6.jpg", {"r6.thm"}}},
         {{"r5.jpg", "E.jpg"}, {"sub/r6.jpg", "sub/E_1.jpg"}, {"sub/r6.thm", "sub/E_1.thm"}}, {"E.jpg", "E_1.jpg"},
         {"E.jpg", "E_1.jpg"}, 1, {}, {}},
        {"[rseq] through an unchanged base in the middle", "G[rseq][oext]", {{"r7.jpg", {}}, {"G8.jpg", {"G8.xmp"}}, {"r9.jpg", {"r9.wav"}}},
         {{"r7.jpg", "G7.jpg"}, {"G8.jpg", "G8.jpg"}, {"G8.xmp", "G8.xmp"}, {"r9.jpg", "G9.jpg"}, {"r9.wav", "G9.wav"}},
         {"G7.jpg", "G8.jpg", "G9.jpg"}, {"G7.jpg", "G8.jpg", "G9.jpg"}, 7, {}, {}},
        // The image files of one name in one folder are a set (a camera's RAW+JPEG pair): they
        // share one number, and the next set takes the next.
        {"a pair shares its counter", "P[rseq][oext]", {{"p1.jpg", {}}, {"p1.jpeg", {}}, {"p2.jpg", {}}},
         {{"p1.jpg", "P5.jpg"}, {"p1.jpeg", "P5.jpeg"}, {"p2.jpg", "P6.jpg"}}, {"P5.jpg", "P5.jpeg", "P6.jpg"},
         {"P5.jpg", "P5.jpeg", "P6.jpg"}, 5, {}, {}},
        {"a missing side file and an orphan: Retry, then Ignore", "I[oext]", {{"r11.jpg", {"r11.xmp", "r11.thm"}}},
         {{"r11.jpg", "I.jpg"}, {"r11.xmp", "I.xmp"}, {"r11.thm", "r11.thm"}, {"I.thm", "I.thm"}}, {"I.jpg"}, {"I.jpg"}, 1,
         {ProblemAnswer::Retry, ProblemAnswer::Ignore}, {"I.thm"}},
        {"an orphan: Abort takes the entry back", "J[oext]", {{"r12.jpg", {"r12.xmp", "r12.wav"}}},
         {{"r12.jpg", "r12.jpg"}, {"r12.xmp", "r12.xmp"}, {"r12.wav", "r12.wav"}, {"J.wav", "J.wav"}}, {"r12.jpg"},
         {"r12.jpg"}, 1, {ProblemAnswer::Abort}, {"J.wav"}},
        // Names the program makes never begin with "." (the master would be hidden, and a folder
        // import would pass it over), never leave the folder and fit a folder entry.
        {"a name typed with a leading dot", ".h1[oext]", {{"r13.jpg", {"r13.xmp", "r13.jpg.xmp"}}},
         {{"r13.jpg", "h1.jpg"}, {"r13.xmp", "h1.xmp"}, {"r13.jpg.xmp", "h1.jpg.xmp"}}, {"h1.jpg"}, {"h1.jpg"}, 1, {}, {}},
        {"a name of dots", "..[oext]", {{"r14.jpg", {}}}, {{"r14.jpg", "_.jpg"}}, {"_.jpg"}, {"_.jpg"}, 1, {}, {}},
        {"a way up", "../../h2[oext]", {{"r15.jpg", {"r15.thm"}}}, {{"r15.jpg", "_.._h2.jpg"}, {"r15.thm", "_.._h2.thm"}},
         {"_.._h2.jpg"}, {"_.._h2.jpg"}, 1, {}, {}},
        {"control characters", "a\u0001b\tc[oext]", {{"r16.jpg", {}}}, {{"r16.jpg", "a_b c.jpg"}}, {"a_b c.jpg"}, {"a_b c.jpg"}, 1, {}, {}},
        // 300 bytes of title: the base keeps 119 two-byte characters (238 bytes), room for
        // ".jpg.xmp" and a counter within 255.
        {"a title of 300 bytes", QString::fromUtf16(u"\u00e9").repeated(150) + "[oext]", {{"r17.jpg", {"r17.jpg.xmp"}}},
         {{"r17.jpg", QString::fromUtf16(u"\u00e9").repeated(119) + ".jpg"},
          {"r17.jpg.xmp", QString::fromUtf16(u"\u00e9").repeated(119) + ".jpg.xmp"}},
         {QString::fromUtf16(u"\u00e9").repeated(119) + ".jpg"}, {QString::fromUtf16(u"\u00e9").repeated(119) + ".jpg"}, 1, {}, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        lumoratest::ScriptedPrompter prompter;
        for (ProblemAnswer answer : k.answers)
            prompter.scriptProblem(answer);
        QList<Placed> placed;
        for (const auto &[file, sides] : k.masters)
            placed << master(file, sides);
        for (const QString &orphan : k.orphans) {
            QFile out(pathOf(orphan));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("orphan");
        }
        select(m_selection, placed);
        const QString filesBefore = files();
        const QString rowsBefore = liveRows();

        auto *command = new RenameVersionCommand(m_selection, MString(k.renameTemplate), false, k.rseq, QStringLiteral("job"));
        expectMoved(filesBefore, k.moves);
        for (qsizetype i = 0; i < placed.size(); ++i) {
            EXPECT_EQ(masterFile(placed[i]), k.masterFiles.value(i));
            EXPECT_EQ(versionName(placed[i].version->getID()), k.versionNames.value(i));
            EXPECT_EQ(QFileInfo(placed[i].version->imageMaster()->filePathName().qstring()).fileName(), k.masterFiles.value(i));
        }
        EXPECT_EQ(prompter.problemQuestions().size(), k.answers.size());
        command->setText(QStringLiteral("Rename version"));
        command->finalize();
        ASSERT_TRUE(Commander::the()->push(command));
        const QString filesAfter = files();
        const QString rowsAfter = liveRows();
        for (int round = 0; round < 2; ++round) {
            Commander::the()->undo();
            EXPECT_EQ(files(), filesBefore) << "undo " << round;
            EXPECT_EQ(rowsDiff(liveRows(), rowsBefore), QString()) << "undo " << round;
            Commander::the()->redo();
            EXPECT_EQ(files(), filesAfter) << "redo " << round;
            EXPECT_EQ(rowsDiff(liveRows(), rowsAfter), QString()) << "redo " << round;
        }
        Commander::the()->clear();
    }
}

// With child versions: the selected derived version stands for its master, whose versions take
// the new base by their place (the principal one the whole new file name).
TEST_F(RenameVersionCommandTest, ChildVersionsTakeTheBase)
{
    const Placed main = master(QStringLiteral("k1.jpg"), {QStringLiteral("k1.xmp")});
    const Placed second = derived(main, m_folder);
    const Placed third = derived(main, m_folder);
    select(m_selection, {third});
    const QString rowsBefore = liveRows();
    auto *command = new RenameVersionCommand(m_selection, MString(QStringLiteral("Trip[oext]")), true, 1, QString());
    command->finalize();
    ASSERT_TRUE(Commander::the()->push(command));
    EXPECT_EQ(masterFile(main), QStringLiteral("Trip.jpg"));
    EXPECT_EQ(versionName(main.version->getID()), QStringLiteral("Trip.jpg"));
    EXPECT_EQ(versionName(second.version->getID()), QStringLiteral("Trip_v2"));
    EXPECT_EQ(versionName(third.version->getID()), QStringLiteral("Trip_v3"));
    EXPECT_TRUE(QFile::exists(pathOf(QStringLiteral("Trip.xmp"))));
    Commander::the()->undo();
    EXPECT_EQ(rowsDiff(liveRows(), rowsBefore), QString());
    EXPECT_TRUE(QFile::exists(pathOf(QStringLiteral("k1.jpg"))));
    EXPECT_TRUE(QFile::exists(pathOf(QStringLiteral("k1.xmp"))));
}

// An image file that cannot be renamed and is ignored leaves its entry as it was: its side files
// come back, its rows stay; the next entry is still renamed.
TEST_F(RenameVersionCommandTest, AnIgnoredImageFileLeavesItsEntryAlone)
{
    lumoratest::ScriptedPrompter prompter;
    prompter.scriptProblem(ProblemAnswer::Ignore);
    const Placed first = master(QStringLiteral("m1.jpg"), {QStringLiteral("m1.xmp")});
    const Placed second = master(QStringLiteral("m2.jpg"));
    FileMover::setFault([](const FileMover::Move &move) { return move.from.endsWith(QLatin1String("/m1.jpg")) ? EACCES : 0; });
    select(m_selection, {first, second});
    RenameVersionCommand command(m_selection, MString(QStringLiteral("N[rseq][oext]")), false, 1, QString());
    EXPECT_EQ(masterFile(first), QStringLiteral("m1.jpg"));
    EXPECT_TRUE(QFile::exists(pathOf(QStringLiteral("m1.xmp"))));
    EXPECT_FALSE(QFile::exists(pathOf(QStringLiteral("N1.xmp"))));
    EXPECT_EQ(masterFile(second), QStringLiteral("N2.jpg"));
    EXPECT_EQ(command.records().size(), 1);
}

// A sidecar written after the rename under the new name (the program's own, written a moment
// after) goes with its picture at each undo and redo: no orphan stays under either name.
TEST_F(RenameVersionCommandTest, ASidecarWrittenAfterTheRenameFollowsEachUndoAndRedo)
{
    lumoratest::ScriptedPrompter prompter;
    const Placed placed = master(QStringLiteral("beach.jpg"), {QStringLiteral("beach.xmp")});
    select(m_selection, {placed});
    auto *command = new RenameVersionCommand(m_selection, MString("trip[oext]"), false, 1, QStringLiteral("job"));
    command->setText(QStringLiteral("Rename version"));
    command->finalize();
    ASSERT_TRUE(Commander::the()->push(command));
    ASSERT_EQ(masterFile(placed), QStringLiteral("trip.jpg"));
    // Written after the command was built, as the sidecar writer does.
    const QByteArray sidecar = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    QFile out(pathOf(QStringLiteral("trip.jpg.xmp")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(sidecar);
    out.close();
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(sidecar, QCryptographicHash::Sha256).toHex().left(16));
    const QString side = QString::fromLatin1(QCryptographicHash::hash("side beach.xmp", QCryptographicHash::Sha256).toHex().left(16));
    const QString image = files().split(u'\n').filter(QStringLiteral("trip.jpg ")).value(0).section(u' ', 1);
    ASSERT_FALSE(image.isEmpty());
    const auto listing = [&](const char *stem) {
        const QString base = QString::fromLatin1(stem);
        return QStringList{base + ".jpg " + image, base + ".jpg.xmp " + digest, base + ".xmp " + side};
    };
    // The picture's files under either name (the fixture's own files aside).
    const auto group = [&] {
        QStringList lines = files().split(u'\n');
        lines.removeIf([](const QString &line) { return !line.startsWith(QLatin1String("beach")) && !line.startsWith(QLatin1String("trip")); });
        return lines;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Commander::the()->undo();
        EXPECT_EQ(group(), listing("beach"));
        EXPECT_EQ(masterFile(placed), QStringLiteral("beach.jpg"));
        Commander::the()->redo();
        EXPECT_EQ(group(), listing("trip"));
        EXPECT_EQ(masterFile(placed), QStringLiteral("trip.jpg"));
    }
    Commander::the()->clear();
}

namespace {

// The rows the change hub tells as added (again), with their names.
class TellingRecorder : public ContainerSnooper
{
public:
    void snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset> &, const QList<ContainerChildItem> &children) override
    {
        for (const ContainerChildItem &child : children)
            told << QStringLiteral("%1 %2").arg(child.hid().id()).arg(child.name().qstring());
    }
    QStringList told;
    SnooperRegistration m_snooping{this};
};

} // namespace

// A rename, its undo and its redo each tell the change hub the renamed placements again with
// their new names, so that a view sorted by name reads them anew and puts them in their place.
TEST_F(RenameVersionCommandTest, RenamedPlacementsAreToldAgainEachWay)
{
    lumoratest::ScriptedPrompter prompter;
    const Placed placed = master(QStringLiteral("zeta.jpg"));
    select(m_selection, {placed});
    TellingRecorder recorder;
    auto *command = new RenameVersionCommand(m_selection, MString("alpha[oext]"), false, 1, QStringLiteral("job"));
    command->setText(QStringLiteral("Rename version"));
    command->finalize();
    ASSERT_TRUE(Commander::the()->push(command));
    const QString hid = QString::number(placed.hid.id());
    // What the hub last told of the placement, beside the row sqlite3 reads.
    const auto lastTold = [&] {
        const QStringList ofIt = recorder.told.filter(QRegularExpression(QStringLiteral("^%1 ").arg(hid)));
        return ofIt.isEmpty() ? QString() : ofIt.last();
    };
    const auto stored = [&] {
        return hid + u' ' + value("base", QStringLiteral("SELECT ifnull(name, '') FROM Container WHERE hid = %1;").arg(hid));
    };
    EXPECT_EQ(lastTold(), hid + " alpha.jpg");
    EXPECT_EQ(lastTold(), stored());
    recorder.told.clear();
    Commander::the()->undo();
    EXPECT_EQ(lastTold(), stored());
    EXPECT_NE(lastTold(), hid + " alpha.jpg");
    recorder.told.clear();
    Commander::the()->redo();
    EXPECT_EQ(lastTold(), hid + " alpha.jpg");
    EXPECT_EQ(lastTold(), stored());
    Commander::the()->clear();
}

// A rename, its undo and its redo move the picture's files under the file watcher, which watches
// the picture shown in the browser: none of them is imported as an outside change (it was, and
// the user was told of pictures imported), and the watch follows the file each way.
TEST_F(RenameVersionCommandTest, TheWatcherFollowsTheRenameAndImportsNothing)
{
    lumoratest::ScriptedPrompter prompter;
    const Placed placed = master(QStringLiteral("dune.jpg"), {QStringLiteral("dune.xmp")});
    const auto jobs = [] {
        MSqlQuery query(DbManager::rootDb(), false);
        return query.run(QStringLiteral("SELECT count(*) FROM ImportJob")) && query.next() ? query.value(0).toInt() : -1;
    };
    MSqlQuery(DbManager::rootDb(), true).run(QStringLiteral("DELETE FROM ImportJob"));
    FileWatcher *watcher = FileWatcher::instance();
    watcher->addItems({{pathOf(QStringLiteral("dune.jpg")), {placed.hid, placed.version->getID(), {}}}});
    QTest::qWait(50);
    select(m_selection, {placed});
    auto *command = new RenameVersionCommand(m_selection, MString("Sahara[oext]"), false, 1, QStringLiteral("job"));
    command->setText(QStringLiteral("Rename version"));
    command->finalize();
    ASSERT_TRUE(Commander::the()->push(command));
    const QList<std::pair<const char *, QString>> steps = {
        {"rename", QStringLiteral("Sahara.jpg")}, {"undo", QStringLiteral("dune.jpg")}, {"redo", QStringLiteral("Sahara.jpg")}};
    for (const auto &[step, name] : steps) {
        SCOPED_TRACE(step);
        if (QLatin1String(step) == QLatin1String("undo"))
            Commander::the()->undo();
        else if (QLatin1String(step) == QLatin1String("redo"))
            Commander::the()->redo();
        ASSERT_EQ(masterFile(placed), name);
        // Past the watcher's settle of one second.
        QTest::qWait(1600);
        EXPECT_EQ(jobs(), 0);
        EXPECT_EQ(watcher->hids().value(placed.hid), pathOf(name));
    }
    Commander::the()->clear();
    FileWatcher::destroy();
}
