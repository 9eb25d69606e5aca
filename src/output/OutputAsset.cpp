#include "OutputAsset.h"

#include "ExifAsset.h"
#include "ExifList.h"
#include "FileUtils.h"
#include "ICCManager.h"
#include "ICCProfile.h"
#include "ICCTypes.h"
#include "JpegRenderer.h"
#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "MImageKernels.h"
#include "OptionList.h"
#include "PartFile.h"
#include "PosixFileCalls.h"
#include "ResourceManager.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "StackTile.h"
#include "TMMangler.h"
#include "TMResource.h"
#include "TMWaitList.h"
#include "TiffRenderer.h"
#include "TileStack.h"
#include "TileWaitErrors.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"
#include "XQString.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>

#include <tmmintrin.h>

namespace {

static_assert(MError::eDecompressCancelled == 1013 && JpegRenderer::kAbortError == 1015 && TiffRenderer::kAbortError == 1018,
              "the stop codes tilewait::stoppedUnwanted knows");

// Errors of a wait list that do not end the output: a tile of an outdated revision is asked for
// again, and the scheduler's own cancel and reschedule codes pass (the output is wanted while it
// runs, whatever its priority).
bool outputPassesError(int error)
{
    return tilewait::askAgainAfter(error, true);
}

// How often one band's tile is asked for again after it went stale before the output gives up.
constexpr int kOutputTileRetries = 8;
// The processing workers the output's tiles are made on.
int processingWorkers()
{
    const TMResource *cpu = ResourceManager::cpu();
    return cpu ? cpu->maxConcurrent() : QThread::idealThreadCount();
}

// The nearest 8-bit codes of 16 samples, in order.
inline __m128i highBytes16(const uint16_t *p)
{
    const __m128i lo = mimagekernels::nearest8Lanes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    const __m128i hi = mimagekernels::nearest8Lanes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8)));
    return _mm_packus_epi16(lo, hi);
}

// 16 bytes of each of three planes, interleaved into 48 bytes.
__attribute__((target("ssse3"))) inline void interleave16(__m128i rs, __m128i gs, __m128i bs, unsigned char *out)
{
    const __m128i o0 = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(rs, _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5)),
                     _mm_shuffle_epi8(gs, _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1))),
        _mm_shuffle_epi8(bs, _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1)));
    const __m128i o1 = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(rs, _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1)),
                     _mm_shuffle_epi8(gs, _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10))),
        _mm_shuffle_epi8(bs, _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1)));
    const __m128i o2 = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(rs, _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1)),
                     _mm_shuffle_epi8(gs, _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1))),
        _mm_shuffle_epi8(bs, _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), o0);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), o1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 32), o2);
}

// The nearest 8-bit codes of 16 samples of each of three planes, interleaved into 48 bytes.
__attribute__((target("ssse3"))) inline void interleaveHigh16(const uint16_t *r, const uint16_t *g, const uint16_t *b,
                                                               unsigned char *out)
{
    interleave16(highBytes16(r), highBytes16(g), highBytes16(b), out);
}

// 16 samples of each of three 8-bit planes, interleaved into 48 bytes.
__attribute__((target("ssse3"))) inline void interleave8(const uint8_t *r, const uint8_t *g, const uint8_t *b,
                                                          unsigned char *out)
{
    const auto load = [](const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); };
    interleave16(load(r), load(g), load(b), out);
}

// Asked while the library loads, which may be before libgcc has looked at the processor.
const bool s_hasSsse3 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();

