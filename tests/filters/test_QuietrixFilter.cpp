// The noise step over the stand-in noise library, whose denoise is a 3 x 3 mean within the
// region it is given: the row callbacks, the region around a tile, the settings block, and whole
// stacks whose tiles must equal that mean over the whole image.

#include "QuietrixFilter.h"

#include "AlphaBlend.h"
#include "ClaravixTestSupport.h"
#include "CorpusMosaic.h"
#include "FilterTestSupport.h"
#include "FilterTileTestSupport.h"
#include "NoiseProfileContainer.h"
#include "NoiseTestSupport.h"
#include "OptionIds.h"
#include "RendererTestSupport.h"
#include "TileProcessingRect.h"
#include "TileRunTestSupport.h"

#include <QLibrary>
#include <QProgressDialog>
#include <QPushButton>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <thread>

namespace {

using filtertest::at;

// The sample of the image the source step draws, at any position (pads included).
uint16_t qzPattern(int x, int y, int c)
{
    return uint16_t(unsigned(x * 97 + y * 389 + c * 7001 + ((x * y) % 251) * 53 + 40000) % 65536u);
}

// The stand-in's result at (x, y) of an image of the given size: the rounded mean of the 3 x 3
// neighbours, edges repeated; positions outside the image take the nearest inside.
uint16_t qzBoxMean(int x, int y, int c, const QSize &size)
{
    x = std::clamp(x, 0, size.width() - 1);
    y = std::clamp(y, 0, size.height() - 1);
    unsigned sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += qzPattern(std::clamp(x + dx, 0, size.width() - 1), std::clamp(y + dy, 0, size.height() - 1), c);
    return uint16_t((sum + 4) / 9);
}

void qzLastCall(_QxQuietrixSettings &settings, _QxRect &rect)
{
    using LastCall = void (*)(_QxQuietrixSettings *, _QxRect *);
    static QLibrary library(QStringLiteral(LUMORA_FAKE_NOISE_LIBRARY));
    const auto read = reinterpret_cast<LastCall>(library.resolve("FakeNoiseLastCall"));
    ASSERT_NE(read, nullptr);
    read(&settings, &rect);
}

// --- the callbacks and the region, on tiles of a stand-in stack -----------------------------

class QuietrixCallbackTest : public filtertest::FilterTileTest
{
};

// The engine's column ranges are inclusive: record k is column leftX + k, read from whichever
// tile of the step before holds it, also across a tile border and for a single column.
TEST_F(QuietrixCallbackTest, ReadsInclusiveRangesAcrossTiles)
{
    QList<AssetPtr<StackTile>> tiles;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            tiles << tileWithImage(col, row, unsigned(11 + col + 2 * row));
    const TileProcessingRect processing(tiles, QSize(256, 256), 4);
    QZCallerData_tag data;
    data.processingRect = const_cast<TileProcessingRect *>(&processing);
    data.sourceROI = QRect(200, 230, 120, 60);
    struct Case {
        int y, left, right;
    };
    for (const Case &c : {Case{0, 0, 119}, Case{25, 55, 56}, Case{26, 56, 56}, Case{59, 0, 0}, Case{10, 119, 119}}) {
        SCOPED_TRACE(testing::Message() << c.y << ": " << c.left << ".." << c.right);
        std::vector<_QxPixel> records(size_t(c.right - c.left + 2), _QxPixel{1, 2, 3, 4});
        QuietrixFilter::readTiledScanline(&data, c.y, c.left, c.right, records.data());
        const int y = 230 + c.y;
        for (int k = 0; k <= c.right - c.left; ++k) {
            const int x = 200 + c.left + k;
            const StackTile &tile = *tiles[(y / 256) * 2 + x / 256].get();
            const int tx = x - tile.x() + 4, ty = y - tile.y() + 4;
            ASSERT_EQ(records[size_t(k)].r, at(*tile.image(), tx, ty, 0)) << k;
            ASSERT_EQ(records[size_t(k)].g, at(*tile.image(), tx, ty, 1)) << k;
            ASSERT_EQ(records[size_t(k)].b, at(*tile.image(), tx, ty, 2)) << k;
            ASSERT_EQ(records[size_t(k)].x, 0);
        }
        EXPECT_EQ(records.back().r, 1) << "no record past the range";
    }
}

// The region grows by the pad plus 16 (32 when a layer asks for coarse processing) and stops at
// the image: corner tiles start at (0, 0) or end at the last pixel.
TEST_F(QuietrixCallbackTest, RegionAroundTheTile)
{
    const QuietrixFilter filter;
    const PipeSettings &pipe = m_stack->pipeSettings();
    struct Case {
        int col, row;
        bool coarse;
        QRect roi;
    };
    const Case cases[] = {
        {0, 0, false, QRect(QPoint(0, 0), QPoint(255 + 20, 255 + 20))},
        {1, 1, false, QRect(QPoint(256 - 20, 256 - 20), QPoint(511 + 20, 511 + 20))},
        {3, 2, false, QRect(QPoint(768 - 20, 512 - 20), QPoint(999, 599))},
        {1, 1, true, QRect(QPoint(256 - 36, 256 - 36), QPoint(511 + 36, 511 + 36))},
        {0, 0, true, QRect(QPoint(0, 0), QPoint(255 + 36, 255 + 36))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.col << "," << c.row << (c.coarse ? " coarse" : ""));
        // Coarse processing asked by the further layer alone widens the region of every layer.
        furtherLayer()->options()->setBool(optionid::mqz_coarse, 0, c.coarse, false);
        const AssetPtr<StackTile> tile = m_stack->tileAt(c.col, c.row, -1);
        EXPECT_EQ(filter.calculateROI(*m_settings, pipe, *tile.get()), c.roi);
    }
}

// The write keeps the tile's padded area only (canaries around it stay), takes the engine's
// records by inclusive ranges written in pieces, and repeats the edge records into the padding
// beyond the image's last column.
TEST_F(QuietrixCallbackTest, WritesOnlyThePaddedTile)
{
    const QuietrixFilter filter;
    const AssetPtr<StackTile> tile = m_stack->tileAt(3, 2, -1); // 232 x 88 inside the image
    const QRect roi = filter.calculateROI(*m_settings, m_stack->pipeSettings(), *tile.get());
    MImage destination(1, 256, 256, 3, 2, true, 4);
    std::fill(destination.data16(), destination.data16() + destination.totalBytes() / 2, uint16_t(7));
    const TileProcessingRect processing({}, QSize(256, 256), 4);
    QZCallerData_tag data;
    data.processingRect = const_cast<TileProcessingRect *>(&processing);
    data.destination = &destination;
    data.sourceROI = roi;
    data.tileRect = QRect(QPoint(tile->x(), tile->y()), tile->activeSize());
    data.padSize = 4;
    const auto record = [&](int x, int y) {
        return _QxPixel{uint16_t(x), uint16_t(y), uint16_t(x + y), 0};
    };
    for (int y = 0; y < roi.height(); ++y) {
        // Three pieces, as an engine working in strips hands them over.
        for (const auto &[left, right] : {std::pair{0, 40}, std::pair{41, 41}, std::pair{42, roi.width() - 1}}) {
            std::vector<_QxPixel> records;
            for (int x = left; x <= right; ++x)
                records.push_back(record(roi.left() + x, roi.top() + y));
            QuietrixFilter::writeTiledScanline(&data, y, left, right, records.data());
        }
    }
    for (int py = 0; py < destination.paddedHeight(); ++py)
        for (int px = 0; px < destination.paddedWidth(); ++px) {
            const int x = tile->x() - 4 + px, y = tile->y() - 4 + py;
            const bool padded = px < 232 + 8 && py < 88 + 8;
            const bool written = padded && y <= roi.bottom();
            const _QxPixel want = record(std::min(x, roi.right()), y);
            const uint16_t wanted[3] = {want.r, want.g, want.b};
            for (int c = 0; c < 3; ++c) {
                const uint16_t expected = written ? wanted[c] : 7;
                ASSERT_EQ(at(destination, px, py, c), expected) << px << "," << py << " plane " << c;
            }
        }
}

// The plain callbacks over whole images, both addressings: from the first active pixel (reaching
// into the padding with negative indexes) or from the buffer's start. Column ranges are
// inclusive: columns 3 to 3 are one pixel.
TEST(QuietrixPlainCallbacks, RowsInBothAddressings)
{
    MImage source(1, 20, 10, 3, 2, true, 4), destination(1, 20, 10, 3, 2, true, 4);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 28; ++x)
                at(source, x, y, c) = uint16_t(1000 * c + 30 * y + x);
    std::fill(destination.data16(), destination.data16() + destination.totalBytes() / 2, uint16_t(9));
    QZCallerData_tag data;
    data.source = &source;
    data.destination = &destination;
    for (const bool buffer : {false, true}) {
        SCOPED_TRACE(buffer ? "from the buffer" : "from the active area");
        data.bufferAddressing = buffer;
        const int shift = buffer ? 0 : 4; // buffer column of index 0
        std::vector<_QxPixel> row(29, _QxPixel{1, 1, 1, 1});
        quietrixReadScanline(&data, 3, 3, 3, row.data());
        EXPECT_EQ(row[0].r, at(source, 3 + shift, 3 + shift, 0));
        EXPECT_EQ(row[0].b, at(source, 3 + shift, 3 + shift, 2));
        EXPECT_EQ(row[0].x, 0);
        EXPECT_EQ(row[1].r, 1) << "one pixel only";
        quietrixReadScanline(&data, -shift, -shift, 27 - shift, row.data());
        for (int k = 0; k < 28; ++k)
            ASSERT_EQ(row[size_t(k)].g, at(source, k, 0, 1)) << k;

        for (_QxPixel &pixel : row)
            pixel = _QxPixel{60000, 60001, 60002, 5};
        const int y = buffer ? 1 : 2;
        quietrixWriteScanline(&data, y, 3, 3, row.data());
        for (int x = 0; x < 28; ++x) {
            SCOPED_TRACE(x);
            const bool written = x == 3 + shift;
            EXPECT_EQ(at(destination, x, y + shift, 0), written ? 60000 : 9);
            EXPECT_EQ(at(destination, x, y + shift, 2), written ? 60002 : 9);
        }
    }
}

