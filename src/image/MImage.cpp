/*
 * Lays out padded sample buffers, planar or interleaved, and copies, clears and edge-extends them.
 * One pooled block holds the samples followed by a table of row pointers with a guard word in
 * front, which the destructor checks. A buffer may be cut into strips, each an MImage over its
 * part of the block with pads of its own; an image of one strip is its own sub-image, so row
 * lookup works the same way for both. A refused format leaves an object without a buffer and with
 * m_strips 0, while a failed allocation throws.
 */
#include "MImage.h"

#include "MImageKernels.h"
#include "MImagePool.h"
#include "PluginImage.h"
#include "SIMDUtils.h"

#include <QDebug>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

int MImage::m_snSIMDVersion = CSIMDUtils::getSIMDVersion();

namespace {

// Works in 64 bits so that the constructor can compare the result with INT_MAX before narrowing
// it. 216 becomes 224; a multiple of 16 stays as it is.
int64_t roundUp16(int64_t n) { return (n + 15) / 16 * 16; }

// Moves the pointer up by at most align - 1 bytes, which the block has to have to spare. The mask
// works for a power of two. m_block keeps the address as allocated, since that is the one to free.
uint8_t *alignUp(uint8_t *p)
{
    const uintptr_t a = (reinterpret_cast<uintptr_t>(p) + (MImage::align - 1)) & ~uintptr_t(MImage::align - 1);
    return reinterpret_cast<uint8_t *>(a);
}

// The guard takes the 4 bytes just before the first slot, so each table needs that room in front
// of it.
void writeGuard(uint16_t **table) { std::memcpy(reinterpret_cast<uint32_t *>(table) - 1, &MImage::kGuard, 4); }

} // namespace

