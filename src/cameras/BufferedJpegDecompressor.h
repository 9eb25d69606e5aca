#pragma once

#include "BufferedPointer.h"

struct jpeg_decompress_struct;

// A libjpeg source that reads a compressed stream straight out of the strips of a buffered
// pointer: each strip is handed to the library as one input buffer, so nothing is copied. It holds
// a count on the bytes from init() to destroy(), so they stay readable while their asset lets go.
//
// At the end of the data it supplies an end-of-image marker with libjpeg's "premature end"
// warning, so a truncated stream decodes as far as it goes; empty data is libjpeg's fatal
// "empty input" error. One source serves one decompressor at a time and must outlive it.
class BufferedJpegDecompressor
{
public:
    BufferedJpegDecompressor();
    virtual ~BufferedJpegDecompressor();
    BufferedJpegDecompressor(const BufferedJpegDecompressor &) = delete;
    BufferedJpegDecompressor &operator=(const BufferedJpegDecompressor &) = delete;

    // Takes a count on the bytes and installs itself as the decompressor's source. Always true.
    virtual bool init(jpeg_decompress_struct *cinfo, const TBufferedPointer<unsigned char> &bytes);
    // Lets go of the bytes; the source may be initialised again afterwards.
    virtual void destroy();

private:
    struct Source;
    static void initSource(jpeg_decompress_struct *cinfo);
    static int fillInputBuffer(jpeg_decompress_struct *cinfo);
    static void skipInputData(jpeg_decompress_struct *cinfo, long count);
    static void termSource(jpeg_decompress_struct *cinfo);

    Source *m_source;
};
