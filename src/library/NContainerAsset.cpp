#include "NContainerAsset.h"

#include "AssetHub.h"
#include "AssetRequestor.h"
#include "ContainerAsset.h"
#include "ContainerChildItem.h"
#include "DbManager.h"
#include "MAssert.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "MemoryManager.h"
#include "OptionList.h"
#include "Settings.h"
#include "TMMangler.h"
#include "VersionAsset.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSqlError>
#include <QThread>
#include <QTimer>

#include <mutex>
#include <utility>

namespace {

// The option flag of the settings that query conditions may test (those the metadata browser
// shows): a change touching none of them cannot change a container's members.
constexpr unsigned int kBrowsableOptionFlag = 0x40000;
constexpr int kContainerType = 4;

std::mutex g_fsCleanerMakerMutex;
// The container whose revalidate() drops the timer's reference on this thread: when that was the
// last one, the destructor runs inside the timer's timeout.
thread_local const NContainerAsset *t_releasingTimerHold = nullptr;
NContainerAsset::FsCleanerMaker g_fsCleanerMaker;

// A change matters unless its main layer has an option list of which no option is browsable.
bool settingsChangeMatters(Settings *change)
{
    SettingsLayer *layer = change ? change->layerByID(0) : nullptr;
    if (!layer || !layer->options())
        return true;
    unsigned int present = 0;
    unsigned int absent = 0;
    layer->options()->flagsPresent(present, absent);
    return (present & kBrowsableOptionFlag) != 0;
}

Allocator *generalAllocator()
{
    MemoryManager::instance(); // fills the allocator slots
    return Asset::s_allocator;
}

// Children of a query container joined or left: the requestors registered when the notice
// runs hear of them, in ascending entry order. The notice owns the list.
class NotifyNCChildren : public AssetNotification
{
public:
    using Call = void (AssetRequestor::*)(const AssetPtr<NContainerAsset> &, const QList<QPair<HID, DbID>> &);

    NotifyNCChildren(Call call, const AssetPtr<NContainerAsset> &container, QList<QPair<HID, DbID>> *children)
        : m_call(call), m_container(container), m_children(children)
    {
    }
    ~NotifyNCChildren() override { delete m_children; }
    void run() override
    {
        AssetCallbackList callbacks(m_container);
        while (callbacks.next())
            (callbacks.requestor()->*m_call)(m_container, *m_children);
    }

private:
    Call m_call;
    AssetPtr<NContainerAsset> m_container;
    QList<QPair<HID, DbID>> *m_children;
};

class NotifyNCChidrenAdded : public NotifyNCChildren
{
public:
    NotifyNCChidrenAdded(const AssetPtr<NContainerAsset> &container, QList<QPair<HID, DbID>> *children)
        : NotifyNCChildren(static_cast<Call>(&AssetRequestor::containerChildrenAdded), container, children)
    {
    }
};

class NotifyNCChidrenRemoved : public NotifyNCChildren
{
public:
    NotifyNCChidrenRemoved(const AssetPtr<NContainerAsset> &container, QList<QPair<HID, DbID>> *children)
        : NotifyNCChildren(static_cast<Call>(&AssetRequestor::containerChildrenRemoved), container, children)
    {
    }
};

} // namespace

void NContainerAsset::setFsCleanerMaker(FsCleanerMaker maker)
{
    std::lock_guard<std::mutex> lock(g_fsCleanerMakerMutex);
    g_fsCleanerMaker = std::move(maker);
}

NContainerAsset::FsCleanerMaker NContainerAsset::fsCleanerMaker()
{
    std::lock_guard<std::mutex> lock(g_fsCleanerMakerMutex);
    return g_fsCleanerMaker;
}

NContainerAsset::NContainerAsset(Allocator *allocator)
    : IoAsset(BaseAssetPtr(), allocator ? allocator : generalAllocator()), m_timer(new QTimer)
{
    // The object and its timer live on the GUI thread, whichever thread made them, since the
    // snoops and the timer's slot run there.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        moveToThread(application->thread());
        m_timer->moveToThread(application->thread());
    }
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &NContainerAsset::revalidate);
}

