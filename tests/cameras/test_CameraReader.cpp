/*
 * Checks the camera reader's handling of metadata, white balance, sample unpacking and files
 * against fixed numbers, NumPy models and exiftool. TestReader supplies the camera table, noise
 * name and reference balance through overrides and opens up fields that the tests must set.
 * Metadata tests build an ExifList with exif(), pass it to parseMaker() or setupFromExif() and
 * read the results back through getters. Unpacking tests send bytes through bufferOf() into a
 * decoder and compare the raster with what unpackModel() returns for the same bytes.
 */
#include "CameraReader.h"

#include "BufferedPointer.h"
#include "ExifReading.h"
#include "GlobalsTestSupport.h"
#include "MError.h"
#include "MessageCapture.h"
#include "CameraTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <tiffio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The first row carries ISO-keyed maps for black level, white level and demosaic threshold,
// written as "ISO,value" pairs; the second leaves them empty to test the fallback. cameras()
// returns a bare pointer without a count, so the row with id -1 and null strings has to stay last.
const CameraTableRow kTestCameras[] = {
    {7, 100, 4095, "100,128 400,130 1600,140", "100,4000 800,3800", {0.5f, 0.25f, 0.4f}, "100,60 800,80", 1, 0,
     "Canon EOS 350D"},
    {9, 200, 16383, "", "", {0.5f, 0.25f, 0.4f}, "", 0, 1, "Test Cam 2"},
    {-1, 0, 0, nullptr, nullptr, {0, 0, 0}, nullptr, 0, 0, nullptr},
};

// A reader with a camera table, a noise name and a reference balance, and its fields reachable.
class TestReader : public lumoratest::RasterReader
{
public:
    // The default path names no real file, which suits the tests that work on metadata or memory
    // alone.
    explicit TestReader(const MString &fileName = MString("/nowhere/file.raw")) : RasterReader(0, 0, fileName) {}
    const CameraTableRow *cameras() const override { return kTestCameras; }
    MString quietrixName() const override { return noiseName; }
    // Supplies the balance from which presets and temperatures are worked out. Tests change
    // `reference` to move it or, with a zero, to make it unusable.
    void getOWB(float &red, float &green, float &blue) override
    {
        red = reference[0];
        green = reference[1];
        blue = reference[2];
    }

    // Sets the as-shot multipliers directly, in place of a decoder; they must be in place before
    // setupFromExif(), which turns them into temperature and tint.
    void setAsShot(float red, float green, float blue)
    {
        m_oWbRed = red;
        m_oWbGreen = green;
        m_oWbBlue = blue;
    }
    void setTemperature(int temperature) { m_temp = temperature; }
    void setIso(int iso) { m_iso = iso; }
    CWbLut &lut() { return m_wbLut; }
    int channelOffset(int x, int y) const { return lutChannelOffset(x, y); }

    MString noiseName;
    float reference[3] = {2.0f, 1.0f, 1.5f};
};

class CameraReaderTest : public ::testing::Test
{
protected:
    lumoratest::ExifTables m_tables;

    // Builds the least metadata that the reader needs to match a camera. An ISO of 0 leaves the
    // tag out altogether. Tests often pass the result as a temporary, which lives only until the
    // end of that statement, so a reader must not use the list later.
    std::unique_ptr<ExifList> exif(const char *model, int iso)
    {
        auto list = std::make_unique<ExifList>();
        list->setString(QStringLiteral("TIFFTAG_MAKE"), 0, QStringLiteral("Canon"));
        list->setString(QStringLiteral("TIFFTAG_MODEL"), 0, QString::fromLatin1(model));
        if (iso > 0)
            list->setInt(QStringLiteral("TIFFTAG_ISO"), 0, iso);
        return list;
    }
};

