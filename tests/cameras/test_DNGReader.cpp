/*
 * Checks the DNG reader against independent tools (exiftool, dcraw, LibRaw, a Python reference
 * script) and against DNGs the tests encode themselves, whose samples are known. A typical test
 * puts a DNG into the fixture's temporary folder, opens a reader on it and compares its tags, its
 * refusal reason or its decoded raster. The refusal tests start from a good encoded file and patch
 * or damage a few bytes, so the outcome can be traced to that change. Comparisons of raw codes
 * open the file with a subclass whose table is the identity, while the test of black levels and
 * gains uses the reader's own table. Rasters are decoded both from extracted data and straight
 * from the file, since the two paths must agree.
 */
#include "DNGReader.h"

#include "CameraReaderFactory.h"
#include "CameraTestSupport.h"
#include "DngMatrixProfile.h"
#include "DngStructure.h"
#include "ExifList.h"
#include "LosslessTestSupport.h"
#include "MError.h"
#include "MessageCapture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <lcms2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <numeric>
#include <mutex>

namespace {

using lumoratest::PriorityTask;

// A DNG reader whose table is the identity: black 0, white 2^bits - 1, gains 1.
class IdentityDngReader : public DNGReader
{
public:
    using DNGReader::DNGReader;

protected:
    // Takes the place of the table built from the file's own levels and gains, so that decoded
    // values can be compared with the stored codes. The white follows the depth passed in: (1 <<
    // 12) - 1 = 4095 for 12 bits, 16383 for 14. The tests on encoded files still pass the raster
    // through undoShift() with the same depth before they compare.
    void buildWbLut(int dataBits) override
    {
        const unsigned int black[4] = {0, 0, 0, 0};
        const float gains[4] = {1, 1, 1, 1};
        m_wbLut.init(dataBits, black, (1 << dataBits) - 1, gains, CWbLut::Switches());
    }
};

// QRect's bottom() and right() are the last row and column inside the area, hence the <= in both
// loops. QRect(4, 2, 144, 98) on a raster 150 wide takes rows 2 to 99 and columns 4 to 147,
// starting at index 2 * 150 + 4 = 304. Nothing is clipped, so the area must lie inside the raster
// and width must be the raster's full row length.
std::vector<uint16_t> crop(const std::vector<uint16_t> &raster, int width, const QRect &area)
{
    std::vector<uint16_t> out;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            out.push_back(raster[std::size_t(y) * std::size_t(width) + std::size_t(x)]);
    return out;
}

// exiftool's JSON has a lone value as a number and a list as one string with spaces, and both
// become a vector here. A tag the file lacks looks up as an undefined value, whose toString() is
// empty, so the result is empty too; callers test for that to put in the tag's default.
std::vector<double> numbersOf(const QJsonValue &value)
{
    if (value.isDouble())
        return {value.toDouble()};
    std::vector<double> out;
    for (const QString &part : value.toString().split(u' ', Qt::SkipEmptyParts))
        out.push_back(part.toDouble());
    return out;
}

QJsonObject exiftoolOf(const QString &path)
{
    // -n asks for plain numbers instead of descriptions, -G1 puts the directory before each name
    // (IFD0:Make), and -a keeps tags that occur more than once. The output is an array with one
    // object per file, so the first is this file's. Output that does not parse ends as an empty
    // object, in which lookups find nothing.
    return QJsonDocument::fromJson(lumoratest::runTool(QStringLiteral("exiftool"),
                                                       {QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-G1"),
                                                        QStringLiteral("-a"), path}))
        .array()
        .first()
        .toObject();
}

// What dcraw -D -4 reads of a file (its active area, unscaled), with its size.
std::vector<uint16_t> dcrawRaster(const QString &path, int &width, int &height)
{
    // -t 0 keeps dcraw from turning the picture by the file's orientation, which would break the
    // comparison sample by sample. -c sends the PGM to standard output, where runTool() picks it
    // up. Width and height are filled in from that PGM.
    return lumoratest::pgmSamples(lumoratest::runTool(QStringLiteral("dcraw"), {QStringLiteral("-D"), QStringLiteral("-4"),
                                                                                QStringLiteral("-t"), QStringLiteral("0"),
                                                                                QStringLiteral("-c"), path}),
                                  width, height);
}

// The channel (0 red, 1 green on red rows, 2 green on blue rows, 3 blue) of a pattern cell.
int channelOfCell(const std::vector<double> &pattern, int row, int column)
{
    // The pattern holds its four cells row by row, so cell (1, 0) is element 1 * 2 + 0 = 2. Its
    // codes are 0 red, 1 green and 2 blue, which are not the channel numbers returned.
    const int colour = int(pattern[std::size_t(row * 2 + column)]);
    // The two greens are told apart by their neighbour in the same row. In the pattern 0 1 1 2,
    // cell (0, 1) searches elements 0 and 1, finds the red and gives channel 1; cell (1, 0)
    // searches elements 2 and 3, finds no red and gives 2.
    if (colour == 1)
        return std::find(pattern.begin() + row * 2, pattern.begin() + row * 2 + 2, 0.0) != pattern.begin() + row * 2 + 2 ? 1 : 2;
    return colour == 0 ? 0 : 3;
}

// The type of the MError the call throws; -1 when it returns.
template <typename Call>
int thrownType(Call &&call)
{
    // Only an MError is turned into a number. Another exception passes through to gtest and fails
    // the test there, so it cannot be mistaken for a normal return.
    try {
        call();
    } catch (const MError &error) {
        return int(error.type());
    }
    return -1;
}

// gtest makes a new fixture object for each test, so the folder starts empty and is removed at the
// end. File names may therefore repeat between tests, but nothing may rely on a file another test
// wrote.
class DngReaderTest : public ::testing::Test
{
protected:
    lumoratest::ExifTables m_tables;
    QTemporaryDir m_dir;

