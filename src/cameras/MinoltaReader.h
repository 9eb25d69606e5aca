#pragma once

#include "CameraReader.h"

class QIODevice;

// The reader of Minolta and Konica Minolta ".MRW" raw files, qualified name "MinoltaReader".
//
// An MRW file is a chain of blocks, each a four-byte tag (a zero byte and three letters), a
// big-endian 32-bit payload length and the payload. The first block, MRM, holds the others (PRD:
// sensor and image sizes and the sample width; WBG: the camera's white-balance gains; TTW: a
// whole TIFF structure with the EXIF directory and the maker note); the raw samples follow it,
// rows of 12-bit pairs in three bytes or of big-endian 16-bit words.
class MinoltaReader : public CameraReader
{
public:
    explicit MinoltaReader(const MString &fileName);
    ~MinoltaReader() override;

    static bool handlesExtension(const QString &extension);

    const CameraTableRow *cameras() const override;
    MString quietrixName() const override;
    MString getCameraProfileNew(int variant) override;
    void getOWB(float &red, float &green, float &blue) override;
    void getWB(float &red, float &green, float &blue, int mode) override;
    // The undecoded raw bytes; false when the file cannot be read or the reader was aborted.
    bool extractRawData(TBufferedPointer<unsigned char> &data) override;
    // White-balanced 16-bit samples through the white-balance table; the bit depth is 12.
    bool decompressRawData(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data, int *bits,
                           TmTask *task) override;
    // A new list filled by parseMaker; null when the file is refused.
    ExifList *readExif() override;
    bool isRAW() const override;
    // Walks the blocks once: sizes, clip, gains, thumbnail, EXIF fields. 0, or -1 with a debug
    // line when the file is refused.
    int parseMaker(ExifList *exif) override;

    // The block at offset + base: its payload length, 0 for a bad block. parentTag is 0 at the
    // top (only MRM is accepted there); wantedTag 0 takes every block kind. end: the first byte
    // past the parent's payload (the file's size at the top).
    int parseMRW(QIODevice &file, qint64 offset, qint64 base, quint32 parentTag, quint32 wantedTag, ExifList *exif,
                 qint64 end);

    int dataSize() const { return m_nDataSize; }
    quint32 dataOffset() const { return m_nDataOffset; }

private:
    void readTtw(QIODevice &file, qint64 payload, quint32 length, ExifList *exif);
    qint64 rawByteCount() const;

    quint32 m_nTiffOffset = 0;
    quint32 m_nDataOffset = 0;
    int m_nDataSize = 0;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    quint16 m_wbg[4] = {0, 0, 0, 0};
    bool m_haveWbg = false;
};
