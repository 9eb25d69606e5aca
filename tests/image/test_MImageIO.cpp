/*
 * Tests JPEG encoding, decoding and transcoding, in memory and on disk, and the writing of TIFF
 * files. libjpegStream() and picture() supply the input, encode() and decode() wrap the memory
 * calls and take over the blocks they return, and the results are held against outside programs
 * such as djpeg and tiffcmp or read back through libtiff. Where a program is absent, the checks
 * that need it are left out. Unsupported and oversized streams must give null, damaged ones must
 * not crash, and a failed save must leave an earlier file as it was.
 */
#include "AssetTestSupport.h"
#include "ImageTestHelpers.h"
#include "FullDisk.h"
#include "JpegFileSave.h"
#include "LockedFolder.h"
#include "MError.h"
#include "MImage.h"
#include "MString.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include <jpeglib.h>
#include <sys/resource.h>
#include <tiffio.h>

using imagetest::at16;
using imagetest::at8;

namespace {

// Runs an outside tool; empty when it is not installed or fails.
QByteArray runTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    // *exitCode is written only after the program was found. Callers preset it to -1, so an absent
    // tool does not look like a success.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return {};
    QProcess process;
    process.start(path, arguments);
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

bool haveTool(const QString &program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

struct Pnm {
    // The zero sizes are how parsePnm() reports bytes that are neither P5 nor P6;
    // expectMatchesDjpeg() then fails on the width.
    int width = 0, height = 0, channels = 0;
    QByteArray data;
};

// A binary PGM or PPM as djpeg writes it.
Pnm parsePnm(const QByteArray &bytes)
{
    Pnm pnm;
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6'))
        return pnm;
    pnm.channels = bytes[1] == '6' ? 3 : 1;
    int pos = 2;
    // The header's numbers are the width, the height and the largest sample value. The third is
    // read only to get past it.
    int values[3];
    for (int &v : values) {
        while (pos < bytes.size() && isspace(uchar(bytes[pos])))
            ++pos;
        v = 0;
        while (pos < bytes.size() && isdigit(uchar(bytes[pos])))
            v = v * 10 + (bytes[pos++] - '0');
    }
    // A single white-space byte ends the header. Skipping more would swallow samples that happen
    // to equal 10 or 32.
    ++pos;
    pnm.width = values[0];
    pnm.height = values[1];
    pnm.data = bytes.mid(pos);
    return pnm;
}

// The (h, v) sampling factors of each component in the frame header.
std::vector<std::pair<int, int>> samplingFactors(const QByteArray &jpeg)
{
    std::vector<std::pair<int, int>> out;
    const auto *b = reinterpret_cast<const uint8_t *>(jpeg.constData());
    // Begins behind the two-byte start marker and goes from segment to segment. A segment's length
    // counts its own two bytes but not the marker, hence the step of 2 + length.
    int pos = 2;
    while (pos + 4 <= jpeg.size() && b[pos] == 0xFF) {
        const int marker = b[pos + 1];
        const int length = (b[pos + 2] << 8) | b[pos + 3];
        if (marker >= 0xC0 && marker <= 0xC2) {
            // From pos on, the frame header has marker 2, length 2, precision 1, height 2 and
            // width 2 bytes, so the component count is byte 9. Three bytes a component follow, and
            // the second of them holds h in its high and v in its low four bits: 0x22 gives (2,
            // 2).
            const int count = b[pos + 9];
            for (int i = 0; i < count; ++i)
                out.emplace_back(b[pos + 11 + 3 * i] >> 4, b[pos + 11 + 3 * i] & 15);
            return out;
        }
        // Coded data follows the scan header and is not made of segments, so the walk has to stop
        // here. The list is then empty, which no expected value equals.
        if (marker == 0xDA)
            break;
        pos += 2 + length;
    }
    return out;
}

// How libjpegStream codes: Huffman or arithmetic, sequential or progressive (libjpeg's own scans,
// or a script of the caller's).
struct Coding {
    bool arithmetic = false;
    bool progressive = false;
    // A script that is not empty wins over progressive. libjpeg keeps only a pointer to it, so it
    // has to live until the compression is finished.
    std::vector<jpeg_scan_info> scans = {};
};

// A JPEG written by libjpeg itself, for the kinds our encoder does not make (grey, CMYK,
// arithmetic coding, progressive scans).
QByteArray libjpegStream(int width, int height, int components, J_COLOR_SPACE space, int (*value)(int x, int y, int c),
                         const Coding &coding = {})
{
    // value is a plain function pointer, so the lambdas handed in cannot capture anything. Its
    // result is cut to 8 bits.
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // The standard error manager ends the process on a fatal error, so a parameter that libjpeg
    // rejects stops the test program here.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // Picks the stream's colour space and sampling from in_color_space and resets the coding
    // settings. The input description therefore comes before it, and quality, arithmetic coding
    // and scans after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.arith_code = coding.arithmetic ? TRUE : FALSE;
    if (!coding.scans.empty()) {
        cinfo.scan_info = coding.scans.data();
        cinfo.num_scans = int(coding.scans.size());
    } else if (coding.progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * components);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                row[std::size_t(x) * components + c] = JSAMPLE(value(x, int(cinfo.next_scanline), c));
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // buffer and size are final only once jpeg_finish_compress has run. The memory stays the
    // caller's to free, so its bytes are copied out first.
    QByteArray out(reinterpret_cast<const char *>(buffer), int(size));
    std::free(buffer);
    return out;
}

// The stream with its frame header claiming another size; the coded data stays as it is.
QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    // Tries the frame markers of the four codings that libjpegStream() can make: Huffman or
    // arithmetic, sequential or progressive. Two length bytes and the precision follow the marker,
    // so the height is at 5 and 6 and the width at 7 and 8, high byte first: 60000 is written as
    // 0xEA, 0x60. The stream was passed by value, so the caller's copy keeps its size.
    for (const char *sof : {"\xFF\xC0", "\xFF\xC2", "\xFF\xC9", "\xFF\xCA"}) {
        const qsizetype at = jpeg.indexOf(QByteArray(sof, 2));
        if (at < 0)
            continue;
        jpeg[at + 5] = char(height >> 8);
        jpeg[at + 6] = char(height);
        jpeg[at + 7] = char(width >> 8);
        jpeg[at + 8] = char(width);
        return jpeg;
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

int smoothRgb(int x, int y, int c) { return (x * 3 + y * 2 + c * 50) & 255; }

// A smooth synthetic picture, 8-bit chunky.
std::unique_ptr<MImage> picture(int width, int height)
{
    auto image = std::make_unique<MImage>(1, width, height, 3, 1, false, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // max(1, ...) keeps a side of one pixel from dividing by zero.
            at8(*image, x, y, 0) = uint8_t(x * 255 / std::max(1, width - 1));
            at8(*image, x, y, 1) = uint8_t(y * 255 / std::max(1, height - 1));
            // Wraps once x + y exceeds 127, which gives larger pictures a sharp diagonal edge. A
            // 64 x 48 picture peaks at (63 + 47) x 2 = 220 and stays smooth, which keeps the loss
            // in the round trip test small.
            at8(*image, x, y, 2) = uint8_t((x + y) * 2);
        }
    return image;
}

QByteArray encode(const MImage &image, int quality)
{
    int length = -1;
    // The block is an array that the caller has to free, hence the unique_ptr of array type. A
    // null block becomes an empty QByteArray, so callers can test isEmpty() or size().
    std::unique_ptr<unsigned char[]> block(image.saveJpegMemory(quality, false, length));
    if (!block)
        return {};
    return QByteArray(reinterpret_cast<const char *>(block.get()), length);
}

// Denominator 0 decodes at full size. Note that planar and strips stand in the opposite order in
// loadJpegMemory(). The result is owned by the caller and null when the stream is refused.
std::unique_ptr<MImage> decode(const QByteArray &bytes, int bits, int denominator = 0, bool planar = false, int strips = 1)
{
    return std::unique_ptr<MImage>(MImage::loadJpegMemory(reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                          int(bytes.size()), bits, denominator, strips, planar, nullptr));
}

// Checks a decoded 8-bit chunky buffer against djpeg's output for the same file.
void expectMatchesDjpeg(const MImage &image, const QString &file, const QStringList &extra = {})
{
    // The assertions leave this helper, not the test that called it. If djpeg gives nothing, its
    // output parses to width 0 and the next line reports it.
    const Pnm pnm = parsePnm(runTool("djpeg", extra + QStringList{"-pnm", file}));
    ASSERT_EQ(pnm.width, image.width()) << file.toStdString();
    ASSERT_EQ(pnm.height, image.height()) << file.toStdString();
    const auto *p = reinterpret_cast<const uint8_t *>(pnm.data.constData());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int k = 0; k < 3; ++k) {
                // For a grey file djpeg writes one sample a pixel, and all three decoded channels
                // are compared with it.
                const uint8_t expected = p[(std::size_t(y) * pnm.width + x) * pnm.channels + (pnm.channels == 3 ? k : 0)];
                ASSERT_EQ(at8(image, x, y, k), expected) << file.toStdString() << " at " << x << "," << y;
            }
}

struct TiffReadBack {
    // libtiff stores through untyped variable arguments, so these widths have to match its tags:
    // 32 bits for the two sides, 16 for the others. A narrower field would have its neighbour
    // overwritten.
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, planar = 0, photometric = 0, format = 0;
    std::vector<uint8_t> rows;
};

TiffReadBack readTiff(const QString &path)
{
    TiffReadBack t;
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    // A file that cannot be opened gives zeros in all fields, which the callers' checks of size or
    // depth then catch.
    if (!tiff)
        return t;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &t.height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &t.bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
    TIFFGetField(tiff, TIFFTAG_PLANARCONFIG, &t.planar);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &t.photometric);
    // The defaulted call supplies unsigned integer when the tag is absent, where a plain one would
    // leave 0.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &t.format);
    // A scan line holds all channels only in an interleaved file, for which sample number 0 is
    // passed below. The rows then lie packed, without any fill between them.
    const tmsize_t line = TIFFScanlineSize(tiff);
    t.rows.resize(std::size_t(line) * t.height);
    for (uint32_t y = 0; y < t.height; ++y)
        TIFFReadScanline(tiff, t.rows.data() + std::size_t(line) * y, y, 0);
    TIFFClose(tiff);
    return t;
}

} // namespace