// Works in a fixed order: check the format, compute the layout, allocate, build the strips, fill
// the row table. A constructor that throws gets no destructor call, so the failure paths release
// by hand what was made up to that point.
MImage::MImage(int strips, int width, int height, int numChannels, int bytesPerChannel, bool planar, int pad)
    : m_padLines(pad), m_padWidth(pad), m_width(width), m_height(height), m_numChannels(numChannels),
      m_bytesPerChannel(bytesPerChannel), m_planar(planar), m_strips(strips)
{
    // Made before the early returns, so an image without a buffer has its proxy too.
    m_proxy = new PluginImageImpl(this);

    const bool goodFormat = width >= 0 && height >= 0 && numChannels >= 1 && pad >= 0
        && (bytesPerChannel == 1 || bytesPerChannel == 2 || bytesPerChannel == 4);
    const int64_t W = int64_t(width) + 2 * int64_t(pad);
    const int64_t H = int64_t(height) + 2 * int64_t(pad);
    // A planar row holds one channel, an interleaved row all of them. Width 100 with pad 4 in
    // planar 16-bit gives 108 x 2 = 216 bytes, rounded up to 224.
    const int64_t rowBytes = roundUp16(W * (planar ? 1 : numChannels) * bytesPerChannel);
    if (!goodFormat || rowBytes > INT_MAX || W > INT_MAX || H > INT_MAX) {
        qDebug() << "MImage: no buffer for the format" << width << "x" << height << numChannels << "channels"
                 << bytesPerChannel << "bytes pad" << pad;
        m_strips = 0;
        return;
    }
    // This also turns away a height of 0, since no strip count fits it; from here on there is at
    // least one row, which fillTable() relies on.
    if (strips < 1 || strips > height) {
        qDebug("You are over-striped");
        m_strips = 0;
        return;
    }

    const int c = numChannels, b = bytesPerChannel;
    m_rowBytes = int(rowBytes);
    // Counted in samples, not bytes: the step from a pixel to the next one in the same channel.
    m_nextPixel = m_nextPixel16 = planar ? 1 : c;
    if (planar) {
        m_planeBytes = std::ptrdiff_t(m_rowBytes) * H;
        m_totalBytes = m_planeBytes * c;
        m_originOffset = std::ptrdiff_t(pad) * m_rowBytes + std::ptrdiff_t(pad) * b;
    } else {
        // For interleaved data the distance between channels is one sample, so row + k *
        // m_planeBytes reaches channel k in either layout; clearStrip() and copySameSize() depend
        // on that.
        m_planeBytes = b;
        m_totalBytes = std::ptrdiff_t(m_rowBytes) * H;
        m_originOffset = std::ptrdiff_t(pad) * m_rowBytes + std::ptrdiff_t(pad) * b * c;
    }

    std::ptrdiff_t areaBytes = m_totalBytes;
    std::ptrdiff_t stripBytes = 0;
    if (strips == 1) {
        m_stripHeight = height;
    } else {
        // Rounded up, so the last strip may be partly used: 100 rows in 3 strips give a height of
        // 34, and the last strip holds 32 image rows.
        m_stripHeight = (height + strips - 1) / strips;
        stripBytes = std::ptrdiff_t(m_rowBytes) * (m_stripHeight + 2 * std::ptrdiff_t(pad)) * (planar ? c : 1);
        // The planes of a strip follow one another inside that strip, so the plane distance covers
        // the strip's rows and pads, not the whole image's.
        if (planar)
            m_planeBytes = std::ptrdiff_t(m_rowBytes) * (m_stripHeight + 2 * std::ptrdiff_t(pad));
        areaBytes = stripBytes * strips;
    }

    m_block = static_cast<uint8_t *>(MImagePool::allocate(blockRequestSize(areaBytes, height)));
    if (!m_block) {
        qDebug("Bad alloc");
        delete m_proxy;
        throw std::bad_alloc();
    }
    m_data8 = alignUp(m_block);
    m_data16 = reinterpret_cast<uint16_t *>(m_data8);
    // areaBytes is a multiple of 16 because m_rowBytes is, so an offset of 24 keeps the pointers
    // on 8 bytes and leaves room for the guard word at areaBytes + 20.
    m_scanLinePtrs16 = reinterpret_cast<uint16_t **>(m_data8 + areaBytes + 24);

    try {
        if (strips == 1) {
            m_origin8 = m_data8 + m_originOffset;
            m_origin16 = reinterpret_cast<uint16_t *>(m_origin8);
            m_parent = this;
            m_subImages = new MImage *[1]{this};
        } else {
            // The empty parentheses set the slots to null, so if a strip's constructor throws, the
            // handler can delete the whole array, strips not yet made included.
            m_subImages = new MImage *[strips]();
            for (int i = 0; i < strips; ++i)
                m_subImages[i] = new MImage(this, m_stripHeight, i, m_data8 + std::ptrdiff_t(i) * stripBytes);
        }
    } catch (...) {
        // With one strip the entry would be this object itself, which must not be deleted here.
        if (m_subImages && strips > 1) {
            for (int i = 0; i < strips; ++i)
                delete m_subImages[i];
        }
        delete[] m_subImages;
        MImagePool::free(m_block);
        delete m_proxy;
        throw;
    }
    // Comes after the strips are built, because calcScanLine16() finds its rows through
    // m_subImages.
    fillTable(height);
}

