#include "CBufferedJpegCompressor.h"

#include "JpegErrorManager.h"
#include "MImage.h"
#include "MessageCapture.h"
#include "TestSupport.h"

#include <QDataStream>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Encodes the RGB rows into the compressor. Only plain values live across the setjmp.
bool encodeRows(CBufferedJpegCompressor &compressor, const unsigned char *pixels, int width, int height)
{
    jpeg_compress_struct cinfo{};
    my_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = my_error_exit;
    if (setjmp(jerr.setjmp_buffer)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    compressor.init(&cinfo);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < height; ++y) {
        JSAMPROW rows[1] = {const_cast<JSAMPLE *>(pixels + std::size_t(y) * std::size_t(width) * 3)};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Noise of the size: a stream of several blocks at that size.
bool encodeNoise(CBufferedJpegCompressor &compressor, int width, int height)
{
    QByteArray pixels(qsizetype(width) * height * 3, 0);
    QRandomGenerator random(7);
    for (char &sample : pixels)
        sample = char(random.bounded(256));
    return encodeRows(compressor, reinterpret_cast<const unsigned char *>(pixels.constData()), width, height);
}

TEST(CBufferedJpegCompressor, CollectsTheStreamInBlocksAndWritesItWhole)
{
    CBufferedJpegCompressor compressor;
    ASSERT_TRUE(encodeNoise(compressor, 960, 720));
    const std::size_t size = compressor.size();
    ASSERT_GT(size, 2 * CBufferedJpegCompressor::kBlockSize);
    QByteArray joined(qsizetype(size), 0);
    compressor.serializeData(reinterpret_cast<unsigned char *>(joined.data()));
    EXPECT_TRUE(joined.startsWith("\xFF\xD8"));
    EXPECT_TRUE(joined.endsWith("\xFF\xD9"));
    const std::unique_ptr<MImage> decoded(MImage::loadJpegMemory(reinterpret_cast<const unsigned char *>(joined.constData()),
                                                                 int(joined.size()), 8, 0, 1, false, nullptr));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->width(), 960);
    EXPECT_EQ(decoded->height(), 720);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("out.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(compressor.writeOutput(file), size);
    file.close();
    EXPECT_EQ(lumoratest::readBytes(file.fileName()), joined);
    QByteArray streamed;
    QDataStream stream(&streamed, QIODevice::WriteOnly);
    EXPECT_EQ(compressor.writeOutput(stream), size);
    EXPECT_EQ(streamed, joined);

    // A write that fails says how far it got.
    lumoratest::MessageCapture messages;
    QFile readOnly(file.fileName());
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    EXPECT_EQ(compressor.writeOutput(readOnly), 0u);
    EXPECT_TRUE(messages.contains(QStringLiteral("CBufferedJpegCompressor::writeOutput: write error, bytes written = 0, "
                                                 "should have written: ") +
                                  QString::number(size)));

    // A second stream starts afresh.
    ASSERT_TRUE(encodeNoise(compressor, 16, 16));
    EXPECT_LT(compressor.size(), CBufferedJpegCompressor::kBlockSize);
    compressor.destroy();
    EXPECT_EQ(compressor.size(), 0u);
}

} // namespace
