#pragma once

#include "CameraReader.h"

#include <cstddef>

class QIODevice;

// The camera types of the Panasonic camera table (1 to 7) and the model sub types (9 to 25) that
// refine type 7, whose cameras share one table row shape but not their profiles and balances.
struct Panasonic
{
    enum CameraTypes {
        eFZ30 = 1,
        eLX1 = 2,
        eFZ50 = 3,
        eLX2 = 4,
        eL1 = 5,
        eFZ8 = 6,
        eG1 = 7,
        eGF1 = 9,
        eGH1 = 10,
        eLX5 = 11,
        eGH2 = 12,
        eG3 = 13,
        eLX3 = 14,
        eFZ28 = 15,
        eFZ35 = 16,
        eFZ150 = 17,
        eGF5 = 19,
        eGF6 = 20,
        eG5 = 21,
        eGH3 = 23,
        eLX7 = 24,
        eFZ200 = 25,
    };
};

// The reader of Panasonic (and Leica) ".RAW" files, qualified name "PanasonicReader"; RW2Reader
// reads ".RW2" and ".RWL" the same way.
//
// The file is a TIFF structure with the magic number 85 whose first directory carries the sensor
// size and borders (tags 2 to 7), the ISO (23), the white-balance levels (36 to 38), the raw
// data's offset (273, or 280 for the compressed format) and an embedded full-size JPEG (46) whose
// EXIF maker note holds the lens name and the image size. Raw data is 12-bit packed with a pad
// byte every 16 bytes, 16-bit little-endian words holding 14 bits, or the compressed format: 16 KB
// blocks stored rotated at a split point, each 128 bits coding 14 samples of a row with two
// interleaved predictors.
class PanasonicReader : public CameraReader, public Panasonic
{
public:
    explicit PanasonicReader(const MString &fileName);
    ~PanasonicReader() override;

    static bool handlesExtension(const QString &extension);

    const CameraTableRow *cameras() const override;
    MString quietrixName() const override;
    // The memory-array paths are not this reader's: false.
    bool extractRawData(char **data, int *length) override;
    // The raw bytes at the data offset; false without data, when the file holds fewer bytes than
    // the rows need, or after an abort.
    bool extractRawData(TBufferedPointer<unsigned char> &data) override;
    MString getCameraProfileNew(int variant) override;
    void getOWB(float &red, float &green, float &blue) override;
    void getWB(float &red, float &green, float &blue, int mode) override;
    bool decompressRawData(char **data, int *width, int *height, char *source, int length, bool swap) override;
    // White-balanced 16-bit samples through the white-balance table (the bit depth is 12): the
    // 12-bit and 16-bit layouts here, the compressed one in decompressRW2. False for a refused
    // input or after an abort; MError 1013 when the task's priority turns negative at a polled
    // row (255, 511, ... uncompressed; 0, 256, ... compressed), the raster released.
    bool decompressRawData(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data, int *bits,
                           TmTask *task) override;
    // The file's EXIF fields and the maker data in a new list; null when either fails.
    ExifList *readExif() override;
    bool isRAW() const override;
    bool hasBufferedPointer() const override;
    int toneCurve() const override;
    double exposureBias() const override;
    // Camera match, sub type, gains, ISO, sizes, data position and format, clip. 0, or -1 with a
    // debug line for an unknown camera or a refused file (missing or zero sizes, an odd width of
    // paired samples, a clip outside the sensor).
    int parseMaker(ExifList *exif) override;

    // The model sub type, fixed the first time the model text is known.
    void initCameraType(ExifList *exif);
    // The sub type, or the camera type while none is known.
    int cameraSubType(ExifList *exif = nullptr);

    // The compressed decoder and its bit reader (n from 1 to 16; a new block is loaded whenever
    // the bit counter is at 0).
    bool decompressRW2(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data, int *bits,
                       TmTask *task);
    int getBits(int n, TBufferedPointer<unsigned char> &data);

    quint32 dataOffset() const { return m_nDataOffset; }
    quint32 dataLength() const { return m_nDataLength; }
    int splitOffset() const { return m_nSplitOffset; }
    int bitsPerSample() const { return m_nBitsPerSample; }
    bool compressed() const { return m_bCompressed; }

    // The bytes the decoders need for the whole raster: every row of the uncompressed layouts,
    // the whole 14-sample groups of the compressed one, with the stored end of a rotated last
    // block.
    qint64 neededBytes() const;

protected:
    // Refuses the file with a debug line: -1.
    int refuse(const QString &reason) const;

    quint32 m_nDataOffset = 0;
    quint32 m_nDataLength = 0;
    int m_nSplitOffset = 0;
    int m_nBitsPerSample = 12;
    // The block buffer (one 16 KB block and a zero byte) and the bit counter of the compressed
    // decoder.
    unsigned char *m_pBitBuffer = nullptr;
    int m_nBitCount = 0;
    // The next input byte of the compressed decoder.
    std::size_t m_nInputPosition = 0;
    bool m_bCompressed = false;
    int m_nCameraSubType = -1;

private:
    bool decodeUncompressedRows(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data,
                                TmTask *task);
    void readEmbeddedMakerNote(QIODevice &file, quint32 jpegOffset, quint32 jpegLength, ExifList *exif, int &clipWidth,
                               int &clipHeight);
};

// ".RW2" and ".RWL" files, qualified name "RW2Reader".
class RW2Reader : public PanasonicReader
{
public:
    explicit RW2Reader(const MString &fileName);
    ~RW2Reader() override;

    static bool handlesExtension(const QString &extension);
};
