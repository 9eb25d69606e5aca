// The sidecar writer task: its error codes, and the standard sidecar as exiftool reads it.

#include "SidecarTestSupport.h"

#include "ContainerInfoTable.h"
#include "DbManager.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "ListWriteBacklog.h"
#include "LockedFolder.h"
#include "MSqlQuery.h"
#include "MSqlQueryBusyHandler.h"
#include "MasterTable.h"
#include "OtherProcessLock.h"
#include "XmpExportTable.h"
#include "SidecarFiles.h"
#include "XmpManager.h"
#include "XmpWriterAsset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

using librarytest::SidecarTest;

namespace {

class XmpWriterTest : public SidecarTest
{
protected:
    int runWriter(const DbID &master, bool own)
    {
        const BaseAssetPtr writer(new XmpWriterAsset(master, own));
        return waitFor(writer);
    }

    static QString tagKey(const QString &line) { return line.section(u':', 0, 0).simplified(); }
};

TEST_F(XmpWriterTest, ErrorCodes)
{
    const AssetPtr<ImageMasterAsset> master = masterWithVersions(QStringLiteral("IMG.CR2"), 2);
    ASSERT_FALSE(master.isNull());
    EXPECT_EQ(runWriter(DbID(), true), 1) << "no master id";
    EXPECT_EQ(runWriter(DbID(db(), 999999), true), 1) << "an id that names no master";
    EXPECT_EQ(runWriter(master->getID(), true), 0);
    EXPECT_TRUE(contentOf(pathOf(QStringLiteral("IMG.CR2.xmp"))).contains("versionCount=\"2\""));
    QFile::remove(pathOf(QStringLiteral("IMG.CR2.xmp")));
    {
        lumoratest::LockedFolder locked(folder());
        if (!locked.locked())
            GTEST_SKIP() << "the folder cannot be locked here";
        EXPECT_EQ(runWriter(master->getID(), true), 1) << "own sidecar not written";
    }
    EXPECT_EQ(m_prompter.transientMessages().size(), 1);

    // The stand-in file has no EXIF: the standard writer ends with the EXIF asset's error.
    EXPECT_NE(runWriter(master->getID(), false), 0);
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("IMG.xmp"))));
}

class XmpWriterOnImagesTest : public XmpWriterTest
{
protected:
    void SetUp() override
    {
        XmpWriterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LUMORA_REQUIRE_TEST_IMAGES();
        if (!lumoratest::haveTool("exiftool"))
            GTEST_SKIP() << "exiftool not found";
    }

    // A master of the corpus JPEG whose principal version has a title.
    AssetPtr<ImageMasterAsset> titledMaster()
    {
        const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("IMG.JPG"), librarytest::corpusJpeg());
        if (version.isNull())
            return AssetPtr<ImageMasterAsset>();
        const AssetPtr<ImageMasterAsset> master = version->imageMaster();
        master->appendVersion(version->getID());
        makePrincipal(*master.get(), version->getID());
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        EXPECT_EQ(waitFor(BaseAssetPtr(settings.get())), 0);
        QMutexLocker<AssetMutex> lock(settings->assetMutex());
        settings->settings()->mainLayer()->options()->setString(QStringLiteral("title"), 0,
                                                               QStringLiteral("x-default|Harbour at dawn"));
        return master;
    }

    // Reads the sidecar's metadata into the principal version's settings in place of what they
    // held, and gives the version its title again.
    void readIntoVersion(ImageMasterAsset &master, const QString &sidecar)
    {
        const QByteArray bytes = contentOf(sidecar);
        SXMPMeta meta;
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        const AssetPtr<VersionAsset> version(
            dynamic_cast<VersionAsset *>(VersionAllocator::instance()->findAsset(master.versions().first()).asset()));
        ASSERT_FALSE(version.isNull());
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        QMutexLocker<AssetMutex> lock(settings->assetMutex());
        OptionList *options = settings->settings()->mainLayer()->options();
        options->importExternalMeta(meta, true, false);
        options->setString(QStringLiteral("title"), 0, QStringLiteral("x-default|Harbour at dawn"));
    }
};

