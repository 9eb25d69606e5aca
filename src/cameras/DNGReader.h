#pragma once

#include "CLosslessJpegDngDecoder.h"
#include "CameraReader.h"

#include <memory>
#include <vector>

class DngStructure;
struct DngSegment;

// The reader of DNG files (".DNG"), qualified name "DNGReader". Its directories are read with the
// program's TIFF directory reader (DngStructure): the raw image's directory, which may be IFD0
// or a SubIFD, gives the raster size, the colour-filter phase, the black levels (per channel,
// from BlackLevel's repeat pattern), the white level and the raw clip rectangle (ActiveArea and
// DefaultCrop); IFD0 gives the as-shot neutral (the as-shot multipliers and channel gains), the
// orientation, the camera record for DNG output and the camera profile, a linear matrix-shaper
// profile from ColorMatrix1 (ColorMatrix2 when only that one is calibrated for D65); the largest
// JPEG preview of any directory is the preview. Make, model and the EXIF values come from the
// metadata list.
//
// Raw data: a 2 x 2 Bayer colour filter, one sample per pixel, in strips or tiles, uncompressed
// (8 and 16 bits, 9 to 15 bits packed most significant bit first, each row from a byte boundary)
// or lossless JPEG (compression 7: a stream per strip or tile through the reader's
// CLosslessJpegDngDecoder). Samples are mapped through the white-balance table as they are laid
// out. Other DNGs (linear raw, lossy JPEG, VC-5, deflate, other colour filters) give metadata and
// preview; decoding them fails with "Unsupported DNG: " and the reason in the debug log.
class DNGReader : public CameraReader
{
public:
    explicit DNGReader(const MString &fileName);
    ~DNGReader() override;

    MString getCameraProfile() override;
    MString getCameraProfileNew(int variant) override;
    // Mode 8 (as shot): the as-shot multipliers in quarter scale; the base's otherwise.
    void getWB(float &red, float &green, float &blue, int mode) override;
    // The bytes of the raw image's strips or tiles, one after the other; false for unsupported
    // data or a file that cannot be read.
    bool extractRawData(TBufferedPointer<unsigned char> &data) override;
    // Decodes what extractRawData gave into a new raster of raw width x raw height (span raw
    // width). False, with the raster released, for unsupported data and for a strip or tile
    // that does not decode; a cancelled task throws MError 1013. bits is the depth the white
    // level needs (the table's), whatever width the file stores its samples in.
    bool decompressRawData(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data, int *bits,
                           TmTask *task) override;
    // The same decode with no extractRawData before it: each piece's bytes are read from the file
    // on the thread that decodes it, so the read goes on beside the decode of the pieces before
    // and no copy of the file's raw data is made. The same answers, and a short read throws as
    // extractRawData's does (a cancel as MError 1013).
    bool decodesFromItsFile() const override;
    bool decompressFromFile(TBufferedPointer<unsigned short> &samples, int *bits, TmTask *task) override;
    // The metadata of IFD0 and the EXIF directory; the structure is read first.
    ExifList *readExif() override;
    bool isRAW() const override;
    // The base's set-up, then the colour-filter phase of the raw image's pattern, which counts
    // from the active area.
    void setupFromExif(ExifList *exif) override;
    // The file's own camera record stays (takeCameraRecord).
    void fillDngCameraInfo() override;
    MString fileType() const override;

    // Why the raw data does not decode; empty when it does.
    QString unsupportedReason();
    QString refusal() const override;
    // Black levels by channel: red, green on red rows, green on blue rows, blue.
    const unsigned int *channelBlacks() const { return m_channelBlack; }
    void channelBlackLevels(unsigned int black[4]) const override;

protected:
    // Builds the white-balance table for samples of dataBits bits from the file's levels and the
    // as-shot gains. Tests put another table in its place.
    virtual void buildWbLut(int dataBits);

private:
    void parseFile();
    void takeLevelsAndPhase();
    void takeCameraRecord();
    // The file opened for its segments, with their bytes in all; null (logged) when the data is
    // unsupported, the file cannot be opened or its segments overlap. A process without a
    // descriptor for it throws MError 1045.
    std::unique_ptr<QFile> openSegmentData(std::size_t &total);
    // Where the pieces' bytes come from: what extractRawData gave (data), or the file (fd).
    struct PieceBytes {
        TBufferedPointer<unsigned char> *data = nullptr;
        int fd = -1;
    };
    // The table, the raster and its pieces, from either source.
    bool decodeInto(TBufferedPointer<unsigned short> &samples, const PieceBytes &source, int *bits, TmTask *task);
    // Every strip or tile into the raster, on several threads; false when one does not decode, a
    // cancelled task throws MError 1013.
    bool decodeSegments(TBufferedPointer<unsigned short> &samples, const PieceBytes &source, TmTask *task);
    // One lossless JPEG strip or tile into the raster through the decoder, its bytes from data or
    // (fd 0 or more) the file; false when its data is short or does not decode.
    bool decodeSegment(std::size_t index, TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data,
                       int fd, TmTask *task, CLosslessJpegDngDecoder &decoder);
    // Rows firstRow to endRow (exclusive) of an uncompressed strip or tile, from data or the file;
    // false when the data does not hold them all (the rows missing stay black).
    bool unpackRows(std::size_t index, TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data,
                    int fd, int firstRow, int endRow);
    [[noreturn]] void throwShortRead() const;
    // Row `row` of a segment's own raster into the reader's raster through the table, clipped.
    void placeRow(const DngSegment &segment, TBufferedPointer<unsigned short> &samples, int row, const uint16_t *values);

    bool m_parsed = false;
    std::unique_ptr<DngStructure> m_structure;
    // Where each segment starts in the buffer of extractRawData.
    std::vector<std::size_t> m_segmentStart;
    unsigned int m_channelBlack[4] = {0, 0, 0, 0};
    bool m_bayer = false;
    CLosslessJpegDngDecoder m_decoder;
};
