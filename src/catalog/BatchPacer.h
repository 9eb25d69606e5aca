#pragma once

#include <QtGlobal>

// Bounds the cache cleaning's batches by time. A batch is one exclusive transaction, which keeps
// every other writer of the catalog (the GUI thread's among them) out while it runs, so it must
// end when its time is spent, however slow the machine is at that moment: a batch of a fixed
// size, chosen by how long the last one took, ran two to four times over its time once the
// machine got busy. So a batch goes in steps of a few versions each, and before each step the
// pacer decides from what a version and a commit have cost lately whether another step still
// fits in the budget with the commit after it, taking half of what seems to fit (and at most a
// quarter of the budget) so that versions dearer than the last still fit. A batch takes at least
// one version, so the cleaning moves on even when a single version takes longer than the whole
// budget.
//
// Times are nanoseconds of one monotonic clock that the caller reads (tests drive the pacer with
// their own). A pacer serves one pass on one thread; its estimates carry over from batch to
// batch, and its first batch, which has no estimates yet, is a single step.
class BatchPacer
{
public:
    // The most versions a step takes, whatever the estimates say.
    static constexpr qsizetype kLargestStep = 512;

    explicit BatchPacer(qint64 budgetNs);

    qint64 budgetNs() const { return m_budget; }

    // The batch's transaction holds the writer from now on.
    void startBatch(qint64 nowNs);
    // How many of the remaining versions the next step takes; 0 when the batch should commit
    // now. The first step of a batch takes at least one.
    qsizetype nextStep(qint64 nowNs, qsizetype remaining) const;
    // The step that started at startNs removed the versions and ended now.
    void stepDone(qint64 startNs, qint64 nowNs, qsizetype versions);
    // The batch's commit, started at commitStartNs, let the writer go now; the time the batch
    // held the writer.
    qint64 batchDone(qint64 commitStartNs, qint64 nowNs);
    // How long to leave the writer free after a batch that held it so long: as long again, from
    // 1 ms up to the budget, so that the program's own readers and writers get their turn.
    unsigned long pauseMs(qint64 heldNs) const;

    // What a version and a commit are reckoned to cost (0 before the first measure).
    qint64 versionCostNs() const { return m_versionCost; }
    qint64 commitCostNs() const { return m_commitCost; }

private:
    qint64 m_budget;
    qint64 m_batchStart = 0;
    qsizetype m_taken = 0;
    qint64 m_versionCost = 0;
    qint64 m_commitCost = 0;
    bool m_commitMeasured = false;
};
