/*
 * Tests the JPEG and TIFF readers that the factory hands out for a path, mostly against what
 * exiftool reports for the same corpus files. The usual path is factory, reader, readExif, then
 * setupFromExif with the list, after which the reader's getters are compared. Tests on corpus
 * pictures are skipped when the test images are missing; others write small pictures with QImage
 * into a temporary folder. Damaged and cut files show when readExif gives a list, an empty list or
 * null, and which message goes with it.
 */
#include "GenericJpegReader.h"
#include "GenericTiffReader.h"

#include "CameraReaderFactory.h"
#include "CameraTestSupport.h"
#include "ExifList.h"
#include "GlobalsTestSupport.h"
#include "MImage.h"
#include "MessageCapture.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives null when no factory claims the path, so callers assert on the result before using it. The
// caller owns the reader.
std::unique_ptr<CameraReader> readerFor(const QString &path)
{
    CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString(path));
    return std::unique_ptr<CameraReader>(factory ? factory->factory(MString(path)) : nullptr);
}

// The corpus's rendered files: every JPEG and the camera TIFFs.
QStringList renderedFiles()
{
    const QString root = lumoratest::testImagesDir();
    QStringList files;
    // entryList gives an empty list for a missing folder, so a lost folder shows up only in the
    // caller's check for at least 60 files.
    for (const char *folder : {"/jpeg/camera", "/jpeg/exiftool"})
        for (const QString &name : QDir(root + QLatin1String(folder)).entryList({"*.jpg", "*.JPG"}, QDir::Files, QDir::Name))
            files << root + QLatin1String(folder) + u'/' + name;
    files << root + QStringLiteral("/tiff/Olympus_D450Z_P3110005.TIF") << root + QStringLiteral("/tiff/exiftool/ExifTool.tif");
    return files;
}

// exiftool's binary values of a tag, one file each in the folder, named after the file with the
// suffix.
void extractTag(const QStringList &files, const char *tag, const char *suffix, const QString &folder)
{
    // In the -w pattern %f is the base name and %e the extension, so the XMP of
    // Nikon_D90_DSC_0011.JPG lands in Nikon_D90_DSC_0011_JPG.XMP. The folder of the source is not
    // part of that name, so file names must differ across the corpus folders. exiftool writes no
    // file where the tag is absent.
    lumoratest::runTool(QStringLiteral("exiftool"),
                        QStringList{"-q", "-b", QLatin1Char('-') + QLatin1String(tag), "-w",
                                    folder + QStringLiteral("/%f_%e.") + QLatin1String(suffix)} +
                            files);
}

// Rebuilds the name extractTag had exiftool write; completeBaseName drops just the last extension,
// as %f does. A missing file means the tag is absent and gives an empty array, which can be
// compared directly with a reader that found nothing.
QByteArray extracted(const QString &folder, const QString &file, const char *tag)
{
    const QFileInfo info(file);
    const QString path = folder + u'/' + info.completeBaseName() + u'_' + info.suffix() + u'.' + QLatin1String(tag);
    return QFileInfo::exists(path) ? lumoratest::readBytes(path) : QByteArray();
}

TEST(GenericReaders, RegistrationAndWhatTheyAre)
{
    struct Case
    {
        const char *name;
        const char *qualName;
        const char *fileType;
    };
    const Case cases[] = {{"a.jpg", "GenericJpeg", "JPEG"}, {"b.JPEG", "GenericJpeg", "JPEG"},
                          {"c.tif", "GenericTiff", "TIFF"}, {"d.TIFF", "GenericTiff", "TIFF"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No file is created under these names, so the reader is chosen by extension alone, in
        // either case.
        const std::unique_ptr<CameraReader> reader = readerFor(QLatin1String(c.name));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->qualName().qstring(), QLatin1String(c.qualName));
        EXPECT_EQ(reader->fileType().qstring(), QLatin1String(c.fileType));
        // Neither readExif nor setupFromExif has run, so these are the values a reader starts
        // with, the empty clip rectangle included.
        EXPECT_FALSE(reader->isRAW());
        EXPECT_EQ(reader->dataFormat(), 2);
        EXPECT_EQ(reader->exposureBias(), 0.0);
        EXPECT_EQ(reader->toneCurve(), 10);
        EXPECT_EQ(reader->bitDepth(), 8);
        EXPECT_TRUE(reader->rawClipRect().isEmpty());
    }
    QStringList filters;
    CameraReaderFactory::buildFileFilterList(filters);
    // last() must not be called on an empty list, so this check has to stop the test.
    ASSERT_FALSE(filters.isEmpty());
    for (const char *pattern : {"*.JPG", "*.jpg", "*.JPEG", "*.jpeg", "*.TIF", "*.tif", "*.TIFF", "*.tiff"})
        EXPECT_TRUE(filters.last().contains(QLatin1String(pattern))) << pattern;
}