TEST_F(CameraReaderTest, ConstructionDefaults)
{
    TestReader reader;
    EXPECT_EQ(reader.cameraType(), -1);
    EXPECT_EQ(reader.grx(), -1);
    EXPECT_EQ(reader.gry(), -1);
    EXPECT_EQ(reader.iso(), 100);
    EXPECT_EQ(reader.whiteLevel(), 65535);
    EXPECT_EQ(reader.demosaicThreshold(), 85);
    EXPECT_EQ(reader.dataFormat(), 0);
    EXPECT_EQ(reader.scaleX(), 1.0);
    EXPECT_EQ(reader.toneCurve(), 10);
    EXPECT_DOUBLE_EQ(reader.exposureBias(), -0.3);
    EXPECT_FALSE(reader.isRAW());
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(reader.channelGains()[c], 1.0f);
    float r = 0, g = 0, b = 0;
    // The qualified name switches off virtual dispatch, so this runs CameraReader's own getWB()
    // whatever a derived class overrides. A neutral balance of 1, 1, 1 gives the sum of 3.
    reader.CameraReader::getWB(r, g, b, CameraReader::eWbAsShot);
    EXPECT_EQ(r + g + b, 3.0f);
    reader.getAsShotWBGains(r, b);
    EXPECT_EQ(r + b, 0.0f);
    EXPECT_TRUE(reader.getCameraProfileNew(0).qstring().isEmpty());
    EXPECT_EQ(reader.fileType().qstring(), QStringLiteral("RAW"));
}

TEST_F(CameraReaderTest, ParseMakerMatchesTheSimplifiedModel)
{
    TestReader reader;
    // Letter case and surplus spaces in the model must not matter: this text has to match the
    // table's "Canon EOS 350D" and return its id, 7.
    EXPECT_EQ(reader.parseMaker(exif("  canon   EOS 350d ", 400).get()), 7);
    EXPECT_EQ(reader.cameraType(), 7);
    EXPECT_EQ(reader.grx(), 1);
    EXPECT_EQ(reader.gry(), 0);
    EXPECT_EQ(reader.baseIso(), 100);
    EXPECT_EQ(reader.rawMax(), 4095);
    EXPECT_EQ(reader.iso(), 400);
    // The table's text "100,128 400,130 1600,140" is parsed into a map from ISO to black level,
    // which setupFromExif() results depend on below.
    EXPECT_EQ(reader.blackMap(), (QMap<int, int>{{100, 128}, {400, 130}, {1600, 140}}));

    // A phase already set stays; another model matches nothing.
    TestReader preset;
    preset.setPhase(0, 1);
    EXPECT_EQ(preset.parseMaker(exif("Test Cam 2", 0).get()), 9);
    EXPECT_EQ(preset.grx(), 0);
    EXPECT_EQ(preset.gry(), 1);
    TestReader other;
    EXPECT_EQ(other.parseMaker(exif("Canon EOS 300D", 400).get()), -1);
    EXPECT_EQ(other.cameraType(), -1);
    EXPECT_TRUE(other.blackMap().isEmpty());
}

TEST_F(CameraReaderTest, LevelsAndThresholdsAtIsosBelowBetweenAndAboveTheKeys)
{
    struct Case
    {
        // The three maps have different keys, so one ISO can fall on different entries. ISO 1000
        // takes black 140 from key 1600, but lies past the last white and threshold key, 800, and
        // so gets 3800 and 80.
        int iso, black, white, threshold;
    };
    // Each map answers the entry of the first ISO key at or above the shot's ISO, else its last.
    const Case cases[] = {
        {50, 128, 4000, 60},   {100, 128, 4000, 60},  {200, 130, 3800, 80},
        {400, 130, 3800, 80},  {1000, 140, 3800, 80}, {3200, 140, 3800, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.iso);
        TestReader reader;
        reader.setupFromExif(exif("Canon EOS 350D", c.iso).get());
        EXPECT_EQ(reader.iso(), c.iso);
        EXPECT_EQ(reader.blackLevel(), c.black);
        EXPECT_EQ(reader.whiteLevel(), c.white);
        EXPECT_EQ(reader.demosaicThreshold(), c.threshold);
    }
    // Empty maps keep the reader's own values.
    TestReader second;
    // The matched row has a raw maximum of 16383, yet the white level stays at 65535: without a
    // white map that maximum is not taken over.
    second.setupFromExif(exif("Test Cam 2", 800).get());
    EXPECT_EQ(second.blackLevel(), 0);
    EXPECT_EQ(second.whiteLevel(), 65535);
    EXPECT_EQ(second.demosaicThreshold(), 85);
}

