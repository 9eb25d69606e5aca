// The JPEGs embedded in an image file: the thumbnail stored once in the catalog (against exiftool's
// EXIF thumbnail and read back with sqlite3) and taken from there afterwards, the preview in its
// place, the failures and their log lines, runInline; the embedded preview.

#include "ThumbJpegTestSupport.h"

#include "MessageCapture.h"
#include "ThumbTable.h"

#include <gtest/gtest.h>

using namespace librarytest;

namespace {

class OriginalThumbTest : public ThumbJpegTest
{
protected:
    static AssetPtr<OriginalThumbAsset> thumbOf(const AssetPtr<ImageMasterAsset> &master)
    {
        return AssetPtr<OriginalThumbAsset>(master->originalThumbAsset());
    }
    int thumbRows() { return sql("thumbs", QStringLiteral("SELECT count(*) FROM Thumb")).toInt(); }
    QString masterThumbID(const AssetPtr<ImageMasterAsset> &master)
    {
        return sql("base", QStringLiteral("SELECT thumbID FROM Master WHERE id = %1").arg(master->getID().id()));
    }
};

} // namespace

// The EXIF thumbnail goes into the Thumb table once, byte for byte exiftool's, and the master's
// row names it; a later asset of the master takes the catalog's copy and asks the reader nothing.
TEST_F(OriginalThumbTest, TheEmbeddedThumbnailIsStoredOnceAndReadBack)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not found";
    const QString source = corpus("Canon_EOS5D-MIII__K6A7946.JPG");
    const QByteArray expected =
        lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-ThumbnailImage"), source});
    ASSERT_FALSE(expected.isEmpty());
    const AssetPtr<ImageMasterAsset> master = loadedMaster(QStringLiteral("canon.thjpg"), source);
    ASSERT_FALSE(master.isNull());
    const int rowsBefore = thumbRows();

    const AssetPtr<OriginalThumbAsset> thumb = thumbOf(master);
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb->caption(), QStringLiteral("OriginalThumb"));
    ASSERT_EQ(waitFor(BaseAssetPtr(thumb.get())), 0);
    EXPECT_TRUE(thumb->valid());
    EXPECT_EQ(bytesOf(*thumb.get()), expected);
    EXPECT_EQ(CountingJpegReader::s_thumbAsks.load(), 1);
    EXPECT_EQ(CountingJpegReader::s_previewAsks.load(), 0);
    EXPECT_EQ(thumbRows(), rowsBefore + 1);
    const QString id = masterThumbID(master);
    EXPECT_EQ(id, QString::number(master->getEThumb().id()));
    EXPECT_EQ(sql("thumbs", QStringLiteral("SELECT hex(thumb) FROM Thumb WHERE id = %1").arg(id)),
              QString::fromLatin1(expected.toHex().toUpper()));

    // A new asset of the master, as after a restart: the catalog's copy, nothing asked, nothing
    // written.
    AssetPtr<OriginalThumbAsset> again(new OriginalThumbAsset(master));
    ASSERT_EQ(waitFor(BaseAssetPtr(again.get())), 0);
    EXPECT_EQ(bytesOf(*again.get()), expected);
    EXPECT_EQ(CountingJpegReader::s_thumbAsks.load(), 1);
    EXPECT_EQ(CountingJpegReader::s_previewAsks.load(), 0);
    EXPECT_EQ(thumbRows(), rowsBefore + 1);
    AssetPtr<OriginalThumbAsset> inline_(new OriginalThumbAsset(master));
    EXPECT_EQ(inline_->runInline(), 0);
    EXPECT_EQ(bytesOf(*inline_.get()), expected);
    EXPECT_EQ(CountingJpegReader::s_thumbAsks.load(), 1);
}

// The catalog's copy removed: a new extraction, a new row and a new id on the master.
TEST_F(OriginalThumbTest, ARemovedCatalogCopyIsExtractedAgain)
{
    const AssetPtr<ImageMasterAsset> master =
        loadedMaster(QStringLiteral("nikon.thjpg"), corpus("Nikon_D90_DSC_0011.JPG"));
    ASSERT_FALSE(master.isNull());
    ASSERT_EQ(waitFor(BaseAssetPtr(thumbOf(master).get())), 0);
    const DbID first = master->getEThumb();
    ASSERT_TRUE(first.isValid());
    sql("thumbs", QStringLiteral("UPDATE Thumb SET remove = 1 WHERE id = %1").arg(first.id()));
    AssetPtr<OriginalThumbAsset> again(new OriginalThumbAsset(master));
    ASSERT_EQ(waitFor(BaseAssetPtr(again.get())), 0);
    EXPECT_EQ(CountingJpegReader::s_thumbAsks.load(), 2);
    EXPECT_NE(master->getEThumb(), first);
    EXPECT_EQ(masterThumbID(master), QString::number(master->getEThumb().id()));
}