    // The encoder's DNG at a path of the test's folder.
    QString scriptDng(const QString &name, const QStringList &keys, std::vector<uint16_t> *raster = nullptr)
    {
        // An empty string stands for a failed encoding, which is why the tests assert on the path
        // before they open it. A raster that is not null goes to the encoder and comes back with
        // the samples the decoded file has to match.
        const QString path = m_dir.filePath(name);
        return lumoratest::encodeDng(path, keys, raster) ? path : QString();
    }
};

// --- Metadata

TEST_F(DngReaderTest, MetadataEqualsExiftool)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    LUMORA_REQUIRE_ENCODER();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not found";
    const QString images = lumoratest::testImagesDir() + QStringLiteral("/raw/");
    const QStringList files = {
        images + QStringLiteral("MagicLantern_Canon550D_colorchart.dng"),
        images + QStringLiteral("ACR_lossy_Canon_EOS_6D.dng"),
        images + QStringLiteral("unsupported/GoPro_HERO7_GOPR8508.GPR"),
        images + QStringLiteral("stripped/DNG.dng"),
        scriptDng(QStringLiteral("tiles.dng"), {QStringLiteral("width=96"), QStringLiteral("height=64"),
                                                QStringLiteral("bits=12"), QStringLiteral("layout=tiles"),
                                                QStringLiteral("tile=32")}),
    };
    // The test creates no file called x.dng, so the factory has only the name to go by.
    EXPECT_EQ(CameraReaderFactory::factoryForFile(MString("x.dng"))->qualName().qstring(), QStringLiteral("DNGReader"));
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        const QJsonObject tags = exiftoolOf(path);
        // The raw image's directory: the first whose SubfileType is 0.
        QString raw;
        // The presence of the tag is tested before its value because an absent tag also reads as 0
        // and would pass for the raw image. With a preview in IFD0 (SubfileType 1) and the raw
        // image in SubIFD (SubfileType 0), the prefix becomes "SubIFD:" and the later lookups of
        // sizes and levels use it.
        for (const char *group : {"IFD0", "SubIFD", "SubIFD1", "SubIFD2"})
            if (tags.contains(QLatin1String(group) + QStringLiteral(":SubfileType")) &&
                tags.value(QLatin1String(group) + QStringLiteral(":SubfileType")).toInt() == 0) {
                raw = QLatin1String(group) + u':';
                break;
            }
        ASSERT_FALSE(raw.isEmpty());
        const auto reader = lumoratest::openReader<DNGReader>(path);
        EXPECT_EQ(reader->make().qstring(), tags.value(QStringLiteral("IFD0:Make")).toString());
        EXPECT_EQ(reader->model().qstring(), tags.value(QStringLiteral("IFD0:Model")).toString());
        EXPECT_EQ(reader->orientation(), tags.value(QStringLiteral("IFD0:Orientation")).toInt());
        EXPECT_EQ(reader->dngCameraInfo().uniqueCameraModel.qstring(), tags.value(QStringLiteral("IFD0:UniqueCameraModel")).toString());
        const int width = tags.value(raw + QStringLiteral("ImageWidth")).toInt();
        const int height = tags.value(raw + QStringLiteral("ImageHeight")).toInt();
        EXPECT_EQ(reader->rawWidth(), width);
        EXPECT_EQ(reader->rawHeight(), height);

        // The clip: the default crop inside the active area.
        std::vector<double> area = numbersOf(tags.value(raw + QStringLiteral("ActiveArea")));
        if (area.empty())
            area = {0, 0, double(height), double(width)};
        std::vector<double> origin = numbersOf(tags.value(raw + QStringLiteral("DefaultCropOrigin")));
        std::vector<double> size = numbersOf(tags.value(raw + QStringLiteral("DefaultCropSize")));
        if (origin.empty())
            origin = {0, 0};
        if (size.empty())
            size = {area[3] - area[1], area[2] - area[0]};
        // The crop origin counts from the active area's corner and gives the horizontal offset
        // first, while the area gives its top first; hence the crossed indices. An active area
        // from row 2 and column 4 with a crop origin of 0, 0 yields a clip whose x is 4 and y is
        // 2.
        EXPECT_EQ(reader->rawClipRect(), QRect(int(area[1] + origin[0]), int(area[0] + origin[1]), int(size[0]), int(size[1])));

        const std::vector<double> white = numbersOf(tags.value(raw + QStringLiteral("WhiteLevel")));
        EXPECT_EQ(reader->whiteLevel(), int(white.at(0)));
        const std::vector<double> neutral = numbersOf(tags.value(QStringLiteral("IFD0:AsShotNeutral")));
        ASSERT_EQ(neutral.size(), 3u);
        // The neutral is the camera's response to a neutral object, so a channel's gain is the
        // green neutral divided by its own, and the reader keeps a quarter of that. For the
        // neutral 0.5, 1, 0.625, red is 1 / 0.5 / 4 = 0.5, blue is 1 / 0.625 / 4 = 0.4 and green
        // is 0.25.
        EXPECT_NEAR(reader->oWbRed(), neutral[1] / neutral[0] / 4, 1e-5);
        EXPECT_NEAR(reader->oWbBlue(), neutral[1] / neutral[2] / 4, 1e-5);
        EXPECT_FLOAT_EQ(reader->oWbGreen(), 0.25f);
        const std::vector<double> matrix = numbersOf(tags.value(QStringLiteral("IFD0:ColorMatrix1")));
        ASSERT_EQ(reader->dngCameraInfo().colorMatrix1.size(), matrix.size());
        for (std::size_t i = 0; i < matrix.size(); ++i)
            EXPECT_NEAR(reader->dngCameraInfo().colorMatrix1[i], matrix[i], 1e-4);
        // The calibrations and analog balance (the lossy DNG's and the 350D's are plausible,
        // their signatures equal or absent); absent ones are the identity and 1, 1, 1.
        for (const auto &[tag, values] : {std::pair{"IFD0:CameraCalibration1", &reader->dngCameraInfo().cameraCalibration1},
                                          std::pair{"IFD0:CameraCalibration2", &reader->dngCameraInfo().cameraCalibration2}}) {
            SCOPED_TRACE(tag);
            const std::vector<double> theirs = numbersOf(tags.value(QLatin1String(tag)));
            // The reader represents an absent calibration by an empty vector rather than by nine
            // identity entries, and an absent tag is empty on exiftool's side too. The sizes then
            // agree at 0 and the loop has nothing to compare. The assertion also keeps the index
            // in range when they differ.
            ASSERT_EQ(values->size(), theirs.size());
            for (std::size_t i = 0; i < theirs.size(); ++i)
                EXPECT_NEAR((*values)[i], theirs[i], 1e-6);
        }
        std::vector<double> balance = numbersOf(tags.value(QStringLiteral("IFD0:AnalogBalance")));
        if (balance.empty())
            balance = {1, 1, 1};
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(reader->dngCameraInfo().analogBalance[c], balance.at(c), 1e-6);

        // The colour filter and the black level of each channel, both counting from the active area.
        const std::vector<double> pattern = numbersOf(tags.value(raw + QStringLiteral("CFAPattern2")));
        // The code below treats the pattern as two rows of two cells, so a file that reports no
        // such pattern leaves after its general tags are checked.
        if (pattern.size() != 4)
            continue; // linear raw
        EXPECT_EQ(reader->dngCameraInfo().cfaPattern, std::vector<uint8_t>(pattern.begin(), pattern.end()));
        const std::vector<double> blacks = numbersOf(tags.value(raw + QStringLiteral("BlackLevel")));
        std::vector<double> repeat = numbersOf(tags.value(raw + QStringLiteral("BlackLevelRepeatDim")));
        if (repeat.size() != 2)
            repeat = {1, 1};
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column) {
                SCOPED_TRACE(testing::Message() << "cell " << row << ", " << column);
                const int channel = channelOfCell(pattern, row, column);
                // BlackLevel is a small table of repeat[0] rows by repeat[1] columns that tiles
                // the active area. With 2 x 2, cell (1, 1) reads 1 % 2 * 2 + 1 % 2 = element 3;
                // with the default 1 x 1 the four cells all read element 0.
                const std::size_t at = std::size_t(row % int(repeat[0]) * int(repeat[1]) + column % int(repeat[1]));
                EXPECT_EQ(reader->channelBlacks()[channel], unsigned(std::lround(blacks.at(at))));
                // The cell's raster parity, and the phase the reader gives it.
                const int y = int(area[0]) + row, x = int(area[1]) + column;
                // gry() and grx() are the row and column parity of the green that shares a row
                // with red. For a pattern R G / G B whose area starts at row 2, column 4, that
                // green is at (2, 5), so gry() must be 0 and grx() 1. Parities count from the
                // raster's corner, so an active area with an odd origin swaps them.
                const bool redRow = (y & 1) == reader->gry();
                const bool greenColumn = (x & 1) == reader->grx();
                // Two parities settle the channel: on a red row the green column is channel 1 and
                // the other is red, 0. On a blue row the same column holds blue, 3, and the other
                // the second green, 2.
                EXPECT_EQ(channel, redRow ? (greenColumn ? 1 : 0) : (greenColumn ? 3 : 2));
            }
    }
}

