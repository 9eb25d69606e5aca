#include "RawDataAsset.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "ExifAsset.h"
#include "MAssert.h"
#include "MError.h"
#include "MemoryManager.h"
#include "ResourceManager.h"
#include "TMMangler.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>

#include <chrono>
#include <mutex>
#include <thread>

Allocator *RawDataAsset::s_allocator = nullptr;
Allocator *UnCompressedRawDataAsset::s_allocator = nullptr;

namespace {

// The allocator of a slot the memory manager fills, making the manager's allocators first.
Allocator *rawAllocator(Allocator *const &slot)
{
    MemoryManager::instance();
    M_ASSERT(slot != nullptr, "The raw data allocators are registered with the library");
    return slot;
}

// Purges the asset once nobody uses it: a purge never runs while a use is held, so this looks
// again every 50 ms until one went through (or there was nothing to drop).
void purgeWhenUnused(Asset &asset)
{
    for (;;) {
        asset.doPurge();
        if (!asset.valid())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

// --- the raw bytes ------------------------------------------------------------------------------

RawDataAsset::RawDataAsset(const AssetPtr<ImageMasterAsset> &master)
    : MasterChildAsset(master, rawAllocator(s_allocator))
{
}

RawDataAsset::~RawDataAsset() = default;

QString RawDataAsset::caption()
{
    return QStringLiteral("RawData");
}

bool RawDataAsset::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_loaded;
}

void RawDataAsset::purge()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    m_bytes = TBufferedPointer<unsigned char>();
    m_loaded = false;
}

TBufferedPointer<unsigned char> RawDataAsset::buffer()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_bytes;
}

void RawDataAsset::invalidate()
{
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_failedPath.clear();
    }
    purgeWhenUnused(*this);
}

TMReturnStatus RawDataAsset::run()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    if (wokeOn() && wokeError() != 0)
        return complete(wokeError());
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (master.isNull()) {
        qDebug("RawDataAsset::run() - no image master");
        return complete(1);
    }
    AutoUser user;
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    TMReturnStatus status(TmTask::Complete, nullptr);
    if (!prerequisitesReady({master, readerAsset}, user, status))
        return status;
    CameraReader *reader = readerAsset->cameraReader();
    if (!reader) {
        qDebug("RawDataAsset::run() - the file has no camera reader");
        return complete(1);
    }
    const QFileInfo file(reader->fileName().qstring());
    bool failedBefore = false;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        failedBefore = !m_failedPath.isEmpty() && m_failedPath == file.absoluteFilePath() &&
                       m_failedSize == file.size() && m_failedModified == file.lastModified();
        if (!failedBefore)
            m_failedPath.clear();
    }
    // Completed without the asset mutex: waiters hold the wait list's lock while they ask
    // whether the asset is valid.
    if (failedBefore) {
        qDebug("RawDataAsset::run() - the raw data failed before and the file has not changed");
        return complete(1);
    }
    TBufferedPointer<unsigned char> bytes;
    bool extracted = false;
    try {
        std::lock_guard<TMMutex> readerLock(readerAsset->readerLock());
        extracted = reader->extractRawData(bytes);
    } catch (const MError &error) {
        error.printMessage();
    } catch (const std::bad_alloc &) {
        qDebug("RawDataAsset::run() - no memory for the raw data");
    }
    if (!extracted) {
        qDebug("RawDataAsset::run() - extract raw data returned an error");
        // A cancelled read is no verdict on the file.
        if (!reader->aborted()) {
            QMutexLocker<AssetMutex> locker(assetMutex());
            m_failedPath = file.absoluteFilePath();
            m_failedSize = file.size();
            m_failedModified = file.lastModified();
        }
        return complete(1);
    }
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_bytes = bytes;
        m_loaded = true;
    }
    touch();
    return complete(0);
}

// --- the decoded samples ------------------------------------------------------------------------

UnCompressedRawDataAsset::UnCompressedRawDataAsset(const AssetPtr<ImageMasterAsset> &master)
    : MasterChildAsset(master, rawAllocator(s_allocator))
{
}

UnCompressedRawDataAsset::~UnCompressedRawDataAsset() = default;

TMResource *UnCompressedRawDataAsset::resource() const
{
    return ResourceManager::cpu();
}

QString UnCompressedRawDataAsset::caption()
{
    return QStringLiteral("UnCompressedRawData");
}

bool UnCompressedRawDataAsset::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_decoded;
}

