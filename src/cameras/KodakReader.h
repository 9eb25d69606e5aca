#pragma once

#include "CameraReader.h"

// The reader of Kodak's ".DCR" raw files, qualified name "KodakReader". It opens the file and
// shows its TIFF metadata and embedded thumbnail; Kodak's raw data is not decoded, so a decode
// fails with "Unsupported raw format".
class KodakReader : public CameraReader
{
public:
    explicit KodakReader(const MString &fileName);
    ~KodakReader() override;

    // Only ".DCR" (upper-cased, with its dot).
    static bool handlesExtension(const QString &extension);

    // The file's TIFF metadata; what was read before a fault stays. Null when the file cannot
    // be opened.
    ExifList *readExif() override;
    // Always false, with the debug line "Unsupported raw format".
    bool decompressRawData(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data, int *bits,
                           TmTask *task) override;
    bool isRAW() const override;
    MString fileType() const override;
};