// A compression the reader cannot decode must not stop the file from opening. Make and preview are
// served as usual; the refusal comes from extractRawData() and decompressRawData(), which return
// false, log the reason and leave the raster empty.
TEST_F(DngReaderTest, UnsupportedDngsGiveMetadataPreviewAndARefusal)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not found";
    struct Case
    {
        const char *file;
        const char *reason;
        const char *preview; // exiftool's tag of the largest preview, or none
    };
    const Case cases[] = {
        {"raw/ACR_lossy_Canon_EOS_6D.dng", "compression 34892 (lossy JPEG)", "SubIFD1:PreviewImage"},
        {"raw/unsupported/GoPro_HERO7_GOPR8508.GPR", "compression 9 (VC-5)", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = lumoratest::testImagesDir() + u'/' + QLatin1String(c.file);
        const auto reader = lumoratest::openReader<DNGReader>(path);
        EXPECT_FALSE(reader->make().qstring().isEmpty());
        EXPECT_EQ(reader->unsupportedReason(), QLatin1String(c.reason));
        char *preview = nullptr;
        int length = 0;
        if (c.preview) {
            ASSERT_TRUE(reader->extractJpegPreview(&preview, &length));
            // With -b exiftool writes the tag's bytes unchanged, so the preview must equal them
            // byte for byte and not just be a readable JPEG of the same picture.
            const QByteArray expected =
                lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-b"), QLatin1Char('-') + QLatin1String(c.preview), path});
            EXPECT_EQ(QByteArray(preview, length), expected);
            // A successful call hands the buffer to the caller, who releases it with the array
            // form of delete.
            delete[] preview;
        } else {
            EXPECT_FALSE(reader->extractJpegPreview(&preview, &length));
        }
        lumoratest::MessageCapture log;
        TBufferedPointer<unsigned char> data;
        TBufferedPointer<unsigned short> raster;
        PriorityTask task;
        EXPECT_FALSE(reader->extractRawData(data));
        // Called although the extraction before it failed: it has to refuse by itself and not
        // depend on the caller having stopped.
        EXPECT_FALSE(reader->decompressRawData(raster, data, nullptr, &task));
        EXPECT_TRUE(log.contains(QStringLiteral("Unsupported DNG: ") + QLatin1String(c.reason)));
        EXPECT_EQ(raster.size(), 0u);
    }
}

// Sets the value of a one-value entry of IFD0 (a SHORT or a LONG, or four bytes) in a
// little-endian file; false when IFD0 lacks the tag.
bool patchEntry(QByteArray &file, unsigned short tag, quint32 value)
{
    // Reads 16 bits with the low byte first. The casts to uchar matter because a plain char above
    // 0x7F may be negative and would spill ones into the upper bits when combined.
    const auto word = [&](qsizetype at) { return quint32(uchar(file[at]) | uchar(file[at + 1]) << 8); };
    // The TIFF header holds the offset of the first directory in bytes 4 to 7. It is put together
    // from two 16-bit words: the bytes 08 00 00 00 give 8 | 0 << 16 = 8.
    const qsizetype ifd = qsizetype(word(4) | word(6) << 16);
    for (quint32 i = 0; i < word(ifd); ++i) {
        // A directory is a 16-bit count followed by entries of 12 bytes: tag at byte 0, type at 2,
        // number of values at 4, value at 8. The entry with i = 2 thus starts 2 + 24 = 26 bytes
        // into the directory.
        const qsizetype entry = ifd + 2 + qsizetype(i) * 12;
        if (word(entry) != tag)
            continue;
        // Four bytes are written whatever the entry's type, which stays as it is. A SHORT uses
        // only the first two: 34892 is 0x884C and is stored as 4C 88 00 00. Where the data do not
        // fit in four bytes, this field holds an offset and patching it would redirect the entry,
        // so only entries with their value in place may be patched.
        for (int k = 0; k < 4; ++k)
            file[entry + 8 + k] = char(value >> (8 * k));
        return true;
    }
    return false;
}

