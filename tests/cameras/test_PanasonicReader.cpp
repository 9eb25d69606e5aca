#include "PanasonicReader.h"

#include "CameraReaderFactory.h"
#include "CameraTestSupport.h"
#include "ExifList.h"
#include "LosslessTestSupport.h"
#include "MError.h"
#include "MessageCapture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using lumoratest::PriorityTask;

// A reader whose table is the identity (black 0, white 2^bits - 1, gains 1), and whose camera,
// model and ISO a test may set without a file.
class IdentityPanasonic : public RW2Reader
{
public:
    using RW2Reader::RW2Reader;
    void makeIdentity()
    {
        m_blackLevel = 0;
        m_whiteLevel = bitsPerSample() == 12 || compressed() ? 4095 : 16383;
        for (float &gain : m_channelGain)
            gain = 1.0f;
    }
    void setCamera(int type, const char *model, int iso = 100)
    {
        m_cameraType = type;
        m_model = MString(model);
        m_iso = iso;
        m_nCameraSubType = -1;
        initCameraType(nullptr);
    }
    void setLayout(int width, int height, bool compressed, int split, int bits = 12)
    {
        m_rawWidth = width;
        m_rawHeight = height;
        m_bCompressed = compressed;
        m_nSplitOffset = split;
        m_nBitsPerSample = bits;
        m_grx = 1;
        m_gry = 0;
        makeIdentity();
    }
};

// The reader the factory makes for the file, set up as the program sets one up.
std::unique_ptr<CameraReader> openByFactory(const QString &path, const char *qualName)
{
    CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString(path));
    if (!factory) {
        ADD_FAILURE() << "no reader for " << path.toStdString();
        return nullptr;
    }
    EXPECT_EQ(factory->qualName().qstring(), QLatin1String(qualName));
    std::unique_ptr<CameraReader> reader(factory->factory(MString(path)));
    const std::unique_ptr<ExifList> exif(reader->readExif());
    EXPECT_NE(exif, nullptr);
    reader->setupFromExif(exif.get());
    return reader;
}

// Extracts and decodes with the identity table; the sensor codes (the table's move to 14 bits
// undone), or none when either step fails.
std::vector<uint16_t> decodeCodes(IdentityPanasonic &reader)
{
    reader.makeIdentity();
    const bool words = reader.bitsPerSample() == 16 && !reader.compressed();
    return lumoratest::undoShift(lumoratest::decodeRaster(reader), words ? 14 : 12);
}

std::vector<uint16_t> decodeBlock(IdentityPanasonic &reader, const QByteArray &bytes)
{
    TBufferedPointer<unsigned char> data = lumoratest::byteBuffer(bytes);
    TBufferedPointer<unsigned short> raster;
    PriorityTask task;
    int bits = 0;
    if (!reader.decompressRawData(raster, data, &bits, &task))
        return {};
    std::vector<uint16_t> codes = lumoratest::rasterSamples(raster, reader.rawWidth(), reader.rawHeight());
    for (uint16_t &code : codes)
        code = uint16_t(code >> 2);
    return codes;
}

// The bits of one compressed 16-byte group, written most significant first.
class GroupBits
{
public:
    void put(unsigned value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            m_bits.push_back((value >> i) & 1);
    }
    // The group as 16 bytes: a 128-bit little-endian number.
    QByteArray bytes() const
    {
        EXPECT_EQ(m_bits.size(), 128u);
        QByteArray out(16, '\0');
        for (std::size_t k = 0; k < m_bits.size(); ++k)
            if (m_bits[k]) {
                const std::size_t bit = 127 - k;
                out[qsizetype(bit / 8)] = char(uchar(out[qsizetype(bit / 8)]) | 1 << (bit % 8));
            }
        return out;
    }

private:
    std::vector<bool> m_bits;
};