TEST(MImageJpeg, EncodedStreamIsCompleteAndDecodesCloseToTheOriginal)
{
    auto image = picture(64, 48);
    const QByteArray jpeg = encode(*image, 95);
    ASSERT_GT(jpeg.size(), 4);
    // The stream must begin with the start marker FF D8 and close with the end marker FF D9, which
    // also shows that the returned length is exact.
    EXPECT_EQ(uint8_t(jpeg[0]), 0xFF);
    EXPECT_EQ(uint8_t(jpeg[1]), 0xD8);
    EXPECT_EQ(uint8_t(jpeg[jpeg.size() - 2]), 0xFF);
    EXPECT_EQ(uint8_t(jpeg[jpeg.size() - 1]), 0xD9);

    auto back = decode(jpeg, 8);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width(), 64);
    ASSERT_EQ(back->height(), 48);
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(int(at8(*back, x, y, k)) - int(at8(*image, x, y, k))));
    // At quality 95 the chroma planes keep their full size, as the sampling test shows, so colour
    // conversion, quantisation and rounding are the only losses.
    EXPECT_LE(worst, 8);

    // A 16-bit planar buffer encodes each sample's nearest code (code k is 257 k, and every
    // sample within 128 of it rounds to k): the same stream as the 8-bit original.
    MImage wide(1, 64, 48, 3, 2, true, 2);
    // The offset (x * 37 + y) % 257 - 128 lies between -128 and 128. Code 10 is thus spread over
    // 2442 to 2698, or 9.502 to 10.498 codes, which all round to 10; the clamp takes care of codes
    // 0 and 255. The buffers also differ in layout and pad, and neither may show in the stream.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int k = 0; k < 3; ++k)
                at16(wide, x, y, k) = uint16_t(std::clamp(at8(*image, x, y, k) * 257 + (x * 37 + y) % 257 - 128, 0, 65535));
    EXPECT_EQ(encode(wide, 95), jpeg);
}