TEST_F(CameraReaderTest, ColourFilterPatternsGiveTheGreenSiteOnRedRows)
{
    struct Case
    {
        const char *name;
        // The 2 x 2 cells row by row, with 0 for red, 1 for green and 2 for blue. For BGGR, red is
        // at column 1 of row 1, so the green on its row is at column 0, giving grx 0 and gry 1.
        unsigned char cells[4];
        int grx, gry;
    };
    const Case cases[] = {
        {"RGGB", {0, 1, 1, 2}, 1, 0},
        {"GRBG", {1, 0, 2, 1}, 0, 0},
        {"GBRG", {1, 2, 0, 1}, 1, 1},
        {"BGGR", {2, 1, 1, 0}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A model that is not in the camera table, so that no table row can supply the phase and
        // it has to come from the stored pattern.
        auto list = exif("Unknown camera", 100);
        exifreading::storeCfaPattern(*list, 2, 2, c.cells);
        TestReader reader;
        reader.setupFromExif(list.get());
        EXPECT_EQ(reader.grx(), c.grx);
        EXPECT_EQ(reader.gry(), c.gry);
        // Red lies beside that green on its row, blue below it.
        int redX = -1, redY = -1, blueX = -1, blueY = -1;
        // Works out the red and blue sites from the cells themselves: index i is column i % 2 of
        // row i / 2. This checks the meaning of grx and gry apart from the expected numbers in the
        // table.
        for (int i = 0; i < 4; ++i) {
            if (c.cells[i] == 0)
                redX = i % 2, redY = i / 2;
            if (c.cells[i] == 2)
                blueX = i % 2, blueY = i / 2;
        }
        EXPECT_EQ(redY, reader.gry());
        EXPECT_EQ(redX, 1 - reader.grx());
        EXPECT_EQ(blueX, reader.grx());
        EXPECT_EQ(blueY, 1 - reader.gry());
    }
}

TEST_F(CameraReaderTest, NamesFromTheMetadata)
{
    TestReader reader;
    reader.noiseName = MString("CanonEOS350D");
    auto list = exif("Canon EOS 350D", 400);
    list->setString(QStringLiteral("TIFFTAG_MAKE"), 0, QStringLiteral(" Canon  Inc. "));
    reader.buildMakeAndModelString(list.get());
    EXPECT_EQ(reader.make().qstring(), QStringLiteral("Canon Inc."));
    EXPECT_EQ(reader.model().qstring(), QStringLiteral("Canon EOS 350D"));
    // Spaces and the full stop each become an underscore. "Inc." ends in one and the join to the
    // model adds another, hence the double underscore.
    EXPECT_EQ(reader.cameraName().qstring(), QStringLiteral("Canon_Inc__Canon_EOS_350D"));

    lumoratest::MessageCapture messages;
    auto noModel = std::make_unique<ExifList>();
    noModel->setString(QStringLiteral("TIFFTAG_MAKE"), 0, QStringLiteral("Canon"));
    // The same reader still holds the name built above, so an empty result shows that missing
    // metadata clears the old name and does not just skip the update.
    reader.buildMakeAndModelString(noModel.get());
    EXPECT_TRUE(reader.cameraName().qstring().isEmpty());
    EXPECT_TRUE(messages.contains(
        QStringLiteral("Exif list doesn't have the information we need to create the make and model")));

    // Incandescent when nearer 3000 K than 5500 K, the middle 4250 K counting as sunlight.
    const struct
    {
        int temperature;
        const char *name;
    } names[] = {{4249, "canoneos350d_iso400_wbi.mzp"}, {4250, "canoneos350d_iso400_wbs.mzp"},
                 {4251, "canoneos350d_iso400_wbs.mzp"}};
    reader.setIso(400);
    for (const auto &n : names) {
        SCOPED_TRACE(n.temperature);
        reader.setTemperature(n.temperature);
        // The file name is put together from the lower-cased quietrixName(), the ISO and a suffix
        // for the light. ISO and temperature must therefore be set before the call.
        reader.buildDefaultQuietrixName();
        EXPECT_EQ(reader.defaultQuietrixName().qstring(), QLatin1String(n.name));
    }
    // Without a noise name there is nothing to build from, and the name left by the loop must be
    // cleared.
    reader.noiseName = MString();
    reader.buildDefaultQuietrixName();
    EXPECT_TRUE(reader.defaultQuietrixName().qstring().isEmpty());
}

TEST_F(CameraReaderTest, ThePresetNoiseProfileIsLookedUpOnceInTheUserFolder)
{
    QTemporaryDir dir;
    lumoratest::ScopedGlobals scoped(dir.filePath(QStringLiteral("settings.ini")));
    scoped->setFolders(MString(dir.path()), MString(dir.path()));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Quietrix")));
    // The name has to equal what buildDefaultQuietrixName() makes of "Cam" at ISO 200. No
    // temperature is set, so the wbs ending also depends on the reader's initial temperature
    // counting as sunlight.
    const QString profile = dir.filePath(QStringLiteral("Quietrix/cam_iso200_wbs.mzp"));
    lumoratest::writeBytes(profile, QByteArray("profile"));

    TestReader reader;
    reader.noiseName = MString("Cam");
    reader.setIso(200);
    reader.buildDefaultQuietrixName();
    QString path;
    // The lookup uses the name built just before, so buildDefaultQuietrixName() has to run first.
    ASSERT_TRUE(reader.getPresetNoiseProfile(path));
    EXPECT_EQ(path, QFileInfo(profile).absoluteFilePath());
    // Kept: the file going does not change the answer.
    QFile::remove(profile);
    QString again;
    EXPECT_TRUE(reader.getPresetNoiseProfile(again));
    EXPECT_EQ(again, path);

    TestReader none;
    none.noiseName = MString("Other");
    none.buildDefaultQuietrixName();
    // A failed lookup must leave the caller's string as it was, which a filled string shows and an
    // empty one would not.
    QString unchanged = QStringLiteral("unchanged");
    EXPECT_FALSE(none.getPresetNoiseProfile(unchanged));
    EXPECT_EQ(unchanged, QStringLiteral("unchanged"));
}

// --- White balance

TEST_F(CameraReaderTest, PresetsGiveTheirTemperaturesBack)
{
    TestReader reader;
    // The presets are derived from the reference balance, so each one should survive the way back:
    // multipliers from createWbMap() go through calcTemp() and must return the preset's own
    // temperature.
    const auto presets = reader.createWbMap();
    ASSERT_EQ(presets.size(), 6);
    const struct
    {
        CameraReader::eWbMode mode;
        int temperature;
    } expected[] = {{CameraReader::eWbTungsten, 3000}, {CameraReader::eWbFluorescent, 4200},
                    {CameraReader::eWbDaylight, 5200}, {CameraReader::eWbCloudy, 6000},
                    {CameraReader::eWbShade, 7000},    {CameraReader::eWbFlash, 5400}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.temperature);
        ASSERT_TRUE(presets.contains(e.mode));
        const CameraReader::WbValues &v = presets[e.mode];
        EXPECT_EQ(v.temperature, e.temperature);
        EXPECT_EQ(v.green, 1.0f);
        // Tint starts at 99 so that a call which forgets to write it fails the check for a value
        // near 0.
        int temperature = 0, tint = 99;
        ASSERT_TRUE(reader.calcTemp(v.red, v.green, v.blue, &temperature, &tint));
        // Temperature and tint are whole numbers, so the way there and back may be off by one
        // through rounding.
        EXPECT_NEAR(temperature, e.temperature, 1);
        EXPECT_NEAR(tint, 0, 1);
        // Quarter scale reads the same.
        ASSERT_TRUE(reader.calcTemp(v.red / 4, v.green / 4, v.blue / 4, &temperature, &tint));
        EXPECT_NEAR(temperature, e.temperature, 1);
    }
    // Warmer light needs more blue and less red.
    EXPECT_GT(presets[CameraReader::eWbTungsten].blue, presets[CameraReader::eWbShade].blue);
    EXPECT_LT(presets[CameraReader::eWbTungsten].red, presets[CameraReader::eWbShade].red);

    // The reference balance itself is 5500 K, tint 0; a tint comes back too.
    int temperature = 0, tint = 0;
    ASSERT_TRUE(reader.calcTemp(2.0f, 1.0f, 1.5f, &temperature, &tint));
    EXPECT_EQ(temperature, 5500);
    EXPECT_EQ(tint, 0);
    float r = 0, g = 0, b = 0;
    // Goes through a temperature and tint that no preset uses, to show that multipliersFor() and
    // calcTemp() are inverses away from tint 0 as well.
    ASSERT_TRUE(reader.multipliersFor(4000, 25, r, g, b));
    ASSERT_TRUE(reader.calcTemp(r, g, b, &temperature, &tint));
    EXPECT_NEAR(temperature, 4000, 1);
    EXPECT_NEAR(tint, 25, 1);
}

