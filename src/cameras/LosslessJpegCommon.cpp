/*
 * Checks the frame, scan and Huffman table bytes of a lossless JPEG stream, feeds its
 * entropy-coded bytes to the bit buffer across chunk borders, and lays samples into the raster.
 * One JpegHeader gathers the values: readFrame has to fill it before readScan, and acceptFrame
 * then judges the result against the decoder's limits and the table ids parseTables found.
 * canonicalCodes relies on the checks parseTables made and repeats none of them. RasterLayout
 * wants its window or slices set first, then begin(), then put() as often as needed, since the
 * write position carries over from one call to the next.
 */
#include "LosslessJpegCommon.h"

#include "CWbLut.h"
#include "TMTask.h"

#include <cstring>

namespace Lossy {

namespace {

// Atomic, so that one thread can change the observer while another reads it; the release store and
// acquire load below pair up.
std::atomic<RowObserver> s_rowObserver{nullptr};

void refuseFrame(const char *decoder, const QString &reason)
{
    qDebug().noquote() << QStringLiteral("%1: refusing the stream: %2").arg(QLatin1String(decoder), reason);
}

} // namespace

void setRowObserverForTesting(RowObserver observer)
{
    s_rowObserver.store(observer, std::memory_order_release);
}

RowObserver rowObserver()
{
    return s_rowObserver.load(std::memory_order_acquire);
}

void throwIfCancelled(TmTask *task)
{
    // A null task can't be cancelled, so such a decode runs to its end.
    if (task && task->priority() < 0)
        THROW_MERROR(QStringLiteral("decompressRawData cancelled"), MError::eDecompressCancelled);
}

// --- Markers

bool readFrame(const uint8_t *payload, int size, bool lossless, JpegHeader &header)
{
    if (size < 6)
        return false;
    const int components = payload[5];
    // Each component takes three bytes after the first six, so this check also covers the read of
    // payload[7] below.
    if (components < 1 || components > 4 || size < 6 + 3 * components)
        return false;
    header.precision = payload[0];
    header.nBits = header.precision;
    header.nHeight = payload[1] * 256 + payload[2];
    header.nWidth = payload[3] * 256 + payload[4];
    header.components = components;
    // Canon's sRAW frames sample the first component H1 x V1 times per column.
    const int sampling = payload[7];
    // The sampling byte holds H in its high and V in its low four bits: 0x11 gives 0 extra
    // samples, 0x21 gives 2 * 1 - 1 = 1 and 0x22 gives 3. The mask keeps damaged values within 0
    // to 3.
    header.nSraw = lossless ? ((sampling >> 4) * (sampling & 15) - 1) & 3 : 0;
    // Three components sampled 0x22 make 3 + 3 = 6 samples per column.
    header.nClrs = components + header.nSraw;
    for (int i = 0; i < components; ++i)
        header.componentIds[std::size_t(i)] = payload[6 + 3 * i];
    header.haveFrame = true;
    return true;
}

bool readScan(const uint8_t *payload, int size, JpegHeader &header)
{
    // The scan's ids can only be matched against a frame read before it.
    if (!header.haveFrame || size < 1)
        return false;
    const int count = payload[0];
    if (count < 1 || count > 4 || size < 1 + 2 * count + 3)
        return false;
    // One bit per frame component already matched. A second naming of the same id finds its bit
    // set and matches nothing, unless another frame component carries that id too.
    unsigned named = 0;
    for (int j = 0; j < count; ++j) {
        const int id = payload[1 + 2 * j];
        const int table = payload[2 + 2 * j] >> 4;
        for (int i = 0; i < header.components; ++i)
            if (header.componentIds[std::size_t(i)] == id && !(named & (1u << i))) {
                named |= 1u << i;
                header.componentTable[std::size_t(i)] = table;
                break;
            }
    }
    header.scanComponents = 0;
    for (int i = 0; i < header.components; ++i)
        header.scanComponents += (named >> i) & 1;
    // acceptFrame compares this with the frame's component count, which is at least 1, so -1 is
    // refused there rather than here.
    if (header.scanComponents != count)
        header.scanComponents = -1; // a component the frame lacks, or one named twice
    // After the count and the id and table pairs come three bytes: the predictor, one that is
    // passed over, and one whose low four bits are the point transform. With two components they
    // stand at offsets 5, 6 and 7.
    header.nPsv = payload[1 + 2 * count];
    header.pointTransform = payload[3 + 2 * count] & 15;
    header.nBits = header.precision - header.pointTransform;
    header.haveScan = true;
    return true;
}

bool acceptFrame(JpegHeader &header, const std::array<bool, kTableIds> &defined, int maxClrs, qint64 rasterSamples,
                 const char *decoder)
{
    if (!header.haveScan) {
        refuseFrame(decoder, QStringLiteral("no scan"));
        return false;
    }
    if (header.nBits < 1 || header.nBits > 16) {
        refuseFrame(decoder, QStringLiteral("%1 bits per sample").arg(header.nBits));
        return false;
    }
    if (header.nClrs < 1 || header.nClrs > maxClrs) {
        refuseFrame(decoder, QStringLiteral("%1 samples per column").arg(header.nClrs));
        return false;
    }
    if (header.nWidth < 1 || header.nHeight < 1) {
        refuseFrame(decoder, QStringLiteral("a frame of %1 x %2").arg(header.nWidth).arg(header.nHeight));
        return false;
    }
    if (header.nPsv > 7) {
        refuseFrame(decoder, QStringLiteral("predictor %1").arg(header.nPsv));
        return false;
    }
    if (header.scanComponents != header.components) {
        refuseFrame(decoder, QStringLiteral("a scan that does not hold the frame's %1 components").arg(header.components));
        return false;
    }
    // Counted in 64 bits, because width and height can each reach 65535 and their product alone
    // overflows an int.
    const qint64 samples = qint64(header.nWidth) * header.nClrs * header.nHeight;
    if (samples > rasterSamples) {
        refuseFrame(decoder, QStringLiteral("%1 samples for a raster of %2").arg(samples).arg(rasterSamples));
        return false;
    }
    for (int i = 0; i < header.components; ++i) {
        int table = header.componentTable[std::size_t(i)];
        // The id comes from four bits and can be as high as 15, so it is checked before it indexes
        // the array.
        if (table >= kTableIds) {
            refuseFrame(decoder, QStringLiteral("table id %1").arg(table));
            return false;
        }
        // With tables 0 and 1 defined, a component naming table 2 ends at 1. The result is written
        // back to the header, so tableOfSample gives an id that is defined.
        while (table > 0 && !defined[std::size_t(table)])
            --table;
        if (!defined[std::size_t(table)]) {
            refuseFrame(decoder, QStringLiteral("no table 0"));
            return false;
        }
        header.componentTable[std::size_t(i)] = table;
    }
    return true;
}

// --- Huffman tables

bool parseTables(const QByteArray &block, std::array<HuffSpec, kTableIds> &specs, std::array<bool, kTableIds> &defined)
{
    // Only the flags are cleared: an entry of specs means something only where its flag is set,
    // and after a failure the tables parsed before it stay flagged.
    defined.fill(false);
    const auto *bytes = reinterpret_cast<const uint8_t *>(block.constData());
    const qsizetype size = block.size();
    qsizetype at = 0;
    while (at < size && bytes[at] < kTableIds) {
        const int id = bytes[at];
        // The id byte and the 16 counts must all be there before the counts are read.
        if (size - at < 17) {
            qDebug().noquote() << QStringLiteral("Lossless JPEG: table %1 runs past its segment").arg(id);
            return false;
        }
        HuffSpec spec;
        int total = 0;
        for (int i = 0; i < 16; ++i)
            total += spec.counts[std::size_t(i)] = bytes[at + 1 + i];
        if (total > 256 || size - at - 17 < total) {
            qDebug().noquote() << QStringLiteral("Lossless JPEG: table %1 holds %2 codes beyond its segment").arg(id).arg(total);
            return false;
        }
        spec.symbols.assign(bytes + at + 17, bytes + at + 17 + total);
        for (uint8_t symbol : spec.symbols)
            if (symbol > 16) {
                qDebug().noquote() << QStringLiteral("Lossless JPEG: table %1 has category %2").arg(id).arg(symbol);
                return false;
            }
        // T.81 Annex C: each length's codes follow the last shorter one; a code that needs more
        // bits than its length is no prefix code.
        uint32_t code = 0;
        for (int length = 1; length <= 16; ++length) {
            // Here code is the number of codes used up at this length, shorter ones included as
            // prefixes. One code of length 1 and three of length 2 give 1, then 1 * 2 + 3 = 5,
            // more than the 4 that two bits allow.
            code += spec.counts[std::size_t(length - 1)];
            if (code > (1u << length)) {
                qDebug().noquote() << QStringLiteral("Lossless JPEG: the counts of table %1 make no prefix code").arg(id);
                return false;
            }
            code <<= 1;
        }
        specs[std::size_t(id)] = std::move(spec);
        defined[std::size_t(id)] = true;
        // Several tables can follow one another in the block; the next starts right after this
        // one's symbols.
        at += 17 + total;
    }
    return true;
}

std::vector<HuffCode> canonicalCodes(const HuffSpec &spec)
{
    std::vector<HuffCode> codes;
    codes.reserve(spec.symbols.size());
    uint32_t code = 0;
    std::size_t k = 0;
    for (int length = 1; length <= 16; ++length) {
        // One code of length 2 and two of length 3 come out as 00, then 010 and 011: the counter
        // steps past each code and doubles with each length. The symbols are taken without a
        // bounds check, so the counts must add up to no more than their number.
        for (int i = 0; i < spec.counts[std::size_t(length - 1)]; ++i, ++code)
            codes.push_back(HuffCode{length, code, spec.symbols[k++]});
        code <<= 1;
    }
    return codes;
}

// --- Bits

void BitReader::throwBadData()
{
    THROW_MERROR(QStringLiteral("Bad data in JPEG stream"), MError::eBadJpegData);
}

bool BitReader::nextByte(uint8_t &byte)
{
    // A loop, since a chunk may turn out to be empty. Without a chunk source the first block is
    // all the data.
    while (m_cur == m_end) {
        const uint8_t *begin = nullptr, *end = nullptr;
        if (!m_more || !m_more->next(begin, end))
            return false;
        m_cur = begin;
        m_end = end;
    }
    byte = *m_cur++;
    return true;
}

// Each call either adds one byte or sets m_stopped, so the loop in fill() always moves on.
void BitReader::fillAcrossChunks()
{
    uint8_t byte = 0;
    if (!nextByte(byte)) {
        m_stopped = true;
        return;
    }
    if (byte != 0xFF) {
        push(byte);
        return;
    }
    // Tested before the next read, which may replace the chunk; the cursor can't go back into an
    // earlier one.
    const bool sameChunk = m_cur != m_end;
    uint8_t after = 0;
    if (!nextByte(after)) {
        m_stopped = true;
        return;
    }
    if (after == 0) {
        push(0xFF);
        return;
    }
    // A marker: leave the cursor on it, or on its second byte when its 0xFF ended a chunk.
    m_stopped = true;
    if (sameChunk) {
        m_cur -= 2;
    } else {
        m_cur -= 1;
        m_markerByteSeen = true;
    }
}

void BitReader::restart()
{
    m_bits = 0;
    m_count = 0;
    m_stopped = false;
    // If the marker's 0xFF went with the previous chunk, the window starts with it, so that a
    // following 0xD3 still completes 0xFFD3.
    unsigned window = m_markerByteSeen ? 0xFFu : 0u;
    m_markerByteSeen = false;
    uint8_t byte = 0;
    while (nextByte(byte)) {
        window = (window << 8 | byte) & 0xFFFFu;
        // The mask drops the low three bits, so 0xFFD0 to 0xFFD7 all match. Other bytes before the
        // marker are passed over.
        if ((window & 0xFFF8u) == 0xFFD0u)
            return;
    }
    m_stopped = true;
}

// --- Raster

RasterLayout::RasterLayout(TBufferedPointer<unsigned short> *buffered, uint16_t *plain, int rawWidth, int rawHeight,
                           const CWbLut *lut, int grx, int gry)
    : m_buffered(buffered), m_plain(plain), m_rawWidth(rawWidth), m_rawHeight(rawHeight), m_width(rawWidth),
      m_height(rawHeight), m_visibleWidth(rawWidth), m_visibleHeight(rawHeight), m_lut(lut), m_grx(grx), m_gry(gry),
      m_bandEnd(rawWidth)
{
}

void RasterLayout::setWindow(const QRect &window)
{
    if (window.isEmpty())
        return;
    m_originX = std::clamp(window.x(), 0, m_rawWidth);
    m_originY = std::clamp(window.y(), 0, m_rawHeight);
    m_width = window.width();
    m_height = window.height();
    // The full width still sets the row length of the stream. A window 256 wide at column 900 of a
    // raster of 1000 shows 100 columns, and the other 156 samples of each row are taken and
    // dropped.
    m_visibleWidth = std::min(m_width, m_rawWidth - m_originX);
    m_visibleHeight = std::min(m_height, m_rawHeight - m_originY);
}

void RasterLayout::begin()
{
    // A table without content counts as none, so startRow() and write() need only test the
    // pointer.
    if (m_lut && m_lut->isNull())
        m_lut = nullptr;
    m_x = m_bandStart = 0;
    m_band = 0;
    m_bandEnd = m_sliceCount > 0 ? m_sliceWidth : m_width;
    startRow(0);
}

bool RasterLayout::setSlices(const unsigned short *slice, int bandHeight)
{
    if (!slice || slice[0] == 0)
        return true;
    // The band widths must add up to no more than the raster's width: two bands of 1728 and a last
    // one of 1904 make 5360 columns.
    const qint64 columns = qint64(slice[0]) * slice[1] + slice[2];
    if (slice[1] == 0 || slice[2] == 0 || columns > m_rawWidth || bandHeight < 1 || bandHeight > m_rawHeight)
        return false;
    m_sliceCount = slice[0];
    m_sliceWidth = slice[1];
    m_lastWidth = slice[2];
    m_bandHeight = bandHeight;
    return true;
}

bool RasterLayout::fits(qint64 samples) const
{
    if (m_sliceCount == 0)
        return samples <= capacity();
    return samples <= (qint64(m_sliceCount) * m_sliceWidth + m_lastWidth) * m_bandHeight;
}

uint16_t *RasterLayout::rowPointer(int y)
{
    if (m_plain)
        return m_plain + std::size_t(y) * std::size_t(m_rawWidth) + std::size_t(m_originX);
    // Moves the buffered pointer's own cursor to the row, from which the address is then taken.
    m_buffered->seekSpan(std::size_t(y));
    return static_cast<uint16_t *>(*m_buffered) + m_originX;
}

void RasterLayout::startRow(int y)
{
    m_y = y;
    // A null row makes put() drop whatever is left of the stream.
    if (y >= m_visibleHeight) {
        m_row = nullptr;
        return;
    }
    const int rasterRow = m_originY + y;
    m_row = rowPointer(rasterRow);
    if (m_lut) {
        // The offsets start from the window's origin, so "even" means an even column of the
        // window; at origin 3 its column 0 takes the channel of raster column 3.
        m_evenOffset = m_lut->channelOffset(m_originX, rasterRow, m_grx, m_gry);
        m_oddOffset = m_lut->channelOffset(m_originX + 1, rasterRow, m_grx, m_gry);
    }
}

void RasterLayout::write(const uint16_t *samples, int x, int count)
{
    // Columns of a window past the raster's right edge are dropped.
    count = std::min(count, m_visibleWidth - x);
    if (count <= 0)
        return;
    uint16_t *out = m_row + x;
    if (!m_lut) {
        std::memcpy(out, samples, std::size_t(count) * sizeof(uint16_t));
        return;
    }
    const CWbLut &lut = *m_lut;
    // Offsets by the parity of the raster column: the first sample's, then the other's.
    const int first = (x & 1) ? m_oddOffset : m_evenOffset;
    const int second = (x & 1) ? m_evenOffset : m_oddOffset;
    int i = 0;
    for (; i + 1 < count; i += 2) {
        out[i] = lut.lookup(first, samples[i]);
        out[i + 1] = lut.lookup(second, samples[i + 1]);
    }
    if (i < count)
        out[i] = lut.lookup(first, samples[i]);
}

void RasterLayout::put(const uint16_t *samples, int count)
{
    while (count > 0 && m_row) {
        // A run is cut at the band's edge: with 28 columns left, 100 samples become 28 here and 72
        // on the next row.
        const int n = std::min(count, m_bandEnd - m_x);
        write(samples, m_x, n);
        samples += n;
        count -= n;
        m_x += n;
        if (m_x < m_bandEnd)
            continue;
        m_x = m_bandStart;
        int y = m_y + 1;
        if (m_sliceCount > 0 && y == m_bandHeight) {
            // The next band, from its top.
            if (++m_band > m_sliceCount) {
                m_row = nullptr;
                return;
            }
            m_bandStart = m_sliceWidth * m_band;
            m_bandEnd = m_bandStart + (m_band == m_sliceCount ? m_lastWidth : m_sliceWidth);
            m_x = m_bandStart;
            y = 0;
        }
        startRow(y);
    }
}

} // namespace Lossy