// A write through a mask weighs each record against the destination's own pixel: 0 keeps it,
// 65535 takes the record, values between as NumPy computes (old x (65535 - a) + new x a) >> 16
// in uint32 (32768 between 0 and 65535 gives 32767). Without a mask, or over the source itself,
// the records are stored as they are.
TEST(QuietrixPlainCallbacks, MaskBlendsWithTheDestination)
{
    struct Sample {
        uint16_t old, value, alpha;
    };
    std::vector<Sample> samples{{1234, 54321, 0}, {1234, 54321, 65535}, {0, 65535, 32768}, {65535, 0, 32768},
                                {65535, 65535, 65534}, {40000, 10, 1}, {17, 60000, 49151}};
    uint32_t state = 12345;
    while (samples.size() < 64) {
        state = state * 1664525u + 1013904223u;
        samples.push_back({uint16_t(state >> 16), uint16_t(state), uint16_t(state >> 8)});
    }
    QByteArray input;
    for (const Sample &s : samples)
        input += QByteArray::number(s.old) + ' ' + QByteArray::number(s.value) + ' ' + QByteArray::number(s.alpha) + '\n';
    const QStringList model = lumoratest::numpyScriptLines(QStringLiteral("noise_mask_blend_model.py"), input);
    if (model.isEmpty())
        GTEST_SKIP() << "python3 with NumPy not found: the model cannot run";
    ASSERT_EQ(model.size(), qsizetype(samples.size()));

    const int width = int(samples.size());
    MImage source(1, width, 1, 3, 2, true, 0), destination(1, width, 1, 3, 2, true, 0), mask(1, width, 1, 1, 2, false, 0);
    std::vector<_QxPixel> records;
    for (int x = 0; x < width; ++x) {
        const Sample &s = samples[size_t(x)];
        for (int c = 0; c < 3; ++c)
            at(destination, x, 0, c) = s.old;
        mask.scanLine16(0)[x] = s.alpha;
        records.push_back(_QxPixel{s.value, s.value, s.value, 0});
    }
    QZCallerData_tag data;
    data.source = &source;
    data.destination = &destination;
    data.mask = &mask;
    quietrixWriteScanline(&data, 0, 0, width - 1, records.data());
    for (int x = 0; x < width; ++x) {
        SCOPED_TRACE(testing::Message() << samples[size_t(x)].old << " " << samples[size_t(x)].value << " "
                                        << samples[size_t(x)].alpha);
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(at(destination, x, 0, c), model[x].toUInt());
    }
    EXPECT_EQ(at(destination, 2, 0, 0), 32767);

    data.source = &destination;
    quietrixWriteScanline(&data, 0, 0, width - 1, records.data());
    for (int x = 0; x < width; ++x)
        ASSERT_EQ(at(destination, x, 0, 1), samples[size_t(x)].value) << "over the source itself no mask applies";
}

