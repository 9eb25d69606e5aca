#pragma once

#include "Asset.h"
#include "AssetHub.h"
#include "AssetPtr.h"
#include "TMMangler.h"
#include "TMWaitList.h"
#include "VersionWriteBack.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

// Stand-ins for the version asset, its settings asset and its two writers, which later layers
// build: they keep what the write-back code asks of them and record what it does to them.
namespace librarytest {

// Completes a run of an asset with the error code.
inline TMReturnStatus completeRun(Asset &asset, int error)
{
    asset.waitList()->lock()->lock();
    asset.waitList()->setError(error);
    return TMReturnStatus(TmTask::Complete, asset.waitList());
}

// A writer of a version (its parent) that runs on a given resource. Its run clears the do-over
// flag, calls the during hook (while it "writes") and ends with the next scripted error, 0 once
// the script has run out; a good run finishes as the writer's kind does (wrote()).
template <class Kind>
class FakeWriter : public Asset, public Kind
{
public:
    FakeWriter(Asset *version, Allocator *allocator, TMResource *resource)
        : Asset(BaseAssetPtr(version), allocator), m_resource(resource)
    {
    }

    TMResource *resource() const override { return m_resource; }
    TMReturnStatus run() override
    {
        m_doOver.store(false);
        if (during)
            during();
        int error = 0;
        {
            std::lock_guard<std::mutex> lock(m_scriptMutex);
            if (!m_errors.empty()) {
                error = m_errors.front();
                m_errors.pop_front();
            }
        }
        if (error == 0)
            wrote();
        runs.fetch_add(1);
        return completeRun(*this, error);
    }
    bool doOver() const override { return m_doOver.load(); }
    void setDoOver(bool doOver) override { m_doOver.store(doOver); }
    BaseAssetPtr writtenVersion() override { return parent(); }

    // The errors of the next runs.
    void failRuns(std::initializer_list<int> errors)
    {
        std::lock_guard<std::mutex> lock(m_scriptMutex);
        m_errors.insert(m_errors.end(), errors);
    }

    std::atomic<int> runs{0};
    // Set before the writer is started.
    std::function<void()> during;

protected:
    virtual void wrote() = 0;

    std::atomic<bool> m_doOver{false};

private:
    TMResource *m_resource;
    std::mutex m_scriptMutex;
    std::deque<int> m_errors;
};

// Its valid flag is its own; a good run sets it unless a do-over was asked for meanwhile.
class FakeSettingsWriter : public FakeWriter<SettingsWriter>
{
public:
    using FakeWriter::FakeWriter;
    bool valid() override { return m_valid.load(); }
    void setValid(bool valid) override { m_valid.store(valid); }

private:
    void wrote() override
    {
        if (!m_doOver.load())
            m_valid.store(true);
    }

    std::atomic<bool> m_valid{false};
};

// Valid while its version is clean; a good run cleans the version unless a do-over was asked for
// meanwhile (the version changed again).
class FakeRecordWriter : public FakeWriter<RecordWriter>
{
public:
    using FakeWriter::FakeWriter;
    bool valid() override { return parent().isNull() || !parent()->getDirty(); }

private:
    void wrote() override
    {
        if (!m_doOver.load())
            parent()->setDirty(false);
    }
};

// A version's settings asset that records its writes, invalidations and posted notices.
class FakeSettings : public Asset, public SettingsWriteBack
{
public:
    struct Notice {
        Asset *version;
        Settings *change;
        bool before;
    };

    FakeSettings(Asset *version, Allocator *allocator) : Asset(BaseAssetPtr(version), allocator) {}

    bool valid() override { return true; }
    TMReturnStatus run() override { return completeRun(*this, 0); }

    bool writeToCatalog() override
    {
        ++writes;
        lockedWhileWriting = !mutexFreeForOthers();
        if (writeWorks)
            setDirty(false);
        return writeWorks;
    }
    void invalidate() override
    {
        ++invalidations;
        lockedWhileInvalidating = !mutexFreeForOthers();
    }
    void postSettingsChanged(const BaseAssetPtr &version, Settings *change, bool before) override
    {
        notices.push_back({version.asset(), change, before});
        if (onPost)
            onPost();
    }