TEST_F(CameraReaderTest, MultipliersThatAreNotPositiveHaveNoTemperature)
{
    TestReader reader;
    // NaN needs a case of its own because every ordered comparison with it is false, so a plain
    // test for "zero or less" would let it through. Infinity is positive but has no usable ratio.
    const float bad[][3] = {{0, 1, 1}, {1, -1, 1}, {1, 1, 0}, {NAN, 1, 1}, {1, 1, INFINITY}};
    for (const auto &m : bad) {
        // Recognisable starting values show that a refused call leaves both outputs untouched.
        int temperature = 1234, tint = 56;
        EXPECT_FALSE(reader.calcTemp(m[0], m[1], m[2], &temperature, &tint));
        EXPECT_EQ(temperature, 1234);
        EXPECT_EQ(tint, 56);
    }
    // With a zero in the reference balance even good multipliers have no temperature, and no
    // preset can be derived, so the map comes back empty.
    reader.reference[0] = 0.0f;
    int temperature = 0;
    EXPECT_FALSE(reader.calcTemp(1, 1, 1, &temperature, nullptr));
    EXPECT_TRUE(reader.createWbMap().isEmpty());
}

TEST_F(CameraReaderTest, TheAsShotBalanceBecomesTheAsShotTemperature)
{
    TestReader reader;
    float r = 0, g = 0, b = 0;
    ASSERT_TRUE(reader.multipliersFor(3400, -8, r, g, b));
    // A quarter of the computed balance, since only the ratios should count. Writing 0.25 for
    // green relies on multipliersFor() giving a green of 1, as the presets have.
    reader.setAsShot(r / 4, 0.25f, b / 4);
    reader.setupFromExif(exif("Canon EOS 350D", 100).get());
    EXPECT_NEAR(reader.temp(), 3400, 1);
    EXPECT_NEAR(reader.tint(), -8, 1);
}