// The progress shows ((4 - level) + fraction) x 100 (level 4 at 0.5: 50, level 3 at 0.25: 125);
// the caller's flag answers 1, and a cancel in the dialog sets it. From a worker the dialog is
// not touched: its figure arrives through the GUI thread's events, and the cancel it reported is
// read from there.
TEST(QuietrixPlainCallbacks, ProgressAndCancel)
{
    EXPECT_EQ(quietrixProgressStatus(nullptr, "step", 0.5f), 0);
    QZCallerData_tag data;
    EXPECT_EQ(quietrixProgressStatus(&data, "step", 0.5f), 0);
    bool cancel = false;
    data.cancel = &cancel;
    QProgressDialog dialog;
    dialog.setMaximum(1000);
    data.progress = &dialog;
    data.level = 4;
    EXPECT_EQ(quietrixProgressStatus(&data, "step", 0.5f), 0);
    EXPECT_EQ(dialog.value(), 50);
    data.level = 3;
    EXPECT_EQ(quietrixProgressStatus(&data, "step", 0.25f), 0);
    EXPECT_EQ(dialog.value(), 125);

    int answer = -1;
    std::thread([&] { answer = quietrixProgressStatus(&data, "step", 0.5f); }).join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(dialog.value(), 125) << "the worker left the dialog alone";
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.value(), 150);

    QPushButton *button = dialog.findChild<QPushButton *>();
    ASSERT_NE(button, nullptr);
    button->click();
    std::thread([&] { answer = quietrixProgressStatus(&data, "step", 0.75f); }).join();
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(cancel) << "the cancelled dialog sets the flag";
    data.progress = nullptr;
    EXPECT_EQ(quietrixProgressStatus(&data, "step", 0.75f), 1) << "the flag alone answers 1";
    QCoreApplication::processEvents();
}

