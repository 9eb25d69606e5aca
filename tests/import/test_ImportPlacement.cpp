#include "ImportJobTestSupport.h"

#include "ChildProcess.h"
#include "ImportAssetScanner.h"
#include "ImportManager.h"
#include "ImportPlacement.h"
#include "SpawnedTool.h"

#include <QDateTime>
#include <QDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <thread>

using lumoratest::cli;
using lumoratest::cliLines;

using importtest::md5sBelow;
using importtest::waitForText;
using lumoratest::readBytes;

// Arguments: a home folder, a catalog folder, the catalog's guid, a source folder, a job uid,
// "new" for a catalog still to be made, then what to do: "start" records a move import of the
// source into the catalog's top folder and runs it, "resume" runs the recorded jobs to their end,
// "cancel" cancels the job as soon as it runs (its entries then go). With "start", a fifth
// argument n > 0 prints "placed" once the n-th pass has placed its files, and "stall" after it
// stops the job there. Prints "opened" once the catalog is open and "done" when no job is left.
LUMORA_TEST_CHILD(moveImportRound)
{
    lumoratest::CatalogHome home(arguments.value(0));
    lumoratest::ReportingPrompter prompter;
    // The clean-up of a catalog's dropped entries runs as it opens, as in the program: before the
    // manager opens the catalogs listed before.
    installImportPlacementReturn();
    if (const int failed = importtest::openChildCatalog(arguments))
        return failed;
    const QUuid guid(arguments.value(2));
    ImportJobTable &jobs = *CatalogTables::instance().importJobTable();
    const QUuid uid(arguments.value(4));
    const QString action = arguments.value(6);
    if (action == QLatin1String("start")) {
        ImportSettings settings = ImportSettings::inPlace(arguments.value(3), guid.toString());
        settings.LibraryID = 1;
        settings.MoveCopy = ImportSettings::Move;
        if (jobs.createJob(ImportJobTable::ImportJob(guid, false, MString(settings.toString())), uid).uid().isNull())
            return 5;
        const int stopAt = arguments.value(7).toInt();
        const bool stall = arguments.value(8) == QLatin1String("stall");
        if (stopAt > 0) {
            // Shared by the copies of the notice the passes take.
            auto passes = std::make_shared<std::atomic<int>>(0);
            FolderImportAsset::setPlacedNotice([stopAt, stall, passes] {
                if (++*passes != stopAt)
                    return;
                std::printf("placed\n");
                std::fflush(stdout);
                if (stall)
                    std::this_thread::sleep_for(std::chrono::hours(1));
            });
        }
    }
    // A walk's listing slowed as a loaded machine can: a kill at a random moment often finds the
    // walk not done, and a cancel comes in between a walk's reading and its listing.
    const int listingDelay = action == QLatin1String("cancel") ? 20 : arguments.value(7).toInt() == 0 ? 100 : 0;
    if (listingDelay > 0) {
        ImportAssetScanner::setListingNotice(
                [listingDelay] { std::this_thread::sleep_for(std::chrono::milliseconds(listingDelay)); });
    }
    return importtest::runRecordedJobs(5, [&] {
        ImportManager *imports = ImportManager::instance();
        if (action == QLatin1String("cancel") && !imports->runningJob(uid).isNull())
            imports->cancelJob(uid);
    });
}