// A camera's RAW+JPEG pair rated 5 and 1: the raw's standard sidecar is the base name's, as
// other programs read it, and holds 5; the JPEG's goes into its own full name with ".xmp", which
// its own sidecar's writer shares, and holds 1, whichever writer runs last. A JPEG alone keeps
// the base name's.
TEST_F(XmpWriterOnImagesTest, ARawAndItsJpegKeepTheirOwnRatings)
{
    const QString raw = lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2");
    const auto rated = [&](const QString &name, const QString &source, int rating) {
        const AssetPtr<VersionAsset> version = versionOf(name, source);
        if (version.isNull())
            return AssetPtr<ImageMasterAsset>();
        const AssetPtr<ImageMasterAsset> master = version->imageMaster();
        master->appendVersion(version->getID());
        makePrincipal(*master.get(), version->getID());
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        EXPECT_EQ(waitFor(BaseAssetPtr(settings.get())), 0);
        QMutexLocker<AssetMutex> lock(settings->assetMutex());
        settings->settings()->mainLayer()->options()->setInt(QStringLiteral("rating"), 0, rating);
        return master;
    };
    const AssetPtr<ImageMasterAsset> jpeg = rated(QStringLiteral("IMG_0001.JPG"), librarytest::corpusJpeg(), 1);
    const AssetPtr<ImageMasterAsset> cr2 = rated(QStringLiteral("IMG_0001.CR2"), raw, 5);
    ASSERT_FALSE(jpeg.isNull() || cr2.isNull());
    const QString base = pathOf(QStringLiteral("IMG_0001.xmp"));
    const QString own = pathOf(QStringLiteral("IMG_0001.JPG.xmp"));
    const auto rating = [](const QString &sidecar) {
        return QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"), {"-s3", "-XMP-xmp:Rating", sidecar}))
            .trimmed();
    };
    ASSERT_EQ(runWriter(jpeg->getID(), false), 0);
    ASSERT_EQ(runWriter(cr2->getID(), false), 0);
    ASSERT_EQ(runWriter(jpeg->getID(), true), 0);
    EXPECT_EQ(rating(base), QStringLiteral("5"));
    EXPECT_EQ(rating(own), QStringLiteral("1"));
    EXPECT_TRUE(contentOf(own).contains("versionCount=\"1\"")) << "the own writer keeps the standard metadata";
    ASSERT_EQ(runWriter(jpeg->getID(), false), 0);
    EXPECT_EQ(rating(own), QStringLiteral("1"));
    EXPECT_TRUE(contentOf(own).contains("versionCount=\"1\"")) << "the standard writer keeps the own settings";
    EXPECT_EQ(rating(base), QStringLiteral("5"));
    EXPECT_EQ(sidecars::existingStandardSidecar(pathOf(QStringLiteral("IMG_0001.JPG"))), own);
    EXPECT_EQ(sidecars::existingStandardSidecar(pathOf(QStringLiteral("IMG_0001.CR2"))), base);
    // Without its raw the JPEG reads and writes the base name's sidecar again, as it always did.
    ASSERT_TRUE(QFile::rename(pathOf(QStringLiteral("IMG_0001.CR2")), pathOf(QStringLiteral("elsewhere.CR2"))));
    EXPECT_EQ(sidecars::existingStandardSidecar(pathOf(QStringLiteral("IMG_0001.JPG"))), base);
}