// Converts n pixels of a tile image into output samples, starting at pixel (x, y) of the image
// and moving by (dx, dy) per pixel: the first three channels (one channel fills all three),
// 16-bit samples kept or taken to their nearest 8-bit code, 8-bit ones kept or widened by 257
// (mimagekernels::nearest8).
bool convertOutputRun(const MImage &image, int x, int y, int dx, int dy, int n, bool out16, unsigned char *out)
{
    const int channels = image.numChannels();
    if (image.bytesPerChannel() == 2) {
        const std::ptrdiff_t plane = channels > 1 ? image.planeWords() : 0;
        const std::ptrdiff_t step = std::ptrdiff_t(dx) * image.nextPixel16() + std::ptrdiff_t(dy) * image.rowWords();
        const uint16_t *p = image.scanLine16(y) + std::ptrdiff_t(x) * image.nextPixel16();
        if (!out16 && step == 1 && plane != 0 && s_hasSsse3) {
            // Upright 8-bit lines from planar tiles, the usual output: 16 pixels a step.
            for (; n >= 16; n -= 16, p += 16, out += 48)
                interleaveHigh16(p, p + plane, p + 2 * plane, out);
        }
        if (out16) {
            auto *o = reinterpret_cast<uint16_t *>(out);
            for (int i = 0; i < n; ++i, p += step, o += 3) {
                o[0] = p[0];
                o[1] = p[plane];
                o[2] = p[2 * plane];
            }
        } else {
            for (int i = 0; i < n; ++i, p += step, out += 3) {
                out[0] = mimagekernels::nearest8(p[0]);
                out[1] = mimagekernels::nearest8(p[plane]);
                out[2] = mimagekernels::nearest8(p[2 * plane]);
            }
        }
        return true;
    }
    if (image.bytesPerChannel() == 1) {
        const std::ptrdiff_t plane = channels > 1 ? image.planeBytes() : 0;
        const std::ptrdiff_t step = std::ptrdiff_t(dx) * image.nextPixel() + std::ptrdiff_t(dy) * image.rowBytes();
        const uint8_t *p = image.scanLine(y) + std::ptrdiff_t(x) * image.nextPixel();
        if (!out16 && step == 1 && plane != 0 && s_hasSsse3) {
            // Upright lines from the planar 8-bit tiles of an 8-bit output: 16 pixels a step.
            for (; n >= 16; n -= 16, p += 16, out += 48)
                interleave8(p, p + plane, p + 2 * plane, out);
        }
        if (out16) {
            auto *o = reinterpret_cast<uint16_t *>(out);
            for (int i = 0; i < n; ++i, p += step, o += 3) {
                o[0] = mimagekernels::widen8(p[0]);
                o[1] = mimagekernels::widen8(p[plane]);
                o[2] = mimagekernels::widen8(p[2 * plane]);
            }
        } else {
            for (int i = 0; i < n; ++i, p += step, out += 3) {
                out[0] = p[0];
                out[1] = p[plane];
                out[2] = p[2 * plane];
            }
        }
        return true;
    }
    return false;
}

} // namespace

OutputCompleteSink::~OutputCompleteSink() = default;

// --- PendingOutputFile

PendingOutputFile::~PendingOutputFile()
{
    discard();
}

bool PendingOutputFile::open(const MString &target, QString &reason)
{
    discard();
    // What a killed run left for this target goes before the new file is made beside it, and at
    // the first write into the folder, what it left for targets this run may never write again.
    partfile::sweepStaleInFolderOnce(QFileInfo(target.qstring()).absolutePath());
    partfile::sweepStale(target.qstring());
    m_file.setFileName(partfile::temporaryFor(target.qstring()));
    m_appended = 0;
    // Unbuffered: every write reports its own failure (a full disk), which a buffered file would
    // only note in an error state that libtiff's next seek clears.
    if (m_file.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered))
        return true;
    reason = m_file.errorString();
    m_file.setFileName(QString());
    return false;
}

bool PendingOutputFile::append(const char *data, std::size_t length, QString &reason)
{
    if (!m_file.isOpen()) {
        reason = QStringLiteral("the file is not open");
        return false;
    }
    while (length > 0) {
        const ssize_t n = ::pwrite(m_file.handle(), data, length, off_t(m_appended));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing without an error is a full disk too.
            reason = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
            return false;
        }
        data += n;
        length -= std::size_t(n);
        m_appended += n;
    }
    return true;
}

void PendingOutputFile::discard()
{
    if (m_file.fileName().isEmpty())
        return;
    m_file.close();
    QFile::remove(m_file.fileName());
    m_file.setFileName(QString());
}

bool PendingOutputFile::finish(const MString &target, bool replace, MString &finalPath, QString &reason)
{
    bool written = m_file.isOpen() && m_file.error() == QFileDevice::NoError && m_file.flush();
    if (!written)
        reason = m_file.isOpen() ? m_file.errorString() : QStringLiteral("the file is not open");
    // The data reaches the disk before the name does, so a crash leaves the old file or the new.
    if (written && ::fsync(m_file.handle()) != 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        written = false;
    }
    m_file.close();
    if (written && !marlet::placeFile(m_file.fileName(), target, replace, finalPath)) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        written = false;
    }
    if (!written) {
        discard();
        return false;
    }
    m_file.setFileName(QString());
    return true;
}

// --- OutputAsset

OutputAsset::OutputAsset(const BaseAssetPtr &parent) : Asset(parent, Asset::s_allocator) {}

