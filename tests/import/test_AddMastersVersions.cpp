#include "ImportJobTestSupport.h"

#include "AssetManager.h"
#include "BrowseTableItem.h"
#include "BrowseTable.h"
#include "ChildProcess.h"
#include "ExifAsset.h"
#include "ExifTable.h"
#include "FactoryTables.h"
#include "FullDisk.h"
#include "ImageMasterAsset.h"
#include "ImportAssetScanner.h"
#include "ImportManager.h"
#include "ImportPlacement.h"
#include "LockedFolder.h"
#include "MessageCapture.h"
#include "MetaTreeTestSupport.h"
#include "MetaVersionList.h"
#include "NContainerAsset.h"
#include "RefinementStrings.h"
#include "MModulator.h"
#include "NewSettingsItem.h"
#include "NewSettingsTable.h"
#include "Rename.h"
#include "ResourceManager.h"
#include "Settings.h"
#include "SettingsRequestor.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"
#include "SidecarFiles.h"
#include "VersionAsset.h"

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include "SpawnedTool.h"
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

using importtest::ImportJobTest;
using importtest::masterRows;
using importtest::md5sBelow;
using lumoratest::readBytes;
using lumoratest::cli;

namespace {

using Row = ImportMasterTable::ImportMaster;

QString images(const QString &name)
{
    return lumoratest::testImagesDir() + u'/' + name;
}

// Corpus JPEGs of three cameras, for imports of the cameras in turn.
QStringList threeCameraJpegs()
{
    return {images("jpeg/camera/Canon_EOS5D-MIII__K6A7946.JPG"), images("jpeg/camera/Nikon_D3100_DSC_0008.JPG"),
            images("jpeg/camera/Canon_EOS_RP__MG_0635.JPG")};
}

// The first of the files that is missing; empty when all are there.
QString firstMissing(const QStringList &files)
{
    for (const QString &file : files) {
        if (!QFileInfo::exists(file))
            return file;
    }
    return QString();
}

// The folder import with its own pass: a job per import, run to its end on the test catalog.
class AddMastersTest : public ImportJobTest
{
protected:
    void SetUp() override
    {
        ImportJobTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!QFileInfo::exists(librarytest::corpusJpeg()))
            GTEST_SKIP() << "the shared test images are missing";
        if (!globals->getRenamer())
            Rename::createForGlobals(*globals);
        FolderImportAsset::setMastersPass([this](FolderImportAsset &job) {
            m_passSizes << int(masterRows().getMasters(job.jobUuid(), ImportMasterTable::Listed, 0).size());
            return job.addMastersVersions();
        });
    }
    void TearDown() override
    {
        FolderImportAsset::setMastersPass({});
        FolderImportAsset::setClock({});
        ImportJobTest::TearDown();
    }

