#pragma once

// Small JPEG files made and read with libjpeg for tests of the metadata markers.

#include "JpegErrorManager.h"

#include <QByteArray>
#include <QSize>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace lumoratest {

// A baseline JPEG of the size from libjpeg, in grey (one component) or RGB (three), each row's
// samples from fill(y, row); markers() runs between jpeg_start_compress and the first scan line,
// where a writer adds its application markers.
inline QByteArray encodeJpeg(QSize size, int components, const std::function<void(int, JSAMPLE *)> &fill,
                             const std::function<void(j_compress_ptr)> &markers = {})
{
    jpeg_compress_struct cinfo{};
    my_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = my_error_exit;
    unsigned char *buffer = nullptr;
    unsigned long length = 0;
    if (setjmp(jerr.setjmp_buffer)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        ADD_FAILURE() << "libjpeg could not encode";
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = JDIMENSION(size.width());
    cinfo.image_height = JDIMENSION(size.height());
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    if (markers)
        markers(&cinfo);
    std::vector<JSAMPLE> row(std::size_t(size.width()) * std::size_t(components));
    for (int y = 0; y < size.height(); ++y) {
        fill(y, row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(length));
    std::free(buffer);
    return out;
}

// A 16 x 16 grey JPEG with the markers() a writer adds.
inline QByteArray encodeJpeg(const std::function<void(j_compress_ptr)> &markers)
{
    return encodeJpeg(QSize(16, 16), 1, [](int y, JSAMPLE *row) {
        for (int x = 0; x < 16; ++x)
            row[x] = JSAMPLE(x * 16 + y);
    }, markers);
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