// Makes a strip over memory that belongs to the parent's block. It takes over the parent's layout
// but counts as a one-strip image with itself as sub-image, so copy() and the row lookup work on
// it unchanged. Its height is the full strip height even where the image ends earlier.
MImage::MImage(MImage *parent, int stripHeight, int index, uint8_t *memory)
    : m_padLines(parent->m_padLines), m_padWidth(parent->m_padWidth), m_nextPixel(parent->m_nextPixel),
      m_nextPixel16(parent->m_nextPixel16), m_data16(reinterpret_cast<uint16_t *>(memory)), m_data8(memory),
      m_width(parent->m_width), m_height(stripHeight), m_numChannels(parent->m_numChannels),
      m_bytesPerChannel(parent->m_bytesPerChannel), m_rowBytes(parent->m_rowBytes),
      m_planeBytes(parent->m_planeBytes), m_planar(parent->m_planar), m_parent(parent), m_strips(1),
      m_stripHeight(stripHeight), m_stripY(index * stripHeight), m_originOffset(parent->m_originOffset)
{
    m_origin8 = m_data8 + m_originOffset;
    m_origin16 = reinterpret_cast<uint16_t *>(m_origin8);
    m_totalBytes = std::ptrdiff_t(m_rowBytes) * (stripHeight + 2 * std::ptrdiff_t(m_padLines)) * (m_planar ? m_numChannels : 1);
    m_subImages = new MImage *[1]{this};
    // The strip's own row table: one slot in front for the guard word, then stripHeight + 1 rows.
    m_ownTable = new uint16_t *[std::size_t(stripHeight) + 2]();
    m_scanLinePtrs16 = m_ownTable + 1;
    m_proxy = new PluginImageImpl(this);
    fillTable(stripHeight);
}

// Writes rows + 1 entries: the extra one repeats the last row, so reading one row past the end
// still gives a valid pointer. rows must be at least 1.
void MImage::fillTable(int rows)
{
    for (int y = 0; y < rows; ++y)
        m_scanLinePtrs16[y] = calcScanLine16(y);
    m_scanLinePtrs16[rows] = m_scanLinePtrs16[rows - 1];
    writeGuard(m_scanLinePtrs16);
}

MImage::~MImage()
{
    // Checked before the block is released, because a table that is not a strip's own lies inside
    // that block.
    if (m_scanLinePtrs16)
        M_ASSERT(*guardWord() == kGuard, "Danger! Buffer overrun corrupted scanline pointers.");
    // A strip has another image as its parent and its samples lie in that image's block, so it
    // frees nothing here. Deleting the strips after the block is possible because their tables and
    // guard words are in m_ownTable.
    if (m_block && (m_parent == this || m_parent == nullptr))
        MImagePool::free(m_block);
    if (m_strips > 1 && m_subImages) {
        for (int i = 0; i < m_strips; ++i)
            delete m_subImages[i];
    }
    delete[] m_subImages;
    delete[] m_ownTable;
    delete m_proxy;
}

// The row must be in 0..m_height - 1; pad rows are not found this way. With a strip height of 34,
// row 70 is row 2 of strip 2.
uint16_t *MImage::calcScanLine16(int y) const
{
    const MImage *strip = m_subImages[y / m_stripHeight];
    return strip->m_origin16 + std::ptrdiff_t(y % m_stripHeight) * rowWords();
}

bool MImage::isFormat(int strips, int width, int height, int numChannels, int bytesPerChannel, bool planar, int pad) const
{
    return strips == m_strips && width == m_width && height == m_height && numChannels == m_numChannels
        && bytesPerChannel == m_bytesPerChannel && planar == m_planar && pad == m_padWidth;
}

// Allocates the same format, pads and strips without setting the samples; the caller owns the
// result. A null argument gives null.
MImage *MImage::imageWithFormat(const MImage *other)
{
    if (!other)
        return nullptr;
    return new MImage(other->m_strips, other->m_width, other->m_height, other->m_numChannels,
                      other->m_bytesPerChannel, other->m_planar, other->pad());
}

// Gives null for a null source and also for one without a buffer, since copy() refuses that; the
// caller owns the copy.
MImage *MImage::createCopy(const MImage *other)
{
    MImage *image = imageWithFormat(other);
    if (image && !image->copy(other)) {
        // Never a buffer of uninitialised samples in the place of a copy.
        qDebug("MImage::createCopy() failed");
        delete image;
        return nullptr;
    }
    return image;
}