TEST(GenericReaders, TheCorpusRawFilesOfUnreadFormatsHaveNoReader)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QString root = lumoratest::testImagesDir();
    for (const char *name : {"/raw/stripped/CanonRaw.cr3", "/raw/Kodak_DC120_P003908.KDC",
                             "/raw/unsupported/GoPro_HERO7_GOPR8508.GPR", "/raw/stripped/FujiFilm.raf"}) {
        SCOPED_TRACE(name);
        // Shows that the null factory below is an answer about the format and not the result of a
        // missing corpus file.
        EXPECT_TRUE(QFileInfo::exists(root + QLatin1String(name)));
        EXPECT_EQ(CameraReaderFactory::factoryForFile(MString(root + QLatin1String(name))), nullptr);
    }
}

// GoogleTest builds a new fixture object for each test, so m_tables is constructed before the test
// body runs and destroyed after it. The tests that call readExif all use this fixture.
class GenericReaderCorpus : public ::testing::Test
{
protected:
    lumoratest::ExifTables m_tables;
};

TEST_F(GenericReaderCorpus, MetadataSizeProfileXmpAndThumbnailAsExiftoolReadsThem)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    const QStringList files = renderedFiles();
    ASSERT_GE(files.size(), 60);
    // -j gives an array with one object per file, -G0 puts the group before each key, as in
    // EXIF:Make, and -n gives plain numbers, so that an orientation arrives as 6 and not as a
    // phrase.
    const QJsonArray facts =
        QJsonDocument::fromJson(lumoratest::runTool(QStringLiteral("exiftool"),
                                                    QStringList{"-j", "-n", "-G0", "-EXIF:Make", "-EXIF:Model",
                                                                "-EXIF:Orientation", "-File:ImageWidth",
                                                                "-File:ImageHeight", "-EXIF:ImageWidth",
                                                                "-EXIF:ImageHeight", "-EXIF:ISO",
                                                                "-EXIF:LensModel", "-MakerNotes:LensModel",
                                                                "-ICC_Profile:ProfileDescription"} +
                                                        files))
            .array();
    ASSERT_EQ(facts.size(), files.size());
    QTemporaryDir dir;
    extractTag(files, "XMP", "XMP", dir.path());
    extractTag(files, "ICC_Profile", "ICC_Profile", dir.path());
    // The EXIF thumbnail only (a JFIF extension's thumbnail is not one).
    extractTag(files, "IFD1:ThumbnailImage", "ThumbnailImage", dir.path());

    // These count the files that really had each item. Without the minimums after the loop, an
    // extraction that wrote nothing could pass unnoticed, as empty would equal empty for profiles
    // and packets.
    int thumbnails = 0, profiles = 0, packets = 0, lenses = 0;
    for (const QJsonValue &value : facts) {
        const QJsonObject fact = value.toObject();
        // The path comes from exiftool's own record, so the facts and the reader always concern
        // the same file, whatever order the array has.
        const QString path = fact[QStringLiteral("SourceFile")].toString();
        SCOPED_TRACE(path.toStdString());
        const std::unique_ptr<CameraReader> reader = readerFor(path);
        ASSERT_NE(reader, nullptr);
        // readExif returns a plain pointer that the caller must delete.
        std::unique_ptr<ExifList> exif(reader->readExif());
        // A file with a make or an ISO must yield a list. For the rest null is tolerated here, and
        // setupFromExif is called with it all the same.
        if (fact.contains(QStringLiteral("EXIF:Make")) || fact.contains(QStringLiteral("EXIF:ISO"))) {
            ASSERT_NE(exif, nullptr);
        }
        reader->setupFromExif(exif.get());

        // simplified() trims the ends and collapses inner runs of white space, so padded EXIF
        // strings compare equal. An absent key becomes an empty string, which the reader must
        // match.
        EXPECT_EQ(reader->make().qstring(), fact[QStringLiteral("EXIF:Make")].toString().simplified());
        EXPECT_EQ(reader->model().qstring(), fact[QStringLiteral("EXIF:Model")].toString().simplified());
        // Without the tag the expected orientation is 1, the upright one.
        EXPECT_EQ(reader->orientation(), fact[QStringLiteral("EXIF:Orientation")].toInt(1));
        // An ISO of 0 says nothing; the reader keeps its default.
        const int iso = fact[QStringLiteral("EXIF:ISO")].toInt(0);
        EXPECT_EQ(reader->iso(), iso > 0 ? iso : 100);
        // The lens the EXIF names, else the one Canon's maker note names (a body older than the
        // EXIF field); nothing without either.
        const QString exifLens = fact[QStringLiteral("EXIF:LensModel")].toString().simplified();
        const QString lens = !exifLens.isEmpty() ? exifLens : fact[QStringLiteral("MakerNotes:LensModel")].toString().simplified();
        lenses += !lens.isEmpty();
        if (exif) {
            EXPECT_EQ(exif->getString(QStringLiteral("TIFFTAG_LENS")).qstring(), lens);
        }
        const bool tiff = reader->qualName().qstring() == QLatin1String("GenericTiff");
        // A TIFF's size stands in its own tags, which exiftool files under EXIF. For a JPEG the
        // File group holds the size from the frame header, which the EXIF block cannot distort.
        const QString group = tiff ? QStringLiteral("EXIF:") : QStringLiteral("File:");
        EXPECT_EQ(reader->rawClipRect(), QRect(0, 0, fact[group + QStringLiteral("ImageWidth")].toInt(),
                                               fact[group + QStringLiteral("ImageHeight")].toInt()));
        EXPECT_EQ(reader->rawWidth(), reader->rawClipRect().width());

        const QByteArray packet = extracted(dir.path(), path, "XMP");
        // Compared byte for byte; a file without a packet must give an empty array.
        EXPECT_EQ(reader->xmpPacket(), packet);
        packets += !packet.isEmpty();
        const QByteArray profile = extracted(dir.path(), path, "ICC_Profile");
        EXPECT_EQ(reader->profileData(), profile);
        EXPECT_EQ(reader->profileName().qstring(), fact[QStringLiteral("ICC_Profile:ProfileDescription")].toString());
        EXPECT_EQ(reader->getCameraProfile().qstring(), reader->profileName().qstring());
        profiles += !profile.isEmpty();

        // A JPEG's raw data is its picture as stored, up to its end and not past it (a large
        // thumbnail after it aside): the renderer decodes the master from it.
        if (!tiff) {
            TBufferedPointer<unsigned char> raw;
            ASSERT_TRUE(reader->extractRawData(raw));
            QByteArray stored(qsizetype(raw.size()), '\0');
            raw.copyTo(reinterpret_cast<unsigned char *>(stored.data()), raw.size());
            qint64 offset = 0, length = 0;
            // Without a preview in the raw data, the stored bytes are checked as the file's
            // picture. With one, they must be an unbroken start of the file that reaches at least
            // the preview's end: offset 1000 and length 500 need 1500 bytes or more.
            if (!reader->previewInRawData(offset, length))
                lumoratest::expectTheFilesPicture(stored, path);
            else
                EXPECT_TRUE(lumoratest::readBytes(path).startsWith(stored) && stored.size() >= offset + length);
        }

        char *bytes = nullptr;
        int length = 0;
        const QByteArray thumbnail = extracted(dir.path(), path, "ThumbnailImage");
        if (!thumbnail.isEmpty()) {
            ASSERT_TRUE(reader->extractJpegThumb(&bytes, &length));
            // extractJpegThumb hands over an array the caller must free with delete[]; the owner
            // is set up at once so that a later failure does not leak it.
            const std::unique_ptr<char[]> owned(bytes);
            EXPECT_EQ(QByteArray(bytes, length), thumbnail);
            ++thumbnails;
        } else if (tiff) {
            // A TIFF without an EXIF thumbnail has no fallback, unlike a JPEG.
            EXPECT_FALSE(reader->extractJpegThumb(&bytes, &length));
        } else {
            // Without one, the file itself scaled down.
            ASSERT_TRUE(reader->extractJpegThumb(&bytes, &length));
            const std::unique_ptr<char[]> owned(bytes);
            const std::unique_ptr<MImage> image(MImage::loadJpegMemory(reinterpret_cast<unsigned char *>(bytes), length,
                                                                       8, 0, 1, false, nullptr));
            ASSERT_NE(image, nullptr);
            // The fallback may be as wide as the picture but never wider, so a small file is not
            // enlarged.
            EXPECT_LE(image->width(), reader->rawClipRect().width());
        }
    }
    // The corpus has each kind more than once.
    EXPECT_GT(thumbnails, 20);
    EXPECT_GT(profiles, 2);
    EXPECT_GT(packets, 5);
    EXPECT_GE(lenses, 7);
}

