#include "SettingsRequestor.h"

#include "MAssert.h"
#include "NewSettingsTable.h"
#include "PreviewRequestor.h"
#include "VersionAllocator.h"
#include "VersionWriteBack.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <shared_mutex>
#include <utility>
#include <vector>

SettingsRequestor::SettingsRequestor()
{
    setBasePriority(kBasePriority);
    // A child, so that it moves to the GUI thread with its owner.
    m_timer.setParent(this);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDebounceMs);
    connect(&m_timer, &QTimer::timeout, this, &SettingsRequestor::timeUp);
}

SettingsRequestor *SettingsRequestor::instance()
{
    // Never destroyed: writers and versions it still holds at exit would otherwise be released
    // after their allocators are gone.
    static SettingsRequestor *const s_instance = [] {
        auto *requestor = new SettingsRequestor;
        if (const QCoreApplication *app = QCoreApplication::instance())
            requestor->moveToThread(app->thread());
        return requestor;
    }();
    return s_instance;
}

void SettingsRequestor::addVersion(const BaseAssetPtr &version)
{
    if (version.isNull())
        return;
    {
        AutoUser user;
        version->waitBlock(user);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const DbID id = version->id();
        m_failures.erase(id);
        if (m_versions.count(id) != 0) {
            // The write waits for the latest change.
            m_dueTimes[id] = now;
        } else if (const auto writer = m_writers.find(id); writer != m_writers.end()) {
            if (auto *control = dynamic_cast<SettingsWriter *>(writer->second.asset()))
                control->setDoOver(true);
        } else {
            m_versions.emplace(id, version);
            m_dueTimes.emplace(id, now);
        }
    }
    SendSettingsRequesterTimer{};
}

void SettingsRequestor::writePendingNow(const QList<DbID> &versions)
{
    VersionAllocator *allocator = VersionAllocator::instance();
    if (!allocator || versions.isEmpty())
        return;
    std::unique_lock<std::shared_mutex> lock(NewSettingsTable::rwLock());
    allocator->writeSettings(false, versions);
}

void SettingsRequestor::resetTimer()
{
    M_ASSERT(QThread::currentThread() == thread(), "The settings timer is restarted on the GUI thread");
    m_timer.start();
}

void SettingsRequestor::setDebounceInterval(int milliseconds)
{
    m_timer.setInterval(milliseconds);
}

void SettingsRequestor::timeUp()
{
    // Registered and started after m_mutex is let go: a completion notice holds the writer's
    // requestor lock while it takes m_mutex, so m_mutex never comes before that lock. Completions
    // run on this thread too, so none can come between.
    std::vector<std::pair<BaseAssetPtr, int>> starting;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (auto due = m_dueTimes.begin(); due != m_dueTimes.end();) {
            // A change newer than now waits for the timeout its own restart brings.
            if (!(due->second < now)) {
                ++due;
                continue;
            }
            const DbID id = due->first;
            const auto waiting = m_versions.find(id);
            const BaseAssetPtr version = waiting->second;
            m_versions.erase(waiting);
            due = m_dueTimes.erase(due);

            auto *writeBack = dynamic_cast<VersionWriteBack *>(version.asset());
            const BaseAssetPtr writer = writeBack ? writeBack->settingsWriter() : BaseAssetPtr();
            auto *control = dynamic_cast<SettingsWriter *>(writer.asset());
            if (!control) {
                qDebug() << "SettingsRequestor: no settings writer for" << id;
                continue;
            }
            M_ASSERT(m_writers.count(id) == 0, "0 && \"vSettingsWriterAsset allready in list\"");
            m_writers.emplace(id, writer);
            control->setDoOver(true);
            control->setValid(false);
            starting.emplace_back(writer, m_priorityOffset);
            m_priorityOffset -= 100;
            if (m_priorityOffset <= -10000)
                m_priorityOffset = -1;
        }
    }
    for (const auto &[writer, offset] : starting) {
        addAsset(writer, offset);
        startAsset(writer);
    }
}

void SettingsRequestor::assetComplete(const BaseAssetPtr &asset, int error)
{
    auto *writer = dynamic_cast<SettingsWriter *>(asset.asset());
    M_ASSERT(writer != nullptr, "0 && \"Non VSW asset in  SettingsRequestor \"");
    const BaseAssetPtr version = writer->writtenVersion();
    M_ASSERT(!version.isNull(), "A settings writer writes a version");
    bool leaves = false;
    bool retry = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const DbID id = version->id();
        if (error != 0) {
            // The writer leaves, so that the next change queues the version afresh rather than
            // asking a writer nobody restarts to do over.
            qWarning("Error %d writing settings.", error);
            m_writers.erase(id);
            leaves = true;
            if (++m_failures[id] < kMostFailures) {
                m_versions.emplace(id, version);
                m_dueTimes.emplace(id, QDateTime::currentDateTimeUtc());
                retry = true;
            }
        } else if (!asset->valid()) {
            // A newer change overtook the run.
            startAsset(asset);
        } else if (writer->doOver()) {
            writer->setValid(false);
            startAsset(asset);
        } else {
            m_writers.erase(id);
            m_failures.erase(id);
            leaves = true;
        }
    }
    // Outside m_mutex (see timeUp). The writer is registered again only by timeUp, which runs on
    // this thread, so it is gone before then.
    if (leaves)
        removeAsset(asset);
    if (retry)
        resetTimer();
    // The version's records and preview follow its new settings.
    if (leaves && error == 0 && version->getDirty())
        PreviewRequestor::instance()->addVersion(version);
}

bool SettingsRequestor::isWaiting(const DbID &id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_versions.count(id) != 0;
}

bool SettingsRequestor::isWriting(const DbID &id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writers.count(id) != 0;
}

// --- the timer restart ---------------------------------------------------------------------------

SendSettingsRequesterTimer::SendSettingsRequesterTimer()
{
    AssetHub::instance()->send(new SendSettingsRequesterTimer(true));
}

SendSettingsRequesterTimer::SendSettingsRequesterTimer(bool) {}

SendSettingsRequesterTimer::~SendSettingsRequesterTimer() = default;

void SendSettingsRequesterTimer::run()
{
    SettingsRequestor::instance()->resetTimer();
}