OutputAsset::~OutputAsset()
{
    m_users.clear();
    for (const AssetPtr<StackTile> &tile : std::as_const(m_allTiles))
        tile->removeDependent(this);
}

void OutputAsset::setImage(const AssetPtr<TileStack> &image)
{
    QMutexLocker locker(&m_mutex);
    m_image = image;
}

bool OutputAsset::valid()
{
    return m_valid.load(std::memory_order_acquire);
}

unsigned char *OutputAsset::data()
{
    return nullptr;
}

std::size_t OutputAsset::size()
{
    return 0;
}

bool OutputAsset::writeOutput(PendingOutputFile &file, QString &reason)
{
    const std::size_t length = size();
    unsigned char *bytes = data();
    if (!bytes || length == 0) {
        reason = QStringLiteral("nothing was encoded");
        return false;
    }
    return file.append(reinterpret_cast<const char *>(bytes), length, reason);
}

bool OutputAsset::streamedFile(PendingOutputFile *&file, QString &)
{
    file = nullptr;
    return true;
}

QString OutputAsset::failureReason() const
{
    std::lock_guard<std::mutex> lock(m_reasonMutex);
    return m_failureReason;
}

bool OutputAsset::storeFile()
{
    MString target = m_filename;
    QString reason;
    PendingOutputFile own;
    PendingOutputFile *file = nullptr;
    bool written = streamedFile(file, reason);
    if (written && !file) {
        // The in-memory output takes a free name now, unless it replaces what is there.
        if (!m_overwrite) {
            const MString candidate = uniqueName(target);
            if (candidate.qstring() != target.qstring()) {
                logCollision(target, candidate);
                m_filename = candidate;
                target = candidate;
            }
        }
        written = own.open(target, reason) && writeOutput(own, reason);
        file = &own;
    }
    // The original an output is made from is never replaced by it, as a copy never replaces
    // its source.
    if (written && m_overwrite && posixfile::sameFile(target.qstring(), m_protectedFile)) {
        reason = QStringLiteral("the output would replace its original %1").arg(m_protectedFile);
        written = false;
    }
    MString finalPath;
    written = written && file->finish(target, m_overwrite, finalPath, reason);
    if (!written) {
        if (file)
            file->discard();
        if (reason.isEmpty())
            reason = QStringLiteral("the file could not be written");
        logFailure(reason);
        return false;
    }
    if (finalPath.qstring() != target.qstring()) {
        logCollision(target, finalPath);
        m_filename = finalPath;
    }
    m_outputFilename = finalPath;
    return true;
}

QSize OutputAsset::outputSize() const
{
    return (m_rotate & 1) ? m_sourceSize.transposed() : m_sourceSize;
}

void OutputAsset::logCollision(const MString &wanted, const MString &taken)
{
    qDebug().noquote() << QStringLiteral("Output file collision - changing ") + wanted.qstring() + QStringLiteral(" to ") +
                              taken.qstring();
}

void OutputAsset::logFailure(const QString &reason)
{
    qDebug().noquote() << QStringLiteral("Unable to write to file %1: %2").arg(m_filename.qstring(), reason);
    std::lock_guard<std::mutex> lock(m_reasonMutex);
    if (m_failureReason.isEmpty())
        m_failureReason = reason;
}

bool OutputAsset::finishEncoder()
{
    if (m_needsSetup || m_encoderDone)
        return false;
    m_encoderDone = true;
    return cleanupOutput();
}

TMReturnStatus OutputAsset::completeWith(int error)
{
    m_failed = error != 0;
    // An encoder that was set up is finished once, also on the way out of a failure, so that a
    // half-written file goes at once.
    if (m_failed)
        finishEncoder();
    TMWaitList *list = waitList();
    list->lock()->lock();
    list->setError(error);
    return TMReturnStatus(TmTask::Complete, list);
}

bool OutputAsset::waitOn(Asset *asset, AutoUser &user, TMReturnStatus &status, int &error)
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    user.use(asset);
    TMWaitList *list = asset->waitRedispatch();
    if (list->isComplete()) {
        error = list->error();
        list->lock()->unlock();
        return true;
    }
    // Every use ends before the wait and outside the awaited list's lock: ending the last use of
    // a tile chosen for purging purges it, and the purge takes that tile's wait-list lock, which
    // the waiting run would be holding (it hung a 100-MP output once tiles were purged).
    list->lock()->unlock();
    user.clear();
    list = asset->waitRedispatch();
    if (list->isComplete()) {
        // Finished meanwhile: the run starts again and takes its uses afresh.
        list->lock()->unlock();
        status = TMReturnStatus(TmTask::Requeue, nullptr);
        return false;
    }
    status = TMReturnStatus(TmTask::Wait, list);
    return false;
}

