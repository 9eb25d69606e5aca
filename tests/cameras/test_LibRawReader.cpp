#include "LibRawReader.h"

#include "CameraReaderFactory.h"
#include "CameraTestSupport.h"
#include "ExifList.h"
#include "LibRawHelper.h"
#include "LosslessTestSupport.h"
#include "MError.h"
#include "MessageCapture.h"
#include "MinoltaReader.h"
#include "PanasonicReader.h"
#include "OptionXmpTestSupport.h"
#include "XQString.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <lcms2.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct LibRawCorpusFile
{
    const char *file;
    const char *qualName;
    // dcraw -D writes this part of the sensor (its "Image size" at LibRaw's margins).
    QRect dcrawArea;
    // The camera's own image area, from its maker note (exiftool's Sensor*Border, LibRaw's
    // "Raw inset").
    QRect cameraArea;
    int white;
};

const LibRawCorpusFile kLibRawCorpus[] = {
    {"raw/Canon_EOS_30D_IMG_5952.CR2", "CanonCR2", QRect(74, 12, 3522, 2348), QRect(84, 19, 3504, 2336), 4095},
    {"raw/Canon_PowerShot_G2_CRW_0304.CRW", "CanonCRW", QRect(12, 6, 2312, 1720), QRect(32, 14, 2272, 1704), 1023},
};

class LibRawReaderTest : public ::testing::Test
{
protected:
    lumoratest::ExifTables m_tables;
};

std::unique_ptr<CameraReader> openLibRawThroughFactory(const QString &path)
{
    CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString(path));
    if (!factory)
        return nullptr;
    std::unique_ptr<CameraReader> reader(factory->factory(MString(path)));
    if (!reader)
        return nullptr;
    std::unique_ptr<ExifList> exif(reader->readExif());
    reader->setupFromExif(exif.get());
    return reader;
}

QJsonObject libRawExiftoolOf(const QString &path)
{
    return QJsonDocument::fromJson(lumoratest::runTool(QStringLiteral("exiftool"),
                                                       {QStringLiteral("-j"), QStringLiteral("-n"), path}))
        .array()
        .first()
        .toObject();
}

// Make, model, ISO, exposure, aperture and focal length as exiftool reads them, within the 1e-4
// of its printed digits.
void expectExiftoolFields(const ExifList &exif, const QJsonObject &expected)
{
    EXPECT_EQ(exif.getString(QStringLiteral("TIFFTAG_MAKE")).qstring(), expected[QStringLiteral("Make")].toString());
    EXPECT_EQ(exif.getString(QStringLiteral("TIFFTAG_MODEL")).qstring(), expected[QStringLiteral("Model")].toString());
    bool found = false;
    EXPECT_EQ(exif.getInt(QStringLiteral("TIFFTAG_ISO"), 0, found), expected[QStringLiteral("ISO")].toInt());
    const auto near = [](double ours, double theirs) { return std::abs(ours - theirs) <= 1e-4 * theirs; };
    EXPECT_PRED2(near, exif.getDouble(QStringLiteral("TIFFTAG_EXPOSEURETIME"), 0, found),
                 expected[QStringLiteral("ExposureTime")].toDouble());
    EXPECT_PRED2(near, exif.getDouble(QStringLiteral("TIFFTAG_FNUMBER"), 0, found),
                 expected[QStringLiteral("FNumber")].toDouble());
    EXPECT_PRED2(near, exif.getDouble(QStringLiteral("TIFFTAG_FOCALLENGTH"), 0, found),
                 expected[QStringLiteral("FocalLength")].toDouble());
}

TEST_F(LibRawReaderTest, EveryMakersExtensionHasItsReader)
{
    const struct
    {
        const char *file;
        const char *qualName;
    } cases[] = {{"a.CR2", "CanonCR2"}, {"a.crw", "CanonCRW"}, {"a.NEF", "NikonNEF"}, {"a.orf", "OlympusORF"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_TRUE(CameraReaderFactory::supportedExtension(MString(c.file)));
        CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString(c.file));
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory->qualName().qstring(), QLatin1String(c.qualName));
    }
    // Canon's CR3 stays unread: LibRaw 0.20 decodes no CR3 data.
    EXPECT_FALSE(CameraReaderFactory::supportedExtension(MString("a.CR3")));
}

