// The version's writers on a temporary catalog with a TIFF master, through the real post
// pipeline: the mip levels of thumbnail and preview, the Thumb row read back with sqlite3 and
// decoded with djpeg, the version row written only for a new Thumb row, the preview cache file,
// a version without settings asset, a vanished image, a read-only cache folder, and a settings
// change during a settings write.

#include "CameraReader.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "FullDisk.h"
#include "LockedFolder.h"
#include "MessageCapture.h"
#include "NewSettingsTable.h"
#include "OriginalThumbAsset.h"
#include "PathAsset.h"
#include "ResourceManager.h"
#include "RendererTestSupport.h"
#include "SettingsAsset.h"
#include "ThumbnailCommits.h"
#include "VSettingsWriterAsset.h"
#include "VersionTable.h"
#include "VersionTestSupport.h"
#include "VersionWriterAsset.h"

#include "ICCManager.h"

#include <QDeadlineTimer>
#include <QDir>

#include <atomic>
#include <chrono>
#include <cmath>
#include <shared_mutex>
#include <thread>

namespace {

using namespace librarytest;

// The width and height djpeg reads from a JPEG; (0, 0) when it cannot.
QSize jpegSize(const QString &path)
{
    const QByteArray ppm = lumoratest::runTool(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), path});
    const QList<QByteArray> words = ppm.left(32).simplified().split(' ');
    return words.size() >= 3 ? QSize(words[1].toInt(), words[2].toInt()) : QSize();
}

TEST(VersionWriterAsset, MipLevelsOfThumbnailAndPreview)
{
    struct Case {
        int larger;
        int thumbnail;
    };
    for (const Case &c : {Case{6000, 4}, Case{512, 0}, Case{513, 1}, Case{1024, 1}, Case{1026, 2}, Case{100000, 4}})
        EXPECT_EQ(VersionWriterAsset::thumbnailMip(c.larger), c.thumbnail) << c.larger;
    const auto halving = [](int width) { return [width](int mip) { return width >> mip; }; };
    EXPECT_EQ(VersionWriterAsset::previewMip(halving(6000)), 2);
    EXPECT_EQ(VersionWriterAsset::previewMip(halving(2048)), 2);
    EXPECT_EQ(VersionWriterAsset::previewMip(halving(2047)), 1);
    EXPECT_EQ(VersionWriterAsset::previewMip(halving(800)), 0);
}

// The library's own children of a version (writers, renderers), not the version tests' doubles.
class VersionWriterTest : public MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        pipetest::ensureWorkers();
    }

    AssetPtr<VersionAsset> versionOf(const QString &name)
    {
        const AssetPtr<ImageMasterAsset> master = importedMaster(name);
        if (master.isNull())
            return AssetPtr<VersionAsset>();
        const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
        const DbID id = master->createVersion(settings, DbID());
        EXPECT_TRUE(id.isValid());
        return AssetPtr<VersionAsset>(dynamic_cast<VersionAsset *>(VersionAllocator::instance()->findAsset(id).asset()));
    }

    // A version of a 1200 x 800 TIFF: thumbnail at mip 2 (300 x 200), preview at mip 1 (600 x 400).
    AssetPtr<VersionAsset> tiffVersion(const QString &name)
    {
        EXPECT_TRUE(rendertest::writeTiff(pathOf(name), rendertest::patternImage(1200, 800, 8)));
        const AssetPtr<VersionAsset> version = versionOf(name);
        if (version.isNull())
            return version;
        // The version fixture stores the size the reader learnt from the file's metadata.
        const AssetPtr<ImageMasterAsset> master = version->imageMaster();
        EXPECT_EQ(master->mipSize(0), QSize(1200, 800));
        makePrincipal(*master.get(), version->getID());
        return version;
    }

    // A version of a 1200 x 800 JPEG of one colour, its master's principal, with the master's
    // quick thumbnail loaded as the browser shows it (held here while the test lasts).
    struct ShownVersion
    {
        AssetPtr<VersionAsset> version;
        AssetPtr<ImageMasterAsset> master;
        AssetPtr<OriginalThumbAsset> quick;
    };
    ShownVersion shownJpegVersion(const QString &name, Qt::GlobalColor colour)
    {
        QImage image(1200, 800, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(pathOf(name), "JPG"));
        ShownVersion shown;
        shown.version = versionOf(name);
        if (shown.version.isNull())
            return shown;
        shown.master = shown.version->imageMaster();
        makePrincipal(*shown.master.get(), shown.version->getID());
        shown.quick = AssetPtr<OriginalThumbAsset>(shown.master->originalThumbAsset());
        EXPECT_EQ(waitFor(BaseAssetPtr(shown.quick.get())), 0);
        return shown;
    }

    // Runs the version's writer for a dirty version; the error it ends with.
    int write(const AssetPtr<VersionAsset> &version)
    {
        version->setDirty(true);
        return waitFor(version->versionWriterAsset());
    }

    QString previewFile(const AssetPtr<VersionAsset> &version)
    {
        const AssetPtr<PathAsset> node(folderNode());
        EXPECT_EQ(waitFor(BaseAssetPtr(node.get())), 0);
        PathReadLocker read(PathAsset::rwLock());
        return version->getPreviewFileName(node).qstring();
    }

    // The thumbnail row's bytes as sqlite3 reads them, saved to a file; its path.
    QString thumbFromCatalog(const DbID &thumb, const QString &name)
    {
        const QString out = pathOf(name);
        lumoratest::cli(m_catalog.file("thumbs"),
                        QStringLiteral("SELECT writefile('%1', thumb) FROM Thumb WHERE id = %2;").arg(out).arg(thumb.id()));
        return out;
    }

    int thumbRows() { return lumoratest::cli(m_catalog.file("thumbs"), QStringLiteral("SELECT count(*) FROM Thumb;")).toInt(); }

    VersionTableItem storedRow(const AssetPtr<VersionAsset> &version)
    {
        VersionTableItem row;
        row.setID(version->getID());
        EXPECT_TRUE(CatalogTables::instance().versionTable()->getItem(row));
        return row;
    }
};