    // Copies a shared test image into the folder under the name.
    void put(const QString &image, const QString &name) const
    {
        QDir().mkpath(QFileInfo(pathOf(name)).absolutePath());
        ASSERT_TRUE(QFile::copy(image, pathOf(name))) << image.toStdString();
        QFile::setPermissions(pathOf(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Runs an import of the source with the settings' other fields as given; answers the job. With
    // answering the questions the job asks are answered meanwhile.
    AssetPtr<FolderImportAsset> import(ImportSettings settings, int expectedError = 0, bool answering = false)
    {
        m_passSizes.clear();
        const QUuid uid = newJob(settings.toString());
        const AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
        EXPECT_EQ(answering ? runJobAnswering(job) : runJob(job), expectedError);
        importtest::deliverNotices();
        return job;
    }

    // The id of a catalogue folder made for the path, for settings' LibraryID.
    quint64 destinationFolder(const QString &path) const
    {
        EXPECT_TRUE(DBmkdirRecursive(MString(path), db(), false));
        const BaseAssetPtr node = PathAllocator::instance()->findAsset(MString(path), db());
        EXPECT_FALSE(node.isNull());
        if (node.isNull())
            return 0;
        const AssetPtr<ContainerAsset> container(
            AssetManager::instance().ioAssetManager()->getAsset(MString(), "container", node->id()));
        EXPECT_EQ(waitFor(BaseAssetPtr(container.get())), 0);
        return container->ID().id();
    }

    QString base() const { return m_catalog.file("base"); }
    // Live versions without their settings or import settings set (a Settings row and rows).
    QString versionsWithoutSettings() const { return lumoratest::versionsWithoutSettings(m_catalog.folder()); }
    int live(const char *table) const
    {
        return cli(base(), QString("SELECT count(*) FROM %1 WHERE remove = 0;").arg(table)).toInt();
    }
    // The value of a main-layer option of the version of the file.
    QString option(const QString &fileName, const char *name) const
    {
        const QString settings = cli(base(), QString("SELECT v.settingID FROM Version v JOIN MasterFile f ON f.id = v.masterID "
                                                     "WHERE f.filename = '%1' AND v.remove = 0;")
                                                 .arg(fileName));
        // A list option's values in the order they were stored.
        return cli(m_catalog.file("settings"),
                   QString("SELECT group_concat(value, ',') FROM (SELECT value, 0 AS list, 0 AS n FROM SettingsValue "
                           "WHERE settingsID = %1 AND layer = 0 AND name = '%2' UNION ALL SELECT value, 1, rowid "
                           "FROM NewSettingsMulti WHERE settingsID = %1 AND layer = 0 AND name = '%2' ORDER BY list, n);")
                       .arg(settings, QString::fromLatin1(name)));
    }

    // The stored metadata row and the hex of the thumbnail of the master of the file (by name).
    QStringList metadataAndThumbnail(const QString &name) const
    {
        const QStringList ids = cli(base(), QString("SELECT m.exifID || ' ' || m.thumbID FROM Master m JOIN MasterFile f ON "
                                                    "f.id = m.id WHERE f.filename = '%1' AND f.remove = 0;")
                                                .arg(name))
                                    .split(u' ');
        EXPECT_EQ(ids.size(), 2) << name.toStdString();
        if (ids.size() != 2)
            return QStringList();
        return QStringList{cli(base(), QString("SELECT hex(exif) FROM Exif WHERE id = %1;").arg(ids[0])),
                           cli(m_catalog.file("thumbs"), QString("SELECT hex(thumb) FROM Thumb WHERE id = %1;").arg(ids[1]))};
    }

    // Gives the jobs a clock that moves on by m_clockStep milliseconds at every read.
    void installSteppingClock()
    {
        FolderImportAsset::setClock([this] { return m_clock.fetch_add(m_clockStep.load()); });
    }

    QList<int> m_passSizes;
    std::atomic<qint64> m_clock{0};
    std::atomic<qint64> m_clockStep{0};
};

// Exiftool's own sidecar of a file: the title and keywords another program would have written.
bool writeForeignSidecar(const QString &path, const QString &title, const QString &keyword)
{
    if (!lumoratest::haveTool("exiftool"))
        return false;
    lumoratest::runTool("exiftool", {"-q", "-o", path, "-XMP-dc:Title=" + title, "-XMP-dc:Subject=" + keyword});
    return QFileInfo::exists(path);
}

} // namespace

// The metadata browser's counts over every catalog, expanded before an import, take the import's
// versions in as sqlite3 counts them, with the top-level nodes the import made.
TEST_F(AddMastersTest, AnImportIsCountedInTheMetadataBrowser)
{
    if (!lumoratest::haveTool("sqlite3"))
        GTEST_SKIP() << "sqlite3 is not installed";
    const QStringList pictures = threeCameraJpegs();
    if (!firstMissing(pictures).isEmpty())
        GTEST_SKIP() << firstMissing(pictures).toStdString() << " is missing";
    for (int i = 0; i < pictures.size(); ++i)
        put(pictures[i], QStringLiteral("src/IMG_%1.JPG").arg(i));
    // The browser counts over the mounted catalogs: this one among them.
    const bool mounted = DbManager::instance()->mountedDbs().contains(db());
    if (!mounted) {
        ASSERT_TRUE(DbManagerTestAccess::mount(db()));
    }
    const auto unmount = qScopeGuard([&] {
        metatest::deliver();
        if (!mounted)
            DbManagerTestAccess::unmount(db());
    });
    AssetPtr<NContainerAsset> world(new NContainerAsset);
    world->initialize(RefinementStrings(), QList<quint64>());
    qint64 now = 0;
    AssetPtr<MetaCountingAsset> counting(new MetaCountingAsset);
    counting->setClock([&now] { return now; });
    counting->setContainer(world);
    const QStringList keys = {QStringLiteral(";Rating"), QStringLiteral(";Keywords"), QStringLiteral(";Keywords;trip")};
    counting->addPath(QString());
    for (const QString &key : keys)
        counting->addPath(key);
    metatest::settle(counting, now);

    ImportSettings settings = settingsFor(pathOf("src"));
    settings.KeywordList = "K, trip;day 1";
    import(settings);
    metatest::settle(counting, now);

    const QString meta = m_catalog.file("meta");
    const MetaCountingAsset::Results results = counting->results();
    for (const QString &key : keys) {
        SCOPED_TRACE(key.toStdString());
        const QMap<QString, int> expected = metatest::counted({{db(), meta}}, key);
        EXPECT_FALSE(expected.isEmpty()) << "the import files something here";
        EXPECT_EQ(metatest::countsUnder(results.counts, key), expected);
    }
    EXPECT_EQ(metatest::countsUnder(results.counts, QStringLiteral(";Keywords")).value(QStringLiteral(";Keywords;K")),
              pictures.size());
    // Every top-level node sqlite3 finds, each with its expander.
    QStringList top = cli(meta, "SELECT value FROM MetaData WHERE remove = 0 AND parent = (SELECT id FROM MetaData "
                                "WHERE path = 'Root of All Meta') ORDER BY value;")
                              .split(u'\n', Qt::SkipEmptyParts);
    for (QString &name : top)
        name.prepend(u';');
    EXPECT_EQ(metatest::countsUnder(results.counts, QString()).keys(), top);
    for (const QString &key : std::as_const(top))
        EXPECT_TRUE(results.hasChildren.value(key)) << key.toStdString();
}

// Every start browses the folder shown last, an in-place import of it. The files the catalog holds
// as they are (name, date, sidecar's date, with a live version) are not listed again; a file whose
// date changed, one given a sidecar, a new one and one whose version was removed are, and no other.
TEST_F(AddMastersTest, AnInPlaceImportListsOnlyWhatChangedSinceTheCatalogTookIt)
{
    for (int i = 1; i <= 5; ++i)
        put(librarytest::corpusJpeg(), QStringLiteral("src/IMG_%1.JPG").arg(i));
    const ImportSettings settings = settingsFor(pathOf("src"));
    // The rows the job's walk listed, as sqlite3 reads them once it ended.
    const auto listed = [this](const AssetPtr<FolderImportAsset> &job) {
        return cli(base(), QStringLiteral("SELECT count(*) FROM ImportMaster WHERE jobUid LIKE '%%1%';")
                                   .arg(job->jobUuid().toString(QUuid::WithoutBraces)))
                .toInt();
    };
    EXPECT_EQ(listed(import(settings)), 5);
    ASSERT_EQ(live("Version"), 5);

    EXPECT_EQ(listed(import(settings)), 0) << "nothing changed";
    EXPECT_EQ(live("Version"), 5);

    QFile touched(pathOf("src/IMG_1.JPG"));
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    touched.close();
    lumoratest::writeBytes(pathOf("src/IMG_2.xmp"),
                           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                           "</rdf:RDF></x:xmpmeta>\n");
    put(librarytest::corpusJpeg(), "src/IMG_6.JPG");
    cli(base(), "UPDATE Version SET remove = 1 WHERE masterID = (SELECT id FROM MasterFile WHERE filename = 'IMG_3.JPG');");
    EXPECT_EQ(listed(import(settings)), 4) << "IMG_1, IMG_2, IMG_3 and IMG_6";
    EXPECT_EQ(cli(base(), "SELECT count(*) FROM MasterFile WHERE filename = 'IMG_6.JPG' AND remove = 0;"), "1");
}

// A start over the folder shown last, which nothing changed, lists nothing: the job then runs no
// pass, so it neither says it adds masters nor opens the pass's transaction. An import that adds
// files in several passes says it once.
TEST_F(AddMastersTest, AStartOverAnUnchangedFolderRunsNoPass)
{
    const int files = 2 * FolderImportAsset::kPassLimit + 5;
    for (int i = 1; i <= files; ++i)
        put(librarytest::corpusJpeg(), QStringLiteral("src/IMG_%1.JPG").arg(i));
    const ImportSettings settings = settingsFor(pathOf("src"));
    const QString said = QStringLiteral("Adding master versions");
    {
        lumoratest::MessageCapture log;
        EXPECT_EQ(import(settings)->result(), 0);
        EXPECT_GE(m_passSizes.size(), 2) << "ten files in the first pass";
        EXPECT_EQ(log.lines().count(said), 1);
    }
    ASSERT_EQ(live("Version"), files);

    lumoratest::MessageCapture log;
    EXPECT_EQ(import(settings)->result(), 0);
    EXPECT_EQ(m_passSizes, QList<int>()) << "no pass over an empty list";
    EXPECT_FALSE(log.contains(said));
    EXPECT_EQ(live("Version"), files);
}

// The same over a folder of more entries than one run of the walk reads, which the start's
// browse of a large folder is: the walk requeues itself between its runs and wakes the job,
// which has nothing listed and waits for it. The job looks while the walk is queued again or
// runs (its next run held here until the job has looked, with the job's IO lane beside the
// walk's as the tests' resources have it): it waits on, and does not take the walk for one that
// failed, which failed the job at every start, its log saying it added masters.
TEST_F(AddMastersTest, AStartOverAFolderOfSeveralWalkRunsWaitsForTheWalk)
{
    constexpr int kFiles = 5;
    for (int i = 1; i <= kFiles; ++i)
        put(librarytest::corpusJpeg(), QStringLiteral("src/IMG_%1.JPG").arg(i));
    // Files the walk passes over in silence count against a run's entries all the same.
    for (int i = 0; i < ImportAssetScanner::kEntriesPerRun; ++i)
        lumoratest::writeBytes(pathOf(QStringLiteral("src/notes_%1.txt").arg(i)), "x");
    const ImportSettings settings = settingsFor(pathOf("src"));
    ASSERT_EQ(import(settings)->result(), 0);
    ASSERT_EQ(live("Version"), kFiles);

    m_passSizes.clear();
    const QUuid uid = newJob(settings.toString());
    const AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
    std::atomic<int> held{0};
    std::atomic<bool> lookedAtWhileHeld{false};
    ImportAssetScanner::setResumedRunNotice([&](ImportAssetScanner &walk) {
        ++held;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            if (job->valid())
                break;
            // Under the walk's list lock, which its last requeue held until its waiters were
            // woken: a job seen waiting there waits again since.
            TMWaitList *list = walk.waitList();
            list->lock()->lock();
            const bool waiting = job->isBlocked() && job->wokeOn() == list;
            list->lock()->unlock();
            if (waiting) {
                lookedAtWhileHeld = true;
                return;
            }
            QThread::msleep(1);
        }
        ADD_FAILURE() << "the job neither waited for the walk nor ended";
    });
    const auto forget = qScopeGuard([] { ImportAssetScanner::setResumedRunNotice({}); });
    lumoratest::MessageCapture log;
    EXPECT_EQ(runJob(job), 0);
    importtest::deliverNotices();
    EXPECT_GE(held.load(), 1) << "the walk took one run";
    EXPECT_TRUE(lookedAtWhileHeld.load());
    EXPECT_EQ(m_passSizes, QList<int>()) << "no pass over an empty list";
    EXPECT_FALSE(log.contains(QStringLiteral("Adding master versions")));
    EXPECT_FALSE(log.contains(QStringLiteral("scanner isn't valid")));
    EXPECT_EQ(CatalogTables::instance().importJobTable()->job(uid).state(), ImportJobTable::Scanned);
    EXPECT_EQ(live("Version"), kFiles);
}

// A reference import in place: each admitted file becomes one master with one version listed in
// a folder, companions, an unsupported raw file and a hidden file do not; a foreign sidecar adds
// its title and keywords to the job's, and the EXIF orientation turns the version.
TEST_F(AddMastersTest, ReferenceImportInPlace)
{
    put(librarytest::corpusJpeg(), "src/IMG_1.JPG");
    put(images("jpeg/camera/Nikon_D90_DSC_0011.JPG"), "src/IMG_2.JPG");
    put(images("raw/ACR_lossy_Canon_EOS_6D.dng"), "src/IMG_3.dng");
    put(images("raw/MagicLantern_Canon550D_colorchart.dng"), "src/IMG_4.DNG");
    put(images("tiff/Olympus_D450Z_P3110005.TIF"), "src/IMG_5.TIF");
    put(images("raw/Canon_EOS_30D_IMG_5952.CR2"), "src/IMG_6.CR2");
    put(librarytest::corpusJpeg(), "src/.IMG_7.JPG");
    put(images("raw/Kodak_DC120_P003908.KDC"), "src/IMG_8.KDC");
    for (const char *companion : {"src/IMG_1.thm", "src/IMG_1.wav", "src/IMG_1.mib"})
        lumoratest::writeBytes(pathOf(companion), "x");
    const bool foreign = writeForeignSidecar(pathOf("src/IMG_1.xmp"), "Shore", "beach");

    ImportSettings settings = settingsFor(pathOf("src"));
    settings.KeywordList = "K";
    const AssetPtr<FolderImportAsset> job = import(settings);
    const QStringList admitted = {"IMG_1.JPG", "IMG_2.JPG", "IMG_3.dng", "IMG_4.DNG", "IMG_5.TIF", "IMG_6.CR2"};
    EXPECT_EQ(cli(base(), "SELECT group_concat(filename, ' ') FROM (SELECT filename FROM MasterFile WHERE remove = 0 "
                          "ORDER BY filename);"),
              admitted.join(' '));
    EXPECT_EQ(live("Master"), admitted.size());
    EXPECT_EQ(live("Version"), admitted.size());
    // Every version is listed by exactly one folder, and each folder is a catalogue folder.
    EXPECT_EQ(cli(base(), "SELECT count(*) FROM Version v WHERE v.remove = 0 AND (SELECT count(*) FROM Container c "
                          "WHERE c.childID = v.id AND c.remove = 0) != 1;"),
              "0");
    EXPECT_EQ(job->completed(), admitted.size());
    // The catalogue folder that lists them stands for the real folder, its parents for theirs.
    const BaseAssetPtr source = PathAllocator::instance()->findAsset(MString(pathOf("src")), db());
    ASSERT_FALSE(source.isNull());
    EXPECT_EQ(cli(base(), "SELECT DISTINCT i.reference FROM ContainerInfo i JOIN Container c ON c.id = i.id "
                          "JOIN Version v ON v.id = c.childID WHERE c.remove = 0;"),
              QString::number(source->id().id()));
    EXPECT_EQ(option("IMG_1.JPG", "autorotate"), "3");
    EXPECT_EQ(option("IMG_2.JPG", "autorotate"), "0");
    if (foreign) {
        EXPECT_EQ(option("IMG_1.JPG", "keywordlist"), "beach,K");
        // The defaults hold the title blank, which is no title: the sidecar's fills it.
        EXPECT_EQ(option("IMG_1.JPG", "title"), "x-default|Shore");
    } else {
        EXPECT_EQ(option("IMG_1.JPG", "keywordlist"), "K");
    }
    if (lumoratest::haveTool("exiftool")) {
        // The master's EXIF block holds the make and model as exiftool reads them.
        const QString exif = ExifTable::unpackText(QByteArray::fromHex(
            cli(base(), "SELECT hex(e.exif) FROM Exif e JOIN Master m ON m.exifID = e.id JOIN MasterFile f ON f.id = "
                        "m.id WHERE f.filename = 'IMG_2.JPG';")
                .toLatin1()));
        for (const char *tag : {"-Make", "-Model"}) {
            const QString value = QString::fromUtf8(lumoratest::runTool("exiftool", {"-s3", tag, pathOf("src/IMG_2.JPG")})).trimmed();
            EXPECT_FALSE(value.isEmpty());
            EXPECT_TRUE(exif.contains(value)) << value.toStdString();
        }
    }
    // The job names the files it left out: the raw file without a reader never was a row.
    EXPECT_EQ(statesOf(job->jobUuid()).values(), QList<int>(admitted.size(), 3));

    // A second import of the unchanged folder adds nothing; a changed file is imported anew.
    import(settings);
    EXPECT_EQ(live("Master"), admitted.size());
    EXPECT_EQ(live("Version"), admitted.size());
    QFile::remove(pathOf("src/IMG_2.JPG"));
    put(images("jpeg/camera/Nikon_D3100_DSC_0008.JPG"), "src/IMG_2.JPG");
    QFile(pathOf("src/IMG_2.JPG")).setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    import(settings);
    EXPECT_EQ(live("Master"), admitted.size());
    EXPECT_EQ(live("Version"), admitted.size());
    EXPECT_EQ(cli(base(), "SELECT count(*) FROM Master WHERE remove = 1;"), "1");
}

// Another program's edit of the standard sidecar after the program wrote its own is taken in by
// the next in-place import of the folder (as a browse or an open runs it): exiftool's rating and
// keyword reach the catalog's rows of the same version, beside the keyword it had, and the
// master stays the one it was; a later import of the unchanged folder changes nothing more.
TEST_F(AddMastersTest, AnOutsideSidecarEditReachesTheCatalog)
{
    if (!lumoratest::haveTool("exiftool"))
        GTEST_SKIP() << "exiftool not installed";
    put(librarytest::corpusJpeg(), "src/IMG_1.JPG");
    ASSERT_TRUE(writeForeignSidecar(pathOf("src/IMG_1.xmp"), "Shore", "beach"));
    const ImportSettings settings = settingsFor(pathOf("src"));
    import(settings);
    ASSERT_EQ(option("IMG_1.JPG", "keywordlist"), "beach");
    const QString masterId = cli(base(), "SELECT id FROM MasterFile WHERE filename = 'IMG_1.JPG' AND remove = 0;");
    const QString versionId = cli(base(), "SELECT id FROM Version WHERE masterID = " + masterId + " AND remove = 0;");
    const AssetPtr<ImageMasterAsset> master(dynamic_cast<ImageMasterAsset *>(
            AssetManager::instance().getAsset(DbID(db(), masterId.toULongLong()), "", false).asset()));
    ASSERT_FALSE(master.isNull());
    ASSERT_EQ(waitFor(BaseAssetPtr(master.get())), 0);
    master->setXmpDirty(true);
    bool written = false;
    onWorker([&] { written = master->justWrite(); });
    ASSERT_TRUE(written);
    ASSERT_TRUE(QFileInfo::exists(pathOf("src/IMG_1.JPG.xmp")));
    // exiftool's edit, dated after everything the program wrote.
    lumoratest::runTool("exiftool", {"-q", "-overwrite_original", "-XMP:Rating=4", "-XMP-dc:Subject+=kw", pathOf("src/IMG_1.xmp")});
    QFile(pathOf("src/IMG_1.xmp")).setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    ASSERT_TRUE(master->outsideSidecarChanged());

    import(settings);
    SettingsRequestor::writePendingNow({DbID(db(), versionId.toULongLong())});
    EXPECT_EQ(option("IMG_1.JPG", "rating"), "4");
    EXPECT_EQ(option("IMG_1.JPG", "keywordlist"), "beach,kw");
    EXPECT_EQ(cli(base(), "SELECT id FROM MasterFile WHERE filename = 'IMG_1.JPG' AND remove = 0;"), masterId);
    EXPECT_EQ(cli(base(), "SELECT id FROM Version WHERE masterID = " + masterId + " AND remove = 0;"), versionId);
    EXPECT_FALSE(master->outsideSidecarChanged());
    import(settings);
    SettingsRequestor::writePendingNow({DbID(db(), versionId.toULongLong())});
    EXPECT_EQ(option("IMG_1.JPG", "keywordlist"), "beach,kw");
}

// The batch files a new version's browse values from the settings its pass wrote: for each
// version the Browse rows sqlite3 reads are those its EXIF and a reload of its stored settings
// give, no more and no fewer.
TEST_F(AddMastersTest, NewVersionsBrowseAsTheirStoredSettings)
{
    put(librarytest::corpusJpeg(), "src/IMG_1.JPG");
    put(images("jpeg/camera/Nikon_D90_DSC_0011.JPG"), "src/IMG_2.JPG");
    writeForeignSidecar(pathOf("src/IMG_1.xmp"), "Shore", "beach;sand");
    ImportSettings settings = settingsFor(pathOf("src"));
    settings.KeywordList = "K, trip;day 1";
    import(settings);
    const QString meta = m_catalog.file("meta");
    for (const char *name : {"IMG_1.JPG", "IMG_2.JPG"}) {
        SCOPED_TRACE(name);
        const QStringList ids = cli(base(), QString("SELECT v.id || ' ' || v.masterID FROM Version v JOIN MasterFile f ON "
                                                    "f.id = v.masterID WHERE f.filename = '%1' AND v.remove = 0;")
                                                .arg(QLatin1String(name)))
                                    .split(' ');
        ASSERT_EQ(ids.size(), 2);
        const DbID versionID(db(), ids[0].toULongLong());
        const AssetPtr<ImageMasterAsset> master(dynamic_cast<ImageMasterAsset *>(
            AssetManager::instance().getAsset(DbID(db(), ids[1].toULongLong()), "", false).asset()));
        const AssetPtr<VersionAsset> version(
            dynamic_cast<VersionAsset *>(AssetManager::instance().getAsset(versionID, "", false).asset()));
        ASSERT_FALSE(master.isNull());
        ASSERT_FALSE(version.isNull());
        ASSERT_EQ(waitFor(BaseAssetPtr(master.get())), 0);
        ASSERT_EQ(waitFor(BaseAssetPtr(master->exifAsset().get())), 0);
        QHash<QString, MetaVersionList> expected;
        ASSERT_TRUE(master->exifAsset()->appendEXIF(expected));
        ASSERT_TRUE(version->appendMetadata(expected));
        QStringList rows;
        for (auto node = expected.cbegin(); node != expected.cend(); ++node) {
            for (const BrowseTableItem &item : node->m_items) {
                // The rating of 0 is the version's filed mark, no row (BrowseTable::fileVersions).
                if (item.id() == versionID && !BrowseTable::isUnstoredZero(node.key(), item.value().qstring(), false))
                    rows << node.key() + u'|' + item.value().qstring();
            }
        }
        EXPECT_EQ(cli(meta, QString("SELECT remove FROM BrowseFiled WHERE id = %1;").arg(versionID.id())), "0");
        rows.sort();
        rows.removeDuplicates();
        // The job's keywords are among them, a ";" a further level (a row names its node's parent).
        EXPECT_FALSE(rows.filter(QStringLiteral(";Keywords;trip|day 1")).isEmpty()) << rows.join('\n').toStdString();
        // The implied rows are the table's derived ones.
        EXPECT_EQ(cli(meta, QString("SELECT m.path || '|' || b.value FROM %2 b JOIN MetaData m ON m.id = b.id WHERE "
                                    "b.childID = %1 AND b.remove = 0 ORDER BY 1;")
                                .arg(versionID.id())
                                .arg(QStringLiteral("(SELECT hid, id, childID, value, remove FROM Browse UNION ALL SELECT hid, id, childID, value, remove FROM (%1))").arg(BrowseTable::impliedRowsSql())))
                      .split('\n'),
                  rows);
    }
}

// A new version's settings and import settings hold only what differs from the base they were
// stored against (the thumbnails' marks too), a base stored once for the catalog: a few rows each,
// as sqlite3 counts them, where the whole set is a row for each option. The base of the versions
// made from one defaults is those defaults with the values of the job's first version from them
// (JPEGs of every camera share theirs), so that version, the same file again and a JPEG of another
// camera, which the defaults fill with the same white balance and lens profile, hold the base's
// name and what differs of their marks alone, and the same file's versions read the same rows.
TEST_F(AddMastersTest, NewVersionsStoreWhatDiffersFromTheirDefaults)
{
    put(librarytest::corpusJpeg(), "src/IMG_1.JPG");
    put(librarytest::corpusJpeg(), "src/IMG_3.JPG");
    put(images("jpeg/camera/Nikon_D90_DSC_0011.JPG"), "src/IMG_2.JPG");
    import(settingsFor(pathOf("src")));
    const QString settings = m_catalog.file("settings");
    EXPECT_EQ(cli(settings, "SELECT count(*) FROM SettingsBase;"), "1");
    const int baseRows = cli(settings, "SELECT count(*) FROM SettingsBaseRow;").toInt();
    EXPECT_GT(baseRows, 100);
    QList<int> owns;
    for (const char *name : {"IMG_1.JPG", "IMG_3.JPG", "IMG_2.JPG"}) {
        const QStringList ids = cli(base(), QString("SELECT v.settingID || ' ' || v.importSettingID FROM Version v JOIN "
                                                    "MasterFile f ON f.id = v.masterID WHERE f.filename = '%1' AND "
                                                    "v.remove = 0;")
                                                .arg(QLatin1String(name)))
                                    .split(' ');
        ASSERT_EQ(ids.size(), 2) << name;
        for (const QString &id : ids) {
            SCOPED_TRACE(std::string(name) + " set " + id.toStdString());
            owns << cli(settings, QString("SELECT count(*) FROM NewSettings WHERE settingsID = %1;").arg(id)).toInt();
            EXPECT_FALSE(cli(settings, QString("SELECT value FROM NewSettings WHERE settingsID = %1 AND name = '-base';").arg(id))
                             .isEmpty());
            // Every row of the base but those the set says it lacks.
            const int lacking = cli(settings, QString("SELECT count(*) FROM NewSettings WHERE settingsID = %1 AND "
                                                      "substr(name, 1, 7) = '-unset-';")
                                                  .arg(id))
                                    .toInt();
            EXPECT_GE(cli(settings, QString("SELECT count(*) FROM SettingsValue WHERE settingsID = %1;").arg(id)).toInt(),
                      baseRows - lacking);
        }
    }
    // The base's name alone; the Nikon's file is not turned, where the Canon's that the base was
    // made from is (orientation 6, exiftool): its sets hold their turn beside it, and its own
    // capture time and GPS version (exiftool), and lack the Canon's copyright, which it has none of.
    EXPECT_EQ(owns, QList<int>({1, 1, 1, 1, 6, 6}));
    EXPECT_EQ(cli(settings, QString("SELECT DISTINCT n.layer || '|' || n.name || '|' || n.value FROM NewSettings n WHERE "
                                    "n.name != '-base' AND n.settingsID IN (%1) ORDER BY n.name;")
                                .arg(cli(base(), "SELECT group_concat(v.settingID || ',' || v.importSettingID) FROM "
                                                 "Version v JOIN MasterFile f ON f.id = v.masterID WHERE f.filename = "
                                                 "'IMG_2.JPG' AND v.remove = 0;"))),
              "0|-unset-rights|\n0|Date|2021-06-25 10:35:55.000\n0|DigitizedDateTime|2021-06-25 10:35:55.000\n"
              "0|GPSVersionID|2.2.0.0\n0|autorotate|0");
    const auto valueRows = [&](const char *name) {
        const QString id = cli(base(), QString("SELECT v.settingID FROM Version v JOIN MasterFile f ON f.id = v.masterID "
                                               "WHERE f.filename = '%1' AND v.remove = 0;")
                                           .arg(QLatin1String(name)));
        return cli(settings, QString("SELECT layer || '|' || name || '|' || value FROM SettingsValue WHERE settingsID = %1 "
                                     "ORDER BY 1;")
                                 .arg(id));
    };
    EXPECT_EQ(valueRows("IMG_3.JPG"), valueRows("IMG_1.JPG"));
}

// A version starts from the same options whether the import could read the shipped defaults file
// or not: without it the import completes the factory defaults as a defaults file is completed,
// where it took the whole factory list (every metadata field blank, three blank list rows a set and
// a shared base of about 50 rows more).
TEST_F(AddMastersTest, AVersionStartsTheSameWhetherItsDefaultsFileReadsOrNot)
{
    const QByteArray shipped = readBytes(lumoratest::dataFile("../../supportfiles/defaults/defaults/DefaultRendered.xmp"));
    if (shipped.isEmpty())
        GTEST_SKIP() << "the shipped defaults file is missing";
    const QString file = globals->getDefaultsPath().qstring() + QStringLiteral("DefaultRendered.xmp");
    const QByteArray before = readBytes(file);
    const bool existed = QFileInfo::exists(file);
    const auto restore = qScopeGuard([&] {
        if (existed)
            lumoratest::writeBytes(file, before);
        else
            QFile::remove(file);
    });
    lumoratest::writeBytes(file, shipped);
    put(librarytest::corpusJpeg(), "read/IMG_1.JPG");
    import(settingsFor(pathOf("read")));
    ASSERT_TRUE(QFile::remove(file));
    put(librarytest::corpusJpeg(), "unread/IMG_2.JPG");
    import(settingsFor(pathOf("unread")));

    const QString settings = m_catalog.file("settings");
    const auto rows = [&](const char *name, const char *table) {
        const QString id = cli(base(), QString("SELECT v.settingID FROM Version v JOIN MasterFile f ON f.id = v.masterID "
                                               "WHERE f.filename = '%1' AND v.remove = 0;")
                                           .arg(QLatin1String(name)));
        EXPECT_FALSE(id.isEmpty()) << name;
        return cli(settings, QString("SELECT layer || '|' || name || '|' || ifnull(value, 'NULL') FROM %1 WHERE "
                                     "settingsID = %2 ORDER BY 1;")
                                 .arg(QLatin1String(table), id));
    };
    EXPECT_EQ(rows("IMG_2.JPG", "SettingsValue"), rows("IMG_1.JPG", "SettingsValue"));
    EXPECT_EQ(rows("IMG_2.JPG", "NewSettingsMulti"), rows("IMG_1.JPG", "NewSettingsMulti"));
    EXPECT_EQ(cli(settings, "SELECT count(*) FROM NewSettingsMulti WHERE ifnull(value, '') = '';"), "0");
    // Both imports' versions are stored against the one base.
    EXPECT_EQ(cli(settings, "SELECT count(*) FROM SettingsBase;"), "1");
    // Dated by the picture's capture (exiftool: DateTimeOriginal 2023:09:01 17:21:05), not by the import.
    EXPECT_EQ(cli(base(), "SELECT substr(v.sortdate, 1, 19) FROM Version v JOIN MasterFile f ON f.id = v.masterID WHERE "
                          "f.filename = 'IMG_2.JPG' AND v.remove = 0;"),
              "2023-09-01 17:21:05");
}

// Files a pass has read on other threads are catalogued as files read by their own assets: the
// same metadata row and embedded thumbnail as the same file imported alone (a pass of one file
// reads it itself). Turned pictures (the thumbnail is taken from a reader set up as the master's)
// and a raw are among them; so is a copy import, whose files are read where they were placed.
TEST_F(AddMastersTest, FilesReadAheadStoreWhatTheirAssetsRead)
{
    const QStringList sources = {images("jpeg/camera/Canon_EOS5D-MIII__K6A7946.JPG"),
                                 images("jpeg/camera/Nikon_D3100_DSC_0008.JPG"),
                                 images("jpeg/camera/Canon_EOS_RP__MG_0635.JPG"),
                                 images("raw/ACR_lossy_Canon_EOS_6D.dng")};
    for (const QString &source : sources) {
        if (!QFileInfo::exists(source))
            GTEST_SKIP() << source.toStdString() << " is missing";
    }
    const auto nameOf = [&](const char *prefix, qsizetype i) {
        return QStringLiteral("%1_%2.%3").arg(QLatin1String(prefix)).arg(i).arg(QFileInfo(sources[i]).suffix());
    };
    for (qsizetype i = 0; i < sources.size(); ++i) {
        put(sources[i], QStringLiteral("together/") + nameOf("T", i));
        put(sources[i], QStringLiteral("copied/") + nameOf("C", i));
        put(sources[i], QStringLiteral("alone%1/").arg(i) + nameOf("A", i));
    }
    import(settingsFor(pathOf("together")));
    ImportSettings copy = settingsFor(pathOf("copied"));
    copy.MoveCopy = ImportSettings::Copy;
    import(copy);
    for (qsizetype i = 0; i < sources.size(); ++i)
        import(settingsFor(pathOf(QStringLiteral("alone%1").arg(i))));

    const auto stored = [&](const QString &name) { return metadataAndThumbnail(name); };
    for (qsizetype i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i].toStdString());
        const QStringList alone = stored(nameOf("A", i));
        ASSERT_EQ(alone.size(), 2);
        EXPECT_FALSE(alone[0].isEmpty());
        EXPECT_FALSE(alone[1].isEmpty());
        for (const char *prefix : {"T", "C"}) {
            const QStringList read = stored(nameOf(prefix, i));
            ASSERT_EQ(read.size(), 2) << prefix;
            EXPECT_EQ(read[0], alone[0]) << prefix << ": the metadata row";
            EXPECT_EQ(read[1], alone[1]) << prefix << ": the thumbnail";
        }
    }
}

