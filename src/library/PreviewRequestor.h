#pragma once

#include "AssetRequestor.h"
#include "DbID.h"

#include <mutex>
#include <set>
#include <vector>

// Writes the catalog records and the preview cache file of versions in the background, through
// each version's record writer (VersionWriteBack::recordWriter), at most three writers at a time
// so that a large import does not starve interactive work. Versions wait by id in ascending order;
// a version whose writer is running is not queued again: the writer is asked to do its work over.
// A failed write is logged and given up.
//
// m_mutex guards both sets; it comes before a writer's asset mutex. A request and the completion
// of the same version's writer take both, so they do not interleave. Completions arrive on the
// GUI thread; requests come from any thread.
class PreviewRequestor : public AssetRequestor
{
public:
    static constexpr int kBasePriority = 110000;
    static constexpr size_t kMostWriters = 3;

    // Made on first use; never destroyed.
    static PreviewRequestor *instance();

    // Queues the version by catalog id and starts writers while fewer than three run.
    void addVersion(const DbID &id);
    // Starts the version's writer now, or asks its running writer to do over.
    void addVersion(const BaseAssetPtr &version);

    void assetComplete(const BaseAssetPtr &asset, int error) override;

    // --- inspection, for tests ---
    std::vector<DbID> pending();
    std::vector<DbID> running();

private:
    PreviewRequestor();

    // With m_mutex held: starts the version's writer; false when it was already running.
    bool sendVersion(const BaseAssetPtr &version);
    // With m_mutex held: starts the writers of waiting versions while a slot is free.
    void sendOne();

    std::set<DbID> m_pending;
    std::set<DbID> m_running;
    std::mutex m_mutex;
};
