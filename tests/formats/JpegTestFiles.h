#pragma once

// Small JPEG files made and read with libjpeg for tests of the metadata markers.

#include "JpegErrorManager.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace lumoratest {

// A 16 x 16 grey JPEG; markers() runs between jpeg_start_compress and the first scan line, where
// a writer adds its application markers.
inline QByteArray encodeJpeg(const std::function<void(j_compress_ptr)> &markers)
{
    jpeg_compress_struct cinfo{};
    my_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = my_error_exit;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(jerr.setjmp_buffer)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        ADD_FAILURE() << "libjpeg could not encode";
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    if (markers)
        markers(&cinfo);
    JSAMPLE row[16];
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            row[x] = JSAMPLE(x * 16 + y);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

// Reads a JPEG's header with APP1, APP2, APP13 and comments saved whole and hands the
// decompressor to inspect(); false when libjpeg refuses the header.
inline bool withSavedMarkers(const QByteArray &jpeg, const std::function<void(j_decompress_ptr)> &inspect)
{
    jpeg_decompress_struct cinfo{};
    my_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = my_error_exit;
    if (setjmp(jerr.setjmp_buffer)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    for (const int code : {JPEG_APP0 + 1, JPEG_APP0 + 2, JPEG_APP0 + 13, int(JPEG_COM)})
        jpeg_save_markers(&cinfo, code, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    inspect(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace lumoratest
