/*
 * Sends the profile and EXIF calls through one guarded structure read, so either may come first.
 */
#include "RenderedFileReader.h"

RenderedFileReader::RenderedFileReader(const MString &fileName, const char *qualifiedName) : CameraReader(fileName)
{
    m_qualName = MString(qualifiedName);
    m_dataFormat = 2;
    m_bitDepth = 8;
}

RenderedFileReader::~RenderedFileReader() = default;

void RenderedFileReader::parseFile()
{
    if (m_parsed)
        return;
    // Set before the read, so one that throws or comes back here is not started again.
    m_parsed = true;
    readStructure();
}

MString RenderedFileReader::getCameraProfile()
{
    parseFile();
    return m_profileName;
}

double RenderedFileReader::exposureBias() const
{
    return 0.0;
}

void RenderedFileReader::setupFromExif(ExifList *exif)
{
    parseFile();
    CameraReader::setupFromExif(exif);
}
