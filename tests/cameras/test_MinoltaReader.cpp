/*
 * Feeds MinoltaReader hand-built, generated and real MRW files and checks the sizes, levels,
 * orientation and samples it reports. mrwBlock() and prd() build the block structure byte by byte,
 * so that a case can break a single field, while the raw writer supplies complete files with EXIF.
 * Tests on hand-built files call parseMaker(nullptr) directly; the others go through readExif()
 * and then setupFromExif(). For samples, extractRawData() first fills a byte buffer, which
 * decompressRawData() then turns into the raster.
 */
#include "MinoltaReader.h"

#include "CameraReaderFactory.h"
#include "CameraTestSupport.h"
#include "CWbLut.h"
#include "ExifList.h"
#include "LosslessTestSupport.h"
#include "MError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace {

class MinoltaReaderTest : public ::testing::Test
{
protected:
    lumoratest::ExifTables m_tables;
};

// Writes a 4-byte tag, the payload's length as a big-endian 32-bit number and the payload. The
// length leaves out the 8-byte header. The tags used here start with a zero byte, which would end
// a C string at once, so a fixed 4 bytes are copied and the caller must supply that many.
QByteArray mrwBlock(const char *tag, const QByteArray &payload)
{
    QByteArray block(8, '\0');
    memcpy(block.data(), tag, 4);
    qToBigEndian<quint32>(quint32(payload.size()), block.data() + 4);
    return block + payload;
}

// Fills a 24-byte size record: sensor height, sensor width, image height and image width as 16-bit
// big-endian numbers from byte 8, then the data size in byte 16. The other bytes stay zero. With
// its header the block is 32 bytes long.
QByteArray prd(int sensorHeight, int sensorWidth, int imageHeight, int imageWidth, int dataSize)
{
    QByteArray payload(24, '\0');
    qToBigEndian<quint16>(quint16(sensorHeight), payload.data() + 8);
    qToBigEndian<quint16>(quint16(sensorWidth), payload.data() + 10);
    qToBigEndian<quint16>(quint16(imageHeight), payload.data() + 12);
    qToBigEndian<quint16>(quint16(imageWidth), payload.data() + 14);
    payload[16] = char(dataSize);
    return mrwBlock("\0PRD", payload);
}

} // namespace

// The stripped DiMAGE A2 file: what exiftool reads of it.
TEST_F(MinoltaReaderTest, TheCorpusFileAgreesWithExiftool)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    const QString path = lumoratest::testImagesDir() + QStringLiteral("/raw/stripped/Minolta.mrw");
    const QJsonObject fact = lumoratest::exiftoolFacts(path);
    // A key that exiftool did not report reads as 0, not as an error.
    const auto number = [&](const char *key) { return fact[QLatin1String(key)].toDouble(); };

    CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString(path));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->qualName().qstring(), QLatin1String("MinoltaReader"));
    std::unique_ptr<CameraReader> reader(factory->factory(MString(path)));
    const std::unique_ptr<ExifList> exif(reader->readExif());
    ASSERT_NE(exif, nullptr);
    reader->setupFromExif(exif.get());
    auto *minolta = static_cast<MinoltaReader *>(reader.get());

    EXPECT_EQ(reader->model().qstring(), fact[QStringLiteral("IFD0:Model")].toString());
    EXPECT_EQ(reader->cameraType(), 2);
    EXPECT_EQ(reader->rawWidth(), int(number("MinoltaRaw:SensorWidth")));
    EXPECT_EQ(reader->rawHeight(), int(number("MinoltaRaw:SensorHeight")));
    EXPECT_EQ(minolta->dataSize(), int(number("MinoltaRaw:BitDepth")));
    const int width = int(number("MinoltaRaw:ImageWidth")), height = int(number("MinoltaRaw:ImageHeight"));
    // The image is centred on the sensor: half of each size difference lies before it.
    EXPECT_EQ(reader->rawClipRect(), QRect((reader->rawWidth() - width) / 2, (reader->rawHeight() - height) / 2, width, height));
    EXPECT_EQ(reader->iso(), int(number("ExifIFD:ISO")));
    EXPECT_EQ(reader->orientation(), int(number("IFD0:Orientation")));
    EXPECT_FLOAT_EQ(reader->channelGains()[0], float(number("Minolta:ColorBalanceRed")));
    EXPECT_FLOAT_EQ(reader->channelGains()[3], float(number("Minolta:ColorBalanceBlue")));
    EXPECT_FLOAT_EQ(reader->oWbRed(), float(number("Minolta:ColorBalanceRed")) / 4);
    EXPECT_EQ(reader->quietrixName().qstring(), QLatin1String("minoltaa1"));

    char *preview = nullptr;
    int length = 0;
    const bool havePreview = reader->extractJpegPreview(&preview, &length);
    // The caller owns the preview buffer. delete[] accepts null, so this also holds when no
    // preview was found.
    delete[] preview;
    EXPECT_TRUE(havePreview);
    EXPECT_EQ(length, int(number("Minolta:PreviewImageLength")));

    // The stripped file holds no raw data: the read fails cleanly.
    TBufferedPointer<unsigned char> data;
    EXPECT_FALSE(reader->extractRawData(data));
}