// --- Unpackers beside a NumPy model

QByteArray unpackModel(const char *mode, int width, int height, const QByteArray &data)
{
    QProcess process;
    process.start(lumoratest::python3(), {lumoratest::fixtureFile(QStringLiteral("unpack_reference.py")),
                                          QLatin1String(mode), QString::number(width), QString::number(height)});
    process.write(data);
    // Closing the channel marks the end of the input. A script that reads to the end would
    // otherwise wait until the one-minute limit below runs out.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "the model failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

TBufferedPointer<unsigned char> bufferOf(const QByteArray &bytes)
{
    TBufferedPointer<unsigned char> data;
    data.allocate(std::size_t(bytes.size()), -1);
    data.copy(reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()));
    return data;
}

TEST_F(CameraReaderTest, UnpackersEqualTheModelOfTheirPackings)
{
    if (!lumoratest::haveNumpy())
        GTEST_SKIP() << "python3 with NumPy not found: the model cannot run";
    struct Case
    {
        const char *mode;
        int width, height;
        // Bytes from one row to the next. Packed rows are filled up to a whole byte: 6 samples of
        // 12 bits take exactly 9 bytes, while 5 take 60 bits and so 8 bytes.
        int rowBytes;
        int rowsGiven; // fewer than height: the data ends early, and the decode is refused
    };
    const Case cases[] = {
        {"packed12msb", 6, 4, 9, 4},  {"packed12lsb", 6, 4, 9, 4}, {"packed12msb", 5, 3, 8, 3},
        {"packed12lsb", 5, 3, 8, 2},  {"u16be", 7, 3, 14, 3},      {"u16le", 7, 3, 14, 3},
        {"u16le", 4, 5, 8, 3},
    };
    // A fixed seed, so that a failing case comes back with the same bytes.
    QRandomGenerator random(34);
    // Small strips, so that rows cross them.
    TBufferedPointer<unsigned char>::setStripElementsForTesting(16);
    TBufferedPointer<unsigned short>::setStripElementsForTesting(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.width << "x" << c.height << " rows " << c.rowsGiven);
        QByteArray bytes(c.rowBytes * c.rowsGiven, 0);
        for (char &byte : bytes)
            byte = char(random.bounded(256));
        const QByteArray expected = unpackModel(c.mode, c.width, c.height, bytes);
        // The model returns a full raster even for the cases with missing rows, so this size holds
        // for all of them.
        ASSERT_EQ(expected.size(), qsizetype(c.width * c.height * 2));
        const auto *model = reinterpret_cast<const quint16 *>(expected.constData());

        TestReader reader;
        reader.setRawSize(c.width, c.height);
        TBufferedPointer<unsigned char> data = bufferOf(bytes);
        TBufferedPointer<unsigned short> samples;
        const QLatin1String mode(c.mode);
        // The last flag of each decoder picks the bit or byte order. No row table is given and the
        // reader's white-balance table was never initialised, so the samples must come out in
        // order and unchanged.
        const bool complete = mode.startsWith(QLatin1String("packed12"))
                                  ? reader.decodePacked12(samples, data, nullptr, mode == QLatin1String("packed12msb"))
                                  : reader.decodeUncompressed16(samples, data, nullptr, mode == QLatin1String("u16be"),
                                                                nullptr);
        // For example 5 x 3 packed samples need 24 bytes; with two rows only 16 are there and the
        // decoder must return false.
        EXPECT_EQ(complete, c.rowsGiven == c.height);
        if (c.rowsGiven < c.height) {
            // Data that cannot fill the raster is refused before the raster is allocated.
            EXPECT_EQ(samples.size(), 0u);
            continue;
        }
        ASSERT_EQ(samples.size(), std::size_t(c.width * c.height));
        for (int i = 0; i < c.width * c.height; ++i)
            ASSERT_EQ(samples[i], model[i]) << "sample " << i;
    }

    // Through a white-balance table, by colour-filter site, with a row table that turns the
    // raster upside down.
    const int width = 4, height = 4;
    // Each byte is below 16, so the largest sample is 0x0F0F, 3855. That keeps every index inside
    // the 12-bit range for which the table is set up.
    QByteArray bytes(width * height * 2, 0);
    for (char &byte : bytes)
        byte = char(random.bounded(16)); // samples below 4096
    const QByteArray expected = unpackModel("u16le", width, height, bytes);
    const auto *model = reinterpret_cast<const quint16 *>(expected.constData());
    TestReader reader;
    reader.setRawSize(width, height);
    reader.setPhase(1, 0);
    const unsigned int black[4] = {0, 0, 0, 0};
    const float gains[4] = {2.0f, 1.0f, 1.1f, 1.5f};
    // The table has to be filled before decoding, since the decoder then stores table entries in
    // place of the raw samples.
    ASSERT_TRUE(reader.lut().init(12, black, 4095, gains, CWbLut::Switches{}));
    const int rowTable[height] = {3, 2, 1, 0};
    TBufferedPointer<unsigned char> data = bufferOf(bytes);
    TBufferedPointer<unsigned short> samples;
    ASSERT_TRUE(reader.decodeUncompressed16(samples, data, nullptr, false, rowTable));
    const CWbLut &lut = reader.lut();
    // RGGB with the green of red rows at odd columns.
    const int sites[2][2] = {{lut.redOffset(), lut.rGreenOffset()}, {lut.bGreenOffset(), lut.blueOffset()}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // The channel follows the output row, not the stored one. Output row 0 comes from
            // stored row 3, but still uses the red and green tables of row 0. With four rows the
            // two choices differ in parity, so a mix-up shows.
            EXPECT_EQ(reader.channelOffset(x, y), sites[y % 2][x % 2]);
            EXPECT_EQ(samples[y * width + x], lut.lut()[sites[y % 2][x % 2] + model[(height - 1 - y) * width + x]]);
        }
    // The strip size is shared by all buffers of this element type; set back to 0, the 16-byte
    // strips do not carry over into later tests.
    TBufferedPointer<unsigned char>::setStripElementsForTesting(0);
}

