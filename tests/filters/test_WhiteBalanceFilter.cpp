#include "WhiteBalanceFilter.h"

#include "CameraReaderAsset.h"
#include "CameraWhiteTestSupport.h"
#include "DNGReader.h"
#include "ExifList.h"
#include "FilterTestSupport.h"
#include "FilterTileTestSupport.h"
#include "GlobalsTestSupport.h"
#include "ICCManager.h"
#include "ICCTestSupport.h"
#include "MError.h"
#include "MessageCapture.h"
#include "MetadataTestSupport.h"
#include "OptionIds.h"
#include "ReaderDoubles.h"
#include "TileRunTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <future>

namespace {

using filtertest::LayeredSettings;
using filtertest::WbReader;

// The reference script's lines for "wx wy rx ry gx gy bx by T tint" inputs; empty when Debian's
// Python with NumPy is missing.
QStringList wbReference(const QByteArray &input)
{
    return lumoratest::numpyScriptLines(QStringLiteral("wb_reference.py"), input);
}

struct Primaries
{
    QString name;
    ChromaticityXy white, red, green, blue;
};

// A profile file's white and colorants as xy, read with Little CMS directly.
Primaries primariesOfFile(const QString &path)
{
    Primaries p;
    p.name = path;
    cmsHPROFILE h = cmsOpenProfileFromFile(path.toLocal8Bit().constData(), "r");
    if (!h)
        return p;
    auto xy = [&](cmsTagSignature tag) {
        const auto *xyz = static_cast<const cmsCIEXYZ *>(cmsReadTag(h, tag));
        cmsCIExyY out = {0, 0, 0};
        if (xyz)
            cmsXYZ2xyY(&out, xyz);
        return ChromaticityXy{out.x, out.y};
    };
    p.white = xy(cmsSigMediaWhitePointTag);
    p.red = xy(cmsSigRedColorantTag);
    p.green = xy(cmsSigGreenColorantTag);
    p.blue = xy(cmsSigBlueColorantTag);
    cmsCloseProfile(h);
    return p;
}

QByteArray referenceLine(const Primaries &p, int kelvin, int tint)
{
    QString line;
    for (double v : {p.white.x, p.white.y, p.red.x, p.red.y, p.green.x, p.green.y, p.blue.x, p.blue.y})
        line += QString::number(v, 'g', 17) + u' ';
    return (line + QStringLiteral("%1 %2\n").arg(kelvin).arg(tint)).toLatin1();
}

// ir, ig, ib of the illuminant in a profile's RGB, and the gains built from them, equal a NumPy
// model over a synthetic profile and the colord working spaces.
TEST(WhiteBalanceFilter, illuminantEqualsNumpy)
{
    std::vector<Primaries> profiles = {{QStringLiteral("synthetic"), {0.3457, 0.3585}, {0.68, 0.31}, {0.25, 0.65}, {0.16, 0.02}}};
    const bool corpus = !lumoratest::testImagesDir().isEmpty();
    if (corpus) {
        for (const char *name : {"colord_sRGB.icc", "colord_AdobeRGB1998.icc", "colord_ProPhotoRGB.icc"})
            profiles.push_back(primariesOfFile(lumoratest::testImagesDir() + QStringLiteral("/icc/") + QLatin1String(name)));
    } else {
        std::printf("shared test images not found: the colord profiles are not compared\n");
    }
    struct Light
    {
        int kelvin, tint;
    };
    std::vector<Light> lights;
    for (int kelvin : {2856, 5000, 6500})
        for (int tint : {-50, 0, 50})
            lights.push_back({kelvin, tint});
    QByteArray input;
    for (const Primaries &p : profiles)
        for (const Light &l : lights)
            input += referenceLine(p, l.kelvin, l.tint);
    const QStringList reference = wbReference(input);
    if (reference.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy not found";
    ASSERT_EQ(reference.size(), int(profiles.size() * lights.size()));
    int row = 0;
    for (const Primaries &p : profiles) {
        for (const Light &l : lights) {
            SCOPED_TRACE(testing::Message() << p.name.toStdString() << " " << l.kelvin << " K tint " << l.tint);
            const QStringList words = reference[row++].split(' ');
            const std::array<int, 3> rgb =
                WhiteBalanceFilter::illuminantFromPrimaries(p.white, p.red, p.green, p.blue, l.kelvin, l.tint);
            EXPECT_EQ(rgb[0], words.value(9).toInt());
            EXPECT_EQ(rgb[1], words.value(10).toInt());
            EXPECT_EQ(rgb[2], words.value(11).toInt());
        }
    }
    if (!corpus)
        return;
    // Through the profile cache, as the step loads them: the same integers, and the gains.
    for (size_t i = 1; i < profiles.size(); ++i) {
        SCOPED_TRACE(profiles[i].name.toStdString());
        const QSharedPointer<ICCProfile> profile =
            ICCManager::instance()->getProfile(MString(profiles[i].name), nullptr, kLittleCMS);
        ASSERT_TRUE(profile);
        const std::array<int, 3> expected = WhiteBalanceFilter::illuminantFromPrimaries(
            profiles[i].white, profiles[i].red, profiles[i].green, profiles[i].blue, 2856, 50);
        EXPECT_EQ(WhiteBalanceFilter::illuminantInProfileRgb(*profile, 2856, 50), expected);
        const WhiteBalanceFilter::Gains gains = WhiteBalanceFilter::renderedGains(*profile, 2856, 50);
        EXPECT_EQ(gains.red, float(expected[0]) / float(expected[1]));
        EXPECT_EQ(gains.blue, float(expected[2]) / float(expected[1]));
    }
}

TEST(WhiteBalanceFilter, presetGains)
{
    FactoryTables tables;
    WbReader reader;
    reader.setBase(2.0f, 1.0f, 1.5f);
    reader.preset[0] = 2.0f;
    reader.preset[1] = 1.0f;
    reader.preset[2] = 1.5f;
    WhiteBalanceFilter::Options options;
    options.whiteAuto = true;
    options.whiteType = 3;
    std::optional<WhiteBalanceFilter::Gains> gains = WhiteBalanceFilter::rawGains(reader, options, 5000, 0);
    ASSERT_TRUE(gains.has_value());
    EXPECT_EQ(reader.lastMode, 3);
    EXPECT_EQ(gains->red, 1.0f);
    EXPECT_EQ(gains->blue, 1.0f);

    // Another preset: (P / Q) relative to green.
    reader.preset[0] = 2.4f;
    reader.preset[1] = 1.2f;
    reader.preset[2] = 0.9f;
    gains = WhiteBalanceFilter::rawGains(reader, options, 5000, 0);
    EXPECT_EQ(gains->red, (2.4f / 2.0f) / (1.2f / 1.0f));
    EXPECT_EQ(gains->blue, (0.9f / 1.5f) / (1.2f / 1.0f));

    // After a picked neutral (lwhitetype 6) the reference comes from the picked white and the
    // as-shot gains.
    options.lastType = 6;
    options.red = 30000;
    options.green = 60000;
    options.blue = 40000;
    reader.asShotGains[0] = 0.5f;
    reader.asShotGains[1] = 0.8f;
    gains = WhiteBalanceFilter::rawGains(reader, options, 5000, 0);
    const float qr = 60000.0f / 30000.0f * 0.5f, qb = 60000.0f / 40000.0f * 0.8f;
    EXPECT_EQ(gains->red, (2.4f / qr) / (1.2f / 1.0f));
    EXPECT_EQ(gains->blue, (0.9f / qb) / (1.2f / 1.0f));
}

TEST(WhiteBalanceFilter, rawModes)
{
    // A camera without a colour matrix: linear sRGB's response, its reference balance (2, 1, 1.6)
    // that of daylight at 5500 K; the samples arrive balanced as shot (0.5, 0.25, 0.4).
    WbReader reader;
    reader.setBase(0.5f, 0.25f, 0.4f);
    reader.shot[0] = 2.0f;
    reader.shot[1] = 1.0f;
    reader.shot[2] = 1.6f;
    struct Case
    {
        bool whiteAuto;
        int type;
        bool changes;
    };
    const Case cases[] = {
        {false, 8, false}, {true, 8, true}, // 8 with whiteauto is a preset number to the reader
        {false, 6, true},  {true, 6, true},  {false, 7, false},
        {true, 7, true},   {false, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "whiteauto " << c.whiteAuto << " type " << c.type);
        WhiteBalanceFilter::Options options;
        options.whiteAuto = c.whiteAuto;
        options.whiteType = c.type;
        const std::optional<WhiteBalanceFilter::Gains> gains = WhiteBalanceFilter::rawGains(reader, options, 4000, 10);
        EXPECT_EQ(gains.has_value(), c.changes);
    }
    WhiteBalanceFilter::Options temperature;
    temperature.whiteAuto = true;
    temperature.whiteType = 7;
    // Daylight is the reference balance, the as-shot one here: nothing changes.
    const std::optional<WhiteBalanceFilter::Gains> daylight = WhiteBalanceFilter::rawGains(reader, temperature, 5500, 0);
    ASSERT_TRUE(daylight);
    EXPECT_NEAR(daylight->red, 1.0f, 1e-5f);
    EXPECT_NEAR(daylight->blue, 1.0f, 1e-5f);
    // Warmer light: more blue, less red.
    const std::optional<WhiteBalanceFilter::Gains> warm = WhiteBalanceFilter::rawGains(reader, temperature, 3000, 0);
    ASSERT_TRUE(warm);
    EXPECT_LT(warm->red, 1.0f);
    EXPECT_GT(warm->blue, 1.0f);
    // Temperature 0: no effect.
    WhiteBalanceFilter::Options neutral;
    neutral.whiteType = 6;
    EXPECT_FALSE(WhiteBalanceFilter::rawGains(reader, neutral, 0, 0).has_value());
}

// From As Shot, 50 K more changes each corpus camera's red and blue as a black body's light does
// seen through the camera's matrices (NumPy: Kim's locus, the DNG mix of two matrices), about a
// per cent each way; As Shot's own temperature and tint leave the samples as shot.
TEST(WhiteBalanceFilter, aKelvinStepMovesTheBalanceAsABlackBodysLightDoes)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const lumoratest::ExifTables tables;
    QByteArray input;
    std::vector<std::unique_ptr<CameraReader>> readers;
    for (const camerawhitetest::CorpusCamera &camera : camerawhitetest::kCorpusCameras) {
        readers.push_back(camerawhitetest::openCorpusReader(camera));
        ASSERT_TRUE(readers.back()) << camera.file;
        const CameraReader &reader = *readers.back();
        input += camerawhitetest::forwardLine(camera, reader.temp(), reader.tint());
        input += camerawhitetest::forwardLine(camera, reader.temp() + 50, reader.tint());
    }
    const QStringList reference = camerawhitetest::reference(input);
    if (reference.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy and SciPy not found";
    ASSERT_EQ(reference.size(), qsizetype(2 * std::size(camerawhitetest::kCorpusCameras)));
    WhiteBalanceFilter::Options temperature;
    temperature.whiteAuto = true;
    temperature.whiteType = 7;
    for (std::size_t i = 0; i < readers.size(); ++i) {
        CameraReader &reader = *readers[i];
        SCOPED_TRACE(testing::Message() << camerawhitetest::kCorpusCameras[i].file << ", as shot " << reader.temp()
                                        << " K, tint " << reader.tint());
        const QStringList before = reference[qsizetype(2 * i)].split(u' ');
        const QStringList after = reference[qsizetype(2 * i + 1)].split(u' ');
        const double red = after[0].toDouble() / before[0].toDouble();
        const double blue = after[2].toDouble() / before[2].toDouble();
        const std::optional<WhiteBalanceFilter::Gains> shot =
            WhiteBalanceFilter::rawGains(reader, temperature, reader.temp(), reader.tint());
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->red, 1.0f);
        EXPECT_EQ(shot->blue, 1.0f);
        const std::optional<WhiteBalanceFilter::Gains> step =
            WhiteBalanceFilter::rawGains(reader, temperature, reader.temp() + 50, reader.tint());
        ASSERT_TRUE(step);
        EXPECT_NEAR(step->red / shot->red, red, 1e-3);
        EXPECT_NEAR(step->blue / shot->blue, blue, 1e-3);
        const double balance = (step->red / step->blue) / (shot->red / shot->blue);
        EXPECT_GT(balance, 1.003);
        EXPECT_LT(balance, 1.03);
    }
}

// A DNG's camera profile is made in memory from its colour matrix: a temperature and a picked
// neutral still balance once 20 other profiles have pushed it out of the profile cache, with the
// same gains as before, and nothing looks for a file of its name.
TEST(WhiteBalanceFilter, aDngBalancesAfterItsProfileLeftTheCache)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const lumoratest::ExifTables tables;
    DNGReader reader(MString(lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng")));
    const std::unique_ptr<ExifList> exif(reader.readExif());
    reader.setupFromExif(exif.get());
    ASSERT_FALSE(reader.profileData().isEmpty());
    ASSERT_EQ(reader.getCameraProfileNew(0), reader.profileName());

    WhiteBalanceFilter::Options temperature;
    temperature.whiteAuto = true;
    temperature.whiteType = 7;
    WhiteBalanceFilter::Options neutral;
    neutral.whiteType = 6;
    const lumoratest::MessageCapture messages;
    std::optional<WhiteBalanceFilter::Gains> before[2];
    before[0] = WhiteBalanceFilter::rawGains(reader, temperature, 6439, 18);
    before[1] = WhiteBalanceFilter::rawGains(reader, neutral, 5200, -4);
    ASSERT_TRUE(before[0] && before[1]);

    // Twenty other profiles: the shared ones and the shipped working spaces.
    QStringList others;
    for (const QString &name : QDir(lumoratest::testImagesDir() + QStringLiteral("/icc")).entryList({QStringLiteral("*.ic?")}))
        others << lumoratest::testImagesDir() + QStringLiteral("/icc/") + name;
    for (int space = 0; space < ICCManager::kWorkingSpaceCount; ++space)
        others << ICCManager::workingSpace(space).qstring();
    int loaded = 0;
    for (const QString &other : std::as_const(others))
        if (loaded < 20 && ICCManager::instance()->getProfile(MString(other), nullptr, kLittleCMS))
            ++loaded;
    ASSERT_EQ(loaded, 20);
    ASSERT_GT(20, ICCManager::kProfileCacheSize);

    const std::optional<WhiteBalanceFilter::Gains> after[2] = {WhiteBalanceFilter::rawGains(reader, temperature, 6439, 18),
                                                               WhiteBalanceFilter::rawGains(reader, neutral, 5200, -4)};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(after[k]);
        EXPECT_EQ(after[k]->red, before[k]->red);
        EXPECT_EQ(after[k]->blue, before[k]->blue);
    }
    EXPECT_FALSE(messages.contains(reader.profileName().qstring())) << messages.lines().join(u'\n').toStdString();
}

TEST(WhiteBalanceFilter, optionsAndLayers)
{
    FactoryTables tables;
    LayeredSettings layers({[](OptionList &o) { o.setInt(optionid::kelvin, 0, 6500, false); },
                            [](OptionList &o) { o.setInt(optionid::whitetype, 0, 6, false); o.setInt(optionid::whitered, 0, 0, false); },
                            [](OptionList &o) { o.setInt(optionid::whitetype, 0, 8, false); o.setInt(optionid::kelvin, 0, 3000, false); },
                            nullptr});
    const WhiteBalanceFilter filter;
    filtertest::FilePipe raw("");
    EXPECT_FALSE(filter.needsToRunLayer(*layers.settings, raw.pipe, layers.layer(0))) << "option 38 absent";
    EXPECT_TRUE(filter.needsToRunLayer(*layers.settings, raw.pipe, layers.layer(1)));
    EXPECT_FALSE(filter.needsToRunLayer(*layers.settings, raw.pipe, layers.layer(2))) << "mode 8";
    EXPECT_FALSE(filter.needsToRunLayer(*layers.settings, raw.pipe, layers.layer(3))) << "no options";
    EXPECT_FALSE(filter.needsToRunLayer(*layers.settings, raw.pipe, nullptr));

    const WhiteBalanceFilter::Options options = WhiteBalanceFilter::readOptions(*layers.layer(1)->options());
    EXPECT_EQ(options.whiteType, 6);
    EXPECT_EQ(options.lastType, 8);
    EXPECT_FALSE(options.whiteAuto);
    EXPECT_EQ(options.red, 1) << "a picked 0 counts as 1";
    EXPECT_EQ(options.green, 65384);

    int kelvin = 0, tint = 0;
    WhiteBalanceFilter::temperatureAndTint(*layers.settings, *layers.layer(1)->options(), kelvin, tint);
    EXPECT_EQ(kelvin, 6500) << "from the main layer";
    WhiteBalanceFilter::temperatureAndTint(*layers.settings, *layers.layer(2)->options(), kelvin, tint);
    EXPECT_EQ(kelvin, 3000) << "its own";
    WhiteBalanceFilter::temperatureAndTint(*layers.settings, *layers.layer(0)->options(), kelvin, tint);
    EXPECT_EQ(tint, 0);
}

TEST(WhiteBalanceFilter, applyGains)
{
    auto tile = filtertest::makeTile(5, 2, 1, [](int c, int x, int y) { return uint16_t(c == 1 ? 60000 : 50000 + 1000 * x + y); });
    auto copy = filtertest::makeTile(5, 2, 1, [](int, int, int) { return uint16_t(0); });
    WhiteBalanceFilter::applyGains(*tile, *copy, {1.2f, 0.5f});
    for (int y = 0; y < tile->paddedHeight(); ++y) {
        for (int x = 0; x < tile->paddedWidth(); ++x) {
            const uint16_t s = filtertest::sampleAt(*tile, 0, x, y);
            EXPECT_EQ(filtertest::sampleAt(*copy, 0, x, y), uint16_t(std::min(float(s) * 1.2f, 65535.0f)));
            EXPECT_EQ(filtertest::sampleAt(*copy, 1, x, y), 60000);
            EXPECT_EQ(filtertest::sampleAt(*copy, 2, x, y), uint16_t(float(filtertest::sampleAt(*tile, 2, x, y)) * 0.5f));
        }
    }
    // 60000 x 1.2 is limited to 65535; in place.
    auto single = filtertest::makeTile(1, 1, 0, [](int, int, int) { return uint16_t(60000); });
    WhiteBalanceFilter::applyGains(*single, *single, {1.2f, 1.0f});
    EXPECT_EQ(filtertest::sampleAt(*single, 0, 0, 0), 65535);
    EXPECT_EQ(filtertest::sampleAt(*single, 1, 0, 0), 60000);
    EXPECT_EQ(filtertest::sampleAt(*single, 2, 0, 0), 60000);
}

// --- The step on tiles of a version's stack, reading the version's camera reader asset

// A camera reader asset over a test's reader that opens only once the test lets it, so that a
// step meets it while it is being made.
class GatedReaderAsset : public CameraReaderAsset
{
public:
    explicit GatedReaderAsset(CameraReader *reader)
        : CameraReaderAsset(AssetPtr<ImageMasterAsset>()), m_reader(reader)
    {
    }
    TMReturnStatus run() override
    {
        m_gate.wait();
        adoptReader(m_reader.release());
        return complete(0);
    }
    void open()
    {
        if (!m_opened.exchange(true))
            m_open.set_value();
    }

private:
    std::unique_ptr<CameraReader> m_reader;
    std::atomic<bool> m_opened{false};
    std::promise<void> m_open;
    std::shared_future<void> m_gate{m_open.get_future().share()};
};

// The main layer of a white-balance test: whiteauto, the mode, 4000 K and tint 10.
filtertest::LayeredSettings wbLayers(bool whiteAuto, int type)
{
    return filtertest::LayeredSettings({[=](OptionList &o) {
        o.setBool(optionid::whiteauto, 0, whiteAuto, false);
        o.setInt(optionid::whitetype, 0, type, false);
        o.setInt(optionid::kelvin, 0, 4000, false);
        o.setInt(optionid::tint, 0, 10, false);
    }});
}

// A raw file's reader with base, as-shot and preset multipliers of its own, whose camera profile
// is the shipped ProPhoto one; the caller owns it.
filtertest::WbReader *rawReader()
{
    auto *reader = new filtertest::WbReader;
    reader->setBase(0.5f, 0.25f, 0.4f);
    reader->shot[0] = 2.0f;
    reader->shot[1] = 1.0f;
    reader->shot[2] = 1.6f;
    reader->preset[0] = 0.6f;
    reader->preset[1] = 0.25f;
    reader->preset[2] = 0.3f;
    reader->cameraProfile = MString(colourtest::shippedProfile(QStringLiteral("ProPhotoRGB.icm")));
    return reader;
}

class WbTileTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        pipetest::ensureWorkers();
        ASSERT_TRUE(m_dir.isValid());
        // Profiles named without a folder, as the rendered files' default, are the shipped ones.
        m_globals->setFolders(MString(m_dir.filePath(QStringLiteral("user"))), MString(colourtest::systemHome()));
    }
    // A worker still held by a closed gate would never end.
    void TearDown() override
    {
        if (m_gated)
            m_gated->open();
    }

    // Tile (1, 1) of a stack over a file of the camera whose reader asset is given, holding the
    // input samples.
    AssetPtr<StackTile> tileOf(const char *camera, const BaseAssetPtr &readerAsset)
    {
        AssetPtr<pipetest::TestVersion> version(new pipetest::TestVersion);
        version->camera = MString(camera);
        version->reader = readerAsset;
        m_stacks.emplace_back(new TileStack(*m_pipe.pipe, nullptr, BaseAssetPtr(version), 0, false));
        AssetPtr<StackTile> tile = m_stacks.back()->tileAt(1, 1, -1);
        EXPECT_TRUE(tile);
        if (tile)
            tile->setImage(MImage::createCopy(m_input.get()), true);
        return tile;
    }

    // The step's run on a worker, with the prerequisites the pipeline gathers for the tile or
    // with none.
    int runStep(const filtertest::LayeredSettings &layers, StackTile &tile, bool gathered = true)
    {
        tile.prerequisites() = gathered ? m_filter.prerequisites(*layers.settings, tile.pipeSettings(), tile)
                                        : QList<BaseAssetPtr>();
        return filtertest::runOnWorker([&] { m_filter.run(*layers.settings, tile.pipeSettings(), tile); });
    }

    // The tile holds the input times the gains, or the input itself without them.
    void expectTile(StackTile &tile, const std::optional<WhiteBalanceFilter::Gains> &gains)
    {
        const std::unique_ptr<MImage> expected(MImage::createCopy(m_input.get()));
        if (gains)
            WhiteBalanceFilter::applyGains(*m_input, *expected, *gains);
        ASSERT_TRUE(tile.image());
        EXPECT_TRUE(std::equal(expected->data16(), expected->data16() + expected->totalBytes() / 2, tile.image()->data16()));
    }

    QTemporaryDir m_dir;
    lumoratest::ScopedGlobals m_globals{m_dir.filePath(QStringLiteral("prefs.ini"))};
    FactoryTables m_tables;
    pipetest::StandInPipe m_pipe{{pipetest::source(QSize(1000, 600)), pipetest::idle()}};
    std::vector<AssetPtr<TileStack>> m_stacks;
    const std::unique_ptr<MImage> m_input = filtertest::makeTile(
        256, 256, 4, [](int c, int x, int y) { return uint16_t(2000 * (c + 1) + 37 * x + 11 * y); });
    const WhiteBalanceFilter m_filter;
    AssetPtr<GatedReaderAsset> m_gated;
};