// --- whether layers run, and the settings block ---------------------------------------------

TEST(QuietrixFilter, WhichLayersRun)
{
    FactoryTables tables;
    const QuietrixFilter filter;
    filtertest::FilePipe pipe("GenericTiff");
    filtertest::LayeredSettings layers({[](OptionList &) {}, [](OptionList &o) { o.setBool(optionid::mqz_enabled, 0, false, false); },
                                        [](OptionList &o) { o.setBool(optionid::mqz_enabled, 0, true, false); }, nullptr});
    {
        librarytest::NoiseLibraryScope library;
        EXPECT_FALSE(filter.needsToRunLayer(*layers.settings, pipe.pipe, layers.layer(0))) << "absent";
        EXPECT_FALSE(filter.needsToRunLayer(*layers.settings, pipe.pipe, layers.layer(1))) << "off";
        EXPECT_TRUE(filter.needsToRunLayer(*layers.settings, pipe.pipe, layers.layer(2)));
    }
    librarytest::NoiseLibraryScope none(nullptr);
    const auto kindOf = [&](SettingsLayer *layer) {
        try {
            filter.needsToRunLayer(*layers.settings, pipe.pipe, layer);
        } catch (const MError &error) {
            return int(error.type());
        }
        return 0;
    };
    EXPECT_EQ(kindOf(layers.layer(2)), 0) << "without the library the step stands aside";
    EXPECT_FALSE(filter.needsToRunLayer(*layers.settings, pipe.pipe, layers.layer(2)));
    EXPECT_EQ(kindOf(layers.layer(1)), 0) << "a layer that does not ask needs no library";
    EXPECT_EQ(kindOf(nullptr), int(MError::eNullLayer));
    EXPECT_EQ(kindOf(layers.layer(3)), int(MError::eNullOptionList));
}

