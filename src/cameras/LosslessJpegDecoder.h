#pragma once

#include "CWbLut.h"
#include "LosslessJpegCommon.h"

#include <array>
#include <memory>
#include <vector>

class CameraReader;
class TmTask;

// Decodes one lossless JPEG stream (T.81 process 14, as Canon's CR2 files hold it) into the
// 16-bit raster of a camera reader, mapping every sample through a white-balance table built
// from the levels and gains given with setWb, so the raster holds black-corrected, scaled and
// white-balanced values. Canon's vertical slices (setCr2Slice) lay the stream out in bands.
//
// A decoder serves one decode on one thread: it is made on the stack, configured, used once.
// Its Huffman tables come from a process-wide cache keyed by the stream's table segments, which
// any number of decoders share (LosslessJpegCommon.h, TableCache).
class LosslessJpegDecoder
{
public:
    // A Huffman lookup table: entry 0 is the longest code length L; entry 1 + i, for every L-bit
    // prefix i, is length x 256 + category of the code it starts with, or 0 when no code does.
    using HuffTable = std::vector<uint16_t>;
    using HuffTables = std::array<std::shared_ptr<const HuffTable>, Lossy::kTableIds>;

    explicit LosslessJpegDecoder(CameraReader *reader);
    virtual ~LosslessJpegDecoder();
    LosslessJpegDecoder(const LosslessJpegDecoder &) = delete;
    LosslessJpegDecoder &operator=(const LosslessJpegDecoder &) = delete;

    // One black level for all four channels, the white level and the four channel gains (red,
    // green on red rows, green on blue rows, blue).
    void setWb(int black, int white, const float *wb);
    void setWb(const unsigned int *black, int white, const float *wb);
    // Slice count N, slice width W, last slice width Wl; all 0 for no slices.
    void setCr2Slice(const unsigned short *slice);
    // The precision after the point transform, after decode.
    int bitDepth() const { return m_header.nBits; }

    // Decodes the stream that starts at the first byte of src into dst, which the caller has
    // allocated with span rawWidth for rawWidth x rawHeight samples of the reader. True when
    // every row was decoded; false without a task or reader, for a header or frame the decoder
    // refuses (nothing is written then), and for a corrupt row (the rows before it stay). A
    // cancelled task throws MError 1013 and data that runs out throws MError 1014, both after
    // releasing dst.
    bool decode(TBufferedPointer<unsigned short> &dst, const TBufferedPointer<unsigned char> &src, TmTask *task);

    // Cached table sets, for tests.
    static int cachedTableSets();

private:
    bool readHeader(TBufferedPointer<unsigned char> &data, QByteArray &block);
    // The tables of the block, from the cache or built and cached; false when the block is
    // empty or malformed.
    bool initDecoder(const QByteArray &block, std::array<bool, Lossy::kTableIds> &defined);
    static std::shared_ptr<const HuffTable> createDecoder(const Lossy::HuffSpec &spec);
    bool decodeStream(Lossy::RasterLayout &layout, TBufferedPointer<unsigned char> &data, TmTask *task);

    CameraReader *m_pReader;
    int m_nRawWidth = 0;
    int m_nRawHeight = 0;
    CWbLut m_wbLut;
    Lossy::JpegHeader m_header;
    std::shared_ptr<const HuffTables> m_tables;
    unsigned short m_cr2Slice[3] = {0, 0, 0};
    int m_nWhite = -1;
    // Negative (read as signed) means not set.
    unsigned int m_black[4] = {~0u, ~0u, ~0u, ~0u};
    float m_wb[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