// The sensor's codes through the identity table are dcraw -D -4's, bit for bit, over the area
// dcraw writes; the image area is the camera's, and the levels are the sensor's.
// The MD5 of the decoded raster's area that dcraw -D writes, as the PGM dcraw writes.
QByteArray dcrawAreaFingerprint(const CameraReader &reader, TBufferedPointer<unsigned short> &samples, const QRect &area)
{
    const std::vector<uint16_t> raster = lumoratest::rasterSamples(samples, reader.rawWidth(), reader.rawHeight());
    QByteArray pgm = QStringLiteral("P5\n%1 %2\n65535\n").arg(area.width()).arg(area.height()).toLatin1();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const uint16_t v = raster[std::size_t(y) * std::size_t(reader.rawWidth()) + std::size_t(x)];
            pgm.append(char(v >> 8)).append(char(v & 0xFF));
        }
    return QCryptographicHash::hash(pgm, QCryptographicHash::Md5).toHex();
}

TEST_F(LibRawReaderTest, TheCorpusRawsDecodeToDcrawsCodes)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    for (const LibRawCorpusFile &raw : kLibRawCorpus) {
        SCOPED_TRACE(raw.file);
        const QString path = lumoratest::testImagesDir() + u'/' + QLatin1String(raw.file);
        const std::unique_ptr<CameraReader> reader = openLibRawThroughFactory(path);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->qualName().qstring(), QLatin1String(raw.qualName));
        EXPECT_EQ(reader->rawClipRect(), raw.cameraArea);
        // Both files are RGGB from the sensor's corner (dcraw: "RG/GB", even margins).
        EXPECT_EQ(CameraReader::cfaChannel(0, 0, reader->grx(), reader->gry()), 0);
        EXPECT_EQ(CameraReader::cfaChannel(1, 1, reader->grx(), reader->gry()), 3);

        TBufferedPointer<unsigned char> data;
        TBufferedPointer<unsigned short> samples;
        lumoratest::PriorityTask task;
        CameraReader::SensorLevels levels;
        ASSERT_TRUE(reader->extractRawData(data));
        ASSERT_TRUE(reader->decodeSensorCodes(samples, data, &task, levels));
        EXPECT_EQ(dcrawAreaFingerprint(*reader, samples, raw.dcrawArea), lumoratest::dcrawFingerprint(QLatin1String(raw.file)));
        EXPECT_EQ(levels.white, raw.white);
        // Black is what the masked border holds: the 30D's maker note says 127 to 128; the G2's
        // 10-bit codes sit near 32 (LibRaw's and dcraw's measure of the same border).
        for (unsigned black : levels.black) {
            EXPECT_GT(black, raw.white == 4095 ? 120u : 25u);
            EXPECT_LT(black, raw.white == 4095 ? 135u : 40u);
        }
    }
}

