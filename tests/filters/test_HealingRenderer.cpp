// The heal step on a stack of 3 x 3 tiles of a pattern source: one renderer pass closes every
// buffered tile, and the result equals a NumPy relaxation of the whole image bit for bit; passes
// with every heal region disabled, without a heal layer, and with a settings change in the middle;
// the renderer's tile lookup; the heal layer filter's answers.

#include "CloneLayerFilter.h"
#include "CloneRegionDouble.h"
#include "FilterTileTestSupport.h"
#include "HealLayerFilter.h"
#include "HealRendererFilter.h"
#include "HealTileAsset.h"
#include "HealingRenderer.h"
#include "TestSupport.h"
#include "TileRunTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <thread>

using filtertest::CloneRegionDouble;

namespace {

// Three columns and rows of 256-pixel tiles, the last ones partial.
const QSize kImage(700, 600);
constexpr int kHeal = 1;

class HealStackTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        pipetest::ensureWorkers();
        filtertest::addPatternSource(m_pipe, kImage);
        m_pipe.addFilter(m_heal = new HealRendererFilter, ImagePipeline::Last, QString());
        // A step after the heal step, whose tiles copy the heal step's buffered tiles.
        m_pipe.addFilter(new StandInFilter(QStringLiteral("After"), pipetest::running()), ImagePipeline::Last, QString());
        m_pipe.numberSteps();
        m_version = AssetPtr<pipetest::TestVersion>(new pipetest::TestVersion);
    }
    void TearDown() override
    {
        if (m_gate)
            m_gate->open = true;
    }

    AssetPtr<TileStack> stackFor(const QList<const CloneRegionDouble *> &regions)
    {
        setRegions(regions);
        AssetPtr<TileStack> stack(new TileStack(m_pipe, nullptr, BaseAssetPtr(m_version.get()), 0, false));
        m_renderer = new HealingRenderer(stack);
        stack->addChildAsset(QStringLiteral("HealingRenderer"), BaseAssetPtr(m_renderer));
        return stack;
    }
    void setRegions(const QList<const CloneRegionDouble *> &regions)
    {
        QList<std::shared_ptr<CloneRegionDouble>> kept;
        for (const CloneRegionDouble *region : regions)
            kept << std::shared_ptr<CloneRegionDouble>(static_cast<CloneRegionDouble *>(region->duplicate()));
        m_version->settingsMaker = [kept] {
            QList<const CloneRegionDouble *> list;
            for (const auto &region : kept)
                list << region.get();
            return filtertest::cloneSettings(list);
        };
    }

    // The NumPy model of the whole image: the pattern healed through the largest alpha of the
    // enabled heal regions. Empty when NumPy is missing.
    std::vector<uint16_t> model(const QList<const CloneRegionDouble *> &regions)
    {
        QByteArray input;
        const int32_t header[2] = {kImage.width(), kImage.height()};
        input.append(reinterpret_cast<const char *>(header), sizeof header);
        auto put = [&input](uint16_t v) { input.append(char(v & 0xff)).append(char(v >> 8)); };
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < kImage.height(); ++y)
                for (int x = 0; x < kImage.width(); ++x)
                    put(pipetest::patternSample(x, y, c, 65535));
        for (int y = 0; y < kImage.height(); ++y)
            for (int x = 0; x < kImage.width(); ++x) {
                uint16_t a = 0;
                for (const CloneRegionDouble *region : regions)
                    if (region->enabled() && region->compositionMode() == kHeal)
                        a = std::max(a, region->alphaAt(x, y));
                put(a);
            }
        const QStringList lines = lumoratest::numpyScriptLines(QStringLiteral("heal_reference.py"), input);
        std::vector<uint16_t> values;
        if (lines.size() == 1)
            for (const QString &v : lines[0].split(' '))
                values.push_back(uint16_t(v.toUInt()));
        return values;
    }

    // The tile's padded image against the model inside the image; its padding past the image
    // keeps the source's.
    long differences(const StackTile &tile, const std::vector<uint16_t> &expected)
    {
        const MImage *image = tile.image();
        if (!image)
            return -1;
        const int pad = image->pad();
        long differing = 0;
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < image->paddedHeight(); ++y)
                for (int x = 0; x < image->paddedWidth(); ++x) {
                    const int px = tile.x() + x - pad, py = tile.y() + y - pad;
                    const bool inside = px >= 0 && py >= 0 && px < kImage.width() && py < kImage.height();
                    const uint16_t want = inside ? expected[(std::size_t(c) * kImage.height() + py) * kImage.width() + px]
                                                 : pipetest::patternSample(px, py, c, 65535);
                    differing += filtertest::at(*image, x, y, c) != want;
                }
        return differing;
    }

    AssetPtr<StackTile> cached(const AssetPtr<TileStack> &stack, int col, int row)
    {
        return stack->getCachedBuffer(m_heal->step(), col, row);
    }

    ImagePipeline m_pipe;
    HealRendererFilter *m_heal = nullptr; // owned by the pipeline
    HealingRenderer *m_renderer = nullptr; // held by its stack
    AssetPtr<pipetest::TestVersion> m_version;
    std::shared_ptr<CloneRegionDouble::Gate> m_gate;
};

