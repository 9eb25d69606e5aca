#include "MImage.h"
#include "PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace pipetest;

namespace {

using TileStackThreads = StackTest;

} // namespace

// Threads find, keep, store into, purge and drop tiles while another thread changes the settings
// back and forth: the grids are emptied, refilled and resized under them. Run it under
// ThreadSanitizer (scripts/sanitize.sh tsan).
TEST_F(TileStackThreads, TileRequestsDuringSettingsChanges)
{
    StandInFilter::Answers slowStep = running();
    slowStep.slow = true;
    StandInFilter::Answers moving = running();
    moving.transform = [](const QSize &) { return QTransform::fromTranslate(-3, -3); };
    StandInPipe pipe({source(QSize(2048, 1536)), slowStep, moving, running(), idle()});
    AssetPtr<TileStack> stack(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(), 0, false));

    constexpr int kReaders = 4;
    // At least this many changes, and until the readers have gone round this often, so that the
    // two overlap however the threads are scheduled.
    constexpr int kChanges = 300;
    constexpr int kRounds = 2000;
    std::atomic<bool> done{false};
    std::atomic<int> found{0};
    std::atomic<int> rounds{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            std::mt19937 random{unsigned(r)};
            while (!done.load()) {
                const int step = int(random() % 6) - 1;
                const int column = int(random() % 9);
                const int row = int(random() % 7);
                AssetPtr<StackTile> tile = stack->tileAt(column, row, step);
                if (tile) {
                    found.fetch_add(1);
                    (void)tile->valid();
                    (void)tile->activeSize();
                    if (random() % 4 == 0)
                        tile->setCachedRevision(new MImage(1, 256, 256, 3, 2, true, 4), true,
                                                stack->currentSettingsRevision(), 0);
                    if (random() % 8 == 0)
                        tile->doPurge();
                }
                AssetPtr<StackTile> kept = stack->getCachedBuffer(1, column, row);
                for (const AssetPtr<StackTile> &t : stack->tilesIn(QRect(column * 200, row * 200, 300, 300), -1))
                    (void)t.isNull();
                const std::shared_ptr<const StackPlan> plan = stack->plan();
                (void)plan->steps.back().size;
                rounds.fetch_add(1);
            }
        });
    }
    int change = 0;
    for (; change < kChanges || rounds.load() < kRounds; ++change) {
        const bool odd = change % 2 != 0;
        pipe.steps[0]->setAnswers(source(odd ? QSize(1024, 1536) : QSize(2048, 1536)));
        pipe.steps[2]->setAnswers(odd ? running() : moving);
        stack->versionSettingsChanged(odd ? 0 : 2);
    }
    done.store(true);
    for (std::thread &thread : readers)
        thread.join();
    EXPECT_GT(found.load(), 0);
    EXPECT_EQ(stack->currentSettingsRevision(), 2 + change);
}
