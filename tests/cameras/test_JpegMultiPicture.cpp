/*
 * Checks how the large thumbnail of a multi-picture JPEG is found, from the index in its segment
 * up to the preview a reader hands out. MultiPictureFile builds a sound file from a recipe and
 * keeps the places of its parts, so a case can alter the recipe before make() or damage the bytes
 * after it. thumbnailOf then walks the markers and searches as a caller would. Further tests take
 * parseIndex and exifOrientation alone, and the last compares GenericJpegReader with exiftool and
 * djpeg on camera files.
 */
#include "JpegMultiPicture.h"

#include "CameraTestSupport.h"
#include "CameraReaderFactory.h"
#include "GenericJpegReader.h"
#include "JpegMarkerWalk.h"
#include "MultiPictureTestFiles.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace jpegmultipicture;
using lumoratest::exifWithOrientation;
using lumoratest::MultiPictureFile;
using lumoratest::put16;
using lumoratest::put32;

namespace {

// Works on a buffer over a local copy, opened before the walk reads it. The same device goes to
// the search together with the walk, so both describe the same bytes.
LargeThumbnail thumbnailOf(const QByteArray &file)
{
    QByteArray data = file;
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    const JpegMarkerWalk walk(device);
    return findLargeThumbnail(device, walk);
}

// The tag's value in the file as exiftool prints it ("-n", one line); empty without one.
QString exiftoolValue(const QString &path, const char *tag)
{
    return QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"),
                                                 {QStringLiteral("-s3"), QStringLiteral("-n"), QLatin1Char('-') + QLatin1String(tag), path}))
        .trimmed();
}

} // namespace