// Contrasts of 0 .. 20 become 5 .. 15 at full size and lean to 10 at smaller levels; the
// sharpening radius is in full-size pixels.
TEST(QuietrixFilter, SettingsBlock)
{
    FactoryTables tables;
    struct Case {
        int mip;
        double luma, chroma;
        float lumaWant, chromaWant, radiusWant;
    };
    const Case cases[] = {
        {0, 20, 0, 15.0f, 5.0f, 1.2f},  {1, 20, 0, 15.0f, 5.0f, 1.2f},   {3, 20, 0, 11.25f, 8.75f, 0.3f},
        {2, 15, 10, 10.625f, 10.0f, 0.6f}, {4, 0, 20, 9.375f, 10.625f, 0.15f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mip " << c.mip << " contrasts " << c.luma << ", " << c.chroma);
        OptionList options(true);
        options.setDouble(optionid::mqz_lcontrast, 0, c.luma, false);
        options.setDouble(optionid::mqz_ccontrast, 0, c.chroma, false);
        options.setDouble(optionid::mqz_lstrength, 0, 12.5, false);
        options.setDouble(optionid::mqz_usmamount, 0, 150, false);
        options.setBool(optionid::mqz_coarse, 0, true, false);
        const _QxQuietrixSettings block = QuietrixFilter::engineSettings(options, c.mip, QSize(300, 200));
        EXPECT_EQ(block.lumaContrast, c.lumaWant);
        EXPECT_EQ(block.chromaContrast, c.chromaWant);
        EXPECT_FLOAT_EQ(block.usmRadius, c.radiusWant);
        EXPECT_EQ(block.lumaStrength, 12.5f);
        EXPECT_EQ(block.lumaSmoothness, 10.0f) << "the default";
        EXPECT_EQ(block.usmAmount, 150.0f);
        EXPECT_EQ(block.profilePath, nullptr);
        EXPECT_EQ(block.usmSuppressHalos, 1);
        EXPECT_EQ(block.lowFreqFlag, 1);
        EXPECT_EQ(block.turbo, 1) << "turbo is on by default";
        EXPECT_EQ(block.numThreads, 0);
        EXPECT_EQ(block.width, 300);
        EXPECT_EQ(block.height, 200);
    }
}

// --- whole stacks ---------------------------------------------------------------------------

// A pattern source of 700 x 600 (3 x 3 tiles) and the noise step; settings from the test; the
// engine of a profile container over the stand-in library.
class QuietrixStackTest : public pipetest::StackTest
{
protected:
    static constexpr int kWidth = 700, kHeight = 600;

    void SetUp() override
    {
        StackTest::SetUp();
        pipetest::ensureWorkers();
        ASSERT_TRUE(m_folder.isValid());
        m_version = AssetPtr<pipetest::TestVersion>(new pipetest::TestVersion);
        m_version->settingsMaker = [this] { return filtertest::LayeredSettings(m_layers).settings.release(); };
        QuietrixFilter::setEngineSource([this](const ProcessingSettings &, const PipeSettings &) { return m_engine; });
        useTiledCallbacks();
    }
    static void useTiledCallbacks()
    {
        NoiseEngineAsset::setCallbacks(
            {&QuietrixFilter::readTiledScanline, &QuietrixFilter::writeTiledScanline, &quietrixProgressStatus});
    }
    void TearDown() override { QuietrixFilter::setEngineSource(QuietrixFilter::versionEngineSource()); }

    void drawPattern(StackTile &tile)
    {
        if (m_beforeDraw)
            m_beforeDraw(tile);
        filtertest::drawTile(tile, m_sample);
    }

    void expectBuiltLibraryTilesMatchTheWholeImage(const cvxtest::Planar &image, const std::string &label);

    // An engine over a profile container, set up by its run.
    void makeEngine(const QByteArray &profile = "profile")
    {
        NoiseProfileContainer container;
        for (QByteArray &level : container.levels)
            level = profile;
        const QString path = m_folder.filePath(QStringLiteral("test.mzp"));
        writeNoiseProfileContainer(path, container);
        m_engine = AssetPtr<NoiseEngineAsset>(new NoiseEngineAsset(path, 0, &assettest::lastingAllocator()));
        ASSERT_EQ(assettest::waitOnThread(BaseAssetPtr(m_engine.get())), 0);
    }

    // The stack over a new pipeline of the image's size (the size and samples are the test's).
    AssetPtr<TileStack> stack()
    {
        // Earlier stacks keep their pipelines until the test ends.
        ImagePipeline &pipe = *m_pipes.emplace_back(std::make_unique<ImagePipeline>());
        auto *source = new pipetest::DoubleFilter(QStringLiteral("Source"), pipetest::source(m_size));
        source->onRun = [this](StackTile &tile) { drawPattern(tile); };
        pipe.addFilter(source, ImagePipeline::Last, QString());
        pipe.addFilter(new QuietrixFilter, ImagePipeline::Last, QString());
        pipe.numberSteps();
        return AssetPtr<TileStack>(new TileStack(pipe, nullptr, BaseAssetPtr(m_version.get()), 0, false));
    }

    // Every tile's padded area against f(x, y, c) in image coordinates.
    void expectTiles(TileStack &stack, const std::function<uint16_t(int, int, int)> &f)
    {
        for (int row = 0; row * 256 < m_size.height(); ++row)
            for (int col = 0; col * 256 < m_size.width(); ++col) {
                SCOPED_TRACE(testing::Message() << "tile " << col << "," << row);
                const AssetPtr<StackTile> tile = stack.tileAt(col, row, 1);
                ASSERT_EQ(rendertest::requestTile(tile), 0);
                const MImage &image = *tile->image();
                const QSize active = tile->activeSize();
                for (int c = 0; c < 3; ++c)
                    for (int py = 0; py < active.height() + 8; ++py)
                        for (int px = 0; px < active.width() + 8; ++px)
                            ASSERT_EQ(at(image, px, py, c), f(tile->x() - 4 + px, tile->y() - 4 + py, c))
                                << px << "," << py << " plane " << c;
            }
    }

    // Restores the callbacks the step installed when the test ends.
    librarytest::NoiseLibraryScope m_library;
    FactoryTables m_tables;
    QTemporaryDir m_folder;
    QSize m_size{kWidth, kHeight};
    std::function<uint16_t(int, int, int)> m_sample = qzPattern;
    std::vector<std::unique_ptr<ImagePipeline>> m_pipes;
    AssetPtr<pipetest::TestVersion> m_version;
    AssetPtr<NoiseEngineAsset> m_engine;
    std::vector<filtertest::LayeredSettings::Setter> m_layers;
    std::function<void(StackTile &)> m_beforeDraw;
};

void qzEnable(OptionList &options)
{
    options.setBool(optionid::mqz_enabled, 0, true, false);
}

// Every tile, read across its borders from the tiles around it, equals the mean over the whole
// image; the padding beyond the image repeats its edge. The engine works relative to the region.
TEST_F(QuietrixStackTest, TilesEqualTheWholeImage)
{
    makeEngine();
    m_layers = {qzEnable};
    AssetPtr<TileStack> tiles = stack();
    expectTiles(*tiles.get(), [](int x, int y, int c) { return qzBoxMean(x, y, c, QSize(kWidth, kHeight)); });
    _QxQuietrixSettings settings{};
    _QxRect rect{};
    qzLastCall(settings, rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(settings.width, rect.right);
    EXPECT_EQ(settings.height, rect.bottom);
}

// Without option 172, or without an engine, tiles hold the step's input.
TEST_F(QuietrixStackTest, IdleAndEngineLessStepsPassTheInputOn)
{
    const auto input = [](int x, int y, int c) { return qzPattern(x, y, c); };
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "enabled without engine" : "option off");
        m_layers = {[enabled](OptionList &o) { o.setBool(optionid::mqz_enabled, 0, enabled, false); }};
        AssetPtr<TileStack> tiles = stack();
        expectTiles(*tiles.get(), input);
    }
}

