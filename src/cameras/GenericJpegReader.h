#pragma once

#include "RenderedFileReader.h"

// The reader of rendered JPEG files (".JPG", ".JPEG"), qualified name "GenericJpeg": three
// samples per pixel (data format 2), no raw data, exposure bias 0. It takes the frame's size, the
// EXIF block, the XMP packet and the ICC profile from the file's marker segments, the thumbnail
// from the EXIF block, and the file itself as its preview.
class GenericJpegReader : public RenderedFileReader
{
public:
    explicit GenericJpegReader(const MString &fileName);
    ~GenericJpegReader() override;

    // The EXIF block's metadata; null, with a debug line, when the file has no whole EXIF block.
    ExifList *readExif() override;
    MString fileType() const override;

protected:
    // Walks the file's markers.
    void readStructure() override;

private:
    qint64 m_exifPosition = 0;
    qint64 m_exifLength = 0;
};