// Move imports killed at random moments, many of them after a pass placed its files and before
// it catalogued them, each followed by a start that either resumes the job or cancels it: after
// each start every picture is once on the disk (source and library together hold the same bytes)
// and each file in the library folder is catalogued exactly once; a cancelled job has put what it
// had not catalogued back into the source.
TEST(FolderImportKill, KilledMovesEndCataloguedOnceOrBackInTheirSource)
{
    if (!lumoratest::haveTool("sqlite3"))
        GTEST_SKIP() << "the sqlite3 program is not installed";
    QStringList small;
    for (const QFileInfo &file : QDir(lumoratest::testImagesDir() + "/jpeg/camera").entryInfoList({"*.JPG"}, QDir::Files)) {
        if (file.size() <= 128 * 1024)
            small << file.absoluteFilePath();
    }
    if (small.isEmpty())
        GTEST_SKIP() << "the shared test images are missing";
    const unsigned seed = unsigned(QDateTime::currentMSecsSinceEpoch());
    std::srand(seed);
    SCOPED_TRACE(QString("seed %1").arg(seed).toStdString());
    // More than one pass a job, so that a kill finds earlier passes' files catalogued.
    constexpr int kFiles = 2 * FolderImportAsset::kPassLimit + 3;
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    const QString catalog = dir.filePath("catalog");
    const QString base = catalog + "/base";
    const QString guid = QUuid::createUuid().toString();
    int kills = 0;
    int placedKills = 0;
    // Until well past 40 kills: a child that ended before its kill does not count.
    for (int round = 0; round < 100 && kills < 48; ++round) {
        SCOPED_TRACE(round);
        const QString name = QString("r%1").arg(round, 2, 10, QChar('0'));
        const QString source = dir.filePath(name);
        const QString library = catalog + "/assets/" + name;
        QDir().mkpath(source);
        for (int i = 0; i < kFiles; ++i) {
            // Each file its own bytes, so that a lost one cannot hide behind a twin.
            QByteArray bytes = readBytes(small[(round + i) % small.size()]);
            bytes += "lumora-test-" + QByteArray::number(round * 1000 + i);
            lumoratest::writeBytes(QString("%1/IMG_%2.JPG").arg(source).arg(i, 3, 10, QChar('0')), bytes);
        }
        const QStringList original = md5sBelow(source, true);
        const QString job = QUuid::createUuid().toString();
        // Most rounds stop at a pass that placed its files (the first, second or third), some
        // stalled there, some a little after; every sixth at a random moment.
        const bool atPlaced = round % 6 != 5;
        const bool stall = atPlaced && std::rand() % 2 == 0;
        {
            lumoratest::SpawnedChild child;
            ASSERT_TRUE(child.start("moveImportRound",
                                    {home, catalog, guid, source, job, round == 0 ? "new" : "old", "start",
                                     QString::number(atPlaced ? 1 + std::rand() % 3 : 0), stall ? "stall" : "go"}));
            QByteArray said;
            ASSERT_TRUE(waitForText(child, "opened\n", said));
            if (atPlaced) {
                ASSERT_TRUE(waitForText(child, "placed\n", said));
                if (!stall)
                    QThread::msleep(std::rand() % 40);
            } else {
                QThread::msleep(5 + std::rand() % 120);
            }
            child.kill();
            ASSERT_TRUE(child.waitForEnd(60000));
            if (child.crashed()) {
                ++kills;
                if (stall)
                    ++placedKills;
            }
        }
        QStringList killed = md5sBelow(source, true) + md5sBelow(library, true);
        killed.sort();
        EXPECT_EQ(killed, original) << "after the kill";
        const bool cancel = round % 2 == 1;
        {
            lumoratest::SpawnedChild child;
            ASSERT_TRUE(child.start("moveImportRound", {home, catalog, guid, source, job, "old", cancel ? "cancel" : "resume"}));
            ASSERT_TRUE(child.waitForEnd(300000));
            EXPECT_EQ(child.exitCode(), 0) << child.error().toStdString();
            EXPECT_TRUE(child.takeOutput().contains("done\n"));
        }
        QStringList together = md5sBelow(source, true) + md5sBelow(library, true);
        together.sort();
        EXPECT_EQ(together, original) << (cancel ? "cancelled" : "resumed");
        if (!cancel) {
            EXPECT_EQ(md5sBelow(source, true), QStringList()) << "a resumed move left files behind";
        }
        // Each library file catalogued once, by its name in that folder; nothing of the job is left.
        QStringList names = QDir(library).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        EXPECT_EQ(cliLines(base, QString("SELECT f.filename FROM MasterFile f JOIN Paths p ON p.id = f.pathId WHERE "
                                         "f.remove = 0 AND p.nodeName = '%1' ORDER BY f.filename;")
                                     .arg(name)),
                  names);
        EXPECT_EQ(cli(base, "SELECT count(*) FROM ImportMaster;"), "0");
        if (HasFailure())
            return;
    }
    EXPECT_GE(kills, 40);
    EXPECT_GT(placedKills, 0);
    qDebug().noquote() << "move imports killed" << kills << "times," << placedKills << "of them stopped between placing and cataloguing";
}

// What an interrupted run placed goes back beside its source: a file whose source name is free
// moves back, one beside an identical source goes, a cut-short copy's hidden temporary goes, and
// a file whose source name holds other bytes stays where it is (and the set counts as not back).
TEST(ImportPlacementPutBack, PlacedFilesGoBackBesideTheirSource)
{
    struct File
    {
        const char *source;  // its bytes at the source name, or null for none
        const char *placed;  // its bytes in the library, or null for none
    };
    struct Case
    {
        const char *name;
        File image;
        File sidecar; // IMG_1.JPG.xmp
        bool back;
        // What each folder holds afterwards: "name=bytes" sorted.
        QStringList source;
        QStringList library;
    };
    const Case cases[] = {
        {"moved, sidecar too", {nullptr, "img"}, {nullptr, "xmp"}, true, {"IMG_1.JPG.xmp=xmp", "IMG_1.JPG=img"}, {}},
        {"copied", {"img", "img"}, {"xmp", "xmp"}, true, {"IMG_1.JPG.xmp=xmp", "IMG_1.JPG=img"}, {}},
        {"not yet placed", {"img", nullptr}, {nullptr, nullptr}, true, {"IMG_1.JPG=img"}, {}},
        {"another file took the source name", {"other", "img"}, {nullptr, "xmp"}, false, {"IMG_1.JPG.xmp=xmp", "IMG_1.JPG=other"},
         {"IMG_1_1.JPG=img"}},
    };
    const auto listing = [](const QString &folder) {
        QStringList found;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name))
            found << name + u'=' + QString::fromLatin1(readBytes(folder + u'/' + name));
        found.sort();
        return found;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString source = dir.filePath("card");
        const QString library = dir.filePath("lib");
        QDir().mkpath(source);
        QDir().mkpath(library);
        const auto put = [](const QString &path, const char *bytes) {
            if (bytes)
                lumoratest::writeBytes(path, bytes);
        };
        put(source + "/IMG_1.JPG", c.image.source);
        put(library + "/IMG_1_1.JPG", c.image.placed);
        put(source + "/IMG_1.JPG.xmp", c.sidecar.source);
        put(library + "/IMG_1_1.JPG.xmp", c.sidecar.placed);
        // What a copy killed before its rename leaves beside the name it was making (by a process
        // that cannot be running).
        lumoratest::writeBytes(library + "/.IMG_1_1.JPG.4294967295-0123456789ab.part", "half");
        EXPECT_EQ(ImportPlacement::putBack(QFileInfo(source + "/IMG_1.JPG"), library + "/IMG_1_1.JPG"), c.back);
        EXPECT_EQ(listing(source), c.source);
        EXPECT_EQ(listing(library), c.library);
    }
}