// A block stored rotated at the split point.
QByteArray storedBlock(const QByteArray &logical, int split)
{
    const QByteArray block = logical.leftJustified(0x4000, '\0');
    return block.mid(split) + block.left(split);
}

} // namespace

// The stripped DMC-LX3 file: what exiftool reads of it.
TEST(PanasonicReaderTest, TheCorpusFileAgreesWithExiftool)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    const QString path = lumoratest::testImagesDir() + QStringLiteral("/raw/stripped/Panasonic.rw2");
    const QJsonObject fact = lumoratest::exiftoolFacts(path);
    const auto number = [&](const char *key) { return fact[QLatin1String(key)].toDouble(); };

    lumoratest::ExifTables tables;
    const std::unique_ptr<CameraReader> reader = openByFactory(path, "RW2Reader");
    ASSERT_NE(reader, nullptr);
    auto *panasonic = static_cast<PanasonicReader *>(reader.get());
    EXPECT_EQ(reader->model().qstring(), fact[QStringLiteral("IFD0:Model")].toString());
    EXPECT_EQ(reader->cameraType(), 7);
    EXPECT_EQ(panasonic->cameraSubType(), 14);
    EXPECT_EQ(reader->rawWidth(), int(number("IFD0:SensorWidth")));
    EXPECT_EQ(reader->rawHeight(), int(number("IFD0:SensorHeight")));
    EXPECT_EQ(reader->rawClipRect(),
              QRect(int(number("IFD0:SensorLeftBorder")), int(number("IFD0:SensorTopBorder")),
                    int(number("Panasonic:PanasonicImageWidth")), int(number("Panasonic:PanasonicImageHeight"))));
    EXPECT_EQ(reader->iso(), int(number("IFD0:ISO")));
    EXPECT_EQ(reader->orientation(), int(number("IFD0:Orientation")));
    EXPECT_FLOAT_EQ(reader->channelGains()[0], float(number("Composite:RedBalance")));
    EXPECT_FLOAT_EQ(reader->channelGains()[3], float(number("Composite:BlueBalance")));
    EXPECT_FLOAT_EQ(reader->oWbRed(), float(number("Composite:RedBalance")) / 4);
    EXPECT_TRUE(panasonic->compressed());
    EXPECT_EQ(panasonic->splitOffset(), 0x2008);
    EXPECT_EQ(panasonic->dataOffset(), quint32(number("IFD0:RawDataOffset")));
    EXPECT_EQ(reader->quietrixName().qstring(), QLatin1String("panasoniclx5"));
    EXPECT_EQ(reader->getCameraProfileNew(0).qstring(), QLatin1String("panasoniclx3.icc"));

    // The camera record: exiftool's CFA pattern 4 is [Blue,Green][Green,Red].
    const tag_dngcamerainfo &info = reader->dngCameraInfo();
    EXPECT_EQ(info.uniqueCameraModel.qstring(), QStringLiteral("Panasonic DMC-LX3"));
    EXPECT_EQ(int(number("IFD0:CFAPattern")), 4);
    EXPECT_EQ(info.cfaPattern, (std::vector<uint8_t>{2, 1, 1, 0}));
    EXPECT_FLOAT_EQ(info.asShotNeutral[0], float(1 / number("Composite:RedBalance")));
    EXPECT_FLOAT_EQ(info.asShotNeutral[2], float(1 / number("Composite:BlueBalance")));
    EXPECT_EQ(info.whiteLevel, reader->whiteLevel());
    EXPECT_EQ(info.orientation, int(number("IFD0:Orientation")));

    // The preview is the embedded JPEG, byte for byte.
    char *preview = nullptr;
    int length = 0;
    ASSERT_TRUE(reader->extractJpegPreview(&preview, &length));
    const QByteArray bytes(preview, length);
    delete[] preview;
    EXPECT_EQ(bytes, lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-JpgFromRaw"), path}));

    // The stripped file holds no raw data: the read fails cleanly.
    TBufferedPointer<unsigned char> data;
    EXPECT_FALSE(reader->extractRawData(data));
    EXPECT_EQ(data.size(), 0u);
}

