#pragma once

#include "MAssert.h"

#include <cstddef>
#include <cstdint>

class MString;
class PluginImageImpl;
class QRect;
class QString;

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
// parent's block; the parent's row table still addresses every image row. copy and the
// conversions work between one-strip buffers and, strip by strip, between buffers cut into the
// same strips; clear serves both.
//
// Buffers have no lock; code that shares one synchronises through the asset that holds it.
class MImage
{
public:
    static constexpr int align = 16;
    static constexpr uint32_t kGuard = 0xBAADF00Du;
    // The SSE level of the vector kernels (SSE2 is the x86-64 baseline), copied from
    // CSIMDUtils::getSIMDVersion() while the statics are made; the unsharp masks and the median
    // filters take their SSE2 forms at 2 or more.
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
    // A new buffer of the other's format holding a copy of its samples, strips included; null
    // for null, and (with a debug line) when the samples cannot be copied.
    static MImage *createCopy(const MImage *other);

    // Copies the source's samples, pads included, into this buffer: equal padded sizes copy or
    // convert between the supported depths and layouts; a larger source of the same depth and
    // layout gives its centred window. Multi-strip buffers do the same strip by strip with a
    // source of the same height, pad and strip count. False, with a debug line, for anything
    // else.
    bool copy(const MImage *source);
    // Fills the padded area: channel 0 with a, 1 with b, 2 with c (a one-channel buffer with
    // a); 8-bit buffers get the low byte, float buffers the value. Always true.
    bool clear(uint16_t a, uint16_t b, uint16_t c);

    // The first image sample of row y inside the strip that holds it.
    uint16_t *calcScanLine16(int y) const;

    // Fills every pad sample from the nearest image sample: pad columns repeat the first and
    // last sample of their row, pad rows repeat the nearest image row. The pad rows between
    // strips take the neighbouring strip's rows, so strip-wise filters see the real image
    // there. Serves 8-bit, 16-bit and float buffers of either layout.
    void extendEdges();

    // --- Scaling and the clipping display (MImageScale.cpp) ---

    // Fills this whole buffer from the rectangle of the source. A rectangle of width and height
    // 0 is first set to the whole source (the caller sees the change). The same size as the
    // source and the rectangle copies; a destination narrower or lower than the source (the
    // whole source's size decides) is area-averaged by pnmscale; anything else is resampled
    // bicubically (cubetile). False, with a debug line, for buffers neither method serves.
    bool scale(const MImage *source, QRect &rect);
    // Area averaging of channels 0 to 2 of 16-bit buffers in fixed point: the rectangle of the
    // source (width below 1: the whole source; clipped to the source) onto the whole
    // destination. Every sum starts at half a unit, so the divisions round to nearest.
    void pnmscale(const MImage *source, MImage *destination, QRect &rect);
    // The fixed-point unit of pnmscale for a region of cols columns: 2048 above 2048 columns,
    // else cols x k for the largest power of two k <= 8192 that keeps it at most 2048.
    static int pnmScaleUnit(int cols);
    // Marks clipped pixels of a 16-bit buffer of three channels in place, by the high bytes
    // of channels 0 to 2: all above high gives (0, 0, 0x8000), a single one above high drops
    // to 0; all below low gives (0x8000, 0, 0), a single one below low rises to 0xFF00. The
    // shadow test runs second. Pads are left alone.
    void warnImage(int low, int high);