// Settings that ask for noise reduction where the library is missing (a preset, a sidecar from
// another machine) develop without the step: the stack is made, its tiles hold the input, and
// switching the option on and off again renders every time.
TEST_F(QuietrixStackTest, WithoutTheLibraryTheStepStandsAside)
{
    librarytest::NoiseLibraryScope none(nullptr);
    const auto input = [](int x, int y, int c) { return qzPattern(x, y, c); };
    bool enabled = true;
    m_layers = {[&enabled](OptionList &o) { o.setBool(optionid::mqz_enabled, 0, enabled, false); }};
    AssetPtr<TileStack> tiles;
    ASSERT_NO_THROW(tiles = stack());
    expectTiles(*tiles.get(), input);
    for (int change = 0; change < 4; ++change) {
        SCOPED_TRACE(change);
        enabled = !enabled;
        const int revision = tiles->currentSettingsRevision();
        ASSERT_NO_THROW(tiles->versionSettingsChanged(0));
        EXPECT_EQ(tiles->currentSettingsRevision(), revision + 1);
        EXPECT_FALSE(tiles->isRunStep(1));
        expectTiles(*tiles.get(), input);
    }
}

// A further layer denoises the step's input into the scratch image, blended in through its
// alpha (half opacity); the main layer stays as it was.
TEST_F(QuietrixStackTest, FurtherLayerBlends)
{
    makeEngine();
    m_layers = {[](OptionList &) {}, [](OptionList &o) {
                    qzEnable(o);
                    o.setDouble(optionid::layerOpacity, 0, 0.5, false);
                }};
    AssetPtr<TileStack> tiles = stack();
    const uint16_t alpha = uint16_t(65535.0 * 0.5);
    expectTiles(*tiles.get(), [&](int x, int y, int c) {
        return blendExact(qzPattern(x, y, c), qzBoxMean(x, y, c, QSize(kWidth, kHeight)), alpha);
    });
}