// A reader made anew for a file whose metadata the catalog kept (its camera reader let go under
// memory pressure while the user browsed elsewhere) is set up from that copy, without reading
// the file's metadata itself: it still reads the file's structure, and its raw data decodes to
// dcraw's codes instead of being refused for want of an open reader.
TEST_F(LibRawReaderTest, AReaderSetUpFromTheCatalogsMetadataDecodes)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    optionxmptest::ensureNamespaces();
    for (const LibRawCorpusFile &raw : kLibRawCorpus) {
        SCOPED_TRACE(raw.file);
        const QString path = lumoratest::testImagesDir() + u'/' + QLatin1String(raw.file);
        XQString text;
        {
            const std::unique_ptr<CameraReader> first = openLibRawThroughFactory(path);
            ASSERT_NE(first, nullptr);
            std::unique_ptr<ExifList> exif(first->readExif());
            ASSERT_NE(exif, nullptr);
            ASSERT_TRUE(exif->encodeXMP(text));
        }
        ExifList kept;
        ASSERT_TRUE(kept.decodeXMP(text));
        CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString(path));
        ASSERT_NE(factory, nullptr);
        const std::unique_ptr<CameraReader> reader(factory->factory(MString(path)));
        ASSERT_NE(reader, nullptr);
        // As the camera reader's asset sets a reader up from the EXIF asset's list.
        reader->parseMaker(&kept);
        reader->setupFromExif(&kept);
        EXPECT_EQ(reader->rawClipRect(), raw.cameraArea);
        TBufferedPointer<unsigned char> data;
        TBufferedPointer<unsigned short> samples;
        lumoratest::PriorityTask task;
        CameraReader::SensorLevels levels;
        ASSERT_TRUE(reader->extractRawData(data)) << reader->refusal().toStdString();
        ASSERT_TRUE(reader->decodeSensorCodes(samples, data, &task, levels)) << reader->refusal().toStdString();
        EXPECT_EQ(dcrawAreaFingerprint(*reader, samples, raw.dcrawArea), lumoratest::dcrawFingerprint(QLatin1String(raw.file)));
        EXPECT_EQ(levels.white, raw.white);
        EXPECT_EQ(reader->refusal(), QString());
    }
}

TEST_F(LibRawReaderTest, TheCorpusRawsMetadataIsExiftools)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not found";
    for (const LibRawCorpusFile &raw : kLibRawCorpus) {
        SCOPED_TRACE(raw.file);
        const QString path = lumoratest::testImagesDir() + u'/' + QLatin1String(raw.file);
        const QJsonObject expected = libRawExiftoolOf(path);
        LibRawReader reader{MString(path), raw.qualName};
        std::unique_ptr<ExifList> exif(reader.readExif());
        ASSERT_NE(exif, nullptr);
        reader.setupFromExif(exif.get());
        expectExiftoolFields(*exif, expected);
        EXPECT_EQ(reader.orientation(), expected.contains(QStringLiteral("Orientation"))
                                            ? expected[QStringLiteral("Orientation")].toInt()
                                            : 1);
        if (expected.contains(QStringLiteral("LensModel"))) {
            EXPECT_EQ(exif->getString(QStringLiteral("TIFFTAG_LENS")).qstring(),
                      expected[QStringLiteral("LensModel")].toString());
        }
        if (expected.contains(QStringLiteral("WB_RGGBLevelsAsShot"))) {
            const QStringList levels = expected[QStringLiteral("WB_RGGBLevelsAsShot")].toString().split(u' ');
            ASSERT_EQ(levels.size(), 4);
            EXPECT_NEAR(reader.oWbRed() / reader.oWbGreen(), levels[0].toDouble() / levels[1].toDouble(), 1e-5);
            EXPECT_NEAR(reader.oWbBlue() / reader.oWbGreen(), levels[3].toDouble() / levels[2].toDouble(), 1e-5);
        }
        bool found = false;
        EXPECT_EQ(exif->getInt(QStringLiteral("TIFFTAG_IMAGEWIDTH"), 0, found), raw.cameraArea.width());
        EXPECT_EQ(exif->getInt(QStringLiteral("TIFFTAG_IMAGELENGTH"), 0, found), raw.cameraArea.height());

        char *preview = nullptr;
        int length = 0;
        ASSERT_TRUE(reader.extractJpegPreview(&preview, &length));
        EXPECT_EQ(uchar(preview[0]), 0xFF);
        EXPECT_EQ(uchar(preview[1]), 0xD8);
        delete[] preview;
    }
}