// Files the walk or the set-up refuse, and the margins of the clip.
TEST_F(MinoltaReaderTest, BlockWalkAndSizesAsTable)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        QByteArray file;
        bool accepted;
        QRect clip;
    };
    const QByteArray wbg = mrwBlock("\0WBG", QByteArray(12, '\1'));
    // Wraps children in an MRM block and rewrites its length as children.size() + extra, so the
    // stated length can disagree with the content. The 64 zero bytes keep the file longer than the
    // block: with extra = -8 the 32-byte PRD block is fully in the file, and only its parent's
    // stated 24 bytes fail to hold it.
    const auto mrm = [](const QByteArray &children, int extra = 0) {
        QByteArray block = mrwBlock("\0MRM", children);
        qToBigEndian<quint32>(quint32(children.size() + extra), block.data() + 4);
        return block + QByteArray(64, '\0');
    };
    // Margins are halved and rounded down: (3016 - 3007) / 2 = 4 and (21 - 16) / 2 = 2. Packed
    // rows need an even width, as two samples share three bytes and 3015 samples would end in half
    // a byte. The last case states 4 payload bytes, but the cut to 10 leaves 2.
    const Case cases[] = {
        {"even margins", mrm(prd(20, 3016, 16, 3008, 12) + wbg), true, QRect(4, 2, 3008, 16)},
        {"odd difference", mrm(prd(21, 3016, 16, 3007, 16) + wbg), true, QRect(4, 2, 3007, 16)},
        {"not MRM first", mrwBlock("\0PRD", QByteArray(24, '\0')), false, {}},
        {"zero sizes", mrm(prd(0, 0, 0, 0, 12)), false, {}},
        {"data size 14", mrm(prd(20, 3016, 16, 3008, 14)), false, {}},
        {"odd packed width", mrm(prd(20, 3015, 16, 3008, 12)), false, {}},
        {"image larger than sensor", mrm(prd(20, 3016, 24, 3008, 12)), false, {}},
        {"child past its parent", mrm(prd(20, 3016, 16, 3008, 12), -8), false, {}},
        {"MRM past the file", mrwBlock("\0MRM", QByteArray(4, '\0')).left(10), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("t.mrw"));
        QFile out(path);
        // The cases share one path, so the file must be emptied first, or a short case would keep
        // the end of a longer one.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.file);
        out.close();
        MinoltaReader reader{MString(path)};
        // Without a list no camera matches, so only the walk and the sizes are judged here.
        reader.parseMaker(nullptr);
        if (c.accepted) {
            EXPECT_EQ(reader.rawClipRect(), c.clip);
        } else {
            EXPECT_FALSE(reader.makerDataParsed());
            EXPECT_EQ(reader.readExif(), nullptr);
        }
    }
}

namespace {

// A reader whose levels make the table a plain 12-bit one.
class LevelledMinolta : public MinoltaReader
{
public:
    explicit LevelledMinolta(const MString &fileName) : MinoltaReader(fileName)
    {
        // Set after the base constructor has run, so these values replace its own. They match the
        // table.init(12, 0, 4095, ones) that the decode test compares with.
        m_blackLevel = 0;
        m_whiteLevel = 4095;
    }
};

} // namespace

