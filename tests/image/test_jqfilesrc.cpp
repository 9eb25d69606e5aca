/*
 * Decodes JPEG files through a libjpeg data source that reads from a QFile, and compares the
 * result with the djpeg tool or with the messages libjpeg gives for broken input. writeJpeg makes
 * the input, and decodeWithQFile runs a whole decode and packs pixels, error and first warning
 * into a Decoded. The last test calls the source manager's functions by hand instead, to see the
 * buffer after each one. Fatal errors leave libjpeg by longjmp, so a decode that can fail needs
 * its setjmp in place beforehand.
 */
#include "jqfilesrc.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jerror.h>

namespace {

struct ErrorManager {
    // Must stay the first member: libjpeg knows only the address of this part, and the callbacks
    // cast it back to the whole ErrorManager.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    // format_message expects a buffer of JMSG_LENGTH_MAX characters, for this field and the next.
    char error[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX];
    int warnings;
};

void errorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->error);
    // libjpeg does not expect error_exit to return, so control jumps back to the setjmp in
    // decodeWithQFile, which reads the text stored just before.
    std::longjmp(err->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    // Level -1 marks a warning about damaged data. Levels from 0 up are trace messages and are
    // dropped.
    if (level == -1) {
        if (err->warnings == 0) // the first warning is the one that explains the rest
            (*cinfo->err->format_message)(cinfo, err->warning);
        ++err->warnings;
        ++cinfo->err->num_warnings;
    }
}

struct Decoded {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    std::string error, warning;
    int warnings = 0;
};

Decoded decodeWithQFile(const QString &path)
{
    Decoded result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    // Zeroing gives an empty warning text and a count of 0, which emitMessage relies on to
    // recognise the first warning.
    std::memset(&err, 0, sizeof err);
    // jpeg_std_error fills in every default handler, so the two replacements have to come after
    // it. The error manager must also be attached before jpeg_create_decompress, which may already
    // report through it.
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = emitMessage;
    // Reached a second time, with a nonzero value, when errorExit jumps. Destroying the
    // decompressor here releases what libjpeg had allocated up to the error.
    if (setjmp(err.jump)) {
        result.error = err.error;
        jpeg_destroy_decompress(&cinfo);
        return result;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_qfile_src(&cinfo, &file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // The output dimensions are valid only once jpeg_start_decompress has run.
    result.width = int(cinfo.output_width);
    result.height = int(cinfo.output_height);
    const std::size_t stride = std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components);
    result.pixels.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = result.pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // Warnings do not clear this flag: a truncated file that libjpeg can fill up still counts as
    // decoded, and the caller looks at the warning count.
    result.ok = true;
    result.warning = err.warning;
    result.warnings = err.warnings;
    return result;
}

void writeJpeg(const QString &path, bool progressive)
{
    // With blocks of 8 the last column of blocks holds 67 - 64 = 3 real pixels and the last row 45
    // - 40 = 5.
    const int width = 67, height = 45; // not a multiple of the block size
    std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char *p = &rgb[std::size_t((y * width + x) * 3)];
            p[0] = static_cast<unsigned char>(x * 255 / width);
            p[1] = static_cast<unsigned char>(y * 255 / height);
            // The product exceeds a byte and wraps: at x = 66, y = 44 it is 2904, stored as 88.
            // That gives detail the two smooth ramps lack.
            p[2] = static_cast<unsigned char>((x * y) & 0xff);
        }
    FILE *out = std::fopen(QFile::encodeName(path).constData(), "wb");
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_NE(out, nullptr);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space set already, and it resets the parameters, so quality and progression
    // come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    // A comment marker that the decoder skips through skip_input_data.
    jpeg_start_compress(&cinfo, TRUE);
    const std::string comment(5000, 'c');
    // libjpeg takes extra markers only between jpeg_start_compress and the first scanline.
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET *>(comment.data()), unsigned(comment.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rgb[std::size_t(cinfo.next_scanline) * width * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
}

// djpeg's PPM output, header stripped.
std::vector<unsigned char> djpegPixels(const QString &djpeg, const QString &path, int &width, int &height)
{
    QProcess process;
    process.start(djpeg, {QStringLiteral("-pnm"), path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    const QByteArray ppm = process.readAllStandardOutput();
    int maxval = 0, consumed = 0;
    // %n is not counted in sscanf's result, so a full match gives 3. It stores how many characters
    // were read up to the end of maxval.
    if (std::sscanf(ppm.constData(), "P6 %d %d %d%n", &width, &height, &maxval, &consumed) != 3)
        return {};
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like whitespace.
    const QByteArray data = ppm.mid(consumed + 1);
    return std::vector<unsigned char>(data.begin(), data.end());
}

} // namespace

TEST(JpegQFileSource, DecodesTheSamePixelsAsDjpeg)
{
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty())
        GTEST_SKIP() << "djpeg is not installed";
    QTemporaryDir dir;
    for (bool progressive : {false, true}) {
        const QString path = dir.filePath(progressive ? QStringLiteral("p.jpg") : QStringLiteral("b.jpg"));
        writeJpeg(path, progressive);
        const Decoded ours = decodeWithQFile(path);
        ASSERT_TRUE(ours.ok) << ours.error;
        EXPECT_EQ(ours.warnings, 0);
        int width = 0, height = 0;
        const std::vector<unsigned char> reference = djpegPixels(djpeg, path, width, height);
        // djpegPixels answers an empty vector for a failed start, a timeout, a nonzero exit code
        // or a header it cannot parse.
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(ours.width, width);
        EXPECT_EQ(ours.height, height);
        EXPECT_TRUE(ours.pixels == reference) << "progressive " << progressive;
    }
}

TEST(JpegQFileSource, EmptyAndTruncatedFiles)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.jpg"));
    // The temporary object creates a file of length 0 and closes it again at the end of the
    // statement.
    QFile(empty).open(QIODevice::WriteOnly);
    const Decoded none = decodeWithQFile(empty);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error, "Empty input file");

    const QString whole = dir.filePath(QStringLiteral("whole.jpg"));
    writeJpeg(whole, false);
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString cut = dir.filePath(QStringLiteral("cut.jpg"));
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() - 400)); // inside the entropy-coded data, past the comment
    // Closing flushes the written bytes, which decodeWithQFile then reads through a QFile of its
    // own.
    out.close();
    const Decoded partial = decodeWithQFile(cut);
    ASSERT_TRUE(partial.ok) << partial.error;
    EXPECT_GE(partial.warnings, 1);
    // Later warnings are only counted, so this text shows that running out of data was noticed
    // before any damage that follows from it.
    EXPECT_EQ(partial.warning, "Premature end of JPEG file");
}

