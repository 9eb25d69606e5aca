// A batch run that is killed or cancelled loses nothing: a child process writing a queue of
// JPEG, TIFF and copy outputs (with the originals removed) is killed at random moments and
// started again, which leaves only whole files, the killed run's hidden temporaries swept; a card
// moved into the catalog by a copy output, killed at random moments and followed by a start,
// leaves every picture either on the card or listed for the catalog, whole and once; and a queue
// cancelled in the middle lets its active items finish and drops the rest.

#include "BatchProcessingSupport.h"

#include "CatalogTestSupport.h"
#include "ChildProcess.h"
#include "MetadataTestSupport.h"
#include "FactoryTables.h"
#include "MModulator.h"
#include "MemoryManager.h"
#include "PathAllocator.h"
#include "ImageMasterAllocator.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ImportJobTable.h"
#include "ImportSettings.h"
#include "RendererTestSupport.h"
#include "ResourceManager.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"
#include "TMWaitList.h"
#include "WorkieHub.h"
#include "XMPNamespaces.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <tiffio.h>
#include <vector>

namespace {

using namespace batchtest;

constexpr int kItems = 20;

QString sourceName(int i)
{
    return QStringLiteral("img%1.tif").arg(i, 2, 10, QLatin1Char('0'));
}

// The queue's outputs: a JPEG, an 8-bit TIFF and a copy that removes the original.
void addQueueOutputs(BatchItem *item)
{
    auto *jpeg = new FileOutputFormat;
    jpeg->m_rename = MString(QStringLiteral("[oname]_r"));
    auto *tiff = new FileOutputFormat;
    tiff->m_rename = MString(QStringLiteral("[oname]_r"));
    tiff->m_fileFormat = OutputFormat::Tiff8;
    auto *copy = new CopyOutputFormat;
    copy->m_rename = MString(QStringLiteral("[oname]_c"));
    copy->m_removeOriginal = true;
    item->m_outputs << jpeg << tiff << copy;
}

// Makes a principal version of every file of the folder (of those still there) and runs them
// through one queue with its own controller (flight 2), printing "started" once the queue is
// filled, "left N" whenever the number of items not yet finished changes, and "done" at the end.
// Arguments: home, catalog folder, source folder, output folder.
} // namespace

LUMORA_TEST_CHILD(batchWriter)
{
    lumoratest::CatalogHome home(arguments.value(0));
    lumoratest::ReportingPrompter prompter;
    DbManager *manager = DbManager::instance();
    QDir().mkpath(arguments.value(1));
    const DbIndex db = manager->open(MString("Kill"), MString("Kill"), QUuid::createUuid(), MString(arguments.value(1)),
                                     true, false, true);
    if (db == 0)
        return 3;
    lumoratest::keepForProcess(new ResourceManager(4, 2));
    if (!librarytest::startCatalogObjects())
        return 4;
    Rename::createForGlobals(*globals);

    const QString source = QDir(arguments.value(2)).canonicalPath();
    const BaseAssetPtr folder = PathAllocator::instance()->findAsset(MString(source), db);
    if (folder.isNull() || assettest::waitOnThread(folder) != 0)
        return 5;
    ContainerItem container;
    container.setPathID(folder->id());
    if (!CatalogTables::instance().containerInfoTable()->addItem(container, db))
        return 6;
    QList<AssetPtr<VersionAsset>> versions;
    for (int i = 0; i < kItems; ++i) {
        // A run started again after a kill has only the originals not yet moved.
        if (!QFileInfo::exists(source + u'/' + sourceName(i)))
            continue;
        const AssetPtr<ImageMasterAsset> master = ImageMasterAllocator::instance()->findAsset(MString(sourceName(i)), folder->id());
        if (master.isNull() || assettest::waitOnThread(BaseAssetPtr(master.get())) != 0
            || assettest::waitOnThread(BaseAssetPtr(master->cameraReaderAsset().get())) != 0)
            return 7;
        assettest::waitOnThread(BaseAssetPtr(master->exifAsset().get()));
        master->updateProperties();
        const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db);
        const DbID id = master->createVersion(settings, DbID());
        ContainerChildItem child;
        child.setID(id);
        child.setMaster(master->getID());
        child.setType(2);
        if (!CatalogTables::instance().containerTable()->addChildItem(container, child, false))
            return 8;
        master->setMasterVersionHID(child.hid());
        versions << AssetPtr<VersionAsset>(VersionAllocator::instance()->findAsset(id));
    }

    const AssetPtr<BatchControllerAsset> controller(new BatchControllerAsset(2));
    BatchControllerAsset *raw = controller.get();
    WorkieHub::setQueueWake([raw] { raw->queueChanged(); });
    auto *queue = new BatchQueue(MString(QStringLiteral("Kill")));
    globals->addBatchQueue(queue);
    queue->setPaused(true);
    for (const AssetPtr<VersionAsset> &version : std::as_const(versions)) {
        auto *item = new BatchItem;
        item->m_versionId = version->getID();
        item->m_dstDir = MString(arguments.value(3));
        item->m_queueName = MString(QStringLiteral("Kill"));
        item->m_queue = queue;
        addQueueOutputs(item);
        queue->queueItem(item);
    }
    queue->setPaused(false);
    controller->queueChanged();
    std::printf("started\n");
    std::fflush(stdout);
    int told = -1;
    for (;;) {
        const int left = queue->totalCount() + queue->activeCount();
        if (left != told) {
            std::printf("left %d\n", left);
            std::fflush(stdout);
            told = left;
        }
        if (left == 0 && !controller->isActive())
            break;
        QCoreApplication::sendPostedEvents(AssetHub::instance());
        QThread::msleep(2);
    }
    std::printf("done\n");
    std::fflush(stdout);
    WorkieHub::setQueueWake({});
    globals->removeBatchQueue(queue);
    manager->unlockAllCatalogs();
    return 0;
}

