#pragma once

// Test helpers of the embedded and cached JPEG assets: a JPEG reader double that counts what it
// is asked and can be told to have no thumbnail or no preview, claiming "*.thjpg" files, and a
// catalog fixture with the program's JPEG makers over the version tests' stand-ins.

#include "VersionTestSupport.h"

#include "CameraReaderFactory.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "GenericJpegReader.h"
#include "OriginalPreviewAsset.h"
#include "OriginalThumbAsset.h"
#include "VersionPreviewJpegAsset.h"
#include "VersionThumbJpegAsset.h"

#include <atomic>

namespace librarytest {

// The generic JPEG reader, counting; its preview is the whole file, its thumbnail the EXIF's.
class CountingJpegReader : public GenericJpegReader
{
public:
    using GenericJpegReader::GenericJpegReader;
    bool extractJpegThumb(char **data, int *length) override
    {
        s_thumbAsks.fetch_add(1);
        // Without a thumbnail the base would scale the preview down; the double has none.
        return s_hasThumb.load() && GenericJpegReader::extractJpegThumb(data, length);
    }
    bool extractJpegPreview(char **data, int *length) override
    {
        s_previewAsks.fetch_add(1);
        return s_hasPreview.load() && GenericJpegReader::extractJpegPreview(data, length);
    }
    static void resetCounts(bool hasThumb = true, bool hasPreview = true)
    {
        s_thumbAsks = 0;
        s_previewAsks = 0;
        s_hasThumb = hasThumb;
        s_hasPreview = hasPreview;
    }

    static inline std::atomic<int> s_thumbAsks{0};
    static inline std::atomic<int> s_previewAsks{0};
    static inline std::atomic<bool> s_hasThumb{true};
    static inline std::atomic<bool> s_hasPreview{true};
};

class CountingJpegFactory : public CameraReaderFactoryInstance
{
public:
    CameraReader *factory(const MString &fileName) override { return new CountingJpegReader(fileName); }
    MString extension() const override { return MString(".THJPG"); }
    MString qualName() const override { return MString("CountingJpeg"); }
};

// Versions of corpus camera JPEGs read by the counting reader, with the program's makers of the
// JPEG assets in place of the stand-ins.
class ThumbJpegTest : public VersionOnImagesTest
{
protected:
    void SetUp() override
    {
        VersionOnImagesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CountingJpegReader::resetCounts();
        VersionChildMakers &makers = VersionChildMakers::installed();
        makers.thumbJpeg = [](const AssetPtr<VersionAsset> &version) -> Asset * {
            return new VersionThumbJpegAsset(version);
        };
        makers.previewJpeg = [](const AssetPtr<VersionAsset> &version) -> Asset * {
            return new VersionPreviewJpegAsset(version);
        };
    }

    static QString corpus(const char *name)
    {
        return lumoratest::testImagesDir() + QStringLiteral("/jpeg/camera/") + QLatin1String(name);
    }

    // The master of a corpus file copied in under the name, loaded, with its reader and EXIF.
    AssetPtr<ImageMasterAsset> loadedMaster(const QString &name, const QString &source)
    {
        copyInto(source, name);
        const AssetPtr<ImageMasterAsset> master = masterOf(name);
        EXPECT_FALSE(master.isNull());
        if (!master.isNull()) {
            EXPECT_EQ(waitFor(BaseAssetPtr(master.get())), 0);
            EXPECT_EQ(waitFor(BaseAssetPtr(master->cameraReaderAsset().get())), 0);
            waitFor(BaseAssetPtr(master->exifAsset().get()));
        }
        return master;
    }

    // A container row (a stack when the path id is empty) under the parent item.
    DbID containerRow(const DbID &pathID, const DbID &parentItem = DbID())
    {
        ContainerItem item;
        item.setPathID(pathID);
        item.setParentItemID(parentItem);
        EXPECT_TRUE(CatalogTables::instance().containerInfoTable()->addItem(item, db()));
        return item.getID();
    }
    // Places the version in the container and makes it its master's principal version.
    void place(const AssetPtr<VersionAsset> &version, const DbID &container)
    {
        ContainerItem item;
        item.setID(container);
        ContainerChildItem child;
        child.setID(version->getID());
        child.setParentID(container);
        child.setType(2);
        ASSERT_TRUE(CatalogTables::instance().containerTable()->addChildItem(item, child, false));
        version->imageMaster()->setMasterVersionHID(child.hid());
    }

    QString sql(const char *file, const QString &text) const { return lumoratest::cli(m_catalog.file(file), text); }

    static QByteArray bytesOf(IoDataAsset &asset)
    {
        QByteArray bytes(qsizetype(asset.buffer().size()), '\0');
        if (!bytes.isEmpty()) {
            TBufferedPointer<unsigned char> copy = asset.buffer();
            copy.seek(0);
            copy.copyTo(reinterpret_cast<unsigned char *>(bytes.data()), std::size_t(bytes.size()));
        }
        return bytes;
    }

    CountingJpegFactory m_factory;
};

} // namespace librarytest
