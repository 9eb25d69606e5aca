#pragma once

// What the two lossless JPEG decoders (LosslessJpegDecoder for Canon's slices,
// CLosslessJpegDngDecoder for DNG and Pentax data) share: the marker walk, the frame limits,
// the canonical Huffman codes of a table block, the entropy-coded bit reader, the row
// reconstruction family and the layout of rows in the raster.
//
// The streams are ITU-T T.81 lossless (process 14, Huffman coding) with two Canon additions
// that the row reconstruction carries: the sRAW frames, whose first component is sampled
// H1 x V1 times per column and whose luma samples predict from the luma sample decoded last,
// and the vertical slices of the raster (RasterLayout).

#include "BufferedPointer.h"
#include "MError.h"

#include <QByteArray>
#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QRect>

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

class CWbLut;
class TmTask;

namespace Lossy {

// The frame and scan values of one stream.
struct JpegHeader
{
    int nBits = 0;    // sample precision P minus the point transform Pt
    int nHeight = 0;  // lines Y
    int nWidth = 0;   // columns X
    int nClrs = 0;    // samples per column: components Nf plus nSraw
    int nSraw = 0;    // extra luma samples per column of Canon's sRAW frames, 0 otherwise
    int nPsv = 0;     // predictor selection value
    int nRestart = INT_MAX; // restart interval in columns; INT_MAX without restarts
    int precision = 0;
    int pointTransform = 0;
    int components = 0;     // Nf
    int scanComponents = 0; // Ns
    bool haveFrame = false;
    bool haveScan = false;
    std::array<int, 4> componentIds{};
    // The table id the scan names for each frame component (T.81's Td).
    std::array<int, 4> componentTable{};