namespace {

constexpr int kCardPictures = 6;

QString cardName(int i)
{
    return QStringLiteral("IMG_%1.tif").arg(1000 + i);
}

// The card's pictures that are still there, each a principal version of the catalog, in a new
// folder container; null on a failure.
bool cardVersions(DbIndex db, const QString &card, QList<AssetPtr<VersionAsset>> &versions)
{
    const BaseAssetPtr folder = PathAllocator::instance()->findAsset(MString(card), db);
    if (folder.isNull() || assettest::waitOnThread(folder) != 0)
        return false;
    ContainerItem container;
    container.setPathID(folder->id());
    if (!CatalogTables::instance().containerInfoTable()->addItem(container, db))
        return false;
    for (int i = 0; i < kCardPictures; ++i) {
        if (!QFileInfo::exists(card + u'/' + cardName(i)))
            continue;
        const AssetPtr<ImageMasterAsset> master = ImageMasterAllocator::instance()->findAsset(MString(cardName(i)), folder->id());
        if (master.isNull() || assettest::waitOnThread(BaseAssetPtr(master.get())) != 0
            || assettest::waitOnThread(BaseAssetPtr(master->cameraReaderAsset().get())) != 0)
            return false;
        assettest::waitOnThread(BaseAssetPtr(master->exifAsset().get()));
        master->updateProperties();
        const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db);
        const DbID id = master->createVersion(settings, DbID());
        ContainerChildItem child;
        child.setID(id);
        child.setMaster(master->getID());
        child.setType(2);
        if (!CatalogTables::instance().containerTable()->addChildItem(container, child, false))
            return false;
        master->setMasterVersionHID(child.hid());
        versions << AssetPtr<VersionAsset>(VersionAllocator::instance()->findAsset(id));
    }
    return true;
}

// The catalog of the card tests, made by the first child; the next start opened it already, as
// the root database lists it.
DbIndex openCardCatalog(const QString &folder, const QString &guid, bool isNew)
{
    if (const DbIndex open = DbManager::indexOf(QUuid::fromString(guid)); !isNew && open != 0)
        return open;
    QDir().mkpath(folder);
    return DbManager::instance()->open(MString("Card"), MString("Card"), QUuid::fromString(guid), MString(folder), true,
                                       false, isNew);
}

} // namespace