// The camera profile sends a colour's white-balanced camera samples back to its XYZ: for the
// camera matrix M (XYZ under D65 to camera), a colour X gives the samples M X, the camera's
// samples of D65's white are M W, and balanced samples (M X) / (M W) must come out as X adapted
// to D50 by Bradford, as an ICC profile's connection space has it.
TEST_F(LibRawReaderTest, TheCameraMatrixProfileGivesBackTheColoursXyz)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QString path = lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2");
    const std::unique_ptr<CameraReader> reader = openLibRawThroughFactory(path);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->cameraProfileFor(0).qstring(), QStringLiteral("Canon EOS 30D (camera matrix)"));
    const QByteArray bytes = reader->profileData();
    ASSERT_FALSE(bytes.isEmpty());
    // dcraw's adobe_coeff row of the EOS 30D, as raw-identify -v prints it.
    const double m[3][3] = {{0.6257, -0.0303, -0.1000}, {-0.7880, 1.5621, 0.2396}, {-0.1714, 0.1904, 0.7046}};
    const double d65[3] = {0.95047, 1.0, 1.08883};
    const double bradford[3][3] = {{1.0478112, 0.0228866, -0.0501270}, {0.0295424, 0.9904844, -0.0170491},
                                   {-0.0092345, 0.0150436, 0.7521316}};
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    ASSERT_NE(profile, nullptr);
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(profile, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(transform, nullptr);
    // Colours whose camera samples stay inside 0 to 1, where the profile's curves are defined.
    const double colours[][3] = {{0.2, 0.18, 0.15}, {0.3, 0.35, 0.25}, {0.12, 0.1, 0.2}, {0.5, 0.45, 0.4}};
    double white[3];
    for (int i = 0; i < 3; ++i)
        white[i] = m[i][0] * d65[0] + m[i][1] * d65[1] + m[i][2] * d65[2];
    for (const auto &colour : colours) {
        double camera[3], out[3], expected[3];
        for (int i = 0; i < 3; ++i)
            camera[i] = (m[i][0] * colour[0] + m[i][1] * colour[1] + m[i][2] * colour[2]) / white[i];
        for (double sample : camera)
            ASSERT_TRUE(sample > 0 && sample < 1);
        cmsDoTransform(transform, camera, out, 1);
        for (int i = 0; i < 3; ++i) {
            expected[i] = bradford[i][0] * colour[0] + bradford[i][1] * colour[1] + bradford[i][2] * colour[2];
            // The profile's colorants are stored as s15.16 numbers: a few 1e-4 of rounding.
            EXPECT_NEAR(out[i], expected[i], 2e-3) << "XYZ component " << i;
        }
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(xyz);
    cmsCloseProfile(profile);
}

// The other makers' readers name ICC files that no folder holds: their cameras develop through
// their matrices instead.
TEST_F(LibRawReaderTest, OtherMakersCamerasTakeTheirMatrixWhereTheirProfileFileIsMissing)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QString path = lumoratest::testImagesDir() + QStringLiteral("/raw/stripped/Panasonic.rw2");
    const std::unique_ptr<CameraReader> reader = openLibRawThroughFactory(path);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->cameraProfileFor(0).qstring().endsWith(QStringLiteral("(camera matrix)")))
        << reader->cameraProfileFor(0).qstring().toStdString();
    EXPECT_FALSE(reader->profileData().isEmpty());
    EXPECT_EQ(reader->dngCameraInfo().colorMatrix1.size(), 9u);
    EXPECT_EQ(reader->dngCameraInfo().calibrationIlluminant1, 21u);
}

// Every file descriptor the process may still open, taken while it lives: the soft limit is
// lowered to 256 for the while, so that few are needed, and put back with the descriptors.
class DescriptorsTaken
{
public:
    DescriptorsTaken()
    {
        if (::getrlimit(RLIMIT_NOFILE, &m_limit) != 0)
            return;
        rlimit lowered = m_limit;
        lowered.rlim_cur = std::min<rlim_t>(m_limit.rlim_cur, 256);
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0)
            return;
        m_lowered = true;
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                m_exhausted = errno == EMFILE;
                break;
            }
            m_taken.push_back(fd);
        }
    }
    ~DescriptorsTaken()
    {
        for (int fd : m_taken)
            ::close(fd);
        if (m_lowered)
            ::setrlimit(RLIMIT_NOFILE, &m_limit);
    }
    DescriptorsTaken(const DescriptorsTaken &) = delete;
    DescriptorsTaken &operator=(const DescriptorsTaken &) = delete;
    bool exhausted() const { return m_exhausted; }

private:
    rlimit m_limit{};
    bool m_lowered = false;
    bool m_exhausted = false;
    std::vector<int> m_taken;
};

