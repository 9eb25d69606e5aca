#include "BatchAsset.h"

#include "BatchControllerAsset.h"
#include "BatchItem.h"
#include "BatchQueue.h"
#include "ImageMasterAsset.h"
#include "JpegBatchPreflightAsset.h"
#include "MError.h"
#include "ProxyVersionAsset.h"
#include "RawDataAsset.h"
#include "StepAssetWait.h"
#include "TMWaitList.h"
#include "TileStack.h"
#include "VersionAllocator.h"

#include <QCoreApplication>
#include <QDebug>

#include <mutex>

namespace {

std::mutex g_lookupMutex;
BatchAsset::VersionLookup g_versionLookup;

AssetPtr<VersionAsset> lookUpVersion(const DbID &id)
{
    BatchAsset::VersionLookup lookup;
    {
        std::lock_guard<std::mutex> lock(g_lookupMutex);
        lookup = g_versionLookup;
    }
    if (lookup)
        return lookup(id);
    if (!id.isValid())
        return AssetPtr<VersionAsset>();
    VersionAllocator *versions = VersionAllocator::instance();
    return versions ? AssetPtr<VersionAsset>(versions->findAsset(id)) : AssetPtr<VersionAsset>();
}

} // namespace

BatchReports::~BatchReports() = default;

BatchAsset::BatchAsset(BatchItem *item, const BaseAssetPtr &parent) : Asset(parent, Asset::s_allocator), m_item(item) {}

BatchAsset::~BatchAsset()
{
    if (!m_rawData.isNull())
        m_rawData->removeDependent(this);
    // An asset that never ran leaves its item waiting in the queue (staging gave up on it); once
    // it ran, the item is finished one way or the other and leaves.
    if (m_state.load(std::memory_order_acquire) != NotStarted && m_item && m_item->m_queue)
        m_item->m_queue->removeItem(m_item);
}

void BatchAsset::setVersionLookup(VersionLookup lookup)
{
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    g_versionLookup = std::move(lookup);
}

bool BatchAsset::valid()
{
    return m_state.load(std::memory_order_acquire) == Done;
}

QString BatchAsset::queueName() const
{
    return m_item ? m_item->m_queueName.qstring() : QString();
}

BatchReports *BatchAsset::reports() const
{
    return m_reports ? m_reports : BatchControllerAsset::instance().get();
}

TMReturnStatus BatchAsset::run()
{
    try {
        // An asset this run waited for ended without its result: the item cannot be made.
        if (wokeOn() && wokeError() != 0) {
            if (!m_versionWriter.isNull() && wokeOn() == m_versionWriter->waitList())
                return versionWriterFailed();
            return completeWith(1);
        }
        if (m_clearSettingsPending) {
            m_clearSettingsPending = false;
            m_pushSettingsPending = true;
            if (!m_version->clearSettingsAsset())
                return completeWith(1);
            m_pushSettingsPending = false;
        }
        if (m_pushSettingsPending) {
            if (!m_version->pushSettings())
                return completeWith(1);
            m_pushSettingsPending = false;
        }
        int expected = NotStarted;
        m_state.compare_exchange_strong(expected, Preparing, std::memory_order_acq_rel);
        switch (m_state.load(std::memory_order_acquire)) {
        case Preparing:
            return doInit();
        case Processing:
            return doProcessing();
        default:
            // A finished item that is run again has nothing more to report.
            touch();
            waitList()->lock()->lock();
            waitList()->setError(0);
            return TMReturnStatus(TmTask::Complete, waitList());
        }
    } catch (const MError &error) {
        return completeWith(error.type());
    }
}

QString BatchAsset::failure() const
{
    std::lock_guard<std::mutex> lock(m_failureMutex);
    return m_failure;
}

void BatchAsset::noteFailure(const QString &text)
{
    std::lock_guard<std::mutex> lock(m_failureMutex);
    if (m_failure.isEmpty())
        m_failure = text;
}

QString BatchAsset::describeFailure(int error) const
{
    // A picture whose raw data its reader refused is named with the reader's reason: the
    // output's own error says only that a tile failed.
    const AssetPtr<ImageMasterAsset> master = m_version.isNull() ? AssetPtr<ImageMasterAsset>() : m_version->imageMaster();
    const QString refusal = rawRefusal(master);
    if (!refusal.isEmpty()) {
        const QString subject = master->filePathName().qstring();
        return subject + QStringLiteral(": ") +
               QCoreApplication::translate("BatchAsset", "the raw file cannot be developed: %1").arg(refusal);
    }
    if (const auto *output = dynamic_cast<const OutputAsset *>(m_output.asset())) {
        const QString reason = output->failureReason();
        return output->filename().qstring() + QStringLiteral(": ")
               + (reason.isEmpty() ? QCoreApplication::translate("BatchAsset", "the output could not be made (error %1)").arg(error)
                                   : reason);
    }
    QString subject;
    if (!m_version.isNull()) {
        const AssetPtr<ImageMasterAsset> master = m_version->imageMaster();
        if (!master.isNull())
            subject = master->filePathName().qstring();
    }
    if (subject.isEmpty())
        subject = QCoreApplication::translate("BatchAsset", "An item of %1").arg(queueName());
    return subject + QStringLiteral(": ") + QCoreApplication::translate("BatchAsset", "the item could not be made (error %1)").arg(error);
}