// Moves the card's pictures into the catalog through one copy output (originals removed, the
// copies imported), with its own controller (flight 2), printing "started" once the queue is
// filled and "done" at the end. Arguments: home, catalog folder, catalog guid, card folder,
// output folder.
LUMORA_TEST_CHILD(cardMover)
{
    lumoratest::CatalogHome home(arguments.value(0));
    lumoratest::ReportingPrompter prompter;
    const DbIndex db = openCardCatalog(arguments.value(1), arguments.value(2), true);
    if (db == 0)
        return 3;
    lumoratest::keepForProcess(new ResourceManager(4, 2));
    if (!librarytest::startCatalogObjects())
        return 4;
    Rename::createForGlobals(*globals);
    QList<AssetPtr<VersionAsset>> versions;
    if (!cardVersions(db, QDir(arguments.value(3)).canonicalPath(), versions))
        return 5;
    const AssetPtr<BatchControllerAsset> controller(new BatchControllerAsset(2));
    BatchControllerAsset *raw = controller.get();
    WorkieHub::setQueueWake([raw] { raw->queueChanged(); });
    auto *queue = new BatchQueue(MString(QStringLiteral("Card")));
    globals->addBatchQueue(queue);
    queue->setPaused(true);
    for (const AssetPtr<VersionAsset> &version : std::as_const(versions)) {
        auto *item = new BatchItem;
        item->m_versionId = version->getID();
        item->m_dstDir = MString(arguments.value(4));
        item->m_queueName = MString(QStringLiteral("Card"));
        item->m_queue = queue;
        auto *copy = new CopyOutputFormat;
        copy->m_rename = MString(QStringLiteral("[oname]"));
        copy->m_removeOriginal = true;
        copy->m_importAfterCopy = true;
        copy->m_importSettings.LibraryUuid = arguments.value(2);
        copy->m_importSettings.LibraryID = 1;
        item->m_outputs << copy;
        queue->queueItem(item);
    }
    queue->setPaused(false);
    controller->queueChanged();
    std::printf("started\n");
    std::fflush(stdout);
    while (queue->totalCount() + queue->activeCount() != 0 || controller->isActive()) {
        QCoreApplication::sendPostedEvents(AssetHub::instance());
        QThread::msleep(2);
    }
    std::printf("done\n");
    std::fflush(stdout);
    WorkieHub::setQueueWake({});
    globals->removeBatchQueue(queue);
    DbManager::instance()->unlockAllCatalogs();
    return 0;
}

// The next start after a card move: the stopped run is resumed, then every import job is printed
// as "job <state>" and a line "file <path>" for each picture it takes. Arguments: home, catalog
// folder, catalog guid.
LUMORA_TEST_CHILD(cardStart)
{
    lumoratest::CatalogHome home(arguments.value(0));
    lumoratest::ReportingPrompter prompter;
    if (openCardCatalog(arguments.value(1), arguments.value(2), false) == 0)
        return 3;
    if (!librarytest::startCatalogObjects())
        return 5;
    BatchAsset::resumeStoppedCopyRuns();
    for (const ImportJobTable::ImportJob &job : CatalogTables::instance().importJobTable()->jobs(-1)) {
        std::printf("job %d\n", job.state());
        ImportSettings settings;
        if (!settings.fromString(job.data().qstring())) {
            std::fprintf(stderr, "unreadable job %s\n", job.data().qstring().toUtf8().constData());
            return 4;
        }
        for (const QString &file : std::as_const(settings.SelectedFiles))
            std::printf("file %s\n", QFile::encodeName(QDir(settings.ImportPath).filePath(file)).constData());
    }
    std::fflush(stdout);
    DbManager::instance()->unlockAllCatalogs();
    return 0;
}