// Known samples packed both ways decode to the table's values, in order.
TEST_F(MinoltaReaderTest, PackedAndWordSamplesDecodeInOrder)
{
    const QList<quint16> samples = {0x123, 0x456, 0x000, 0xFFF, 0x800, 0x001, 0x7FF, 0xABC};
    QByteArray packed, words;
    for (int i = 0; i < samples.size(); i += 2) {
        // 0x123, 0x456 -> 12 34 56
        packed.append(char(samples[i] >> 4)).append(char((samples[i] & 0xF) << 4 | samples[i + 1] >> 8)).append(char(samples[i + 1] & 0xFF));
    }
    EXPECT_EQ(packed.left(3), QByteArray("\x12\x34\x56", 3));
    // The 16-bit form is stored high byte first: 0x123 becomes 01 23.
    for (quint16 sample : samples)
        words.append(char(sample >> 8)).append(char(sample & 0xFF));
    const float ones[4] = {1, 1, 1, 1};
    CWbLut table;
    ASSERT_TRUE(table.init(12, 0, 4095, ones));

    QTemporaryDir dir;
    for (const auto &[dataSize, raw] : {std::pair{12, packed}, std::pair{16, words}}) {
        SCOPED_TRACE(dataSize);
        const QString path = dir.filePath(QStringLiteral("d%1.mrw").arg(dataSize));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Sensor and image are both 4 x 2, so there are no margins, and the samples start right
        // behind the MRM block: 12 bytes packed or 16 bytes as words.
        out.write(mrwBlock("\0MRM", prd(2, 4, 2, 4, dataSize)) + raw);
        out.close();
        LevelledMinolta reader{MString(path)};
        reader.parseMaker(nullptr);
        TBufferedPointer<unsigned char> data;
        ASSERT_TRUE(reader.extractRawData(data));
        TBufferedPointer<unsigned short> raster;
        lumoratest::PriorityTask task;
        int bits = 0;
        ASSERT_TRUE(reader.decompressRawData(raster, data, &bits, &task));
        // The depth is 12 for 16-bit words too: it describes the samples' range, not their
        // storage.
        EXPECT_EQ(bits, 12);
        for (int i = 0; i < samples.size(); ++i) {
            // seekSpan() must select the row before the cast yields a pointer to it. Sample 5 is
            // row 1, column 1.
            raster.seekSpan(std::size_t(i / 4));
            EXPECT_EQ(static_cast<unsigned short *>(raster)[i % 4], table.lookup(0, samples[i])) << i;
        }

        // An aborted reader reads and decodes nothing.
        reader.abort();
        // A separate buffer keeps the refused read away from data, which the decode call below is
        // still given.
        TBufferedPointer<unsigned char> again;
        EXPECT_FALSE(reader.extractRawData(again));
        EXPECT_FALSE(reader.decompressRawData(raster, data, &bits, &task));
    }
}

using IdentityMinolta = lumoratest::Identity12Reader<MinoltaReader>;

// Files from the independent writer decode to its codes and to what dcraw and LibRaw read; the
// high four bits of 16-bit words are not part of the sample (F1 23 gives 0x123). Their camera
// records carry the colour-filter pattern dcraw reports.
TEST_F(MinoltaReaderTest, WrittenFilesDecodeToTheirCodesAndAsDcrawAndLibRaw)
{
    LUMORA_REQUIRE_RAW_WRITER();
    struct Case
    {
        const char *name;
        // The model must be the second key: the last check takes keys[1] and drops the 6
        // characters of "model=" to get the name.
        QStringList keys;
        bool tools; // the tools keep the high bits of the words
    };
    const Case cases[] = {
        {"DiMAGE A2, 12-bit", {"layout=packed12", "model=DiMAGE A2", "pattern=random"}, true},
        {"DiMAGE A200, 12-bit", {"layout=packed12", "model=DiMAGE A200"}, true},
        {"DiMAGE 7Hi, 16-bit", {"layout=words16", "model=DiMAGE 7Hi", "pattern=random"}, true},
        {"DiMAGE 7Hi, 16-bit with high bits set", {"layout=words16", "model=DiMAGE 7Hi", "junk=1"}, false},
    };
    QTemporaryDir dir;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("%1.mrw").arg(n++));
        std::vector<uint16_t> expected;
        ASSERT_TRUE(lumoratest::writeRawFixture(
            path, QStringList{QStringLiteral("kind=mrw"), QStringLiteral("width=40"), QStringLiteral("height=24")} + c.keys,
            &expected));
        IdentityMinolta reader{MString(path)};
        const std::unique_ptr<ExifList> exif(reader.readExif());
        ASSERT_NE(exif, nullptr);
        reader.setupFromExif(exif.get());
        EXPECT_EQ(reader.dngCameraInfo().whiteLevel, reader.whiteLevel());
        reader.makeIdentity();
        // undoShift() brings the decoded raster back to 12-bit codes, the form in which the writer
        // reported expected.
        const std::vector<uint16_t> codes = lumoratest::undoShift(lumoratest::decodeRaster(reader), 12);
        EXPECT_TRUE(codes == expected);
        if (c.tools) {
            lumoratest::expectToolsRead(path, codes, true);
            const std::vector<uint8_t> pattern = lumoratest::dcrawFilterPattern(path);
            if (!pattern.empty()) {
                EXPECT_EQ(reader.dngCameraInfo().cfaPattern, pattern);
            }
        }
        EXPECT_EQ(reader.dngCameraInfo().uniqueCameraModel.qstring(),
                  QStringLiteral("Minolta Co., Ltd. ") + c.keys[1].mid(6));
    }
}