// Fills this buffer and never changes its format. Equal padded sizes go to copySameSize(), which
// can convert between some formats; a source at least as large both ways goes to copyWindow(),
// which cannot. Channel counts have to match in both cases.
bool MImage::copy(const MImage *source)
{
    if (!source || source->isNull() || isNull()) {
        qDebug("MImage::copy() failed: no image");
        return false;
    }
    if (source == this)
        return true;
    if (m_strips != 1 || source->m_strips != 1) {
        // Each strip is a padded buffer of its own; strips of buffers cut alike hold the same
        // image rows, so they copy pairwise.
        if (m_strips != source->m_strips || m_height != source->m_height || m_padLines != source->m_padLines) {
            qDebug("MImage::copy() failed: multi-strip buffers copy only from buffers cut into the same strips");
            return false;
        }
        for (int i = 0; i < m_strips; ++i)
            if (!m_subImages[i]->copy(source->m_subImages[i]))
                return false;
        return true;
    }
    // Compares padded sizes because pads are copied along with the image.
    if (source->paddedWidth() == paddedWidth() && source->paddedHeight() == paddedHeight()
        && source->m_numChannels == m_numChannels)
        return copySameSize(source);
    if (source->paddedWidth() >= paddedWidth() && source->paddedHeight() >= paddedHeight()
        && source->m_numChannels == m_numChannels)
        return copyWindow(source);
    qDebug("MImage::copy() failed: images do not have the same dimensions");
    return false;
}

bool MImage::copySameSize(const MImage *s)
{
    using namespace mimagekernels;
    const int rows = paddedHeight();
    const int pw = paddedWidth();
    const int c = m_numChannels;
    const int sb = s->m_bytesPerChannel, db = m_bytesPerChannel;
    const bool sp = s->m_planar, dp = m_planar;

    if (sb == db && !sp && !dp) {
        for (int j = 0; j < rows; ++j)
            std::memcpy(m_data8 + std::ptrdiff_t(j) * m_rowBytes, s->m_data8 + std::ptrdiff_t(j) * s->m_rowBytes, m_rowBytes);
        return true;
    }
    if (sb == db && sp && dp) {
        // One copy covers the planes, pads and alignment bytes: equal padded size, channels and
        // sample size give both buffers the same row length and total.
        std::memcpy(m_data8, s->m_data8, std::size_t(m_totalBytes));
        return true;
    }

    // These give row j of channel k, counted from the top-left pad corner. For interleaved data, k
    // = 0 is the whole row.
    auto srow8 = [&](int j, int k) { return s->m_data8 + std::ptrdiff_t(j) * s->m_rowBytes + k * s->m_planeBytes; };
    auto drow8 = [&](int j, int k) { return m_data8 + std::ptrdiff_t(j) * m_rowBytes + k * m_planeBytes; };
    auto srow16 = [&](int j, int k) { return reinterpret_cast<const uint16_t *>(srow8(j, k)); };
    auto drow16 = [&](int j, int k) { return reinterpret_cast<uint16_t *>(drow8(j, k)); };

    if (c == 3) {
        if (sb == 2 && sp && db == 1 && !dp) {
            for (int j = 0; j < rows; ++j)
                planar16ToChunky8x3(srow16(j, 0), srow16(j, 1), srow16(j, 2), drow8(j, 0), pw);
            return true;
        }
        if (sb == 2 && sp && db == 2 && !dp) {
            for (int j = 0; j < rows; ++j)
                planar16ToChunky16x3(srow16(j, 0), srow16(j, 1), srow16(j, 2), drow16(j, 0), pw);
            return true;
        }
        if (sb == 2 && !sp && db == 2 && dp) {
            for (int j = 0; j < rows; ++j)
                chunky16ToPlanar16x3(srow16(j, 0), drow16(j, 0), drow16(j, 1), drow16(j, 2), pw);
            return true;
        }
        if (sb == 2 && !sp && db == 1 && !dp) {
            // Interleaved samples are narrowed as one run, so the count is three per pixel.
            for (int j = 0; j < rows; ++j)
                narrow16To8(srow16(j, 0), drow8(j, 0), 3 * pw);
            return true;
        }
        if (sb == 1 && !sp && db == 2 && dp) {
            for (int j = 0; j < rows; ++j)
                chunky8ToPlanar16x3(srow8(j, 0), drow16(j, 0), drow16(j, 1), drow16(j, 2), pw);
            return true;
        }
        if (sb == 1 && sp && db == 2 && dp) {
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < rows; ++j)
                    widen8To16(srow8(j, k), drow16(j, k), pw);
            return true;
        }
    } else if (c == 1) {
        // With one channel, planar and interleaved rows look the same, so the layout is not
        // tested.
        if (sb == 1 && db == 2) {
            for (int j = 0; j < rows; ++j)
                widen8To16(srow8(j, 0), drow16(j, 0), pw);
            return true;
        }
        if (sb == 2 && db == 1) {
            for (int j = 0; j < rows; ++j)
                narrow16To8(srow16(j, 0), drow8(j, 0), pw);
            return true;
        }
    }
    qDebug("MImage::copy(): unsupported conversion");
    return false;
}