NContainerAsset::~NContainerAsset()
{
    m_snooping.end();
    // Deleting the timer inside its own timeout (the last reference went in revalidate()) or on
    // another thread is left to its thread's event loop.
    if (QThread::currentThread() == m_timer->thread() && t_releasingTimerHold != this)
        delete m_timer;
    else
        m_timer->deleteLater();
}

QString NContainerAsset::caption()
{
    return QStringLiteral("NContainer");
}

bool NContainerAsset::valid()
{
    return m_state.load(std::memory_order_acquire) == 1;
}

// --- set-up --------------------------------------------------------------------------------

void NContainerAsset::initialize(const DbID &id)
{
    const QString statement = QStringLiteral("SELECT description, pathID, topItemID FROM ContainerInfo WHERE id = ?");
    QString description;
    bool queryContainer = false;
    if (!isOpenCatalog(id.database()))
        return;
    try {
        MSqlQuery query(id.database(), false);
        if (!query.run(statement, {QVariant(qint64(id.id()))})) {
            qDebug() << "failed to locate the container" << id;
            return;
        }
        if (!query.next()) {
            qDebug().noquote() << "No records returned by query " + statement << id.id();
            return;
        }
        description = query.value(0).toString();
        // Only a container without folder and without stack top holds a query; the descriptions of
        // all others are plain text.
        queryContainer = query.value(1).toULongLong() == 0 && query.value(2).toULongLong() == 0
                         && !description.trimmed().isEmpty();
    } catch (const MError &error) {
        qDebug().noquote() << "failed to locate the container" << error.message();
        return;
    }
    if (queryContainer) {
        RefinementStrings refinements;
        refinements.setCondition(id.database(), description);
        const bool everyCatalog = id.database() == ~quint64(0);
        initialize(refinements, everyCatalog ? QList<quint64>() : QList<quint64>{id.database()});
    } else {
        initialize(RefinementStrings(), QList<DbID>{id}, false);
    }
    m_id = id;
}

void NContainerAsset::initialize(const HID &hid)
{
    quint64 row = 0;
    if (!isOpenCatalog(hid.database()))
        return;
    try {
        MSqlQuery query(hid.database(), false);
        if (!query.run(QStringLiteral("SELECT id FROM Container WHERE hid = ?"), {QVariant(qint64(hid.id()))}))
            return;
        if (!query.next()) {
            qDebug() << "NContainerAsset: no Container row has the hid" << hid;
            return;
        }
        row = query.value(0).toULongLong();
    } catch (const MError &error) {
        qDebug().noquote() << "NContainerAsset: cannot read the Container row:" << error.message();
        return;
    }
    initialize(DbID(hid.database(), row));
}

void NContainerAsset::initialize(const RefinementStrings &refinements, const QList<quint64> &databases)
{
    setUp(refinements, 1, databases.isEmpty() ? DbManager::instance()->mountedDbs() : databases, {});
}

void NContainerAsset::initialize(const RefinementStrings &refinements, const QList<DbID> &containers,
                                 bool withSubContainers)
{
    setUp(refinements, withSubContainers ? 3 : 2, {}, containers);
}

void NContainerAsset::setUp(const RefinementStrings &refinements, int mode, const QList<quint64> &databases,
                            const QList<DbID> &containers)
{
    // Compiled here, on the GUI thread, once per set-up; run() only binds.
    QMap<quint64, ContainerCondition> conditions;
    QStringList errors;
    for (auto it = refinements.conditions().cbegin(); it != refinements.conditions().cend(); ++it) {
        if (it.value().trimmed().isEmpty())
            continue;
        ContainerCondition condition = ContainerCondition::compile(it.value());
        if (!condition.isValid()) {
            errors.append(QStringLiteral("catalog %1: %2").arg(it.key()).arg(condition.error));
            qDebug().noquote() << "NContainerAsset: condition refused, the container shows nothing:" << errors.last()
                               << "in" << it.value().left(200);
        }
        conditions.insert(it.key(), condition);
    }

    const bool wholeCatalogue = mode == 1;
    bool refinementsDiffer = false;
    bool worldChanged = false;
    {
        std::lock_guard<TMMutex> locker(*waitList()->lock());
        m_needsFsClean = false;
        m_singleSource = false;
        m_singleSourceId = DbID();
        refinementsDiffer = refinements != m_refinements;
        m_refinements = refinements;
        m_conditions = conditions;
        m_conditionError = errors.join(QStringLiteral("; "));
        m_databases = databases;
        m_containerIds = containers;
        m_mode = mode;
        worldChanged = m_wholeCatalogue != wholeCatalogue;
        m_wholeCatalogue = wholeCatalogue;
        if (mode == 2 && refinements.isEmpty() && containers.size() == 1) {
            m_singleSource = true;
            m_singleSourceId = containers.first();
            m_needsFsClean = DbManager::tmpDb() != 0 && containers.first().database() == DbManager::tmpDb();
        }
    }
    if (worldChanged)
        emit containsTheWorldChanged(wholeCatalogue);
    if (refinementsDiffer)
        emit refinementsChanged();
}