bool OutputAsset::onlySchedulerHolds(int references) const
{
    // A queued or parked run holds one reference of the scheduler's; the writer holds another
    // while it stores the file, which is then wanted.
    return references <= 1 && isActive() && !m_valid.load(std::memory_order_acquire);
}

void OutputAsset::abandonUnwanted(AutoUser &user)
{
    qDebug().noquote() << QStringLiteral("OutputAsset: nobody wants the output of %1 any more; dropping it")
                              .arg(m_filename.qstring());
    dropProgress(user);
    m_abandoned = true;
}

int OutputAsset::removeReference()
{
    // The reference going is still counted here, so the asset cannot go while this runs. A run
    // in progress (the mutex taken) looks for itself when it starts again.
    if (onlySchedulerHolds(refs() - 1) && m_mutex.tryLock()) {
        if (onlySchedulerHolds(refs() - 1) && !m_abandoned && !m_writer) {
            AutoUser user;
            abandonUnwanted(user);
        }
        m_mutex.unlock();
    }
    return Asset::removeReference();
}

void OutputAsset::dequeued()
{
    {
        QMutexLocker locker(&m_mutex);
        m_users.clear();
        for (const AssetPtr<StackTile> &tile : std::as_const(m_allTiles))
            tile->removeDependent(this);
        m_allTiles.clear();
        m_curTiles.clear();
        m_bands.clear();
        m_bandIndex = m_bandsRequested = 0;
    }
    Asset::dequeued();
}

// One tile a worker keeps every worker busy; more tiles only wait, finished at 16 bits, for the
// encoder (a fixed 64 held a small raw's whole image and bought no time).
int OutputAsset::bandsAhead(int tilesPerBand, int workers)
{
    const int perBand = std::max(1, tilesPerBand);
    return std::max(2, (std::max(1, workers) + perBand - 1) / perBand);
}

void OutputAsset::pickBand()
{
    m_curTiles.clear();
    if (m_bandIndex >= int(m_bands.size()))
        return;
    // The band at hand, as wide as every band: those before it were emptied as they went out.
    const int perBand = std::max(1, int(m_bands[std::size_t(m_bandIndex)].tiles.size()));
    const int ahead = bandsAhead(perBand, processingWorkers());
    requestBands(std::min(int(m_bands.size()), m_bandIndex + ahead));
    m_curTiles = m_bands[std::size_t(m_bandIndex)].tiles;
}

void OutputAsset::requestBands(int end)
{
    for (; m_bandsRequested < end; ++m_bandsRequested) {
        const BandTiles &band = m_bands[std::size_t(m_bandsRequested)];
        for (qsizetype i = 0; i < band.tiles.size(); ++i) {
            const AssetPtr<StackTile> &tile = band.tiles[i];
            tile->addDependent(this, band.offsets[i]);
            tile->waitRedispatch()->lock()->unlock();
            m_allTiles.append(tile);
        }
    }
}

void OutputAsset::bandEmitted()
{
    // The band's tiles are let go at once (releaseBand dropped their dependency): the encoder
    // has them, and nothing else of this output needs them again.
    BandTiles &band = m_bands[std::size_t(m_bandIndex)];
    m_allTiles.removeIf([&band](const AssetPtr<StackTile> &tile) { return band.tiles.contains(tile); });
    for (const AssetPtr<StackTile> &tile : std::as_const(band.tiles))
        tile->doPurge();
    band = BandTiles();
    ++m_bandIndex;
}

void OutputAsset::releaseBand(AutoUser &user)
{
    for (const AssetPtr<StackTile> &tile : std::as_const(m_curTiles)) {
        user.remove(tile.get());
        tile->removeDependent(this);
    }
    m_curTiles.clear();
    m_users.clear();
}

bool OutputAsset::bandDone() const
{
    switch (m_rotate) {
    case 0: return m_rowY >= m_sourceSize.height();
    case 2: return m_srcY < 0;
    case 1: return m_srcX < 0;
    default: return m_colX >= m_sourceSize.width();
    }
}