bool MImage::copyWindow(const MImage *s)
{
    // A window of the larger source, placed by the difference of the pads so that two buffers
    // of one image size line up sample for sample, and kept inside the source.
    if (s->m_bytesPerChannel != m_bytesPerChannel || s->m_planar != m_planar) {
        qDebug("MImage::copy(): unsupported conversion");
        return false;
    }
    // Source pad 8 and own pad 4 around a width of 100 give dx = 4, so column 0 of both windows is
    // image column -4. The upper limit is not negative, since copy() has checked that the source
    // is at least as large.
    const int dx = std::clamp(s->m_padWidth - m_padWidth, 0, s->paddedWidth() - paddedWidth());
    const int dy = std::clamp(s->m_padLines - m_padLines, 0, s->paddedHeight() - paddedHeight());
    const int b = m_bytesPerChannel;
    const int planes = m_planar ? m_numChannels : 1;
    const std::size_t rowLength = std::size_t(paddedWidth()) * (m_planar ? 1 : m_numChannels) * b;
    for (int k = 0; k < planes; ++k) {
        const uint8_t *src = s->m_data8 + std::ptrdiff_t(dy) * s->m_rowBytes + std::ptrdiff_t(dx) * s->m_nextPixel * b
            + k * s->m_planeBytes;
        uint8_t *dst = m_data8 + k * m_planeBytes;
        for (int j = 0; j < paddedHeight(); ++j)
            std::memcpy(dst + std::ptrdiff_t(j) * m_rowBytes, src + std::ptrdiff_t(j) * s->m_rowBytes, rowLength);
    }
    return true;
}

// Sets the pads as well as the image. Without a buffer there is nothing to do, and the answer is
// still true.
bool MImage::clear(uint16_t a, uint16_t b, uint16_t c)
{
    if (isNull())
        return true;
    if (m_strips > 1) {
        for (int i = 0; i < m_strips; ++i)
            m_subImages[i]->clearStrip(a, b, c);
    } else {
        clearStrip(a, b, c);
    }
    return true;
}

void MImage::clearStrip(uint16_t a, uint16_t b, uint16_t c)
{
    const uint16_t values[3] = {a, b, c};
    // A fourth channel keeps its samples; a two-channel buffer gets the first two values.
    const int channels = std::min(m_numChannels, 3);
    const int rows = m_stripHeight + 2 * m_padLines;
    const int pw = paddedWidth();
    for (int k = 0; k < channels; ++k) {
        for (int j = 0; j < rows; ++j) {
            uint8_t *row = m_data8 + std::ptrdiff_t(j) * m_rowBytes + k * m_planeBytes;
            if (m_bytesPerChannel == 1) {
                // 8-bit samples take the low byte of the value, without scaling: 256 becomes 0.
                const uint8_t v = uint8_t(values[k]);
                if (m_nextPixel == 1)
                    std::memset(row, v, std::size_t(pw));
                else
                    for (int x = 0; x < pw; ++x)
                        row[std::ptrdiff_t(x) * m_nextPixel] = v;
            } else if (m_bytesPerChannel == 2) {
                uint16_t *r = reinterpret_cast<uint16_t *>(row);
                for (int x = 0; x < pw; ++x)
                    r[std::ptrdiff_t(x) * m_nextPixel16] = values[k];
            } else {
                // Four-byte samples are written as floats holding the plain number, so 255 becomes
                // 255.0.
                float *r = reinterpret_cast<float *>(row);
                for (int x = 0; x < pw; ++x)
                    r[std::ptrdiff_t(x) * m_nextPixel] = float(values[k]);
            }
        }
    }
}

