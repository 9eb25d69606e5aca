#pragma once

// Tiles of a stand-in stack over a 1000 x 600 image (256-pixel tiles, padding 4), settings with
// layers whose option lists the tests fill, and images of known samples, for the tests of the
// pipeline's steps.

#include "FactoryTables.h"
#include "MError.h"
#include "MImage.h"
#include "OptionList.h"
#include "PipelineTestSupport.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>

namespace filtertest {

// Fills every padded sample of an image with random values.
inline void fillRandom(MImage &image, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> sample(0, 65535);
    for (int c = 0; c < image.numChannels(); ++c)
        for (int y = 0; y < image.paddedHeight(); ++y)
            for (int x = 0; x < image.paddedWidth(); ++x)
                image.data16()[c * image.planeWords() + std::ptrdiff_t(y) * image.rowWords() + x] = quint16(sample(rng));
}

inline quint16 &at(const MImage &image, int x, int y, int c)
{
    return image.data16()[c * image.planeWords() + std::ptrdiff_t(y) * image.rowWords() + x];
}

// Gives the tile an image of its stack's tile format whose every padded sample is f(x, y, c), x
// and y in image coordinates.
inline void drawTile(StackTile &tile, const std::function<quint16(int, int, int)> &f)
{
    const QSize size = tile.pipeSettings().tileSize();
    const int pad = tile.pipeSettings().tilePad();
    MImage image(1, size.width(), size.height(), 3, 2, true, pad);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < image.paddedHeight(); ++y)
            for (int x = 0; x < image.paddedWidth(); ++x)
                at(image, x, y, c) = f(tile.x() + x - pad, tile.y() + y - pad, c);
    tile.setImage(&image, false);
}

// A copy of an image's samples, for comparisons after a step changed it.
inline std::unique_ptr<MImage> copyOf(const MImage &image)
{
    auto copy = std::make_unique<MImage>(1, image.width(), image.height(), image.numChannels(), 2, true, image.pad());
    std::copy(image.data16(), image.data16() + image.totalBytes() / 2, copy->data16());
    return copy;
}

// Calls a function once as a scheduler task.
class WorkerCall : public Asset
{
public:
    explicit WorkerCall(std::function<void()> body)
        : Asset(BaseAssetPtr(), &assettest::lastingAllocator()), m_body(std::move(body))
    {
    }
    TMReturnStatus run() override
    {
        m_body();
        m_done = true;
        waitList()->lock()->lock();
        return TMReturnStatus(TmTask::Complete, waitList());
    }
    bool valid() override { return m_done; }

private:
    std::function<void()> m_body;
    std::atomic<bool> m_done{false};
};

// A step's run on a scheduler worker, where steps run and may wait: the MError kind it threw, -2
// for a thrown wait (its list let go again), 0 when it ended normally.
inline int runOnWorker(const std::function<void()> &step)
{
    std::atomic<int> outcome{-1};
    AssetPtr<WorkerCall> call(new WorkerCall([&] {
        try {
            step();
            outcome = 0;
        } catch (const MError &error) {
            outcome = int(error.type());
        } catch (const TMReturnStatus &status) {
            EXPECT_EQ(status.action(), TmTask::Wait);
            status.waitList()->lock()->unlock();
            outcome = -2;
        }
    }));
    EXPECT_EQ(assettest::waitOnThread(call), 0);
    return outcome;
}

class FilterTileTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        m_stack = AssetPtr<TileStack>(new TileStack(*m_pipe.pipe, nullptr, BaseAssetPtr(), 0, false));
        m_settings = std::make_unique<ProcessingSettings>(nullptr);
        m_settings->addLayer(layer(0, 0));
        m_settings->addLayer(layer(1, 1));
    }

    // A tile holding random samples: (1, 1) lies inside the image, (3, 2) at its corner, where
    // 232 x 88 of its pixels are inside.
    AssetPtr<StackTile> tileWithImage(int col, int row, unsigned seed)
    {
        AssetPtr<StackTile> tile = m_stack->tileAt(col, row, -1);
        EXPECT_TRUE(tile);
        auto *image = new MImage(1, 256, 256, 3, 2, true, 4);
        fillRandom(*image, seed);
        tile->setImage(image, true);
        return tile;
    }

    static SettingsLayer *layer(int id, int position) { return pipetest::layerWithOptions(id, position); }
    // The layer loses its option list, which it does not free itself.
    static void dropOptions(SettingsLayer *layer)
    {
        delete layer->options();
        layer->setOptions(nullptr);
    }
    SettingsLayer *mainLayer() const { return m_settings->layerByID(0); }
    SettingsLayer *furtherLayer() const { return m_settings->layerByID(1); }

    FactoryTables m_tables;
    pipetest::StandInPipe m_pipe{{pipetest::source(QSize(1000, 600)), pipetest::idle()}};
    AssetPtr<TileStack> m_stack;
    std::unique_ptr<ProcessingSettings> m_settings;
};

} // namespace filtertest