    // --- Unsharp masking (MImageUnsharp.cpp) ---
    //
    // Sharpen channel `plane` of a 16-bit buffer with a 5 x 5 unsharp mask: the difference to
    // the blur, times amount / 100, softened below threshold x 128 and weakened by the mip
    // level (shifted right by mip bits, plus half of that when mip > 0). kernel 1 is the one
    // kernel; `pass` is handed on to the strips and otherwise unused. A set cancel flag stops
    // the work between rows.
    //
    // In place. Needs a pad of at least 2. Pads are read, never written: strips and tiles whose
    // pads hold their neighbours' rows give the same samples as the whole image.
    void newunsharpenPlane(int plane, int mip, int amount, int threshold, int kernel, volatile bool &cancel, int pass);
    // Sharpens channel `plane` of `source` (this buffer's format, pad at least 2) and blends the
    // result into this buffer through `alpha` (one 16-bit channel of this size): 0 keeps the
    // sample, 65535 takes the sharpened one. Touches no pad.
    void newunsharpenPlaneAlpha(int plane, int mip, int amount, int threshold, int kernel, volatile bool &cancel,
                                int pass, MImage *alpha, MImage *source);
    // newunsharpenPlane with the SSE2 kernel for planar buffers and kernel 1; the scalar form
    // runs for chunky buffers, other kernels, m_snSIMDVersion below 2 or when
    // mimagekernels::setVectorKernelsEnabled(false) switched the vector kernels off. Both give
    // the same bits.
    void newunsharpenPlaneSIMD(int plane, int mip, int amount, int threshold, int kernel, volatile bool &cancel, int pass);

    // --- JPEG and TIFF files (MImageIO.cpp) ---
    //
    // JPEG bytes decoded into a new buffer of 3 channels, 8 or 16 bits (byte x 257) per
    // channel, the given strips and layout and a pad of 16 that repeats the edges. A grey
    // stream fills all three channels. denominator > 0 asks libjpeg for a 1 / denominator
    // scale, except for images below 32 pixels a side. Null for damaged or unsupported data
    // (four-component streams, more than 500 scans), a set cancel flag, or no memory, which
    // includes a frame whose buffer and libjpeg's own arrays would take more than half of the
    // memory size; the caller owns the buffer. A stream that ends early decodes to the full
    // frame, the missing part grey, as libjpeg pads it: enough for a preview, not for an output,
    // so endedEarly (when given) tells whether it did.
    static MImage *loadJpegMemory(const unsigned char *data, int length, int bits, int denominator, int strips,
                                  bool planar, volatile bool *cancel, bool *endedEarly = nullptr);
    // The same for a file; null for an empty path, a file that cannot be read whole, or a set
    // cancel flag (then the file is not read).
    static MImage *loadJpeg(const MString &path, int bits, int denominator, int strips, bool planar,
                            volatile bool *cancel, bool *endedEarly = nullptr);
    // Encodes channels 0 to 2 (8-bit samples, or the nearest 8-bit codes of 16-bit ones; a one-channel
    // buffer as grey) as a baseline JPEG stream: quality 85 and above without chroma
    // subsampling (4:4:4), below it 4:2:0. Returns a new[] block the caller releases with
    // delete[], its byte count in `length`; null when encoding fails. The bool has no effect.
    unsigned char *saveJpegMemory(int quality, bool unused, int &length) const;
    // JPEG bytes decoded at 1 / denominator as loadJpegMemory decodes them (8 bits) and encoded
    // as saveJpegMemory encodes that buffer, the same bytes, line by line without a buffer of
    // the frame. A new[] block the caller releases with delete[], its byte count in outLength;
    // null where either step fails.
    static unsigned char *transcodeJpegMemory(const unsigned char *data, int length, int denominator, int quality,
                                              int &outLength);
    // Encodes and writes the file atomically (an existing file is replaced only by a complete
    // new one). False, with "Jpeg Open Failed" or "Jpeg write failed" logged, when it fails.
    bool saveJpeg(const MString &path, int quality, bool unused) const;
    // Writes an uncompressed TIFF (contiguous samples, one row per strip, top-left), appending
    // ".tiff" to a path whose suffix is neither tif nor tiff, atomically. Returns true; throws
    // MError 1035 when the file cannot be created, 1036 when libtiff refuses it, 1037 when a
    // row or the file cannot be written, 1003 for an empty buffer.
    bool saveTiff(const QString &path) const;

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
    static bool areaScale(const MImage *source, MImage *destination, QRect &rect);
    void unsharpenStrip(int plane, int mip, int amount, int threshold, volatile bool &cancel, bool vectors);
    void extendStripRows(const MImage *whole);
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