TEST_F(HealStackTest, OnePassHealsTheWholeImage)
{
    // A region across the border of tiles (0, 0) and (1, 0), a weaker one overlapping it, one
    // across four tiles at full alpha, one at the image's corner and a disabled one.
    CloneRegionDouble across(1, QRect(200, 100, 120, 60), 50000, {0, 0}, kHeal);
    CloneRegionDouble weaker(2, QRect(240, 120, 100, 100), 30000, {0, 0}, kHeal);
    CloneRegionDouble corner4(3, QRect(490, 490, 50, 40), 65535, {0, 0}, kHeal);
    CloneRegionDouble edge(4, QRect(660, 570, 40, 30), 20000, {0, 0}, kHeal);
    CloneRegionDouble disabled(5, QRect(0, 300, 200, 200), 65535, {0, 0}, kHeal, false);
    CloneRegionDouble clone(6, QRect(0, 0, 700, 600), 65535, {0, 0}, 0);
    const QList<const CloneRegionDouble *> regions{&across, &weaker, &corner4, &edge, &disabled, &clone};
    const std::vector<uint16_t> expected = model(regions);
    if (expected.empty())
        GTEST_SKIP() << "python3 with NumPy not installed";
    AssetPtr<TileStack> stack = stackFor(regions);

    // Asking for one tile heals them all in one pass. Its waiter may wake while the pass still
    // closes the other tiles, so the test waits for the pass's end.
    ASSERT_EQ(pipetest::runTile(stack->tileAt(0, 0, -1)), 0);
    pipetest::waitUnlent(*m_renderer);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            SCOPED_TRACE(testing::Message() << "tile " << col << ", " << row);
            AssetPtr<StackTile> kept = cached(stack, col, row);
            EXPECT_TRUE(kept->valid());
            EXPECT_EQ(differences(*kept.get(), expected), 0);
        }
    EXPECT_EQ(m_renderer->iterationCount(), HealTileAsset::kLastIteration + 1);
    EXPECT_EQ(m_renderer->queuedCount(), 0);
    EXPECT_TRUE(m_renderer->tileAtXY(10, 10).isNull()) << "no heal tiles between passes";

    // Tiles of the step after copy their valid buffered tile without another pass.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            AssetPtr<StackTile> after = stack->tileAt(col, row, -1);
            ASSERT_EQ(pipetest::runTile(after), 0);
            EXPECT_EQ(differences(*after.get(), expected), 0);
        }
    EXPECT_EQ(m_renderer->iterationCount(), HealTileAsset::kLastIteration + 1);
    // Run by itself, a buffered tile keeps its image.
    AssetPtr<StackTile> kept = cached(stack, 1, 1);
    const MImage *before = kept->image();
    ASSERT_EQ(pipetest::runTile(kept), 0);
    EXPECT_EQ(kept->image(), before);
}

TEST_F(HealStackTest, DisabledRegionsLeaveTheSource)
{
    CloneRegionDouble disabled(1, QRect(100, 100, 400, 400), 65535, {0, 0}, kHeal, false);
    AssetPtr<TileStack> stack = stackFor({&disabled});
    ASSERT_EQ(pipetest::runTile(stack->tileAt(2, 2, -1)), 0);
    pipetest::waitUnlent(*m_renderer); // the pass may still be closing the other tiles
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            AssetPtr<StackTile> kept = cached(stack, col, row);
            EXPECT_TRUE(kept->valid());
            EXPECT_TRUE(pipetest::holdsPattern(*kept.get(), 65535));
        }
    EXPECT_EQ(m_renderer->iterationCount(), HealTileAsset::kLastIteration + 1);
}