// The kind of MError the call throws; 0 when it throws none.
int thrownKind(const std::function<void()> &call)
{
    try {
        call();
    } catch (const MError &error) {
        return int(error.type());
    }
    return 0;
}

// A process without a descriptor left cannot open the file to read its data, nor a socket to
// start a LibRaw helper: both are its own want (MError 1045), no refusal of the sound CR2, which
// reads and decodes once descriptors are free again.
TEST_F(LibRawReaderTest, NoDescriptorLeftIsTheProcesssWantNotARefusal)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QString path = lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2");
    const std::unique_ptr<CameraReader> reader = openLibRawThroughFactory(path);
    ASSERT_NE(reader, nullptr);
    TBufferedPointer<unsigned char> data;
    ASSERT_TRUE(reader->extractRawData(data));
    lumoratest::PriorityTask task;
    TBufferedPointer<unsigned short> samples;
    // The next decode must start a helper, which needs a socket.
    librawhelper::setProgram(librawhelper::program());
    {
        DescriptorsTaken taken;
        if (!taken.exhausted())
            GTEST_SKIP() << "the descriptors could not all be taken";
        TBufferedPointer<unsigned char> again;
        EXPECT_EQ(thrownKind([&] { reader->extractRawData(again); }), int(MError::eProcessResources));
        EXPECT_EQ(thrownKind([&] { reader->decompressRawData(samples, data, nullptr, &task); }),
                  int(MError::eProcessResources));
    }
    EXPECT_EQ(reader->refusal(), QString());
    TBufferedPointer<unsigned char> again;
    ASSERT_TRUE(reader->extractRawData(again));
    ASSERT_TRUE(reader->decompressRawData(samples, again, nullptr, &task));
    EXPECT_EQ(samples.size(), std::size_t(reader->rawWidth()) * std::size_t(reader->rawHeight()));
    EXPECT_EQ(reader->refusal(), QString());
}

// Files the decoder cannot take are refused with what they are, never a crash or a made-up
// picture: header-only files (image data removed), a CR2 cut short, a file LibRaw does not know.
TEST_F(LibRawReaderTest, FilesWithoutWholeDataAreRefused)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile whole(lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QString cut = dir.filePath(QStringLiteral("cut.CR2"));
    {
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(whole.read(3 * 1024 * 1024)), 3 * 1024 * 1024);
        ASSERT_TRUE(out.flush());
    }
    const struct
    {
        QString path;
        const char *qualName;
        const char *make;
    } cases[] = {
        {lumoratest::testImagesDir() + QStringLiteral("/raw/stripped/Nikon.nef"), "NikonNEF", "NIKON CORPORATION"},
        {lumoratest::testImagesDir() + QStringLiteral("/raw/stripped/CanonRaw.crw"), "CanonCRW", "Canon"},
        {lumoratest::testImagesDir() + QStringLiteral("/raw/stripped/CanonRaw.cr2"), "CanonCR2", "Canon"},
        {cut, "CanonCR2", "Canon"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        LibRawReader reader{MString(c.path), c.qualName};
        std::unique_ptr<ExifList> exif(reader.readExif());
        ASSERT_NE(exif, nullptr);
        reader.setupFromExif(exif.get());
        EXPECT_EQ(exif->getString(QStringLiteral("TIFFTAG_MAKE")).qstring(), QLatin1String(c.make));
        // The header-only files keep all their metadata.
        if (lumoratest::haveTool(QStringLiteral("exiftool")) && c.path.contains(QLatin1String("stripped")))
            expectExiftoolFields(*exif, libRawExiftoolOf(c.path));
        EXPECT_TRUE(lumoratest::decodeRaster(reader).empty());
        EXPECT_FALSE(reader.unsupportedReason().isEmpty());
    }
}

