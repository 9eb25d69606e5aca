#include "RawDataAsset.h"

#include "BinnedMosaic.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "ExifAsset.h"
#include "MAssert.h"
#include "MError.h"
#include "MemoryManager.h"
#include "RawRefusalNotice.h"
#include "ResourceManager.h"
#include "TMMangler.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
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

static_assert(UnCompressedRawDataAsset::kRefused == MError::eUnsupported, "a refusal completes as unsupported");

bool RawRefusal::standsFor(const QFileInfo &file) const
{
    return !path.isEmpty() && path == file.absoluteFilePath() && size == file.size() &&
           modified == file.lastModified();
}

void RawRefusal::remember(const QFileInfo &file, const QString &why)
{
    path = file.absoluteFilePath();
    size = file.size();
    modified = file.lastModified();
    reason = why;
}

namespace {

// The refusals of the process by file, since the assets that met them may be let go and made
// anew (a refused asset holds nothing, so the allocator drops it) while the file is still shown.
// Kept small: past its bound it starts again, and a file forgotten is refused once more.
class RefusalTable
{
public:
    static RefusalTable &instance()
    {
        static RefusalTable table;
        return table;
    }
    // The standing refusal of the file into refusal; false, forgetting an outdated one, when
    // none stands.
    bool stands(const QFileInfo &file, RawRefusal &refusal)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_entries.constFind(file.absoluteFilePath());
        if (found == m_entries.cend())
            return false;
        if (!found->standsFor(file)) {
            m_entries.erase(found);
            return false;
        }
        refusal = *found;
        return true;
    }
    void remember(const RawRefusal &refusal)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_entries.size() >= kMostEntries)
            m_entries.clear();
        m_entries.insert(refusal.path, refusal);
    }
    void forget(const QString &path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.remove(path);
    }

private:
    static constexpr qsizetype kMostEntries = 4096;
    std::mutex m_mutex;
    QHash<QString, RawRefusal> m_entries;
};

QString masterPath(const AssetPtr<ImageMasterAsset> &master)
{
    return master.isNull() ? QString() : QFileInfo(master->filePathName().qstring()).absoluteFilePath();
}

// Whether a refusal of the file stands, the asset's own or the process's; the asset's copy is
// brought up to date.
bool refusalStands(const QFileInfo &file, RawRefusal &own)
{
    if (own.standsFor(file))
        return true;
    own = RawRefusal();
    return RefusalTable::instance().stands(file, own);
}

// A run that failed for want of the process (no memory, no memory file, no file handle, a read
// that failed): the attempt ends with eProcessResources and nothing is remembered, so the next
// request tries the file again and nothing shows it as refused.
void logProcessFailure(const char *asset, const char *what, const QFileInfo &file, const QString &why)
{
    qDebug().noquote() << QStringLiteral("%1: the raw data of %2 could not be %3 this time (%4); the next request tries again")
                              .arg(QLatin1String(asset), file.absoluteFilePath(), QLatin1String(what), why);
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

bool RawDataAsset::copyBytes(qint64 from, qint64 count, QByteArray &bytes)
{
    TBufferedPointer<unsigned char> source = buffer();
    if (from < 0 || count <= 0 || quint64(from) + quint64(count) > quint64(source.size()))
        return false;
    bytes.resize(qsizetype(count));
    source.seek(std::size_t(from));
    // Strip by strip: the bytes lie in pooled strips, not in one block.
    qint64 done = 0;
    while (done < count) {
        const qint64 run = std::min(qint64(source.available()), count - done);
        if (run <= 0) {
            bytes.clear();
            return false;
        }
        std::memcpy(bytes.data() + done, static_cast<unsigned char *>(source), std::size_t(run));
        done += run;
        source.increment(std::ptrdiff_t(run));
    }
    return true;
}

void RawDataAsset::invalidate()
{
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_refused = RawRefusal();
    }
    RefusalTable::instance().forget(masterPath(imageMaster()));
    purgeWhenUnused(*this);
}

