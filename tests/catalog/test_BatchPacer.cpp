// The pacing of the cache cleaning's batches, driven by a clock of the test's own: a removal of
// versions whose cost per version changes as a machine's load does, run batch by batch as the
// cleaning runs them (a step, then the pacer's say on the next; the commit; a pause).

#include "BatchPacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr qint64 kMs = 1000 * 1000;
constexpr qint64 kBudget = 8 * kMs;

struct Batches {
    std::vector<qint64> held;
    std::vector<qsizetype> sizes;
};

// Removes the versions in batches as the cleaning does; each version costs what cost says for its
// index, each step a fixed overhead on top (its statements), each commit its own time.
Batches removeAll(qsizetype versions, const std::function<qint64(qsizetype)> &cost, qint64 commit,
                  qint64 stepOverhead = 0)
{
    BatchPacer pacer(kBudget);
    Batches out;
    qint64 now = 0;
    for (qsizetype at = 0; at < versions;) {
        // Waiting for the writer holds nobody up, and is not the batch's.
        now += 3 * kMs;
        pacer.startBatch(now);
        qsizetype taken = 0;
        for (qsizetype step; (step = pacer.nextStep(now, versions - at - taken)) > 0;) {
            const qint64 start = now;
            now += stepOverhead;
            for (qsizetype i = 0; i < step; ++i)
                now += cost(at + taken + i);
            taken += step;
            pacer.stepDone(start, now, step);
        }
        const qint64 commitStart = now;
        now += commit;
        out.held.push_back(pacer.batchDone(commitStart, now));
        out.sizes.push_back(taken);
        at += taken;
        if (out.held.size() > 100000) {
            ADD_FAILURE() << "the removal does not end";
            break;
        }
    }
    return out;
}

qint64 longest(const std::vector<qint64> &held, std::size_t from = 0)
{
    return from < held.size() ? *std::max_element(held.begin() + std::ptrdiff_t(from), held.end()) : 0;
}

// The batch that removed the version of that index.
std::size_t batchOf(const Batches &batches, qsizetype version)
{
    qsizetype done = 0;
    for (std::size_t b = 0; b < batches.sizes.size(); ++b) {
        done += batches.sizes[b];
        if (version < done)
            return b;
    }
    return batches.sizes.size();
}

// At a steady cost the batches stay within the budget, and use most of it: a batch is not one
// version at a time when many fit.
TEST(BatchPacer, SteadyCostsFillTheBudgetAndNeverPassIt)
{
    struct Case {
        const char *name;
        qint64 versionCost;
        qint64 commit;
        qint64 stepOverhead;
        qsizetype fewestAfterTheFirst;
    };
    const Case cases[] = {
        {"cheap versions", kMs / 20, kMs / 2, 0, 40},
        {"a millisecond a version", kMs, kMs / 2, 0, 4},
        {"statements of a step dearer than its versions", kMs / 10, kMs / 2, kMs / 2, 10},
        {"a commit that takes most of the budget", kMs / 4, 6 * kMs, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Batches batches = removeAll(3000, [&c](qsizetype) { return c.versionCost; }, c.commit, c.stepOverhead);
        EXPECT_LE(longest(batches.held), kBudget);
        ASSERT_GT(batches.sizes.size(), 2u);
        // The first batch learns the costs; the last takes what is left.
        const auto fewest = *std::min_element(batches.sizes.begin() + 1, batches.sizes.end() - 1);
        EXPECT_GE(fewest, c.fewestAfterTheFirst);
    }
}

// Load arriving in the middle of a batch: that batch runs over by at most its step made that
// many times dearer (a step is at most a quarter of the budget), and the next ones are back
// within the budget at once, however large the jump. When the load goes the batches grow back
// within a few batches.
TEST(BatchPacer, ABusyMachineShortensTheNextStepAtOnce)
{
    for (const qint64 factor : {4, 10, 40}) {
        SCOPED_TRACE(factor);
        const qsizetype jumpAt = 1000, fallAt = 3000;
        const qint64 quiet = kMs / 20;
        const Batches batches = removeAll(
            4000, [&](qsizetype i) { return i >= jumpAt && i < fallAt ? quiet * factor : quiet; }, kMs / 2);
        const std::size_t jumpBatch = batchOf(batches, jumpAt), fallBatch = batchOf(batches, fallAt);
        EXPECT_LE(longest(batches.held), kBudget + factor * kBudget / 4);
        EXPECT_LE(longest(batches.held, jumpBatch + 1), kBudget) << "after the batch the load arrived in";
        // Quiet again: within five batches a batch holds half the budget's worth of versions.
        const qsizetype wanted = qsizetype(kBudget / 2 / quiet);
        bool grewBack = false;
        for (std::size_t b = fallBatch + 1; b < std::min(fallBatch + 6, batches.sizes.size() - 1); ++b)
            grewBack = grewBack || batches.sizes[b] >= wanted;
        EXPECT_TRUE(grewBack);
    }
}

// A version dearer than the whole budget still goes, one a batch: the cleaning moves on.
TEST(BatchPacer, AVersionDearerThanTheBudgetGoesAlone)
{
    const Batches batches = removeAll(20, [](qsizetype) { return 20 * kMs; }, kMs);
    ASSERT_EQ(batches.sizes.size(), 20u);
    for (const qsizetype size : batches.sizes)
        EXPECT_EQ(size, 1);
    BatchPacer pacer(kBudget);
    pacer.startBatch(0);
    EXPECT_EQ(pacer.nextStep(0, 0), 0) << "nothing left, nothing taken";
}

} // namespace
