#pragma once

#include <atomic>

// Doubles and helpers of the renderer and source-step tests: source steps of a fixed size, the
// TIFF renderer on a named file, compressed bytes in an IO data asset, a line source of known
// pixels, TIFF writers and the djpeg reference, and checks of a row of tiles against a reference
// image with the pads mirrored.

#include "AssetTestSupport.h"
#include "IoAsset.h"
#include "JpegRenderer.h"
#include "JpegSrcFilter.h"
#include "MImage.h"
#include "SpawnedTool.h"
#include "TestSupport.h"
#include "TiffRenderer.h"
#include "TiffSrcFilter.h"
#include "TileRunTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <functional>
#include <vector>

namespace rendertest {

// A source step of the given size that always runs, as a version's stack of a TIFF or JPEG
// master would have it.
template <class Source>
class SizedSource : public Source
{
public:
    explicit SizedSource(QSize size) : m_size(size) {}
    bool needsToRun(const ProcessingSettings &, const PipeSettings &) const override { return true; }
    QSize size(const ProcessingSettings &, const PipeSettings &, const QSize &) const override { return m_size; }

private:
    QSize m_size;
};

// A pipeline of the source step and a step after it that runs and does nothing, so that tiles
// of the last step copy the source's kept tiles.
template <class Source>
std::unique_ptr<ImagePipeline> sourcePipe(QSize size)
{
    auto pipe = std::make_unique<ImagePipeline>();
    pipe->addFilter(new SizedSource<Source>(size), ImagePipeline::Last, QString());
    pipe->addFilter(new StandInFilter(QStringLiteral("After"), pipetest::running()), ImagePipeline::Last, QString());
    pipe->numberSteps();
    return pipe;
}

// The TIFF renderer on a file named by the test; it records the file-exists hints.
class FileTiffRenderer : public TiffRenderer
{
public:
    FileTiffRenderer(const AssetPtr<TileStack> &stack, QString path) : TiffRenderer(stack), m_path(std::move(path)) {}

    std::vector<bool> hints;
    // How often a pass opened the file.
    std::atomic<int> opens{0};

protected:
    int locateFile(QString &path) override
    {
        ++opens;
        path = m_path;
        return 0;
    }
    void fileExistsHint(bool exists) override { hints.push_back(exists); }

private:
    QString m_path;
};

// Compressed bytes in an IO data asset, loaded by its run, or a run that fails with an error.
class BytesAsset : public IoDataAsset
{
public:
    explicit BytesAsset(QByteArray bytes, int error = 0)
        : IoDataAsset(BaseAssetPtr(), &assettest::lastingAllocator()), m_bytes(std::move(bytes)), m_error(error)
    {
    }
    TMReturnStatus run() override
    {
        if (m_error == 0) {
            buffer().allocate(std::size_t(m_bytes.size()), -1);
            buffer().copy(reinterpret_cast<const unsigned char *>(m_bytes.constData()), std::size_t(m_bytes.size()));
            setLoaded(true);
        }
        waitList()->lock()->lock();
        waitList()->setError(m_error);
        return TMReturnStatus(TmTask::Complete, waitList());
    }

private:
    QByteArray m_bytes;
    int m_error;
};

// An RGB image of 8 or 16 bits, rows top down, samples interleaved.
struct RgbImage {
    int width = 0;
    int height = 0;
    int bytesPerSample = 1;
    std::vector<quint16> samples;