QString RawDataAsset::refusal()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_refused.path.isEmpty() ? QString() : m_refused.reason;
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
        failedBefore = refusalStands(file, m_refused);
    }
    // Completed without the asset mutex: waiters hold the wait list's lock while they ask
    // whether the asset is valid. The refusal was logged when it was made; a line at every
    // request would fill the log while the file is shown.
    if (failedBefore)
        return complete(UnCompressedRawDataAsset::kRefused);
    TBufferedPointer<unsigned char> bytes;
    bool extracted = false;
    QString processFailure;
    QString reason;
    try {
        std::lock_guard<TMMutex> readerLock(readerAsset->readerLock());
        extracted = reader->extractRawData(bytes);
        if (!extracted)
            reason = reader->refusal();
    } catch (const MError &error) {
        if (error.type() == MError::eProcessResources)
            processFailure = error.message();
        else
            error.printMessage();
        reason = error.message();
    } catch (const std::bad_alloc &) {
        processFailure = QStringLiteral("no memory");
    } catch (const std::system_error &error) {
        processFailure = QString::fromLocal8Bit(error.what());
    }
    if (!processFailure.isEmpty()) {
        logProcessFailure("RawDataAsset", "read", file, processFailure);
        return complete(MError::eProcessResources);
    }
    if (!extracted) {
        const QString why = reason.isEmpty() ? QStringLiteral("its reader gave no reason") : reason;
        // A cancelled read or a file that is gone is no verdict on the file.
        if (reader->aborted() || !file.exists()) {
            qDebug().noquote() << QStringLiteral("RawDataAsset: the raw data of %1 was not read (%2)")
                                      .arg(file.absoluteFilePath(), reader->aborted() ? QStringLiteral("cancelled")
                                                                                      : QStringLiteral("the file is gone"));
            return complete(1);
        }
        qDebug().noquote() << QStringLiteral("RawDataAsset: the raw data of %1 is refused: %2").arg(file.absoluteFilePath(), why);
        {
            QMutexLocker<AssetMutex> locker(assetMutex());
            m_refused.remember(file, reason);
            RefusalTable::instance().remember(m_refused);
        }
        RawRefusalNotice::instance().announce(file.absoluteFilePath());
        return complete(UnCompressedRawDataAsset::kRefused);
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

namespace {

// The level geometry of a mosaic reader's raster.
BinnedMosaic::Geometry levelGeometry(const CameraReader &reader)
{
    BinnedMosaic::Geometry geometry;
    geometry.rawWidth = reader.rawWidth();
    geometry.rawHeight = reader.rawHeight();
    geometry.clip = reader.rawClipRect();
    geometry.grx = reader.grx();
    geometry.gry = reader.gry();
    return geometry;
}

// A level at mip, or null without the memory for it: the tiles then bin from the raster.
std::shared_ptr<BinnedMosaic> newLevel(const BinnedMosaic::Geometry &geometry, int mip)
{
    try {
        return std::make_shared<BinnedMosaic>(geometry, mip);
    } catch (const std::bad_alloc &) {
        qDebug("UnCompressedRawDataAsset: no memory to bin mip level %d as the raster decodes", mip);
        return nullptr;
    }
}

} // namespace

struct UnCompressedRawDataAsset::Binning {
    struct Owed {
        std::shared_ptr<BinnedMosaic> level;
        std::pair<int, int> run;
    };
    std::mutex lock;
    bool running = false;
    BinnedMosaic::Geometry geometry;
    std::vector<std::shared_ptr<BinnedMosaic>> levels;
    std::vector<std::pair<int, int>> told;
    TBufferedPointer<unsigned short> raster;
    // The runs told before a level joined, which the decode's threads bin into it as they tell
    // the next ones: the thread that asks (a paint's, say) bins nothing.
    std::deque<Owed> owed;

    // Bins what is owed until nothing is.
    void payOwed()
    {
        for (;;) {
            Owed next;
            TBufferedPointer<unsigned short> rows;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (owed.empty())
                    return;
                next = std::move(owed.front());
                owed.pop_front();
                rows = raster;
            }
            next.level->binRows(rows, next.run.first, next.run.second);
        }
    }
};

UnCompressedRawDataAsset::UnCompressedRawDataAsset(const AssetPtr<ImageMasterAsset> &master)
    : MasterChildAsset(master, rawAllocator(s_allocator)), m_binning(std::make_unique<Binning>())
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
    m_levels.clear();
    m_decoded = false;
}

void UnCompressedRawDataAsset::askForLevel(int mip)
{
    if (mip < 1 || mip > 15)
        return;
    m_levelsAsked.fetch_or(1u << mip, std::memory_order_acq_rel);
    std::lock_guard<std::mutex> lock(m_binning->lock);
    if (!m_binning->running)
        return;
    for (const std::shared_ptr<BinnedMosaic> &running : m_binning->levels)
        if (running->mip() == mip)
            return;
    std::shared_ptr<BinnedMosaic> level = newLevel(m_binning->geometry, mip);
    if (!level)
        return;
    for (const std::pair<int, int> &run : m_binning->told)
        m_binning->owed.push_back({level, run});
    m_binning->levels.push_back(std::move(level));
}

std::shared_ptr<const BinnedMosaic> UnCompressedRawDataAsset::binnedLevel(int mip)
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    if (!m_decoded)
        return nullptr;
    for (const std::shared_ptr<const BinnedMosaic> &level : m_levels)
        if (level->mip() == mip)
            return level;
    return nullptr;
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
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_refused = RawRefusal();
    }
    RefusalTable::instance().forget(masterPath(imageMaster()));
    purgeWhenUnused(*this);
}