// The camera settings' rotation letter gives the orientation.
TEST_F(MinoltaReaderTest, OrientationFromTheCameraSettingsAsTable)
{
    LUMORA_REQUIRE_RAW_WRITER();
    // The numbers are EXIF orientations: 1 is upright, 6 needs a quarter turn clockwise for
    // display and 8 one counter-clockwise. X stands for a letter other than H, R and L and falls
    // back to 1.
    const std::pair<const char *, int> cases[] = {{"H", 1}, {"R", 8}, {"L", 6}, {"X", 1}};
    QTemporaryDir dir;
    for (const auto &[letter, orientation] : cases) {
        SCOPED_TRACE(letter);
        const QString path = dir.filePath(QStringLiteral("%1.mrw").arg(QLatin1String(letter)));
        ASSERT_TRUE(lumoratest::writeRawFixture(path, {QStringLiteral("kind=mrw"), QStringLiteral("rotation=") + QLatin1String(letter)}));
        MinoltaReader reader{MString(path)};
        const std::unique_ptr<ExifList> exif(reader.readExif());
        ASSERT_NE(exif, nullptr);
        reader.setupFromExif(exif.get());
        EXPECT_EQ(reader.orientation(), orientation);
        EXPECT_EQ(reader.dngCameraInfo().orientation, orientation);
    }
}

// A negative priority stops the decode at row 255 (not before), with error 1013 and the raster
// released.
TEST_F(MinoltaReaderTest, CancellationAtTheStatedRowsAsTable)
{
    struct Case
    {
        int dataSize;
        int rows;
        bool throws;
    };
    // Rows count from 0: 255 rows end at row 254 and finish despite the negative priority, while
    // 256 rows include row 255 and are stopped there. Each format has both cases, which pins the
    // check to that row.
    const Case cases[] = {{12, 255, false}, {12, 256, true}, {16, 255, false}, {16, 256, true}};
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dataSize << "-bit, " << c.rows << " rows");
        const QString path = dir.filePath(QStringLiteral("c.mrw"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Four samples a row make whole bytes in both formats: 256 rows take 256 * 4 * 12 / 8 =
        // 1536 bytes packed and 2048 as words.
        out.write(mrwBlock("\0MRM", prd(c.rows, 4, c.rows, 4, c.dataSize)) + QByteArray(c.rows * 4 * c.dataSize / 8, '\x11'));
        out.close();
        LevelledMinolta reader{MString(path)};
        reader.parseMaker(nullptr);
        TBufferedPointer<unsigned char> data;
        ASSERT_TRUE(reader.extractRawData(data));
        TBufferedPointer<unsigned short> raster;
        // The priority is negative from the start, so the first row at which the decode looks at
        // it decides where it stops.
        lumoratest::PriorityTask task(-1);
        int bits = 0;
        if (!c.throws) {
            EXPECT_TRUE(reader.decompressRawData(raster, data, &bits, &task));
            continue;
        }
        lumoratest::expectCancelled([&] { reader.decompressRawData(raster, data, &bits, &task); }, raster);
    }
}