// Files of every layout from the independent writer decode to its codes, and to what dcraw and
// LibRaw read of them.
TEST(PanasonicReaderTest, WrittenFilesDecodeToTheirCodesAndAsDcrawAndLibRaw)
{
    LUMORA_REQUIRE_RAW_WRITER();
    struct Case
    {
        const char *name;
        const char *file;
        const char *keys;
        const char *qualName;
        bool compressed;
        int split;
        bool dcraw;    // dcraw cannot read a short last block (the split-0 files)
        int toolShift; // the tools read 16-bit words as 12-bit codes
    };
    const Case cases[] = {
        {"RW2 compressed, split 0x2008", "a.rw2", "kind=rw2 layout=compressed split=8200 width=56 height=24 pattern=random",
         "RW2Reader", true, 0x2008, true, 0},
        {"RW2 compressed over two blocks", "b.rw2", "kind=rw2 layout=compressed split=8200 width=140 height=130",
         "RW2Reader", true, 0x2008, true, 0},
        {"RAW compressed, split 0 (8 bytes for 7 samples)", "c.raw", "kind=raw layout=compressed split=0 width=56 height=24 model=DMC-FZ8",
         "PanasonicReader", true, 0, false, 0},
        {"RAW 12-bit packed (DMC-FZ8)", "d.raw", "kind=raw layout=packed12 width=40 height=24 model=DMC-FZ8",
         "PanasonicReader", false, 0, true, 0},
        {"RW2 16-bit words", "e.rw2", "kind=rw2 layout=words16 width=40 height=24", "RW2Reader", false, 0, true, 2},
        {"RWL compressed (Leica)", "f.rwl", "kind=rwl layout=compressed split=8200 width=56 height=24 model=D-LUX_4",
         "RW2Reader", true, 0x2008, true, 0},
    };
    QTemporaryDir dir;
    lumoratest::ExifTables tables;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.file));
        std::vector<uint16_t> expected;
        QStringList keys = QString::fromLatin1(c.keys).split(u' ');
        keys.replaceInStrings(QStringLiteral("_"), QStringLiteral(" "));
        ASSERT_TRUE(lumoratest::writeRawFixture(path, keys, &expected));
        const std::unique_ptr<CameraReader> opened = openByFactory(path, c.qualName);
        ASSERT_NE(opened, nullptr);
        // The factory's reader chose the class; the identity reader decodes the same file.
        IdentityPanasonic reader{MString(path)};
        const std::unique_ptr<ExifList> exif(reader.readExif());
        ASSERT_NE(exif, nullptr);
        reader.setupFromExif(exif.get());
        EXPECT_EQ(reader.compressed(), c.compressed);
        EXPECT_EQ(reader.splitOffset(), c.split);
        const std::vector<uint16_t> codes = decodeCodes(reader);
        ASSERT_EQ(codes.size(), expected.size());
        EXPECT_TRUE(codes == expected);

        std::vector<uint16_t> theirs = codes;
        for (uint16_t &code : theirs)
            code = uint16_t(code >> c.toolShift);
        lumoratest::expectToolsRead(path, theirs, c.dcraw);
    }
}