// A rating given while the master's sidecar is being written: the write carries what it read
// (2), its end leaves the master marked, an open queues it again, and the next write carries the
// new rating (4) and takes the mark off. The master starts with a mark of 1, as an older
// program's catalog holds it.
TEST_F(XmpWriterOnImagesTest, ARatingGivenWhileTheSidecarIsWrittenKeepsTheMasterMarked)
{
    const AssetPtr<ImageMasterAsset> master = titledMaster();
    ASSERT_FALSE(master.isNull());
    const DbID id = master->getID();
    const AssetPtr<VersionAsset> version(
        dynamic_cast<VersionAsset *>(VersionAllocator::instance()->findAsset(master->versions().first()).asset()));
    ASSERT_FALSE(version.isNull());
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    const auto rate = [&](int stars) {
        QMutexLocker<AssetMutex> lock(settings->assetMutex());
        settings->settings()->mainLayer()->options()->setInt(QStringLiteral("rating"), 0, stars);
    };
    const auto mark = [&] {
        return lumoratest::cli(m_catalog.file("base"), QStringLiteral("SELECT dirty FROM Master WHERE id = %1;").arg(id.id()));
    };
    const QString sidecar = pathOf(QStringLiteral("IMG.xmp"));
    const auto sidecarRating = [&] {
        return QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"), {"-s3", "-XMP-xmp:Rating", sidecar}))
            .trimmed();
    };
    rate(2);
    lumoratest::cli(m_catalog.file("base"), QStringLiteral("UPDATE Master SET dirty = 1 WHERE id = %1;").arg(id.id()));

    // The change as a rating command makes it, between the writer's read and its end: the
    // settings in memory, and the mark raised in the catalog.
    int changes = 0;
    XmpWriterAsset::setWrittenHook([&](const DbID &written) {
        if (written != id || changes++ > 0)
            return;
        rate(4);
        MSqlQuery query(id.database(), true);
        EXPECT_TRUE(query.run(MasterTable::markSidecarsOutdatedSql(QString::number(id.id()))));
    });
    const int first = runWriter(id, false);
    XmpWriterAsset::setWrittenHook(nullptr);
    ASSERT_EQ(first, 0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(sidecarRating(), QStringLiteral("2"));
    EXPECT_NE(mark(), QStringLiteral("0")) << "the change made while the file was written is still owed";
    XmpExportTable &queue = *CatalogTables::instance().mxmpExportTable();
    EXPECT_EQ(queue.queueMarkedMasters(db(), false), 1);
    ASSERT_TRUE(queue.removeMaster(id));

    ASSERT_EQ(runWriter(id, false), 0);
    EXPECT_EQ(sidecarRating(), QStringLiteral("4"));
    EXPECT_EQ(mark(), QStringLiteral("0"));
    EXPECT_EQ(queue.queueMarkedMasters(db(), false), 0);
}

TEST_F(XmpWriterOnImagesTest, NothingToWriteWithoutAPrincipalVersion)
{
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("IMG.JPG"), librarytest::corpusJpeg());
    ASSERT_FALSE(version.isNull());
    EXPECT_EQ(runWriter(version->imageMaster()->getID(), false), 0);
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("IMG.xmp"))));
}

TEST_F(XmpWriterOnImagesTest, StandardSidecarAsExiftoolReadsIt)
{
    const AssetPtr<ImageMasterAsset> master = titledMaster();
    ASSERT_FALSE(master.isNull());
    const QString sidecar = pathOf(QStringLiteral("IMG.xmp"));
    {
        lumoratest::LockedFolder locked(folder());
        if (locked.locked()) {
            EXPECT_EQ(runWriter(master->getID(), false), 1) << "a folder that takes no file";
            EXPECT_FALSE(QFileInfo::exists(sidecar));
        }
    }
    ASSERT_EQ(runWriter(master->getID(), false), 0);
    const QByteArray bytes = contentOf(sidecar);
    EXPECT_EQ(QString::fromUtf8(bytes).size() % 2, 0);
    EXPECT_FALSE(bytes.contains("DigitalMasterFile"));
    const QStringList tags = exiftoolTags(sidecar);
    const QString all = tags.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("[XMP-dc]        Title                           : Harbour at dawn")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("[XMP-tiff]      Make ")) && all.contains(QStringLiteral("[XMP-exif] ")))
        << all.toStdString();
    // The camera's make as exiftool reads it from the image itself.
    const QString make = QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"),
                                                               {"-s3", "-IFD0:Make", pathOf(QStringLiteral("IMG.JPG"))}))
                             .trimmed();
    EXPECT_TRUE(all.contains(QStringLiteral("Make                            : ") + make)) << all.toStdString();
}

