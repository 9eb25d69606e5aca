// A version's cached JPEGs: the thumbnail blob of its row's Thumb id and the preview file in the
// folder's ".cache.noindex" (of a stack's parent for a stacked version), with their failures.

#include "ThumbJpegTestSupport.h"

#include "MessageCapture.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "ThumbTable.h"
#include "VersionTable.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace librarytest;

namespace {

class VersionJpegTest : public ThumbJpegTest
{
protected:
    AssetPtr<VersionAsset> version(const QString &name)
    {
        return versionOf(name, corpus("Nikon_D90_DSC_0011.JPG"));
    }
    // Gives the version's row the thumbnail id.
    static void setThumbID(const AssetPtr<VersionAsset> &version, const DbID &id)
    {
        VersionTableItem row = version->vti();
        row.setThumbID(id);
        ASSERT_TRUE(CatalogTables::instance().versionTable()->updateItem(row));
        version->setVTI(row);
    }
    static QString previewFile(const AssetPtr<VersionAsset> &version)
    {
        const BaseAssetPtr node = PathAllocator::instance()->findAsset(version->imageMaster()->pathID());
        PathReadLocker read(PathAsset::rwLock());
        return version->getPreviewFileName(AssetPtr<PathAsset>(node)).qstring();
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

} // namespace

// The blob loads byte for byte; a zero-part id completes with 0 and stays not valid; a missing
// or removed row is error 1.
TEST_F(VersionJpegTest, TheThumbnailBlob)
{
    const AssetPtr<VersionAsset> v = version(QStringLiteral("blob.jpg"));
    ASSERT_FALSE(v.isNull());
    const QByteArray blob = QByteArray("\xff\xd8 any bytes at all \xff\xd9", 22);
    const DbID id = CatalogTables::instance().thumbTable()->addThumb(ThumbTable::ThumbTableData(blob), db());
    ASSERT_TRUE(id.isValid());

    struct Case {
        const char *what;
        DbID id;
        int error;
        bool valid;
    };
    const Case cases[] = {
        {"the row's blob", id, 0, true},
        {"a zero row part", DbID(db(), 0), 0, false},
        {"a zero database part", DbID(0, id.id()), 0, false},
        {"a missing row", DbID(db(), id.id() + 1000), 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setThumbID(v, c.id);
        AssetPtr<VersionThumbJpegAsset> jpeg(new VersionThumbJpegAsset(v));
        EXPECT_EQ(jpeg->caption(), QStringLiteral("VersionThumbJpeg"));
        EXPECT_EQ(waitFor(BaseAssetPtr(jpeg.get())), c.error);
        EXPECT_EQ(jpeg->valid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(bytesOf(*jpeg.get()), blob);
        }
    }
    sql("thumbs", QStringLiteral("UPDATE Thumb SET remove = 1 WHERE id = %1").arg(id.id()));
    setThumbID(v, id);
    AssetPtr<VersionThumbJpegAsset> removed(new VersionThumbJpegAsset(v));
    EXPECT_EQ(waitFor(BaseAssetPtr(removed.get())), 1);
    EXPECT_FALSE(removed->valid());

    // The writer stored new JPEGs: the version's next thumbnail JPEG is a new asset.
    const BaseAssetPtr before = v->thumbJpeg();
    v->invalidateThumb(VersionAsset::VersionWritten);
    EXPECT_NE(v->thumbJpeg().asset(), before.asset());
}

// The preview file is "<folder>/.cache.noindex/<UUID>.prv.noindex": loaded byte for byte, a
// 0-byte file loads empty, a missing one is error 1 with its line; for a stacked version the
// folder is the stack's parent's.
TEST_F(VersionJpegTest, ThePreviewFile)
{
    const AssetPtr<VersionAsset> loose = version(QStringLiteral("loose.jpg"));
    const AssetPtr<VersionAsset> stacked = version(QStringLiteral("stacked.jpg"));
    ASSERT_FALSE(loose.isNull());
    ASSERT_FALSE(stacked.isNull());
    const DbID folderRow = containerRow(folderNode()->id());
    const DbID stackRow = containerRow(DbID(), folderRow);
    place(loose, folderRow);
    place(stacked, stackRow);

    const QString name = previewFile(loose);
    EXPECT_EQ(name, folder() + QStringLiteral("/.cache.noindex/") + loose->getUUID().qstring() +
                        QStringLiteral(".prv.noindex"));
    EXPECT_TRUE(QDir(folder() + QStringLiteral("/.cache.noindex")).exists());
    EXPECT_EQ(previewFile(loose), name) << "the same name again";

    {
        lumoratest::MessageCapture log;
        AssetPtr<VersionPreviewJpegAsset> missing(new VersionPreviewJpegAsset(loose));
        EXPECT_EQ(waitFor(BaseAssetPtr(missing.get())), 1);
        EXPECT_FALSE(missing->valid());
        EXPECT_TRUE(log.lines().contains(QStringLiteral("VersionPreviewJpegAsset::run() - unable to open file ") + name))
            << log.lines().join(u'\n').toStdString();
    }
    write(name, QByteArray());
    AssetPtr<VersionPreviewJpegAsset> empty(new VersionPreviewJpegAsset(loose));
    EXPECT_EQ(waitFor(BaseAssetPtr(empty.get())), 0);
    EXPECT_TRUE(empty->valid());
    EXPECT_EQ(empty->buffer().size(), 0u);

    QFile corpusFile(corpus("Nikon_D90_DSC_0011.JPG"));
    ASSERT_TRUE(corpusFile.open(QIODevice::ReadOnly));
    const QByteArray jpeg = corpusFile.readAll();
    write(previewFile(stacked), jpeg);
    AssetPtr<VersionPreviewJpegAsset> fromStack(new VersionPreviewJpegAsset(stacked));
    EXPECT_EQ(waitFor(BaseAssetPtr(fromStack.get())), 0);
    EXPECT_EQ(bytesOf(*fromStack.get()), jpeg);
}

// A version whose master has no placed principal version has no container: error 1.
TEST_F(VersionJpegTest, ThePreviewWithoutAContainer)
{
    const AssetPtr<VersionAsset> v = version(QStringLiteral("unplaced.jpg"));
    ASSERT_FALSE(v.isNull());
    lumoratest::MessageCapture log;
    AssetPtr<VersionPreviewJpegAsset> jpeg(new VersionPreviewJpegAsset(v));
    EXPECT_EQ(waitFor(BaseAssetPtr(jpeg.get())), 1);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("VersionPreviewJpegAsset::run() - no container")));
}