    // The table id of sample c of a column: luma samples first, then the other components.
    int tableOfSample(int c) const { return componentTable[std::size_t(c <= nSraw ? 0 : c - nSraw)]; }
};

constexpr int kMaxPayload = 4096;
constexpr int kTableIds = 4;

// Walks the markers of a stream from its SOI to the end of its SOS segment: the frame (SOF0 or
// SOF3), the restart interval (DRI; 0 means none), the scan, and every Huffman table segment
// before the scan appended to tables in stream order. Source gives readWord(unsigned short &)
// (big-endian) and read(char *, int), each answering whether the bytes arrived. False on a
// missing SOI, a marker of 0xFF00 or below, a segment shorter than its length field or with
// more than kMaxPayload bytes, a short read, malformed frame or scan values, or a stream that
// ends before its scan.
template <class Source>
bool readHeader(Source &source, JpegHeader &header, QByteArray &tables);

// The frame limits of a decoder, checked before anything is allocated. Writes one debug line
// naming the decoder and the reason, and answers false, when the frame is outside them: a
// precision outside 1 to 16 after the point transform, samples per column outside 1 to
// maxClrs, no lines or columns, a predictor above 7, a scan that does not hold every frame
// component, more samples than rasterSamples, or a scan that names a table id the block does not
// define and no lower id stands in for (table 0 missing). An id the block lacks takes the
// nearest lower id it defines, as the frame's components then share a table.
bool acceptFrame(JpegHeader &header, const std::array<bool, kTableIds> &defined, int maxClrs, qint64 rasterSamples,
                 const char *decoder);

// One Huffman table as a table segment defines it: code counts by length and the symbols.
struct HuffSpec
{
    std::array<uint8_t, 16> counts{};
    std::vector<uint8_t> symbols;
};

// One code of a table: its length, its value (the low `length` bits) and its symbol.
struct HuffCode
{
    int length;
    uint32_t code;
    uint8_t symbol;
};

// Parses a block of table segments' payloads: each table a class-and-id byte, 16 counts and the
// symbols. A later table of an id replaces an earlier one. The walk ends at a byte of 4 or more
// (a table of class 1 or an id above 3). False, with a debug line, when a table runs past the
// block, holds more than 256 codes or a category above 16, or when its counts do not make a
// prefix code (T.81 Annex C: a code would not fit its length).
bool parseTables(const QByteArray &block, std::array<HuffSpec, kTableIds> &specs, std::array<bool, kTableIds> &defined);
// The canonical codes of a valid table, in code order (T.81 Annex C).
std::vector<HuffCode> canonicalCodes(const HuffSpec &spec);

// The entropy-coded data as consecutive chunks of bytes (the strips of a buffered pointer, or
// one block of memory).
class ChunkSource
{
public:
    virtual ~ChunkSource() = default;
    // The next chunk after the current one; false when the data has ended.
    virtual bool next(const uint8_t *&begin, const uint8_t *&end) = 0;
};

// The strips of a buffered pointer from its cursor on.
class StripChunks : public ChunkSource
{
public:
    explicit StripChunks(TBufferedPointer<unsigned char> &data) : m_data(data) {}
    // The rest of the cursor's strip; false when nothing is left.
    bool first(const uint8_t *&begin, const uint8_t *&end)
    {
        if (m_data.size() == 0 || m_data.parked())
            return false;
        begin = m_data;
        end = begin + m_data.available();
        return true;
    }
    bool next(const uint8_t *&begin, const uint8_t *&end) override
    {
        m_data.increment(std::ptrdiff_t(m_data.available()));
        return first(begin, end);
    }

private:
    TBufferedPointer<unsigned char> &m_data;
};

// A process-wide cache of tables built from table blocks, keyed by the block's bytes. Entries
// are immutable and never removed; decoders keep using theirs through the shared pointers. Two
// threads may build the tables of one block at once: the first insertion stays and both use it.
template <class Tables>
class TableCache
{
public:
    std::shared_ptr<const Tables> find(const QByteArray &block)
    {
        QMutexLocker locker(&m_lock);
        return m_map.value(block);
    }
    std::shared_ptr<const Tables> insert(const QByteArray &block, std::shared_ptr<const Tables> tables)
    {
        QMutexLocker locker(&m_lock);
        auto it = m_map.constFind(block);
        if (it != m_map.constEnd())
            return it.value();
        m_map.insert(block, tables);
        return tables;
    }
    int size()
    {
        QMutexLocker locker(&m_lock);
        return int(m_map.size());
    }

private:
    QMutex m_lock;
    QHash<QByteArray, std::shared_ptr<const Tables>> m_map;
};

// Reads the bits of entropy-coded data, most significant first, with T.81's byte stuffing: a
// 0xFF byte followed by 0x00 is the data byte 0xFF. A 0xFF followed by anything else is a
// marker, where the data of the segment ends: bits stop coming in and the cursor stays on the
// marker, so that a restart finds it. Asking for more bits than arrived before a marker or the
// end of the data throws MError 1014 "Bad data in JPEG stream".
class BitReader
{
public:
    BitReader() = default;
    BitReader(const uint8_t *begin, const uint8_t *end, ChunkSource *more) { start(begin, end, more); }
    void start(const uint8_t *begin, const uint8_t *end, ChunkSource *more)
    {
        m_cur = begin;
        m_end = end;
        m_more = more;
        m_bits = 0;
        m_count = 0;
        m_stopped = false;
        m_markerByteSeen = false;
    }

    // Brings at least 32 bits into the buffer while data remains.
    inline void fill()
    {
        while (m_count <= 56 && !m_stopped) {
            if (m_end - m_cur >= 2) {
                const uint8_t byte = m_cur[0];
                if (byte != 0xFF) {
                    push(byte);
                    ++m_cur;
                    continue;
                }
                if (m_cur[1] == 0) {
                    push(0xFF);
                    m_cur += 2;
                    continue;
                }
                m_stopped = true;
                return;
            }
            fillAcrossChunks();
        }
    }
    // The next n bits (n from 1 to 32) without taking them; bits past a marker read as 0.
    uint32_t peek(int n) const { return uint32_t(m_bits >> (64 - n)); }
    void skip(int n)
    {
        if (n > m_count)
            throwBadData();
        m_bits <<= n;
        m_count -= n;
    }
    // Takes n bits (1 to 16).
    uint32_t take(int n)
    {
        const uint32_t v = peek(n);
        skip(n);
        return v;
    }
    int count() const { return m_count; }

    // Drops the buffered bits and moves past the next restart marker (0xFF 0xD0 to 0xD7, fill
    // bytes allowed); at the end of the data nothing is found and later reads fail.
    void restart();

