#pragma once

// Helpers of the thumbnail and preview tests: versions of corpus camera JPEGs read by the
// counting reader, with the program's thumbnail, preview and JPEG assets in place of the version
// tests' stand-ins, and a JPEG made here for cached blobs and files.

#include "ThumbJpegTestSupport.h"

#include "ThumbTable.h"
#include "VersionPreviewAsset.h"
#include "VersionTable.h"
#include "VersionThumbAsset.h"

#include <QBuffer>
#include <QImage>

#include <mutex>

namespace thumbtest {

// Names the version hot for its lifetime.
class HotVersion
{
public:
    explicit HotVersion(const AssetPtr<VersionAsset> &version)
    {
        VersionThumbAsset::setHotVersionSource([version] { return version; });
    }
    ~HotVersion() { VersionThumbAsset::setHotVersionSource({}); }
};

class ThumbTest : public librarytest::ThumbJpegTest
{
protected:
    void SetUp() override
    {
        ThumbJpegTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        VersionChildMakers &makers = VersionChildMakers::installed();
        makers.thumb = [](const AssetPtr<VersionAsset> &version) -> Asset * { return new VersionThumbAsset(version); };
        makers.preview = [](const AssetPtr<VersionAsset> &version) -> Asset * {
            return new VersionPreviewAsset(version);
        };
        makers.resetThumb = [](Asset *thumb, int kind) {
            static_cast<VersionThumbAsset *>(thumb)->reset(VersionAsset::ThumbChangeType(kind));
        };
        makers.resetPreview = [](Asset *preview) { static_cast<VersionPreviewAsset *>(preview)->reset(); };
    }

    AssetPtr<VersionAsset> nikon(const QString &name) { return versionOf(name, corpus("Nikon_D90_DSC_0011.JPG")); }

    // A JPEG of the size, a ramp.
    static QByteArray madeJpeg(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 90);
        return bytes;
    }
    // Stores the bytes as the version's cached thumbnail blob.
    void giveBlob(const AssetPtr<VersionAsset> &version, const QByteArray &bytes)
    {
        DbID id = CatalogTables::instance().thumbTable()->addThumb(ThumbTable::ThumbTableData(bytes), db());
        ASSERT_TRUE(id.isValid());
        setThumbID(version, id);
    }
    static void setThumbID(const AssetPtr<VersionAsset> &version, const DbID &id)
    {
        VersionTableItem row = version->vti();
        row.setThumbID(id);
        ASSERT_TRUE(CatalogTables::instance().versionTable()->updateItem(row));
        version->setVTI(row);
    }
    // The thumbnail asset's stack, under its wait-list lock as its users take it.
    static AssetPtr<TileStack> stackOf(VersionThumbAsset &thumb)
    {
        std::lock_guard<TMMutex> lock(*thumb.waitList()->lock());
        return thumb.tileStack();
    }
};

} // namespace thumbtest