// The directory and the embedded JPEG: gains, ISO, borders, the maker note's lens and size.
// A compressed file cut off inside its last 16 KB block: the block is stored rotated at 0x2008,
// so the first bytes it uses are the last 8184 stored. A cut before the stored end of the used
// bytes is refused (it used to decode with the missing groups as 0, as a whole picture); a cut
// after it still decodes to every written code.
TEST(PanasonicReaderTest, ACompressedFileCutInItsLastBlockIsRefusedUnlessItsUsedBytesAreThere)
{
    LUMORA_REQUIRE_RAW_WRITER();
    struct Case
    {
        int width, height;
        // 16-byte groups of 14 samples; the last block's used bytes u lie at 16384 - 8200 + u
        // from its start: 140 x 40 uses 6400 bytes of one block, 140 x 130 20800 of two.
        qint64 needed;
    };
    const Case cases[] = {{140, 40, 16384 - 8200 + 6400}, {140, 130, 16384 + 16384 - 8200 + (20800 - 16384)}};
    QTemporaryDir dir;
    lumoratest::ExifTables tables;
    lumoratest::MessageCapture quiet;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        const QString whole = dir.filePath(QStringLiteral("whole.rw2"));
        std::vector<uint16_t> expected;
        ASSERT_TRUE(lumoratest::writeRawFixture(whole, {QStringLiteral("kind=rw2"), QStringLiteral("layout=compressed"),
                                                        QStringLiteral("split=8200"), QStringLiteral("width=%1").arg(c.width),
                                                        QStringLiteral("height=%1").arg(c.height), QStringLiteral("pattern=random")},
                                                &expected));
        const QByteArray bytes = lumoratest::readBytes(whole);
        const qint64 blocks = (c.needed + 0x3FFF) / 0x4000;
        // The data is the file's last part, whole blocks (exiftool's RawDataOffset says where).
        const qint64 offset = bytes.size() - blocks * 0x4000;
        if (lumoratest::haveTool(QStringLiteral("exiftool"))) {
            EXPECT_EQ(lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-n"),
                                                                        QStringLiteral("-RawDataOffset"), whole})
                          .trimmed()
                          .toLongLong(),
                      offset);
        }
        for (const qint64 kept : {c.needed - 1, c.needed}) {
            SCOPED_TRACE(kept);
            const QString path = dir.filePath(QStringLiteral("cut.rw2"));
            lumoratest::writeBytes(path, bytes.left(qsizetype(offset + kept)));
            IdentityPanasonic reader{MString(path)};
            const std::unique_ptr<ExifList> exif(reader.readExif());
            ASSERT_NE(exif, nullptr);
            reader.setupFromExif(exif.get());
            ASSERT_TRUE(reader.compressed());
            const std::vector<uint16_t> codes = decodeCodes(reader);
            if (kept < c.needed)
                EXPECT_TRUE(codes.empty());
            else
                EXPECT_TRUE(codes == expected);
        }
    }
}

