#pragma once

#include "RenderedFileReader.h"

// The reader of rendered TIFF files (".TIF", ".TIFF"), qualified name "GenericTiff": three samples
// per pixel (data format 2), no raw data, exposure bias 0. The size, bit depth, XMP packet (tag
// 700) and ICC profile (tag 34675) come from the first directory, the metadata and the thumbnail
// from the EXIF reader.
class GenericTiffReader : public RenderedFileReader
{
public:
    explicit GenericTiffReader(const MString &fileName);
    ~GenericTiffReader() override;

    // The file's metadata; null, with a debug line, when its TIFF structure cannot be read.
    ExifList *readExif() override;
    MString fileType() const override;
    // The Color Management preference for TIFF files without a profile; "srgb.icm" without
    // the globals object.
    MString defaultProfile() const override;

protected:
    // Reads the first directory.
    void readStructure() override;
};