// A new Thumb row is written with the version row; a second write replaces the row's bytes and
// leaves the version row alone. The preview file decodes at the preview size.
TEST_F(VersionWriterTest, WritesThumbnailRowAndPreviewFile)
{
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("shot.tif"));
    ASSERT_FALSE(version.isNull());
    ASSERT_FALSE(version->getThumbID().isValid());

    ASSERT_EQ(write(version), 0);
    EXPECT_FALSE(version->getDirty());
    const DbID thumb = version->getThumbID();
    ASSERT_TRUE(thumb.isValid());
    EXPECT_EQ(storedRow(version).getThumbID(), thumb);
    EXPECT_EQ(thumbRows(), 1);
    EXPECT_EQ(jpegSize(thumbFromCatalog(thumb, QStringLiteral("thumb1.jpg"))), QSize(300, 200));
    const QString preview = previewFile(version);
    EXPECT_EQ(jpegSize(preview), QSize(600, 400));

    // Renamed in memory only: a rewrite of the version row would store the name.
    const MString stored = storedRow(version).getName();
    VersionTableItem row = version->vti();
    row.setName(MString(QStringLiteral("not stored")));
    version->setVTI(row);
    QFile::remove(preview);
    ASSERT_EQ(write(version), 0);
    EXPECT_EQ(version->getThumbID(), thumb);
    EXPECT_EQ(thumbRows(), 1);
    EXPECT_EQ(storedRow(version).getName(), stored);
    EXPECT_EQ(jpegSize(thumbFromCatalog(thumb, QStringLiteral("thumb2.jpg"))), QSize(300, 200));
    EXPECT_EQ(jpegSize(preview), QSize(600, 400));

    // Both carry the working space's profile, which their pixels are in.
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not found";
    const auto description = [](const QString &path) {
        return lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-ICC_Profile:ProfileDescription"), path})
            .trimmed();
    };
    MString workingPath;
    ICCManager::getProfileFullPathName(ICCManager::workingSpace(0), workingPath);
    const QString copy = pathOf(QStringLiteral("working.icc"));
    // A copy: the built-in profile may sit in the resources, where exiftool cannot read it.
    ASSERT_TRUE(QFile::copy(workingPath.qstring(), copy)) << workingPath.qstring().toStdString();
    const QByteArray expected = description(copy);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(description(thumbFromCatalog(thumb, QStringLiteral("thumb3.jpg"))), expected);
    EXPECT_EQ(description(preview), expected);

    // The thumbnail the catalog keeps for every version is coded tight: chroma 2 x 2, and the
    // preset Huffman tables of its sampling, which code the same coefficients as the standard
    // tables do (jpegtran's plain coding decodes to the same pixels). The preview keeps its full
    // chroma, with the preset tables of that sampling.
    const auto sampling = [](const QString &path) {
        return lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-n"), QStringLiteral("-YCbCrSubSampling"), path})
            .trimmed();
    };
    const QString kept = thumbFromCatalog(thumb, QStringLiteral("thumb4.jpg"));
    EXPECT_EQ(sampling(kept), QByteArray("2 2"));
    EXPECT_EQ(sampling(preview), QByteArray("1 1"));
    for (const char *tool : {"jpegtran", "djpeg"})
        if (!lumoratest::haveTool(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " not found";
    for (const QString &path : {kept, preview}) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QByteArray standard =
            lumoratest::spawnTool(QStringLiteral("jpegtran"), {QStringLiteral("-copy"), QStringLiteral("none")}, bytes).out;
        ASSERT_FALSE(standard.isEmpty());
        const lumoratest::ToolResult decoded = lumoratest::spawnTool(QStringLiteral("djpeg"), {QStringLiteral("-ppm")}, bytes);
        EXPECT_TRUE(decoded.err.isEmpty()) << decoded.err.toStdString();
        EXPECT_EQ(decoded.out, lumoratest::spawnTool(QStringLiteral("djpeg"), {QStringLiteral("-ppm")}, standard).out);
    }
}