// Repeats the outermost pixels of the image into the pads. Strips also get the neighbouring
// strips' rows in their pad rows, so this has to run again once image samples change.
void MImage::extendEdges()
{
    if (isNull() || m_width < 1 || m_height < 1)
        return;
    const int planes = m_planar ? m_numChannels : 1;
    // An interleaved pixel moves as a unit with its channels together; a planar one is copied
    // plane by plane.
    const std::size_t pixelBytes = std::size_t(m_bytesPerChannel) * (m_planar ? 1 : m_numChannels);
    const std::ptrdiff_t plane = planeBytes();
    // Pad columns first, so that the pad rows copied next carry them along.
    for (int y = 0; y < m_height; ++y) {
        uint8_t *row = scanLine(y);
        for (int p = 0; p < planes; ++p) {
            uint8_t *first = row + p * plane;
            uint8_t *last = first + (m_width - 1) * pixelBytes;
            for (int i = 1; i <= m_padWidth; ++i) {
                std::memcpy(first - i * pixelBytes, first, pixelBytes);
                std::memcpy(last + i * pixelBytes, last, pixelBytes);
            }
        }
    }
    // The column loop has finished for the whole image by now; a strip's pad rows are read from
    // its neighbours, whose pad columns must be filled already.
    if (m_strips > 1) {
        for (int i = 0; i < m_strips; ++i)
            m_subImages[i]->extendStripRows(this);
    } else {
        extendStripRows(this);
    }
}

void MImage::extendStripRows(const MImage *whole)
{
    // The strip's pad rows take the whole image's rows next to it, the image's own edge rows
    // past its top and bottom. The last strip may hold fewer image rows than its height; its
    // bottom pad rows follow its last image row.
    const int H = whole->m_height;
    // May be zero or negative: 5 rows in 4 strips give a strip height of 2, so the last strip
    // would start at row 6 and has nothing to extend.
    const int rowsHere = std::min(m_height, H - m_stripY);
    if (rowsHere < 1)
        return;
    const int planes = m_planar ? m_numChannels : 1;
    const std::size_t pixelBytes = std::size_t(m_bytesPerChannel) * (m_planar ? 1 : m_numChannels);
    const std::size_t length = std::size_t(paddedWidth()) * pixelBytes;
    const std::size_t leftPad = std::size_t(m_padWidth) * pixelBytes;
    auto copyRow = [&](int stripRow, int wholeRow) {
        // Both addresses step back over the left pad, so the copy takes a full padded row.
        const uint8_t *from = whole->scanLine(std::clamp(wholeRow, 0, H - 1)) - leftPad;
        uint8_t *to = m_origin8 + std::ptrdiff_t(stripRow) * m_rowBytes - leftPad;
        for (int p = 0; p < planes; ++p)
            std::memcpy(to + p * m_planeBytes, from + p * whole->planeBytes(), length);
    };
    // With a strip height of 34, strip 1 gets image row 33 in its row -1 and row 68 in its row 34.
    // For 100 rows, the last strip's bottom pad starts at its row 32 and repeats image row 99.
    for (int k = 1; k <= m_padLines; ++k) {
        copyRow(-k, m_stripY - k);
        copyRow(rowsHere - 1 + k, m_stripY + rowsHere - 1 + k);
    }
}