TEST(PanasonicReaderTest, DirectoryAndEmbeddedJpegAsTable)
{
    LUMORA_REQUIRE_RAW_WRITER();
    struct Case
    {
        const char *name;
        const char *keys;
        bool accepted;
        QRect clip;
    };
    const Case cases[] = {
        {"borders", "width=56 height=24 borders=2,4,22,52", true, QRect(4, 2, 48, 20)},
        {"the maker note's size", "width=56 height=24 borders=2,4,22,52 jpeg=1 image=40,16", true, QRect(4, 2, 40, 16)},
        // 3720 / 2800 lies between 1.2 and 1.4, and 3620 is below 2752 x 4/3: 4:3 by the height.
        {"type 3 defaults", "nodata=1 width=3720 height=2800 borders=none model=DMC-FZ50", true, QRect(18, 18, 3620, 2715)},
        {"type 7 defaults, 3:2", "nodata=1 width=3000 height=2000 borders=none", true, QRect(8, 8, 2968, 1978)},
        {"type 6 defaults", "nodata=1 width=3000 height=1000 borders=none model=DMC-FZ8", true, QRect(4, 4, 2964, 992)},
        {"zero sizes", "nodata=1 width=0 height=0", false, {}},
        {"odd width of paired samples", "nodata=1 width=41 height=24 layout=words16", false, {}},
        {"image larger than the sensor", "width=56 height=24 borders=2,4,22,52 jpeg=1 image=60,16", false, {}},
        {"unknown camera", "width=56 height=24 model=DMC-NONE", false, {}},
    };
    QTemporaryDir dir;
    lumoratest::ExifTables tables;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("%1.rw2").arg(n++));
        ASSERT_TRUE(lumoratest::writeRawFixture(
            path, QString::fromLatin1(c.keys).split(u' ') + QStringList{QStringLiteral("iso=400"), QStringLiteral("wb=600,300,450")}));
        RW2Reader reader{MString(path)};
        const std::unique_ptr<ExifList> exif(reader.readExif());
        EXPECT_EQ(exif != nullptr, c.accepted);
        if (!exif)
            continue;
        EXPECT_EQ(reader.rawClipRect(), c.clip);
        EXPECT_EQ(reader.iso(), 400);
        EXPECT_FLOAT_EQ(reader.channelGains()[0], 2.0f);
        EXPECT_FLOAT_EQ(reader.channelGains()[1], 1.0f);
        EXPECT_FLOAT_EQ(reader.channelGains()[3], 1.5f);
        EXPECT_FLOAT_EQ(reader.oWbBlue(), 0.375f);
        bool found = false;
        EXPECT_EQ(exif->getInt(QStringLiteral("TIFFTAG_IMAGEWIDTH"), 0, found), c.clip.width());
        if (QString::fromLatin1(c.keys).contains(QStringLiteral("jpeg=1"))) {
            // Leading and trailing blanks of the lens name are dropped.
            EXPECT_EQ(exif->getString(QStringLiteral("EL_TIFFTAG_LENSID"), 0, found).qstring(),
                      QStringLiteral("LUMIX G VARIO 14-45/F3.5-5.6"));
            char *preview = nullptr;
            int length = 0;
            ASSERT_TRUE(reader.extractJpegPreview(&preview, &length));
            EXPECT_EQ(uchar(preview[0]), 0xFF);
            EXPECT_EQ(uchar(preview[1]), 0xD8);
            delete[] preview;
            char *thumb = nullptr;
            EXPECT_TRUE(reader.extractJpegThumb(&thumb, &length));
            delete[] thumb;
        }
        // A second read adds nothing: the maker data is parsed once.
        EXPECT_EQ(reader.parseMaker(exif.get()), 0);
    }
}