// The hand-built file and its damaged forms: the thumbnail is found only when the index and the
// thumbnail are sound; every count, offset and length out of bounds makes no thumbnail.
TEST(JpegMultiPicture, AThumbnailIsFoundOnlyWhereTheIndexAndTheThumbnailAreSound)
{
    struct Case
    {
        const char *what;
        std::function<void(MultiPictureFile &)> before; // changes the recipe
        std::function<void(MultiPictureFile &)> after;  // damages the bytes
        bool found;
    };
    // Makes a damage step that overwrites one 32-bit field in the file's own byte order. It takes
    // a function for the place, not a number, because the offsets are known only after make() has
    // run; the place is worked out when the step is called.
    const auto patch32 = [](qsizetype (*where)(const MultiPictureFile &), quint32 value) {
        return [where, value](MultiPictureFile &f) { put32(f.bytes, where(f), value, f.bigEndian); };
    };
    // An index entry is 16 bytes: type, length and offset of four bytes each, then four more. The
    // thumbnail is the second picture, so its entry starts at 16, its length is at 20 and its
    // offset at 24.
    const auto thumbEntry = [](const MultiPictureFile &f) { return f.entries + 16; };
    const auto thumbLength = [](const MultiPictureFile &f) { return f.entries + 20; };
    const auto thumbOffset = [](const MultiPictureFile &f) { return f.entries + 24; };
    // The directory's 12-byte entries begin 10 bytes after the origin, behind an 8-byte header and
    // a 2-byte count. The number of pictures is the second of them (+12) and the picture entries'
    // field is the third (+24); within each, the count is at 4 and the value or offset at 8.
    const auto imagesCount = [](const MultiPictureFile &f) { return f.origin + 10 + 12 + 8; };
    const auto entriesCount = [](const MultiPictureFile &f) { return f.origin + 10 + 24 + 4; };
    const auto entriesOffset = [](const MultiPictureFile &f) { return f.origin + 10 + 24 + 8; };
    const auto directory = [](const MultiPictureFile &f) { return f.origin + 4; };
    // Apart from the sound forms, a case breaks one rule, so a wrong answer points to the check
    // concerned. The huge offsets also test the width of the sums: 0xFFFFFFF0 added to the origin
    // in 32 bits would wrap to 16 bytes before it and look like a place inside the file. The 900 x
    // 600 thumbnail has exactly the picture's shape, 1.5, so only its size can refuse it.
    const Case cases[] = {
        {"sound, little-endian", {}, {}, true},
        {"sound, big-endian", [](MultiPictureFile &f) { f.bigEndian = true; }, {}, true},
        {"a VGA thumbnail", [](MultiPictureFile &f) { f.thumbType = kLargeThumbnailVga; }, {}, true},
        {"a disparity view is no thumbnail", [](MultiPictureFile &f) { f.thumbType = 0x020002; }, {}, false},
        {"a thumbnail not in JPEG format", [](MultiPictureFile &f) { f.thumbType = 0x01010002; }, {}, false},
        {"the file cut inside the thumbnail", {}, [](MultiPictureFile &f) { f.bytes.chop(100); }, false},
        {"the thumbnail's offset past the file", {}, patch32(thumbOffset, 0xFFFFFFF0u), false},
        {"the thumbnail's length past the file", {}, patch32(thumbLength, 0xFFFFFFFFu), false},
        {"the thumbnail at the first picture's place", {}, patch32(thumbOffset, 0), false},
        {"the thumbnail pointing back at the index", {}, patch32(thumbOffset, 0x10), false},
        {"entries longer than the segment, the number of pictures as long",
         {},
         [=](MultiPictureFile &f) {
             // The two false numbers agree with each other: 0x0FFFFFFF pictures of 16 bytes are
             // 0xFFFFFFF0 bytes. A check of one against the other passes, and only the comparison
             // with the segment's real length can refuse them.
             put32(f.bytes, entriesCount(f), 0xFFFFFFF0u, f.bigEndian);
             put32(f.bytes, imagesCount(f), 0x0FFFFFFFu, f.bigEndian);
         },
         false},
        {"entries longer than the segment", {}, patch32(entriesCount, 0xFFFFFFF0u), false},
        {"entries that are no whole number", {}, patch32(entriesCount, 33), false},
        {"the entries' offset past the segment", {}, patch32(entriesOffset, 0xFFFFFFFCu), false},
        {"a number of pictures that is not the entries'", {}, patch32(imagesCount, 3), false},
        {"the directory past the segment", {}, patch32(directory, 0xFFFFFFFFu), false},
        {"a directory count past the segment",
         {},
         [](MultiPictureFile &f) { put16(f.bytes, f.origin + 8, 0xFFFF, f.bigEndian); },
         false},
        {"no byte order mark", {}, [](MultiPictureFile &f) { f.bytes[f.origin] = 'X'; }, false},
        {"a thumbnail's type turned into the primary's", {}, patch32(thumbEntry, kPrimaryImage), false},
        {"no index at all",
         {},
         [](MultiPictureFile &f) { f.bytes[f.origin - 4] = 'X'; },
         false},
        {"a progressive thumbnail",
         {},
         [](MultiPictureFile &f) {
             // The search starts at the thumbnail so that the main picture's frame header stays as
             // it is. Changing the marker from C0 to C2 declares the frame progressive without
             // moving any byte.
             const qsizetype frame = f.bytes.indexOf(QByteArray("\xFF\xC0", 2), f.thumbnail);
             f.bytes[frame + 1] = char(0xC2);
         },
         false},
        {"a thumbnail cut before its end-of-image marker", {}, [](MultiPictureFile &f) {
             // One byte less in the index leaves the file whole but ends the thumbnail on the 0xFF
             // of its end-of-image marker.
             put32(f.bytes, f.entries + 20, quint32(f.thumbLength - 1), f.bigEndian); }, false},
        {"a thumbnail that is no JPEG", {}, [](MultiPictureFile &f) { f.bytes[f.thumbnail + 1] = 0; }, false},
        // 600 x 400 is 1.5: 301 x 200 is 0.33 % off, 304 x 200 1.33 %.
        {"a thumbnail within 1 % of the shape", [](MultiPictureFile &f) { f.thumbSize = QSize(301, 200); }, {}, true},
        {"a thumbnail more than 1 % off the shape", [](MultiPictureFile &f) { f.thumbSize = QSize(304, 200); }, {}, false},
        {"a thumbnail turned upright", [](MultiPictureFile &f) { f.thumbSize = QSize(100, 150); }, {}, false},
        {"a thumbnail larger than the picture", [](MultiPictureFile &f) { f.thumbSize = QSize(900, 600); }, {}, false},
        {"a thumbnail of its own orientation, the picture's",
         [](MultiPictureFile &f) {
             // What counts is whether the two orientations agree, not whether the picture is
             // turned: 6 with 6 is accepted and 1 with 6 is refused. A thumbnail that states none
             // is accepted even beside a picture turned by 8.
             f.mainOrientation = 6;
             f.thumbOrientation = 6;
         },
         {},
         true},
        {"a thumbnail that says 1 of a picture without EXIF", [](MultiPictureFile &f) { f.thumbOrientation = 1; }, {}, true},
        {"a thumbnail without orientation of a turned picture", [](MultiPictureFile &f) { f.mainOrientation = 8; }, {}, true},
        {"a thumbnail turned otherwise than the picture",
         [](MultiPictureFile &f) {
             f.mainOrientation = 1;
             f.thumbOrientation = 6;
         },
         {},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MultiPictureFile file;
        // Either step may be left empty, and calling an empty std::function throws, so both are
        // tested first.
        if (c.before)
            c.before(file);
        file.make();
        // Confirms that the recipe put a JPEG where it says, before any damage. Without this, a
        // refusal could come from a badly built file; it has to precede the damage because one
        // case overwrites the second of these bytes.
        ASSERT_EQ(file.bytes.mid(file.thumbnail, 2), QByteArray("\xFF\xD8", 2));
        if (c.after)
            c.after(file);
        const LargeThumbnail thumbnail = thumbnailOf(file.bytes);
        EXPECT_EQ(thumbnail.found(), c.found) << thumbnail.reason.toStdString();
        if (c.found) {
            // The position is counted from the start of the file, not from the index's origin, so
            // it can be used to seek directly.
            EXPECT_EQ(thumbnail.position, file.thumbnail);
            EXPECT_EQ(thumbnail.length, file.thumbLength);
            EXPECT_EQ(thumbnail.size, file.thumbSize);
        } else {
            EXPECT_FALSE(thumbnail.reason.isEmpty());
        }
    }
}

// The index as the segment states it: the first picture at the file's start whatever its offset
// field says, the others at the segment's origin plus their offsets.
TEST(JpegMultiPicture, TheIndexCountsOffsetsFromTheSegmentsOrigin)
{
    MultiPictureFile file;
    file.make();
    // Two entries of 16 bytes make the 32, so the payload ends exactly with the entry table and
    // has no spare bytes after it. The cuts further down rely on that.
    const QByteArray payload = file.bytes.mid(file.origin, MultiPictureFile::kEntryTableOffset + 32);
    const Index index = parseIndex(payload, file.origin, file.bytes.size());
    ASSERT_TRUE(index.error.isEmpty()) << index.error.toStdString();
    ASSERT_EQ(index.pictures.size(), 2);
    EXPECT_EQ(index.pictures[0].type(), kPrimaryImage);
    EXPECT_EQ(index.pictures[0].position, 0);
    EXPECT_EQ(index.pictures[1].type(), kLargeThumbnailFullHd);
    EXPECT_EQ(index.pictures[1].position, file.thumbnail);
    // exiftool reads the hand-built file's index alike.
    if (lumoratest::haveTool(QStringLiteral("exiftool"))) {
        QTemporaryDir dir;
        QFile out(dir.filePath(QStringLiteral("built.jpg")));
        // The bytes must have reached the disk before exiftool, another process, opens the file; a
        // short write fails here and not as a wrong value later.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(file.bytes) == file.bytes.size() && out.flush());
        out.close();
        EXPECT_EQ(exiftoolValue(out.fileName(), "MPImage2:MPImageStart"), QString::number(file.thumbnail));
        EXPECT_EQ(exiftoolValue(out.fileName(), "MPImage2:MPImageLength"), QString::number(file.thumbLength));
        // 65538 is 0x010002, the full-HD type expected of the second picture above.
        EXPECT_EQ(exiftoolValue(out.fileName(), "MPImage2:MPImageType"), QStringLiteral("65538"));
    }
    // Cut anywhere inside the entries, the segment is no index.
    for (qsizetype cut = 0; cut < payload.size(); cut += 7) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(parseIndex(payload.left(cut), file.origin, file.bytes.size()).error.isEmpty());
    }
}