void OutputAsset::copyMetadata()
{
    m_exif.reset();
    m_options.reset();
    if (m_settingsAsset) {
        QMutexLocker<AssetMutex> locker(m_settingsAsset->assetMutex());
        const SettingsLayer *layer = m_settingsAsset->settings()->layerByID(0);
        if (layer && layer->options()) {
            m_options = std::make_unique<OptionList>();
            *m_options = *layer->options();
        }
    }
    if (m_exifAsset && m_exifAsset->exifList()) {
        m_exif = std::make_unique<ExifList>();
        m_exif->duplicate(m_exifAsset->exifList());
    }
    if (m_exif && m_dpi != 0)
        putResolutionIntoExif();
    if (m_exif && m_options)
        m_exif->copyMetaData(m_options.get());
}

void OutputAsset::putResolutionIntoExif()
{
    const QString ratio = QStringLiteral("%1/1").arg(m_dpi);
    m_exif->setDouble(QStringLiteral("TIFFTAG_XRESOLUTION"), 0, double(m_dpi));
    m_exif->setDouble(QStringLiteral("TIFFTAG_YRESOLUTION"), 0, double(m_dpi));
    m_exif->setString(QStringLiteral("TIFFTAG_XRESOLUTIONRAT"), 0, ratio);
    m_exif->setString(QStringLiteral("TIFFTAG_YRESOLUTIONRAT"), 0, ratio);
    m_exif->setInt(QStringLiteral("TIFFTAG_RESOLUTIONUNIT"), 0, 2);
}

int OutputAsset::colorMode() const
{
    if (!m_options)
        return 0;
    bool found = false;
    return m_options->getInt(QStringLiteral("colormode"), 0, found);
}

QByteArray OutputAsset::outputProfileBytes() const
{
    if (colorMode() == 0 && m_outputProfilePath.qstring().isEmpty())
        return QByteArray();
    const MString name =
        m_outputProfilePath.qstring().isEmpty() ? MString(kLinearWorkingProfileName) : m_outputProfilePath;
    try {
        const QSharedPointer<ICCProfile> profile = ICCManager::instance()->getProfile(name, nullptr, kDefaultColorManager);
        return profile ? profile->data() : QByteArray();
    } catch (const MError &error) {
        error.printMessage();
        return QByteArray();
    }
}

QByteArray OutputAsset::outputProfileData() const
{
    return m_embedProfile ? outputProfileBytes() : QByteArray();
}

bool OutputAsset::outputIsSrgb() const
{
    return ICCManager::isSrgbProfile(outputProfileBytes());
}

QByteArray OutputAsset::copyrightText() const
{
    if (!m_embedCopyright || !m_options)
        return QByteArray();
    bool found = false;
    QString text = m_options->getString(QStringLiteral("rights"), 0, found).qstring();
    // A notice stored with its language ("x-default|(c) ...") is written without the tag.
    static const QRegularExpression languageTag(QStringLiteral("^[A-Za-z]{1,8}-[0-9A-Za-z]{1,8}$"));
    const qsizetype bar = text.indexOf(u'|');
    if (bar >= 0 && languageTag.match(text.left(bar)).hasMatch())
        text = text.mid(bar + 1);
    if (!found || text.simplified().isEmpty())
        return QByteArray();
    // UTF-8, as every EXIF text of the output (Latin-1 would write "?" for a Greek notice).
    return text.toUtf8();
}

QByteArray OutputAsset::xmpPacket() const
{
    if (!m_exif)
        return QByteArray();
    try {
        SXMPMeta meta;
        registerXMP(meta);
        m_exif->encodeStandardXMP(meta);
        if (m_options)
            m_options->encodeStandardXMP(meta);
        XQString text;
        // With its packet wrapper, which readers of JPEG and TIFF files look for.
        meta.SerializeToBuffer(&text, kXMP_UseCompactFormat, 0);
        return text.toUtf8();
    } catch (const XMP_Error &e) {
        qDebug().noquote() << QStringLiteral("OutputAsset: XMP Error: %1, %2").arg(e.GetID()).arg(QString::fromUtf8(e.GetErrMsg()));
    }
    return QByteArray();
}

unsigned char *OutputAsset::scanlineBuffer(int)
{
    return m_scanline.get();
}

