// Many threads take the tiles of one stack while its settings change and the allocator's purges
// take tiles' pixels away. Run it under ThreadSanitizer (scripts/sanitize.sh tsan).

#include "TileRunTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace pipetest;

namespace {

using StackTileThreads = StackTest;

int doubledSample(int v)
{
    return std::min(65535, 2 * v);
}

} // namespace

TEST_F(StackTileThreads, ThreadsTakeEveryTileWhileSettingsChangeAndTilesArePurged)
{
    ensureWorkers();
    DoublePipe pipe({patternSource(QSize(1536, 1024)), slowStep(), running(), running()});
    pipe[1].onRun = [](StackTile &tile) { multiplySamples(tile, 2); };
    AssetPtr<TileStack> stack(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(), 0, false));
    const int columns = 6, rows = 4;

    constexpr int kConsumers = 8;
    constexpr int kRounds = 3;
    std::atomic<bool> stop{false};
    std::atomic<int> successes{0}, stale{0}, unexpected{0};
    std::atomic<int> consumersDone{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kConsumers; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random{unsigned(t)};
            for (int round = 0; round < kRounds; ++round) {
                std::vector<int> order(size_t(columns * rows));
                for (int i = 0; i < columns * rows; ++i)
                    order[size_t(i)] = i;
                std::shuffle(order.begin(), order.end(), random);
                for (const int i : order) {
                    const AssetPtr<StackTile> tile = stack->tileAt(i % columns, i / columns, -1);
                    AutoUser user;
                    const int error = tile->waitBlock(user);
                    if (error == StackTile::kStale || error == StackTile::kAbandoned) {
                        ++stale;
                        continue;
                    }
                    if (error != 0) {
                        ++unexpected;
                        continue;
                    }
                    // A kept tile's image is read under its wait-list lock and a use (the user's), and
                    // only while it holds a result: another consumer may have started the tile again
                    // for newer settings since this wait ended, and that run writes the image in place.
                    std::lock_guard<TMMutex> lock(*tile->waitList()->lock());
                    if (!tile->holdsResultOf(tile->revision())) {
                        ++stale;
                        continue;
                    }
                    if (const MImage *image = tile->image()) {
                        const int pad = image->pad();
                        const uint16_t got = image->data16()[image->planeWords() + 10 * image->rowWords() + 20];
                        if (got != doubledSample(patternSample(tile->x() + 20 - pad, tile->y() + 10 - pad, 1, 65535)))
                            ++unexpected;
                        ++successes;
                    }
                }
            }
            ++consumersDone;
        });
    }
    std::thread changer([&] {
        for (int change = 0; !stop.load(); ++change)
            stack->versionSettingsChanged(change % 3 == 0 ? 0 : 2);
    });
    std::thread purger([&] {
        std::mt19937 random{99};
        while (!stop.load()) {
            const int step = random() % 2 == 0 ? 1 : 3;
            if (const AssetPtr<StackTile> tile = stack->getCachedBuffer(step, int(random() % columns), int(random() % rows)))
                tile->doPurge();
        }
    });
    for (int t = 0; t < kConsumers; ++t)
        threads[size_t(t)].join();
    stop = true;
    changer.join();
    purger.join();

    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_GT(successes.load() + stale.load(), 0);
    // Once the settings rest, every tile comes out right.
    for (int i = 0; i < columns * rows; ++i) {
        const AssetPtr<StackTile> tile = stack->tileAt(i % columns, i / columns, -1);
        ASSERT_EQ(runTile(tile), 0);
        EXPECT_TRUE(holdsPattern(*tile.get(), 65535, doubledSample));
    }
}
