#include "BatchControllerAsset.h"

#include "BatchItem.h"
#include "BatchQueue.h"
#include "CatalogHooks.h"
#include "Globals.h"
#include "MError.h"
#include "PreviewManager.h"
#include "Prompter.h"
#include "TMMangler.h"
#include "TMWaitList.h"

#include <QCoreApplication>
#include <QDebug>

#include <climits>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("BatchControllerAsset", text);
}

// Takes the first entry of the asset out of the list; whether it was there.
bool removeFrom(QList<AssetPtr<BatchAsset>> &list, const BatchAsset *asset)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].get() == asset) {
            list.removeAt(i);
            return true;
        }
    }
    return false;
}

bool contains(const QList<AssetPtr<BatchAsset>> &list, const BatchAsset *asset)
{
    for (const AssetPtr<BatchAsset> &entry : list) {
        if (entry.get() == asset)
            return true;
    }
    return false;
}

} // namespace

AssetPtr<BatchControllerAsset> BatchControllerAsset::instance()
{
    // Made once and never destroyed: batch assets may report to it until the process ends.
    static AssetPtr<BatchControllerAsset> *controller =
        new AssetPtr<BatchControllerAsset>(new BatchControllerAsset(globals ? globals->batchFlight() : 1));
    return *controller;
}

BatchControllerAsset::BatchControllerAsset(int flight)
    : Asset(BaseAssetPtr(), Asset::s_allocator), m_inflight(qMax(1, flight) + 2), m_activeCount(qMax(1, flight)),
      m_previewInflight(kPreviewFlightFactor * qMax(1, flight) + 2), m_previewActiveCount(kPreviewFlightFactor * qMax(1, flight))
{
    setBasePriority(kBasePriority);
    m_ownRequestor.setBasePriority(INT_MAX);
    m_ownRequestor.addTask(this, 0);
}

BatchControllerAsset::~BatchControllerAsset()
{
    // Both sides drop the link here, while the member still stands: the base part's destructor
    // runs after the member is gone and must find no requestor left to call.
    m_ownRequestor.removeTask(this, false);
}

bool BatchControllerAsset::valid()
{
    return false;
}

void BatchControllerAsset::setBatchMaker(BatchMaker maker)
{
    std::lock_guard<std::mutex> lists(m_listMutex);
    m_maker = std::move(maker);
}

void BatchControllerAsset::restart()
{
    // A task that is queued, running or waiting on a list (an image master during staging) is
    // active: a run still to come sees whatever changed, and queueing it again would run it twice.
    if (!isActive())
        TMMangler::instance().run(this, true);
}

void BatchControllerAsset::queueChanged()
{
    std::lock_guard<TMMutex> own(*waitList()->lock());
    restart();
}

void BatchControllerAsset::assetAlmostDone(const AssetPtr<BatchAsset> &asset)
{
    std::lock_guard<TMMutex> own(*waitList()->lock());
    {
        std::lock_guard<std::mutex> lists(m_listMutex);
        if (!contains(m_active, asset.get()) || contains(m_mostlyDone, asset.get()))
            return;
        m_mostlyDone.append(asset);
    }
    restart();
}

void BatchControllerAsset::assetDone(const AssetPtr<BatchAsset> &asset)
{
    std::lock_guard<TMMutex> own(*waitList()->lock());
    {
        std::lock_guard<std::mutex> lists(m_listMutex);
        if (!contains(m_staged, asset.get()) || contains(m_done, asset.get()))
            return;
        m_done.append(asset);
    }
    restart();
}

TMReturnStatus BatchControllerAsset::run()
{
    // Woken from an image master's list with an error: staging must not wait for it once more.
    TMWaitList *failedWait = wokeOn() && wokeError() != 0 ? wokeOn() : nullptr;
    TMWaitList *own = waitList();
    own->lock()->lock();
    QString lastName;
    for (;;) {
        // A staged asset starts before the next is staged: staged while others waited to start,
        // a whole flight sat idle behind the last one's staging.
        if (replaceOne() || retireOne(lastName) || tryActivateOne())
            continue;
        if (tryStageOne(failedWait)) {
            failedWait = nullptr;
            continue;
        }
        QString message;
        QStringList failures;
        {
            std::lock_guard<std::mutex> lists(m_listMutex);
            if (!takeCompletion(lastName, message, failures))
                break;
        }
        // The message goes out with no lock held; whatever arrived meanwhile is looked at again.
        own->lock()->unlock();
        // The run's copies into a catalog are imported as one job now that it has drained.
        BatchAsset::endCopyRuns();
        CatalogHooks::transientMessage(message, 10, !failures.isEmpty());
        // A count alone does not tell the user which files are missing or why.
        if (!failures.isEmpty())
            Prompter::current()->showDetailedWarning(tr("Batch Output"), message, failures.join(u'\n'));
        own->lock()->lock();
    }
    return TMReturnStatus(TmTask::Complete, own);
}