// An embedded JPEG whose count runs past the file gives no preview and no maker note; the file
// still opens with its borders.
TEST(PanasonicReaderTest, AnEmbeddedJpegPastTheFileIsIgnored)
{
    LUMORA_REQUIRE_RAW_WRITER();
    QTemporaryDir dir;
    lumoratest::ExifTables tables;
    const QString path = dir.filePath(QStringLiteral("j.rw2"));
    ASSERT_TRUE(lumoratest::writeRawFixture(path, {QStringLiteral("width=56"), QStringLiteral("height=24"),
                                                   QStringLiteral("borders=2,4,22,52"), QStringLiteral("jpeg=1"),
                                                   QStringLiteral("image=40,16")}));
    QByteArray bytes = lumoratest::readBytes(path);
    // Directory 0 at 8: the count of tag 46's entry becomes 2^31 - 1.
    const int entries = uchar(bytes[8]) | uchar(bytes[9]) << 8;
    bool patched = false;
    for (int i = 0; i < entries; ++i) {
        const int at = 10 + 12 * i;
        if ((uchar(bytes[at]) | uchar(bytes[at + 1]) << 8) == 46) {
            bytes.replace(at + 4, 4, QByteArray("\xFF\xFF\xFF\x7F", 4));
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    out.close();

    RW2Reader reader{MString(path)};
    const std::unique_ptr<ExifList> exif(reader.readExif());
    ASSERT_NE(exif, nullptr);
    EXPECT_EQ(reader.rawClipRect(), QRect(4, 2, 48, 20));
    char *preview = nullptr;
    int length = 0;
    EXPECT_FALSE(reader.extractJpegPreview(&preview, &length));
}

// Per sub type: noise-profile names, profiles, reference balances, presets and biases.
TEST(PanasonicReaderTest, SubTypesAsTable)
{
    struct Case
    {
        int type;
        const char *model;
        int iso;
        int subType;
        const char *quietrix;
        const char *profile;
        float referenceRed, referenceBlue;
        double bias;
    };
    const Case cases[] = {
        {7, "DMC-GF3", 100, 9, "panasonicgf1", "panasonicgf1.icc", 0.477358f, 0.319811f, -0.3},
        {7, "DMC-GH3", 12800, 23, "panasonicgh2", "panasonicgh3.icc", 0.559434f, 0.451887f, 0.7},
        {7, "DMC-GH3", 25600, 23, "panasonicgh2", "panasonicgh3.icc", 0.559434f, 0.451887f, 1.7},
        {7, "DMC-GH3", 200, 23, "panasonicgh2", "panasonicgh3.icc", 0.559434f, 0.451887f, -0.3},
        {7, "DMC-GF6", 100, 20, "", "panasonicgf5.icc", 0.620755f, 0.375472f, -0.3},
        {7, "DMC-G1", 100, 7, "panasonicg1", "panasonicg1.icc", 0.480989f, 0.392586f, -0.45},
        {7, "DMC-GH1", 100, 10, "panasonicgh1", "panasonicgh1.icc", 0.4223485f, 0.3806818f, -0.3},
        {7, "DMC-FZ150", 100, 17, "panasonicfz150", "panasonicfz150.icc", 0.412264f, 0.462264f, -0.6},
        {7, "DMC-LX7", 100, 24, "panasoniclx5", "panasoniclx7.icc", 0.462121f, 0.425189f, -0.45},
        {1, "DMC-FZ30", 100, 1, "panasonicfz30", "panasonicfz30.icc", 0.427083f, 0.390152f, -0.5},
        {2, "DMC-LX1", 100, 2, "panasoniclx1", "panasonicg1.icc", 0.4223485f, 0.3806818f, -0.3},
        {5, "DMC-L1", 100, 5, "panasonicl1", "panasonicl1.icc", 0.55038f, 0.354563f, -0.3},
        {8, "SOMETHING", 100, 8, "", "panasonicg1.icc", 0.4223485f, 0.3806818f, -0.3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.model) + " ISO " + std::to_string(c.iso));
        IdentityPanasonic reader{MString("/nowhere/x.rw2")};
        reader.setCamera(c.type, c.model, c.iso);
        EXPECT_EQ(reader.cameraSubType(), c.subType);
        EXPECT_EQ(reader.quietrixName().qstring(), QLatin1String(c.quietrix));
        EXPECT_EQ(reader.getCameraProfileNew(0).qstring(), QLatin1String(c.profile));
        float red = 0, green = 0, blue = 0;
        reader.getOWB(red, green, blue);
        EXPECT_FLOAT_EQ(red, c.referenceRed);
        EXPECT_FLOAT_EQ(green, 0.25f);
        EXPECT_FLOAT_EQ(blue, c.referenceBlue);
        EXPECT_DOUBLE_EQ(reader.exposureBias(), c.bias);
        EXPECT_EQ(reader.toneCurve(), 10);
    }

    // Presets come from the camera type's row: a GF3 (type 7) daylight, an LX1 (type 2).
    struct Preset
    {
        int type;
        int mode;
        float red, blue;
    };
    const Preset presets[] = {
        {7, 2, 0.498099f, 0.3612175f}, {2, 2, 0.4223485f, 0.3806818f}, {6, 0, 0.334601f, 0.5827f},
        {4, 5, 0.6406844f, 0.3403042f}, {9, 2, 0.25f, 0.25f},          {7, 6, 0.25f, 0.25f},
    };
    for (const Preset &p : presets) {
        SCOPED_TRACE(testing::Message() << "type " << p.type << " mode " << p.mode);
        IdentityPanasonic reader{MString("/nowhere/x.rw2")};
        reader.setCamera(p.type, "DMC-GF3");
        float red = 0, green = 0, blue = 0;
        reader.getWB(red, green, blue, p.mode);
        EXPECT_FLOAT_EQ(red, p.red);
        EXPECT_FLOAT_EQ(green, 0.25f);
        EXPECT_FLOAT_EQ(blue, p.blue);
    }
}

// The bit reader: a fresh counter takes block byte 15 whole, then 14; with the split 0x2008 the
// first byte read is the one stored at 0x2007.
TEST(PanasonicReaderTest, BitReaderReadsBlocksFromTheTopDown)
{
    for (const int split : {0, 0x2008}) {
        SCOPED_TRACE(split);
        QByteArray block(0x4000, '\0');
        block[15] = char(0xA5);
        block[14] = char(0x3C);
        const QByteArray stored = storedBlock(block, split);
        if (split) {
            EXPECT_EQ(uchar(stored[0x2007]), 0xA5);
        }
        IdentityPanasonic reader{MString("/nowhere/x.rw2")};
        reader.setLayout(14, 1, true, split);
        TBufferedPointer<unsigned char> data = lumoratest::byteBuffer(stored);
        EXPECT_EQ(reader.getBits(8, data), 0xA5);
        EXPECT_EQ(reader.getBits(4, data), 0x3);
        EXPECT_EQ(reader.getBits(4, data), 0xC);
    }
}

// Groups made bit by bit: zero codes, late loads at columns 12 and 13, the shift codes and a
// predictor that climbs past 4095.
TEST(PanasonicReaderTest, CompressedGroupsAsTable)
{
    struct Case
    {
        const char *name;
        std::function<void(GroupBits &)> write;
        std::vector<uint16_t> codes;
    };
    // Columns 0 to 11 with zero codes (and the shift codes before 2, 5, 8, 11) leave 0 and read
    // nothing more; 12 and 13 read four bits even after a zero code.
    const auto zerosThenLate = [](GroupBits &g) {
        for (int i = 0; i < 12; ++i) {
            if (i % 3 == 2)
                g.put(0, 2);
            g.put(0, 8);
        }
        g.put(0, 8);
        g.put(5, 4);
        g.put(0, 8);
        g.put(9, 4);
    };
    // Loads 4095 and 100 at columns 0 and 1; column 2 with shift code 2 (sh 2) and code 255
    // climbs to 4095 - 512 + 1020 = 4603, which ends at 4095; column 3 moves 100 by 128 - 128
    // with code 1: 100 - 512 < 0 keeps its low two bits (0), plus 1 x 4 = 4. Column 5 takes shift
    // code 3 (sh 4): 4 keeps its low four bits, plus 2 x 16 = 36.
    const auto climb = [](GroupBits &g) {
        g.put(0xFF, 8);
        g.put(0xF, 4);
        g.put(100 >> 4, 8);
        g.put(100 & 15, 4);
        g.put(2, 2);
        g.put(255, 8);
        g.put(1, 8);
        g.put(0, 8); // column 4: code 0 keeps 4603
        g.put(3, 2);
        g.put(2, 8);
        for (int i = 6; i < 14; ++i) {
            if (i % 3 == 2 && i < 12)
                g.put(0, 2);
            g.put(0, 8);
        }
    };
    const Case cases[] = {
        {"zero codes, late loads", zerosThenLate, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 9}},
        {"climb, clamp and shifts", climb, {4095, 100, 4095, 4, 4095, 36, 4095, 36, 4095, 36, 4095, 36, 4095, 36}},
    };
    for (const Case &c : cases) {
        for (const int split : {0, 0x2008}) {
            SCOPED_TRACE(testing::Message() << c.name << ", split " << split);
            GroupBits group;
            c.write(group);
            IdentityPanasonic reader{MString("/nowhere/x.rw2")};
            reader.setLayout(14, 1, true, split);
            EXPECT_EQ(decodeBlock(reader, storedBlock(group.bytes(), split)), c.codes);
        }
    }
}