TEST_F(GenericReaderCorpus, ATruncatedFileHasNoMetadataAndSaysSo)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    QTemporaryDir dir;
    const QByteArray jpeg =
        lumoratest::readBytes(lumoratest::testImagesDir() + QStringLiteral("/jpeg/camera/Nikon_D90_DSC_0011.JPG"));
    const QByteArray tiff = lumoratest::readBytes(lumoratest::testImagesDir() + QStringLiteral("/tiff/exiftool/ExifTool.tif"));
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *message;
    };
    // Three bytes of the JPEG are the two-byte start marker and the first byte of the next marker.
    // Six bytes of the TIFF end inside its eight-byte header, within the offset of the first
    // directory.
    const Case cases[] = {
        {"cut-in-exif.jpg", jpeg.left(2000), "no EXIF block"},
        {"cut-after-soi.jpg", jpeg.left(3), "no EXIF block"},
        {"cut-in-header.tif", tiff.left(6), "no metadata read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        lumoratest::writeBytes(path, c.bytes);
        const std::unique_ptr<CameraReader> reader = readerFor(path);
        ASSERT_NE(reader, nullptr);
        // The capture has to exist before readExif runs, or the message would be missed.
        lumoratest::MessageCapture messages;
        const std::unique_ptr<ExifList> exif(reader->readExif());
        EXPECT_EQ(exif, nullptr);
        EXPECT_TRUE(messages.contains(QLatin1String(c.message))) << messages.lines().join(u'\n').toStdString();
        // There is no list here, so this checks that setupFromExif accepts null.
        reader->setupFromExif(exif.get());
    }
}

