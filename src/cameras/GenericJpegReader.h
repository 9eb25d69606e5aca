#pragma once

#include "RenderedFileReader.h"

// The reader of rendered JPEG files (".JPG", ".JPEG"), qualified name "GenericJpeg": three
// samples per pixel (data format 2), exposure bias 0. It takes the frame's size, the EXIF block,
// the XMP packet and the ICC profile from the file's marker segments, the thumbnail from the EXIF
// block, and as its preview the large thumbnail a camera stores after the main picture (named by
// the Multi-Picture index) when that can stand in for it, else the picture's own stream. Its raw
// data is the file's bytes up to the end of its JPEG stream (and of the large thumbnail, when one
// follows it), never the bytes after: the JPEG renderer decodes the master from them.
class GenericJpegReader : public RenderedFileReader
{
public:
    explicit GenericJpegReader(const MString &fileName);
    ~GenericJpegReader() override;

    // The EXIF block's metadata: an empty list, with a debug line, for a picture without one or
    // whose block cannot be read; null when the file's frame was not found.
    ExifList *readExif() override;
    MString fileType() const override;
    // The Color Management preference for JPEG files without a profile; "srgb.icm" without
    // the globals object.
    MString defaultProfile() const override;
    // The file's bytes up to streamExtent(); false, with the reason printed, when it cannot be
    // read or holds no stream.
    bool extractRawData(TBufferedPointer<unsigned char> &data) override;
    // The large thumbnail's bytes, else the picture's own stream up to streamExtent().
    bool extractJpegPreview(char **data, int *length) override;
    // How many of the file's first bytes the picture is: to just after the end-of-image marker
    // that ends the stream of its first scan (jpegStreamEnd), or, for a stream that does not end,
    // as far as its frame's samples could take (jpegStreamBound) and the file goes; stretched to
    // the end of a large thumbnail stored after it. 0 for a file without a scan. Walked once.
    qint64 streamExtent();
    using CameraReader::extractRawData;
    // True unless the file carries a large thumbnail that stands in for its picture.
    bool previewIsTheFile() override;
    // The large thumbnail's place in the file, which is the raw data; false without one.
    bool previewInRawData(qint64 &offset, qint64 &length) override;

protected:
    // Walks the file's markers.
    void readStructure() override;

private:
    qint64 m_exifPosition = 0;
    qint64 m_exifLength = 0;
    bool m_largeThumbnail = false;
    int m_components = 0;
    // Just after the first start-of-scan segment; 0 when the walk found none.
    qint64 m_scanStart = 0;
    // -1 until streamExtent() walked the stream.
    qint64 m_streamExtent = -1;
};