// --- queries -------------------------------------------------------------------------------

bool NContainerAsset::containsTheWorld() const
{
    return m_mode == 1 && m_refinements.isEmpty();
}

void NContainerAsset::lock()
{
    waitList()->lock()->lock();
}

void NContainerAsset::unlock()
{
    waitList()->lock()->unlock();
}

QMap<HID, DbID> NContainerAsset::entries()
{
    TMMutex *mutex = waitList()->lock();
    if (mutex->isHeldByCurrentThread())
        return m_members;
    std::lock_guard<TMMutex> locker(*mutex);
    return m_members;
}

QMultiMap<DbID, HID> NContainerAsset::locations()
{
    TMMutex *mutex = waitList()->lock();
    if (mutex->isHeldByCurrentThread())
        return m_locations;
    std::lock_guard<TMMutex> locker(*mutex);
    return m_locations;
}

const QString &NContainerAsset::versionString(quint64 database)
{
    M_ASSERT(waitList()->lock()->isHeldByCurrentThread(), "Please lock the container before fetching the version list.");
    if (m_versionStrings.isEmpty())
        buildVersionStrings();
    return m_versionStrings[database];
}

bool NContainerAsset::hasVersionStrings()
{
    M_ASSERT(waitList()->lock()->isHeldByCurrentThread(), "Please lock the container before fetching the version list.");
    if (m_versionStrings.isEmpty())
        buildVersionStrings();
    for (const QString &list : std::as_const(m_versionStrings)) {
        if (!list.isEmpty())
            return true;
    }
    return false;
}

void NContainerAsset::buildVersionStrings()
{
    m_versionStrings.clear();
    QMap<DbID, bool> seen;
    for (const DbID &object : std::as_const(m_members)) {
        if (seen.contains(object) || m_nonVersions.contains(object))
            continue;
        seen.insert(object, true);
        m_versionStrings[object.database()] += QString::number(object.id()) + u',';
    }
    for (QString &list : m_versionStrings)
        list.chop(1);
}

QList<HID> NContainerAsset::queuedEntries()
{
    std::lock_guard<TMMutex> locker(*waitList()->lock());
    return m_pending;
}

// --- notices -------------------------------------------------------------------------------

void NContainerAsset::sendChildrenAdded(QList<QPair<HID, DbID>> *children)
{
    AssetHub::instance()->send(new NotifyNCChidrenAdded(AssetPtr<NContainerAsset>(this), children));
}

void NContainerAsset::sendChildrenRemoved(QList<QPair<HID, DbID>> *children)
{
    AssetHub::instance()->send(new NotifyNCChidrenRemoved(AssetPtr<NContainerAsset>(this), children));
}

// --- snoops, timer, reinitialising -------------------------------------------------------------

void NContainerAsset::scheduleRevalidation()
{
    // The caller holds the wait-list lock, which guards the timer's hold.
    if (QThread::currentThread() == m_timer->thread()) {
        if (!m_timerHolds) {
            // A container whose last reference is going is not kept.
            if (!tryAddReference())
                return;
            m_timerHolds = true;
        }
        m_timer->start();
        return;
    }
    // A start sent from another thread arrives later, perhaps after the timer fired for the
    // hold there is now and let it go. So the request carries a reference of its own, which
    // becomes the timer's hold or is dropped when the request arrives: the timer never starts,
    // and its slot never runs, for a container that nobody holds.
    if (!tryAddReference())
        return;
    QMetaObject::invokeMethod(m_timer, [this] { startHeldTimer(); }, Qt::QueuedConnection);
}