TMReturnStatus BatchAsset::completeWith(int error)
{
    m_previewVersion.clear();
    if (error != 0)
        noteFailure(describeFailure(error));
    TMWaitList *own = waitList();
    own->lock()->lock();
    own->setError(error);
    reports()->assetDone(AssetPtr<BatchAsset>(this));
    m_output.clear();
    return TMReturnStatus(TmTask::Complete, own);
}

AssetPtr<VersionAsset> BatchAsset::versionById(const DbID &id)
{
    return lookUpVersion(id);
}

TMReturnStatus BatchAsset::finishItem()
{
    m_postStack.clear();
    m_previewVersion.clear();
    if (m_outputNotMade) {
        // Every output that could be made was made; the item still did not give all it was
        // asked for, and is counted as failed.
        if (m_item)
            m_item->m_failed = true;
        return completeWith(1);
    }
    m_state.store(Done, std::memory_order_release);
    m_output.clear();
    TMWaitList *own = waitList();
    own->lock()->lock();
    own->setError(0);
    reports()->assetDone(AssetPtr<BatchAsset>(this));
    touch();
    return TMReturnStatus(TmTask::Complete, own);
}

void BatchAsset::doPushSettings()
{
    m_pushSettingsPending = true;
    throw TMReturnStatus(TmTask::Requeue, nullptr);
}

void BatchAsset::doClearSettings()
{
    if (!m_presetsApplied)
        return;
    m_clearSettingsPending = true;
    m_presetsApplied = false;
    throw TMReturnStatus(TmTask::Requeue, nullptr);
}

void BatchAsset::outputComplete()
{
    if (m_reportAlmostDone.load(std::memory_order_acquire))
        reports()->assetAlmostDone(AssetPtr<BatchAsset>(this));
}

bool BatchAsset::await(const BaseAssetPtr &asset, AutoUser &user)
{
    return stepwait::awaitAsset(asset, user);
}

BaseAssetPtr BatchAsset::preflightAsset(TMWaitList *failedWait)
{
    if (m_version.isNull() && m_item) {
        const AssetPtr<VersionAsset> real = lookUpVersion(m_item->m_versionId);
        if (real.isNull())
            return BaseAssetPtr();
        AssetPtr<ProxyVersionAsset> proxy(new ProxyVersionAsset(real));
        proxy->setVTI(real->vti());
        m_version = proxy;
    }
    if (m_version.isNull())
        return BaseAssetPtr();
    bool previewsOnly = false;
    if (m_item && !m_item->m_outputs.isEmpty()) {
        bool copiesOnly = true;
        previewsOnly = true;
        for (const OutputFormat *output : std::as_const(m_item->m_outputs)) {
            copiesOnly = copiesOnly && output->getType() == OutputFormat::Copy;
            const bool preview = output->getType() == OutputFormat::File
                                 && static_cast<const FileOutputFormat *>(output)->m_fileFormat == OutputFormat::Preview;
            previewsOnly = previewsOnly && (preview || output->getType() == OutputFormat::Copy);
        }
        if (copiesOnly)
            return BaseAssetPtr();
    }
    const AssetPtr<ImageMasterAsset> master = m_version->imageMaster();
    if (master.isNull())
        return BaseAssetPtr();
    // A master whose loading already failed would be run and fail again on every wake-up of the
    // controller; the item meets the failure itself when it runs.
    if (failedWait && failedWait == master->waitList() && !master->valid())
        return BaseAssetPtr();
    // An item of previews does not wait here for its master's load: the controller stages one
    // item at a time, and a wait per item (a trip through the IO lanes and back) bounded a
    // browse's previews at the staging's pace with most processors idle. The item asks for the
    // master itself beside its other loads; a raw's uncompressed data is then the writer's to ask.
    if (previewsOnly && !master->valid())
        return BaseAssetPtr();
    AutoUser user;
    if (!stepwait::awaitAsset(BaseAssetPtr(master.get()), user))
        return BaseAssetPtr();
    const QString camera = master->getCamera().qstring();
    if (camera.isEmpty())
        return BaseAssetPtr();
    // A preview is written by the version's own writer from the version's stacks at the preview's
    // and thumbnail's levels: decoding this item's whole-size stack ahead would be work for nothing
    // (a 24-MP file's whole decode, where the writer's stacks decode it at a quarter and an eighth).
    if (camera == QLatin1String("GenericJpeg") || camera == QLatin1String("GenericTiff"))
        return previewsOnly ? BaseAssetPtr() : BaseAssetPtr(new JpegBatchPreflightAsset(AssetPtr<VersionAsset>(m_version.get())));
    return master->unCompressedRawDataAsset();
}
