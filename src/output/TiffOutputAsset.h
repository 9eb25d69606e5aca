#pragma once

#include "OutputAsset.h"

class BlockFileWriter;
struct tiff;

// Writes an uncompressed RGB TIFF of 8 or 16 bits per sample (little-endian, one line per
// strip, orientation 1: the pixels are already turned) line by line as the lines arrive, with
// the resolution, the output ICC profile, Make and Model with the EXIF directory, the IPTC block,
// the copyright and an XMP packet. It encodes on a processing worker into a temporary file
// beside the target, which a block writer fills in large blocks on a thread of its own while
// the encoding goes on; the output writer then syncs it and moves it into place (over an
// existing file only with overwrite(), else to the next free name, logged as a collision;
// filename() then answers it). A failed write ends the asset with error 1, a log line naming
// the path and reason, and no file.
class TiffOutputAsset : public OutputAsset
{
public:
    explicit TiffOutputAsset(const BaseAssetPtr &parent);
    ~TiffOutputAsset() override;

protected:
    bool setupOutput() override;
    bool outputTileRow(int) override { return false; }
    bool outputScanline(int line) override;
    // Ends the encoding (the directory written); false, the file removed, when a line or the
    // directory could not be written.
    bool cleanupOutput() override;
    // Closes and removes the temporary file.
    void abandonOutput() override;
    // The file once every block is in it.
    bool streamedFile(PendingOutputFile *&file, QString &reason) override;

private:
    void setTags(int width, int height);
    void closeTiff();
    // The system's reason of a failed write, or the fallback.
    QString writeReason(const QString &fallback) const;

    tiff *m_tif = nullptr;
    PendingOutputFile m_file;
    std::unique_ptr<BlockFileWriter> m_blocks;
    bool m_writeFailed = false;
    int m_linesWritten = 0;
};