void NContainerAsset::startHeldTimer()
{
    bool heldAlready = false;
    {
        std::lock_guard<TMMutex> locker(*waitList()->lock());
        heldAlready = std::exchange(m_timerHolds, true);
        m_timer->start();
    }
    // Never the last reference: the timer's hold remains.
    if (heldAlready)
        removeReference();
}

void NContainerAsset::queueEntriesOf(const DbID &version)
{
    for (auto it = m_locations.constFind(version); it != m_locations.cend() && it.key() == version; ++it)
        m_pending.append(it.value());
}

void NContainerAsset::snoopedSettingsChanged(const AssetPtr<SettingsAsset> &, const AssetPtr<VersionAsset> &version,
                                             Settings *change)
{
    if (!version.isNull())
        snoopedSettingsChanged(QList<DbID>{version->getID()}, change);
}

void NContainerAsset::snoopedSettingsChanged(const QList<DbID> &versions, Settings *change)
{
    if (!settingsChangeMatters(change))
        return;
    std::lock_guard<TMMutex> locker(*waitList()->lock());
    const qsizetype before = m_pending.size();
    for (const DbID &version : versions)
        queueEntriesOf(version);
    if (m_pending.size() != before)
        scheduleRevalidation();
}

void NContainerAsset::snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset> &container,
                                                    const QList<ContainerChildItem> &children)
{
    std::lock_guard<TMMutex> locker(*waitList()->lock());
    const bool known = !container.isNull() && m_collectedSources.contains(container->ID());
    for (const ContainerChildItem &child : children) {
        if (child.type() == kContainerType && m_mode != 1 && known)
            m_resetPending = true;
        else
            m_pending.append(child.hid());
    }
    scheduleRevalidation();
}

void NContainerAsset::snoopedContainerChildrenRemoved(const AssetPtr<ContainerAsset> &container,
                                                      const QList<ContainerChildItem> &children)
{
    std::lock_guard<TMMutex> locker(*waitList()->lock());
    const bool known = !container.isNull() && m_collectedSources.contains(container->ID());
    for (const ContainerChildItem &child : children) {
        if (m_collectedSources.contains(child.id()) && m_mode != 1)
            m_resetPending = true;
        else if (known)
            m_pending.append(child.hid());
    }
    scheduleRevalidation();
}

void NContainerAsset::revalidate()
{
    {
        std::lock_guard<TMMutex> locker(*waitList()->lock());
        // Every start of the timer holds the container until this slot, so a fire without a
        // hold would come from elsewhere (a direct call); it has nothing to serve.
        if (!m_timerHolds)
            return;
        // Let go under the lock, so that a snoop on another thread meanwhile takes a hold of
        // its own rather than counting on this one.
        m_timerHolds = false;
        if (!isActive()) {
            // A container of folders and stacks without a condition hears of every entry that
            // joins or leaves them through the snoops, which queue it: a check of the queued
            // entries finds what a rebuild would, without reading every member again (a browse
            // import's batches would otherwise read the whole folder once each). A condition can
            // come to match a version that is no member, which only a rebuild finds; a pending
            // reset rebuilds at the check's start.
            const bool checkSuffices = m_state.load(std::memory_order_acquire) == 1 && m_conditions.isEmpty()
                                       && m_conditionError.isEmpty() && !m_containerIds.isEmpty();
            m_state.store(checkSuffices ? 2 : 0, std::memory_order_release);
            TMMangler::instance().run(this, true);
        }
    }
    // Last: it may be the last reference, and nothing of the object is touched after it.
    t_releasingTimerHold = this;
    removeReference();
    t_releasingTimerHold = nullptr;
}

void NContainerAsset::reinitialized()
{
    M_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread(),
             "You can only reinitialize a container from the gui");
    {
        AutoUser user;
        waitBlock(user);
    }
    std::lock_guard<TMMutex> locker(*waitList()->lock());
    m_pending.append(m_members.keys());
    m_state.store(0, std::memory_order_release);
    if (!isActive())
        TMMangler::instance().run(this, true);
}