// A tile whose neighbour of the step before is still being made waits for it and runs again.
TEST_F(QuietrixStackTest, WaitsForNeighbours)
{
    makeEngine();
    m_layers = {qzEnable};
    AssetPtr<pipetest::Latch> latch(new pipetest::Latch);
    m_beforeDraw = [&](StackTile &tile) {
        if (tile.col() == 1 && tile.row() == 0)
            pipetest::waitFor(*latch.get());
    };
    AssetPtr<TileStack> tiles = stack();
    const AssetPtr<StackTile> tile = tiles->tileAt(0, 0, 1);
    std::atomic<int> result{-1};
    std::thread requester([&] { result = rendertest::requestTile(tile); });
    latch->waitStarted();
    EXPECT_EQ(result.load(), -1);
    latch->open(0);
    requester.join();
    ASSERT_EQ(result.load(), 0);
    const MImage &image = *tile->image();
    for (int py = 0; py < 264; py += 7)
        for (int px = 0; px < 264; px += 5)
            ASSERT_EQ(at(image, px, py, 1), qzBoxMean(px - 4, py - 4, 1, QSize(kWidth, kHeight))) << px << "," << py;
}

// --- the built library ----------------------------------------------------------------------

// The built noise library, loaded and warmed up once for the process as start-up does.
NoiseEngineLibrary *qzBuiltLibrary()
{
    static NoiseEngineLibrary *const library = [] {
        auto *loaded = lumoratest::keepForProcess(new NoiseEngineLibrary);
        loaded->load(QStringLiteral(LUMORA_QUIETRIX_LIBRARY));
        EXPECT_EQ(warmUpNoiseEngine(loaded->removeNoise2()), 0);
        return loaded;
    }();
    return library;
}

// A whole image in memory for the library's own row callbacks.
struct QzWholeImage {
    int width = 0, height = 0;
    std::vector<_QxPixel> in, out;
    static void read(void *self, int y, int left, int right, _QxPixel *pixels)
    {
        auto *image = static_cast<QzWholeImage *>(self);
        std::copy_n(&image->in[size_t(y) * size_t(image->width) + size_t(left)], right - left + 1, pixels);
    }
    static void write(void *self, int y, int left, int right, _QxPixel *pixels)
    {
        auto *image = static_cast<QzWholeImage *>(self);
        std::copy_n(pixels, right - left + 1, &image->out[size_t(y) * size_t(image->width) + size_t(left)]);
    }
};

