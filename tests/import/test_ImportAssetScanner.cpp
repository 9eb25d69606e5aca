#include "MasterTestSupport.h"

#include "CatalogTestSupport.h"
#include "DbManager.h"
#include "FakeReaderFactory.h"
#include "Globals.h"
#include "ImportAssetScanner.h"
#include "ImportJobTable.h"
#include "ImportMasterTable.h"
#include "ImportSettings.h"
#include "PathAllocator.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using librarytest::MasterTest;
using lumoratest::FakeReaderFactory;

namespace {

// A reader registration that claims ".STOP" and cancels the scanner when it is asked about that
// extension: the cancel then falls in the middle of the batch that lists the file.
class CancellingFactory : public FakeReaderFactory
{
public:
    CancellingFactory() : FakeReaderFactory(QStringLiteral(".STOP")) {}
    bool handlesExtension(const QString &extension) const override
    {
        if (extension != QLatin1String(".STOP"))
            return false;
        if (ImportAssetScanner *scanner = target.load())
            scanner->setCancel();
        return true;
    }
    std::atomic<ImportAssetScanner *> target{nullptr};
};

// What one walk did.
struct Scan
{
    QList<int> batches; // rows added by each batch
    int runs = 0;
    int result = -1;
    int extensionChecks = 0;
    QStringList rows; // the job's rows, by path
    QList<ImportFileProblem> problems;
    int jobState = -1;
};

class ScannerTest : public MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_mode = globals->getBrowserFileTypesMode();
        m_types = globals->getBrowserFileTypes();
    }
    void TearDown() override
    {
        if (globals) {
            globals->setBrowserFileTypesMode(m_mode);
            globals->setBrowserFileTypes(m_types);
        }
        MasterTest::TearDown();
    }

    // Writes files (paths relative to the test folder; folders made on the way).
    void files(const QStringList &names) const
    {
        for (const QString &name : names) {
            const QString path = pathOf(name);
            QDir().mkpath(QFileInfo(path).absolutePath());
            lumoratest::writeBytes(path, "x");
        }
    }
    void numbered(const QString &folder, const QString &stem, int count, const QString &suffix) const
    {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QStringLiteral("%1/%2%3%4").arg(folder, stem).arg(i).arg(suffix);
        files(names);
    }

    ImportSettings settingsFor(const QString &source, bool recurse = false) const
    {
        ImportSettings settings;
        settings.ImportPath = source;
        settings.Recurse = recurse;
        settings.LibraryUuid = DbManager::guidOf(db()).toString();
        return settings;
    }

    // A job row for the settings in the root database; its uid.
    QUuid newJob(const ImportSettings &settings) const
    {
        const ImportJobTable::ImportJob record(DbManager::guidOf(db()), false, MString(settings.toString()));
        const QUuid uid = QUuid::createUuid();
        EXPECT_EQ(CatalogTables::instance().importJobTable()->createJob(record, uid).uid(), uid);
        return uid;
    }

    static QStringList rowsOf(const QUuid &job)
    {
        QStringList paths;
        for (const auto &row : CatalogTables::instance().importMasterTable()->getMasters(job, ImportMasterTable::Listed, 0))
            paths << row.path().qstring();
        paths.sort();
        return paths;
    }

    // Walks the source for the job (a new one unless given) to its end.
    Scan scan(const ImportSettings &settings, QUuid job = QUuid(), CancellingFactory *canceller = nullptr) const
    {
        Scan result;
        if (job.isNull())
            job = newJob(settings);
        const BaseAssetPtr node = PathAllocator::instance()->findAsset(MString(folder()), db());
        EXPECT_FALSE(node.isNull());
        if (node.isNull())
            return result;
        // Loaded first, so that the walk's runs are its batches alone.
        EXPECT_EQ(waitFor(node), 0);
        const AssetPtr<ImportAssetScanner> scanner(new ImportAssetScanner(job, node->id(), settings, BaseAssetPtr()));
        if (canceller)
            canceller->target = scanner.get();
        int listed = 0;
        scanner->setBatchListener([&] {
            const int now = CatalogTables::instance().importMasterTable()->getProgress(job).second;
            result.batches << now - listed;
            listed = now;
        });
        for (int waits = 0; waits < 10000 && !scanner->valid(); ++waits)
            waitFor(BaseAssetPtr(scanner.get()));
        if (canceller)
            canceller->target = nullptr;
        EXPECT_TRUE(scanner->valid());
        result.runs = scanner->runs();
        result.result = scanner->result();
        result.extensionChecks = scanner->extensionChecks();
        result.problems = scanner->problems();
        result.rows = rowsOf(job);
        result.jobState = CatalogTables::instance().importJobTable()->job(job).state();
        return result;
    }

    QStringList paths(const QStringList &names) const
    {
        QStringList result;
        for (const QString &name : names)
            result << pathOf(name);
        result.sort();
        return result;
    }

