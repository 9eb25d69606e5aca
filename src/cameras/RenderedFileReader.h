#pragma once

#include "CameraReader.h"

// The base of the readers of rendered files (JPEG, TIFF): three samples per pixel (data format
// 2), 8 bits unless the file says otherwise, no raw data, exposure bias 0, and the ICC profile
// embedded in the file as the camera profile. A subclass reads its file's structure once, on the
// first call that needs it (parseFile), and its metadata in readExif.
class RenderedFileReader : public CameraReader
{
public:
    RenderedFileReader(const MString &fileName, const char *qualifiedName);
    ~RenderedFileReader() override;

    MString getCameraProfile() override;
    double exposureBias() const override;
    void setupFromExif(ExifList *exif) override;

protected:
    // Reads the file's structure (size, embedded profile and XMP packet, thumbnail, preview).
    virtual void readStructure() = 0;
    // Runs readStructure the first time only.
    void parseFile();

private:
    bool m_parsed = false;
};