TEST_F(XmpWriterOnImagesTest, AnotherApplicationsSidecarKeepsWhatIsNotSetHere)
{
    const AssetPtr<ImageMasterAsset> master = titledMaster();
    ASSERT_FALSE(master.isNull());
    // What this writer sets, from a write without an old file.
    ASSERT_EQ(runWriter(master->getID(), false), 0);
    QSet<QString> setHere;
    for (const QString &line : exiftoolTags(pathOf(QStringLiteral("IMG.xmp"))))
        setHere << tagKey(line);

    for (const char *name : {"XMP.xmp", "PLUS.xmp", "XMP5.xmp"}) {
        SCOPED_TRACE(name);
        QFile::remove(pathOf(QStringLiteral("IMG.xmp")));
        copyInto(lumoratest::testImagesDir() + QStringLiteral("/xmp/") + QLatin1String(name), QStringLiteral("IMG.xmp"));
        // The version holds what the sidecar says, as an import or a sync of the sidecar leaves
        // it: the writer writes its fields as the catalog holds them.
        readIntoVersion(*master.get(), pathOf(QStringLiteral("IMG.xmp")));
        QStringList kept;
        for (const QString &line : exiftoolTags(pathOf(QStringLiteral("IMG.xmp")))) {
            // Composite tags are exiftool's own sums of the properties this writer sets. The
            // keywords are the catalog's list, which cannot hold a name with ";" (XMP.xmp has one).
            if (!setHere.contains(tagKey(line)) && !line.startsWith(QLatin1String("[Composite]"))
                && !line.contains(QLatin1String("Subject ")))
                kept << line;
        }
        ASSERT_EQ(runWriter(master->getID(), false), 0);
        const QStringList after = exiftoolTags(pathOf(QStringLiteral("IMG.xmp")));
        for (const QString &line : kept)
            EXPECT_TRUE(after.contains(line)) << line.toStdString();
        EXPECT_TRUE(after.join(u'\n').contains(QStringLiteral("Harbour at dawn")));
    }
}

// The text fields of the shipped metadata set (and the headline and city beside them), written
// into the sidecar and then emptied: exiftool reads each value, then no such tag.
TEST_F(XmpWriterOnImagesTest, EmptiedFieldsLeaveTheSidecar)
{
    const AssetPtr<ImageMasterAsset> master = titledMaster();
    ASSERT_FALSE(master.isNull());
    const QString sidecar = pathOf(QStringLiteral("IMG.xmp"));
    const struct
    {
        const char *option;
        const char *value;
        const char *emptied;
        const char *tag;
        const char *shown;
    } fields[] = {
        {"title", "x-default|Harbour", "x-default|", "[XMP-dc]        Title", "Harbour"},
        {"description", "x-default|Boats at dawn", "x-default|", "[XMP-dc]        Description", "Boats at dawn"},
        {"creator", "Ann", "", "[XMP-dc]        Creator", "[Ann]"},
        {"rights", "x-default|(c) Ann", "x-default|", "[XMP-dc]        Rights", "(c) Ann"},
        {"Date", "2011-05-03 14:20:00", "", "[XMP-photoshop] DateCreated", "2011:05:03 14:20:00"},
        {"keywordlist", "Boats;Sail", "", "[XMP-dc]        Subject", "[Boats,Sail]"},
        {"Headline", "Dawn", "", "[XMP-photoshop] Headline", "Dawn"},
        {"City", "Brest", "", "[XMP-photoshop] City", "Brest"},
    };
    const auto setAll = [&](bool emptied) {
        const AssetPtr<VersionAsset> version(
            dynamic_cast<VersionAsset *>(VersionAllocator::instance()->findAsset(master->versions().first()).asset()));
        ASSERT_FALSE(version.isNull());
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        QMutexLocker<AssetMutex> lock(settings->assetMutex());
        for (const auto &field : fields)
            settings->settings()->mainLayer()->options()->setString(QLatin1String(field.option), 0,
                                                                   QString::fromUtf8(emptied ? field.emptied : field.value));
    };
    setAll(false);
    ASSERT_EQ(runWriter(master->getID(), false), 0);
    QStringList tags = exiftoolTags(sidecar);
    for (const auto &field : fields) {
        SCOPED_TRACE(field.option);
        const QStringList lines = tags.filter(QLatin1String(field.tag) + u' ');
        ASSERT_EQ(lines.size(), 1) << tags.join(u'\n').toStdString();
        EXPECT_EQ(lines.first().section(QStringLiteral(": "), 1), QString::fromUtf8(field.shown));
    }
    setAll(true);
    ASSERT_EQ(runWriter(master->getID(), false), 0);
    tags = exiftoolTags(sidecar);
    for (const auto &field : fields)
        EXPECT_TRUE(tags.filter(QLatin1String(field.tag) + u' ').isEmpty()) << field.option << "\n"
                                                                             << tags.join(u'\n').toStdString();
}

} // namespace