bool BatchControllerAsset::replaceOne()
{
    std::lock_guard<std::mutex> lists(m_listMutex);
    if (m_mostlyDone.isEmpty())
        return false;
    const AssetPtr<BatchAsset> asset = m_mostlyDone.takeFirst();
    removeFrom(m_active, asset.get());
    m_replaced.append(asset);
    return true;
}

bool BatchControllerAsset::retireOne(QString &lastName)
{
    AssetPtr<BatchAsset> asset;
    {
        std::lock_guard<std::mutex> lists(m_listMutex);
        if (m_done.isEmpty())
            return false;
        asset = m_done.first();
        const int error = asset->waitList()->error();
        lastName = asset->queueName();
        removeAsset(BaseAssetPtr(asset.get()));
        if (const auto found = m_preflights.constFind(asset.get()); found != m_preflights.cend()) {
            const BaseAssetPtr preflight = *found;
            int &users = m_preflightUsers[preflight.asset()];
            if (--users <= 0) {
                removeAsset(preflight);
                m_preflightUsers.remove(preflight.asset());
            }
            m_preflights.remove(asset.get());
        }
        removeFrom(m_staged, asset.get());
        removeFrom(m_active, asset.get());
        removeFrom(m_mostlyDone, asset.get());
        removeFrom(m_replaced, asset.get());
        removeFrom(m_done, asset.get());
        if (!removeFrom(m_untimed, asset.get())) {
            ++m_completed;
            if (error != 0) {
                ++m_errors;
                const QString failure = asset->failure();
                m_failures << (failure.isEmpty() ? tr("An item of %1 failed (error %2)").arg(lastName).arg(error) : failure);
            }
        }
        resetPriorities();
    }
    // The asset's last reference may go here: its destruction takes its queue's lock to remove
    // the item, and must not run under the controller's locks.
    TMWaitList *own = waitList();
    own->lock()->unlock();
    asset.clear();
    own->lock()->lock();
    return true;
}

BatchQueue *BatchControllerAsset::nextQueue(bool previewsMayStage, bool othersMayStage)
{
    if (!globals)
        return nullptr;
    QList<BatchQueue *> queues;
    for (RegisteredQueue *queue : std::as_const(globals->getBatchList())) {
        if (auto *batch = dynamic_cast<BatchQueue *>(queue))
            queues.append(batch);
    }
    qsizetype last = queues.indexOf(m_lastQueue);
    if (last < 0)
        last = queues.size();
    const qsizetype start = last + 1 >= queues.size() ? 0 : last + 1;
    for (qsizetype n = 0; n < queues.size(); ++n) {
        BatchQueue *queue = queues[(start + n) % queues.size()];
        const bool mayStage = dynamic_cast<PreviewManager *>(queue) ? previewsMayStage : othersMayStage;
        if (mayStage && queue->runableCount() > 0)
            return queue;
    }
    return nullptr;
}

bool BatchControllerAsset::tryStageOne(TMWaitList *failedWait)
{
    std::unique_lock<std::mutex> lists(m_listMutex);
    const qsizetype previews = m_untimed.size();
    const bool previewsMayStage = previews < m_previewInflight;
    const bool othersMayStage = m_staged.size() - previews < m_inflight;
    if (!previewsMayStage && !othersMayStage)
        return false;
    BatchQueue *queue = nextQueue(previewsMayStage, othersMayStage);
    if (!queue)
        return false;
    TMWaitList *own = waitList();
    own->lock()->unlock();
    m_lastQueue = queue;
    // The queue stays locked until the item is active, so that a cancel on the GUI thread cannot
    // delete the item while its batch asset is made. On a wait thrown by the preflight both
    // locks go with the unwinding, and the item stays where it was.
    std::unique_lock<std::recursive_mutex> queueLock(queue->queueLock());
    BatchItem *item = queue->getNextRunable();
    if (!item) {
        queueLock.unlock();
        lists.unlock();
        own->lock()->lock();
        return true;
    }
    AssetPtr<BatchAsset> asset = m_maker ? m_maker(item) : AssetPtr<BatchAsset>(new BatchAsset(item, BaseAssetPtr()));
    asset->setReports(this);
    BaseAssetPtr preflight;
    try {
        preflight = asset->preflightAsset(failedWait);
    } catch (const MError &error) {
        // Nothing may unwind out of the controller's task: the item goes on without its early
        // decoding and meets the trouble itself when it runs.
        qDebug().noquote() << QStringLiteral("BatchControllerAsset: no preflight -") << error.message();
    }
    queue->makeActiveItem(item);
    queueLock.unlock();

    m_staged.append(asset);
    const int count = int(m_staged.size());
    addAsset(BaseAssetPtr(asset.get()), kStagingStep - kStagingStep * count);
    if (!preflight.isNull()) {
        if (!m_preflightUsers.contains(preflight.asset())) {
            m_preflightUsers.insert(preflight.asset(), 0);
            addAsset(preflight, kPreflightLead + kStagingStep - kStagingStep * count);
        }
        ++m_preflightUsers[preflight.asset()];
        m_preflights.insert(asset.get(), preflight);
        startAsset(preflight);
    }
    if (dynamic_cast<PreviewManager *>(queue)) {
        m_untimed.append(asset);
    } else if (!m_timing && count == 1) {
        m_timer.start();
        m_timing = true;
        m_completed = 0;
        m_errors = 0;
        m_failures.clear();
    }
    lists.unlock();
    own->lock()->lock();
    return true;
}