// A JPEG without an EXIF block (QImage writes only JFIF) is a picture to catalogue: it has an
// empty list and its size, so the import takes it like any other.
TEST_F(GenericReaderCorpus, AJpegWithoutExifHasAnEmptyListAndItsSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.jpg"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 120, 40));
    ASSERT_TRUE(picture.save(path, "JPG"));
    const std::unique_ptr<CameraReader> reader = readerFor(path);
    ASSERT_NE(reader, nullptr);
    lumoratest::MessageCapture messages;
    const std::unique_ptr<ExifList> exif(reader->readExif());
    // The message below also appears for the JPEGs cut short, where the result is null. The
    // pointer is what tells a whole picture without metadata from a broken file.
    ASSERT_NE(exif, nullptr);
    EXPECT_TRUE(messages.contains(QLatin1String("no EXIF block")));
    reader->setupFromExif(exif.get());
    // With no EXIF to consult, the size has to come from the JPEG data itself.
    EXPECT_EQ(reader->rawClipRect(), QRect(0, 0, 64, 48));
    EXPECT_EQ(reader->orientation(), 1);
}

// A JPEG whose EXIF block is damaged in its TIFF header (bit rot in the byte-order mark or the
// 42) still decodes whole, as djpeg shows: it is a picture without metadata, with its size, as a
// JPEG without a block is, and not a file the import leaves out.
TEST_F(GenericReaderCorpus, AJpegWithADamagedExifHeaderHasAnEmptyListAndItsSize)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QByteArray whole = lumoratest::readBytes(lumoratest::testImagesDir() +
                                                   QStringLiteral("/jpeg/camera/Canon_Powershot_SX150IS_IMG_1038.JPG"));
    // The explicit length of 6 keeps the two zero bytes in the search pattern. A failed search
    // gives -1 + 6 = 5, which the next check rejects along with a match at the very start of the
    // file.
    const qsizetype tiffHeader = whole.indexOf(QByteArray("Exif\0\0", 6)) + 6;
    ASSERT_GT(tiffHeader, 6);
    // II marks little-endian order and the asterisk with the zero is 42. Offset 0 therefore
    // damages the byte-order mark and offset 2 the 42.
    ASSERT_EQ(whole.mid(tiffHeader, 4), QByteArray("II*\0", 4));
    QTemporaryDir dir;
    for (const qsizetype damaged : {tiffHeader, tiffHeader + 2}) {
        SCOPED_TRACE(damaged);
        // Each pass starts from the intact bytes, so just one byte is damaged at a time.
        QByteArray bytes = whole;
        bytes[damaged] = '\0';
        const QString path = dir.filePath(QStringLiteral("damaged.jpg"));
        lumoratest::writeBytes(path, bytes);
        // SOURCES: 640 x 480; djpeg decodes the damaged file to a whole frame of that size.
        if (lumoratest::haveTool(QStringLiteral("djpeg"))) {
            // P6 opens a binary PPM, followed by width, height and the largest sample value, so
            // this prefix confirms the frame size.
            EXPECT_TRUE(lumoratest::runTool(QStringLiteral("djpeg"), {path}).startsWith("P6\n640 480\n255\n"));
        }
        const std::unique_ptr<CameraReader> reader = readerFor(path);
        ASSERT_NE(reader, nullptr);
        lumoratest::MessageCapture messages;
        const std::unique_ptr<ExifList> exif(reader->readExif());
        ASSERT_NE(exif, nullptr);
        // The block is present but unreadable, so the message differs from the one for a JPEG with
        // no block. The list is still non-null.
        EXPECT_TRUE(messages.contains(QLatin1String("the EXIF block cannot be read")));
        reader->setupFromExif(exif.get());
        EXPECT_EQ(reader->rawClipRect(), QRect(0, 0, 640, 480));
        EXPECT_EQ(reader->orientation(), 1);
    }
}

