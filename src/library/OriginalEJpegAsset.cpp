#include "OriginalEJpegAsset.h"

#include <QByteArray>
#include <QMutexLocker>

#include <algorithm>

OriginalEJpegAsset::OriginalEJpegAsset(const AssetPtr<ImageMasterAsset> &master)
    : IoDataAsset(BaseAssetPtr(master.get()), Asset::s_heavyAllocator)
{
    if (!master.isNull())
        setDatabase(master->database());
}

void OriginalEJpegAsset::fillBuffer(const char *bytes, int length)
{
    // A fresh buffer: a reader may still hold a copy of the old strips.
    TBufferedPointer<unsigned char> filled;
    filled.allocate(std::size_t(std::max(length, 0)), -1);
    if (length > 0)
        filled.copy(reinterpret_cast<const unsigned char *>(bytes), std::size_t(length));
    QMutexLocker<AssetMutex> locker(assetMutex());
    buffer() = filled;
    setLoaded(true);
}

void OriginalEJpegAsset::fillBuffer(const QByteArray &bytes)
{
    fillBuffer(bytes.constData(), int(bytes.size()));
}