// The thumbnail is the preview reduced: each of its pixels the mean of a block of the preview's
// (2 x 2 here, one level deeper; in linear light, which on these smooth ramps lies within a tenth
// of a level of the codes' own mean), the preview's last line or column beyond whole blocks dropped
// as a mip level's size rounds down; at one level the thumbnail is the preview. Both are decoded
// with djpeg and the blocks averaged here; on a smooth picture the two encodes at quality 90 move
// the mean by well under a level and single samples (blue, through the chroma tables) by up to 5.
TEST_F(VersionWriterTest, TheThumbnailIsThePreviewReduced)
{
    if (!lumoratest::haveTool(QStringLiteral("djpeg")))
        GTEST_SKIP() << "djpeg not found";
    struct Case {
        int width;
        int height;
        QSize preview;
        QSize thumbnail;
    };
    const Case cases[] = {
        {1200, 800, QSize(600, 400), QSize(300, 200)},
        {1201, 803, QSize(600, 401), QSize(300, 200)},
        {500, 300, QSize(500, 300), QSize(500, 300)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        // Smooth ramps in three directions, so that the encoder's error stays small.
        rendertest::RgbImage image{c.width, c.height, 1, {}};
        image.samples.resize(std::size_t(c.width) * std::size_t(c.height) * 3);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                quint16 *p = &image.samples[(std::size_t(y) * std::size_t(c.width) + std::size_t(x)) * 3];
                p[0] = quint16(30 + 190 * x / c.width);
                p[1] = quint16(220 - 180 * y / c.height);
                p[2] = quint16(40 + 90 * (x + y) / (c.width + c.height));
            }
        const QString name = QStringLiteral("ramp%1.tif").arg(c.width);
        ASSERT_TRUE(rendertest::writeTiff(pathOf(name), image));
        const AssetPtr<VersionAsset> version = versionOf(name);
        ASSERT_FALSE(version.isNull());
        makePrincipal(*version->imageMaster().get(), version->getID());
        // The writers write side by side, apart from the one IO thread.
        EXPECT_EQ(version->versionWriterAsset()->resource(), ResourceManager::cacheWriting());
        ASSERT_EQ(write(version), 0);
        ASSERT_TRUE(version->getThumbID().isValid());
        const QString thumbPath = thumbFromCatalog(version->getThumbID(), QStringLiteral("reduced%1.jpg").arg(c.width));
        const rendertest::RgbImage preview = rendertest::djpegDecode(previewFile(version));
        const rendertest::RgbImage thumb = rendertest::djpegDecode(thumbPath);
        ASSERT_EQ(QSize(preview.width, preview.height), c.preview);
        ASSERT_EQ(QSize(thumb.width, thumb.height), c.thumbnail);
        const int block = preview.width / thumb.width;
        double sum = 0;
        double worst = 0;
        for (int y = 0; y < thumb.height; ++y)
            for (int x = 0; x < thumb.width; ++x)
                for (int k = 0; k < 3; ++k) {
                    double mean = 0;
                    for (int j = 0; j < block; ++j)
                        for (int i = 0; i < block; ++i)
                            mean += preview.at(x * block + i, y * block + j, k);
                    mean /= block * block;
                    const double difference = std::abs(mean - thumb.at(x, y, k));
                    sum += difference;
                    worst = std::max(worst, difference);
                }
        EXPECT_LE(sum / (double(thumb.width) * thumb.height * 3), 1.0);
        EXPECT_LE(worst, 6.0);
        // Whether reduced or the preview itself, the thumbnail the catalog keeps is coded as
        // thumbnails are: chroma 2 x 2.
        if (lumoratest::haveTool(QStringLiteral("exiftool"))) {
            EXPECT_EQ(lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-n"),
                                                                       QStringLiteral("-YCbCrSubSampling"), thumbPath})
                          .trimmed(),
                      QByteArray("2 2"));
        }
    }
}

