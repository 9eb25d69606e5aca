#pragma once

#include "CameraReader.h"

// The reader of rendered JPEG files (".JPG", ".JPEG"), qualified name "GenericJpeg": three
// samples per pixel (data format 2), no raw data, exposure bias 0. It takes the frame's size, the
// EXIF block, the XMP packet and the ICC profile from the file's marker segments, the thumbnail
// from the EXIF block, and the file itself as its preview.
class GenericJpegReader : public CameraReader
{
public:
    explicit GenericJpegReader(const MString &fileName);
    ~GenericJpegReader() override;

    MString getCameraProfile() override;
    // The EXIF block's metadata; null, with a debug line, when the file has no whole EXIF block.
    ExifList *readExif() override;
    double exposureBias() const override;
    void setupFromExif(ExifList *exif) override;
    MString fileType() const override;

private:
    // Walks the file's markers once.
    void parseFile();

    bool m_parsed = false;
    qint64 m_exifPosition = 0;
    qint64 m_exifLength = 0;
};