// Files catalogued where they are are read a pass ahead: the lone file of a second pass takes the
// read its first pass started (one pass of one file alone reads it itself), and every file stores
// what it stores imported alone. Copies are read only once placed, so a copy import's lone second
// pass reads its file itself.
TEST_F(AddMastersTest, TheNextPassIsReadWhileThisOneStores)
{
    const QStringList sources = threeCameraJpegs();
    if (const QString missing = firstMissing(sources); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is missing";
    constexpr int kFiles = FolderImportAsset::kPassLimit + 1;
    const auto nameOf = [](const char *prefix, int i) { return QStringLiteral("%1_%2.JPG").arg(QLatin1String(prefix)).arg(i, 2, 10, QChar('0')); };
    for (int i = 0; i < kFiles; ++i) {
        put(sources[i % sources.size()], QStringLiteral("inplace/") + nameOf("P", i));
        put(sources[i % sources.size()], QStringLiteral("copied/") + nameOf("C", i));
    }
    for (int i = 0; i < sources.size(); ++i)
        put(sources[i], QStringLiteral("alone%1/").arg(i) + nameOf("A", i));

    const struct
    {
        const char *what;
        const char *folder;
        const char *prefix;
        ImportSettings::Transfer placement;
        int readsTaken;
    } cases[] = {
        {"in place", "inplace", "P", ImportSettings::Reference, kFiles},
        {"copied", "copied", "C", ImportSettings::Copy, kFiles - 1},
    };
    for (const auto &c : cases) {
        ImportSettings settings = settingsFor(pathOf(QLatin1String(c.folder)));
        settings.MoveCopy = c.placement;
        EXPECT_EQ(import(settings)->readsTaken(), c.readsTaken) << c.what;
    }
    QStringList alone;
    for (int i = 0; i < sources.size(); ++i) {
        import(settingsFor(pathOf(QStringLiteral("alone%1").arg(i))));
        alone << metadataAndThumbnail(nameOf("A", i)).join(u'\n');
        EXPECT_GT(alone.last().size(), 1);
    }
    for (const auto &c : cases) {
        for (int i = 0; i < kFiles; ++i) {
            SCOPED_TRACE(nameOf(c.prefix, i).toStdString());
            EXPECT_EQ(metadataAndThumbnail(nameOf(c.prefix, i)).join(u'\n'), alone[i % sources.size()]) << c.what;
        }
    }
}

// The rows of a new version's settings and its import settings, and its master's file row, for a
// comparison between imports (ids left out; the uuid only as present or not).
QString versionRows(const QString &base, const QString &settings, const QString &fileName)
{
    const QStringList ids = cli(base, QString("SELECT v.settingID || ' ' || v.importSettingID FROM Version v JOIN MasterFile f "
                                              "ON f.id = v.masterID WHERE f.filename = '%1' AND v.remove = 0;")
                                          .arg(fileName))
                                .split(u' ');
    if (ids.size() != 2)
        return QString();
    QString rows;
    for (const QString &id : ids) {
        rows += cli(settings, QString("SELECT layer || '|' || name || '|' || value FROM SettingsValue WHERE settingsID = %1 "
                                      "UNION ALL SELECT layer || '|' || name || '|[' || value || ']' FROM NewSettingsMulti "
                                      "WHERE settingsID = %1 ORDER BY 1;")
                                  .arg(id))
                + u'\n';
    }
    return rows + cli(base, QString("SELECT fileDate || '|' || xmpDate || '|' || (typeof(uuid) = 'blob' AND length(uuid) = 16) FROM MasterFile "
                                    "WHERE filename = '%1' AND remove = 0;")
                                .arg(fileName));
}

// Settings made on the readers' threads are the settings the pass makes itself: from the third
// pass on (the first passes' reads start before the job has chosen its defaults) every version's
// rows, with the job's keywords and a file's own sidecar, equal those of the same file imported
// alone, and its file row the same dates.
TEST_F(AddMastersTest, SettingsMadeAheadAreTheSettingsOfThePass)
{
    const QStringList sources = threeCameraJpegs();
    if (const QString missing = firstMissing(sources); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is missing";
    if (!lumoratest::haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is needed for the sidecars";
    constexpr int kFiles = 3 * FolderImportAsset::kPassLimit;
    const auto nameOf = [](const char *prefix, int i) { return QStringLiteral("%1_%2.JPG").arg(QLatin1String(prefix)).arg(i, 2, 10, QChar('0')); };
    const QDateTime stamp(QDate(2021, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    const auto settle = [&](const QString &file) {
        QFile settled(file);
        EXPECT_TRUE(settled.open(QIODevice::ReadWrite) && settled.setFileTime(stamp, QFileDevice::FileModificationTime)) << file.toStdString();
    };
    const auto place = [&](const QString &source, const QString &name) {
        put(source, name);
        settle(pathOf(name));
    };
    for (int i = 0; i < kFiles; ++i)
        place(sources[i % sources.size()], QStringLiteral("many/") + nameOf("M", i));
    for (int i = 0; i < sources.size(); ++i)
        place(sources[i], QStringLiteral("alone%1/").arg(i) + nameOf("A", i));
    // A file of the last pass with its own sidecar, and the same alone.
    const int withSidecar = kFiles - 2;
    place(sources[withSidecar % sources.size()], QStringLiteral("aloneSidecar/") + nameOf("S", withSidecar));
    for (const QString &sidecar : {pathOf(QStringLiteral("many/M_%1.xmp").arg(withSidecar)),
                                   pathOf(QStringLiteral("aloneSidecar/S_%1.xmp").arg(withSidecar))}) {
        ASSERT_TRUE(writeForeignSidecar(sidecar, "Quay", "harbour"));
        settle(sidecar);
    }

    const auto withKeywords = [&](const QString &folder) {
        ImportSettings settings = settingsFor(pathOf(folder));
        settings.KeywordList = "K, trip;day 1";
        return settings;
    };
    const AssetPtr<FolderImportAsset> many = import(withKeywords("many"));
    EXPECT_GE(many->settingsTaken(), FolderImportAsset::kPassLimit);
    QStringList alone;
    for (int i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(import(withKeywords(QStringLiteral("alone%1").arg(i)))->settingsTaken(), 0);
        alone << versionRows(base(), m_catalog.file("settings"), nameOf("A", i));
    }
    import(withKeywords("aloneSidecar"));
    const QString sidecarAlone = versionRows(base(), m_catalog.file("settings"), nameOf("S", withSidecar));
    EXPECT_TRUE(sidecarAlone.contains("harbour")) << sidecarAlone.toStdString();
    EXPECT_TRUE(sidecarAlone.contains("2021-03-04 05:06:07.890")) << sidecarAlone.toStdString();
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(nameOf("M", i).toStdString());
        const QString rows = versionRows(base(), m_catalog.file("settings"), nameOf("M", i));
        EXPECT_GT(rows.count(u'\n'), 100);
        EXPECT_EQ(rows, i == withSidecar ? sidecarAlone : alone[i % sources.size()]);
    }
}

// A file or sidecar that changes after its read ahead began is catalogued as it is when its rows
// are written: a sidecar written, one removed and an image touched while the second pass stores
// (their reads started during the first).
TEST_F(AddMastersTest, AFileChangedAfterItsReadIsCataloguedAsItIsNow)
{
    if (!lumoratest::haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is needed for the sidecars";
    constexpr int kFiles = 3 * FolderImportAsset::kPassLimit;
    const auto nameOf = [](int i) { return QStringLiteral("F_%1.JPG").arg(i, 2, 10, QChar('0')); };
    const auto sidecarOf = [&](int i) { return pathOf(QStringLiteral("changing/F_%1.xmp").arg(i, 2, 10, QChar('0'))); };
    for (int i = 0; i < kFiles; ++i)
        put(librarytest::corpusJpeg(), QStringLiteral("changing/") + nameOf(i));
    // Files of the second pass, read ahead while the first stores.
    const int written = FolderImportAsset::kPassLimit + 2;
    const int removed = FolderImportAsset::kPassLimit + 3;
    const int touched = FolderImportAsset::kPassLimit + 4;
    ASSERT_TRUE(writeForeignSidecar(sidecarOf(removed), "Gone", "removed"));
    const QDateTime later(QDate(2022, 6, 7), QTime(8, 9, 10, 120), Qt::UTC);
    bool changed = false;
    FolderImportAsset::setMastersPass([&](FolderImportAsset &job) {
        const auto made = [&](ImportMasterTable::State state) { return masterRows().getMasters(job.jobUuid(), state, 0).size(); };
        if (!changed && made(ImportMasterTable::MasterCreated) + made(ImportMasterTable::Finished) >= FolderImportAsset::kPassLimit) {
            changed = true;
            EXPECT_TRUE(writeForeignSidecar(sidecarOf(written), "Late", "late"));
            EXPECT_TRUE(QFile::remove(sidecarOf(removed)));
            QFile image(pathOf(QStringLiteral("changing/") + nameOf(touched)));
            EXPECT_TRUE(image.open(QIODevice::ReadWrite));
            EXPECT_TRUE(image.setFileTime(later, QFileDevice::FileModificationTime));
        }
        return job.addMastersVersions();
    });
    const AssetPtr<FolderImportAsset> job = import(settingsFor(pathOf("changing")));
    EXPECT_TRUE(changed);
    EXPECT_EQ(live("Version"), kFiles);
    EXPECT_GT(job->readsTaken(), kFiles / 2);
    const auto fileRow = [&](int i) {
        return cli(base(), QString("SELECT fileDate || '|' || xmpDate FROM MasterFile WHERE filename = '%1';").arg(nameOf(i)));
    };
    EXPECT_NE(option(nameOf(written), "keywordlist").indexOf("late"), -1) << option(nameOf(written), "keywordlist").toStdString();
    EXPECT_FALSE(fileRow(written).endsWith(u'|')) << "the new sidecar's date: " << fileRow(written).toStdString();
    EXPECT_EQ(option(nameOf(removed), "keywordlist").indexOf("removed"), -1) << option(nameOf(removed), "keywordlist").toStdString();
    EXPECT_TRUE(fileRow(removed).endsWith(u'|')) << "no sidecar date: " << fileRow(removed).toStdString();
    EXPECT_TRUE(fileRow(touched).startsWith("2022-06-07 08:09:10.120")) << fileRow(touched).toStdString();
}

// A job takes ten listed files in its first pass. One cataloguing its files where they are sizes
// each later pass by the one before: files that took no time go 64 at a time, files of 30 ms
// (the steady clock read a few times a file) stay ten at a time. A copy's passes stay ten, its
// files placed by one pass before any is catalogued.
TEST_F(AddMastersTest, PassesOfTenAndOfTheFilesPace)
{
    installSteppingClock();
    struct Case
    {
        const char *folder;
        qint64 stepMilliseconds;
        bool copy;
        int files;
        QList<int> taken;
    };
    const Case cases[] = {
        {"still", 0, false, 80, {10, 64, 6}},
        {"slow", 30, false, 25, {10, 10, 5}},
        {"copied", 0, true, 25, {10, 10, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        m_clockStep = c.stepMilliseconds;
        ImportSettings settings = settingsFor(pathOf(c.folder));
        if (c.copy)
            settings.MoveCopy = ImportSettings::Copy;
        // Listed beforehand, so that no walk runs beside the passes.
        const QUuid uid = newJob(settings.toString(), ImportJobTable::Scanned);
        QList<Row> rows;
        for (int i = 0; i < c.files; ++i) {
            const QString name = QString("%1/IMG_%2.JPG").arg(c.folder).arg(i, 2, 10, QChar('0'));
            put(librarytest::corpusJpeg(), name);
            rows << Row(uid, MString(pathOf(name)), 0, ImportMasterTable::Listed);
        }
        ASSERT_TRUE(masterRows().addMasters(rows));
        m_passSizes.clear();
        const AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
        EXPECT_EQ(runJob(job), 0);
        // Each pass sees what the ones before it left listed.
        QList<int> taken;
        for (int i = 0; i < m_passSizes.size(); ++i) {
            const int next = i + 1 < m_passSizes.size() ? m_passSizes[i + 1] : 0;
            if (m_passSizes[i] != next)
                taken << m_passSizes[i] - next;
        }
        EXPECT_EQ(taken, c.taken);
    }
    EXPECT_EQ(live("Version"), 80 + 25 + 25);
}

// Copies take the library's free names with their sidecars; moves empty the source; the folders
// follow the source, the flat choice or the folder template.
TEST_F(AddMastersTest, CopiesMovesAndFolders)
{
    put(images("raw/ACR_lossy_Canon_EOS_6D.dng"), "card/DCIM/100CANON/IMG_1.DNG");
    lumoratest::writeBytes(pathOf("card/DCIM/100CANON/IMG_1.xmp"), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    ImportSettings copy = settingsFor(pathOf("card/DCIM"));
    copy.MoveCopy = ImportSettings::Copy;
    copy.Recurse = true;
    import(copy);
    import(copy);
    const QString library = pathOf("dest/DCIM/100CANON/");
    for (const char *name : {"IMG_1.DNG", "IMG_1.xmp", "IMG_1_1.DNG", "IMG_1_1.xmp"}) {
        EXPECT_TRUE(QFileInfo::exists(library + name)) << name;
    }
    EXPECT_EQ(readBytes(library + "IMG_1_1.DNG"), readBytes(pathOf("card/DCIM/100CANON/IMG_1.DNG")));

    struct Case
    {
        const char *name;
        int organize;
        QString folderTemplate;
        bool top;
        QString expected; // below the destination ("@" for the catalog's top folder)
    };
    // A folder name from metadata is cut to the 255 bytes of a folder entry (on a character
    // boundary: 150 two-byte characters keep 127), and never hides its folder.
    const QString accented = QString::fromUtf16(u"\u00e9").repeated(150);
    const Case cases[] = {
        {"flat into a folder", 1, "", false, "dest/IMG_2.JPG"},
        {"folder template", 2, "2011/05/../.", false, "dest/2011/05/IMG_2.JPG"},
        {"flat into the top folder", 1, "", true, "@Flat Import/IMG_2.JPG"},
        {"a folder name of 300 bytes", 2, "2011/" + accented, false,
         "dest/2011/" + QString::fromUtf16(u"\u00e9").repeated(127) + "/IMG_2.JPG"},
        {"hidden folder names", 2, ".hidden/..x/...", false, "dest/hidden/x/_/IMG_2.JPG"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(pathOf("moves")).removeRecursively();
        put(librarytest::corpusJpeg(), "moves/IMG_2.JPG");
        lumoratest::writeBytes(pathOf("moves/IMG_2.thm"), "thumb");
        ImportSettings move = settingsFor(pathOf("moves"));
        move.MoveCopy = ImportSettings::Move;
        move.Organize = c.organize;
        move.FolderTemplate = c.folderTemplate;
        if (c.top)
            move.LibraryID = 1;
        import(move);
        const QString expected = c.expected.startsWith('@') ? m_catalog.folder() + "/assets/" + c.expected.mid(1)
                                                            : pathOf(c.expected);
        EXPECT_TRUE(QFileInfo::exists(expected)) << expected.toStdString();
        EXPECT_TRUE(QFileInfo::exists(QFileInfo(expected).path() + "/IMG_2.thm"));
        EXPECT_EQ(QDir(pathOf("moves")).entryList(QDir::Files | QDir::Hidden), QStringList());
        QFile::remove(expected);
    }
}

// A picture's set takes one base name that no file of a set uses yet: a sidecar left in the library
// (in either letter case) is never paired with a new picture; names and folders with "%1" in them
// keep it through the collision names.
TEST_F(AddMastersTest, CollisionNamesKeepTheSetTogether)
{
    struct Case
    {
        const char *name;
        const char *file;         // below the source
        QStringList inLibrary;    // below the destination, before the import
        int imports;
        QStringList expected;     // pictures below the destination afterwards
    };
    const Case cases[] = {
        {"a stale sidecar", "stale/IMG_1.JPG", {"stale/IMG_1.xmp"}, 1, {"stale/IMG_1_1.JPG"}},
        {"a stale sidecar in capitals", "upper/IMG_2.JPG", {"upper/IMG_2.XMP"}, 1, {"upper/IMG_2_1.JPG"}},
        {"a stale full-name sidecar", "full/IMG_3.JPG", {"full/IMG_3.JPG.xmp"}, 1, {"full/IMG_3_1.JPG"}},
        {"arguments in names", "p%1c/x%1.JPG", {}, 2, {"p%1c/x%1.JPG", "p%1c/x%1_1.JPG"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = QString(c.name).replace(' ', '_');
        put(librarytest::corpusJpeg(), "sets/" + folder + "/src/" + c.file);
        const QString library = pathOf("sets/" + folder + "/lib");
        for (const QString &stale : c.inLibrary) {
            QDir().mkpath(QFileInfo(library + "/src/" + stale).absolutePath());
            lumoratest::writeBytes(library + "/src/" + stale, "stale");
        }
        ImportSettings settings = settingsFor(pathOf("sets/" + folder + "/src"));
        settings.MoveCopy = ImportSettings::Copy;
        settings.Recurse = true;
        settings.LibraryID = destinationFolder(library);
        for (int i = 0; i < c.imports; ++i)
            import(settings, 0, true);
        QStringList pictures;
        QDirIterator found(library + "/src", {"*.JPG"}, QDir::Files, QDirIterator::Subdirectories);
        while (found.hasNext())
            pictures << found.next().mid(library.size() + 5);
        pictures.sort();
        EXPECT_EQ(pictures, c.expected);
        for (const QString &stale : c.inLibrary)
            EXPECT_EQ(readBytes(library + "/src/" + stale), QByteArray("stale"));
    }
}

// The batch that files a pass's metadata joins the pass's transaction (its metadata nodes there
// already, from a first import): when its commit fails, nothing of the pass's files stays (no
// master, version or settings set, no entry in the folder), and a later import of the folder
// catalogues every file.
TEST_F(AddMastersTest, AFailedBatchTakesItsPassWithIt)
{
    put(librarytest::corpusJpeg(), "first/IMG_0.JPG");
    import(settingsFor(pathOf("first")));
    for (int i = 0; i < 3; ++i)
        put(librarytest::corpusJpeg(), QString("held/IMG_%1.JPG").arg(i));
    const QString settingsFile = m_catalog.file("settings");
    const auto counts = [&] {
        return QStringList{QString::number(live("Master")), QString::number(live("Version")),
                           cli(base(), "SELECT count(*) FROM Container WHERE type = 2 AND remove = 0;"),
                           cli(settingsFile, "SELECT count(*) FROM Settings;"),
                           cli(settingsFile, "SELECT count(DISTINCT settingsID) FROM NewSettings;")};
    };
    const QStringList before = counts();
    cli(base(), "CREATE TRIGGER fail BEFORE UPDATE ON ImportMaster WHEN NEW.state = 3 BEGIN "
                "SELECT RAISE(ABORT, 'injected'); END;");
    import(settingsFor(pathOf("held")), 1);
    EXPECT_EQ(counts(), before);
    cli(base(), "DROP TRIGGER fail;");

    // The ids the failed pass gave out go to other files meanwhile.
    put(librarytest::corpusJpeg(), "between/IMG_9.JPG");
    import(settingsFor(pathOf("between")));
    import(settingsFor(pathOf("held")));
    EXPECT_EQ(live("Version"), 5);
    EXPECT_EQ(versionsWithoutSettings(), "0");
    EXPECT_EQ(cli(base(), "SELECT count(DISTINCT masterID) FROM Version WHERE remove = 0;"), "5");
}

// A moved file whose first version cannot be made goes back to its folder unchanged, and nothing
// of it stays in the catalog.
TEST_F(AddMastersTest, MovedFileLeftOutGoesBack)
{
    QDir().mkpath(pathOf("bad"));
    QByteArray garbage(4096, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 131) & 0xff);
    garbage.prepend("\xff\xd8\xff\xe0");
    lumoratest::writeBytes(pathOf("bad/IMG_9.JPG"), garbage);
    lumoratest::writeBytes(pathOf("bad/IMG_9.xmp"), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    const QByteArray before = readBytes(pathOf("bad/IMG_9.JPG"));
    ImportSettings move = settingsFor(pathOf("bad"));
    move.MoveCopy = ImportSettings::Move;
    const AssetPtr<FolderImportAsset> job = import(move);
    EXPECT_EQ(readBytes(pathOf("bad/IMG_9.JPG")), before);
    EXPECT_TRUE(QFileInfo::exists(pathOf("bad/IMG_9.xmp")));
    EXPECT_FALSE(QFileInfo::exists(pathOf("dest/bad/IMG_9.JPG")));
    EXPECT_EQ(live("Master"), 0);
    EXPECT_EQ(live("Version"), 0);
    ASSERT_EQ(job->leftOut().size(), 1);
    EXPECT_EQ(job->leftOut()[0].path, pathOf("bad/IMG_9.JPG"));
}

// The camera defaults are read once for a run of files of one kind, again when the kind changes.
TEST_F(AddMastersTest, DefaultsLoadedOncePerRun)
{
    put(images("raw/MagicLantern_Canon550D_colorchart.dng"), "run/a1.dng");
    put(images("raw/MagicLantern_Canon550D_colorchart.dng"), "run/a2.dng");
    put(librarytest::corpusJpeg(), "run/b.JPG");
    put(images("raw/MagicLantern_Canon550D_colorchart.dng"), "run/c.dng");
    const AssetPtr<FolderImportAsset> job = import(settingsFor(pathOf("run")));
    EXPECT_EQ(job->defaultsLoads(), 3);
    EXPECT_EQ(live("Version"), 4);
}

// Commit batching: fast files gather in one commit per pass; once a file took longer than the
// limit, each made master commits on its own.
TEST_F(AddMastersTest, CommitBatching)
{
    installSteppingClock();
    struct Case
    {
        const char *folder;
        qint64 stepMilliseconds;
        int commits;
    };
    for (const Case c : {Case{"fast", 1, 1}, Case{"slow", 400, 6}}) {
        SCOPED_TRACE(c.folder);
        for (int i = 0; i < 6; ++i)
            put(librarytest::corpusJpeg(), QString("%1/IMG_%2.JPG").arg(c.folder).arg(i));
        m_clockStep = c.stepMilliseconds;
        const AssetPtr<FolderImportAsset> job = import(settingsFor(pathOf(c.folder)));
        EXPECT_EQ(job->passCommits(), c.commits);
    }
}

// A file whose own sidecar holds two versions brings both: no new version is made, and its
// folder lists the master by a stack holding the two.
TEST_F(AddMastersTest, OwnSidecarVersionsMakeAStack)
{
    put(librarytest::corpusJpeg(), "written/IMG_1.JPG");
    import(settingsFor(pathOf("written")));
    const BaseAssetPtr folderNode = PathAllocator::instance()->findAsset(MString(pathOf("written")), db());
    ASSERT_FALSE(folderNode.isNull());
    const AssetPtr<ImageMasterAsset> master = ImageMasterAllocator::instance()->findAsset(MString("IMG_1.JPG"), folderNode->id());
    ASSERT_FALSE(master.isNull());
    ASSERT_EQ(waitFor(BaseAssetPtr(master.get())), 0);
    ASSERT_EQ(master->numVersions(), 1);
    CatalogTables &tables = CatalogTables::instance();
    Settings second(true);
    const DbID settingsID = tables.settingsTable()->addSettings(SettingsTableItem(), db());
    QMultiMap<int, NewSettingsItem> rows;
    second.toSettingsItems(rows, settingsID, true, nullptr);
    ASSERT_TRUE(tables.newSettingsTable()->addOrUpdate(rows, db(), true));
    master->appendVersion(master->createVersion(settingsID, settingsID));
    bool written = false;
    onWorker([&] { written = master->justWrite(); });
    ASSERT_TRUE(written);
    const QString sidecar = sidecars::ownSidecarPath(pathOf("written/IMG_1.JPG"));
    ASSERT_TRUE(QFileInfo::exists(sidecar));
    put(pathOf("written/IMG_1.JPG"), "copied/IMG_1.JPG");
    ASSERT_TRUE(QFile::copy(sidecar, sidecars::ownSidecarPath(pathOf("copied/IMG_1.JPG"))));
    // Files without a sidecar before and after it in the same passes, whose settings are written
    // beside the pass while the sidecar's versions are written by the pass itself.
    for (const char *name : {"A_1", "A_2", "A_3", "A_4", "Z_1", "Z_2", "Z_3", "Z_4", "Z_5", "Z_6"})
        put(librarytest::corpusJpeg(), QString("copied/%1.JPG").arg(name));

    const int versionsBefore = live("Version");
    import(settingsFor(pathOf("copied")));
    EXPECT_EQ(live("Version"), versionsBefore + 2 + 10);
    EXPECT_EQ(versionsWithoutSettings(), "0");
    const QString copiedMaster = cli(base(), "SELECT f.id FROM MasterFile f WHERE f.remove = 0 AND f.filename = 'IMG_1.JPG' "
                                             "ORDER BY f.id DESC LIMIT 1;");
    // One stack entry in a folder; the stack holds the master's two versions.
    const QString stack = cli(base(), QString("SELECT childID FROM Container WHERE master = %1 AND type = 4 AND isStack = 1 "
                                              "AND remove = 0;")
                                          .arg(copiedMaster));
    ASSERT_FALSE(stack.isEmpty());
    EXPECT_EQ(cli(base(), QString("SELECT count(*) FROM Container c JOIN Version v ON v.id = c.childID WHERE c.id = %1 "
                                  "AND v.masterID = %2 AND c.remove = 0;")
                              .arg(stack, copiedMaster)),
              "2");
}

// A cancel from another thread ends the job at the start of its next pass: at most the files of
// the pass under way are finished after it. A job cataloguing in place sizes its passes after the
// first by their pace, up to kLargestPass files, and a canceller the machine's load delays past
// the first pass meets a larger one. The latency is logged.
TEST_F(AddMastersTest, CancelEndsTheJobWithinAPass)
{
    constexpr int kFiles = 3 * FolderImportAsset::kLargestPass;
    for (int i = 0; i < kFiles; ++i)
        put(librarytest::corpusJpeg(), QString("cancel/IMG_%1.JPG").arg(i, 3, 10, QChar('0')));
    const AssetPtr<FolderImportAsset> job(new FolderImportAsset(newJob(settingsFor(pathOf("cancel")).toString())));
    std::atomic<int> mastersAtCancel{-1};
    std::atomic<qint64> cancelledAt{0};
    QElapsedTimer clock;
    clock.start();
    std::thread canceller([&] {
        while (live("Master") < 10 && !job->valid())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cancelledAt = clock.nsecsElapsed();
        job->setCancel(true);
        // Counted after the cancel: what the pass under way had not committed yet comes later.
        mastersAtCancel = live("Master");
    });
    EXPECT_EQ(runJob(job), 0);
    const qint64 endedAt = clock.nsecsElapsed();
    canceller.join();
    EXPECT_TRUE(job->isCancelled());
    const int made = live("Master");
    EXPECT_LT(made, kFiles);
    EXPECT_LE(made - mastersAtCancel.load(), FolderImportAsset::kLargestPass);
    qDebug().noquote() << QString("cancel latency: %1 ms, %2 masters made after the cancel")
                              .arg(double(endedAt - cancelledAt.load()) / 1e6, 0, 'f', 1)
                              .arg(made - mastersAtCancel.load());
}

// Template names from hostile titles and originals, dates with milliseconds and counters: every
// picture is placed, inside its destination folder, under a visible name of at most 255 bytes with
// its own extension, its sidecar beside it under the same base; none is left out.
TEST_F(AddMastersTest, HostileTemplateNamesPlaceEveryPicture)
{
    const QString longTitle = QString(200, QChar(0x00C4)); // 400 bytes of UTF-8
    struct Case
    {
        const char *name;
        const char *fileTemplate;
        QStringList titles;    // one file per title (empty: no sidecar title)
        QString original;      // the source file's name ("%1" for the file's index)
        QStringList expected;  // the library names, when known exactly
        const char *pattern;   // else each name matches this
    };
    const Case cases[] = {
        {"a dot in a title", "[title]", {"St. Ives"}, "IMG_%1.JPG", {"St. Ives.JPG"}, nullptr},
        {"a way up in a title", "[title]", {"../../x"}, "IMG_%1.JPG", {"-..-x.JPG"}, nullptr},
        {"a hidden title", "[title]", {"..hidden"}, "IMG_%1.JPG", {"hidden.JPG"}, nullptr},
        {"a title too long", "[title]", {longTitle}, "IMG_%1.JPG", {}, "^\\x{00C4}+\\.JPG$"},
        {"arguments in a title", "[title]", {"%1 and %2"}, "IMG_%1.JPG", {"%1 and %2.JPG"}, nullptr},
        {"dots in the original", "[oname]", {QString()}, "Trip.2011.%1.JPG", {"Trip.2011.0.JPG"}, nullptr},
        {"the extension spelt out", "[oname][oext]", {QString()}, "Trip.2011.%1.JPG", {"Trip.2011.0.JPG"}, nullptr},
        {"milliseconds", "[datetime]", {QString()}, "IMG_%1.JPG", {},
         "^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.\\d{3}\\.JPG$"},
        // The name's end goes where it does not fit, counter tokens included; the two stay apart.
        {"a long title and a counter", "[title]_[seq]", {longTitle, longTitle}, "IMG_%1.JPG", {},
         "^\\x{00C4}+(_1)?\\.JPG$"},
        {"one title twice", "[title]", {"Dup", "Dup"}, "IMG_%1.JPG", {"Dup.JPG", "Dup_1.JPG"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = QString(c.name).replace(' ', '_');
        const QString source = pathOf("hostile/" + folder);
        const QString destination = pathOf("named/" + folder);
        for (int i = 0; i < c.titles.size(); ++i) {
            const QString name = QString(c.original).arg(i);
            put(librarytest::corpusJpeg(), "hostile/" + folder + '/' + name);
            if (!c.titles[i].isEmpty()) {
                const QString sidecar = source + '/' + QFileInfo(name).completeBaseName() + ".xmp";
                if (!writeForeignSidecar(sidecar, c.titles[i], "k"))
                    GTEST_SKIP() << "exiftool is not installed";
            }
        }
        ImportSettings settings = settingsFor(source);
        settings.MoveCopy = ImportSettings::Copy;
        settings.Organize = 1;
        settings.RenameOn = true;
        settings.FileTemplate = c.fileTemplate;
        settings.LibraryID = destinationFolder(destination);
        const AssetPtr<FolderImportAsset> job = import(settings, 0, true);
        EXPECT_TRUE(job->leftOut().isEmpty()) << job->leftOut().value(0).reason.toStdString();
        QStringList pictures = QDir(destination).entryList({"*.JPG"}, QDir::Files | QDir::Hidden);
        pictures.sort();
        EXPECT_EQ(pictures.size(), c.titles.size());
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(pictures, c.expected);
        }
        for (const QString &name : pictures) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_FALSE(name.startsWith('.'));
            EXPECT_TRUE(name.endsWith(".JPG"));
            EXPECT_LE(name.toUtf8().size(), 255);
            if (c.pattern) {
                EXPECT_TRUE(QRegularExpression(c.pattern).match(name).hasMatch());
            }
            if (!c.titles.first().isEmpty()) {
                EXPECT_TRUE(QFileInfo::exists(destination + '/' + QFileInfo(name).completeBaseName() + ".xmp"));
            }
        }
        EXPECT_EQ(QDir(destination).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                  pictures.size() * (c.titles.first().isEmpty() ? 1 : 2))
            << "everything stays inside the destination folder";
    }
}

// A counter template gives the files of one set (a camera's RAW+JPEG pair, any two files of one
// name) one number, so that the pair keeps a shared name; the next set takes the next number, and
// the counter moves on once a set.
TEST_F(AddMastersTest, ARawAndJpegPairSharesItsCounter)
{
    const QString raw = lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2");
    if (!QFileInfo::exists(raw))
        GTEST_SKIP() << "the shared test images are missing";
    put(raw, QStringLiteral("card/IMG_0001.CR2"));
    put(librarytest::corpusJpeg(), QStringLiteral("card/IMG_0001.JPG"));
    put(librarytest::corpusJpeg(), QStringLiteral("card/IMG_0002.JPG"));
    put(librarytest::corpusJpeg(), QStringLiteral("card/IMG_0003.JPG"));
    put(librarytest::corpusJpeg(), QStringLiteral("card/IMG_0003.JPEG"));
    Rename &renamer = *globals->getRenamer();
    renamer.sessionStart(false);
    const qint64 first = renamer.hash().value(QStringLiteral("seq"), 1);
    renamer.sessionEnd();
    const QString destination = pathOf(QStringLiteral("named/card"));
    ImportSettings settings = settingsFor(pathOf(QStringLiteral("card")));
    settings.MoveCopy = ImportSettings::Copy;
    settings.Organize = 1;
    settings.RenameOn = true;
    settings.FileTemplate = QStringLiteral("[oname]_[4seq]");
    settings.LibraryID = destinationFolder(destination);
    const AssetPtr<FolderImportAsset> job = import(settings, 0, true);
    EXPECT_TRUE(job->leftOut().isEmpty()) << job->leftOut().value(0).reason.toStdString();
    // Each set's number, whichever of its files came first; sets numbered in any order.
    QMap<QString, QSet<QString>> numbersOfSet;
    QStringList names = QDir(destination).entryList(QDir::Files);
    names = names.filter(QRegularExpression(QStringLiteral("\\.(CR2|JPG|JPEG)$")));
    EXPECT_EQ(names.size(), 5) << names.join(u' ').toStdString();
    const QRegularExpression form(QStringLiteral("^(IMG_000\\d)_(\\d{4})\\.(CR2|JPG|JPEG)$"));
    for (const QString &name : std::as_const(names)) {
        const QRegularExpressionMatch match = form.match(name);
        ASSERT_TRUE(match.hasMatch()) << name.toStdString();
        numbersOfSet[match.captured(1)].insert(match.captured(2));
    }
    QSet<QString> numbers;
    for (auto it = numbersOfSet.cbegin(); it != numbersOfSet.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(it.value().size(), 1) << "one number for the set";
        numbers += it.value();
    }
    const QSet<QString> expected{QStringLiteral("%1").arg(first, 4, 10, QLatin1Char('0')),
                                 QStringLiteral("%1").arg(first + 1, 4, 10, QLatin1Char('0')),
                                 QStringLiteral("%1").arg(first + 2, 4, 10, QLatin1Char('0'))};
    EXPECT_EQ(numbers, expected);
    renamer.sessionStart(false);
    EXPECT_EQ(renamer.hash().value(QStringLiteral("seq")), first + 3);
    renamer.sessionEnd();
}

// A move or a copy onto a full disk (another file system) or into a folder that cannot be written
// fails with the system's reason in the report; each source is whole where it was or was moved
// whole, and the destination holds complete files only, no temporary.
TEST_F(AddMastersTest, FullOrLockedDestinationLeavesNothingPartial)
{
    QStringList images;
    for (const QFileInfo &file : QDir(lumoratest::testImagesDir() + "/jpeg/camera").entryInfoList({"*.JPG"}, QDir::Files)) {
        if (file.size() > 40 * 1024 && file.size() <= 128 * 1024 && images.size() < 4)
            images << file.absoluteFilePath();
    }
    ASSERT_EQ(images.size(), 4);
    struct Case
    {
        const char *name;
        bool full;
        bool move;
        const char *reason;
    };
    const Case cases[] = {
        {"copy onto a full disk", true, false, "No space left on device"},
        {"move onto a full disk", true, true, "No space left on device"},
        {"copy into a locked folder", false, false, nullptr},
        {"move into a locked folder", false, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = QString(c.name).replace(' ', '_');
        const QString source = pathOf("full/" + folder);
        const QString destination = pathOf("into/" + folder);
        // A catalogue folder of its own for each case.
        const quint64 into = destinationFolder(destination);
        QMap<QString, QByteArray> original;
        for (int i = 0; i < images.size(); ++i) {
            const QString name = QString("IMG_%1.JPG").arg(i);
            put(images[i], "full/" + folder + '/' + name);
            lumoratest::writeBytes(source + QString("/IMG_%1.xmp").arg(i), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
            original[name] = readBytes(source + '/' + name);
        }
        std::optional<lumoratest::FullDisk> disk;
        std::optional<lumoratest::LockedFolder> locked;
        if (c.full) {
            disk.emplace(destination, 160);
            if (!disk->mounted())
                GTEST_SKIP() << "no small file system can be mounted here (needs root)";
        } else {
            locked.emplace(destination);
            LUMORA_REQUIRE_LOCKED(*locked);
        }
        const int mastersBefore = live("Master");
        ImportSettings settings = settingsFor(source);
        settings.MoveCopy = c.move ? ImportSettings::Move : ImportSettings::Copy;
        settings.Organize = 1;
        settings.LibraryID = into;
        const AssetPtr<FolderImportAsset> job = import(settings, 0, true);
        const QStringList warnings = reports(m_prompter);
        ASSERT_FALSE(warnings.isEmpty());
        const QString reason = c.reason ? QString(c.reason) : QString::fromLocal8Bit(std::strerror(EPERM));
        EXPECT_TRUE(warnings.last().contains(reason)) << warnings.last().toStdString();
        // Whatever is in the destination is a whole picture or its sidecar, and nothing hidden.
        QStringList placed = QDir(destination).entryList(QDir::Files | QDir::Hidden);
        placed.removeAll(".filler");
        int pictures = 0;
        for (const QString &name : placed) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_FALSE(name.startsWith('.'));
            if (name.endsWith(".xmp"))
                continue;
            ++pictures;
            ASSERT_TRUE(original.contains(name));
            EXPECT_EQ(readBytes(destination + '/' + name), original[name]);
            EXPECT_EQ(QFileInfo::exists(source + '/' + name), !c.move);
        }
        for (auto it = original.cbegin(); it != original.cend(); ++it) {
            if (!c.move || !placed.contains(it.key())) {
                EXPECT_EQ(readBytes(source + '/' + it.key()), it.value()) << it.key().toStdString();
            }
        }
        EXPECT_LT(pictures, images.size()) << "the destination took every file";
        EXPECT_EQ(live("Master") - mastersBefore, pictures);
    }
}

// A file that cannot be copied into the library is asked about: Retry tries again (here once
// the folder can be written), Ignore passes a side file over and leaves the entry out when it
// was the image, Abort leaves the entry out.
TEST(ImportPlacement, ProblemsAreAskedAbout)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("src/IMG_1.JPG");
    QDir().mkpath(dir.filePath("src"));
    lumoratest::writeBytes(source, "image");
    lumoratest::writeBytes(dir.filePath("src/IMG_1.xmp"), "side");
    struct Case
    {
        const char *name;
        QList<ProblemAnswer> answers;
        bool removed;
        QStringList placed;
    };
    const Case cases[] = {
        {"abort", {ProblemAnswer::Abort}, true, {}},
        {"ignore the image and the side file", {ProblemAnswer::Ignore, ProblemAnswer::Ignore}, true, {}},
        {"retry", {ProblemAnswer::Retry}, false, {"IMG_1.JPG", "IMG_1.xmp"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.filePath("lib")).removeRecursively();
        QDir().mkpath(dir.filePath("lib"));
        std::optional<lumoratest::LockedFolder> locked(std::in_place, dir.filePath("lib"));
        if (!locked->locked())
            GTEST_SKIP() << "a folder cannot be locked here";
        // Unlocks the folder when the user answers Retry, as a user who freed it would.
        class Answering : public lumoratest::ScriptedPrompter
        {
        public:
            explicit Answering(std::optional<lumoratest::LockedFolder> &folder) : m_folder(folder) {}
            std::optional<ProblemAnswer> askAbortRetryIgnore(const QString &title, const QString &text) override
            {
                const std::optional<ProblemAnswer> answer = ScriptedPrompter::askAbortRetryIgnore(title, text);
                if (answer == ProblemAnswer::Retry)
                    m_folder.reset();
                return answer;
            }

        private:
            std::optional<lumoratest::LockedFolder> &m_folder;
        } prompter(locked);
        for (const ProblemAnswer answer : c.answers)
            prompter.scriptProblem(answer);
        const ImportPlacement placement = ImportPlacement::place(QFileInfo(source), dir.filePath("lib/IMG_1.JPG"), false, false, {});
        locked.reset();
        EXPECT_EQ(placement.removed, c.removed);
        EXPECT_EQ(QDir(dir.filePath("lib")).entryList(QDir::Files), c.placed);
        const QStringList asked = prompter.problemQuestions();
        EXPECT_EQ(asked.size(), c.answers.size());
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked.first(), "Importing folder: : Unable to copy file to Library.\n" + source);
    }
    EXPECT_TRUE(QFileInfo::exists(source));
}

// Arguments: a home folder, a catalog folder, the catalog's guid, a source folder, a job uid,
// "new" for a catalog still to be made, and optionally "move" or "copy" and "resume". Opens the
// catalog, records an import of the source into the catalog's top folder under the uid unless it
// is recorded already or only to be resumed (in place, or moving or copying the files), prints
// "opened", and lets the import manager run the recorded jobs until none is left; then prints
// "done".
LUMORA_TEST_CHILD(referenceImport)
{
    lumoratest::CatalogHome home(arguments.value(0));
    lumoratest::ReportingPrompter prompter;
    if (const int failed = importtest::openChildCatalog(arguments))
        return failed;
    const QUuid guid(arguments.value(2));
    ImportJobTable &jobs = *CatalogTables::instance().importJobTable();
    const QUuid uid(arguments.value(4));
    if (jobs.job(uid).uid().isNull() && arguments.value(7) != QLatin1String("resume")) {
        ImportSettings settings = ImportSettings::inPlace(arguments.value(3), guid.toString());
        settings.LibraryID = 1;
        if (arguments.value(6) == QLatin1String("move"))
            settings.MoveCopy = ImportSettings::Move;
        else if (arguments.value(6) == QLatin1String("copy"))
            settings.MoveCopy = ImportSettings::Copy;
        if (jobs.createJob(ImportJobTable::ImportJob(guid, false, MString(settings.toString())), uid).uid().isNull())
            return 5;
    }
    return importtest::runRecordedJobs(20);
}

namespace {

// Starts the import child with the arguments and waits until it has opened its catalog; false,
// with what it said, when it did not.
::testing::AssertionResult startOpened(lumoratest::SpawnedChild &child, const QStringList &arguments)
{
    if (!child.start("referenceImport", arguments))
        return ::testing::AssertionFailure() << "the child did not start";
    QByteArray said;
    return importtest::waitForText(child, "opened\n", said);
}

} // namespace

// A reference import killed at random moments, again and again, leaves a whole catalog each time:
// every version listed by a folder; a run to the end then imports each file once, files each
// version's metadata once and leaves no row of the job, and a second import adds nothing.
TEST(FolderImportKill, KilledImportsResumeWhole)
{
    if (!QFileInfo::exists(librarytest::corpusJpeg()))
        GTEST_SKIP() << "the shared test images are missing";
    if (!lumoratest::haveTool("sqlite3"))
        GTEST_SKIP() << "the sqlite3 program is not installed";
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    const QString catalog = dir.filePath("catalog");
    const QString source = dir.filePath("src");
    QDir().mkpath(source);
    constexpr int kFiles = 120;
    for (int i = 0; i < kFiles; ++i) {
        const QString image = i % 8 == 0 ? lumoratest::testImagesDir() + "/raw/ACR_lossy_Canon_EOS_6D.dng"
                                         : librarytest::corpusJpeg();
        ASSERT_TRUE(QFile::copy(image, QString("%1/IMG_%2.%3").arg(source).arg(i, 3, 10, QChar('0')).arg(QFileInfo(image).suffix())));
    }
    const QString guid = QUuid::createUuid().toString();
    const QString job = QUuid::createUuid().toString();
    const auto wholeCatalog = [&] {
        for (const QString &file : QDir(catalog).entryList(QDir::Files)) {
            if (file.endsWith("-wal") || file.endsWith("-shm") || file.endsWith("-journal") || file.endsWith(".lock"))
                continue;
            if (!readBytes(catalog + '/' + file).startsWith("SQLite format 3"))
                continue;
            SCOPED_TRACE(file.toStdString());
            EXPECT_EQ(cli(catalog + '/' + file, "PRAGMA integrity_check;"), "ok");
        }
        EXPECT_EQ(cli(catalog + "/base", "SELECT count(*) FROM Version v WHERE v.remove = 0 AND NOT EXISTS (SELECT 1 FROM "
                                         "Container c WHERE c.childID = v.id AND c.remove = 0);"),
                  "0");
        // The settings file is committed before the versions that use its sets.
        EXPECT_EQ(lumoratest::versionsWithoutSettings(catalog), "0");
    };
    const unsigned seed = unsigned(QDateTime::currentMSecsSinceEpoch());
    std::srand(seed);
    SCOPED_TRACE(QString("seed %1").arg(seed).toStdString());
    bool made = false;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Started with posix_spawn, not QProcess (decision 350): the main thread goes on to wait
        // for assets in the tests after this one.
        lumoratest::SpawnedChild child;
        ASSERT_TRUE(startOpened(child, {home, catalog, guid, source, job, made ? "old" : "new"}));
        made = true;
        QThread::msleep(20 + std::rand() % 400);
        child.kill();
        ASSERT_TRUE(child.waitForEnd(60000));
        wholeCatalog();
        qDebug().noquote() << "killed import, round" << round << "masters:"
                           << cli(catalog + "/base", "SELECT count(*) FROM Master WHERE remove = 0;");
        if (HasFailure())
            return;
    }
    for (const QString &uid : {job, QUuid::createUuid().toString()}) {
        lumoratest::SpawnedChild child;
        ASSERT_TRUE(child.start("referenceImport", {home, catalog, guid, source, uid, "old"}));
        ASSERT_TRUE(child.waitForEnd(300000));
        EXPECT_EQ(child.exitCode(), 0) << child.error().toStdString();
        EXPECT_TRUE(child.takeOutput().contains("done\n"));
        wholeCatalog();
        EXPECT_EQ(cli(catalog + "/base", "SELECT count(*) || ' ' || count(DISTINCT filename) FROM MasterFile WHERE remove = 0;"),
                  QString("%1 %1").arg(kFiles));
        EXPECT_EQ(cli(catalog + "/base", "SELECT count(*) FROM Master WHERE remove = 0;"), QString::number(kFiles));
        EXPECT_EQ(cli(catalog + "/base", "SELECT count(*) FROM Version WHERE remove = 0;"), QString::number(kFiles));
        EXPECT_EQ(cli(catalog + "/base", "SELECT count(*) FROM ImportMaster;"), "0");
        // Sets written for versions a kill took away went at the next open.
        EXPECT_EQ(cli(catalog + "/base", QString("ATTACH '%1/settings' AS s; SELECT count(*) FROM s.Settings WHERE id NOT IN "
                                                 "(SELECT settingID FROM Version UNION SELECT importSettingID FROM Version);")
                                             .arg(catalog)),
                  "0");
        // No version was filed twice under a metadata node by a batch cut short between its commits.
        EXPECT_EQ(cli(catalog + "/meta", "SELECT count(*) FROM (SELECT 1 FROM Browse GROUP BY id, childID, value "
                                         "HAVING count(*) > 1);"),
                  "0");
        EXPECT_GT(cli(catalog + "/meta", "SELECT count(DISTINCT childID) FROM Browse;").toInt(), 0);
    }
}

// A job that ends tells its end notice, when one is installed, instead of a warning: how many
// pictures it took in, the files it left out and why, and the catalogue folder that lists them.
TEST_F(AddMastersTest, TheEndNoticeSaysWhatCameInAndWhere)
{
    put(librarytest::corpusJpeg(), "card/IMG_1.JPG");
    put(images("jpeg/camera/Nikon_D90_DSC_0011.JPG"), "card/IMG_2.JPG");
    put(images("raw/Kodak_DC120_P003908.KDC"), "card/IMG_3.KDC");
    QList<FolderImportAsset::EndNotice> notices;
    // What it tells (a report box) comes once the notice has returned.
    QList<bool> insideNotice;
    FolderImportAsset::setEndNotice([&](const FolderImportAsset::EndNotice &notice) {
        notices << notice;
        insideNotice << AssetHub::deliveringNotice();
    });
    import(settingsFor(pathOf("card")));
    FolderImportAsset::setEndNotice({});
    EXPECT_TRUE(reports(m_prompter).isEmpty());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(insideNotice, QList<bool>{false});
    const FolderImportAsset::EndNotice &told = notices.first();
    EXPECT_EQ(told.source, pathOf("card"));
    EXPECT_EQ(told.imported, 2);
    EXPECT_FALSE(told.temporary);
    EXPECT_FALSE(told.cancelled);
    ASSERT_EQ(told.leftOutCount, 1);
    ASSERT_EQ(told.leftOut.size(), 1);
    EXPECT_EQ(told.leftOut[0].path, pathOf("card/IMG_3.KDC"));
    EXPECT_TRUE(told.leftOut[0].reason.contains("KDC"));
    ASSERT_TRUE(told.destination.isValid());
    EXPECT_EQ(cli(base(), QString("SELECT count(*) FROM Container WHERE id = %1 AND type = 2 AND remove = 0;")
                              .arg(told.destination.id())),
              "2");
}

// The one job of a copy run that put six pictures into two dated folders (in place, by their
// paths from the common folder, as the copy output records it): each picture is catalogued once,
// where it lies, nothing is copied anywhere else, a namesake in another folder is left alone, and
// one notice tells of the six.
TEST_F(AddMastersTest, ACopyRunsJobCataloguesItsCopiesWhereTheyLieWithOneReport)
{
    QStringList chosen;
    for (int i = 1; i <= 6; ++i) {
        const QString path = QString(i <= 3 ? "2026-12-31/IMG_%1.JPG" : "2027-01-01/IMG_%1.JPG").arg(i);
        put(librarytest::corpusJpeg(), "out/" + path);
        chosen << path;
    }
    put(librarytest::corpusJpeg(), "out/older/IMG_1.JPG");
    const auto filesBelow = [this](const QString &folder) {
        QStringList found;
        QDirIterator it(pathOf(folder), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        found.sort();
        return found;
    };
    const QStringList before = filesBelow("out");
    const QStringList destinationBefore = filesBelow("dest");
    ImportSettings settings = settingsFor(pathOf("out"));
    settings.Recurse = true;
    settings.SelectedFiles = chosen;
    QList<FolderImportAsset::EndNotice> notices;
    FolderImportAsset::setEndNotice([&](const FolderImportAsset::EndNotice &notice) { notices << notice; });
    import(settings);
    FolderImportAsset::setEndNotice({});
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().imported, 6);
    EXPECT_EQ(filesBelow("out"), before) << "nothing copied beside the pictures";
    EXPECT_EQ(filesBelow("dest"), destinationBefore) << "nothing copied into the catalog's folder";
    EXPECT_EQ(cli(base(), "SELECT count(*) FROM MasterFile WHERE remove = 0;"), "6");
    EXPECT_EQ(cli(base(), "SELECT count(DISTINCT filename) FROM MasterFile WHERE remove = 0;"), "6");
    EXPECT_EQ(live("Version"), 6);
    for (const QString &path : chosen) {
        SCOPED_TRACE(path.toStdString());
        const BaseAssetPtr folder = PathAllocator::instance()->findAsset(MString(QFileInfo(pathOf("out/" + path)).absolutePath()), db());
        ASSERT_FALSE(folder.isNull());
        EXPECT_EQ(cli(base(), QString("SELECT count(*) FROM MasterFile WHERE remove = 0 AND pathId = %1 AND filename = '%2';")
                                  .arg(folder->id().id())
                                  .arg(QFileInfo(path).fileName())),
                  "1");
    }
}

// A move and a copy import killed at random moments, again and again (eight times while files are
// on their way; a job that ends before is made again with earlier kills), then run to their end:
// every picture is in exactly one place (moving: the source and the library together hold each file
// once, at every kill; copying: the source is whole and the library holds each file once), and
// each file in the library is catalogued once, under its own name, in the folder that holds it.
TEST(FolderImportKill, KilledMovesAndCopiesLoseNothing)
{
    if (!QFileInfo::exists(librarytest::corpusJpeg()))
        GTEST_SKIP() << "the shared test images are missing";
    if (!lumoratest::haveTool("sqlite3"))
        GTEST_SKIP() << "the sqlite3 program is not installed";
    QStringList small;
    for (const QFileInfo &file : QDir(lumoratest::testImagesDir() + "/jpeg/camera").entryInfoList({"*.JPG"}, QDir::Files)) {
        if (file.size() <= 128 * 1024)
            small << file.absoluteFilePath();
    }
    ASSERT_FALSE(small.isEmpty());
    const unsigned seed = unsigned(QDateTime::currentMSecsSinceEpoch());
    std::srand(seed);
    SCOPED_TRACE(QString("seed %1").arg(seed).toStdString());
    constexpr int kFiles = 150;
    for (const char *mode : {"move", "copy"}) {
        SCOPED_TRACE(mode);
        const bool move = QByteArray(mode) == "move";
        // A job that ends before it was caught part way eight times (a quick machine, or one whose
        // load let the child run on while this test slept) proves too little: it is made again
        // from the start with kills twice as early, at most three times.
        std::optional<QTemporaryDir> dir;
        QString home, catalog, source, library, guid, job;
        QStringList original;
        int kills = 0;
        for (int attempt = 0, span = 60; attempt < 3 && kills < 8; ++attempt, span /= 2) {
            SCOPED_TRACE(testing::Message() << "attempt " << attempt);
            dir.emplace();
            home = dir->filePath("home");
            catalog = dir->filePath("catalog");
            source = dir->filePath("src");
            library = catalog + "/assets/src";
            QDir().mkpath(source);
            for (int i = 0; i < kFiles; ++i) {
                // Each file its own bytes after the image's end, so a lost one cannot hide behind a twin.
                QByteArray bytes = readBytes(small[i % small.size()]);
                bytes += "lumora-test-" + QByteArray::number(i);
                lumoratest::writeBytes(QString("%1/IMG_%2.JPG").arg(source).arg(i, 3, 10, QChar('0')), bytes);
            }
            original = md5sBelow(source, false);
            guid = QUuid::createUuid().toString();
            job = QUuid::createUuid().toString();
            bool made = false;
            kills = 0;
            for (int round = 0; round < 40 && kills < 8; ++round) {
                SCOPED_TRACE(round);
                lumoratest::SpawnedChild child;
                ASSERT_TRUE(startOpened(child, {home, catalog, guid, source, job, made ? "old" : "new", mode,
                                                made ? "resume" : "start"}));
                made = true;
                QThread::msleep(5 + std::rand() % span);
                child.kill();
                ASSERT_TRUE(child.waitForEnd(60000));
                // Only a kill while files were still on their way counts.
                const bool underWay = lumoratest::cli(catalog + "/base", "SELECT count(*) FROM ImportMaster;").toInt() > 0;
                if (child.crashed() && underWay)
                    ++kills;
                QStringList now = move ? md5sBelow(source, false) + md5sBelow(library, false)
                                       : md5sBelow(source, false);
                now.sort();
                EXPECT_EQ(now, original) << "after a kill";
                // Each file the library holds is catalogued or recorded by the job as placed, so that
                // the next start takes it up: one that is neither is a picture no start will list.
                QSet<QString> known;
                for (const QString &name : lumoratest::cliLines(catalog + "/base", "SELECT filename FROM MasterFile WHERE remove = 0;"))
                    known << name;
                for (const QString &placed : lumoratest::cliLines(catalog + "/base", "SELECT placed FROM ImportMaster WHERE placed IS NOT NULL;"))
                    known << placed.section(u'/', -1);
                for (const QString &name : QDir(library).entryList(QDir::Files))
                    EXPECT_TRUE(known.contains(name)) << name.toStdString() << " is in the library, in no catalog and no job record";
                if (HasFailure())
                    return;
                // The job ended: no later round can catch it part way.
                if (!underWay && !child.crashed())
                    break;
            }
            if (kills < 8)
                qDebug().noquote() << mode << "import ended after" << kills << "kills under way, attempt" << attempt;
        }
        EXPECT_GE(kills, 8);
        lumoratest::SpawnedChild child;
        ASSERT_TRUE(child.start("referenceImport", {home, catalog, guid, source, job, "old", mode, "resume"}));
        ASSERT_TRUE(child.waitForEnd(300000));
        EXPECT_EQ(child.exitCode(), 0) << child.error().toStdString();
        QStringList together = md5sBelow(library, false);
        if (move) {
            EXPECT_EQ(md5sBelow(source, false), QStringList());
            EXPECT_EQ(together, original);
        } else {
            EXPECT_EQ(md5sBelow(source, false), original);
            EXPECT_EQ(together, original);
        }
        // Catalogued once each, by the names in the library folder, all in that folder's node.
        const QString base = catalog + "/base";
        QStringList names = QDir(library).entryList(QDir::Files);
        names.sort();
        EXPECT_EQ(lumoratest::cliLines(base, "SELECT filename FROM MasterFile WHERE remove = 0 ORDER BY filename;"), names);
        EXPECT_EQ(lumoratest::cliLines(base, "SELECT DISTINCT p.nodeName || '<' || q.nodeName FROM MasterFile f JOIN Paths p "
                                             "ON p.id = f.pathId JOIN Paths q ON q.id = p.parentID WHERE f.remove = 0;"),
                  QStringList{"src<assets"});
        EXPECT_EQ(lumoratest::cli(base, "SELECT count(*) FROM Version WHERE remove = 0;"), QString::number(kFiles));
        EXPECT_EQ(lumoratest::cli(base, "SELECT count(*) FROM ImportMaster;"), "0");
        EXPECT_EQ(QDir(library).entryList(QDir::Files | QDir::Hidden), names) << "a cut-short copy's temporary stayed";
        qDebug().noquote() << mode << "import killed" << kills << "times while under way";
    }
}
