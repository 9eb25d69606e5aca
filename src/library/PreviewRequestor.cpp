#include "PreviewRequestor.h"

#include "AssetManager.h"
#include "AssetPtr.h"
#include "VersionWriteBack.h"

#include <QDebug>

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
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.insert(id);
    sendOne();
}

void PreviewRequestor::addVersion(const BaseAssetPtr &version)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    sendVersion(version);
}

bool PreviewRequestor::sendVersion(const BaseAssetPtr &version)
{
    if (version.isNull())
        return true;
    auto *writeBack = dynamic_cast<VersionWriteBack *>(version.asset());
    const BaseAssetPtr writer = writeBack ? writeBack->recordWriter() : BaseAssetPtr();
    auto *control = dynamic_cast<RecordWriter *>(writer.asset());
    if (!control) {
        qDebug() << "PreviewRequestor: no record writer for" << version->id();
        return false;
    }
    const DbID id = version->id();
    if (m_running.count(id) != 0) {
        control->setDoOver(true);
        return false;
    }
    std::lock_guard<AssetMutex> writerLock(*writer->assetMutex());
    // A writer with nothing to write would never complete, and its slot would never come free.
    if (writer->valid())
        return false;
    m_running.insert(id);
    addAsset(writer, 0);
    startAsset(writer);
    return true;
}

void PreviewRequestor::sendOne()
{
    while (m_running.size() < kMostWriters && !m_pending.empty()) {
        const DbID id = *m_pending.begin();
        const BaseAssetPtr version = AssetManager::instance().getAsset(id, "", false);
        sendVersion(version);
        // A version that cannot be found is dropped with the rest.
        m_pending.erase(id);
    }
}

void PreviewRequestor::assetComplete(const BaseAssetPtr &asset, int error)
{
    if (error != 0)
        qDebug("Error %d writing preview.", error);
    auto *writer = dynamic_cast<RecordWriter *>(asset.asset());
    if (!writer)
        return;
    const BaseAssetPtr version = writer->writtenVersion();
    std::lock_guard<std::mutex> lock(m_mutex);
    {
        std::lock_guard<AssetMutex> writerLock(*asset->assetMutex());
        // The version changed again during the run (a do-over was asked for): the same writer
        // writes it once more. Only a writer that is not valid runs; one that is would never
        // complete, and its slot would never come free.
        if (error == 0 && !asset->valid()) {
            startAsset(asset);
            return;
        }
        if (!version.isNull()) {
            m_running.erase(version->id());
            m_pending.erase(version->id());
        }
    }
    // Still under m_mutex, so that a new request for the version cannot add the writer while this
    // requestor holds it.
    removeAsset(asset);
    sendOne();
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