// The thumbnail and preview of a raw file whose header LibRaw refuses (exiftool's header-only
// CR2, a copy cut off inside its first directories, a flipped byte order mark) are refused as
// well: the program makes thumbnails of every file it imports. A file cut after its preview
// still gives the preview exiftool extracts from the whole file.
TEST_F(LibRawReaderTest, DamagedHeadersGiveNoPreviewAndACutFileItsWholePreview)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wholePath = lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2");
    const QByteArray whole = lumoratest::readBytes(wholePath);
    ASSERT_FALSE(whole.isEmpty());
    const auto written = [&](const char *name, const QByteArray &bytes) {
        const QString path = dir.filePath(QLatin1String(name));
        lumoratest::writeBytes(path, bytes);
        return path;
    };
    QByteArray flipped = whole;
    flipped[0] = 'M'; // "MI": neither byte order
    // exiftool: the preview starts at 83 355 and is 373 174 bytes long, so it ends before 3 MB.
    const QByteArray expectedPreview =
        lumoratest::haveTool(QStringLiteral("exiftool"))
            ? lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-PreviewImage"), wholePath})
            : QByteArray();
    const struct
    {
        QString path;
        bool preview;
    } cases[] = {
        {lumoratest::testImagesDir() + QStringLiteral("/raw/stripped/CanonRaw.cr2"), false},
        {written("first-directories.CR2", whole.left(376164)), false},
        {written("flipped.CR2", flipped), false},
        {written("cut.CR2", whole.left(3 * 1024 * 1024)), true},
    };
    lumoratest::MessageCapture quiet;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        LibRawReader reader{MString(c.path), "CanonCR2"};
        std::unique_ptr<ExifList> exif(reader.readExif());
        reader.setupFromExif(exif.get());
        char *preview = nullptr;
        int length = 0;
        const bool gotPreview = reader.extractJpegPreview(&preview, &length);
        const std::unique_ptr<char[]> previewBlock(preview);
        EXPECT_EQ(gotPreview, c.preview);
        if (gotPreview && !expectedPreview.isEmpty()) {
            EXPECT_TRUE(QByteArray(preview, length) == expectedPreview);
        }
        char *thumb = nullptr;
        length = 0;
        const bool gotThumb = reader.extractJpegThumb(&thumb, &length);
        const std::unique_ptr<char[]> thumbBlock(thumb);
        EXPECT_EQ(gotThumb, c.preview);
    }
}

} // namespace

namespace {

// Nikon's and Olympus's uncompressed layouts, written by the independent raw writer from the
// formats' descriptions: the decoded codes are the writer's, every one of them, and the tools
// read the same.
TEST_F(LibRawReaderTest, UncompressedNikonAndOlympusFilesGiveBackTheirCodes)
{
    LUMORA_REQUIRE_RAW_WRITER();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char *file;
        const char *keys;
    } cases[] = {
        {"packed.NEF", "kind=nef layout=packed12"},
        {"words.NEF", "kind=nef layout=words16"},
        {"motorola.NEF", "kind=nef layout=words16 order=MM"},
        {"packed.ORF", "kind=orf layout=packed12"},
        {"m5.ORF", "kind=orf layout=packed12 model=E-M5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        const QString path = dir.filePath(QLatin1String(c.file));
        std::vector<uint16_t> codes;
        ASSERT_TRUE(lumoratest::writeRawFixture(
            path, QString::fromLatin1(c.keys).split(u' ') + QStringList{QStringLiteral("width=96"), QStringLiteral("height=64"),
                                                                         QStringLiteral("pattern=random")},
            &codes));
        const std::unique_ptr<CameraReader> reader = openLibRawThroughFactory(path);
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->rawWidth(), 96);
        ASSERT_EQ(reader->rawHeight(), 64);
        TBufferedPointer<unsigned char> data;
        TBufferedPointer<unsigned short> samples;
        lumoratest::PriorityTask task;
        CameraReader::SensorLevels levels;
        ASSERT_TRUE(reader->extractRawData(data));
        ASSERT_TRUE(reader->decodeSensorCodes(samples, data, &task, levels));
        EXPECT_TRUE(lumoratest::rasterSamples(samples, 96, 64) == codes);
        lumoratest::expectToolsRead(path, codes, false);
        // The cameras' matrices come with them.
        EXPECT_TRUE(reader->cameraProfileFor(0).qstring().endsWith(QStringLiteral("(camera matrix)")));
    }
}

} // namespace