TEST(MImageJpeg, QualityDecidesTheChromaSampling)
{
    auto image = picture(40, 30);
    const QByteArray q85 = encode(*image, 85), q84 = encode(*image, 84);
    // One pair for each component, luma first. (2, 2) beside (1, 1) means that the chroma planes
    // have half the width and half the height.
    const std::vector<std::pair<int, int>> full{{1, 1}, {1, 1}, {1, 1}}, halved{{2, 2}, {1, 1}, {1, 1}};
    EXPECT_EQ(samplingFactors(q85), full);
    EXPECT_EQ(samplingFactors(q84), halved);

    // The sampling factors have been checked above already, so the test returns here as passed
    // instead of being marked as skipped.
    if (!haveTool("exiftool"))
        return;
    QTemporaryDir dir;
    lumoratest::writeBytes(dir.filePath("q85.jpg"), q85);
    lumoratest::writeBytes(dir.filePath("q84.jpg"), q84);
    EXPECT_EQ(runTool("exiftool", {"-s3", "-YCbCrSubSampling", dir.filePath("q85.jpg")}).trimmed(), "YCbCr4:4:4 (1 1)");
    EXPECT_EQ(runTool("exiftool", {"-s3", "-YCbCrSubSampling", dir.filePath("q84.jpg")}).trimmed(), "YCbCr4:2:0 (2 2)");
}

TEST(MImageJpeg, TinyImagesAreNeverReduced)
{
    // One short side is enough: 20 x 400 stays whole although 400 alone could be quartered. 64 x
    // 64 at a half and 256 x 128 at an eighth are reduced.
    EXPECT_EQ(decode(encode(*picture(20, 400), 90), 8, 4)->width(), 20);
    EXPECT_EQ(decode(encode(*picture(20, 400), 90), 8, 4)->height(), 400);
    auto halved = decode(encode(*picture(64, 64), 90), 16, 2, true);
    EXPECT_EQ(halved->width(), 32);
    EXPECT_EQ(halved->height(), 32);
    auto eighth = decode(encode(*picture(256, 128), 90), 8, 8);
    EXPECT_EQ(eighth->width(), 32);
    EXPECT_EQ(eighth->height(), 16);
}

TEST(MImageJpeg, GreyBecomesThreeEqualPlanesMatchingDjpeg)
{
    const QByteArray grey = libjpegStream(37, 29, 1, JCS_GRAYSCALE, [](int x, int y, int) { return (x * 7 + y * 3) & 255; });
    auto image = decode(grey, 16, 0, true);
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->planer());
    ASSERT_EQ(image->numChannels(), 3);
    auto eight = decode(grey, 8);
    ASSERT_TRUE(eight);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x) {
            // A 16-bit decode holds 257 times the 8-bit code, the factor that copy uses for
            // widening as well, so two decodes of one stream can be compared exactly.
            ASSERT_EQ(at16(*image, x, y, 0), at8(*eight, x, y, 0) * 257);
            ASSERT_EQ(at16(*image, x, y, 1), at16(*image, x, y, 0));
            ASSERT_EQ(at16(*image, x, y, 2), at16(*image, x, y, 0));
        }
    if (!haveTool("djpeg"))
        GTEST_SKIP() << "djpeg not installed";
    QTemporaryDir dir;
    lumoratest::writeBytes(dir.filePath("grey.jpg"), grey);
    expectMatchesDjpeg(*eight, dir.filePath("grey.jpg"));
}

TEST(MImageJpeg, CameraFilesDecodeLikeDjpeg)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!haveTool("djpeg"))
        GTEST_SKIP() << "djpeg not installed";
    const QString root = lumoratest::testImagesDir() + "/jpeg/";
    const QStringList files{"camera/Canon_PowerShot_G2_IMG_0308.JPG", "camera/Kodak_DC280_KODAK_PC_DCIM_100DC280_DCP_4385.JPG",
                            "exiftool/ExifTool.jpg", "exiftool/GPS.jpg"};
    for (const QString &name : files) {
        const QString path = root + name;
        // The pictures are optional one by one: a name that is not in the collection is passed
        // over.
        if (!QFile::exists(path))
            continue;
        std::unique_ptr<MImage> image(MImage::loadJpeg(MString(path), 8, 0, 1, false, nullptr));
        ASSERT_TRUE(image) << name.toStdString();
        expectMatchesDjpeg(*image, path);
    }

    // The batch output's form (16 bits, planar) at a quarter of the size, against djpeg's
    // scaled decoding; the pads repeat the edges.
    const QString big = root + "camera/Nikon_D90_DSC_0011.JPG";
    if (!QFile::exists(big))
        return;
    std::unique_ptr<MImage> quarter(MImage::loadJpeg(MString(big), 16, 4, 1, true, nullptr));
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->pad(), 16);
    // The same pad of 16 gives equal padded sizes, so copy converts the depth without needing a
    // window. Samples that are multiples of 257 narrow back to the decoded codes without loss, and
    // djpeg's bytes can be compared directly.
    MImage asBytes(1, quarter->width(), quarter->height(), 3, 1, false, 16);
    ASSERT_TRUE(asBytes.copy(quarter.get()));
    expectMatchesDjpeg(asBytes, big, {"-scale", "1/4"});
    for (int k = 0; k < 3; ++k) {
        // The outermost pad corner, 16 samples out on both axes, has to repeat the first image
        // sample.
        EXPECT_EQ(at16(*quarter, -16, -16, k), at16(*quarter, 0, 0, k));
        // width + 15 is the last padded column, 16 beyond the last image column.
        EXPECT_EQ(at16(*quarter, quarter->width() + 15, 5, k), at16(*quarter, quarter->width() - 1, 5, k));
        EXPECT_EQ(at16(*quarter, 7, quarter->height() + 3, k), at16(*quarter, 7, quarter->height() - 1, k));
    }
}