// A version whose own thumbnail row is gone (flagged here) gets a new row that its row names,
// rather than keeping a name that shows nothing; the flagged row is left to the purge.
TEST_F(VersionWriterTest, AVersionWhoseThumbnailRowIsGoneGetsANewOne)
{
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("lost.tif"));
    ASSERT_FALSE(version.isNull());
    ASSERT_EQ(write(version), 0);
    const DbID lost = version->getThumbID();
    ASSERT_TRUE(lost.isValid());
    lumoratest::cli(m_catalog.file("thumbs"), QStringLiteral("UPDATE Thumb SET remove = 1 WHERE id = %1;").arg(lost.id()));

    ASSERT_EQ(write(version), 0);
    const DbID made = version->getThumbID();
    ASSERT_TRUE(made.isValid());
    EXPECT_NE(made, lost);
    EXPECT_EQ(storedRow(version).getThumbID(), made);
    EXPECT_EQ(jpegSize(thumbFromCatalog(made, QStringLiteral("made.jpg"))), QSize(300, 200));
    EXPECT_EQ(lumoratest::cli(m_catalog.file("thumbs"), QStringLiteral("SELECT group_concat(id || ':' || remove) FROM "
                                                                       "(SELECT id, remove FROM Thumb ORDER BY id);")),
              QStringLiteral("%1:1,%2:0").arg(lost.id()).arg(made.id()));
}

