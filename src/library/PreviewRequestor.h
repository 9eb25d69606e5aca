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
// m_mutex guards both sets; it comes before a writer's asset mutex, and no asset's requestor lock
// is ever taken under it (a completion notice holds the writer's requestor lock while it takes
// m_mutex): writers are claimed under m_mutex, by entering their version in m_running, and
// registered and started after it is let go. A version stays in m_running until its writer has
// been withdrawn, so a writer is never registered twice. Completions arrive on the GUI thread;
// requests come from any thread.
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

    // With m_mutex held: enters the version in m_running and answers its writer, to be started;
    // null when the writer already runs (it is asked to do over) or has nothing to write.
    BaseAssetPtr claimWriter(const BaseAssetPtr &version);
    // With m_mutex held: claims the writers of waiting versions while a slot is free.
    std::vector<BaseAssetPtr> claimWaiting();
    // Without m_mutex: registers the claimed writers and starts them.
    void start(const std::vector<BaseAssetPtr> &writers);

    std::set<DbID> m_pending;
    std::set<DbID> m_running;
    std::mutex m_mutex;
};
