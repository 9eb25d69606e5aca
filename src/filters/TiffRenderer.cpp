/*
 * Decodes a version's master TIFF with libtiff and hands out its lines as interleaved RGB bytes.
 * openSource gets the path from locateFile, opens the file, refuses layouts readLine cannot
 * deliver, and stores the width, sample size and plane layout. readLine depends on that state, so
 * it must follow a successful openSource. Interleaved files go straight through libtiff's scanline
 * reader, while separate planes pass through one cached strip per plane. pauseSource drops the
 * assets needed for opening but keeps the handle, and closeSource releases everything.
 */
#include "TiffRenderer.h"

#include "CameraReaderAsset.h"
#include "ExifAsset.h"
#include "FilterAssetWait.h"
#include "ImageMasterAsset.h"
#include "ImagePipeline.h"
#include "MemoryManager.h"
#include "PipeFilter.h"
#include "Prompter.h"
#include "ResourceManager.h"
#include "TileStack.h"
#include "VersionAsset.h"
#include "tif_qt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// What the user is told a refused TIFF is.
QString refusedLayout(bool tagged, bool tiled, int samples, int bits, int photometric, int sampleFormat)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("TiffRenderer", text); };
    // This test comes first because openSource stops reading tags at the first missing one, which
    // leaves the later values at 0; the tests below would then judge numbers the file never gave.
    if (!tagged)
        return tr("its size or layout is not given");
    if (tiled)
        return tr("it is a tiled TIFF");
    // The order decides which reason wins when several apply: 32-bit floating-point RGB is
    // reported as floating point rather than by its bit count, and a four-sample CMYK file is
    // caught before the RGBA test.
    if (sampleFormat == SAMPLEFORMAT_IEEEFP)
        return tr("its samples are floating point");
    if (photometric == PHOTOMETRIC_SEPARATED)
        return tr("it is a CMYK TIFF");
    if (photometric == PHOTOMETRIC_PALETTE)
        return tr("it is a palette TIFF");
    if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE || samples == 1)
        return tr("it is a greyscale TIFF");
    if (samples == 4 && photometric == PHOTOMETRIC_RGB)
        return tr("it is an RGBA TIFF");
    if (bits != 8 && bits != 16)
        return tr("it has %1 bits per sample").arg(bits);
    if (photometric != PHOTOMETRIC_RGB || samples != 3)
        return tr("it is not an RGB TIFF");
    return tr("its size is beyond what Lumora Pro handles");
}

// Gives 0 both for a null stack and for a pipe without a step of that name, so the result alone
// does not tell those cases from a match at step 0.
int stepNamed(const AssetPtr<TileStack> &stack, const char *name)
{
    const PipeFilter *filter = stack ? stack->pipe().filter(QString::fromLatin1(name)) : nullptr;
    return filter ? filter->step() : 0;
}

Allocator *rawDataAllocator()
{
    return MemoryManager::instance()->getAllocatorByName(QStringLiteral("UncompressedRawData"));
}

} // namespace

TiffRenderer::TiffRenderer(const AssetPtr<TileStack> &stack)
    : LineRingRenderer(stack, stepNamed(stack, "TiffSrc"), rawDataAllocator())
{
}

TiffRenderer::~TiffRenderer()
{
    // A handle can still be open here, because openSource keeps it when it returns an error after
    // opening. closeSource nulls the pointer, so the handle is not closed twice.
    if (m_tiff)
        TIFFClose(m_tiff);
}

TMResource *TiffRenderer::resource() const
{
    return ResourceManager::io();
}

QString TiffRenderer::caption()
{
    return QStringLiteral("TiffRenderer");
}

void TiffRenderer::touched()
{
    touch();
}

