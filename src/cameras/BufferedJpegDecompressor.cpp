/*
 * Feeds libjpeg from a strip-buffered pointer through the library's source callbacks. init()
 * installs them, and libjpeg then calls fillInputBuffer whenever its current strip is used up,
 * which moves nextStrip forward by one or more. Each callback gets its state back by casting
 * cinfo->src to Source. The library's read pointer points into strips held by the bytes member, so
 * destroy() must wait until decoding is over.
 */
#include "BufferedJpegDecompressor.h"

#include "JpegErrorManager.h"

#include <jerror.h>

struct BufferedJpegDecompressor::Source {
    jpeg_source_mgr pub; // must come first: libjpeg sees only this part
    TBufferedPointer<unsigned char> bytes;
    std::size_t nextStrip = 0;
    bool startOfFile = true;
    JOCTET endOfImage[2] = {JOCTET(0xFF), JOCTET(JPEG_EOI)};
};

BufferedJpegDecompressor::BufferedJpegDecompressor() : m_source(new Source) {}

BufferedJpegDecompressor::~BufferedJpegDecompressor()
{
    destroy();
    delete m_source;
}

bool BufferedJpegDecompressor::init(jpeg_decompress_struct *cinfo, const TBufferedPointer<unsigned char> &bytes)
{
    destroy();
    m_source->bytes = bytes;
    m_source->nextStrip = 0;
    m_source->startOfFile = true;
    jpeg_source_mgr &pub = m_source->pub;
    pub.init_source = initSource;
    pub.fill_input_buffer = fillInputBuffer;
    pub.skip_input_data = skipInputData;
    pub.resync_to_restart = jpeg_resync_to_restart;
    pub.term_source = termSource;
    // An empty buffer makes libjpeg call fillInputBuffer at its first read.
    pub.bytes_in_buffer = 0;
    pub.next_input_byte = nullptr;
    cinfo->src = &pub;
    return true;
}

void BufferedJpegDecompressor::destroy()
{
    m_source->bytes = TBufferedPointer<unsigned char>();
    m_source->nextStrip = 0;
    m_source->startOfFile = true;
}

void BufferedJpegDecompressor::initSource(jpeg_decompress_struct *cinfo)
{
    Source *source = reinterpret_cast<Source *>(cinfo->src);
    source->nextStrip = 0;
    source->startOfFile = true;
}

int BufferedJpegDecompressor::fillInputBuffer(jpeg_decompress_struct *cinfo)
{
    Source *source = reinterpret_cast<Source *>(cinfo->src);
    const TBufferedPointer<unsigned char> &bytes = source->bytes;
    TBufferedStrip<unsigned char> *strip = nullptr;
    // Passes over null and empty strips, because libjpeg expects at least one byte after a
    // successful fill. Strips are asked for by position: with a strip size of 1000, index 2 is
    // looked up at 2000.
    while (source->nextStrip < bytes.stripCount() && !strip) {
        strip = bytes.stripAt(source->nextStrip * bytes.stripSize());
        ++source->nextStrip;
        if (strip && strip->size() == 0)
            strip = nullptr;
    }
    if (strip) {
        source->pub.next_input_byte = strip->buffer();
        source->pub.bytes_in_buffer = strip->size();
    } else {
        // Still set only if no strip has supplied data yet; ERREXIT does not return.
        if (source->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->pub.next_input_byte = source->endOfImage;
        source->pub.bytes_in_buffer = sizeof source->endOfImage;
    }
    source->startOfFile = false;
    return TRUE;
}

void BufferedJpegDecompressor::skipInputData(jpeg_decompress_struct *cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr *src = cinfo->src;
    // To skip 500 bytes with 200 left, the loop drops the 200, refills, and leaves 300 to step
    // over in the next strip. Past the end each refill supplies the two marker bytes, so the loop
    // still finishes.
    while (count > long(src->bytes_in_buffer)) {
        count -= long(src->bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    src->next_input_byte += std::size_t(count);
    src->bytes_in_buffer -= std::size_t(count);
}

void BufferedJpegDecompressor::termSource(jpeg_decompress_struct *)
{
}