namespace {

// A raw cut short is named for what it is wherever it is cut after its directories: before its
// image data (LibRaw then refuses the whole file as "not RAW file") or inside it (LibRaw reads
// the metadata and fails while unpacking). A file cut before its data keeps its metadata, the
// camera's picture size and the preview it still holds whole. Where the data ends is exiftool's
// (the raw strip's offset and length).
TEST_F(LibRawReaderTest, ACutRawIsNamedAsOneWhoseImageDataEndsEarly)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not found";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wholePath = lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2");
    const QByteArray whole = lumoratest::readBytes(wholePath);
    const QJsonObject tool = QJsonDocument::fromJson(
                                 lumoratest::runTool(QStringLiteral("exiftool"),
                                                     {QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-IFD3:StripOffsets"),
                                                      QStringLiteral("-IFD3:StripByteCounts"), QStringLiteral("-ExifImageWidth"),
                                                      QStringLiteral("-ExifImageHeight"), wholePath}))
                                 .array()
                                 .first()
                                 .toObject();
    const qint64 dataStart = tool[QStringLiteral("StripOffsets")].toInteger();
    const qint64 dataEnd = dataStart + tool[QStringLiteral("StripByteCounts")].toInteger();
    ASSERT_EQ(dataEnd, whole.size());
    const QByteArray expectedPreview =
        lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-PreviewImage"), wholePath});
    ASSERT_FALSE(expectedPreview.isEmpty());
    const struct
    {
        qint64 length;
        // LibRaw reads the metadata: the refusal comes with the decode.
        bool libRawOpens;
    } cases[] = {
        {dataStart - 1000, false},
        {dataStart, false},
        {dataStart + 1000, true},
        {(dataStart + dataEnd) / 2, true},
    };
    lumoratest::MessageCapture quiet;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        const QString path = dir.filePath(QStringLiteral("cut%1.CR2").arg(c.length));
        lumoratest::writeBytes(path, whole.left(c.length));
        LibRawReader reader{MString(path), "CanonCR2"};
        std::unique_ptr<ExifList> exif(reader.readExif());
        ASSERT_NE(exif, nullptr);
        reader.setupFromExif(exif.get());
        EXPECT_EQ(exif->getString(QStringLiteral("TIFFTAG_MAKE")).qstring(), QStringLiteral("Canon"));
        EXPECT_EQ(reader.rawClipRect().size(), QSize(tool[QStringLiteral("ExifImageWidth")].toInt(),
                                                     tool[QStringLiteral("ExifImageHeight")].toInt()));
        EXPECT_EQ(reader.refusal().isEmpty(), c.libRawOpens);
        EXPECT_TRUE(lumoratest::decodeRaster(reader).empty());
        EXPECT_EQ(reader.refusal(), QStringLiteral("a CR2 whose image data ends early"));
        char *preview = nullptr;
        int length = 0;
        ASSERT_TRUE(reader.extractJpegPreview(&preview, &length));
        const std::unique_ptr<char[]> previewBlock(preview);
        EXPECT_TRUE(QByteArray(preview, length) == expectedPreview);
    }
}

} // namespace