TEST(MImageJpeg, CancelledOrUnreadableInputGivesNull)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ok.jpg");
    const QByteArray jpeg = encode(*picture(48, 40), 90);
    lumoratest::writeBytes(path, jpeg);
    // The loaders receive the address of this flag. Set before the call it must stop both of them,
    // and once cleared it must not disturb a decode.
    volatile bool cancel = true;
    EXPECT_EQ(MImage::loadJpeg(MString(path), 8, 0, 1, false, &cancel), nullptr);
    EXPECT_EQ(MImage::loadJpegMemory(reinterpret_cast<const unsigned char *>(jpeg.constData()), int(jpeg.size()), 8, 0, 1,
                                     false, &cancel),
              nullptr);
    cancel = false;
    std::unique_ptr<MImage> fine(MImage::loadJpeg(MString(path), 8, 0, 1, false, &cancel));
    EXPECT_TRUE(fine);

    EXPECT_EQ(MImage::loadJpeg(MString(""), 8, 0, 1, false, nullptr), nullptr);
    EXPECT_EQ(MImage::loadJpeg(MString(dir.filePath("missing.jpg")), 8, 0, 1, false, nullptr), nullptr);
    EXPECT_EQ(MImage::loadJpeg(MString(dir.path()), 8, 0, 1, false, nullptr), nullptr);
    lumoratest::writeBytes(dir.filePath("empty.jpg"), QByteArray());
    EXPECT_EQ(MImage::loadJpeg(MString(dir.filePath("empty.jpg")), 8, 0, 1, false, nullptr), nullptr);
    // A null block is refused although its claimed length is 100, so it must be tested before
    // anything is read.
    EXPECT_EQ(MImage::loadJpegMemory(nullptr, 100, 8, 0, 1, false, nullptr), nullptr);
    // Depths and strip counts the buffer cannot take.
    EXPECT_EQ(decode(jpeg, 12), nullptr);
    // 41 strips for 40 rows are one too many, the limit that the buffer itself sets in
    // BadFormatsMakeEmptyBuffers.
    EXPECT_EQ(decode(jpeg, 8, 0, false, 41), nullptr);
    std::unique_ptr<MImage> striped = decode(jpeg, 16, 0, true, 3);
    ASSERT_TRUE(striped);
    EXPECT_EQ(striped->strips(), 3);
}

TEST(MImageJpeg, DamagedAndUnsupportedStreamsNeverCrash)
{
    EXPECT_EQ(decode(QByteArray("definitely not a jpeg"), 8), nullptr);
    EXPECT_EQ(decode(QByteArray(1000, '\xFF'), 8), nullptr);
    const QByteArray cmyk = libjpegStream(16, 16, 4, JCS_CMYK, [](int x, int y, int c) { return x * 10 + y + c; });
    EXPECT_EQ(decode(cmyk, 8), nullptr);

    // Every cut of a stream: a cut in the headers gives null, a cut in the picture data still
    // gives the whole frame (libjpeg pads the missing part and warns).
    const QByteArray jpeg = encode(*picture(96, 80), 90);
    // Lengths below 700 are tried one by one and then in steps of 97, which keeps the run short. A
    // null result is accepted at any length; a frame that does come back must have its full size.
    for (int length = 1; length < jpeg.size(); length += (length < 700 ? 1 : 97)) {
        auto image = decode(jpeg.left(length), 16, 0, true);
        if (image) {
            EXPECT_EQ(image->width(), 96) << length;
            EXPECT_EQ(image->height(), 80) << length;
        }
    }
    // Bytes overwritten anywhere, headers included.
    std::mt19937 random(123);
    for (int round = 0; round < 300; ++round) {
        QByteArray damaged = jpeg;
        // Rounds 0 to 3 overwrite 1, 2, 3 and 4 bytes, and then the count starts over.
        for (int n = 0; n < 1 + round % 4; ++n)
            damaged[int(random() % std::size_t(damaged.size()))] = char(random());
        // Either outcome is right as long as the call returns. The denominators 0, 1 and 2 bring
        // damaged headers together with scaling.
        auto image = decode(damaged, 8, int(random() % 3));
        if (image) {
            EXPECT_GT(image->width(), 0);
        }
    }
}

// A stream cut inside its picture data decodes to the whole frame, the missing part grey, and
// says it ended early; a whole stream, and one that lacks only its end marker (djpeg decodes it to
// the whole stream's pixels, though it warns of a premature end as it does of the cut one), do not.
TEST(MImageJpeg, AStreamCutInsideItsPictureSaysItEndedEarly)
{
    if (!haveTool(QStringLiteral("djpeg")))
        GTEST_SKIP() << "djpeg not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray jpeg = encode(*picture(96, 80), 90);
    // Only the pixels are returned and the exit code is not asked for, since a cut stream makes
    // djpeg warn.
    const auto djpegPixels = [&](const QByteArray &stream) {
        const QString path = dir.filePath(QStringLiteral("stream.jpg"));
        lumoratest::writeBytes(path, stream);
        return runTool(QStringLiteral("djpeg"), {QStringLiteral("-ppm"), path});
    };
    const QByteArray wholePixels = djpegPixels(jpeg);
    ASSERT_FALSE(wholePixels.isEmpty());
    const struct
    {
        const char *what;
        qsizetype length;
        bool endedEarly;
    } cases[] = {
        {"whole", jpeg.size(), false},
        {"without its end marker", jpeg.size() - 2, false},
        {"cut at a third", jpeg.size() / 3, true},
        {"cut at two thirds", jpeg.size() * 2 / 3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray stream = jpeg.left(c.length);
        // Checks the table itself: djpeg's pixels differ from those of the whole stream exactly
        // where the case expects an early end. The stream without its end marker separates missing
        // pixels from a missing marker.
        EXPECT_EQ(djpegPixels(stream) != wholePixels, c.endedEarly);
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "from a file" : "from memory");
            // Starts out as the wrong answer, so a loader that leaves the flag alone fails in
            // every case.
            bool endedEarly = !c.endedEarly;
            const QString path = dir.filePath(QStringLiteral("cut.jpg"));
            lumoratest::writeBytes(path, stream);
            std::unique_ptr<MImage> image(
                fromFile ? MImage::loadJpeg(MString(path), 8, 0, 1, false, nullptr, &endedEarly)
                         : MImage::loadJpegMemory(reinterpret_cast<const unsigned char *>(stream.constData()),
                                                  int(stream.size()), 8, 0, 1, false, nullptr, &endedEarly));
            ASSERT_TRUE(image);
            EXPECT_EQ(image->width(), 96);
            EXPECT_EQ(image->height(), 80);
            EXPECT_EQ(endedEarly, c.endedEarly);
        }
    }
}

