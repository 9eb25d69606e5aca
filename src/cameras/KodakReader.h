#pragma once

#include "CameraReader.h"

#include <vector>

// The reader of Kodak's ".DCR" raw files, qualified name "KodakReader". It opens the file and
// shows its TIFF metadata and embedded thumbnail. The raw image is the first directory of the
// chain or of a SubIFD whose photometric interpretation is a colour-filter array; its size is
// the raster's. Uncompressed 16-bit samples decode; Kodak's own compressions are refused with
// "Unsupported Kodak raw data: " and the reason, and a file without a raw directory with
// "Unsupported raw format".
class KodakReader : public CameraReader
{
public:
    explicit KodakReader(const MString &fileName);
    ~KodakReader() override;

    // Only ".DCR" (upper-cased, with its dot).
    static bool handlesExtension(const QString &extension);

    // The file's TIFF metadata; what was read before a fault stays. Null when the file cannot
    // be opened. Also finds the raw directory and takes the raster's size from it.
    ExifList *readExif() override;
    // The raw directory's strips one after the other, read through the libtiff handle with the
    // stop flag as cancel. False, before anything is allocated, for data that is not
    // uncompressed 16-bit samples or strips that cannot hold the raster or lie outside the file.
    bool extractRawData(TBufferedPointer<unsigned char> &data) override;
    using CameraReader::extractRawData;
    // The extracted samples through the white-balance table.
    bool decompressRawData(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data, int *bits,
                           TmTask *task) override;
    bool isRAW() const override;
    MString fileType() const override;

private:
    // The raw directory as libtiff reads it.
    struct RawDirectory
    {
        int width = 0;
        int height = 0;
        int bitsPerSample = 0;
        int compression = 0;
        int samplesPerPixel = 0;
        bool bigEndian = false;
        std::vector<quint64> offsets;
        std::vector<quint64> lengths;
    };
    // Finds the raw directory and sets the raster's size from it; false without one.
    bool findRawDirectory();
    // Why the raw directory does not decode; empty when it does.
    QString unsupportedReason() const;

    bool m_searched = false;
    bool m_haveRaw = false;
    RawDirectory m_raw;
};