TEST_F(CameraReaderTest, AnAbortedDecodeThrowsAndReleasesTheRaster)
{
    TestReader reader;
    reader.setRawSize(8, 2);
    // Eight samples of 12 bits make 12 bytes, so 24 bytes fill both rows. The data is complete,
    // and only the abort can stop the decode.
    TBufferedPointer<unsigned char> data = bufferOf(QByteArray(24, 1));
    TBufferedPointer<unsigned short> samples;
    // The abort is set before the decode starts, so the decoder has to notice it by itself and
    // throw; returning false would not do.
    reader.abort();
    try {
        reader.decodePacked12(samples, data, nullptr, true);
        ADD_FAILURE() << "no error";
    } catch (const MError &error) {
        EXPECT_EQ(error.type(), MError::eDecompressCancelled);
        EXPECT_EQ(error.message(), QStringLiteral("decompressRawData cancelled"));
    }
    EXPECT_EQ(samples.size(), 0u);
}

// --- Files

TEST_F(CameraReaderTest, ByteRangesOfTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.raw"));
    QByteArray bytes(5000, 0);
    // The values repeat only every 256 bytes, so a range read from a slightly wrong offset cannot
    // match.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    lumoratest::writeBytes(path, bytes);
    TestReader reader{MString(path)};
    TBufferedPointer<unsigned char> data;
    reader.extractData(data, 100, 4000, 64);
    ASSERT_EQ(data.size(), 4000u);
    QByteArray got(4000, 0);
    // copyTo() is given no position, so the buffer is first set back to its start.
    data.seek(0);
    data.copyTo(reinterpret_cast<unsigned char *>(got.data()), 4000);
    EXPECT_EQ(got, bytes.mid(100, 4000));

    // Turns the outcome of a call into a number that can be compared: the type of the MError, or 0
    // when nothing was thrown.
    const auto kindOf = [](auto &&call) {
        try {
            call();
        } catch (const MError &error) {
            return int(error.type());
        }
        return 0;
    };
    // 1000 + 4001 is 5001, one byte past the end of the 5000-byte file. A short read must throw,
    // not return fewer bytes.
    EXPECT_EQ(kindOf([&] { reader.extractData(data, 1000, 4001, -1); }), MError::eFileRead);
    EXPECT_EQ(kindOf([&] { reader.extractData(data, -1, 10, -1); }), MError::eFileRead);
    TestReader missing{MString(dir.filePath(QStringLiteral("missing.raw")))};
    EXPECT_EQ(kindOf([&] { missing.extractData(data, 0, 10, -1); }), MError::eFileOpen);
    // Unlike extractData(), which throws for a missing file, both open functions report it with a
    // null pointer.
    EXPECT_EQ(missing.openFile(), nullptr);
    EXPECT_EQ(missing.openTiff(), nullptr);
}