bool OutputAsset::emitBand()
{
    const int w = m_sourceSize.width();
    const int h = m_sourceSize.height();
    const bool columns = m_rotate & 1;
    // The band's tiles by their place along the line.
    const int needed = columns ? (h + m_tileH - 1) / m_tileH : (w + m_tileW - 1) / m_tileW;
    if (m_curTiles.size() != needed)
        return false;
    // The output line being put together, where scanlineBuffer says.
    unsigned char *line = nullptr;
    const int sampleBytes = m_16Bit ? 6 : 3;

    // Copies the tile's part of one output line: n pixels from (x, y) of the image moving by
    // (dx, dy), read under the tile's wait-list lock, as kept tiles are read.
    const auto copyPart = [&](const AssetPtr<StackTile> &tile, int x, int y, int dx, int dy, int n, int at) {
        TMWaitList *list = tile->waitList();
        list->lock()->lock();
        // The tile may have been computed again for other settings since it was waited for, or be
        // computing now: its run then writes the image without this lock.
        if (!tile->holdsResultOf(m_pinnedRevision)) {
            list->lock()->unlock();
            m_staleTile = true;
            return false;
        }
        const MImage *image = tile->image();
        const bool copied = image && convertOutputRun(*image, x - tile->x(), y - tile->y(), dx, dy, n, m_16Bit,
                                                      line + std::ptrdiff_t(at) * sampleBytes);
        list->lock()->unlock();
        return copied;
    };

    if (!columns) {
        const bool forward = m_rotate == 0;
        const int end = forward ? std::min(m_rowY + m_tileH, h) : m_rowY - 1;
        if (forward ? m_srcY >= end : m_srcY <= end)
            return false;
        for (int y = m_srcY; forward ? y < end : y > end; y += forward ? 1 : -1) {
            line = scanlineBuffer(forward ? y : h - 1 - y);
            for (int k = 0; k < needed; ++k) {
                const AssetPtr<StackTile> &tile = m_curTiles[k];
                const int n = std::min(m_tileW, w - tile->x());
                if (forward ? !copyPart(tile, tile->x(), y, 1, 0, n, tile->x())
                            : !copyPart(tile, tile->x() + n - 1, y, -1, 0, n, w - tile->x() - n))
                    return false;
            }
            outputScanline(forward ? y : h - 1 - y);
        }
        m_rowY += forward ? m_tileH : -m_tileH;
        m_srcY = forward ? m_rowY : m_rowY + m_tileH - 1;
        return true;
    }
    const bool clockwise = m_rotate == 3;
    const int end = clockwise ? std::min(m_colX + m_tileW, w) : m_colX - 1;
    if (clockwise ? m_srcX >= end : m_srcX <= end)
        return false;
    for (int x = m_srcX; clockwise ? x < end : x > end; x += clockwise ? 1 : -1) {
        line = scanlineBuffer(clockwise ? x : w - 1 - x);
        for (int k = 0; k < needed; ++k) {
            const AssetPtr<StackTile> &tile = m_curTiles[k];
            const int n = std::min(m_tileH, h - tile->y());
            if (clockwise ? !copyPart(tile, x, tile->y() + n - 1, 0, -1, n, h - tile->y() - n)
                          : !copyPart(tile, x, tile->y(), 0, 1, n, tile->y()))
                return false;
        }
        outputScanline(clockwise ? x : w - 1 - x);
    }
    m_colX += clockwise ? m_tileW : -m_tileW;
    m_srcX = clockwise ? m_colX : m_colX + m_tileW - 1;
    return true;
}

void OutputAsset::requestTiles()
{
    const int w = m_sourceSize.width();
    const int h = m_sourceSize.height();
    m_tileW = m_image->pipeSettings().tileSize().width();
    m_tileH = m_image->pipeSettings().tileSize().height();
    m_srcX = m_srcY = m_colX = m_rowY = 0;
    if (m_rotate == 1) {
        m_srcX = w - 1;
        m_colX = ((w - 1) / m_tileW) * m_tileW;
    } else if (m_rotate == 2) {
        m_srcY = h - 1;
        m_rowY = ((h - 1) / m_tileH) * m_tileH;
    }
    const int across = (w + m_tileW - 1) / m_tileW;
    const int down = (h + m_tileH - 1) / m_tileH;
    const QList<AssetPtr<StackTile>> tiles = m_image->tilesIn(QRect(0, 0, w, h), -1);
    // Bands in the order the encoder takes them: output tile rows.
    m_bands.assign(std::size_t((m_rotate & 1) ? across : down), BandTiles());
    m_bandIndex = 0;
    m_bandsRequested = 0;
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        const int row = int(i) / across;
        const int column = int(i) % across;
        int outRow = row, outColumn = column;
        switch (m_rotate) {
        case 1: outRow = across - 1 - column; outColumn = row; break;
        case 2: outRow = down - 1 - row; outColumn = across - 1 - column; break;
        case 3: outRow = column; outColumn = down - 1 - row; break;
        default: break;
        }
        // Tiles are made in the order the encoder takes them, below the output's priority, and
        // asked for a few bands ahead of it (pickBand).
        if (outRow < 0 || outRow >= int(m_bands.size()))
            continue;
        BandTiles &band = m_bands[std::size_t(outRow)];
        band.tiles.append(tiles[i]);
        band.offsets.append(-1000 - (outRow * across + outColumn));
    }
    pickBand();
}