void UnCompressedRawDataAsset::purge()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    m_samples = TBufferedPointer<unsigned short>();
    m_decoded = false;
}

TBufferedPointer<unsigned short> UnCompressedRawDataAsset::rawBufferedPointer()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_samples;
}

std::size_t UnCompressedRawDataAsset::rawDataSize()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_samples.size();
}

void UnCompressedRawDataAsset::invalidate()
{
    purgeWhenUnused(*this);
}

TMReturnStatus UnCompressedRawDataAsset::run()
{
    TMReturnStatus status = decodePass();
    if (status.action() != TmTask::Wait) {
        // The file's bytes are read for the decode alone: once it has its samples they go back to
        // the pool for the tiles (as large as the raw file; they stayed until the master went).
        // Somebody still using them (a DNG export) keeps them; a later decode reads them again.
        if (!m_rawHold.isNull() && valid())
            m_rawHold->doPurge();
        m_rawHold.clear();
    }
    return status;
}

TMReturnStatus UnCompressedRawDataAsset::decodePass()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (master.isNull()) {
        qDebug("UnCompressedRawDataAsset::run() - no image master");
        return complete(1);
    }
    // The EXIF asset sets the reader up for decoding. It comes last, so that a run woken by its
    // failure finds everything else ready and decodes with the reader as it was opened.
    const BaseAssetPtr exif(master->exifAsset().get());
    const bool exifFailed = wokeOn() == exif->waitList() && wokeError() != 0;
    if (exifFailed)
        qDebug("UnCompressedRawDataAsset::run() - the EXIF asset failed with %d; decoding anyway", wokeError());
    else if (wokeOn() && wokeError() != 0)
        return complete(wokeError());
    AutoUser user;
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    // Held from one pass of the run to the next: only the master holds its raw data otherwise,
    // and lets it go, so a run woken by its completion would find it gone and ask anew.
    if (m_rawHold.isNull())
        m_rawHold = AssetPtr<RawDataAsset>(master->rawDataAsset());
    const AssetPtr<RawDataAsset> rawAsset = m_rawHold;
    if (rawAsset.isNull()) {
        qDebug("UnCompressedRawDataAsset::run() - no raw data asset");
        return complete(1);
    }
    TMReturnStatus status(TmTask::Complete, nullptr);
    if (!prerequisitesReady({master, readerAsset, BaseAssetPtr(rawAsset.get())}, user, status))
        return status;
    if (!exifFailed) {
        user.use(exif);
        int exifError = 0;
        if (mustWaitFor(exif, status, exifError))
            return status;
        if (exifError != 0)
            qDebug("UnCompressedRawDataAsset::run() - the EXIF asset failed with %d; decoding anyway", exifError);
    }
    CameraReader *reader = readerAsset->cameraReader();
    if (!reader) {
        qDebug("UnCompressedRawDataAsset::run() - the file has no camera reader");
        return complete(1);
    }
    TBufferedPointer<unsigned char> bytes = rawAsset->buffer();
    TBufferedPointer<unsigned short> samples;
    int bits = this->bits();
    bool decoded = false;
    try {
        std::lock_guard<TMMutex> readerLock(readerAsset->readerLock());
        decoded = reader->decompressRawData(samples, bytes, &bits, this);
    } catch (const MError &error) {
        // A cancelled decode (1013) or a decoder's own failure ends the run with its kind.
        error.printMessage();
        const int kind = int(error.type());
        return complete(kind > 0 ? kind : 1);
    } catch (const std::bad_alloc &) {
        qDebug("UnCompressedRawDataAsset::run() - no memory for the decoded raw data");
        return complete(1);
    }
    if (!decoded) {
        qDebug("UnCompressedRawDataAsset::run() - decompress raw data returned an error");
        return complete(1);
    }
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_samples = samples;
        m_bits.store(bits, std::memory_order_release);
        m_decoded = true;
    }
    touch();
    return complete(0);
}

// --- the master's makers ------------------------------------------------------------------------

namespace {

// Installed while the library loads, before any master can ask for its raw data.
struct RawDataMakers {
    RawDataMakers()
    {
        MasterChildMakers &makers = MasterChildMakers::installed();
        makers.rawData = [](const AssetPtr<ImageMasterAsset> &master) -> Asset * { return new RawDataAsset(master); };
        makers.unCompressedRawData = [](const AssetPtr<ImageMasterAsset> &master) -> Asset * {
            return new UnCompressedRawDataAsset(master);
        };
    }
};

const RawDataMakers s_rawDataMakers;

} // namespace