// JPEG and TIFF files change only for a picked neutral with whiteauto, through the profile the
// reader found in the file, else through the default one.
TEST_F(WbTileTest, renderedFilesThroughTheirProfile)
{
    const QByteArray embedded =
        icctest::gammaProfileBytes(2.2, 2.2, 2.2, {{0.70, 0.29, 1}, {0.20, 0.75, 1}, {0.14, 0.05, 1}});
    const QSharedPointer<ICCProfile> own =
        ICCManager::instance()->getProfile(MString("embedded.icc"), &embedded, kLittleCMS);
    const QSharedPointer<ICCProfile> fallback =
        ICCManager::instance()->getProfile(MString("srgb.icm"), nullptr, kLittleCMS);
    ASSERT_TRUE(own && fallback);
    const WhiteBalanceFilter::Gains ownGains = WhiteBalanceFilter::renderedGains(*own, 4000, 10);
    const WhiteBalanceFilter::Gains fallbackGains = WhiteBalanceFilter::renderedGains(*fallback, 4000, 10);
    ASSERT_NE(ownGains.red, fallbackGains.red) << "the cases must tell the profiles apart";
    ASSERT_NE(fallbackGains.red, 1.0f);

    enum Expect { Untouched, Own, Fallback };
    struct Case
    {
        const char *name;
        const char *camera;
        bool whiteAuto;
        int type;
        bool embeds;
        Expect expect;
    };
    const Case cases[] = {
        {"JPEG, temperature", "GenericJpeg", true, 7, true, Untouched},
        {"JPEG, temperature, no profile", "GenericJpeg", true, 7, false, Untouched},
        {"JPEG, neutral without whiteauto", "GenericJpeg", false, 6, true, Untouched},
        {"JPEG, a camera preset", "GenericJpeg", true, 3, true, Untouched},
        {"JPEG, neutral, embedded profile", "GenericJpeg", true, 6, true, Own},
        {"JPEG, neutral, no profile", "GenericJpeg", true, 6, false, Fallback},
        {"TIFF, neutral, embedded profile", "GenericTiff", true, 6, true, Own},
        {"TIFF, neutral, no profile", "GenericTiff", true, 6, false, Fallback},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *reader = new filtertest::WbReader;
        if (c.embeds) {
            reader->embeddedName = MString("embedded.icc");
            reader->embeddedBytes = embedded;
        }
        const AssetPtr<StackTile> tile = tileOf(c.camera, BaseAssetPtr(new filtertest::ReaderAssetDouble(reader)));
        ASSERT_TRUE(tile);
        const filtertest::LayeredSettings layers = wbLayers(c.whiteAuto, c.type);
        ASSERT_EQ(runStep(layers, *tile.get()), 0);
        expectTile(*tile.get(), c.expect == Untouched ? std::nullopt
                                : std::optional(c.expect == Own ? ownGains : fallbackGains));
    }
}