void OutputAsset::releaseAllTiles(AutoUser &user)
{
    releaseBand(user);
    for (const AssetPtr<StackTile> &tile : std::as_const(m_allTiles))
        tile->removeDependent(this);
    m_allTiles.clear();
    m_bands.clear();
    m_bandIndex = m_bandsRequested = 0;
}

void OutputAsset::dropProgress(AutoUser &user)
{
    releaseAllTiles(user);
    if (!m_needsSetup && !m_encoderDone)
        abandonOutput();
    m_needsSetup = true;
    m_encoderDone = false;
    m_rowY = m_colX = -1;
}

bool OutputAsset::startAgain(AutoUser &user)
{
    dropProgress(user);
    if (++m_restarts > kOutputTileRetries)
        return false;
    qDebug().noquote() << QStringLiteral("OutputAsset: the settings changed during the output of %1; starting again")
                              .arg(m_filename.qstring());
    return true;
}

TMReturnStatus OutputAsset::run()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    QMutexLocker locker(&m_mutex);
    AutoUser user;
    // The writer's ending comes first, also a failed one: the writer holds this output as its
    // parent, so an output that kept it would keep itself and its batch item alive for ever.
    if (m_writer)
        return awaitWriter(user);
    if (wokeOn() && wokeError() != 0 && !outputPassesError(wokeError()))
        return completeWith(wokeError());
    TMReturnStatus status(TmTask::Complete, nullptr);
    int error = 0;

    // Nobody would take the result: no temporary file stays open for it, no tile is kept.
    if (onlySchedulerHolds(refs()) || m_abandoned) {
        if (!m_abandoned)
            abandonUnwanted(user);
        return completeWith(StackTile::kAbandoned);
    }
    // A run asked for again after a failure has lost its tiles and its encoder.
    if (m_failed || m_valid)
        return completeWith(m_failed ? 1 : 0);
    if (m_image.isNull()) {
        MError(QStringLiteral("OutputAsset::run() - NULL image."), 1003, QStringLiteral(__FILE__), __LINE__).printMessage();
        return completeWith(1003);
    }

    // Every pass of this loop starts the output from its first band; a settings change before
    // the output is complete sends it round again, so the file never mixes two states.
    for (;;) {
        if (!waitOn(m_image.get(), user, status, error))
            return status;
        if (error != 0)
            return completeWith(error);
        if (m_rowY == -1 && m_colX == -1) {
            // Pinned before the tiles are asked for: tiles of a later revision send the output
            // round again, never into the file beside tiles of this one.
            m_pinnedRevision = m_image->currentSettingsRevision();
            m_sourceSize = m_image->size();
        }
        const int w = m_sourceSize.width();
        const int h = m_sourceSize.height();
        if (w <= 0 || h <= 0) {
            MError(QStringLiteral("%1: %2x%3").arg(QCoreApplication::translate("OutputAsset", "Invalid image size")).arg(w).arg(h),
                   1022, QStringLiteral(__FILE__), __LINE__)
                .printMessage();
            return completeWith(1022);
        }
        if (m_rowY == -1 && m_colX == -1)
            requestTiles();

        const BandOutcome outcome = emitBands(user, status);
        if (outcome == BandOutcome::Waiting)
            return status;
        if (outcome == BandOutcome::Failed)
            return status;
        if (outcome == BandOutcome::Done && m_image->currentSettingsRevision() == m_pinnedRevision)
            break;
        // Stale: a tile or the stack moved on to other settings.
        if (!startAgain(user))
            return completeWith(StackTile::kStale);
    }

    // Every line is with the encoder now: what is left (the encoder's last bands, then the file's
    // write and sync) is finishing work, which runs beside the next item's decode instead of
    // holding its place among the items at work.
    if (auto *sink = dynamic_cast<OutputCompleteSink *>(m_batch.asset()))
        sink->outputComplete();
    const bool finished = finishEncoder();
    if (!finished)
        return completeWith(1);
    if (!m_filename.qstring().isEmpty()) {
        m_writer = AssetPtr<OutputWriterAsset>(new OutputWriterAsset(this));
        m_writerAsked = false;
        return awaitWriter(user);
    }
    return succeed();
}