private:
    int m_mode = 0;
    QStringList m_types;
    // Readers for the extensions the tests list, whatever the build registers.
    FakeReaderFactory m_dng{QStringLiteral(".DNG")};
    FakeReaderFactory m_jpeg{QStringLiteral(".JPG"), QStringLiteral(".JPEG")};
};

} // namespace

// At most 100 accepted files a run; files passed over do not count. A walk whose last batch is
// full ends in the run of that batch.
TEST_F(ScannerTest, BatchesOfAHundred)
{
    ASSERT_FALSE(CameraReaderFactory::supportedExtension(MString("a.TXT")));
    struct Case
    {
        int acceptable;
        int passedOver;
        QList<int> batches;
        int runs;
    };
    const Case cases[] = {
        {250, 0, {100, 100, 50}, 3},
        {200, 0, {100, 100}, 2},
        {100, 0, {100}, 1},
        {150, 150, {100, 50}, 2},
        {0, 0, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 acceptable, %2 passed over").arg(c.acceptable).arg(c.passedOver).toStdString());
        const QString source = QString("batch%1_%2").arg(c.acceptable).arg(c.passedOver);
        QDir().mkpath(pathOf(source));
        numbered(source, "IMG_", c.acceptable, ".DNG");
        numbered(source, "notes", c.passedOver, ".txt");
        const Scan s = scan(settingsFor(pathOf(source)));
        EXPECT_EQ(s.batches, c.batches);
        EXPECT_EQ(s.runs, c.runs);
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.rows.size(), c.acceptable);
        EXPECT_EQ(s.jobState, ImportJobTable::Scanned);
    }
}

// A run ends after 2,000 entries read, accepted or not.
TEST_F(ScannerTest, EntriesPerRunAreBounded)
{
    numbered("many", "notes", 2500, ".txt");
    files({"many/IMG_1.DNG"});
    const Scan s = scan(settingsFor(pathOf("many")));
    EXPECT_EQ(s.runs, 2);
    EXPECT_EQ(s.rows, paths({"many/IMG_1.DNG"}));
}

// Sidecars, hidden files, folders and files without a reader never become rows; a picture of a
// kind the program has no reader for is named to the user, and so is a camera's THM preview;
// other files are passed over.
TEST_F(ScannerTest, OnlyImagesWithAReaderBecomeRows)
{
    ASSERT_FALSE(CameraReaderFactory::supportedExtension(MString("IMG_2.ARW"))) << "a reader for ARW came";
    files({"IMG_1.xmp", "IMG_1.mib", ".c.DNG", "IMG_2.ARW", "IMG_3.DNG", "IMG_1.DNG.xmp", "IMG_4.kdc", "notes.txt",
           "IMG_1.thm", ".d.ARW"});
    QDir().mkpath(pathOf("A.DNG"));
    const Scan s = scan(settingsFor(folder()));
    EXPECT_EQ(s.rows, paths({"IMG_3.DNG"}));
    QStringList named;
    for (const ImportFileProblem &problem : s.problems) {
        named << problem.path;
        EXPECT_TRUE(problem.reason.contains(QFileInfo(problem.path).suffix().toUpper())) << problem.reason.toStdString();
    }
    named.sort();
    EXPECT_EQ(named, paths({"IMG_1.thm", "IMG_2.ARW", "IMG_4.kdc"}));
}

