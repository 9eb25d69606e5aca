#include "BatchPacer.h"

#include <algorithm>

namespace {

// A dearer measure counts at once, a cheaper one a quarter at a time: the machine getting busy
// must shorten the very next step, a quiet moment should not make the next one too long.
qint64 follow(qint64 estimate, qint64 measured)
{
    if (estimate <= 0 || measured >= estimate)
        return measured;
    return (estimate * 3 + measured) / 4;
}

} // namespace

BatchPacer::BatchPacer(qint64 budgetNs) : m_budget(std::max<qint64>(budgetNs, 1)) {}

void BatchPacer::startBatch(qint64 nowNs)
{
    m_batchStart = nowNs;
    m_taken = 0;
}

qsizetype BatchPacer::nextStep(qint64 nowNs, qsizetype remaining) const
{
    if (remaining <= 0)
        return 0;
    if (m_taken == 0 && m_versionCost <= 0)
        return 1;
    // Until a commit was measured its cost is unknown: the first batch is a single step.
    const qint64 left = m_budget - (nowNs - m_batchStart) - m_commitCost;
    if (m_taken > 0 && (!m_commitMeasured || left < m_versionCost))
        return 0;
    // Half of what is left, and never more than a quarter of the budget in one step: a step
    // cannot stop halfway, and one measure of a busy moment may be four times the last.
    const qint64 fits = std::min(left / 2, m_budget / 4) / m_versionCost;
    return qsizetype(std::clamp<qint64>(fits, 1, std::min<qint64>(remaining, kLargestStep)));
}

void BatchPacer::stepDone(qint64 startNs, qint64 nowNs, qsizetype versions)
{
    if (versions <= 0)
        return;
    m_taken += versions;
    m_versionCost = follow(m_versionCost, std::max<qint64>(1, (nowNs - startNs) / versions));
}

unsigned long BatchPacer::pauseMs(qint64 heldNs) const
{
    constexpr qint64 kNsPerMs = 1000 * 1000;
    return (unsigned long)std::clamp<qint64>(heldNs / kNsPerMs, 1, std::max<qint64>(1, m_budget / kNsPerMs));
}

qint64 BatchPacer::batchDone(qint64 commitStartNs, qint64 nowNs)
{
    m_commitCost = follow(m_commitCost, std::max<qint64>(0, nowNs - commitStartNs));
    m_commitMeasured = true;
    return nowNs - m_batchStart;
}