namespace {

// The size of a TIFF that libtiff reads whole, line by line; invalid when it does not.
QSize wholeTiffSize(const QString &path)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return QSize();
    uint32_t w = 0, h = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint8_t> line(std::size_t(TIFFScanlineSize(tiff)));
    bool whole = true;
    for (uint32_t y = 0; y < h && whole; ++y)
        whole = TIFFReadScanline(tiff, line.data(), y, 0) == 1;
    TIFFClose(tiff);
    return whole ? QSize(int(w), int(h)) : QSize();
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a killed or finished run left: every file under a final name is whole, every original is
// either in place or has its complete copy, and hidden files are only a killed run's
// temporaries. Whether all outputs are there and nothing hidden is left.
bool checkLeftovers(const QString &sources, const QString &references, const QString &out, bool killed)
{
    bool all = true;
    for (int i = 0; i < kItems; ++i) {
        const QString name = sourceName(i);
        const QString stem = QFileInfo(name).completeBaseName();
        const QByteArray reference = bytesOf(references + u'/' + name);
        const QString copy = out + u'/' + stem + QStringLiteral("_c.tif");
        if (QFileInfo::exists(copy)) {
            EXPECT_EQ(bytesOf(copy), reference) << copy.toStdString();
        }
        if (QFileInfo::exists(sources + u'/' + name)) {
            EXPECT_EQ(bytesOf(sources + u'/' + name), reference) << name.toStdString();
        } else {
            EXPECT_TRUE(QFileInfo::exists(copy)) << name.toStdString() << " is gone without its copy";
        }
        all = all && QFileInfo::exists(copy) && !QFileInfo::exists(sources + u'/' + name);
    }
    for (const QString &file : QDir(out).entryList(QDir::Files | QDir::Hidden)) {
        const QString path = out + u'/' + file;
        // Hidden files are only the temporaries of writes a kill stopped; a run that ended
        // leaves none.
        if (file.startsWith(u'.')) {
            EXPECT_TRUE(killed && file.endsWith(QLatin1String(".part"))) << path.toStdString();
            all = false;
            continue;
        }
        if (file.endsWith(QLatin1String(".jpg"))) {
            EXPECT_EQ(lumoratest::spawnTool(QStringLiteral("djpeg"), {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), path}).exitCode, 0)
                << path.toStdString();
        } else if (file.endsWith(QLatin1String("_r.tif"))) {
            const lumoratest::ToolResult info = lumoratest::spawnTool(QStringLiteral("tiffinfo"), {QStringLiteral("-D"), path});
            EXPECT_TRUE(info.exitCode == 0 && info.err.isEmpty()) << path.toStdString() << info.err.toStdString();
        }
    }
    for (int i = 0; i < kItems; ++i) {
        const QString stem = QFileInfo(sourceName(i)).completeBaseName();
        all = all && QFileInfo::exists(out + u'/' + stem + QStringLiteral("_r.jpg")) && QFileInfo::exists(out + u'/' + stem + QStringLiteral("_r.tif"));
    }
    return all;
}