TEST_F(DngReaderTest, RawDataOtherThanABayerMosaicIsRefusedWithItsReason)
{
    LUMORA_REQUIRE_ENCODER();
    const QString path = scriptDng(QStringLiteral("strip.dng"), {QStringLiteral("width=32"), QStringLiteral("height=16"),
                                                                 QStringLiteral("bits=12"), QStringLiteral("layout=strip")});
    ASSERT_FALSE(path.isEmpty());
    const QByteArray good = lumoratest::readBytes(path);
    struct Case
    {
        unsigned short tag;
        quint32 value;
        const char *reason;
    };
    // Each row changes one entry of a file that is otherwise a plain Bayer strip, so the reason
    // must name that entry. The filter value 0x01010100 is stored low byte first as 00 01 01 01,
    // one red and three greens, which no Bayer pattern has. A DNGVersion of four zero bytes counts
    // as none.
    const Case cases[] = {
        {259, 8, "compression 8 (deflate)"},
        {259, 9, "compression 9 (VC-5)"},
        {259, 34892, "compression 34892 (lossy JPEG)"},
        {262, 34892, "photometric interpretation 34892 (LinearRaw)"},
        {277, 3, "3 samples per pixel"},
        {33422, 0x01010100, "a colour filter other than a 2 x 2 Bayer pattern"},
        {50706, 0, "no DNGVersion"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        // Patches a copy, so that the changes of one case do not carry over into the next.
        QByteArray file = good;
        ASSERT_TRUE(patchEntry(file, c.tag, c.value));
        const QString patched = m_dir.filePath(QStringLiteral("patched.dng"));
        lumoratest::writeBytes(patched, file);
        const auto reader = lumoratest::openReader<DNGReader>(patched);
        EXPECT_EQ(reader->unsupportedReason(), QLatin1String(c.reason));
        EXPECT_TRUE(lumoratest::decodeRaster(*reader).empty());
    }
}

// --- Declarations the data cannot fill

TEST_F(DngReaderTest, SegmentsThatCannotFillTheRasterAreRefusedBeforeItIsAllocated)
{
    LUMORA_REQUIRE_ENCODER();
    const QString path = scriptDng(QStringLiteral("strip.dng"), {QStringLiteral("width=32"), QStringLiteral("height=16"),
                                                                 QStringLiteral("bits=12"), QStringLiteral("layout=strip")});
    ASSERT_FALSE(path.isEmpty());
    const QByteArray good = lumoratest::readBytes(path);
    struct Case
    {
        const char *name;
        std::vector<std::pair<unsigned short, quint32>> patches;
        const char *reason; // the start of the structure's refusal; empty: the decoder refuses
        bool huge;          // checked again in a child under a memory limit
    };
    // At 16 bits the first raster needs 65535 * 65535 * 2 bytes, over 8 GB, which the small strip
    // cannot hold. In the second, 65535 rows at 48 per strip need 1366 strips, as 1365 cover only
    // 65520. Doubling the height to 32 needs a second strip of 16 rows. In the last case one strip
    // of 32 rows is the right count, so the structure passes and only the JPEG frame of 16 rows
    // gives it away.
    const Case cases[] = {
        {"uncompressed 65535 x 65535 in one small strip",
         {{259, 1}, {258, 16}, {256, 65535}, {257, 65535}, {278, 65535}},
         "strip or tile 0 holds",
         true},
        {"lossless 65535 x 65535 with one strip of 48 rows",
         {{256, 65535}, {257, 65535}, {278, 48}},
         "1 strips or tiles for a raster that needs 1366",
         true},
        {"a raster taller than its one strip", {{257, 32}}, "1 strips or tiles for a raster that needs 2", false},
        {"a frame of 16 rows in a strip of 32", {{257, 32}, {278, 32}}, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray file = good;
        for (const auto &[tag, value] : c.patches)
            ASSERT_TRUE(patchEntry(file, tag, value));
        // c refers to an element of the array itself, so the difference of addresses is the index
        // of the case: 0.dng, 1.dng and so on. Iterating over copies would break this.
        const QString hostile = m_dir.filePath(QStringLiteral("%1.dng").arg(&c - cases));
        lumoratest::writeBytes(hostile, file);
        lumoratest::MessageCapture log;
        const auto reader = lumoratest::openReader<DNGReader>(hostile);
        const QString reason = reader->unsupportedReason();
        // A case without a reason expects the structure to be accepted, so the text must be empty
        // here and the raster is refused only later, while decoding.
        EXPECT_TRUE(*c.reason ? reason.startsWith(QLatin1String(c.reason)) : reason.isEmpty()) << reason.toStdString();
        EXPECT_TRUE(lumoratest::decodeRaster(*reader).empty());
        if (!*c.reason) {
            EXPECT_TRUE(log.contains(QStringLiteral("does not fill its 32 x 32 window")));
        }
        if (c.huge)
            lumoratest::expectRefusedWithinMemory(hostile);
    }
}

// Sizes near INT_MAX and negative offsets (SLONG entries) are refused, not computed with.
TEST_F(DngReaderTest, ExtremeSizesAndNegativeOffsetsAreRefused)
{
    LUMORA_REQUIRE_ENCODER();
    const QString path = scriptDng(QStringLiteral("extreme.dng"), {QStringLiteral("width=32"), QStringLiteral("height=16"),
                                                                   QStringLiteral("bits=12"), QStringLiteral("layout=strip")});
    ASSERT_FALSE(path.isEmpty());
    const QByteArray good = lumoratest::readBytes(path);
    // Makes an IFD0 entry a signed LONG (SLONG) of the value.
    const auto makeSigned = [](QByteArray &file, unsigned short tag, qint32 value) {
        const auto word = [&](qsizetype at) { return quint32(uchar(file[at]) | uchar(file[at + 1]) << 8); };
        const qsizetype ifd = qsizetype(word(4) | word(6) << 16);
        for (quint32 i = 0; i < word(ifd); ++i) {
            const qsizetype entry = ifd + 2 + qsizetype(i) * 12;
            if (word(entry) != tag)
                continue;
            // Same walk as patchEntry(), but the type is rewritten as well: 9 is TIFF's SLONG, low
            // byte first. Under the unsigned type the four bytes of -8, F8 FF FF FF, would read as
            // 4294967288 and the case would test a huge offset instead of a negative one.
            file[entry + 2] = 9;
            file[entry + 3] = 0;
            for (int k = 0; k < 4; ++k)
                file[entry + 8 + k] = char(quint32(value) >> (8 * k));
            return true;
        }
        return false;
    };
    struct Case
    {
        const char *name;
        unsigned short tag;
        qint32 value;
        bool asSigned;
        const char *reason; // empty: decodes
    };
    // Widths at INT_MAX and just below it are where adding to or rounding up an int would
    // overflow. The same number as RowsPerStrip is harmless: a strip may declare more rows than
    // the image has, so the 16 rows lie in one strip and the file has to decode.
    const Case cases[] = {
        {"ImageWidth INT_MAX", 256, INT_MAX, false, "a raw image of 2147483647 x 16"},
        {"ImageWidth INT_MAX - 1", 256, INT_MAX - 1, false, "a raw image of 2147483646 x 16"},
        {"RowsPerStrip INT_MAX", 278, INT_MAX, false, ""},
        {"a negative strip offset", 273, -8, true, "no raw data"},
        {"a negative strip length", 279, -100, true, "no raw data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray file = good;
        ASSERT_TRUE(c.asSigned ? makeSigned(file, c.tag, c.value) : patchEntry(file, c.tag, quint32(c.value)));
        const QString patched = m_dir.filePath(QStringLiteral("patched.dng"));
        lumoratest::writeBytes(patched, file);
        lumoratest::MessageCapture quiet;
        const auto reader = lumoratest::openReader<DNGReader>(patched);
        EXPECT_EQ(reader->unsupportedReason(), QLatin1String(c.reason));
        // Ties the two outcomes together: the raster is empty exactly when the case names a
        // reason, so the RowsPerStrip case must also deliver samples.
        EXPECT_EQ(lumoratest::decodeRaster(*reader).empty(), *c.reason != 0);
    }
}

TEST_F(DngReaderTest, TheLinearizationTableMapsTheCodesAsDcrawReadsThem)
{
    LUMORA_REQUIRE_ENCODER();
    std::vector<uint16_t> codes;
    const QString path = scriptDng(QStringLiteral("curve.dng"),
                                   {QStringLiteral("width=150"), QStringLiteral("height=100"), QStringLiteral("bits=12"),
                                    QStringLiteral("layout=strip"), QStringLiteral("linearization=curve")},
                                   &codes);
    ASSERT_FALSE(path.isEmpty());
    const std::vector<uint16_t> table = lumoratest::samplesOf(lumoratest::readBytes(path + QStringLiteral(".lin")));
    // 12-bit codes run from 0 to 4095, so a table of 4096 entries has one for each and the lookup
    // table[code] stays in range.
    ASSERT_EQ(table.size(), 4096u);
    // With the identity table the linearization is the only mapping of values left in the reader,
    // apart from the shift undone afterwards.
    const auto reader = lumoratest::openReader<IdentityDngReader>(path);
    EXPECT_TRUE(reader->unsupportedReason().isEmpty());
    // Without WhiteLevel the table's last value is the white level.
    EXPECT_EQ(reader->whiteLevel(), table.back());
    std::vector<uint16_t> expected;
    for (uint16_t code : codes)
        expected.push_back(table[code]);
    const std::vector<uint16_t> raster = lumoratest::undoShift(lumoratest::decodeRaster(*reader), 12);
    EXPECT_TRUE(raster == expected);
    if (lumoratest::haveTool(QStringLiteral("dcraw"))) {
        int width = 0, height = 0;
        const std::vector<uint16_t> dcraw = dcrawRaster(path, width, height);
        // dcraw returns only the active area, so the same window is cut from the full raster: 150
        // columns less 4 at the left and 2 at the right make 144, and 100 rows less the top 2 make
        // 98.
        EXPECT_TRUE(dcraw == crop(raster, 150, QRect(4, 2, 144, 98)));
    }

    const QString malformed = scriptDng(QStringLiteral("malformed.dng"),
                                        {QStringLiteral("width=32"), QStringLiteral("height=16"), QStringLiteral("bits=12"),
                                         QStringLiteral("linearization=malformed")});
    ASSERT_FALSE(malformed.isEmpty());
    lumoratest::MessageCapture log;
    const auto refused = lumoratest::openReader<DNGReader>(malformed);
    EXPECT_EQ(refused->unsupportedReason(), QStringLiteral("a malformed LinearizationTable"));
    EXPECT_TRUE(lumoratest::decodeRaster(*refused).empty());
}

// --- Raw data

TEST_F(DngReaderTest, TheMagicLanternDngEqualsDcrawAndLibRaw)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    // Works on a copy because unprocessed_raw writes its .pgm next to the file it reads; run on
    // the original, it would leave that output in the folder of test images.
    const QString path = m_dir.filePath(QStringLiteral("colorchart.dng"));
    ASSERT_TRUE(QFile::copy(lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng"), path));
    const auto reader = lumoratest::openReader<IdentityDngReader>(path);
    const std::vector<uint16_t> raster = lumoratest::decodeRaster(*reader);
    ASSERT_EQ(raster.size(), std::size_t(1888 * 1182));

    // dcraw -D -4 writes the active area as a 16-bit PGM.
    const QRect active(152, 26, 1734, 1156);
    // The stored fingerprint is an MD5 of dcraw's whole output, so the header must match to the
    // byte as well. PGM samples above 8 bits go high byte first: 0x1234 is appended as 12 34. The
    // area ends at row 26 + 1156 - 1 = 1181, the raster's last.
    QByteArray pgm = QByteArrayLiteral("P5\n1734 1156\n65535\n");
    for (uint16_t v : crop(raster, 1888, active))
        pgm.append(char(v >> 8)).append(char(v & 0xFF));
    const QByteArray fingerprint = lumoratest::dcrawFingerprint(QStringLiteral("raw/MagicLantern_Canon550D_colorchart.dng"));
    ASSERT_FALSE(fingerprint.isEmpty());
    EXPECT_EQ(QCryptographicHash::hash(pgm, QCryptographicHash::Md5).toHex(), fingerprint);
    // Decoded straight from the file, band by band of its one strip: the same raster.
    EXPECT_TRUE(lumoratest::decodeRasterFromFile(*lumoratest::openReader<IdentityDngReader>(path)) == raster);

    // LibRaw's unprocessed_raw writes the whole raster.
    if (!lumoratest::haveTool(QStringLiteral("unprocessed_raw")))
        GTEST_SKIP() << "unprocessed_raw (libraw-bin) not found";
    lumoratest::runTool(QStringLiteral("unprocessed_raw"), {QStringLiteral("-q"), path});
    int width = 0, height = 0;
    const std::vector<uint16_t> libraw = lumoratest::pgmSamples(lumoratest::readBytes(path + QStringLiteral(".pgm")), width, height);
    EXPECT_EQ(width, 1888);
    EXPECT_EQ(height, 1182);
    EXPECT_TRUE(libraw == raster);
}

// The encoder's own samples are the main reference, over strips and tiles at both depths. dcraw is
// a second opinion where it is installed, and without it the loop simply moves on to the next
// case.
TEST_F(DngReaderTest, TheEncodersLosslessDngsEqualItsSamplesAndDcraw)
{
    LUMORA_REQUIRE_ENCODER();
    const bool haveDcraw = lumoratest::haveTool(QStringLiteral("dcraw"));
    // The tile sizes do not divide 150 x 100, so tiles at the right and bottom reach past the
    // raster and must be cut. With 48, four tiles span 192 columns and three span 144 rows; with
    // 64, three span 192 and two span 128.
    const QStringList cases = {
        QStringLiteral("layout=strip bits=12"),
        QStringLiteral("layout=strip bits=14"),
        QStringLiteral("layout=tiles bits=12 tile=48 tile_components=2"),
        QStringLiteral("layout=tiles bits=14 tile=64"),
    };
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].toStdString());
        std::vector<uint16_t> expected;
        const QString path = scriptDng(QStringLiteral("%1.dng").arg(i),
                                       QStringList{QStringLiteral("width=150"), QStringLiteral("height=100")} +
                                           cases[i].split(u' '),
                                       &expected);
        ASSERT_FALSE(path.isEmpty());
        const auto reader = lumoratest::openReader<IdentityDngReader>(path);
        const int bits = cases[i].contains(QStringLiteral("bits=12")) ? 12 : 14;
        const std::vector<uint16_t> raster = lumoratest::undoShift(lumoratest::decodeRaster(*reader), bits);
        EXPECT_TRUE(raster == expected);
        // Decoded straight from the file, each piece read on the thread that decodes it.
        const auto fresh = lumoratest::openReader<IdentityDngReader>(path);
        EXPECT_TRUE(lumoratest::undoShift(lumoratest::decodeRasterFromFile(*fresh), bits) == expected) << "from the file";
        if (!haveDcraw)
            continue;
        int width = 0, height = 0;
        const std::vector<uint16_t> dcraw = dcrawRaster(path, width, height);
        // The encoder's active area: rows 2 to the end, columns 4 to 2 before it.
        EXPECT_EQ(width, 144);
        EXPECT_EQ(height, 98);
        EXPECT_TRUE(dcraw == crop(raster, 150, QRect(4, 2, 144, 98)));
    }
}

// Uses the plain DNGReader, so the table built from the file's levels is what is under test. The
// expected values come from a second table set up by hand with the levels the encoder writes.
TEST_F(DngReaderTest, EachChannelIsMappedWithItsOwnBlackLevelAndGain)
{
    LUMORA_REQUIRE_ENCODER();
    std::vector<uint16_t> samples;
    // Active area from (4, 2): the pattern's red stands on an even row and column of the raster.
    const QString path = scriptDng(QStringLiteral("levels.dng"),
                                   {QStringLiteral("width=96"), QStringLiteral("height=64"), QStringLiteral("bits=12"),
                                    QStringLiteral("layout=tiles"), QStringLiteral("tile=32")},
                                   &samples);
    ASSERT_FALSE(path.isEmpty());
    const auto reader = lumoratest::openReader<DNGReader>(path);
    const std::vector<uint16_t> raster = lumoratest::decodeRaster(*reader);
    ASSERT_EQ(raster.size(), samples.size());
    // The encoder's levels: black 250, 251, 252, 253 for the cells R, G, G, B; white 4095;
    // neutral 0.5, 1, 0.625, so gains 2, 1, 1, 1.6.
    const unsigned int black[4] = {250, 251, 252, 253};
    const float gains[4] = {2.0f, 1.0f, 1.0f, 1.6f};
    CWbLut lut;
    ASSERT_TRUE(lut.init(12, black, 4095, gains, CWbLut::Switches()));
    // Listed in the order of the channel numbers, so that the channel worked out from a sample's
    // position picks the matching part of the table.
    const int offsets[4] = {lut.redOffset(), lut.rGreenOffset(), lut.bGreenOffset(), lut.blueOffset()};
    int mismatches = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            // For y = 3, x = 4 this is 1 * 2 + 0 = 2, the green on a blue row. Above and left of
            // the active area the differences are negative, but the lowest bit still gives the
            // parity (-1 & 1 is 1), so the margins continue the same pattern.
            const int channel = ((y - 2) & 1) * 2 + ((x - 4) & 1); // R G / G B from the active area
            const std::size_t i = std::size_t(y * 96 + x);
            // Adds 1 for a sample that differs. One count checked at the end keeps a wrong table
            // from printing up to 96 * 64 = 6144 separate failures.
            mismatches += raster[i] != lut.lookup(offsets[channel], samples[i]);
        }
    EXPECT_EQ(mismatches, 0);
}