// A reader without a thumbnail: the whole preview is the thumbnail and is what the catalog keeps.
// With neither, error 1 with its log line, nothing stored; runInline then answers 0 unloaded.
TEST_F(OriginalThumbTest, ThePreviewStandsInAndNeitherFails)
{
    const QString source = corpus("Kodak_DC210_DCIMAGES_DCP15614.JPG");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();

    CountingJpegReader::resetCounts(false, true);
    const AssetPtr<ImageMasterAsset> master = loadedMaster(QStringLiteral("kodak.thjpg"), source);
    ASSERT_FALSE(master.isNull());
    const AssetPtr<OriginalThumbAsset> thumb = thumbOf(master);
    ASSERT_EQ(waitFor(BaseAssetPtr(thumb.get())), 0);
    EXPECT_EQ(bytesOf(*thumb.get()), whole);
    EXPECT_EQ(CountingJpegReader::s_previewAsks.load(), 1);
    EXPECT_EQ(sql("thumbs", QStringLiteral("SELECT length(thumb) FROM Thumb WHERE id = %1").arg(master->getEThumb().id())),
              QString::number(whole.size()));

    CountingJpegReader::resetCounts(false, false);
    const AssetPtr<ImageMasterAsset> bare = loadedMaster(QStringLiteral("bare.thjpg"), source);
    ASSERT_FALSE(bare.isNull());
    const int rowsBefore = thumbRows();
    const AssetPtr<OriginalThumbAsset> failing = thumbOf(bare);
    {
        lumoratest::MessageCapture log;
        EXPECT_EQ(waitFor(BaseAssetPtr(failing.get())), 1);
        EXPECT_TRUE(log.lines().contains(QStringLiteral("OriginalThumbAsset::run() - problem extracting jpeg preview")))
            << log.lines().join(u'\n').toStdString();
    }
    EXPECT_FALSE(failing->valid());
    EXPECT_FALSE(bare->getEThumb().isValid());
    AssetPtr<OriginalThumbAsset> inline_(new OriginalThumbAsset(bare));
    EXPECT_EQ(inline_->runInline(), 0);
    EXPECT_FALSE(inline_->valid());
    EXPECT_EQ(thumbRows(), rowsBefore);
}

// runInline: without an opened camera reader 1 and nothing changed; with one the bytes, the id
// on the master in memory, and the master's row left to the caller.
TEST_F(OriginalThumbTest, RunInline)
{
    const QString source = corpus("Nikon_D90_DSC_0011.JPG");
    copyInto(source, QStringLiteral("fresh.thjpg"));
    const AssetPtr<ImageMasterAsset> fresh = masterOf(QStringLiteral("fresh.thjpg"));
    ASSERT_FALSE(fresh.isNull());
    ASSERT_EQ(waitFor(BaseAssetPtr(fresh.get())), 0);
    const int rowsBefore = thumbRows();
    AssetPtr<OriginalThumbAsset> unready(new OriginalThumbAsset(fresh));
    EXPECT_EQ(unready->runInline(), 1);
    EXPECT_FALSE(unready->valid());
    EXPECT_EQ(thumbRows(), rowsBefore);
    EXPECT_EQ(CountingJpegReader::s_thumbAsks.load(), 0);

    const AssetPtr<ImageMasterAsset> master = loadedMaster(QStringLiteral("inline.thjpg"), source);
    ASSERT_FALSE(master.isNull());
    const QString storedBefore = masterThumbID(master);
    AssetPtr<OriginalThumbAsset> thumb(new OriginalThumbAsset(master));
    EXPECT_EQ(thumb->runInline(), 0);
    EXPECT_TRUE(thumb->valid());
    EXPECT_TRUE(master->getEThumb().isValid());
    EXPECT_EQ(thumbRows(), rowsBefore + 1);
    EXPECT_EQ(masterThumbID(master), storedBefore) << "the caller stores the master's row";
}

// The embedded preview is the reader's, whole; a reader without one fails with error 1 silently.
TEST_F(OriginalThumbTest, TheEmbeddedPreview)
{
    const QString source = corpus("Nikon_D90_DSC_0011.JPG");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const AssetPtr<ImageMasterAsset> master = loadedMaster(QStringLiteral("preview.thjpg"), source);
    ASSERT_FALSE(master.isNull());
    const AssetPtr<OriginalPreviewAsset> preview(master->originalPreviewAsset());
    ASSERT_FALSE(preview.isNull());
    ASSERT_EQ(waitFor(BaseAssetPtr(preview.get())), 0);
    EXPECT_EQ(bytesOf(*preview.get()), file.readAll());

    CountingJpegReader::resetCounts(true, false);
    const AssetPtr<ImageMasterAsset> bare = loadedMaster(QStringLiteral("nopreview.thjpg"), source);
    ASSERT_FALSE(bare.isNull());
    lumoratest::MessageCapture log;
    const AssetPtr<OriginalPreviewAsset> none(bare->originalPreviewAsset());
    EXPECT_EQ(waitFor(BaseAssetPtr(none.get())), 1);
    EXPECT_FALSE(none->valid());
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("Preview"))) << line.toStdString();
}
