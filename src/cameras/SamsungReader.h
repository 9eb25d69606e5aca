#pragma once

#include "CameraReader.h"

// The Samsung camera families: 1 the NX200, 2 the NX10 family (NX10, NX11, NX5), 3 the NX100.
struct Samsung
{
    enum CameraTypes { eNX200 = 1, eNX10 = 2, eNX100 = 3 };
};

// The reader of Samsung ".SRW" raw files, qualified name "SamsungReader".
//
// An SRW file is a TIFF structure: directory 0 points to the EXIF directory, whose maker note
// holds the white-balance and black levels (offsets counting from the maker note's start), and to
// two sub-directories, the first with the preview JPEG and the second with the raw image (12-bit
// samples packed most significant first, or 16-bit words, compression 32770). Directory 1 points
// to the thumbnail.
class SamsungReader : public CameraReader, public Samsung
{
public:
    explicit SamsungReader(const MString &fileName);
    ~SamsungReader() override;

    static bool handlesExtension(const QString &extension);

    const CameraTableRow *cameras() const override;
    MString quietrixName() const override;
    // The raw bytes, rows of width x bits / 8 (12-bit) or width x 2 bytes; false when the strip
    // lies outside the file or after an abort.
    bool extractRawData(TBufferedPointer<unsigned char> &data) override;
    MString getCameraProfileNew(int variant) override;
    void getOWB(float &red, float &green, float &blue) override;
    void getWB(float &red, float &green, float &blue, int mode) override;
    // White-balanced samples through the base's decoders; the bit depth is 12. False, with a
    // debug line, for a compression other than 32770, and after an abort.
    bool decompressRawData(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data, int *bits,
                           TmTask *task) override;
    ExifList *readExif() override;
    bool isRAW() const override;
    bool hasBufferedPointer() const override;
    double exposureBias() const override;
    // Camera match, levels and gains from the maker note, preview, thumbnail, raw image and crop.
    // 0, or -1 with a debug line.
    int parseMaker(ExifList *exif) override;

    quint32 stripOffset() const { return m_nStripOffset; }
    quint32 stripByteCount() const { return m_nStripByteCount; }
    quint32 compression() const { return m_nCompression; }
    int bitsPerSample() const { return m_nBitsPerSample; }

protected:
    // The camera's white-balance presets, made once per camera id for every Samsung reader.
    void initWb();

    quint32 m_nStripOffset = 0;
    quint32 m_nStripByteCount = 0;
    quint32 m_nCompression = 0;
    int m_nBitsPerSample = -1;
    bool m_bigEndian = false;
};
