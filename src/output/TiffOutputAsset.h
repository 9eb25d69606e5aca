#pragma once

#include "OutputAsset.h"

struct tiff;

// Writes an uncompressed RGB TIFF of 8 or 16 bits per sample (little-endian, one line per
// strip, orientation 1: the pixels are already turned) line by line as the lines arrive, with
// the resolution, the output ICC profile, Make and Model with the EXIF directory, the IPTC block,
// the copyright and an XMP packet. It writes its own file, on the IO resource: under a temporary
// name beside the target, moved into place when complete (over an existing file only with
// overwrite(), else to the next free name, logged as a collision; filename() then answers it).
// A failed write ends the asset with error 1, a log line naming the path and reason, and no file.
class TiffOutputAsset : public OutputAsset
{
public:
    explicit TiffOutputAsset(const BaseAssetPtr &parent);
    ~TiffOutputAsset() override;

    TMResource *resource() const override;
    bool doesOwnOutput() override { return true; }

protected:
    bool setupOutput() override;
    bool outputTileRow(int) override { return false; }
    bool outputScanline(int line) override;
    bool cleanupOutput() override;
    // Closes and removes the temporary file.
    void abandonOutput() override;

private:
    void setTags(int width, int height);
    void closeTiff();

    tiff *m_tif = nullptr;
    PendingOutputFile m_file;
    bool m_writeFailed = false;
    QString m_writeError;
    int m_linesWritten = 0;
};