TEST(BatchKill, KilledRunsLoseNothing)
{
    for (const char *tool : {"djpeg", "tiffinfo"})
        if (!lumoratest::haveTool(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " not installed";
    QRandomGenerator random(106);
    constexpr int kKills = 6;
    // Round 0 runs to the end and gives the length of a run; the others are killed while work
    // is left: once the run tells that at most a random number of items (3 to 19 of 20) is
    // left, a random moment within an item's share of that length later. A moment drawn within
    // the whole length measured once fell after the end of every killed run when the measured
    // one had been slow (a loaded machine), and nothing was cut short.
    qint64 runLength = 0;
    int cutShort = 0;
    for (int round = 0; round <= kKills; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString sources = dir.filePath(QStringLiteral("sources"));
        const QString references = dir.filePath(QStringLiteral("references"));
        const QString out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(sources);
        QDir().mkpath(references);
        for (int i = 0; i < kItems; ++i) {
            ASSERT_TRUE(rendertest::writeTiff(sources + u'/' + sourceName(i), rendertest::patternImage(960 + 16 * i, 720, 8)));
            ASSERT_TRUE(QFile::copy(sources + u'/' + sourceName(i), references + u'/' + sourceName(i)));
        }
        // A run that goes to its end, or one killed at a random moment within a run's length;
        // the killed one is started again (as the next start of the program runs its queue
        // again) and must then leave only whole files, hidden ones included.
        qint64 killedProcess = 0;
        const auto runChild = [&](const QString &name, bool kill) {
            QProcess child;
            lumoratest::startChild(child, "batchWriter", {dir.filePath(name + QStringLiteral("-home")),
                                                          dir.filePath(name + QStringLiteral("-catalog")), sources, out});
            ASSERT_TRUE(child.waitForStarted(30000));
            QByteArray said;
            while (!said.contains("started\n") && child.state() == QProcess::Running) {
                child.waitForReadyRead(1000);
                said += child.readAllStandardOutput();
            }
            ASSERT_TRUE(said.contains("started\n")) << child.readAllStandardError().toStdString();
            QElapsedTimer timer;
            timer.start();
            if (kill) {
                const int leftAtMost = random.bounded(3, kItems);
                const auto left = [&said] {
                    const qsizetype at = said.lastIndexOf("left ");
                    const qsizetype end = at < 0 ? -1 : said.indexOf('\n', at);
                    return end < 0 ? kItems : said.mid(at + 5, end - at - 5).toInt();
                };
                while (left() > leftAtMost && child.state() == QProcess::Running) {
                    child.waitForReadyRead(1000);
                    said += child.readAllStandardOutput();
                }
                QThread::msleep(random.bounded(std::max<qint64>(runLength / kItems, 2)));
                killedProcess = child.processId();
                ::kill(pid_t(child.processId()), SIGKILL);
            }
            ASSERT_TRUE(child.waitForFinished(kill ? 30000 : 240000));
            if (!kill) {
                if (round == 0)
                    runLength = timer.elapsed();
                EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
            }
        };
        const bool whole = round == 0;
        runChild(QStringLiteral("first"), !whole);
        if (HasFatalFailure())
            return;
        const bool complete = checkLeftovers(sources, references, out, !whole);
        if (whole) {
            EXPECT_TRUE(complete);
            continue;
        }
        if (!complete)
            ++cutShort;
        // A temporary the killed run left for an output that the run started again never
        // writes (an item taken off the queue since) goes too.
        {
            QFile left(out + QStringLiteral("/.dropped_r.tif.%1-0123456789ab.part").arg(killedProcess));
            ASSERT_TRUE(left.open(QIODevice::WriteOnly) && left.write(QByteArray(4096, 'p')) == 4096);
        }
        runChild(QStringLiteral("again"), false);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(checkLeftovers(sources, references, out, false)) << "the run started again after the kill";
    }
    // The kills fell into the work, not after it.
    EXPECT_GT(cutShort, 0) << "a run takes " << runLength << " ms";
}

// A card of pictures moved into the catalog, its run killed with SIGKILL at a random moment and
// the program then started again: every picture is either still on the card, whole and not
// listed, or gone from it and listed once by an import job, its copy whole where the job takes
// it; no job is left gathering. Round 0 runs to the end: one job lists the whole card.
TEST(BatchKill, AKilledCardMoveLeavesEveryPictureListedOnce)
{
    QRandomGenerator random(4441);
    constexpr int kKills = 12;
    qint64 runLength = 0;
    int cutShort = 0;
    for (int round = 0; round <= kKills; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString card = dir.filePath(QStringLiteral("card"));
        const QString references = dir.filePath(QStringLiteral("references"));
        const QString out = dir.filePath(QStringLiteral("out"));
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString catalog = dir.filePath(QStringLiteral("catalog"));
        const QString guid = QUuid::createUuid().toString();
        QDir().mkpath(card);
        QDir().mkpath(references);
        for (int i = 0; i < kCardPictures; ++i) {
            ASSERT_TRUE(rendertest::writeTiff(card + u'/' + cardName(i), rendertest::patternImage(800 + 16 * i, 600, 8)));
            ASSERT_TRUE(QFile::copy(card + u'/' + cardName(i), references + u'/' + cardName(i)));
        }
        QProcess mover;
        lumoratest::startChild(mover, "cardMover", {home, catalog, guid, card, out});
        ASSERT_TRUE(mover.waitForStarted(30000));
        QByteArray said;
        while (!said.contains("started\n") && mover.state() == QProcess::Running) {
            mover.waitForReadyRead(1000);
            said += mover.readAllStandardOutput();
        }
        ASSERT_TRUE(said.contains("started\n")) << mover.readAllStandardError().toStdString();
        QElapsedTimer timer;
        timer.start();
        const bool kill = round > 0;
        if (kill) {
            QThread::msleep(random.bounded(std::max<qint64>(runLength, 2)));
            ::kill(pid_t(mover.processId()), SIGKILL);
        }
        ASSERT_TRUE(mover.waitForFinished(120000));
        if (!kill) {
            runLength = timer.elapsed();
            ASSERT_EQ(mover.exitCode(), 0) << mover.readAllStandardError().toStdString();
        }

        QProcess start;
        lumoratest::startChild(start, "cardStart", {home, catalog, guid});
        ASSERT_TRUE(start.waitForStarted(30000));
        ASSERT_TRUE(start.waitForFinished(60000));
        ASSERT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString() << start.readAllStandardOutput().toStdString();
        QStringList listed;
        int jobs = 0;
        for (const QByteArray &line : start.readAllStandardOutput().split('\n')) {
            if (line.startsWith("job ")) {
                ++jobs;
                EXPECT_NE(line.mid(4).toInt(), int(ImportJobTable::Gathering)) << "a job is left gathering";
            } else if (line.startsWith("file ")) {
                listed << QFile::decodeName(line.mid(5));
            }
        }
        EXPECT_LE(jobs, 1) << "one job a run";
        bool moved = true;
        for (int i = 0; i < kCardPictures; ++i) {
            const QString name = cardName(i);
            SCOPED_TRACE(name.toStdString());
            const QByteArray reference = bytesOf(references + u'/' + name);
            const QString copy = out + u'/' + name;
            const qsizetype times = listed.count(copy);
            if (QFileInfo::exists(card + u'/' + name)) {
                EXPECT_EQ(bytesOf(card + u'/' + name), reference);
                EXPECT_EQ(times, 0) << "on the card and listed for the catalog";
                moved = false;
            } else {
                EXPECT_EQ(times, 1) << "gone from the card without being listed once";
                EXPECT_EQ(bytesOf(copy), reference);
            }
        }
        EXPECT_EQ(listed.size(), QSet<QString>(listed.cbegin(), listed.cend()).size());
        if (!kill) {
            EXPECT_TRUE(moved);
            EXPECT_EQ(jobs, 1);
        } else if (!moved) {
            ++cutShort;
        }
    }
    EXPECT_GT(cutShort, 0) << "a run takes " << runLength << " ms";
}

// Cancelling a queue in the middle: the items not started leave at once, the active ones are
// written whole, and nothing half-written stays.
class BatchCancelTest : public BatchRunTest
{
};

TEST_F(BatchCancelTest, CancelledMidQueue)
{
    constexpr int kCount = 12;
    QList<AssetPtr<VersionAsset>> versions;
    for (int i = 0; i < kCount; ++i) {
        versions << tiffVersion(sourceName(i), 640, 480);
        ASSERT_FALSE(versions.last().isNull());
    }
    AssetPtr<BatchControllerAsset> controller(new BatchControllerAsset(2));
    BatchControllerAsset *raw = controller.get();
    WorkieHub::setQueueWake([raw] { raw->queueChanged(); });
    auto *queue = new BatchQueue(MString(QStringLiteral("Cancel")));
    globals->addBatchQueue(queue);
    const QString out = pathOf(QStringLiteral("out"));
    queue->setPaused(true);
    for (const AssetPtr<VersionAsset> &version : std::as_const(versions)) {
        auto *item = new BatchItem;
        item->m_versionId = version->getID();
        item->m_dstDir = MString(out);
        item->m_queueName = MString(QStringLiteral("Cancel"));
        item->m_queue = queue;
        auto *tiff = new FileOutputFormat;
        tiff->m_rename = MString(QStringLiteral("[oname]_r"));
        tiff->m_fileFormat = OutputFormat::Tiff16;
        item->m_outputs << tiff;
        queue->queueItem(item);
    }
    queue->setPaused(false);
    controller->queueChanged();
    ASSERT_TRUE(waitUntil([&] { return queue->activeCount() > 0; }));
    queue->cancel();
    EXPECT_EQ(queue->runableCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return queue->totalCount() + queue->activeCount() == 0 && !controller->isActive(); }));
    const QStringList written = QDir(out).entryList(QDir::Files | QDir::Hidden);
    EXPECT_LT(written.size(), kCount);
    for (const QString &file : written) {
        EXPECT_FALSE(file.startsWith(u'.')) << file.toStdString();
        EXPECT_EQ(wholeTiffSize(out + u'/' + file), QSize(640, 480)) << file.toStdString();
    }
    WorkieHub::setQueueWake({});
    globals->removeBatchQueue(queue);
    delete queue;
    releaseLast(controller);
}

} // namespace