int TiffRenderer::locateFile(QString &path)
{
    AssetPtr<TileStack> tiles = stack();
    // Each link is null when the one before it is, so the checks on the reader and the EXIF asset
    // also cover a missing stack, version or master, and m_master can be used freely after them.
    AssetPtr<VersionAsset> version(tiles ? tiles->version() : BaseAssetPtr());
    m_master = version ? version->imageMaster() : AssetPtr<ImageMasterAsset>();
    AssetPtr<CameraReaderAsset> reader = m_master ? m_master->cameraReaderAsset() : AssetPtr<CameraReaderAsset>();
    AssetPtr<ExifAsset> exif = m_master ? m_master->exifAsset() : AssetPtr<ExifAsset>();
    if (!reader) {
        qWarning() << "TiffRenderer::run() - no camera reader";
        return kNoMasterError;
    }
    if (!exif) {
        qWarning() << "TiffRenderer::run() - no exif";
        return kNoMasterError;
    }
    // Being a member, m_openUser survives when awaitAsset leaves this method by throwing a wait,
    // which a local would not; clearing it starts each attempt with an empty one.
    m_openUser.clear();
    if (!filterassetwait::awaitAsset(BaseAssetPtr(reader.get()), m_openUser)
        || !filterassetwait::awaitAsset(BaseAssetPtr(exif.get()), m_openUser)) {
        qWarning() << "TiffRenderer::run() - the camera reader or the EXIF data failed";
        return kNoMasterError;
    }
    {
        // Parsing changes the reader, which others can reach through its asset, so it happens
        // under the reader's lock; the waits above are finished before the lock is taken.
        std::lock_guard<TMMutex> lock(reader->readerLock());
        reader->parseMakerAndSetupFromExif(exif->exifList());
    }
    path = m_master->filePathName().qstring();
    return 0;
}

void TiffRenderer::fileExistsHint(bool exists)
{
    if (m_master)
        m_master->fileExistsHint(exists);
}

int TiffRenderer::wokenError()
{
    // An error counts only while the source is being opened and only if something woke the
    // renderer; in other cases 0 lets the pass go on.
    if (state() != Open || !wokeOn() || wokeError() == 0)
        return 0;
    qWarning() << "TiffRenderer::run() - the camera reader or the EXIF data failed";
    return kNoMasterError;
}

int TiffRenderer::openSource(SourceFormat &format)
{
    QString path;
    if (const int error = locateFile(path))
        return error;
    // Until the release below, the unique_ptr owns the file, so the return after a failed
    // TIFFQtOpen deletes it.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        fileExistsHint(false);
        return kMissingFileError;
    }
    // Sent before libtiff looks at the content: a file that opens but is no valid TIFF counts as
    // found and ends with kFileError, not kMissingFileError.
    fileExistsHint(true);
    // No memory mapping; strip chopping, so a file of one big strip is read a few lines at a time.
    m_tiff = TIFFQtOpen(file.get(), path.toLocal8Bit().constData(), "rmC");
    if (!m_tiff)
        return kFileError;
    file.release(); // the handle owns it now

    // TIFFGetField writes through untyped variadic pointers, so these widths must match the tags:
    // 32 bits for the dimensions, 16 bits for the others.
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, planar = PLANARCONFIG_CONTIG, sampleFormat = SAMPLEFORMAT_UINT;
    const bool tagged = TIFFGetField(m_tiff, TIFFTAG_IMAGEWIDTH, &width) == 1
                        && TIFFGetField(m_tiff, TIFFTAG_IMAGELENGTH, &height) == 1
                        && TIFFGetField(m_tiff, TIFFTAG_BITSPERSAMPLE, &bits) == 1
                        && TIFFGetField(m_tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) == 1
                        && TIFFGetField(m_tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 1;
    // Both tags are optional; a file without them is taken as interleaved unsigned integers.
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    // The ring holds whole bytes of three interleaved samples; other layouts would be misread.
    if (!tagged || TIFFIsTiled(m_tiff) || samples != 3 || (bits != 8 && bits != 16) || photometric != PHOTOMETRIC_RGB
        || sampleFormat != SAMPLEFORMAT_UINT || width == 0 || height == 0 || width > uint32_t(TileStack::kMaxSide)
        || height > uint32_t(TileStack::kMaxSide)) {
        const QString text = QCoreApplication::translate("TiffRenderer",
                                                         "%1 cannot be rendered: %2. Lumora Pro renders TIFF files of RGB "
                                                         "strips with 8 or 16 bits per sample; tiled, greyscale, RGBA, "
                                                         "CMYK and floating-point TIFF files are not supported.")
                                 .arg(QFileInfo(path).fileName(),
                                      refusedLayout(tagged, TIFFIsTiled(m_tiff) != 0, samples, bits, photometric, sampleFormat));
        qWarning().noquote() << QStringLiteral("TiffRenderer: %1").arg(text);
        Prompter::current()->showTransientMessage(text, 10.0);
        return kFileError;
    }
    // The casts to int cannot go negative, since both sides were compared with kMaxSide as
    // unsigned values above.
    m_width = int(width);
    m_bytesPerSample = bits / 8;
    m_separatePlanes = planar == PLANARCONFIG_SEPARATE;
    if (m_separatePlanes) {
        TIFFGetFieldDefaulted(m_tiff, TIFFTAG_ROWSPERSTRIP, &m_rowsPerStrip);
        // A file that leaves this tag out gets libtiff's default of 4294967295, meaning one strip
        // for the whole image, which becomes the height here. The lower bound of 1 keeps the
        // modulo in readLine from dividing by zero.
        m_rowsPerStrip = std::clamp<uint32_t>(m_rowsPerStrip, 1, height);
        const tmsize_t stripBytes = TIFFStripSize(m_tiff);
        if (stripBytes <= 0)
            return kFileError;
        for (PlaneStrip &strip : m_planeStrips) {
            strip.bytes.reset(new unsigned char[std::size_t(stripBytes)]);
            // UINT32_MAX marks an empty cache, so the first line read decodes a strip for each
            // plane.
            strip.index = UINT32_MAX;
        }
    }
    format.width = int(width);
    format.height = int(height);
    format.bytesPerSample = m_bytesPerSample;
    return 0;
}