// The master's quick thumbnail serves its versions until each has its own: the first written of
// two leaves it, the second's takes it, and the thumbs file then holds one thumbnail per version
// (sqlite3). Needed again, it comes from the file, and is stored once a version lacks its own.
TEST_F(VersionWriterTest, TheQuickThumbnailGoesOnceEveryVersionHasItsOwn)
{
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(pathOf(QStringLiteral("quick.jpg")), "JPG"));
    const AssetPtr<VersionAsset> first = versionOf(QStringLiteral("quick.jpg"));
    ASSERT_FALSE(first.isNull());
    const AssetPtr<ImageMasterAsset> master = first->imageMaster();
    makePrincipal(*master.get(), first->getID());
    const auto newVersion = [&] {
        const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
        const DbID id = master->createVersion(settings, DbID());
        EXPECT_TRUE(id.isValid());
        return AssetPtr<VersionAsset>(dynamic_cast<VersionAsset *>(VersionAllocator::instance()->findAsset(id).asset()));
    };
    const AssetPtr<VersionAsset> second = newVersion();
    ASSERT_FALSE(second.isNull());
    const QString base = m_catalog.file("base");
    const QString thumbs = m_catalog.file("thumbs");
    const QString masterThumb = QStringLiteral("SELECT thumbID FROM Master WHERE id = %1;").arg(master->getID().id());
    const QString versionThumbs =
        QStringLiteral("SELECT group_concat(thumbID) FROM (SELECT thumbID FROM Version WHERE masterID = %1 AND thumbID > 0 "
                       "ORDER BY thumbID);")
            .arg(master->getID().id());
    const QString storedThumbs = QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM Thumb ORDER BY id);");

    const AssetPtr<OriginalThumbAsset> shown(master->originalThumbAsset());
    ASSERT_EQ(waitFor(BaseAssetPtr(shown.get())), 0);
    const QString quick = lumoratest::cli(base, masterThumb);
    ASSERT_NE(quick.toInt(), 0);
    EXPECT_EQ(lumoratest::cli(thumbs, storedThumbs), quick);

    ASSERT_EQ(write(first), 0);
    EXPECT_EQ(lumoratest::cli(base, masterThumb), quick) << "the second version still shows it";
    EXPECT_EQ(thumbRows(), 2);
    ASSERT_EQ(write(second), 0);
    EXPECT_EQ(lumoratest::cli(base, masterThumb).toInt(), 0);
    EXPECT_FALSE(master->getEThumb().isValid());
    EXPECT_EQ(lumoratest::cli(base, versionThumbs).split(u',').size(), 2);
    EXPECT_EQ(lumoratest::cli(thumbs, storedThumbs), lumoratest::cli(base, versionThumbs));
    EXPECT_TRUE(shown->valid()) << "the bytes on show stay";

    AssetPtr<OriginalThumbAsset> again(new OriginalThumbAsset(master));
    ASSERT_EQ(waitFor(BaseAssetPtr(again.get())), 0);
    EXPECT_TRUE(again->valid());
    EXPECT_EQ(thumbRows(), 2) << "no version needs a copy";

    const AssetPtr<VersionAsset> third = newVersion();
    ASSERT_FALSE(third.isNull());
    AssetPtr<OriginalThumbAsset> forThird(new OriginalThumbAsset(master));
    ASSERT_EQ(waitFor(BaseAssetPtr(forThird.get())), 0);
    EXPECT_EQ(thumbRows(), 3);
    const QString stored = lumoratest::cli(base, masterThumb);
    EXPECT_NE(stored.toInt(), 0);
    EXPECT_EQ(stored, QString::number(master->getEThumb().id()));
}

// A thumbnail's rows are one transaction with the quick thumbnail's release: when the version's
// row cannot name its new thumbnail (a trigger of sqlite3's refuses the update), the new Thumb
// row is not kept and the master still names its quick thumbnail, which the version still
// needs. The write fails and leaves the version dirty, so that its next run, asked for nothing
// more, stores the thumbnail, with the catalog writable again, and lets the quick one go.
TEST_F(VersionWriterTest, AVersionRowThatCannotBeWrittenKeepsTheQuickThumbnail)
{
    const ShownVersion shown = shownJpegVersion(QStringLiteral("refused.jpg"), Qt::darkYellow);
    ASSERT_FALSE(shown.version.isNull());
    ASSERT_FALSE(HasFailure());
    const AssetPtr<VersionAsset> &version = shown.version;
    const AssetPtr<ImageMasterAsset> &master = shown.master;
    const QString base = m_catalog.file("base");
    const QString thumbs = m_catalog.file("thumbs");
    const QString masterThumb = QStringLiteral("SELECT thumbID FROM Master WHERE id = %1;").arg(master->getID().id());
    const QString versionThumb = QStringLiteral("SELECT ifnull(thumbID, 0) FROM Version WHERE id = %1;").arg(version->getID().id());
    const QString storedThumbs = QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM Thumb ORDER BY id);");
    const QString quick = lumoratest::cli(base, masterThumb);
    ASSERT_NE(quick.toInt(), 0);

    lumoratest::cli(base, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Version BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    EXPECT_EQ(write(version), VersionWriterAsset::kThumbnailNotStored);
    EXPECT_TRUE(version->getDirty()) << "a failed thumbnail is written again";
    EXPECT_EQ(lumoratest::cli(thumbs, storedThumbs), quick) << "no row is left for the thumbnail";
    EXPECT_EQ(lumoratest::cli(base, masterThumb), quick);
    EXPECT_EQ(lumoratest::cli(base, versionThumb).toInt(), 0);
    EXPECT_FALSE(version->getThumbID().isValid());
    EXPECT_EQ(master->getEThumb().id(), quick.toULongLong());

    lumoratest::cli(base, QStringLiteral("DROP TRIGGER refuse;"));
    // Not made dirty again: the failed write left it so.
    ASSERT_EQ(waitFor(version->versionWriterAsset()), 0);
    EXPECT_FALSE(version->getDirty());
    const QString made = lumoratest::cli(base, versionThumb);
    EXPECT_NE(made.toInt(), 0);
    EXPECT_NE(made, quick);
    EXPECT_EQ(lumoratest::cli(thumbs, storedThumbs), made);
    EXPECT_EQ(lumoratest::cli(base, masterThumb).toInt(), 0);
    EXPECT_EQ(version->getThumbID().id(), made.toULongLong());
    EXPECT_FALSE(master->getEThumb().isValid());
}