// --- Colour tags

// CameraCalibration and AnalogBalance as the colour model takes them: plausible ones as the file
// has them, the identity and 1, 1, 1 for damaged ones, and no calibration made for another
// profile than the file's.
TEST_F(DngReaderTest, CalibrationsAreTakenOnlyWhenPlausibleAndSignedForTheProfile)
{
    LUMORA_REQUIRE_ENCODER();
    const std::vector<double> none;
    const std::vector<double> skewed = {1.05, 0.02, -0.01, 0.01, 0.97, 0.015, -0.02, 0.01, 1.03};
    const std::array<double, 3> unit = {1, 1, 1};
    struct Case
    {
        const char *what;
        QStringList keys;
        std::vector<double> calibration;
        std::array<double, 3> balance;
        bool signedForTheProfile = true; // the plausible CameraCalibration2 of every file stands
    };
    const QString good = QStringLiteral("calibration1=1.05,0.02,-0.01,0.01,0.97,0.015,-0.02,0.01,1.03");
    // Calibration and balance are judged apart: a gain of 0 resets the balance to 1, 1, 1 while
    // the calibration stays, and in the last case the balance of 1.5 stays while the calibration
    // goes. The singular matrix has two equal rows and so a determinant of 0; the one with 3 on
    // its diagonal has 3 * 3 * 3 = 27. A rejected calibration ends as an empty vector.
    const Case cases[] = {
        {"plausible", {good, QStringLiteral("analog=2.1587,1,1.4148")}, skewed, {2.1587, 1, 1.4148}},
        {"singular", {QStringLiteral("calibration1=1,1,0,1,1,0,0,0,1")}, none, unit},
        {"an entry of 50", {QStringLiteral("calibration1=1,0,0,0,50,0,0,0,1")}, none, unit},
        {"a negative diagonal", {QStringLiteral("calibration1=-1,0,0,0,1,0,0,0,1")}, none, unit},
        {"a determinant of 27", {QStringLiteral("calibration1=3,0,0,0,3,0,0,0,3")}, none, unit},
        {"six values", {QStringLiteral("calibration1=1,0,0,0,1,0")}, none, unit},
        {"a gain of 0", {good, QStringLiteral("analog=0,1,1")}, skewed, unit},
        {"a gain of 1000", {good, QStringLiteral("analog=1000,1,1")}, skewed, unit},
        {"two gains", {good, QStringLiteral("analog=1,2")}, skewed, unit},
        {"equal signatures", {good, QStringLiteral("camera_signature=com.adobe"), QStringLiteral("profile_signature=com.adobe")}, skewed, unit},
        {"another profile's", {good, QStringLiteral("camera_signature=com.adobe"), QStringLiteral("profile_signature=Vendor")}, none, unit,
         false},
        {"a signature the profile lacks", {good, QStringLiteral("analog=1.5,1,1"), QStringLiteral("camera_signature=com.adobe")}, none,
         {1.5, 1, 1}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = scriptDng(QStringLiteral("colour.dng"),
                                       QStringList{QStringLiteral("width=32"), QStringLiteral("height=16"), QStringLiteral("bits=12"),
                                                   QStringLiteral("calibration2=0.97,0.01,0,0,1,0,0,-0.01,1.04")} + c.keys);
        ASSERT_FALSE(path.isEmpty());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const lumoratest::MessageCapture quiet;
        // Parses the open file directly, without a reader, so the values compared are those of the
        // structure itself.
        const DngStructure dng(file);
        ASSERT_EQ(dng.cameraCalibration1.size(), c.calibration.size());
        for (std::size_t i = 0; i < c.calibration.size(); ++i)
            EXPECT_NEAR(dng.cameraCalibration1[i], c.calibration[i], 1e-12) << i;
        // The second calibration is the same plausible matrix in each case, so only the signatures
        // can remove it: nine values when they fit the profile, none when they do not. A damaged
        // first matrix must not take the second with it.
        EXPECT_EQ(dng.cameraCalibration2.size(), c.signedForTheProfile ? 9u : 0u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(dng.analogBalance[i], c.balance[i], 1e-12) << i;
    }
}

// --- Camera profile

TEST_F(DngReaderTest, TheCameraProfileIsTheColourMatrixAdaptedToD50)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    LUMORA_REQUIRE_ENCODER();
    struct Case
    {
        const char *file;
        const char *matrix; // the matrix the profile must come from
    };
    for (const Case &c : {Case{"raw/MagicLantern_Canon550D_colorchart.dng", "IFD0:ColorMatrix1"},
                          Case{"raw/ACR_lossy_Canon_EOS_6D.dng", "IFD0:ColorMatrix2"}}) {
        SCOPED_TRACE(c.file);
        const QString path = lumoratest::testImagesDir() + u'/' + QLatin1String(c.file);
        const auto reader = lumoratest::openReader<DNGReader>(path);
        const QByteArray bytes = reader->profileData();
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_FALSE(reader->getCameraProfile().qstring().isEmpty());
        cmsHPROFILE camera = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
        ASSERT_NE(camera, nullptr);
        cmsHPROFILE xyz = cmsCreateXYZProfile();
        // Doubles in and out avoid the rounding of integer formats, and cmsFLAGS_NOOPTIMIZE keeps
        // lcms from replacing the profile's steps with a precomputed approximation. Its connection
        // space is relative to D50, so the XYZ values can be compared with the reference without
        // another adaptation.
        cmsHTRANSFORM transform =
            cmsCreateTransform(camera, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
        ASSERT_NE(transform, nullptr);
        // Each pure primary shows one column of the profile's matrix by itself, 1, 1, 1 shows
        // their sum, the white, and the mixture shows that the profile is linear between them.
        const double inputs[5][3] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2, 0.5, 0.3}};
        QStringList arguments;
        // The arguments are read by position: first the matrix, then the white's x and y, then the
        // five inputs of three numbers. The script answers with one line of X, Y, Z per input, so
        // a change in the order or number here must be made in the script too.
        for (double v : numbersOf(exiftoolOf(path).value(QLatin1String(c.matrix))))
            arguments << QString::number(v, 'g', 10);
        double x = 0, y = 0;
        dngIlluminantWhite(21, x, y);
        arguments << QString::number(x, 'g', 10) << QString::number(y, 'g', 10);
        for (const auto &input : inputs)
            for (double v : input)
                arguments << QString::number(v);
        const QStringList expected = lumoratest::runReferenceScript(QStringLiteral("matrix_profile_reference.py"), arguments, {});
        ASSERT_EQ(expected.size(), 5);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            cmsCIEXYZ out;
            cmsDoTransform(transform, inputs[i], &out, 1);
            const QStringList parts = expected[i].split(u' ');
            EXPECT_NEAR(out.X, parts[0].toDouble(), 2e-3);
            EXPECT_NEAR(out.Y, parts[1].toDouble(), 2e-3);
            EXPECT_NEAR(out.Z, parts[2].toDouble(), 2e-3);
        }
        cmsDeleteTransform(transform);
        cmsCloseProfile(xyz);
        cmsCloseProfile(camera);
    }
}