TEST(JpegQFileSource, SuppliesAnEndMarkerWhenTheDataRunsOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ten.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0123456789");
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));

    jpeg_decompress_struct cinfo;
    ErrorManager err;
    std::memset(&err, 0, sizeof err);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = emitMessage;
    jpeg_create_decompress(&cinfo);
    jpeg_qfile_src(&cinfo, &file);
    jpeg_source_mgr *src = cinfo.src;
    jpeg_qfile_src(&cinfo, &file); // a second call reuses the record
    EXPECT_EQ(cinfo.src, src);
    // Called by hand in the order libjpeg uses: init_source before the first fill_input_buffer.
    src->init_source(&cinfo);
    ASSERT_TRUE(src->fill_input_buffer(&cinfo));
    EXPECT_EQ(src->bytes_in_buffer, 10u);
    EXPECT_EQ(std::memcmp(src->next_input_byte, "0123456789", 10), 0);
    src->skip_input_data(&cinfo, 4);
    EXPECT_EQ(src->bytes_in_buffer, 6u);
    EXPECT_EQ(src->next_input_byte[0], '4');
    // A refill replaces the buffer whatever is left in it, here 6 bytes. The file is at its end,
    // so the source warns and supplies the two bytes of an end-of-image marker, FF D9.
    ASSERT_TRUE(src->fill_input_buffer(&cinfo));
    EXPECT_EQ(err.warnings, 1);
    ASSERT_EQ(src->bytes_in_buffer, 2u);
    EXPECT_EQ(src->next_input_byte[0], 0xFF);
    EXPECT_EQ(src->next_input_byte[1], 0xD9);
    jpeg_destroy_decompress(&cinfo);
}