TEST(MImageJpeg, FramesAreHeldToTheMemoryOfADecode)
{
    // 512 MB of memory give a decode 256 MB: for its buffer, and for libjpeg's own arrays (a
    // progressive stream keeps the coefficients of the whole frame). The streams are short for
    // the frames they claim; libjpeg pads them out, so those that fit decode to the full size.
    assettest::ScopedMemory memory("512");
    // Both are real streams of 96 x 80. withFrameSize() changes only the size they claim, so a
    // frame of gigabytes needs a stream of a few kilobytes at most.
    const QByteArray sequential = libjpegStream(96, 80, 3, JCS_RGB, smoothRgb);
    const QByteArray progressive = libjpegStream(96, 80, 3, JCS_RGB, smoothRgb, {.progressive = true});
    const struct Case {
        const char *what;
        // A reference, so the table copies no stream; the two locals it refers to have to outlive
        // the table.
        const QByteArray &stream;
        int width, height, bits, denominator;
        bool decodes;
    } cases[] = {
        {"60000 x 60000, 16 bits: 21 GB", sequential, 60000, 60000, 16, 0, false},
        {"60000 x 60000, 8 bits: 11 GB", sequential, 60000, 60000, 8, 0, false},
        {"8192 x 6144, 16 bits: 300 MB", sequential, 8192, 6144, 16, 0, false},
        {"8192 x 6144, 8 bits, a quarter: 10 MB", sequential, 8192, 6144, 8, 4, true},
        {"12000 x 9000 at an eighth, sequential: 5 MB", sequential, 12000, 9000, 8, 8, true},
        {"12000 x 9000 at an eighth, progressive: 5 MB and 320 MB of coefficients", progressive, 12000, 9000, 8, 8, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // 8192 x 6144 x 3 x 2 bytes are 302 MB, above the 256 MB allowed, while a quarter of the
        // size at 8 bits needs 2048 x 1536 x 3 = 9.4 MB. The progressive frame is small as pixels,
        // 1500 x 1125 x 3 = 5 MB, but its coefficients take 12000 x 9000 x 1.5 samples (the chroma
        // being halved) x 2 bytes = 324 MB, whatever the output scale.
        auto image = decode(withFrameSize(c.stream, c.width, c.height), c.bits, c.denominator);
        ASSERT_EQ(bool(image), c.decodes);
        if (image) {
            // max(1, ...) reads denominator 0 as full size. All the sides divide evenly, 12000 / 8
            // = 1500, so no rounding rule enters.
            EXPECT_EQ(image->width(), c.width / std::max(1, c.denominator));
            EXPECT_EQ(image->height(), c.height / std::max(1, c.denominator));
        }
    }
}

TEST(MImageJpeg, ArithmeticCodedFlatPicturesDecodeLikeDjpeg)
{
    // A studio backdrop: the sequential stream gives over 10000 pixels a byte, far more than
    // Huffman coding ever reaches; the progressive one is checked for its decoder.
    if (!haveTool("djpeg"))
        GTEST_SKIP() << "djpeg not installed";
    QTemporaryDir dir;
    const struct {
        bool progressive;
        int width, height;
    } cases[] = {{false, 2048, 1536}, {true, 512, 384}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.progressive ? "progressive" : "sequential");
        const QByteArray backdrop = libjpegStream(c.width, c.height, 3, JCS_RGB, [](int, int, int k) { return 90 + 50 * k; },
                                                  {.arithmetic = true, .progressive = c.progressive});
        if (!c.progressive) {
            // 2048 x 1536 = 3145728 pixels, and with integer division the check holds only for a
            // stream of at most 314 bytes. This secures the premise of the test: a decoder that
            // refused streams by their pixels per byte would fail below.
            EXPECT_GT(c.width * c.height / backdrop.size(), 10000) << backdrop.size() << " bytes";
        }
        const QString path = dir.filePath(c.progressive ? "progressive.jpg" : "sequential.jpg");
        lumoratest::writeBytes(path, backdrop);
        auto image = decode(backdrop, 8);
        ASSERT_TRUE(image);
        expectMatchesDjpeg(*image, path);
    }
}

TEST(MImageJpeg, StreamsOfMoreScansThanAnyEncoderWritesAreRefused)
{
    // Every AC coefficient of every component in a scan of its own, refined twice: 570 scans,
    // a valid stream that each scan would walk whole. libjpeg's own progression (10 scans) reads.
    std::vector<jpeg_scan_info> scans;
    for (const auto &[ah, al] : {std::pair{0, 2}, std::pair{2, 1}, std::pair{1, 0}})
        scans.push_back({3, {0, 1, 2, 0}, 0, 0, ah, al});
    // A progressive AC scan may hold only one component, so there are 3 components x 63
    // coefficients x 3 passes = 567 scans on top of the 3 that carry the DC values of all
    // components together.
    for (int component = 0; component < 3; ++component)
        for (int k = 1; k < 64; ++k)
            for (const auto &[ah, al] : {std::pair{0, 2}, std::pair{2, 1}, std::pair{1, 0}})
                scans.push_back({1, {component, 0, 0, 0}, k, k, ah, al});
    ASSERT_EQ(scans.size(), 570u);
    const QByteArray many = libjpegStream(64, 48, 3, JCS_RGB, smoothRgb, {.scans = scans});
    const QByteArray few = libjpegStream(64, 48, 3, JCS_RGB, smoothRgb, {.progressive = true});
    // The refusal is the loader's own limit on scans. The stream itself is valid, as djpeg's exit
    // code 0 at the end of the test shows.
    EXPECT_EQ(decode(many, 8), nullptr);
    auto image = decode(few, 8);
    ASSERT_TRUE(image);
    if (!haveTool("djpeg"))
        GTEST_SKIP() << "djpeg not installed";
    QTemporaryDir dir;
    lumoratest::writeBytes(dir.filePath("few.jpg"), few);
    expectMatchesDjpeg(*image, dir.filePath("few.jpg"));
    int exitCode = -1;
    lumoratest::writeBytes(dir.filePath("many.jpg"), many);
    EXPECT_FALSE(runTool("djpeg", {dir.filePath("many.jpg")}, &exitCode).isEmpty());
    EXPECT_EQ(exitCode, 0) << "djpeg reads the stream of many scans";
}