// A card's videos, their THM previews and its voice notes are named with why they stay behind, in
// any letter case; its other files (the camera's own records, a text) are passed over. A browse
// into the temporary catalog, which brings nothing anywhere, names none of them.
TEST_F(ScannerTest, ACardsVideosAndTheirPreviewsAreNamedWithWhy)
{
    const struct
    {
        const char *file;
        const char *reason; // null: passed over in silence
    } cases[] = {
            {"MVI_0002.MOV", "A video (MOV): the program imports still pictures only."},
            {"MVI_0002.THM", "A camera's small preview (THM) of the video or raw file of its name: it is not a picture "
                             "of its own and is not imported."},
            {"C0003.mp4", "A video (MP4): the program imports still pictures only."},
            {"00004.MTS", "A video (MTS): the program imports still pictures only."},
            {"IMG_0005.WAV", "A sound recording (WAV): the program imports still pictures only."},
            {"CANONMSC.CTG", nullptr},
            {"notes.txt", nullptr},
            {".MVI_0006.MOV", nullptr},
    };
    QStringList names{QStringLiteral("card/IMG_0001.DNG")};
    for (const auto &c : cases)
        names << QStringLiteral("card/") + QLatin1String(c.file);
    files(names);
    for (const bool browse : {false, true}) {
        SCOPED_TRACE(browse ? "browse" : "import");
        ImportSettings settings = settingsFor(pathOf(QStringLiteral("card")));
        if (browse)
            settings.LibraryUuid = DbManager::guidOf(DbManager::tmpDb()).toString();
        const Scan s = scan(settings);
        EXPECT_EQ(s.rows, paths({"card/IMG_0001.DNG"}));
        QMap<QString, QString> told;
        for (const ImportFileProblem &problem : s.problems)
            told.insert(problem.path, problem.reason);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.file);
            const QString path = pathOf(QStringLiteral("card/") + QLatin1String(c.file));
            if (c.reason && !browse) {
                EXPECT_EQ(told.value(path), QLatin1String(c.reason));
            } else {
                EXPECT_FALSE(told.contains(path)) << told.value(path).toStdString();
            }
        }
    }
}