int TiffRenderer::readLine(int line, unsigned char *buffer)
{
    if (!m_separatePlanes)
        return TIFFReadScanline(m_tiff, buffer, uint32_t(line), 0) == 1 ? 0 : kFileError;
    const std::size_t stride = 3 * std::size_t(m_bytesPerSample);
    const std::size_t planeLineBytes = std::size_t(m_width) * std::size_t(m_bytesPerSample);
    for (uint16_t sample = 0; sample < 3; ++sample) {
        PlaneStrip &strip = m_planeStrips[sample];
        const uint32_t index = TIFFComputeStrip(m_tiff, uint32_t(line), sample);
        if (index != strip.index) {
            // The buffer is about to be overwritten, so it is marked empty first; if decoding
            // fails, a later call cannot take the partial data for the old strip.
            strip.index = UINT32_MAX;
            strip.length = TIFFReadEncodedStrip(m_tiff, index, strip.bytes.get(), -1);
            if (strip.length < 0)
                return kFileError;
            strip.index = index;
        }
        const std::size_t lineInStrip = std::size_t(uint32_t(line) % m_rowsPerStrip);
        if (tmsize_t((lineInStrip + 1) * planeLineBytes) > strip.length)
            return kFileError; // a short strip
        const unsigned char *from = strip.bytes.get() + lineInStrip * planeLineBytes;
        // Each plane fills its own slot in every pixel: at 16 bits the stride is 6 and the planes
        // start at bytes 0, 2 and 4.
        unsigned char *to = buffer + sample * m_bytesPerSample;
        for (int x = 0; x < m_width; ++x, from += m_bytesPerSample, to += stride)
            std::memcpy(to, from, std::size_t(m_bytesPerSample));
    }
    return 0;
}

// Works the same whatever the error code, and also when nothing was opened or when called again,
// since each release leaves an empty state behind.
void TiffRenderer::closeSource(int)
{
    if (m_tiff) {
        TIFFClose(m_tiff); // closes and deletes the file
        m_tiff = nullptr;
    }
    for (PlaneStrip &strip : m_planeStrips) {
        strip.bytes.reset();
        strip.index = UINT32_MAX;
    }
    m_openUser.clear();
    m_master = AssetPtr<ImageMasterAsset>();
}

void TiffRenderer::pauseSource()
{
    // The open handle reads on by itself; the reader, the EXIF data and the master were needed
    // to find and open the file.
    m_openUser.clear();
    m_master = AssetPtr<ImageMasterAsset>();
}

void TiffRenderer::failSource()
{
    qWarning() << "TiffRenderer: error";
}