bool UnCompressedRawDataAsset::refused()
{
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (!m_refused.path.isEmpty())
            return true;
    }
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    const AssetPtr<RawDataAsset> raw = master.isNull() ? AssetPtr<RawDataAsset>() : AssetPtr<RawDataAsset>(master->rawDataAsset());
    return !raw.isNull() && raw->refused();
}

bool RawDataAsset::refused()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return !m_refused.path.isEmpty();
}

QString UnCompressedRawDataAsset::refusal()
{
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (!m_refused.path.isEmpty())
            return m_refused.reason;
    }
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    const AssetPtr<RawDataAsset> raw = master.isNull() ? AssetPtr<RawDataAsset>() : AssetPtr<RawDataAsset>(master->rawDataAsset());
    return raw.isNull() ? QString() : raw->refusal();
}

TMReturnStatus UnCompressedRawDataAsset::refuse(const QFileInfo &file, const QString &reason)
{
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_refused.remember(file, reason);
        RefusalTable::instance().remember(m_refused);
    }
    RawRefusalNotice::instance().announce(file.absoluteFilePath());
    return complete(kRefused);
}

TMReturnStatus UnCompressedRawDataAsset::run()
{
    TMReturnStatus status = decodePass();
    if (status.action() != TmTask::Wait) {
        // The file's bytes are read for the decode alone: once it has its samples they go back to
        // the pool for the tiles (as large as the raw file; they stayed until the master went).
        // Somebody still using them (a DNG export) keeps them; a later decode reads them again.
        // A refused decode needs them no more than a done one.
        bool refusedHere = false;
        {
            QMutexLocker<AssetMutex> locker(assetMutex());
            refusedHere = !m_refused.path.isEmpty();
        }
        if (!m_rawHold.isNull() && (valid() || refusedHere))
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
    TMReturnStatus status(TmTask::Complete, nullptr);
    if (!prerequisitesReady({master, readerAsset}, user, status))
        return status;
    // A refusal stands before the file's bytes are asked for: they would be read again for
    // nothing.
    bool fromFile = false;
    if (CameraReader *reader = readerAsset->cameraReader()) {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (refusalStands(QFileInfo(reader->fileName().qstring()), m_refused)) {
            locker.unlock();
            return complete(kRefused);
        }
        fromFile = reader->decodesFromItsFile();
    }
    // A reader that decodes from its file reads each piece on the thread that decodes it; the
    // others decode the bytes the raw-data asset read. Held from one pass of the run to the next:
    // only the master holds its raw data otherwise, and lets it go, so a run woken by its
    // completion would find it gone and ask anew.
    if (m_rawHold.isNull() && !fromFile)
        m_rawHold = AssetPtr<RawDataAsset>(master->rawDataAsset());
    const AssetPtr<RawDataAsset> rawAsset = m_rawHold;
    if (rawAsset.isNull() && !fromFile) {
        qDebug("UnCompressedRawDataAsset::run() - no raw data asset");
        return complete(1);
    }
    if (!fromFile && !prerequisitesReady({BaseAssetPtr(rawAsset.get())}, user, status))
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
    const QFileInfo file(reader->fileName().qstring());
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_refused = RawRefusal();
    }
    TBufferedPointer<unsigned char> bytes = fromFile ? TBufferedPointer<unsigned char>() : rawAsset->buffer();
    TBufferedPointer<unsigned short> samples;
    int bits = this->bits();
    bool decoded = false;
    QString reason;
    // The levels asked for so far, binned on the decoding threads as rows land, and those asked
    // while the decode runs; only the whole ones are kept, and only with the samples, so that a
    // failed or cancelled decode leaves none.
    std::vector<std::shared_ptr<BinnedMosaic>> levels;
    try {
        std::lock_guard<TMMutex> readerLock(readerAsset->readerLock());
        // Ends the binning however the decode ends: a level asked later is made no more, and the
        // levels the decode had are handed here once those that joined late have caught up.
        struct EndOfBinning {
            CameraReader &reader;
            Binning &binning;
            std::vector<std::shared_ptr<BinnedMosaic>> &levels;
            ~EndOfBinning()
            {
                reader.setDecodedRowsListener({});
                // What a level that joined late is still owed: no thread tells rows any more. A
                // level left short for want of memory is not kept, and its tiles bin the raster.
                try {
                    binning.payOwed();
                } catch (const std::bad_alloc &) {
                    qDebug("UnCompressedRawDataAsset: no memory to finish a level that joined the decode");
                }
                std::lock_guard<std::mutex> lock(binning.lock);
                binning.running = false;
                levels = std::exchange(binning.levels, {});
                binning.told.clear();
                binning.owed.clear();
                binning.raster = TBufferedPointer<unsigned short>();
            }
        };
        if (reader->dataFormat() == 0) {
            const BinnedMosaic::Geometry geometry = levelGeometry(*reader);
            const unsigned asked = m_levelsAsked.load(std::memory_order_acquire);
            std::lock_guard<std::mutex> lock(m_binning->lock);
            m_binning->geometry = geometry;
            m_binning->levels.clear();
            for (int mip = 1; mip <= 15; ++mip)
                if (asked & (1u << mip))
                    if (std::shared_ptr<BinnedMosaic> level = newLevel(geometry, mip))
                        m_binning->levels.push_back(std::move(level));
            m_binning->told.clear();
            m_binning->running = true;
        }
        EndOfBinning ending{*reader, *m_binning, levels};
        if (reader->dataFormat() == 0)
            reader->setDecodedRowsListener([this](const TBufferedPointer<unsigned short> &rows, int firstRow, int endRow) {
                std::vector<std::shared_ptr<BinnedMosaic>> now;
                {
                    std::lock_guard<std::mutex> lock(m_binning->lock);
                    if (m_binning->told.empty())
                        m_binning->raster = rows;
                    m_binning->told.emplace_back(firstRow, endRow);
                    now = m_binning->levels;
                }
                for (const std::shared_ptr<BinnedMosaic> &level : now)
                    level->binRows(rows, firstRow, endRow);
                m_binning->payOwed();
            });
        decoded = fromFile ? reader->decompressFromFile(samples, &bits, this)
                           : reader->decompressRawData(samples, bytes, &bits, this);
        if (!decoded)
            reason = reader->refusal();
    } catch (const MError &error) {
        // A cancelled decode (1013) ends the run with its kind, and a want of the process (1045)
        // with its; a decoder's own failure is its verdict on the file.
        const int kind = int(error.type());
        if (kind == MError::eProcessResources) {
            logProcessFailure("UnCompressedRawDataAsset", "decoded", file, error.message());
            return complete(MError::eProcessResources);
        }
        error.printMessage();
        if (kind == MError::eDecompressCancelled || reader->aborted() || !file.exists())
            return complete(kind > 0 ? kind : 1);
        return refuse(file, error.message());
    } catch (const std::bad_alloc &) {
        logProcessFailure("UnCompressedRawDataAsset", "decoded", file, QStringLiteral("no memory"));
        return complete(MError::eProcessResources);
    } catch (const std::system_error &error) {
        logProcessFailure("UnCompressedRawDataAsset", "decoded", file, QString::fromLocal8Bit(error.what()));
        return complete(MError::eProcessResources);
    }
    if (!decoded) {
        if (reader->aborted() || !file.exists()) {
            qDebug().noquote() << QStringLiteral("UnCompressedRawDataAsset: the raw data of %1 was not decoded (%2)")
                                      .arg(file.absoluteFilePath(), reader->aborted() ? QStringLiteral("cancelled")
                                                                                      : QStringLiteral("the file is gone"));
            return complete(1);
        }
        qDebug().noquote() << QStringLiteral("UnCompressedRawDataAsset: the decode of %1 is refused: %2")
                                  .arg(file.absoluteFilePath(),
                                       reason.isEmpty() ? QStringLiteral("its reader gave no reason") : reason);
        return refuse(file, reason);
    }
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_samples = samples;
        m_levels.clear();
        for (const std::shared_ptr<BinnedMosaic> &level : levels)
            if (level->complete())
                m_levels.push_back(level);
        m_bits.store(bits, std::memory_order_release);
        m_decoded = true;
    }
    touch();
    return complete(0);
}

QString rawRefusal(const AssetPtr<ImageMasterAsset> &master)
{
    if (master.isNull())
        return {};
    // Every refusal the assets meet is in the process's table, so no asset is made or asked.
    RawRefusal standing;
    if (RefusalTable::instance().stands(QFileInfo(masterPath(master)), standing))
        return standing.reason.isEmpty() ? QStringLiteral("the raw data cannot be read") : standing.reason;
    // A reader may refuse the file as it opens it (LibRaw's refusal of a CR2 cut before its
    // data), before any decode asks. A reader busy decoding is not waited for: its refusal, if
    // any, comes with the decode.
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    if (readerAsset.isNull() || !readerAsset->valid() || !readerAsset->isSetUp())
        return {};
    std::unique_lock<TMMutex> readerLock(readerAsset->readerLock(), std::try_to_lock);
    CameraReader *reader = readerLock.owns_lock() ? readerAsset->cameraReader() : nullptr;
    return reader ? reader->refusal() : QString();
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