    [[noreturn]] static void throwBadData();

private:
    void push(uint8_t byte)
    {
        m_bits |= uint64_t(byte) << (56 - m_count);
        m_count += 8;
    }
    // The slow path of fill: a byte near or past the end of the current chunk.
    void fillAcrossChunks();
    // The next byte of the data, across chunks; false at its end.
    bool nextByte(uint8_t &byte);

    uint64_t m_bits = 0;
    int m_count = 0;
    const uint8_t *m_cur = nullptr;
    const uint8_t *m_end = nullptr;
    ChunkSource *m_more = nullptr;
    bool m_stopped = false;
    // The 0xFF of a marker was the last byte of a chunk: the cursor stands on its second byte.
    bool m_markerByteSeen = false;
};

// Lays the sample stream of a frame into the raster: continuously row after row (a stream row
// may be longer or shorter than a raster row), or in Canon's vertical slices: N bands of W
// columns and one of Wl, each `bandHeight` rows high, filled band after band. Samples go through
// the table with the channel of their raster position, or unchanged without a table. The caller
// has checked that the stream fits (fits()).
class RasterLayout
{
public:
    // A strip-buffered raster with span rawWidth, or a plain one.
    RasterLayout(TBufferedPointer<unsigned short> *buffered, uint16_t *plain, int rawWidth, int rawHeight,
                 const CWbLut *lut, int grx, int gry);
    // Switches to the slice layout; false when N, W or Wl make no layout of the raster.
    bool setSlices(const unsigned short *slice, int bandHeight);
    // Lays the stream out in a window of the raster (a tile): rows of the window's width from its
    // top left; samples that fall outside the raster are dropped. An empty window is the raster.
    void setWindow(const QRect &window);
    // The samples the layout holds: the window's, or the raster's.
    qint64 capacity() const { return qint64(m_width) * m_height; }
    // Whether a stream of that many samples fits the layout.
    bool fits(qint64 samples) const;
    // Starts writing at the top left, with the table as it now is.
    void begin();
    // Writes the next count samples of the stream.
    void put(const uint16_t *samples, int count);

private:
    uint16_t *rowPointer(int y);
    void startRow(int y);
    void write(const uint16_t *samples, int x, int count);

    TBufferedPointer<unsigned short> *m_buffered;
    uint16_t *m_plain;
    int m_rawWidth;
    int m_rawHeight;
    // The window: its origin in the raster, its size, and how much of it lies inside the raster.
    int m_originX = 0;
    int m_originY = 0;
    int m_width;
    int m_height;
    int m_visibleWidth;
    int m_visibleHeight;
    const CWbLut *m_lut;
    int m_grx;
    int m_gry;
    // Slices: count, width, last width; band height (0 without slices).
    int m_sliceCount = 0;
    int m_sliceWidth = 0;
    int m_lastWidth = 0;
    int m_bandHeight = 0;
    // The write position and the current band's columns [m_bandStart, m_bandEnd).
    int m_y = 0;
    int m_x = 0;
    int m_band = 0;
    int m_bandStart = 0;
    int m_bandEnd = 0;
    uint16_t *m_row = nullptr;
    int m_evenOffset = 0;
    int m_oddOffset = 0;
};

// Decodes the rows of the frame into the layout: restarts at the rows T.81 puts them (every
// nRestart columns; the first row of each interval predicts from the left, as the first row of
// the scan does), a cancellation check of the task before each row whose index modulo
// (pollMask + 1) is pollMask, which throws MError 1013 "decompressRawData cancelled", and false
// after the debug line "<who>: Corrupt data in JPEG stream - <value>" when a reconstructed
// sample reaches 2^nBits (below 16 bits; 16-bit samples wrap modulo 2^16 as T.81 has them).
// Negative reconstructions are kept modulo 2^16. Decoder gives int diff(int c), the next
// difference of sample c of a column.
template <class Decoder>
bool decodeFrame(const JpegHeader &header, Decoder &decoder, BitReader &reader, RasterLayout &layout, TmTask *task,
                 int pollMask, const char *who);

// Throws MError 1013 "decompressRawData cancelled" when the task's priority is negative.
void throwIfCancelled(TmTask *task);

// Test seam: called with each row index before the row's cancellation check; null for none.
using RowObserver = void (*)(int row);
void setRowObserverForTesting(RowObserver observer);
RowObserver rowObserver();

} // namespace Lossy

#include "LosslessJpegRows.h"