TEST(MImageJpeg, SaveJpegWritesTheFileWholeOrNotAtAll)
{
    QTemporaryDir dir;
    auto image = picture(50, 30);
    const QString path = dir.filePath("out.jpg");
    ASSERT_TRUE(image->saveJpeg(MString(path), 90, false));
    // File and memory saves give the same bytes, so encode() supplies the expected content.
    EXPECT_EQ(lumoratest::readBytes(path), encode(*image, 90));
    // Replacing an existing file.
    auto other = picture(20, 20);
    // The second picture gives a shorter stream, so bytes left over from the earlier file would
    // show at the end.
    ASSERT_TRUE(other->saveJpeg(MString(path), 70, false));
    EXPECT_EQ(lumoratest::readBytes(path), encode(*other, 70));

    EXPECT_FALSE(image->saveJpeg(MString(dir.filePath("no/such/folder/out.jpg")), 90, false));
    // Four-byte samples cannot be saved as JPEG: the call returns false and must not leave a file
    // behind.
    MImage floats(1, 4, 4, 3, 4, false, 0);
    EXPECT_FALSE(floats.saveJpeg(MString(dir.filePath("float.jpg")), 90, false));
    EXPECT_FALSE(QFile::exists(dir.filePath("float.jpg")));
    // A 0 x 0 buffer has nothing to encode, and the memory save answers with null instead of a
    // stream of headers.
    MImage empty(1, 0, 0, 3, 1, false, 0);
    int length = 7;
    EXPECT_EQ(empty.saveJpegMemory(90, false, length), nullptr);

    const QString locked = dir.filePath("locked");
    QDir().mkpath(locked);
    ASSERT_TRUE(image->saveJpeg(MString(locked + "/kept.jpg"), 90, false));
    const QByteArray kept = lumoratest::readBytes(locked + "/kept.jpg");
    // A file is already in place when the folder is locked, so a failing save has something to
    // lose. lock is declared after dir and is therefore destroyed first, before dir removes the
    // tree.
    lumoratest::LockedFolder lock(locked);
    if (!lock.locked())
        GTEST_SKIP() << "cannot lock a folder here";
    EXPECT_FALSE(other->saveJpeg(MString(locked + "/kept.jpg"), 90, false));
    EXPECT_EQ(lumoratest::readBytes(locked + "/kept.jpg"), kept);
}

// On a full disk a small JPEG (one that fits the save's write buffer) and a TIFF fail and leave
// the old file as it was.
TEST(MImageJpeg, AFullDiskKeepsTheOldFile)
{
    lumoratest::FullDisk disk;
    LUMORA_REQUIRE_FULL_DISK(disk);
    auto image = picture(20, 20);
    // saveJpeg reports failure as a plain bool, so the lambda supplies an error text of its own.
    // The TIFF lambda below passes on the message of the exception.
    lumoratest::expectRefusedWhenFull(disk, QStringLiteral("kept.jpg"), "old jpeg", [&](const QString &path, QString &error) {
        const bool saved = image->saveJpeg(MString(path), 90, false);
        error = saved ? QString() : QStringLiteral("not saved");
        return saved;
    });
    lumoratest::expectRefusedWhenFull(disk, QStringLiteral("kept.tiff"), "old tiff", [&](const QString &path, QString &error) {
        try {
            return image->saveTiff(path);
        } catch (const MError &failure) {
            error = failure.message();
            // The failure has to come from writing a row. An error on opening the file would mean
            // that the disk was not the cause.
            EXPECT_EQ(failure.type(), MError::eTiffWriteScanline) << error.toStdString();
            return false;
        }
    });
}

// A JPEG file that cannot be written names the system's reason, as strerror gives it, never the
// save's own "Writing canceled by application": a write refused part way (the process's file size
// limit), a folder that is not there, a full disk. Nothing is left at the path.
TEST(MImageJpeg, AFailedJpegFileNamesTheSystemsReason)
{
    QTemporaryDir dir;
    auto image = picture(200, 150);
    lumoratest::FullDisk disk;
    const struct
    {
        const char *name;
        int errorNumber;
        QString path;
        rlim_t sizeLimit; // 0: none
    } cases[] = {
            {"cut short", EFBIG, dir.filePath("big.jpg"), 1024},
            {"no folder", ENOENT, dir.filePath("no/such/folder/out.jpg"), 0},
            {"full disk", ENOSPC, disk.mounted() ? disk.filePath("full.jpg") : QString(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The path is empty when nothing could be mounted. That case alone is passed over, and the
        // other two still run.
        if (c.path.isEmpty()) {
            std::printf("skipped \"%s\": no file system can be mounted here\n", c.name);
            continue;
        }
        if (c.errorNumber == ENOSPC)
            disk.fill();
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        // A write beyond the file size limit raises SIGXFSZ, which ends the process by default.
        // With the signal ignored, the write fails with EFBIG instead, the error this case
        // expects.
        auto *const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.sizeLimit > 0) {
            // Only the soft limit is lowered. An unprivileged process could not raise the hard
            // limit again, and the old value could not be restored.
            const rlimit limit{c.sizeLimit, before.rlim_max};
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        QString error;
        const bool saved = saveJpegFile(*image, c.path, 90, error);
        ::setrlimit(RLIMIT_FSIZE, &before);
        // Limit and handler apply to the whole process, so both are put back before any check
        // prints or writes something.
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(saved);
        // The text is compared in full, so a prefix or a message of the encoder's own would fail
        // as well.
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(c.errorNumber)));
        EXPECT_FALSE(QFile::exists(c.path));
        // Also looks at the folder around the path, where a partly written file could remain under
        // a longer name. A folder that does not exist lists nothing.
        const QStringList left = QDir(QFileInfo(c.path).absolutePath()).entryList(QDir::Files | QDir::NoDotAndDotDot);
        EXPECT_TRUE(left.filter(QStringLiteral(".jpg")).isEmpty()) << left.join(u' ').toStdString();
    }
}

TEST(MImageJpeg, LargeStreamsGrowTheOutputBlock)
{
    // Noise at quality 100 needs more than three bytes a pixel plus the slack for tiny images.
    MImage noise(1, 8, 8, 3, 1, true, 0);
    std::mt19937 random(3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int k = 0; k < 3; ++k)
                at8(noise, x, y, k) = uint8_t(random());
    const QByteArray small = encode(noise, 100);
    ASSERT_FALSE(small.isEmpty());
    MImage big(1, 300, 200, 3, 1, true, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            for (int k = 0; k < 3; ++k)
                at8(big, x, y, k) = uint8_t(random());
    const QByteArray stream = encode(big, 100);
    // At quality 100 libjpeg's quantisation steps are all 1, so noise keeps nearly all of its
    // coefficients and the 300 x 200 x 3 = 180000 samples cannot shrink to a small block.
    ASSERT_GT(stream.size(), 16384);
    auto back = decode(stream, 8);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 300);
}