TEST_F(HealStackTest, WithoutHealLayerWaitersWake)
{
    CloneRegionDouble region(1, QRect(100, 100, 40, 40), 65535, {0, 0}, kHeal);
    AssetPtr<TileStack> stack = stackFor({&region});
    // The stack plans with the layer; the renderer's snapshot, taken on a worker, has none.
    const QThread *main = QThread::currentThread();
    auto withLayer = m_version->settingsMaker;
    auto noLayer = [] {
        auto *settings = new ProcessingSettings(nullptr);
        auto *layer = new SettingsLayer;
        layer->setLayerID(0);
        layer->setLayerPos(0);
        settings->addLayer(layer);
        return settings;
    };
    m_version->settingsMaker = [withLayer, noLayer, main] {
        return QThread::currentThread() == main ? withLayer() : noLayer();
    };
    EXPECT_EQ(pipetest::runTile(stack->tileAt(1, 0, -1)), HealingRenderer::kNoHealLayer);
    EXPECT_EQ(m_renderer->queuedCount(), 0);
}

TEST_F(HealStackTest, ChangeDuringAPassServesTheNewRevision)
{
    CloneRegionDouble first(1, QRect(230, 230, 60, 60), 65535, {0, 0}, kHeal);
    first.gate = m_gate = std::make_shared<CloneRegionDouble::Gate>();
    AssetPtr<TileStack> stack = stackFor({&first});
    CloneRegionDouble second(1, QRect(300, 300, 90, 50), 40000, {0, 0}, kHeal);
    const std::vector<uint16_t> expected = model({&second});
    if (expected.empty())
        GTEST_SKIP() << "python3 with NumPy not installed";

    AssetPtr<StackTile> wanted = stack->tileAt(1, 1, -1);
    std::atomic<int> result{-1};
    std::thread consumer([&] { result = pipetest::runTile(wanted); });
    // The pass is under way once an active tile renders its alpha.
    while (m_gate->waiting.load() == 0)
        std::this_thread::yield();
    // The pass's tiles: active where the region reaches, context elsewhere, none outside.
    EXPECT_FALSE(m_renderer->tileAtXY(260, 260)->isContext());
    EXPECT_TRUE(m_renderer->tileAtXY(600, 50)->isContext());
    EXPECT_TRUE(m_renderer->tileAtXY(-1, 5).isNull());
    EXPECT_TRUE(m_renderer->tileAtXY(700, 5).isNull());
    EXPECT_TRUE(m_renderer->tileAtXY(5, 600).isNull());

    const int revision = stack->currentSettingsRevision();
    setRegions({&second});
    stack->versionSettingsChanged(m_heal->step());
    EXPECT_NE(stack->currentSettingsRevision(), revision);
    m_gate->open = true;
    consumer.join();
    // The aborted pass closes the tile as stale; asked again, the next pass serves the new
    // revision.
    EXPECT_EQ(result.load(), StackTile::kStale);
    ASSERT_EQ(pipetest::runTile(wanted), 0);
    EXPECT_EQ(differences(*wanted.get(), expected), 0);
    pipetest::waitUnlent(*m_renderer); // the pass may still be closing the other tiles
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            AssetPtr<StackTile> kept = cached(stack, col, row);
            EXPECT_TRUE(kept->valid());
            EXPECT_EQ(differences(*kept.get(), expected), 0);
        }
}

TEST(HealFilters, Answers)
{
    FactoryTables tables;
    CloneRegionDouble heal(1, QRect(0, 0, 5, 5), 65535, {0, 0}, kHeal, false);
    CloneRegionDouble clone(2, QRect(0, 0, 5, 5), 65535, {0, 0}, 0);
    struct Case {
        const char *name;
        QList<const CloneRegionDouble *> regions;
        bool layerEnabled;
        bool runs;
    };
    const Case cases[] = {
        {"a disabled heal region", {&heal}, true, true},
        {"clone regions only", {&clone}, true, false},
        {"empty layer", {}, true, false},
        {"layer disabled", {&heal, &clone}, false, false},
    };
    HealRendererFilter filter;
    HealLayerFilter layerFilter;
    const PipeSettings pipe(2, false, QSize(256, 256), 4, BaseAssetPtr(), MString(), nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ProcessingSettings> settings(filtertest::cloneSettings(c.regions, c.layerEnabled));
        EXPECT_EQ(filter.needsToRun(*settings, pipe), c.runs);
        EXPECT_EQ(filter.isLargeRadius(*settings, pipe), c.runs);
        EXPECT_TRUE(filter.isSlow(*settings, pipe));
        EXPECT_EQ(layerFilter.needsToRunLayer(*settings, pipe, settings->layerByID(Settings::kCloneLayerID)), c.runs);
        EXPECT_FALSE(layerFilter.needsToRunLayer(*settings, pipe, settings->layerByID(0)));
    }
    std::unique_ptr<ProcessingSettings> settings(filtertest::cloneSettings({}));
    EXPECT_THROW(layerFilter.needsToRunLayer(*settings, pipe, nullptr), MError);
}

} // namespace

