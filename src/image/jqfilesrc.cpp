/*
 * Feeds libjpeg from a QFile through source manager callbacks. jpeg_qfile_src puts the record into
 * cinfo->src; libjpeg then calls initSource before it reads a header, fillInputBuffer when the
 * block is used up and skipInputData to pass over data it does not want.
 */
#include "jqfilesrc.h"

#include <QFile>

#include <jerror.h>

namespace {

constexpr qint64 kInputBufferSize = 4096;

struct QFileSource {
    // Must stay the first member: cinfo->src points at it, and sourceOf casts that pointer back to
    // the whole record.
    jpeg_source_mgr pub;
    QFile *file;
    JOCTET *buffer;
    boolean startOfFile;
};

QFileSource *sourceOf(j_decompress_ptr cinfo) { return reinterpret_cast<QFileSource *>(cinfo->src); }

void initSource(j_decompress_ptr cinfo)
{
    sourceOf(cinfo)->startOfFile = TRUE;
}

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    QFileSource *src = sourceOf(cinfo);
    qint64 count = src->file->read(reinterpret_cast<char *>(src->buffer), kInputBufferSize);
    if (count <= 0) {
        if (src->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = JOCTET(0xFF);
        src->buffer[1] = JOCTET(JPEG_EOI);
        count = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = std::size_t(count);
    src->startOfFile = FALSE;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long numBytes)
{
    if (numBytes <= 0)
        return;
    jpeg_source_mgr *src = cinfo->src;
    // With 100 bytes left and 5000 to skip, a full refill of 4096 leaves 804 to skip in the block
    // after it. Past the end of the file each refill still supplies 2 bytes, so the loop ends.
    while (numBytes > long(src->bytes_in_buffer)) {
        numBytes -= long(src->bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    src->next_input_byte += std::size_t(numBytes);
    src->bytes_in_buffer -= std::size_t(numBytes);
}

void termSource(j_decompress_ptr) {}

} // namespace

void jpeg_qfile_src(j_decompress_ptr cinfo, QFile *file)
{
    // A decompressor keeps the record across images; one that carries another kind of source
    // gets a record of ours instead of having its own reinterpreted.
    if (!cinfo->src || cinfo->src->init_source != initSource) {
        auto *src = static_cast<QFileSource *>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(QFileSource)));
        src->buffer = static_cast<JOCTET *>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, std::size_t(kInputBufferSize) * sizeof(JOCTET)));
        cinfo->src = &src->pub;
    }
    QFileSource *src = sourceOf(cinfo);
    src->pub.init_source = initSource;
    src->pub.fill_input_buffer = fillInputBuffer;
    src->pub.skip_input_data = skipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = termSource;
    src->file = file;
    // An empty block makes libjpeg ask for data at its first access, so a reused record drops what
    // remained of the previous file.
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
}
