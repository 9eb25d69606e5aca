#include "PreviewRequestor.h"

#include "AssetManager.h"
#include "AssetPtr.h"
#include "VersionWriteBack.h"

#include <QDebug>

#include <utility>

PreviewRequestor::PreviewRequestor()
{
    setBasePriority(kBasePriority);
}

PreviewRequestor *PreviewRequestor::instance()
{
    // Never destroyed: writers it still holds at exit would otherwise be released after their
    // allocators are gone.
    static PreviewRequestor *const s_instance = new PreviewRequestor;
    return s_instance;
}

void PreviewRequestor::addVersion(const DbID &id)
{
    std::vector<BaseAssetPtr> writers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.insert(id);
        writers = claimWaiting();
    }
    start(writers);
}

void PreviewRequestor::addVersion(const BaseAssetPtr &version)
{
    BaseAssetPtr writer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        writer = claimWriter(version);
    }
    start({writer});
}

BaseAssetPtr PreviewRequestor::claimWriter(const BaseAssetPtr &version)
{
    if (version.isNull())
        return BaseAssetPtr();
    auto *writeBack = dynamic_cast<VersionWriteBack *>(version.asset());
    const BaseAssetPtr writer = writeBack ? writeBack->recordWriter() : BaseAssetPtr();
    auto *control = dynamic_cast<RecordWriter *>(writer.asset());
    if (!control) {
        qDebug() << "PreviewRequestor: no record writer for" << version->id();
        return BaseAssetPtr();
    }
    const DbID id = version->id();
    if (m_running.count(id) != 0) {
        control->setDoOver(true);
        return BaseAssetPtr();
    }
    std::lock_guard<AssetMutex> writerLock(*writer->assetMutex());
    // A writer with nothing to write would never complete, and its slot would never come free.
    if (writer->valid())
        return BaseAssetPtr();
    m_running.insert(id);
    return writer;
}

std::vector<BaseAssetPtr> PreviewRequestor::claimWaiting()
{
    std::vector<BaseAssetPtr> writers;
    while (m_running.size() < kMostWriters && !m_pending.empty()) {
        const DbID id = *m_pending.begin();
        const BaseAssetPtr version = AssetManager::instance().getAsset(id, "", false);
        if (BaseAssetPtr writer = claimWriter(version))
            writers.push_back(std::move(writer));
        // A version that cannot be found is dropped with the rest.
        m_pending.erase(id);
    }
    return writers;
}

void PreviewRequestor::start(const std::vector<BaseAssetPtr> &writers)
{
    for (const BaseAssetPtr &writer : writers) {
        if (writer.isNull())
            continue;
        addAsset(writer, 0);
        startAsset(writer);
    }
}

void PreviewRequestor::assetComplete(const BaseAssetPtr &asset, int error)
{
    if (error != 0)
        qDebug("Error %d writing preview.", error);
    auto *writer = dynamic_cast<RecordWriter *>(asset.asset());
    if (!writer)
        return;
    {
        std::lock_guard<AssetMutex> writerLock(*asset->assetMutex());
        // The version changed again during the run (a do-over was asked for): the same writer
        // writes it once more. Only a writer that is not valid runs; one that is would never
        // complete, and its slot would never come free.
        if (error == 0 && !asset->valid()) {
            startAsset(asset);
            return;
        }
    }
    // Withdrawn while its version is still in m_running, so that a request meanwhile only asks
    // for a do-over and cannot register the writer a second time.
    removeAsset(asset);
    const BaseAssetPtr version = writer->writtenVersion();
    std::vector<BaseAssetPtr> writers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!version.isNull()) {
            m_running.erase(version->id());
            m_pending.erase(version->id());
            // A request that came after the decision above is not lost.
            if (writer->doOver())
                writers.push_back(claimWriter(version));
        }
        for (BaseAssetPtr &next : claimWaiting())
            writers.push_back(std::move(next));
    }
    start(writers);
}

std::vector<DbID> PreviewRequestor::pending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_pending.begin(), m_pending.end()};
}

std::vector<DbID> PreviewRequestor::running()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_running.begin(), m_running.end()};
}