// --- Damaged files

TEST_F(DngReaderTest, DamagedDngsFailCleanly)
{
    LUMORA_REQUIRE_ENCODER();
    const QString path = scriptDng(QStringLiteral("whole.dng"), {QStringLiteral("width=64"), QStringLiteral("height=48"),
                                                                 QStringLiteral("bits=14"), QStringLiteral("layout=tiles"),
                                                                 QStringLiteral("tile=32")});
    ASSERT_FALSE(path.isEmpty());
    const QByteArray whole = lumoratest::readBytes(path);
    lumoratest::MessageCapture quiet;
    // The fixed seed repeats the same 60 damaged files in each run, so the index in a failure's
    // trace is enough to reproduce it.
    QRandomGenerator random(11);
    for (int i = 0; i < 60; ++i) {
        QByteArray damaged = whole;
        // The first 20 files are cut at a random length, from nothing at all to one byte short of
        // whole. The other 40 keep their length and have four bytes among the last 600
        // overwritten. A new byte may equal the old one, so a file may even stay intact.
        if (i < 20) {
            damaged.truncate(qsizetype(random.bounded(int(whole.size()))));
        } else {
            // Flips in the directories, which lie after the data.
            for (int k = 0; k < 4; ++k)
                damaged[whole.size() - 1 - random.bounded(600)] = char(random.bounded(256));
        }
        SCOPED_TRACE(i);
        const QString file = m_dir.filePath(QStringLiteral("damaged.dng"));
        lumoratest::writeBytes(file, damaged);
        // A damaged file may decode or be refused, and both outcomes pass; what is ruled out is an
        // exception leaving the reader. The preview and both ways of decoding are tried, as each
        // follows the file's offsets on its own.
        EXPECT_NO_THROW({
            const auto reader = lumoratest::openReader<DNGReader>(file);
            char *preview = nullptr;
            int length = 0;
            if (reader->extractJpegPreview(&preview, &length))
                delete[] preview;
            lumoratest::decodeRaster(*reader);
            lumoratest::decodeRasterFromFile(*lumoratest::openReader<DNGReader>(file));
        });
    }
}