// The uncompressed layouts: 0x12 0x34 0x56 give 0x412 and 0x563 with byte 15 of each 16 skipped;
// 0xFC 0xFF gives 0x3FFF.
TEST(PanasonicReaderTest, UncompressedLayoutsAsTable)
{
    // Twelve samples: 15 bytes, a pad byte, then 3 more bytes.
    QByteArray packed;
    for (int i = 0; i < 5; ++i)
        packed += QByteArray("\x12\x34\x56", 3);
    packed += char(0xEE);
    packed += QByteArray("\x12\x34\x56", 3);
    IdentityPanasonic twelve{MString("/nowhere/x.raw")};
    twelve.setLayout(12, 1, false, 0, 12);
    std::vector<uint16_t> expected;
    for (int i = 0; i < 6; ++i) {
        expected.push_back(0x412);
        expected.push_back(0x563);
    }
    EXPECT_EQ(decodeBlock(twelve, packed), expected);

    IdentityPanasonic sixteen{MString("/nowhere/x.rw2")};
    sixteen.setLayout(2, 1, false, 0, 16);
    TBufferedPointer<unsigned char> data = lumoratest::byteBuffer(QByteArray("\xFC\xFF\x00\x01", 4));
    TBufferedPointer<unsigned short> raster;
    PriorityTask task;
    int bits = 0;
    ASSERT_TRUE(sixteen.decompressRawData(raster, data, &bits, &task));
    EXPECT_EQ(lumoratest::rasterSamples(raster, 2, 1), (std::vector<uint16_t>{0x3FFF, 0x40}));
}

