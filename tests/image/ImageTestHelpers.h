#pragma once

#include "MImage.h"
#include "MImageKernels.h"

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

// Small helpers for tests of image buffer operations.
namespace imagetest {

// Sample (x, y, channel k) of a 16-bit buffer; x and y may reach into the pads.
inline uint16_t &at16(const MImage &image, int x, int y, int k)
{
    uint16_t *row = y < 0 ? image.scanLine16(0) - std::ptrdiff_t(-y) * image.rowWords()
        : y >= image.height() ? image.scanLine16(image.height() - 1) + std::ptrdiff_t(y - image.height() + 1) * image.rowWords()
                              : image.scanLine16(y);
    return row[std::ptrdiff_t(x) * image.nextPixel16() + k * image.planeWords()];
}

inline uint8_t &at8(const MImage &image, int x, int y, int k)
{
    return image.scanLine(y)[std::ptrdiff_t(x) * image.nextPixel() + k * image.planeBytes()];
}

// Every byte of the padded area of every strip.
inline std::vector<uint8_t> allBytes(const MImage &image)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < image.strips(); ++i) {
        const MImage *strip = image.strips() > 1 ? image.subImages()[i] : &image;
        bytes.insert(bytes.end(), strip->data8(), strip->data8() + strip->totalBytes());
    }
    return bytes;
}

// Random 16-bit samples in the whole padded area of every strip, pads included.
inline void fillRandom16(MImage &image, uint32_t seed, uint16_t low = 0, uint16_t high = 65535)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> dist(low, high);
    for (int i = 0; i < image.strips(); ++i) {
        MImage *strip = image.strips() > 1 ? image.subImages()[i] : &image;
        uint16_t *p = strip->data16();
        for (std::ptrdiff_t n = 0; n < strip->totalBytes() / 2; ++n)
            p[n] = uint16_t(dist(random));
    }
}

// The image samples of channels 0 .. channels - 1, row by row, pads excluded.
inline std::vector<uint16_t> pixels16(const MImage &image, int channels = 3)
{
    std::vector<uint16_t> out;
    out.reserve(std::size_t(image.width()) * image.height() * channels);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int k = 0; k < channels; ++k)
                out.push_back(at16(image, x, y, k));
    return out;
}

// Runs the kernels' scalar twins while it lives.
struct VectorsOff {
    VectorsOff() { mimagekernels::setVectorKernelsEnabled(false); }
    ~VectorsOff() { mimagekernels::setVectorKernelsEnabled(true); }
};

// A little-endian 64 x 16 grey TIFF, PackBits-compressed in one strip whose byte count says
// 1024, with only `stripBytesInFile` of them in the file. The directory comes first, so the cut
// takes strip data only, and the compression keeps libtiff from trimming the count to the file.
inline QByteArray truncatedTiff(int stripBytesInFile)
{
    constexpr uint16_t kShort = 3;
    constexpr uint16_t kLong = 4;
    constexpr uint32_t kStripOffset = 8 + 2 + 8 * 12 + 4;
    const struct {
        uint16_t tag, type;
        uint32_t value;
    } entries[] = {{256, kShort, 64}, {257, kShort, 16},   {258, kShort, 8},     {259, kShort, 32773},
                   {262, kShort, 1},  {273, kLong, kStripOffset}, {278, kShort, 16}, {279, kLong, 1024}};
    QByteArray bytes;
    auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char(value >> (8 * i)));
    };
    bytes.append("II*\0", 4);
    put(8, 4);
    put(8, 2);
    for (const auto &e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        put(1, 4);
        put(e.value, e.type == kShort ? 2 : 4);
        if (e.type == kShort)
            put(0, 2);
    }
    put(0, 4);
    // PackBits pairs, each a run of one byte 128 times.
    for (int i = 0; i < stripBytesInFile; ++i)
        bytes.append(char(i % 2 == 0 ? -127 : 0x40 + i % 50));
    return bytes;
}

} // namespace imagetest