// A raw file's presets and temperature reach the tile as the reader's gains; a reader asset that
// opened no reader is an error that leaves the tile alone.
TEST_F(WbTileTest, rawFilesThroughTheReader)
{
    struct Case
    {
        const char *name;
        bool whiteAuto;
        int type;
        bool changes;
    };
    const Case cases[] = {
        {"temperature", true, 7, true},
        {"picked neutral", false, 6, true},
        {"camera preset", true, 3, true},
        {"temperature without whiteauto", false, 7, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        filtertest::WbReader *reader = rawReader();
        const filtertest::LayeredSettings layers = wbLayers(c.whiteAuto, c.type);
        const std::optional<WhiteBalanceFilter::Gains> gains =
            WhiteBalanceFilter::rawGains(*reader, WhiteBalanceFilter::readOptions(*layers.layer(0)->options()), 4000, 10);
        ASSERT_EQ(gains.has_value(), c.changes);
        if (gains) {
            ASSERT_NE(gains->red, 1.0f);
        }
        const AssetPtr<StackTile> tile = tileOf("Test Camera", BaseAssetPtr(new filtertest::ReaderAssetDouble(reader)));
        ASSERT_TRUE(tile);
        ASSERT_EQ(runStep(layers, *tile.get()), 0);
        expectTile(*tile.get(), gains);
    }
    const AssetPtr<StackTile> tile = tileOf("Test Camera", BaseAssetPtr(new filtertest::ReaderAssetDouble(nullptr)));
    ASSERT_TRUE(tile);
    EXPECT_EQ(runStep(wbLayers(true, 7), *tile.get()), 1004);
    expectTile(*tile.get(), std::nullopt);
}

// A tile whose camera reader is still being opened answers the wait and stays as it was; run again
// once the reader is there, it gets the gains. The wait comes from the prerequisites the pipeline
// gathered, or without them from the step's own look at the reader.
TEST_F(WbTileTest, readerWaitRerunsTheTile)
{
    for (bool gathered : {true, false}) {
        SCOPED_TRACE(gathered ? "gathered prerequisites" : "the step's own wait");
        filtertest::WbReader *reader = rawReader();
        const filtertest::LayeredSettings layers = wbLayers(true, 7);
        const std::optional<WhiteBalanceFilter::Gains> gains =
            WhiteBalanceFilter::rawGains(*reader, WhiteBalanceFilter::readOptions(*layers.layer(0)->options()), 4000, 10);
        ASSERT_TRUE(gains);
        m_gated = AssetPtr<GatedReaderAsset>(new GatedReaderAsset(reader));
        const AssetPtr<StackTile> tile = tileOf("Test Camera", BaseAssetPtr(m_gated));
        ASSERT_TRUE(tile);
        if (gathered) {
            EXPECT_TRUE(m_filter.prerequisites(*layers.settings, tile->pipeSettings(), *tile.get())
                            .contains(BaseAssetPtr(m_gated)));
        }
        EXPECT_EQ(runStep(layers, *tile.get(), gathered), -2);
        expectTile(*tile.get(), std::nullopt);
        m_gated->open();
        ASSERT_EQ(assettest::waitOnThread(BaseAssetPtr(m_gated)), 0);
        EXPECT_EQ(runStep(layers, *tile.get(), gathered), 0);
        expectTile(*tile.get(), gains);
    }
}

} // namespace
