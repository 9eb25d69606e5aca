#pragma once

#include "MAssert.h"

#include <cstddef>
#include <cstdint>

class PluginImageImpl;

// The image buffer in which every pixel of the program lives: 8-bit, 16-bit or 32-bit float
// samples, chunky (channels of a pixel side by side) or planar (one plane per channel).
//
// Every buffer has a margin of pad samples on all four sides, so that filters read neighbours
// beyond the edge without tests, and every row is rounded up to 16 bytes for the vector kernels.
// Rows are reached through a table of row pointers kept behind a guard word at the end of the
// buffer's one pool block; a write past the sample area damages the guard and stops the program
// at the next row lookup or at destruction.
//
// Sample (x, y, k) lies at origin + y x rowBytes + x x nextPixel x bytesPerChannel
// + k x planeBytes in both layouts (a chunky buffer's planeBytes is its bytesPerChannel).
//
// A buffer may be cut into horizontal strips, each a separately padded sub-image inside the
// parent's block; the parent's row table still addresses every image row. Whole-buffer
// operations (copy and the conversions) serve one-strip buffers; clear serves both.
//
// Buffers have no lock; code that shares one synchronises through the asset that holds it.
class MImage
{
public:
    static constexpr int align = 16;
    static constexpr uint32_t kGuard = 0xBAADF00Du;
    // The SSE level of the vector kernels (SSE2 is the x86-64 baseline); only the vectorised
    // unsharp mask reads it.
    static int m_snSIMDVersion;

    // A buffer of the given strip count (1 for every ordinary buffer), size, channel count,
    // bytes per channel (1, 2 or 4 for float), layout and pad. The samples are not initialised.
    // Throws std::bad_alloc when the pool has no memory. A strip count below 1 or above the
    // height ("You are over-striped"), or a format that makes no buffer, leaves an empty buffer
    // (isNull()) that serves for nothing but destruction.
    MImage(int strips, int width, int height, int numChannels, int bytesPerChannel, bool planar, int pad);
    ~MImage();
    MImage(const MImage &) = delete;
    MImage &operator=(const MImage &) = delete;

    bool isNull() const { return m_data8 == nullptr; }

    int width() const { return m_width; }
    int height() const { return m_height; }
    int pad() const { return m_padWidth; }
    int paddedWidth() const { return m_width + 2 * m_padWidth; }
    int paddedHeight() const { return m_height + 2 * m_padLines; }
    int numChannels() const { return m_numChannels; }
    int bytesPerChannel() const { return m_bytesPerChannel; }
    bool planer() const { return m_planar; }
    int rowBytes() const { return m_rowBytes; }
    int rowWords() const { return m_rowBytes / 2; }
    std::ptrdiff_t planeBytes() const { return m_subImages ? m_subImages[0]->m_planeBytes : m_planeBytes; }
    std::ptrdiff_t planeWords() const { return planeBytes() / 2; }
    int nextPixel() const { return m_nextPixel; }
    int nextPixel16() const { return m_nextPixel16; }
    uint8_t *data8() const { return m_data8; }
    uint16_t *data16() const { return m_data16; }
    float *dataF() const { return reinterpret_cast<float *>(m_data8); }
    std::ptrdiff_t totalBytes() const { return m_totalBytes; }
    std::ptrdiff_t originOffset() const { return m_originOffset; }

    // Row y (0 to height; height repeats the last row) at its first image sample.
    uint8_t *scanLine(int y) const { return reinterpret_cast<uint8_t *>(checkedRow(y)); }
    uint16_t *scanLine16(int y) const { return checkedRow(y); }
    float *scanLineF32(int y) const { return reinterpret_cast<float *>(checkedRow(y)); }
    // The same row moved back by the left pad: the start of a planar row with its pad.
    uint16_t *fullScanLine16(int y) const { return scanLine16(y) - m_padWidth; }
    float *fullScanLineF32(int y) const { return scanLineF32(y) - m_padWidth; }

    int strips() const { return m_strips; }
    MImage **subImages() const { return m_subImages; }
    MImage *parent() const { return m_parent; }
    int stripY() const { return m_stripY; }
    int stripHeight() const { return m_stripHeight; }
    PluginImageImpl *proxy() const { return m_proxy; }

    // True when every argument equals the buffer's own value (pad compared with the row pad).
    bool isFormat(int strips, int width, int height, int numChannels, int bytesPerChannel, bool planar, int pad) const;
    // A new buffer of the other's format, samples not initialised; null for null.
    static MImage *imageWithFormat(const MImage *other);
    // A new buffer of the other's format holding a copy of its samples; null for null.
    static MImage *createCopy(const MImage *other);

    // Copies the source's samples, pads included, into this buffer: equal padded sizes copy or
    // convert between the supported depths and layouts; a larger source of the same depth and
    // layout gives its centred window. False, with a debug line, for anything else.
    bool copy(const MImage *source);
    // Fills the padded area: channel 0 with a, 1 with b, 2 with c (a one-channel buffer with
    // a); 8-bit buffers get the low byte, float buffers the value. Always true.
    bool clear(uint16_t a, uint16_t b, uint16_t c);

    // The first image sample of row y inside the strip that holds it.
    uint16_t *calcScanLine16(int y) const;

    // The block size a one-strip buffer of this format asks the pool for: the sample area, the
    // guard word, the row table of height + 1 pointers and room to align the start.
    static std::size_t blockRequestSize(std::ptrdiff_t areaBytes, int height)
    {
        return std::size_t(areaBytes) + 24 + sizeof(uint16_t *) * std::size_t(height + 1) + (align - 1);
    }
    // The guard word in front of the row table, for diagnostics.
    uint32_t *guardWord() const { return reinterpret_cast<uint32_t *>(m_scanLinePtrs16) - 1; }

private:
    MImage(MImage *parent, int stripHeight, int index, uint8_t *memory);

    uint16_t *checkedRow(int y) const
    {
        M_ASSERT(*guardWord() == kGuard, "(uintptr_t)m_scanLinePtrs16[-1] == 0xbaadf00d");
        M_ASSERT(y >= 0 && y <= m_height, "Row index outside the image");
        return m_scanLinePtrs16[y];
    }
    void fillTable(int rows);
    void clearStrip(uint16_t a, uint16_t b, uint16_t c);
    bool copySameSize(const MImage *source);
    bool copyWindow(const MImage *source);

    int m_padLines = 0;
    int m_padWidth = 0;
    int m_nextPixel = 0;
    int m_nextPixel16 = 0;
    uint8_t *m_block = nullptr;
    uint16_t *m_data16 = nullptr;
    uint8_t *m_data8 = nullptr;
    uint16_t *m_origin16 = nullptr;
    uint8_t *m_origin8 = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_numChannels = 0;
    int m_bytesPerChannel = 0;
    int m_rowBytes = 0;
    std::ptrdiff_t m_planeBytes = 0;
    bool m_planar = false;
    MImage *m_parent = nullptr;
    MImage **m_subImages = nullptr;
    uint16_t **m_scanLinePtrs16 = nullptr;
    int m_strips = 0;
    int m_stripHeight = 0;
    int m_stripY = 0;
    std::ptrdiff_t m_originOffset = 0;
    std::ptrdiff_t m_totalBytes = 0;
    PluginImageImpl *m_proxy = nullptr;
    // A strip's own row table allocation (guard slot first); null in whole buffers.
    uint16_t **m_ownTable = nullptr;
};