TEST_F(CameraReaderTest, OpenTiffShowsVersion85ToLibtiffAsATiff)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    const QString panasonic = lumoratest::testImagesDir() + QStringLiteral("/raw/stripped/Panasonic.rw2");
    const QByteArray file = lumoratest::readBytes(panasonic);
    // TIFF has the number 42 after the byte order mark; here it is 85, the letter U. The explicit
    // length is needed because the literal contains a zero byte.
    ASSERT_EQ(file.mid(0, 4), QByteArray("IIU\0", 4));
    // exiftool gives an independent value to compare with: -n asks for plain numbers and -s3 for
    // the value without its tag name.
    const QString rawDataOffset = QString::fromUtf8(lumoratest::runTool(
        QStringLiteral("exiftool"), {"-n", "-s3", "-IFD0:RawDataOffset", panasonic})).trimmed();

    TestReader reader{MString(panasonic)};
    TIFF *tiff = reader.openTiff();
    ASSERT_NE(tiff, nullptr);
    EXPECT_FALSE(reader.byteOrderSwapped());
    EXPECT_FALSE(TIFFIsBigEndian(tiff));
    EXPECT_EQ(QString::number(reader.tiffTag280()), rawDataOffset);
    // The handle belongs to the caller, who has to close it.
    TIFFClose(tiff);

    // The maker note of the EXIF directory, found in the file by its signature.
    const QString nikon = lumoratest::testImagesDir() + QStringLiteral("/raw/stripped/Nikon.nef");
    TestReader nikonReader{MString(nikon)};
    tiff = nikonReader.openTiff();
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(qsizetype(nikonReader.makerNoteOffset()), lumoratest::readBytes(nikon).indexOf(QByteArray("Nikon\0", 6)));
    TIFFClose(tiff);

    // A TIFF-based raw file that libtiff takes as it is: its first directory is current.
    const QString dng = lumoratest::testImagesDir() + QStringLiteral("/raw/stripped/DNG.dng");
    const QString width =
        QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"), {"-n", "-s3", "-IFD0:ImageWidth", dng}))
            .trimmed();
    TestReader dngReader{MString(dng)};
    tiff = dngReader.openTiff();
    ASSERT_NE(tiff, nullptr);
    uint32_t imageWidth = 0;
    // TIFFGetField() reads from the current directory, so the right width also shows that
    // openTiff() left the first one selected. It writes through the pointer, and for this tag it
    // needs a 32-bit variable.
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &imageWidth));
    EXPECT_EQ(QString::number(imageWidth), width);
    EXPECT_EQ(dngReader.tiffTag280(), 0u);
    TIFFClose(tiff);
}

} // namespace