// The quick thumbnail's transcode: the bytes djpeg and cjpeg make of the stream at the same scale
// and quality with full chroma (from 85 on, as saveJpegMemory encodes), grey streams as RGB,
// a tiny picture never reduced, camera files whose output grows past the input's size, and at
// quality 84 the 4:2:0 of saveJpegMemory.
TEST(MImageJpeg, TranscodedStreamsAreTheBytesOfDjpegThroughCjpeg)
{
    if (!haveTool("djpeg") || !haveTool("cjpeg"))
        GTEST_SKIP() << "djpeg or cjpeg not installed";
    QTemporaryDir dir;
    struct Case {
        QString path;
        int denominator;
        int quality;
    };
    QList<Case> cases;
    // Writes the stream once and queues a case for each denominator.
    const auto add = [&](const QString &name, const QByteArray &bytes, QList<int> denominators, int quality = 85) {
        const QString path = dir.filePath(name);
        lumoratest::writeBytes(path, bytes);
        for (int d : denominators)
            cases.append({path, d, quality});
    };
    // Neither 301 nor 203 divides by 2, 4 or 8, so the rounding at the right and lower edges is
    // part of the comparison. libjpeg rounds up: 301 / 8 gives 38 columns.
    add("colour.jpg", libjpegStream(301, 203, 3, JCS_RGB, smoothRgb), {1, 2, 4, 8});
    add("colour84.jpg", libjpegStream(301, 203, 3, JCS_RGB, smoothRgb), {2}, 84);
    add("grey.jpg", libjpegStream(150, 97, 1, JCS_GRAYSCALE, [](int x, int y, int) { return (x * 7 + y * 3) & 255; }),
        {1, 2});
    add("tiny.jpg", libjpegStream(31, 40, 3, JCS_RGB, smoothRgb), {4});
    const QString root = lumoratest::testImagesDir() + "/jpeg/";
    for (const char *name : {"camera/Canon_PowerShot_G2_IMG_0308.JPG", "exiftool/GPS.jpg"}) {
        if (QFile::exists(root + name))
            cases.append({root + name, 8, 85});
    }
    for (const Case &c : cases) {
        QFile file(c.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        // A tiny picture is not reduced: its scale is 1 for djpeg too.
        const bool tiny = c.path.endsWith("tiny.jpg");
        const QString pnm = dir.filePath("decoded.ppm");
        int exitCode = -1;
        // Without -rgb a grey stream would come out as a one-channel picture, and cjpeg would make
        // a one-component stream of it.
        const QByteArray decoded =
            runTool("djpeg", {"-rgb", "-scale", QStringLiteral("1/%1").arg(tiny ? 1 : c.denominator), c.path}, &exitCode);
        ASSERT_EQ(exitCode, 0) << c.path.toStdString();
        lumoratest::writeBytes(pnm, decoded);
        QStringList arguments{"-quality", QString::number(c.quality)};
        // cjpeg halves the chroma planes unless told otherwise, so full chroma has to be asked
        // for. At 84 its default is already the expected form.
        if (c.quality >= 85)
            arguments << "-sample" << "1x1";
        const QByteArray expected = runTool("cjpeg", arguments + QStringList{pnm}, &exitCode);
        ASSERT_EQ(exitCode, 0);
        int length = 0;
        std::unique_ptr<unsigned char[]> made(MImage::transcodeJpegMemory(
            reinterpret_cast<const unsigned char *>(input.constData()), int(input.size()), c.denominator, c.quality, length));
        ASSERT_TRUE(made) << c.path.toStdString();
        // Compares bytes and not pixels, so the scaling, the transform, the tables and the
        // sampling all have to be those of the two programs.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(made.get()), length), expected)
            << c.path.toStdString() << " at 1/" << c.denominator << ", quality " << c.quality;
    }
}

// What loadJpegMemory refuses the transcode refuses, and damage never crashes it.
TEST(MImageJpeg, TranscodingDamagedOrUnsupportedStreamsGivesNull)
{
    // Shared by all the calls below through the lambda's reference. It starts at -1 so that the 0
    // expected after a refusal must have been set by the call.
    int length = -1;
    const auto transcoded = [&](const QByteArray &bytes, int denominator) {
        std::unique_ptr<unsigned char[]> made(MImage::transcodeJpegMemory(
            reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), denominator, 85, length));
        return made != nullptr;
    };
    EXPECT_FALSE(transcoded(QByteArray("definitely not a jpeg"), 2));
    EXPECT_EQ(length, 0);
    EXPECT_FALSE(transcoded(QByteArray(), 2));
    EXPECT_FALSE(transcoded(libjpegStream(16, 16, 4, JCS_CMYK, [](int x, int y, int c) { return x * 10 + y + c; }), 1));
    const QByteArray jpeg = libjpegStream(96, 80, 3, JCS_RGB, smoothRgb);
    for (int cut = 1; cut < jpeg.size(); cut += (cut < 700 ? 1 : 97)) {
        const QByteArray part = jpeg.left(cut);
        // Decoding and transcoding must agree, cut by cut, on which streams can be read. A change
        // to the checks of one has to be matched in the other.
        EXPECT_EQ(transcoded(part, 2), decode(part, 8, 2) != nullptr) << cut;
    }
    std::mt19937 random(321);
    for (int round = 0; round < 300; ++round) {
        QByteArray damaged = jpeg;
        for (int n = 0; n < 1 + round % 4; ++n)
            damaged[int(random() % std::size_t(damaged.size()))] = char(random());
        // The result is not looked at, since returning at all is what is tested; the lambda frees
        // a stream that does come back.
        transcoded(damaged, int(random() % 3));
    }
}

TEST(MImageTiff, SuffixRuleAndTagsAsTiffinfoReadsThem)
{
    QTemporaryDir dir;
    MImage image(1, 37, 23, 3, 2, true, 4);
    imagetest::fillRandom16(image, 6);
    const struct {
        const char *given, *written;
    } cases[] = {{"a.tif", "a.tif"}, {"b.TIF", "b.TIF"}, {"c.tiff", "c.tiff"}, {"d.TiFf", "d.TiFf"},
                 {"e.png", "e.png.tiff"}, {"f", "f.tiff"}};
    // The suffixes .tif and .tiff are kept in any mix of cases. Another suffix is not replaced but
    // has .tiff put behind it, so the file can have a different name from the one passed in, and
    // the bool result does not tell.
    for (const auto &c : cases) {
        EXPECT_TRUE(image.saveTiff(dir.filePath(c.given)));
        EXPECT_TRUE(QFile::exists(dir.filePath(c.written))) << c.given;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("e.png")));

    if (!haveTool("tiffinfo"))
        GTEST_SKIP() << "tiffinfo not installed";
    const QString info = QString::fromLocal8Bit(runTool("tiffinfo", {dir.filePath("a.tif")}));
    // The lines are looked for as parts of the whole report, so their order and further lines do
    // not matter.
    for (const char *line : {"Image Width: 37 Image Length: 23", "Bits/Sample: 16", "Sample Format: unsigned integer",
                             "Compression Scheme: None", "Photometric Interpretation: RGB color",
                             "Orientation: row 0 top, col 0 lhs", "Samples/Pixel: 3", "Rows/Strip: 1",
                             "Planar Configuration: single image plane"})
        EXPECT_TRUE(info.contains(QLatin1String(line))) << line << "\n" << info.toStdString();
}