// The browser's file-type mode decides among the supported files.
TEST_F(ScannerTest, BrowserFileTypeModes)
{
    files({"IMG.JPG", "IMG.jpg", "IMG.jpeg", "IMG.dng"});
    struct Case
    {
        const char *name;
        int mode;
        QStringList types;
        QStringList rows;
    };
    const Case cases[] = {
        {"0: every supported file", 0, {}, {"IMG.JPG", "IMG.jpg", "IMG.jpeg", "IMG.dng"}},
        {"1: all but JPG", 1, {}, {"IMG.jpeg", "IMG.dng"}},
        {"2: the listed types", 2, {".JPEG", ".DNG"}, {"IMG.jpeg", "IMG.dng"}},
        {"2: compared case-sensitively", 2, {".jpg", ".DNG"}, {"IMG.dng"}},
        {"2: JPG listed", 2, {".JPG"}, {"IMG.JPG", "IMG.jpg"}},
        {"3: none", 3, {".DNG"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        globals->setBrowserFileTypesMode(c.mode);
        globals->setBrowserFileTypes(c.types);
        const Scan s = scan(settingsFor(folder()));
        EXPECT_EQ(s.rows, paths(c.rows));
        // Files the user's types leave out are not problems.
        EXPECT_TRUE(s.problems.isEmpty());
    }
}

// One check per accepted extension, whatever its letter case; a failed one is checked again.
TEST_F(ScannerTest, OneCheckPerAcceptedExtension)
{
    files({"a.dng", "b.DNG", "c.Dng", "d.txt", "e.txt"});
    const Scan s = scan(settingsFor(folder()));
    EXPECT_EQ(s.rows, paths({"a.dng", "b.DNG", "c.Dng"}));
    EXPECT_EQ(s.extensionChecks, 3);
}

// Without recursion only the folder's own files; with it every depth, but no hidden folder and no
// folder reached through a link.
TEST_F(ScannerTest, Recursion)
{
    files({"top/a.DNG", "top/sub/b.DNG", "top/sub/deeper/c.DNG", "top/.hidden/d.DNG", "elsewhere/e.DNG"});
    ASSERT_EQ(::symlink(QFile::encodeName(pathOf("elsewhere")).constData(), QFile::encodeName(pathOf("top/link")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(pathOf("elsewhere/e.DNG")).constData(),
                        QFile::encodeName(pathOf("top/f.DNG")).constData()),
              0);
    EXPECT_EQ(scan(settingsFor(pathOf("top"), false)).rows, paths({"top/a.DNG", "top/f.DNG"}));
    EXPECT_EQ(scan(settingsFor(pathOf("top"), true)).rows,
              paths({"top/a.DNG", "top/f.DNG", "top/sub/b.DNG", "top/sub/deeper/c.DNG"}));
}

// Typed name filters are wildcards without regard to letter case; chosen files are taken by their
// exact names, a comma and the letter case included, whatever their neighbours are called. A row's
// path is stored as it is, quotes and commas included. The settings go through their text first,
// as a job reads them.
TEST_F(ScannerTest, FiltersChosenNamesAndPathsAsTheyAre)
{
    files({"it's, here/Paris, it's.DNG", "it's, here/other.DNG", "it's, here/IMG_1.DNG", "it's, here/img_1.dng",
           "it's, here/a,b.DNG", "it's, here/a_b.DNG", "it's, here/a?b.DNG"});
    struct Case
    {
        const char *name;
        QStringList filters;
        QStringList chosen;
        QStringList expected;
    };
    const Case cases[] = {
        {"a typed filter", {"paris*.dng"}, {}, {"it's, here/Paris, it's.DNG"}},
        {"chosen names", {}, {"IMG_1.DNG", "a,b.DNG"}, {"it's, here/IMG_1.DNG", "it's, here/a,b.DNG"}},
        {"a chosen name with a comma and quote", {}, {"Paris, it's.DNG"}, {"it's, here/Paris, it's.DNG"}},
        {"a chosen name in other letters", {}, {"paris, IT'S.dng"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImportSettings written = settingsFor(pathOf("it's, here"));
        written.FolderFilter = c.filters;
        written.SelectedFiles = c.chosen;
        ImportSettings settings;
        ASSERT_TRUE(settings.fromString(written.toString()));
        EXPECT_EQ(settings.SelectedFiles, c.chosen);
        const Scan s = scan(settings, newJob(settings));
        EXPECT_EQ(s.rows, paths(c.expected));
    }
    EXPECT_TRUE(lumoratest::cliLines(m_catalog.file("base"), "SELECT path FROM ImportMaster;")
                    .contains(pathOf("it's, here/Paris, it's.DNG")));
}

// A copy run's job chooses its pictures by their paths from the folders' common parent: each is
// taken from its own folder only, not a namesake in another folder below, and the top folder's
// own files by their names alone.
TEST_F(ScannerTest, ChosenPathsTakeOnlyThoseFiles)
{
    files({"card/2026-12-31/IMG_1.DNG", "card/2026-12-31/IMG_2.DNG", "card/2027-01-01/IMG_1.DNG",
           "card/2027-01-01/IMG_3.DNG", "card/IMG_4.DNG", "card/old/IMG_4.DNG"});
    struct Case
    {
        const char *name;
        QStringList chosen;
        QStringList expected;
    };
    const Case cases[] = {
        {"paths in two folders", {"2026-12-31/IMG_1.DNG", "2027-01-01/IMG_3.DNG"},
         {"card/2026-12-31/IMG_1.DNG", "card/2027-01-01/IMG_3.DNG"}},
        {"a path beside a top file", {"2027-01-01/IMG_1.DNG", "IMG_4.DNG"}, {"card/2027-01-01/IMG_1.DNG", "card/IMG_4.DNG"}},
        {"a path that is not there", {"2026-12-31/IMG_3.DNG"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImportSettings written = settingsFor(pathOf("card"), true);
        written.SelectedFiles = c.chosen;
        ImportSettings settings;
        ASSERT_TRUE(settings.fromString(written.toString()));
        const Scan s = scan(settings, newJob(settings));
        EXPECT_EQ(s.rows, paths(c.expected));
    }
}

// A cancel in the middle of a batch keeps the files accepted before it; the walk ends valid and
// the job counts as scanned.
TEST_F(ScannerTest, CancelKeepsTheAcceptedRows)
{
    CancellingFactory canceller;
    numbered("walk", "a", 30, ".DNG");
    numbered("walk/sub", "b", 30, ".DNG");
    files({"walk/sub/x.STOP"});
    numbered("walk/sub/deeper", "c", 10, ".DNG");
    const Scan s = scan(settingsFor(pathOf("walk"), true), QUuid(), &canceller);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.jobState, ImportJobTable::Scanned);
    ASSERT_EQ(s.batches.size(), 1);
    EXPECT_EQ(s.batches[0], s.rows.size());
    EXPECT_TRUE(s.rows.contains(pathOf("walk/sub/x.STOP")));
    EXPECT_EQ(s.rows.filter("/walk/a").size(), 30);
    EXPECT_TRUE(s.rows.filter("/deeper/").isEmpty());
}

// A missing source folder ends the walk with error 2 and no rows; the job still counts as scanned.
TEST_F(ScannerTest, MissingFolderIsAnError)
{
    const Scan s = scan(settingsFor(pathOf("gone")));
    EXPECT_EQ(s.result, 2);
    EXPECT_TRUE(s.rows.isEmpty());
    EXPECT_EQ(s.jobState, ImportJobTable::Scanned);
}

// A walk cut short (its first batch written, the job still new) walks again from the start: no
// file listed twice, none lost.
TEST_F(ScannerTest, WalkAgainAfterAnInterruptedOne)
{
    numbered("again", "IMG_", 150, ".DNG");
    const ImportSettings settings = settingsFor(pathOf("again"));
    const QUuid job = newJob(settings);
    QList<ImportMasterTable::ImportMaster> first;
    for (int i = 0; i < 100; ++i)
        first << ImportMasterTable::ImportMaster(job, MString(pathOf(QString("again/IMG_%1.DNG").arg(i))), 0,
                                                 ImportMasterTable::Listed);
    ASSERT_TRUE(CatalogTables::instance().importMasterTable()->addMasters(first));
    const Scan s = scan(settings, job);
    EXPECT_EQ(s.rows.size(), 150);
    EXPECT_EQ(lumoratest::cli(m_catalog.file("base"), "SELECT count(*), count(DISTINCT path) FROM ImportMaster;"), "150|150");
}

// A file whose name is not UTF-8 is not catalogued but named as a problem, when it is an image;
// a folder that cannot be read is named too.
TEST_F(ScannerTest, NamesThatAreNotTextAreReported)
{
    files({"odd/good.DNG"});
    for (const char *name : {"Caf\xe9.DNG", "caf\xe9.txt"}) {
        const QByteArray path = QFile::encodeName(pathOf("odd")) + "/" + name;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const Scan s = scan(settingsFor(pathOf("odd")));
    EXPECT_EQ(s.rows, paths({"odd/good.DNG"}));
    ASSERT_EQ(s.problems.size(), 1);
    EXPECT_EQ(s.problems[0].path, pathOf("odd") + "/Caf\\xE9.DNG");
    EXPECT_FALSE(s.problems[0].reason.isEmpty());
}