// Export XMP chosen while another program holds the catalog list, and the run ends before the
// list is free: its queue row was only kept. The next start runs the kept write before anything
// else, and Export XMP's writer writes the standard sidecar, which exiftool reads with the
// version's title; the queue empties.
TEST_F(XmpWriterOnImagesTest, AnExportXmpKeptAtTheEndOfARunIsWrittenAfterTheNextStart)
{
    if (!lumoratest::haveTool("sqlite3"))
        GTEST_SKIP() << "sqlite3 not found";
    const AssetPtr<ImageMasterAsset> master = titledMaster();
    ASSERT_FALSE(master.isNull());
    const QString sidecar = pathOf(QStringLiteral("IMG.xmp"));
    ASSERT_FALSE(QFileInfo::exists(sidecar));
    struct BusyWaits
    {
        BusyWaits()
        {
            DbManager::busy()->setGiveUpAfter(std::chrono::milliseconds(200));
            DbManager::busy()->setAskPastLimit(true);
        }
        ~BusyWaits()
        {
            DbManager::busy()->setGiveUpAfter(MSqlQueryBusyHandler::kDefaultGiveUpAfter);
            DbManager::busy()->setAskPastLimit(false);
        }
    } waits;
    ListWriteBacklog &backlog = ListWriteBacklog::instance();
    ASSERT_TRUE(ListWriteBacklog::serves());
    ASSERT_EQ(backlog.kept(), 0);
    XmpExportTable &exports = *CatalogTables::instance().xmpExportTable();
    {
        lumoratest::OtherProcessLock other(DbManager::rootDb().path(), "BEGIN EXCLUSIVE;\n");
        lumoratest::ReleaseIfStuck watchdog(other);
        // What Export XMP does for the chosen pictures.
        EXPECT_TRUE(exports.addMasters({master->getID()}, db() == DbManager::tmpDb()));
        watchdog.returned();
        ASSERT_EQ(backlog.kept(), 1) << "the write waited for the file";
        EXPECT_FALSE(backlog.flush(std::chrono::milliseconds(50)));
        backlog.forget();
        other.release();
    }
    EXPECT_EQ(exports.countWaiting(), 0) << "the row reached the list in that run";

    ASSERT_EQ(backlog.replayKept(), 1);
    EXPECT_EQ(exports.countWaiting(), 1);
    XmpManager *writer = XmpManager::instanceStandard();
    writer->init();
    QElapsedTimer guard;
    guard.start();
    while (!(writer->isFinished() && QFileInfo::exists(sidecar)) && guard.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(QFileInfo::exists(sidecar)) << "Export XMP wrote no sidecar";
    EXPECT_EQ(QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"), {"-s3", "-XMP-dc:Title", sidecar})).trimmed(),
              QStringLiteral("Harbour at dawn"));
    EXPECT_TRUE(writer->isFinished());
    EXPECT_EQ(exports.count(), 0);
}
