#pragma once

#include "LosslessJpegCommon.h"

#include <array>
#include <memory>
#include <vector>

class CameraReader;
class CWbLut;
class TmTask;

// The lossless JPEG decoder (T.81 process 14) of DNG raw data (compression 7) and of Pentax's
// lossless data. Its readers own one for their whole life and call it once per strip, tile or
// frame. Huffman codes are decoded through fast tables, one entry per index of the longest code
// length's bits, each giving the code's length and its difference's category, so one look-up
// and one shift take a code and its difference bits; the tables are cached for the process.
//
// Two entries: a memory entry from a byte array into a plain array of 16-bit samples (no task),
// and a buffered entry from a strip-buffered byte pointer into a strip-buffered raster, with a
// task for cancellation. Both read their stream through one of the numbered memory files, which
// each decode opens and releases again on every path. A white-balance table is optional: without
// one the raster holds the reconstructed samples.
//
// A decoder serves one decode at a time on the thread of its reader's task.
class CLosslessJpegDngDecoder
{
public:
    // One entry of a fast table.
    struct fastd
    {
        uint8_t codeLength; // bits of the Huffman code
        uint8_t len;        // the category: bits of the difference (16: 32768, no bits)
        uint8_t total;      // code and difference bits taken; 0 where no code starts
        uint8_t unused;
    };
    // The fast tables of one table block, by table id: 2^indexBits entries each.
    struct FastTables
    {
        std::array<int, Lossy::kTableIds> indexBits{};
        std::array<std::vector<fastd>, Lossy::kTableIds> tables;
        std::array<bool, Lossy::kTableIds> defined{};
    };

    explicit CLosslessJpegDngDecoder(CameraReader *reader);
    virtual ~CLosslessJpegDngDecoder();
    CLosslessJpegDngDecoder(const CLosslessJpegDngDecoder &) = delete;
    CLosslessJpegDngDecoder &operator=(const CLosslessJpegDngDecoder &) = delete;

    // The memory entry: the stream in src (srcLen bytes from its SOI) into dst, raw width x raw
    // height 16-bit samples in raster order (dstLen bytes, 2-byte aligned). True when every row
    // was decoded; false for a stream that cannot be read or is refused, for a corrupt row and
    // when the data ends inside a row. A stream that cannot be opened because every memory file
    // is taken throws MError 1045 (eProcessResources): that is the process's want, not the data's.
    virtual bool decode(unsigned char *src, int srcLen, unsigned char *dst, int dstLen, CWbLut *lut);
    // The buffered entry: the stream from the first byte of src into dst, allocated with span raw
    // width for the raster. False as the memory entry (an empty stream too), and without a task;
    // a cancelled task throws MError 1013, data that runs out MError 1014 and every tile-memory
    // file taken MError 1045, each after releasing dst.
    virtual bool decode(TBufferedPointer<unsigned short> &dst, const TBufferedPointer<unsigned char> &src,
                        TmTask *task, CWbLut *lut);
    // Slice count, width, last width; zero for none (buffered entry only).
    virtual void setCr2Slice(const unsigned short *slice);
    // Decodes into a window of the raster (one tile or strip of a file): the frame fills the
    // window's rows from its top left, and what falls outside the raster is dropped; a frame
    // with fewer samples than the window's rows inside the raster is refused. An empty
    // window goes back to the whole raster.
    void setRasterWindow(const QRect &window);

    // Cached table blocks, for tests.
    static int cachedTableSets();

private:
    // The tables of the block, from the cache or built and cached; false when the block is
    // empty or malformed.
    bool initDecoder(const QByteArray &block);
    static void buildFastTable(const Lossy::HuffSpec &spec, int &indexBits, std::vector<fastd> &table);
    // The reader's raster size, then the stream's header and tables through the memory file;
    // false without a reader, for a header that does not read and for a refused frame.
    bool readStreamHeader(int handle, bool tile);
    // The samples a frame may hold: the window's or the raster's.
    qint64 rasterCapacity() const;
    bool decodeStream(Lossy::RasterLayout &layout, Lossy::BitReader &reader, TmTask *task);

    CameraReader *m_pReader;
    Lossy::JpegHeader m_header;
    int m_nRawWidth = 0;
    int m_nRawHeight = 0;
    QRect m_window;
    std::shared_ptr<const FastTables> m_pFast;
    unsigned short m_cr2Slice[3] = {0, 0, 0};
};