namespace {

// Eight threads ask for tiles of a stack with clone and heal regions while the settings change
// back and forth, so that passes abort and restart under them. Every request ends (stale ones are
// asked again), and the last settings' tiles equal those of a stack that computed them alone. Run
// it under ThreadSanitizer (scripts/sanitize.sh tsan).
class RetouchThreadsTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        pipetest::ensureWorkers();
        filtertest::addPatternSource(m_pipe, QSize(512, 400));
        m_pipe.addFilter(new CloneLayerFilter, ImagePipeline::Last, QString());
        m_pipe.addFilter(new HealRendererFilter, ImagePipeline::Last, QString());
        m_pipe.addFilter(new StandInFilter(QStringLiteral("After"), pipetest::running()), ImagePipeline::Last, QString());
        m_pipe.numberSteps();
    }

    static std::function<ProcessingSettings *()> settingsOf(int variant)
    {
        return [variant] {
            CloneRegionDouble clone(1, QRect(100 + 20 * variant, 200, 60, 40), 40000, {150, -120});
            CloneRegionDouble heal(2, QRect(230, 180 + 10 * variant, 70, 60), 65535, {0, 0}, kHeal);
            return filtertest::cloneSettings({&clone, &heal});
        };
    }

    AssetPtr<TileStack> stackOf(const AssetPtr<pipetest::TestVersion> &version)
    {
        AssetPtr<TileStack> stack(new TileStack(m_pipe, nullptr, BaseAssetPtr(version.get()), 0, false));
        stack->addChildAsset(QStringLiteral("HealingRenderer"), BaseAssetPtr(new HealingRenderer(stack)));
        return stack;
    }

    ImagePipeline m_pipe;
};

TEST_F(RetouchThreadsTest, RequestsWhileSettingsChange)
{
    AssetPtr<pipetest::TestVersion> version(new pipetest::TestVersion);
    std::mutex settingsLock;
    int variant = 0;
    version->settingsMaker = [&] {
        std::lock_guard<std::mutex> lock(settingsLock);
        return settingsOf(variant)();
    };
    AssetPtr<TileStack> stack = stackOf(version);
    const int heal = m_pipe.filter(QStringLiteral("HealRendererFilter"))->step();
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> stale{0};
    std::atomic<int> served{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            int n = t;
            while (!stop.load()) {
                const int col = n % 2, row = (n / 2) % 2;
                ++n;
                const int error = pipetest::runTile(stack->tileAt(col, row, -1));
                if (error != 0 && error != StackTile::kStale)
                    ++failures;
                ++(error == StackTile::kStale ? stale : served);
            }
        });
    for (int change = 1; change <= 6; ++change) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        {
            std::lock_guard<std::mutex> lock(settingsLock);
            variant = change % 3;
        }
        stack->versionSettingsChanged(1);
    }
    stop = true;
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    std::cout << "[ figures  ] " << served.load() << " requests served, " << stale.load() << " answered stale\n";

    AssetPtr<pipetest::TestVersion> alone(new pipetest::TestVersion);
    alone->settingsMaker = settingsOf(variant);
    AssetPtr<TileStack> reference = stackOf(alone);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col) {
            SCOPED_TRACE(testing::Message() << "tile " << col << ", " << row);
            AssetPtr<StackTile> tile = stack->tileAt(col, row, -1);
            int error = StackTile::kStale;
            while (error == StackTile::kStale)
                error = pipetest::runTile(tile);
            ASSERT_EQ(error, 0);
            AssetPtr<StackTile> expected = reference->tileAt(col, row, -1);
            ASSERT_EQ(pipetest::runTile(expected), 0);
            const MImage *a = tile->image();
            const MImage *b = expected->image();
            ASSERT_TRUE(a && b);
            EXPECT_TRUE(std::equal(a->data16(), a->data16() + a->totalBytes() / 2, b->data16()));
            EXPECT_TRUE(stack->getCachedBuffer(heal, col, row)->valid());
        }
}

} // namespace