    int writes = 0;
    int invalidations = 0;
    bool writeWorks = true;
    bool lockedWhileWriting = false;
    bool lockedWhileInvalidating = false;
    std::vector<Notice> notices;
    std::function<void()> onPost;

private:
    // Whether another thread could take the asset's mutex now.
    bool mutexFreeForOthers()
    {
        bool free = false;
        std::thread([&] {
            free = assetMutex()->try_lock();
            if (free)
                assetMutex()->unlock();
        }).join();
        return free;
    }
};

// A version whose writers run on the given resource. It is always valid, keeps its writers and
// its settings asset as children, and records the settings calls it receives.
class FakeVersion : public Asset, public VersionWriteBack
{
public:
    FakeVersion(Allocator *allocator, Allocator *childAllocator, TMResource *writers)
        : Asset(BaseAssetPtr(), allocator), m_childAllocator(childAllocator), m_writers(writers)
    {
    }

    bool valid() override { return true; }
    TMReturnStatus run() override { return completeRun(*this, 0); }
    // Only the children still hold the version: it lets them go, and they it.
    void effectiveZeroRefs() override
    {
        std::lock_guard<AssetMutex> lock(*assetMutex());
        m_settingsWriter.clear();
        m_recordWriter.clear();
        m_settings.clear();
    }

    BaseAssetPtr settingsWriter() override
    {
        std::lock_guard<AssetMutex> lock(*assetMutex());
        if (m_settingsWriter.isNull())
            m_settingsWriter = new FakeSettingsWriter(this, m_childAllocator, m_writers);
        return m_settingsWriter;
    }
    BaseAssetPtr recordWriter() override
    {
        std::lock_guard<AssetMutex> lock(*assetMutex());
        if (m_recordWriter.isNull())
            m_recordWriter = new FakeRecordWriter(this, m_childAllocator, m_writers);
        return m_recordWriter;
    }
    void setValid(bool valid) override { validFlags.push_back(valid); }
    BaseAssetPtr madeSettingsAsset() override
    {
        std::lock_guard<AssetMutex> lock(*assetMutex());
        return m_settings;
    }
    void settingsChanged(Settings *change) override
    {
        changes.push_back(change);
        noticesAtChange = m_settings.isNull() ? 0 : static_cast<int>(m_settings->notices.size());
    }
    void doGuiSettingsChanged() override
    {
        ++guiChanges;
        if (onGuiChange)
            onGuiChange();
    }

    // Gives the version its settings asset, as its first use would.
    FakeSettings *makeSettings()
    {
        std::lock_guard<AssetMutex> lock(*assetMutex());
        m_settings = new FakeSettings(this, m_childAllocator);
        return m_settings.get();
    }
    FakeSettingsWriter *settingsWriterDouble() { return AssetPtr<FakeSettingsWriter>(settingsWriter()).get(); }
    FakeRecordWriter *recordWriterDouble() { return AssetPtr<FakeRecordWriter>(recordWriter()).get(); }

    std::vector<bool> validFlags;
    std::vector<Settings *> changes;
    // The notices its settings asset had posted when the version heard of the change.
    int noticesAtChange = -1;
    int guiChanges = 0;
    std::function<void()> onGuiChange;

private:
    Allocator *m_childAllocator;
    TMResource *m_writers;
    ChildAssetPtr<FakeSettingsWriter> m_settingsWriter{this};
    ChildAssetPtr<FakeRecordWriter> m_recordWriter{this};
    ChildAssetPtr<FakeSettings> m_settings{this};
};

// Runs what was posted to the GUI thread so far: notices posted by notices included.
inline void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Makes the asset hub the scheduler's monitor and the assets' notice sink for its life, so that
// completions reach requestors; other tests run without. At its end it puts back the monitor and
// the sink it found: the hub itself when an earlier test of the program made it, which installs
// itself only once, so that the later tests of the program still hear their completions.
class HubAsMonitor
{
public:
    HubAsMonitor() : m_monitor(TMMangler::instance().monitor()), m_sink(Asset::noticeSink())
    {
        AssetHub *hub = AssetHub::instance();
        TMMangler::instance().setMonitor(hub);
        Asset::setNoticeSink(hub);
        drainEvents();
    }
    ~HubAsMonitor()
    {
        drainEvents();
        TMMangler::instance().setMonitor(m_monitor);
        Asset::setNoticeSink(m_sink);
    }
    HubAsMonitor(const HubAsMonitor &) = delete;
    HubAsMonitor &operator=(const HubAsMonitor &) = delete;

private:
    TMMonitor *m_monitor;
    AssetNoticeSink *m_sink;
};

// Runs the GUI thread's events until the condition holds; false when it still does not after the
// time-out. It waits for events rather than polling, so it wakes for each timer and notice.
inline bool runEventsUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    while (!condition()) {
        if (!deadline.isActive())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace librarytest