// Cancellation throws 1013 at the polled rows and frees the raster; an abort answers false.
TEST(PanasonicReaderTest, CancellationAndAbortAsTable)
{
    struct Case
    {
        const char *name;
        bool compressed;
        int height;
        bool throws;
    };
    const Case cases[] = {
        {"uncompressed, 255 rows: never polled", false, 255, false},
        {"uncompressed, 256 rows: polled at row 255", false, 256, true},
        {"compressed: polled at row 0", true, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IdentityPanasonic reader{MString("/nowhere/x.rw2")};
        reader.setLayout(14 * 2, c.height, c.compressed, 0, 16);
        TBufferedPointer<unsigned char> data = lumoratest::byteBuffer(QByteArray(28 * 2 * c.height, '\1'));
        TBufferedPointer<unsigned short> raster;
        PriorityTask task(-1);
        int bits = 0;
        if (c.throws) {
            lumoratest::expectCancelled([&] { reader.decompressRawData(raster, data, &bits, &task); }, raster);
        } else {
            EXPECT_TRUE(reader.decompressRawData(raster, data, &bits, &task));
        }
        reader.abort();
        PriorityTask running;
        EXPECT_FALSE(reader.decompressRawData(raster, data, &bits, &running));
        EXPECT_FALSE(reader.extractRawData(data));
    }
}

// A compressed input shorter than a block decodes with the missing bytes as 0.
TEST(PanasonicReaderTest, ShortCompressedInputReadsZeros)
{
    GroupBits group;
    group.put(0x10, 8);
    group.put(0x1, 4); // column 0: 0x101
    for (int i = 1; i < 14; ++i) {
        if (i % 3 == 2 && i < 12)
            group.put(0, 2);
        group.put(0, 8);
        if (i == 13)
            group.put(0, 4);
    }
    IdentityPanasonic reader{MString("/nowhere/x.rw2")};
    reader.setLayout(14, 2, true, 0);
    const std::vector<uint16_t> codes = decodeBlock(reader, group.bytes());
    ASSERT_EQ(codes.size(), 28u);
    EXPECT_EQ(codes[0], 0x101);
    EXPECT_EQ(std::count(codes.begin() + 14, codes.end(), 0), 14);
}