OutputAsset::BandOutcome OutputAsset::emitBands(AutoUser &user, TMReturnStatus &status)
{
    int error = 0;
    for (;;) {
        if (m_curTiles.isEmpty()) {
            qDebug("OutputAsset::run() - no tiles in the band");
            status = completeWith(1);
            return BandOutcome::Failed;
        }
        for (const AssetPtr<StackTile> &tile : std::as_const(m_curTiles)) {
            for (int tries = 0;; ++tries) {
                if (!waitOn(tile.get(), user, status, error))
                    return BandOutcome::Waiting;
                if (tile->valid())
                    break;
                // A tile that went stale after it was made is asked for again.
                if ((error != 0 && error != StackTile::kStale) || tries >= kOutputTileRetries) {
                    status = completeWith(error != 0 ? error : StackTile::kStale);
                    return BandOutcome::Failed;
                }
            }
            if (tile->revision() != m_pinnedRevision)
                return BandOutcome::Stale;
        }
        for (const AssetPtr<StackTile> &tile : std::as_const(m_curTiles))
            m_users.use(tile);

        if (m_needsSetup) {
            for (Asset *metadata : {static_cast<Asset *>(m_exifAsset.get()), static_cast<Asset *>(m_settingsAsset.get())}) {
                if (!metadata)
                    continue;
                if (!waitOn(metadata, user, status, error))
                    return BandOutcome::Waiting;
                if (error != 0) {
                    releaseBand(user);
                    status = completeWith(error);
                    return BandOutcome::Failed;
                }
            }
            copyMetadata();
            if (!setupOutput()) {
                qDebug("OutputAsset::run() - setupOutput returned an error");
                releaseBand(user);
                status = completeWith(1);
                return BandOutcome::Failed;
            }
            m_needsSetup = false;
        }

        m_staleTile = false;
        const bool emitted = emitBand();
        releaseBand(user);
        if (emitted)
            bandEmitted();
        if (!emitted && m_staleTile)
            return BandOutcome::Stale;
        if (!emitted) {
            qDebug("Output Asset has gone bad: rotate %d", m_rotate);
            finishEncoder();
            if (auto *sink = dynamic_cast<OutputCompleteSink *>(m_batch.asset()))
                sink->outputComplete();
            status = completeWith(1);
            return BandOutcome::Failed;
        }
        if (bandDone())
            return BandOutcome::Done;
        pickBand();
    }
}

TMReturnStatus OutputAsset::awaitWriter(AutoUser &user)
{
    user.clear();
    int error = 0;
    // The writer is started once, and from then on only its list is looked at: waiting on an
    // asset that is not valid runs it again, so a failed writer would write (and fail) again.
    // The run holds no uses here, so it may wait under the list's lock.
    TMWaitList *list = nullptr;
    if (!m_writerAsked) {
        m_writerAsked = true;
        list = m_writer->waitRedispatch();
    } else {
        list = m_writer->waitList();
        list->lock()->lock();
    }
    if (!list->isComplete())
        return TMReturnStatus(TmTask::Wait, list);
    error = list->error();
    list->lock()->unlock();
    const bool written = error == 0 && m_writer->valid();
    m_writer.clear();
    return written ? succeed() : completeWith(error != 0 ? error : 1);
}

TMReturnStatus OutputAsset::succeed()
{
    m_valid.store(true, std::memory_order_release);
    touch();
    return completeWith(0);
}

// --- OutputWriterAsset

OutputWriterAsset::OutputWriterAsset(OutputAsset *output) : Asset(BaseAssetPtr(output), Asset::s_allocator) {}

OutputWriterAsset::~OutputWriterAsset() = default;

TMResource *OutputWriterAsset::resource() const
{
    return ResourceManager::io();
}

OutputAsset *OutputWriterAsset::outputAsset() const
{
    return dynamic_cast<OutputAsset *>(parent().asset());
}

bool OutputWriterAsset::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_written;
}

TMReturnStatus OutputWriterAsset::completeWith(int error)
{
    TMWaitList *list = waitList();
    list->lock()->lock();
    list->setError(error);
    return TMReturnStatus(TmTask::Complete, list);
}

TMReturnStatus OutputWriterAsset::run()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    OutputAsset *output = outputAsset();
    if (!output || output->filename().qstring().isEmpty()) {
        qDebug("OutputWriterAsset::run() - no file name");
        return completeWith(1);
    }
    if (!output->storeFile())
        return completeWith(1);
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_written = true;
    }
    touch();
    return completeWith(0);
}