    int at(int x, int y, int k) const { return samples[(std::size_t(y) * width + x) * 3 + k]; }
};

inline RgbImage patternImage(int width, int height, int bits)
{
    RgbImage image{width, height, bits / 8, {}};
    image.samples.resize(std::size_t(width) * height * 3);
    const int top = (1 << bits) - 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                image.samples[(std::size_t(y) * width + x) * 3 + k] = quint16((x * 37 + y * 101 + k * 7919 + x * y) % (top + 1));
    return image;
}

// Writes the image as an uncompressed, interleaved strip TIFF of its depth.
inline bool writeTiff(const QString &path, const RgbImage &image)
{
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(image.bytesPerSample * 8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(7));
    std::vector<unsigned char> line(std::size_t(image.width) * 3 * image.bytesPerSample);
    bool ok = true;
    for (int y = 0; y < image.height && ok; ++y) {
        for (int i = 0; i < image.width * 3; ++i) {
            const quint16 value = image.samples[std::size_t(y) * image.width * 3 + i];
            if (image.bytesPerSample == 2)
                reinterpret_cast<quint16 *>(line.data())[i] = value;
            else
                line[std::size_t(i)] = quint8(value);
        }
        ok = TIFFWriteScanline(tiff, line.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

// libtiff's own RGBA decode of an 8-bit file, top row first.
inline RgbImage libtiffDecode(const QString &path)
{
    RgbImage image;
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tiff)
        return image;
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint32_t> raster(std::size_t(width) * height);
    if (TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        image = RgbImage{int(width), int(height), 1, {}};
        image.samples.resize(raster.size() * 3);
        for (std::size_t i = 0; i < raster.size(); ++i) {
            image.samples[i * 3] = quint16(TIFFGetR(raster[i]));
            image.samples[i * 3 + 1] = quint16(TIFFGetG(raster[i]));
            image.samples[i * 3 + 2] = quint16(TIFFGetB(raster[i]));
        }
    }
    TIFFClose(tiff);
    return image;
}

// A CMYK stream written with libjpeg: libjpeg cannot turn it into RGB.
inline QByteArray cmykJpeg()
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &memory, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> line(16 * 4, 100);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char *>(memory), qsizetype(size));
    free(memory);
    return bytes;
}

// djpeg's decode of a JPEG file as a binary PPM; an empty image when djpeg fails.
inline RgbImage djpegDecode(const QString &path, const QStringList &arguments = {})
{
    const lumoratest::ToolResult result =
        lumoratest::spawnTool(QStringLiteral("djpeg"), QStringList{QStringLiteral("-ppm")} + arguments + QStringList{path});
    RgbImage image;
    if (result.exitCode != 0)
        return image;
    const QByteArray &ppm = result.out;
    // "P6\n<w> <h>\n255\n" then the samples.
    QList<QByteArray> fields;
    qsizetype at = 0;
    while (fields.size() < 4 && at < ppm.size()) {
        while (at < ppm.size() && QChar(ppm[at]).isSpace())
            ++at;
        qsizetype end = at;
        while (end < ppm.size() && !QChar(ppm[end]).isSpace())
            ++end;
        fields << ppm.mid(at, end - at);
        at = end;
    }
    ++at; // the one whitespace after the maximum
    if (fields.size() < 4 || fields[0] != "P6" || fields[3] != "255")
        return image;
    image = RgbImage{fields[1].toInt(), fields[2].toInt(), 1, {}};
    image.samples.resize(std::size_t(image.width) * image.height * 3);
    if (ppm.size() - at < qsizetype(image.samples.size()))
        return RgbImage();
    for (std::size_t i = 0; i < image.samples.size(); ++i)
        image.samples[i] = quint8(ppm[at + qsizetype(i)]);
    return image;
}

// Runs the tile for a consumer of the given priority, lent before the run starts, and answers the
// error it ends with. A wait from a thread that runs no task lends no priority, and a renderer
// stops a pass that nobody urgent waits for.
inline int requestTile(const AssetPtr<StackTile> &tile, int priority = 3000)
{
    auto *waiter = lumoratest::keepForProcess(new pipetest::ListWaiter(priority));
    {
        std::lock_guard<TMMutex> lock(*tile->waitList()->lock());
        // A tile that is already valid runs no more, and nothing would wake a waiter on it.
        if (tile->waitList()->isComplete() && tile->valid())
            return tile->waitList()->error();
        waiter->standOn(tile->waitList());
    }
    tile->waitRedispatch()->lock()->unlock();
    return waiter->waitWoken();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The image index a mirrored pad reads, by the plain rule: reflect at the edges until inside.
inline int mirrored(int index, int count)
{
    while (index < 0 || index >= count)
        index = index < 0 ? -1 - index : 2 * count - 1 - index;
    return index;
}

inline int tileSample(const MImage &image, int tx, int ty, int k)
{
    const int pad = image.pad();
    const uint8_t *row = image.data8() + std::ptrdiff_t(pad + ty) * image.rowBytes() + k * image.planeBytes();
    return image.bytesPerChannel() == 2 ? reinterpret_cast<const quint16 *>(row)[pad + tx] : row[pad + tx];
}

// Whether the tile image of (column, row) holds the reference's pixels with mirrored pads, over
// the part a renderer writes: the tile's columns and rows inside the image and their pads.
inline bool tileMatches(const MImage &image, int column, int row, const RgbImage &reference, int shift = 0)
{
    const int width = image.width(), height = image.height(), pad = image.pad();
    const int x0 = column * width, y0 = row * height;
    const int right = std::min(width, reference.width - x0) + pad;
    const int bottom = std::min(height, reference.height - y0) + pad;
    for (int ty = -pad; ty < bottom; ++ty)
        for (int tx = -pad; tx < right; ++tx)
            for (int k = 0; k < 3; ++k) {
                const int want = reference.at(mirrored(x0 + tx, reference.width), mirrored(y0 + ty, reference.height), k)
                                 << shift;
                const int got = tileSample(image, tx, ty, k);
                if (got != want) {
                    ADD_FAILURE() << "tile " << column << "," << row << " pixel " << tx << "," << ty << " sample " << k
                                  << ": " << got << ", expected " << want;
                    return false;
                }
            }
    return true;
}

} // namespace rendertest