TEST(JpegMultiPicture, TheOrientationOfAnExifBlock)
{
    // The block is passed without the six bytes that precede its TIFF header in an EXIF segment.
    // The answer 0 stands for no usable orientation, as TIFF's own values run from 1 to 8.
    EXPECT_EQ(exifOrientation(exifWithOrientation(6).mid(6)), 6);
    EXPECT_EQ(exifOrientation(exifWithOrientation(9).mid(6)), 0) << "no orientation of TIFF's";
    // A directory right behind the 8-byte header has its first 12-byte entry from 10 to 22, so 20
    // bytes end inside it.
    EXPECT_EQ(exifOrientation(exifWithOrientation(3).mid(6).left(20)), 0) << "cut inside its entry";
    EXPECT_EQ(exifOrientation(QByteArray()), 0);
}

// The corpus's camera JPEGs: the preview is the large thumbnail exiftool reads from the index
// (the Sony's 1616 x 1080 at 2,450,944, the Canon RP's), which djpeg decodes at its size, and the
// file's own picture for every other file (an iPhone's second picture is no thumbnail).
TEST(JpegMultiPicture, TheCorpusCamerasPreviewsAreTheirLargeThumbnails)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")) || !lumoratest::haveTool(QStringLiteral("djpeg")))
        GTEST_SKIP() << "exiftool or djpeg not installed";
    const QString folder = lumoratest::testImagesDir() + QStringLiteral("/jpeg/camera");
    int thumbnails = 0;
    bool sony = false;
    for (const QString &name : QDir(folder).entryList({"*.JPG", "*.jpg"}, QDir::Files, QDir::Name)) {
        const QString path = folder + u'/' + name;
        SCOPED_TRACE(path.toStdString());
        // exiftool's answer decides which branch a file takes: empty output means there is no
        // large thumbnail, and the file's own picture is expected.
        const QByteArray expected = lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-MPF:PreviewImage"), path});
        GenericJpegReader reader{MString(path)};
        // Asked first: the reader reads the file's structure on the first question.
        const bool itself = reader.previewIsTheFile();
        char *data = nullptr;
        int length = 0;
        ASSERT_TRUE(reader.extractJpegPreview(&data, &length));
        // The caller owns the returned array and must free it with delete[]; this holder does so
        // on the early continue and on a failed assertion too.
        const std::unique_ptr<char[]> owned(data);
        const QByteArray preview(data, length);
        qint64 offset = 0, inRaw = 0;
        if (expected.isEmpty()) {
            EXPECT_TRUE(itself);
            EXPECT_FALSE(reader.previewInRawData(offset, inRaw));
            lumoratest::expectTheFilesPicture(preview, path);
            continue;
        }
        ++thumbnails;
        EXPECT_FALSE(itself);
        // Compared inside EXPECT_TRUE so that a mismatch does not print hundreds of kilobytes of
        // JPEG data.
        EXPECT_TRUE(preview == expected);
        ASSERT_TRUE(reader.previewInRawData(offset, inRaw));
        EXPECT_EQ(QString::number(offset), exiftoolValue(path, "MPImageStart"));
        EXPECT_EQ(inRaw, length);
        QTemporaryDir dir;
        QFile out(dir.filePath(QStringLiteral("preview.jpg")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(preview) == preview.size() && out.flush());
        out.close();
        const QByteArray decoded = lumoratest::runTool(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), out.fileName()});
        // A PNM header separates width and height by a space, so a size printed as 1616x1080 is
        // turned into 1616 1080 before it is compared with djpeg's first lines.
        const QString size = exiftoolValue(out.fileName(), "ImageSize").replace(u'x', u' ');
        EXPECT_TRUE(decoded.startsWith("P6\n" + size.toUtf8() + "\n255\n")) << decoded.left(20).toStdString();
        if (name == QLatin1String("Sony_A6400_DSC00007.JPG")) {
            sony = true;
            EXPECT_EQ(offset, 2450944);
            EXPECT_EQ(length, 287133);
            EXPECT_EQ(size, QStringLiteral("1616 1080"));
        }
    }
    // These two checks keep the loop from passing without having tested a thumbnail, as it would
    // with an empty folder or with no output from exiftool.
    EXPECT_TRUE(sony) << "the Sony A6400's JPEG is in the corpus";
    EXPECT_GE(thumbnails, 2);
}