// A file without an embedded profile takes the Color Management page's default for its kind, a
// Profiles name or a full path as stored; without the globals object, sRGB.
TEST_F(GenericReaderCorpus, AFileWithoutAProfileTakesTheDefaultOfItsKind)
{
    QTemporaryDir dir;
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(QColor(90, 140, 200));
    const QString jpeg = dir.filePath(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(picture.save(jpeg, "JPG"));
    // Nothing is written at this path, so the test expects the stored string back without the
    // profile having to exist.
    const QString chosen = dir.filePath(QStringLiteral("chosen/My Display.icc"));
    {
        // The enclosing block ends this object's life before the globals pointer is tested further
        // down.
        lumoratest::ScopedGlobals scoped(dir.filePath(QStringLiteral("settings.ini")));
        scoped->setDefaultJPEGProfile(MString(chosen));
        scoped->setDefaultTIFFProfile(MString(QStringLiteral("Adobe.icm")));
        const std::unique_ptr<CameraReader> reader = readerFor(jpeg);
        ASSERT_NE(reader, nullptr);
        const std::unique_ptr<ExifList> exif(reader->readExif());
        if (exif)
            reader->setupFromExif(exif.get());
        // The file's own profile must stay empty; the default is reported separately through
        // defaultProfile.
        EXPECT_TRUE(reader->profileData().isEmpty());
        EXPECT_TRUE(reader->profileName().isEmpty());
        EXPECT_EQ(reader->defaultProfile().qstring(), chosen);
        // plain.tif is never written: the default depends on the kind of reader and needs no
        // readExif first. Different values for JPEG and TIFF would reveal a mix-up of the two
        // settings.
        EXPECT_EQ(readerFor(dir.filePath(QStringLiteral("plain.tif")))->defaultProfile().qstring(), QStringLiteral("Adobe.icm"));
    }
    // The fallback is checked only if no globals object is left once the scoped one is gone.
    if (!globals) {
        EXPECT_EQ(readerFor(jpeg)->defaultProfile().qstring(), QStringLiteral("srgb.icm"));
    }
}

} // namespace
