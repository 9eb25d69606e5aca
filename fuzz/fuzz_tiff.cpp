// TIFF structures as the raw readers receive them (whole files, maker notes, embedded TIFFs),
// read through both of the program's libtiff clients: the memory file (TIFFMemOpen) and the Qt
// device (TIFFQtOpen, over a buffer here; a file takes the same calls). Every directory, its
// EXIF directory and its strips or tiles are read, and a raw strip goes into a buffered pointer.
#include "FuzzSupport.h"
#include "BufferedPointer.h"
#include "mfs_file.h"
#include "tif_qt.h"

#include <QBuffer>
#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr tmsize_t kMaxChunk = 16 << 20;

void readImageData(TIFF *tiff)
{
    std::vector<unsigned char> buffer;
    if (TIFFIsTiled(tiff)) {
        const tmsize_t size = TIFFTileSize(tiff);
        if (size <= 0 || size > kMaxChunk)
            return;
        buffer.resize(std::size_t(size));
        for (uint32_t tile = 0; tile < std::min<uint32_t>(TIFFNumberOfTiles(tiff), 64); ++tile)
            TIFFReadEncodedTile(tiff, tile, buffer.data(), size);
        return;
    }
    const tmsize_t size = TIFFStripSize(tiff);
    if (size <= 0 || size > kMaxChunk)
        return;
    buffer.resize(std::size_t(size));
    for (uint32_t strip = 0; strip < std::min<uint32_t>(TIFFNumberOfStrips(tiff), 64); ++strip)
        TIFFReadEncodedStrip(tiff, strip, buffer.data(), size);
    const tmsize_t line = TIFFScanlineSize(tiff);
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (line > 0 && line <= kMaxChunk) {
        buffer.resize(std::size_t(line));
        for (uint32_t row = 0; row < std::min<uint32_t>(height, 16); ++row)
            if (TIFFReadScanline(tiff, buffer.data(), row, 0) < 0)
                break;
    }
    // The raw readers' path: the first raw strip into a strip-buffered pointer.
    TBufferedPointer<unsigned char> raw;
    raw.allocate(std::size_t(std::min<tmsize_t>(size, 1 << 20)), -1);
    raw.readRawStrip(tiff, 0, raw.size());
}

void readEverything(TIFF *tiff)
{
    if (!tiff)
        return;
    int directories = 0;
    do {
        readImageData(tiff);
        uint64_t exif = 0;
        if (TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exif) && TIFFReadEXIFDirectory(tiff, exif))
            break; // the current directory is the EXIF one now; the chain ends here
    } while (++directories < 8 && TIFFReadDirectory(tiff));
    TIFFClose(tiff);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    lumorafuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8 || size > (1u << 22))
        return 0;
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const int fd = mfs_open(bytes.data(), int(size), int(size), "r");
    if (fd >= 0) {
        TIFF *tiff = TIFFMemOpen(fd, "fuzz", "r");
        if (tiff)
            readEverything(tiff); // closes the memory file
        else
            mfs_close(fd);
        mfs_destroy(fd, false);
    }

    auto *device = new QBuffer(&bytes);
    device->open(QIODevice::ReadOnly);
    if (TIFF *tiff = TIFFQtOpen(device, "fuzz", "r"))
        readEverything(tiff); // deletes the device
    else
        delete device;
    return 0;
}