bool BatchControllerAsset::tryActivateOne()
{
    std::lock_guard<std::mutex> lists(m_listMutex);
    if (m_active.size() >= m_staged.size())
        return false;
    qsizetype activePreviews = 0;
    for (const AssetPtr<BatchAsset> &asset : std::as_const(m_active))
        activePreviews += contains(m_untimed, asset.get()) ? 1 : 0;
    const qsizetype activeOthers = m_active.size() - activePreviews;
    for (const AssetPtr<BatchAsset> &asset : std::as_const(m_staged)) {
        if (contains(m_active, asset.get()) || contains(m_mostlyDone, asset.get()) || contains(m_replaced, asset.get()))
            continue;
        const bool preview = contains(m_untimed, asset.get());
        if (preview ? activePreviews >= m_previewActiveCount : activeOthers >= m_activeCount)
            continue;
        m_active.append(asset);
        startAsset(BaseAssetPtr(asset.get()));
        return true;
    }
    return false;
}

void BatchControllerAsset::resetPriorities()
{
    // From the last to the first, so that a shared preflight ends at the offset of the asset
    // nearest the front.
    for (qsizetype i = m_staged.size() - 1; i >= 0; --i) {
        const AssetPtr<BatchAsset> &asset = m_staged[i];
        setPriority(BaseAssetPtr(asset.get()), -kStagingStep * int(i));
        if (const auto found = m_preflights.constFind(asset.get()); found != m_preflights.cend())
            setPriority(*found, kPreflightLead - kStagingStep * int(i));
    }
}

bool BatchControllerAsset::takeCompletion(const QString &lastName, QString &message, QStringList &failures)
{
    if (m_staged.size() != m_untimed.size() || m_completed == 0 || !m_timing)
        return false;
    message = completionMessage(lastName, m_completed, m_errors, m_timer.elapsed());
    failures.swap(m_failures);
    m_failures.clear();
    m_timing = false;
    return true;
}

QString BatchControllerAsset::completionMessage(const QString &queueName, unsigned int completed, int errors,
                                                qint64 elapsed)
{
    // Counted out by hand rather than as a time of day, which would wrap after a day; a whole
    // minute or hour already shows in the larger form ("1:00.000", not "0.000").
    const qint64 hours = elapsed / 3600000;
    const qint64 minutes = elapsed / 60000 % 60;
    const qint64 seconds = elapsed / 1000 % 60;
    const QString millis = QStringLiteral("%1").arg(elapsed % 1000, 3, 10, QLatin1Char('0'));
    const auto twoDigits = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    QString duration;
    if (elapsed >= 3600000)
        duration = QString::number(hours) + u':' + twoDigits(minutes) + u':' + twoDigits(seconds) + u'.' + millis;
    else if (elapsed >= 60000)
        duration = QString::number(minutes) + u':' + twoDigits(seconds) + u'.' + millis;
    else
        duration = QString::number(seconds) + u'.' + millis;
    const double perImage = completed ? double(elapsed) / 1000.0 / double(completed) : 0.0;
    QString message = tr("Batch ") + queueName + tr(" complete: ") + QString::number(completed) + tr(" items in ")
                      + duration + tr(" seconds.  ") + QString::number(perImage, 'g', 3)
                      + tr(" seconds per image.");
    if (errors != 0)
        message += QStringLiteral(" (%1 Error%2)").arg(errors).arg(errors == 1 ? QString() : QStringLiteral("s"));
    return message;
}

BatchControllerAsset::Counts BatchControllerAsset::counts()
{
    std::lock_guard<std::mutex> lists(m_listMutex);
    Counts counts;
    counts.staged = int(m_staged.size());
    counts.active = int(m_active.size());
    counts.mostlyDone = int(m_mostlyDone.size());
    counts.replaced = int(m_replaced.size());
    counts.done = int(m_done.size());
    counts.untimed = int(m_untimed.size());
    counts.preflights = int(m_preflightUsers.size());
    return counts;
}

QList<AssetPtr<BatchAsset>> BatchControllerAsset::staged()
{
    std::lock_guard<std::mutex> lists(m_listMutex);
    return m_staged;
}

int BatchControllerAsset::preflightUsers(const BaseAssetPtr &preflight)
{
    std::lock_guard<std::mutex> lists(m_listMutex);
    return m_preflightUsers.value(preflight.asset(), 0);
}