TEST(MImageTiff, SamplesAreInterleavedFromEitherLayout)
{
    QTemporaryDir dir;
    struct Case {
        int channels, bytes;
        bool planar;
        uint16_t photometric, format;
    };
    for (const Case &c : {Case{3, 2, true, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT}, Case{3, 1, false, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT},
                          Case{4, 2, false, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT}, Case{1, 2, true, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT},
                          Case{3, 4, true, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP}}) {
        MImage image(1, 13, 7, c.channels, c.bytes, c.planar, 2);
        // 131 is odd, so the bytes run through all 256 values before they repeat. In the float
        // case they form arbitrary bit patterns, NaN among the possible ones, so the samples are
        // compared with memcmp and not as numbers.
        for (std::ptrdiff_t n = 0; n < image.totalBytes(); ++n)
            image.data8()[n] = uint8_t(n * 131 + 7);
        const QString path = dir.filePath(QString("img_%1_%2_%3.tif").arg(c.channels).arg(c.bytes).arg(c.planar));
        ASSERT_TRUE(image.saveTiff(path));
        const TiffReadBack t = readTiff(path);
        ASSERT_EQ(t.width, 13u);
        ASSERT_EQ(t.height, 7u);
        EXPECT_EQ(t.bits, c.bytes * 8);
        EXPECT_EQ(t.samples, c.channels);
        EXPECT_EQ(t.planar, PLANARCONFIG_CONTIG);
        EXPECT_EQ(t.photometric, c.photometric);
        EXPECT_EQ(t.format, c.format);
        // A row in the file has neither pads nor fill: 13 x 3 x 2 = 78 bytes for three 16-bit
        // channels, while a planar row of the buffer has (13 + 4) x 2 = 34 bytes rounded up to 48.
        const std::size_t line = std::size_t(13) * c.channels * c.bytes;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                for (int k = 0; k < c.channels; ++k) {
                    // In the buffer planeBytes leads from channel to channel in either layout,
                    // while in the file the channels of a pixel lie side by side.
                    const uint8_t *expected = image.scanLine(y) + (std::ptrdiff_t(x) * image.nextPixel()) * c.bytes + k * image.planeBytes();
                    const uint8_t *written = t.rows.data() + line * y + (std::size_t(x) * c.channels + k) * c.bytes;
                    ASSERT_EQ(std::memcmp(expected, written, std::size_t(c.bytes)), 0) << x << "," << y << " channel " << k;
                }
    }
}

TEST(MImageTiff, FailuresThrowTheirKinds)
{
    QTemporaryDir dir;
    MImage image(1, 4, 4, 3, 2, true, 0);
    image.clear(1, 2, 3);
    const QString bad = dir.filePath("missing/folder/x.tif");
    try {
        image.saveTiff(bad);
        // Reached only if saveTiff returns. The failure is recorded without throwing, so the catch
        // below does not swallow it.
        ADD_FAILURE() << "no error";
    } catch (const MError &e) {
        EXPECT_EQ(e.type(), MError::eFileOpen);
        EXPECT_EQ(e.message(), "Error opening file for writing: " + bad);
    }
    MImage empty(1, 0, 0, 3, 2, true, 0);
    try {
        empty.saveTiff(dir.filePath("empty.tif"));
        ADD_FAILURE() << "no error";
    } catch (const MError &e) {
        EXPECT_EQ(e.type(), MError::eNullImage);
    }
    // The empty buffer has to be refused without leaving a file of that name.
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.tif")));

    // A failed replacement leaves the earlier file as it was.
    const QString locked = dir.filePath("locked");
    QDir().mkpath(locked);
    ASSERT_TRUE(image.saveTiff(locked + "/kept.tif"));
    const QByteArray kept = lumoratest::readBytes(locked + "/kept.tif");
    lumoratest::LockedFolder lock(locked);
    if (!lock.locked())
        GTEST_SKIP() << "cannot lock a folder here";
    // Size, depth and content all differ from the kept file, so even a partial overwrite would
    // change its bytes.
    MImage other(1, 9, 9, 3, 1, false, 0);
    other.clear(9, 9, 9);
    EXPECT_THROW(other.saveTiff(locked + "/kept.tif"), MError);
    EXPECT_EQ(lumoratest::readBytes(locked + "/kept.tif"), kept);
}

TEST(MImageTiff, CameraTiffPixelsSurviveTheWriter)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QString original = lumoratest::testImagesDir() + "/tiff/Olympus_D450Z_P3110005.TIF";
    if (!QFile::exists(original) || !haveTool("tiffcmp"))
        GTEST_SKIP() << "camera TIFF or tiffcmp missing";
    const TiffReadBack source = readTiff(original);
    // The loop below indexes the rows as packed 8-bit RGB, so both figures have to hold before it
    // runs.
    ASSERT_EQ(source.bits, 8);
    ASSERT_EQ(source.samples, 3);
    // A planar buffer with pads makes the writer gather three planes and step over the pads before
    // it can give the file's order back.
    MImage image(1, int(source.width), int(source.height), 3, 1, true, 4);
    for (uint32_t y = 0; y < source.height; ++y)
        for (uint32_t x = 0; x < source.width; ++x)
            for (int k = 0; k < 3; ++k)
                at8(image, int(x), int(y), k) = source.rows[(std::size_t(y) * source.width + x) * 3 + k];
    QTemporaryDir dir;
    ASSERT_TRUE(image.saveTiff(dir.filePath("copy.tif")));
    int exitCode = -1;
    const QByteArray report = runTool("tiffcmp", {original, dir.filePath("copy.tif")}, &exitCode);
    // tiffcmp compares decoded pixels and not the raw bytes of the files, so the samples may be
    // stored at other places in the copy.
    EXPECT_EQ(exitCode, 0) << report.toStdString();
    EXPECT_FALSE(report.contains("differ")) << report.toStdString();
}