// A corpus image denoised by the built library tile by tile, all tiles asked for at once so that
// they denoise side by side through the engine's pool of contexts, against one call over the
// whole image with the same profile and settings.
void QuietrixStackTest::expectBuiltLibraryTilesMatchTheWholeImage(const cvxtest::Planar &image, const std::string &label)
{
    m_size = QSize(image.width, image.height);
    m_sample = [&image](int x, int y, int c) {
        return image.at(c, std::clamp(x, 0, image.width - 1), std::clamp(y, 0, image.height - 1));
    };
    NoiseEngineLibrary *library = qzBuiltLibrary();
    librarytest::NoiseLibraryScope built(library);
    useTiledCallbacks();

    QzWholeImage whole{image.width, image.height, {}, {}};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            whole.in.push_back(_QxPixel{image.at(0, x, y), image.at(1, x, y), image.at(2, x, y), 0});
    whole.out.assign(whole.in.size(), _QxPixel{0, 0, 0, 0});
    unsigned char *profile = nullptr;
    int profileSize = 0;
    ASSERT_EQ(library->buildProfile2()(&whole, &profile, &profileSize, &QzWholeImage::read, whole.width, whole.height,
                                       0, nullptr),
              0);
    const QByteArray profileBytes(reinterpret_cast<const char *>(profile), profileSize);
    library->freeMemory()(profile);
    makeEngine(profileBytes);

    m_layers = {qzEnable};
    OptionList options(true);
    qzEnable(options);
    _QxQuietrixSettings settings = QuietrixFilter::engineSettings(options, 0, m_size);
    void *context = nullptr;
    ASSERT_EQ(library->init3()(&context, reinterpret_cast<const unsigned char *>(profileBytes.constData()),
                               int(profileBytes.size()), &QzWholeImage::read, &QzWholeImage::write, nullptr),
              0);
    ASSERT_EQ(library->removeNoise3()(&context, &whole, &settings, _QxRect{0, 0, whole.width, whole.height}), 0);
    library->cleanup3()(&context);

    AssetPtr<TileStack> tiles = stack();
    std::vector<AssetPtr<StackTile>> asked;
    for (int row = 0; row * 256 < m_size.height(); ++row)
        for (int col = 0; col * 256 < m_size.width(); ++col)
            asked.push_back(tiles->tileAt(col, row, 1));
    ASSERT_GE(asked.size(), 8u);
    std::vector<std::thread> requesters;
    std::vector<int> results(asked.size(), -1);
    for (size_t i = 0; i < asked.size(); ++i)
        requesters.emplace_back([&, i] { results[i] = rendertest::requestTile(asked[i]); });
    for (std::thread &requester : requesters)
        requester.join();
    double squares = 0;
    long samples = 0;
    int largest = 0;
    for (size_t i = 0; i < asked.size(); ++i) {
        ASSERT_EQ(results[i], 0);
        const StackTile &tile = *asked[i].get();
        const QSize active = tile.activeSize();
        for (int y = 0; y < active.height(); ++y)
            for (int x = 0; x < active.width(); ++x) {
                const _QxPixel &want = whole.out[size_t(tile.y() + y) * size_t(whole.width) + size_t(tile.x() + x)];
                const uint16_t wanted[3] = {want.r, want.g, want.b};
                for (int c = 0; c < 3; ++c) {
                    const int d = int(at(*tile.image(), x + 4, y + 4, c)) - int(wanted[c]);
                    squares += double(d) * d;
                    largest = std::max(largest, std::abs(d));
                    ++samples;
                }
            }
    }
    const double psnr = 10.0 * std::log10(65535.0 * 65535.0 / std::max(squares / double(samples), 1e-12));
    std::cout << "[ built   ] " << label << " " << image.width << " x "
              << image.height << ", " << asked.size() << " tiles, " << m_engine->contextCount()
              << " contexts: largest difference " << largest << ", PSNR " << psnr << " dB\n";
    EXPECT_GT(psnr, 70.0);
}

TEST_F(QuietrixStackTest, BuiltLibraryTilesAgainstTheWholeImage)
{
    const QStringList jpegs = cvxtest::corpusJpegs(1000000);
    if (jpegs.isEmpty())
        GTEST_SKIP() << "no corpus JPEG of a megapixel in " << lumoratest::testImagesDir().toStdString();
    cvxtest::Planar image = cvxtest::loadJpeg16(jpegs.front());
    while (image.width > 1100)
        image = cvxtest::halve(image);
    expectBuiltLibraryTilesMatchTheWholeImage(image, QFileInfo(jpegs.front()).fileName().toStdString());
}

// The same on raw noise: the centre of the corpus DNG's mosaic, demosaiced by our demosaicer and
// scaled to 16 bits.
TEST_F(QuietrixStackTest, BuiltLibraryTilesAgainstTheWholeImageOnTheCorpusDng)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("dcraw")))
        GTEST_SKIP() << "dcraw not found";
    const corpusmosaic::Pnm mosaic = corpusmosaic::documentMosaic(
        lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng"));
    ASSERT_GT(mosaic.width, 1024);
    ASSERT_GT(mosaic.height, 768);
    // An even origin keeps the filter pattern's phase at the origin.
    corpusmosaic::Pnm centre{1024, 768, 1, {}};
    const int x0 = (mosaic.width - 1024) / 4 * 2, y0 = (mosaic.height - 768) / 4 * 2;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x)
            centre.samples.push_back(mosaic.samples[std::size_t(y0 + y) * mosaic.width + std::size_t(x0 + x)]);
    const std::unique_ptr<MImage> rgb = corpusmosaic::demosaicWhole(centre, 1, 0);
    cvxtest::Planar image(1024, 768, 1);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x)
                image.at(c, x, y) = uint16_t(std::min(4 * int(filterharness::sample(*rgb, c, x + 4, y + 4)), 65535));
    expectBuiltLibraryTilesMatchTheWholeImage(image, "MagicLantern_Canon550D_colorchart.dng (centre)");
}

} // namespace