namespace {

// Red over green and blue over green, the means over the middle of a picture's grey card (the
// middle fifth of each side).
struct GreyRatios
{
    double red = 0.0;
    double blue = 0.0;
};

// dcraw's automatic balance (-a) of a file, on its half-size linear camera-colour picture.
GreyRatios dcrawAutoGrey(const QString &path)
{
    const QByteArray ppm = lumoratest::runTool(
        QStringLiteral("dcraw"), {QStringLiteral("-a"), QStringLiteral("-h"), QStringLiteral("-4"), QStringLiteral("-o"),
                                  QStringLiteral("0"), QStringLiteral("-c"), path});
    const QList<QByteArray> head = ppm.left(64).split('\n');
    if (head.size() < 4 || head[0] != "P6")
        return {};
    const QList<QByteArray> size = head[1].split(' ');
    const int width = size.value(0).toInt(), height = size.value(1).toInt();
    const qsizetype start = head[0].size() + head[1].size() + head[2].size() + 3;
    if (ppm.size() < start + qsizetype(width) * height * 6)
        return {};
    double sums[3] = {0, 0, 0};
    for (int y = height * 2 / 5; y < height * 3 / 5; ++y)
        for (int x = width * 2 / 5; x < width * 3 / 5; ++x)
            for (int c = 0; c < 3; ++c) {
                const qsizetype at = start + (qsizetype(y) * width + x) * 6 + c * 2;
                sums[c] += quint8(ppm[at]) << 8 | quint8(ppm[at + 1]);
            }
    return {sums[0] / sums[1], sums[2] / sums[1]};
}

// The same ratios of a decoded mosaic, whose codes carry the reader's balance as shot.
GreyRatios decodedGrey(const std::vector<uint16_t> &codes, const CameraReader &reader)
{
    const int width = reader.rawWidth(), height = reader.rawHeight();
    double sums[4] = {0, 0, 0, 0}, counts[4] = {0, 0, 0, 0};
    for (int y = height * 2 / 5; y < height * 3 / 5; ++y)
        for (int x = width * 2 / 5; x < width * 3 / 5; ++x) {
            const int channel = CameraReader::cfaChannel(x, y, reader.grx(), reader.gry());
            sums[channel] += codes[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            counts[channel] += 1;
        }
    const double green = (sums[1] + sums[2]) / (counts[1] + counts[2]);
    return {sums[0] / counts[0] / green, sums[3] / counts[3] / green};
}

// An EOS D30 on Auto records no balance for the shot (dcraw and LibRaw read a multiplier of
// -1): its picture takes dcraw's automatic balance, named as the program's estimate, and a grey
// card under tungsten light comes out as grey as dcraw -a makes it. The same file with a
// balance recorded (the daylight index) keeps the camera's.
TEST_F(LibRawReaderTest, AShotWithoutARecordedBalanceTakesDcrawsAutomaticBalance)
{
    LUMORA_REQUIRE_RAW_WRITER();
    if (!lumoratest::haveTool(QStringLiteral("dcraw")))
        GTEST_SKIP() << "dcraw not found";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString autoPath = dir.filePath(QStringLiteral("auto.CRW"));
    std::vector<uint16_t> codes;
    ASSERT_TRUE(lumoratest::writeRawFixture(autoPath, {QStringLiteral("kind=crw"), QStringLiteral("scene=patches")}, &codes));
    // The fixture is the camera's coding: dcraw reads the writer's codes.
    lumoratest::expectToolsRead(autoPath, codes, true);

    const std::unique_ptr<CameraReader> reader = openLibRawThroughFactory(autoPath);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->asShotEstimated());
    const std::vector<uint16_t> decoded = lumoratest::decodeRaster(*reader);
    ASSERT_EQ(decoded.size(), codes.size());
    const GreyRatios ours = decodedGrey(decoded, *reader);
    const GreyRatios theirs = dcrawAutoGrey(autoPath);
    ASSERT_GT(theirs.red, 0.0);
    // dcraw's picture is demosaiced and rounded to 16 bits: a per cent covers that.
    EXPECT_NEAR(ours.red, theirs.red, 0.01 * theirs.red);
    EXPECT_NEAR(ours.blue, theirs.blue, 0.01 * theirs.blue);
    // The patches around the card average to its grey, so the card comes out grey (the
    // camera's daylight balance left red at 4.6 and blue at 0.48 of green).
    EXPECT_NEAR(ours.red, 1.0, 0.02);
    EXPECT_NEAR(ours.blue, 1.0, 0.02);

    const QString daylightPath = dir.filePath(QStringLiteral("daylight.CRW"));
    ASSERT_TRUE(lumoratest::writeRawFixture(daylightPath, {QStringLiteral("kind=crw"), QStringLiteral("wbi=1")}));
    const std::unique_ptr<CameraReader> recorded = openLibRawThroughFactory(daylightPath);
    ASSERT_NE(recorded, nullptr);
    EXPECT_FALSE(recorded->asShotEstimated());
}

} // namespace