// While the quick thumbnail's lock is held elsewhere (an import storing a copy inside its own
// transaction holds the catalog and then takes it), the writer does not wait for it with the
// catalog held: the version's thumbnail is committed while the lock is still held (sqlite3 sees
// the version's row name it, the master still naming its quick one), and the quick thumbnail is
// let go once the lock is free.
TEST_F(VersionWriterTest, AQuickThumbnailLockedElsewhereIsLetGoAfterTheThumbnailIsStored)
{
    const ShownVersion shown = shownJpegVersion(QStringLiteral("locked.jpg"), Qt::darkMagenta);
    ASSERT_FALSE(shown.version.isNull());
    ASSERT_FALSE(HasFailure());
    const AssetPtr<VersionAsset> &version = shown.version;
    const AssetPtr<ImageMasterAsset> &master = shown.master;
    const QString base = m_catalog.file("base");
    const QString state = QStringLiteral("SELECT ifnull(V.thumbID, 0) || ',' || ifnull(M.thumbID, 0) FROM Version V JOIN Master M "
                                         "ON M.id = V.masterID WHERE V.id = %1;")
                              .arg(version->getID().id());
    const QString quick = lumoratest::cli(base, QStringLiteral("SELECT thumbID FROM Master WHERE id = %1;").arg(master->getID().id()));
    ASSERT_NE(quick.toInt(), 0);

    std::atomic<bool> locked{false};
    QString seenWhileLocked;
    std::thread holder([&] {
        std::lock_guard<AssetMutex> lock(*shown.quick->assetMutex());
        locked = true;
        // Until the thumbnail is committed, or long past any write's time.
        for (int i = 0; i < 400; ++i) {
            seenWhileLocked = lumoratest::cli(base, state);
            if (!seenWhileLocked.startsWith(QStringLiteral("0,")))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    while (!locked)
        std::this_thread::yield();
    EXPECT_EQ(write(version), 0);
    holder.join();
    const QStringList seen = seenWhileLocked.split(u',');
    ASSERT_EQ(seen.size(), 2);
    EXPECT_NE(seen[0].toInt(), 0) << "the thumbnail was committed while the quick one was locked";
    EXPECT_EQ(seen[1], quick);
    EXPECT_EQ(lumoratest::cli(base, state), seen[0] + QStringLiteral(",0"));
    EXPECT_FALSE(master->getEThumb().isValid());
    EXPECT_EQ(thumbRows(), 1);
}

// Writers storing thumbnails at once share one transaction: with the commits held back while
// three writers hand their thumbnails in, the three are committed by one transaction
// (sqlite3 sees each version name a row of its own and each master's quick thumbnail let go).
// When one of them is refused (a trigger of sqlite3's on that version's row), the others are
// committed all the same and the refused one is left as it was, its version dirty.
TEST_F(VersionWriterTest, ThumbnailsStoredAtOnceShareOneTransactionAndARefusedOneCostsTheOthersNothing)
{
    const QString base = m_catalog.file("base");
    const QString thumbs = m_catalog.file("thumbs");
    ThumbnailCommits &commits = ThumbnailCommits::instance();
    for (const bool refuseOne : {false, true}) {
        SCOPED_TRACE(refuseOne ? "one refused" : "all stored");
        std::vector<ShownVersion> shown;
        for (const Qt::GlobalColor colour : {Qt::red, Qt::green, Qt::blue}) {
            shown.push_back(shownJpegVersion(QStringLiteral("together%1_%2.jpg").arg(refuseOne).arg(int(colour)), colour));
            ASSERT_FALSE(shown.back().version.isNull());
        }
        ASSERT_FALSE(HasFailure());
        const AssetPtr<VersionAsset> &refused = shown[1].version;
        if (refuseOne)
            lumoratest::cli(base, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Version WHEN OLD.id = %1 "
                                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                                      .arg(refused->getID().id()));
        const int transactions = commits.transactions();
        const int sets = commits.sets();
        std::vector<int> results(shown.size(), -1);
        std::vector<std::thread> writers;
        commits.holdForTests(true);
        for (std::size_t i = 0; i < shown.size(); ++i)
            writers.emplace_back([&, i] { results[i] = write(shown[i].version); });
        QDeadlineTimer deadline(30000);
        while (commits.waiting() < int(shown.size()) && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(commits.waiting(), int(shown.size())) << "the writers did not all hand their thumbnails in";
        commits.holdForTests(false);
        for (std::thread &writer : writers)
            writer.join();
        if (refuseOne)
            lumoratest::cli(base, QStringLiteral("DROP TRIGGER refuse;"));

        for (std::size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(i);
            const ShownVersion &one = shown[i];
            const bool isRefused = refuseOne && one.version == refused;
            const QString versionThumb =
                lumoratest::cli(base, QStringLiteral("SELECT ifnull(thumbID, 0) FROM Version WHERE id = %1;").arg(one.version->getID().id()));
            const QString masterThumb =
                lumoratest::cli(base, QStringLiteral("SELECT ifnull(thumbID, 0) FROM Master WHERE id = %1;").arg(one.master->getID().id()));
            if (isRefused) {
                EXPECT_EQ(results[i], VersionWriterAsset::kThumbnailNotStored);
                EXPECT_TRUE(one.version->getDirty());
                EXPECT_EQ(versionThumb.toInt(), 0);
                EXPECT_NE(masterThumb.toInt(), 0) << "the quick thumbnail still serves the version";
                EXPECT_EQ(one.master->getEThumb().id(), masterThumb.toULongLong());
                continue;
            }
            EXPECT_EQ(results[i], 0);
            EXPECT_FALSE(one.version->getDirty());
            EXPECT_NE(versionThumb.toInt(), 0);
            EXPECT_EQ(one.version->getThumbID().id(), versionThumb.toULongLong());
            EXPECT_EQ(lumoratest::cli(thumbs, QStringLiteral("SELECT count(*) FROM Thumb WHERE id = %1;").arg(versionThumb)).toInt(), 1);
            EXPECT_EQ(masterThumb.toInt(), 0);
            EXPECT_FALSE(one.master->getEThumb().isValid());
        }
        if (refuseOne) {
            // Tried together, rolled back, then each alone: the two that took are committed.
            EXPECT_EQ(commits.sets() - sets, 2);
        } else {
            EXPECT_EQ(commits.transactions() - transactions, 1);
            EXPECT_EQ(commits.sets() - sets, 3);
        }
    }
}

// A version without settings asset is still written, after "No Sa!!!".
class NoSettingsVersion : public VersionAsset
{
public:
    using VersionAsset::VersionAsset;
    AssetPtr<SettingsAsset> settingsAsset() override { return AssetPtr<SettingsAsset>(); }
};

TEST_F(VersionWriterTest, WritesAVersionWithoutSettingsAsset)
{
    const auto standard = CatalogObjectMakers::installed().version;
    CatalogObjectMakers::installed().version = [](const BaseAssetPtr &master, const VersionTableItem &row) -> Asset * {
        auto *version = new NoSettingsVersion(AssetPtr<ImageMasterAsset>(dynamic_cast<ImageMasterAsset *>(master.asset())));
        version->setVTI(row);
        return version;
    };
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("bare.tif"));
    CatalogObjectMakers::installed().version = standard;
    ASSERT_FALSE(version.isNull());
    ASSERT_NE(dynamic_cast<NoSettingsVersion *>(version.get()), nullptr);
    lumoratest::MessageCapture messages;
    ASSERT_EQ(write(version), 0);
    EXPECT_TRUE(messages.contains(QStringLiteral("No Sa!!!")));
    EXPECT_TRUE(version->getThumbID().isValid());
    EXPECT_EQ(jpegSize(previewFile(version)), QSize(600, 400));
}

// An image that is gone: error 1 and nothing written.
TEST_F(VersionWriterTest, AVanishedImageWritesNothing)
{
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("gone.tif"));
    ASSERT_FALSE(version.isNull());
    // A hint reruns only an idle master (a running one is not told), and a valid master's rerun is
    // not waited for: the master's own runs end first, then the hint's run, then the writer starts.
    const AssetPtr<ImageMasterAsset> master = version->imageMaster();
    const auto settle = [&] {
        for (int i = 0; i < 10000 && master->isActive(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !master->isActive();
    };
    ASSERT_TRUE(settle());
    ASSERT_TRUE(QFile::remove(pathOf(QStringLiteral("gone.tif"))));
    master->fileExistsHint(false);
    ASSERT_TRUE(settle());
    ASSERT_FALSE(master->fileExists());
    EXPECT_EQ(write(version), 1);
    EXPECT_TRUE(version->getDirty());
    EXPECT_FALSE(version->getThumbID().isValid());
    EXPECT_EQ(thumbRows(), 0);
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/.cache.noindex")) && QFileInfo::exists(previewFile(version)));
}

// A cache folder that cannot be written: logged with the path, the old file kept, the thumbnail
// stored and the version clean.
TEST_F(VersionWriterTest, AReadOnlyCacheFolderStillStoresTheThumbnail)
{
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("locked.tif"));
    ASSERT_FALSE(version.isNull());
    const QString preview = previewFile(version);
    lumoratest::writeBytes(preview, "old preview");
    lumoratest::LockedFolder locked(QFileInfo(preview).absolutePath());
    if (!locked.locked())
        GTEST_SKIP() << "the folder cannot be made read-only here";
    lumoratest::MessageCapture messages;
    ASSERT_EQ(write(version), 0);
    EXPECT_FALSE(version->getDirty());
    EXPECT_TRUE(version->getThumbID().isValid());
    EXPECT_TRUE(messages.contains(QStringLiteral("The preview file ") + preview));
    EXPECT_EQ(rendertest::readFile(preview), QByteArray("old preview"));
}

// A full disk under the cache folder: the preview write fails with the system's reason, logged with
// the path, and the old preview keeps its bytes.
TEST_F(VersionWriterTest, AFullDiskKeepsTheOldPreview)
{
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("full.tif"));
    ASSERT_FALSE(version.isNull());
    const QString preview = previewFile(version);
    QDir().mkpath(QFileInfo(preview).absolutePath());
    lumoratest::FullDisk disk(QFileInfo(preview).absolutePath(), 32);
    LUMORA_REQUIRE_FULL_DISK(disk);
    lumoratest::expectRefusedWhenFull(disk, QFileInfo(preview).fileName(), "old preview",
                                      [&](const QString &, QString &error) {
                                          lumoratest::MessageCapture messages;
                                          EXPECT_EQ(write(version), 0);
                                          const QString expected = QStringLiteral("The preview file %1 was not written: ")
                                                                       .arg(preview);
                                          for (const QString &line : messages.lines()) {
                                              if (line.startsWith(expected))
                                                  error = line.mid(expected.size());
                                          }
                                          EXPECT_TRUE(error.contains(QStringLiteral("space"))) << error.toStdString();
                                          return error.isEmpty();
                                      });
}

// A settings change while the settings are being written: the run does not end valid, and the
// next run does.
TEST_F(VersionWriterTest, ASettingsChangeDuringASettingsWriteRunsItAgain)
{
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("settings.tif"));
    ASSERT_FALSE(version.isNull());
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    ASSERT_EQ(waitFor(BaseAssetPtr(settings.get())), 0);
    const BaseAssetPtr writer = version->vSettingsWriterAsset();
    auto *control = dynamic_cast<VSettingsWriterAsset *>(writer.asset());
    ASSERT_NE(control, nullptr);

    int error = -1;
    {
        QMutexLocker<AssetMutex> settingsLock(settings->assetMutex());
        std::thread run([&] { error = waitFor(writer); });
        // The writer's run has begun once it holds the settings asset's wait-list lock, asking
        // whether the asset is valid, which needs the mutex held here.
        TMMutex &waitLock = *settings->waitList()->lock();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            if (!waitLock.tryLock())
                break;
            waitLock.unlock();
            std::this_thread::yield();
        }
        control->setDoOver(true);
        settingsLock.unlock();
        run.join();
    }
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(writer->valid());
    EXPECT_EQ(waitFor(writer), 0);
    EXPECT_TRUE(writer->valid());
}

} // namespace