// The tiles of a lossless DNG are decoded on several threads: each fills its own window, a
// damaged tile fails the whole raster with its decoder's error, and a cancelled task still stops
// the decode with its error; a failed raster is released.
TEST_F(DngReaderTest, TilesDecodedSideBySideFillTheRasterAndFailAsOne)
{
    LUMORA_REQUIRE_ENCODER();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool is not installed";
    std::vector<uint16_t> expected;
    const QString path = scriptDng(QStringLiteral("tiles.dng"),
                                   {QStringLiteral("width=600"), QStringLiteral("height=400"), QStringLiteral("bits=14"),
                                    QStringLiteral("layout=tiles"), QStringLiteral("tile=64"),
                                    QStringLiteral("tile_components=2")},
                                   &expected);
    ASSERT_FALSE(path.isEmpty());
    {
        const auto reader = lumoratest::openReader<IdentityDngReader>(path);
        EXPECT_TRUE(lumoratest::undoShift(lumoratest::decodeRaster(*reader), 14) == expected);
        const auto fresh = lumoratest::openReader<IdentityDngReader>(path);
        EXPECT_TRUE(lumoratest::undoShift(lumoratest::decodeRasterFromFile(*fresh), 14) == expected) << "from the file";
    }

    // Reads the tile tables with exiftool rather than with the reader under test. -b prints a list
    // as numbers with spaces between them, which numbersOf() splits; the encoder keeps the raw
    // image in SubIFD.
    auto tileList = [&](const char *tag) {
        return numbersOf(QString::fromLatin1(
            lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-b"), QLatin1String("-SubIFD:") + QLatin1String(tag), path})));
    };
    const std::vector<double> offsets = tileList("TileOffsets");
    const std::vector<double> lengths = tileList("TileByteCounts");
    ASSERT_GT(offsets.size(), 40u);
    ASSERT_EQ(offsets.size(), lengths.size());
    // 600 x 400 in tiles of 64 makes 10 columns by 7 rows, 70 tiles, so this is 70 / 2 + 3 = 38:
    // row 3, column 8. Good tiles lie before and after it, so the failure has to prevail over
    // neighbours that decode well.
    const std::size_t damagedTile = offsets.size() / 2 + 3;
    QByteArray damaged = lumoratest::readBytes(path);
    // An end-of-image marker halfway through the tile's entropy-coded data: its rows run out.
    const qsizetype middle = qsizetype(offsets[damagedTile] + lengths[damagedTile] / 2);
    damaged[middle] = char(0xFF);
    damaged[middle + 1] = char(0xD9);
    const QString damagedPath = m_dir.filePath(QStringLiteral("damaged-tile.dng"));
    lumoratest::writeBytes(damagedPath, damaged);
    {
        lumoratest::MessageCapture log;
        const auto reader = lumoratest::openReader<IdentityDngReader>(damagedPath);
        TBufferedPointer<unsigned char> data;
        TBufferedPointer<unsigned short> raster;
        PriorityTask task;
        // Extraction succeeds since the damage is inside the compressed data; only decoding can
        // find it.
        ASSERT_TRUE(reader->extractRawData(data));
        EXPECT_FALSE(reader->decompressRawData(raster, data, nullptr, &task));
        EXPECT_EQ(raster.size(), 0u);
        EXPECT_TRUE(log.contains(QStringLiteral("Bad data in JPEG stream"))) << log.lines().join(u'\n').toStdString();
        const auto fresh = lumoratest::openReader<IdentityDngReader>(damagedPath);
        EXPECT_FALSE(fresh->decompressFromFile(raster, nullptr, &task)) << "from the file";
        EXPECT_EQ(raster.size(), 0u);
    }
    {
        const auto reader = lumoratest::openReader<IdentityDngReader>(path);
        TBufferedPointer<unsigned char> data;
        TBufferedPointer<unsigned short> raster;
        // Made with -1, this task counts as cancelled from the start. The decode must then throw
        // instead of returning false, which lets a caller tell a cancelled decode from damaged
        // data.
        PriorityTask cancelled(-1);
        ASSERT_TRUE(reader->extractRawData(data));
        EXPECT_EQ(thrownType([&] { reader->decompressRawData(raster, data, nullptr, &cancelled); }),
                  int(MError::eDecompressCancelled));
        EXPECT_EQ(raster.size(), 0u);
        EXPECT_EQ(thrownType([&] { reader->decompressFromFile(raster, nullptr, &cancelled); }), int(MError::eDecompressCancelled))
            << "from the file";
        EXPECT_EQ(raster.size(), 0u);
    }
    // The file cut short after its structure was read, by a little of its last tile: that piece
    // reads short, which is the system's failure (the file changed under the reader), and the
    // raster goes.
    {
        // The end of the data is the greatest offset plus length over the tiles, not that of the
        // last entry, because TIFF does not require tiles to lie in the file in the order of their
        // index.
        double dataEnd = 0;
        for (std::size_t i = 0; i < offsets.size(); ++i)
            dataEnd = std::max(dataEnd, offsets[i] + lengths[i]);
        const QString cut = m_dir.filePath(QStringLiteral("cut.dng"));
        ASSERT_TRUE(QFile::copy(path, cut));
        const auto reader = lumoratest::openReader<IdentityDngReader>(cut);
        ASSERT_TRUE(reader->unsupportedReason().isEmpty());
        // Must follow the opening of the reader: the directories lie after the data and are cut
        // away too, so a reader opened now could not find the tiles. Four bytes less than the data
        // leaves just one tile short.
        ASSERT_TRUE(QFile::resize(cut, qint64(dataEnd) - 4));
        TBufferedPointer<unsigned short> raster;
        PriorityTask task;
        lumoratest::MessageCapture quiet;
        EXPECT_EQ(thrownType([&] { reader->decompressFromFile(raster, nullptr, &task); }), int(MError::eProcessResources));
        EXPECT_EQ(raster.size(), 0u);
    }
}

// The rows a decode hands on as its pieces land (the view bins them meanwhile): told from the top
// down, each row once, until the whole raster is; every row told is already final, as the
// raster the decode returns holds it. Tiles whose sides do not divide the image, two-component
// tiles, one strip, and the corpus's uncompressed DNG (bands of rows of one strip).
TEST_F(DngReaderTest, DecodedRowsAreToldFromTheTopDownEachOnceAndFinal)
{
    LUMORA_REQUIRE_ENCODER();
    struct Case {
        const char *name;
        QStringList keys;
    };
    // 150 x 101 in tiles of 32 gives 5 columns by 4 rows, the last with only 101 - 96 = 5 rows of
    // image; 200 x 77 in tiles of 64 gives 4 by 2. The ranges told must stop at the image's
    // height, not at the lower edge of the tiles.
    std::vector<Case> cases = {
        {"tiles.dng", {"width=150", "height=101", "bits=14", "layout=tiles", "tile=32"}},
        // Nine rows of tiles: the pieces go column by column in bands of rows of tiles.
        {"bands.dng", {"width=150", "height=131", "bits=14", "layout=tiles", "tile=16"}},
        {"pairs.dng", {"width=200", "height=77", "bits=12", "layout=tiles", "tile=64", "tile_components=2"}},
        {"strip.dng", {"width=90", "height=61", "bits=14", "layout=strip"}},
    };
    std::vector<QString> paths;
    for (const Case &c : cases)
        paths.push_back(scriptDng(QLatin1String(c.name), c.keys));
    if (!lumoratest::testImagesDir().isEmpty())
        paths.push_back(lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng"));
    else
        std::cout << "[ SKIPPED  ] the corpus's DNG: no test images\n";
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_FALSE(path.isEmpty());
        const auto reader = lumoratest::openReader<DNGReader>(path);
        ASSERT_TRUE(reader);
        const int width = reader->rawWidth();
        std::mutex lock;
        std::vector<std::pair<int, int>> told;
        std::vector<std::vector<uint16_t>> rowsAsTold;
        // The listener may run on several decoding threads at once. Each call copies its rows at
        // once, to record what they held when told, and takes the lock only to append, so the
        // copying does not hold up other threads. Range and copy are added under one lock and keep
        // the same index in both vectors.
        reader->setDecodedRowsListener([&](const TBufferedPointer<unsigned short> &samples, int firstRow, int endRow) {
            TBufferedPointer<unsigned short> rows(samples);
            // A reversed range would give a negative count, which turns into an enormous size once
            // converted. It becomes an empty copy instead, and the check that a range ends after
            // it begins reports it later.
            std::vector<uint16_t> copy(std::size_t(std::max(endRow - firstRow, 0)) * std::size_t(width));
            rows.seek(std::size_t(firstRow) * std::size_t(width));
            rows.copyTo(copy.data(), copy.size());
            std::lock_guard<std::mutex> guard(lock);
            told.emplace_back(firstRow, endRow);
            rowsAsTold.push_back(std::move(copy));
        });
        TBufferedPointer<unsigned char> data;
        TBufferedPointer<unsigned short> raster;
        PriorityTask task;
        ASSERT_TRUE(reader->extractRawData(data));
        ASSERT_TRUE(reader->decompressRawData(raster, data, nullptr, &task));
        // The listener refers to the lock and vectors of this loop pass, which are destroyed
        // before the reader is, so it is taken off as soon as the decode has returned.
        reader->setDecodedRowsListener({});
        std::vector<uint16_t> final(raster.size());
        // copyTo() starts at the current position, so the raster is set back to its first sample
        // before the whole of it is copied.
        raster.seek(0);
        raster.copyTo(final.data(), final.size());
        // Ranges told at the same time on two threads may be recorded out of order.
        std::vector<std::size_t> order(told.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        // Sorts indices instead of the ranges themselves, so that told[i] and rowsAsTold[i] still
        // belong together. Pairs compare by first row, then by end row.
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return told[a] < told[b]; });
        int next = 0;
        for (const std::size_t i : order) {
            // A range must begin where the one before it ended: a gap makes its first row greater
            // than next, a repeated row makes it smaller. Ranges 0 to 32, 32 to 64, 64 to 96 and
            // 96 to 101 carry next to 101, the raw height expected after the loop.
            EXPECT_EQ(told[i].first, next) << "rows told twice or left out";
            EXPECT_GT(told[i].second, told[i].first);
            next = told[i].second;
            const std::size_t begin = std::size_t(told[i].first) * std::size_t(width);
            EXPECT_TRUE(std::equal(rowsAsTold[i].begin(), rowsAsTold[i].end(), final.begin() + std::ptrdiff_t(begin)))
                << "rows " << told[i].first << " to " << told[i].second << " changed after they were told";
        }
        EXPECT_EQ(next, reader->rawHeight());
    }
}

} // namespace
