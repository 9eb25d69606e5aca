#include "XmpManager.h"

#include "CatalogTables.h"
#include "DbManager.h"
#include "ListWriteBacklog.h"
#include "MSqlQuery.h"
#include "MAssert.h"
#include "WorkieHub.h"
#include "XmpExportTable.h"
#include "XmpWriterAsset.h"

#include <QCoreApplication>
#include <QDebug>

#include <utility>

namespace {

// Whether the master's catalog is open and holds no Master row of its id, removed or live; a
// read that fails counts as there, so that a passing fault never drops a queued write.
bool masterRowGone(const DbID &master)
{
    if (!master.isValid() || DbManager::guidOf(master.database()).isNull())
        return false;
    MSqlQuery query(master.database(), false);
    if (!query.run(QStringLiteral("SELECT 1 FROM Master WHERE id = ? LIMIT 1"), {qint64(master.id())}))
        return false;
    if (query.next())
        return false;
    qDebug().noquote() << QStringLiteral("The sidecar write of master %1 is dropped: its catalog no longer holds it").arg(master.id());
    return true;
}

} // namespace

XmpManager *XmpManager::instanceStandard()
{
    static XmpManager manager(false);
    return &manager;
}

XmpManager *XmpManager::instanceMarlet()
{
    static XmpManager manager(true);
    return &manager;
}

XmpManager::XmpManager(bool ownXmp, WriterMaker maker)
    : m_ownXmp(ownXmp),
      m_table(ownXmp ? CatalogTables::instance().mxmpExportTable() : CatalogTables::instance().xmpExportTable()),
      m_maker(maker ? std::move(maker)
                    : WriterMaker([](const DbID &master, bool own) -> Asset * { return new XmpWriterAsset(master, own); }))
{
}

XmpManager::~XmpManager()
{
    BaseAssetPtr writer;
    {
        QMutexLocker locker(&m_lock);
        writer = std::exchange(m_writer, BaseAssetPtr());
    }
    if (!writer.isNull())
        removeAsset(writer);
}

void XmpManager::init()
{
    setBasePriority(kBasePriority);
    // A grab the GUI thread made while another program held the catalog list took nothing: the
    // writer starts once the list is free again.
    ListWriteBacklog::instance().onWritten([this] { itemAdded(); });
    itemAdded();
}

QString XmpManager::name() const
{
    return m_ownXmp ? QCoreApplication::translate("XmpManager", "Save Settings")
                    : QCoreApplication::translate("XmpManager", "Export XMP");
}

void XmpManager::itemAdded()
{
    BaseAssetPtr made;
    {
        QMutexLocker locker(&m_lock);
        if (m_finished.load()) {
            m_completed = 0;
            m_remaining = 1;
            m_finished = false;
            m_cancelled = false;
        }
        made = tryStartOne();
    }
    startWriter(made);
}

void XmpManager::startWriter(const BaseAssetPtr &writer)
{
    if (writer.isNull())
        return;
    addAsset(writer, 0);
    startAsset(writer);
}

BaseAssetPtr XmpManager::tryStartOne()
{
    M_ASSERT(!m_lock.tryLock(), "Joker called up unlocked");
    BaseAssetPtr made;
    if (m_writer.isNull()) {
        const DbID master = m_table->grabNextMaster();
        if (master.isValid()) {
            made = BaseAssetPtr(m_maker(master, m_ownXmp));
            m_writer = made;
            m_writerMaster = master;
        }
    }
    const int count = m_table->countWaiting() + (m_writer.isNull() ? 0 : 1);
    if (count == m_remaining.load() && m_completed.load() == m_reportedCompleted)
        return made;
    m_remaining = count;
    if (count == 0)
        m_finished = true;
    m_reportedCompleted = m_completed.load();
    WorkieHub::jobChanged(this);
    return made;
}

void XmpManager::assetComplete(const BaseAssetPtr &asset, int error)
{
    BaseAssetPtr finished;
    BaseAssetPtr made;
    {
        QMutexLocker locker(&m_lock);
        if (m_writer.isNull() || asset.asset() != m_writer.asset())
            return;
        // A failed master keeps its row in flight: not again in this run, again at the next start.
        // One whose row its catalog no longer holds has nothing left to write, ever: its entry
        // goes rather than fail at every start.
        if (error == 0 || masterRowGone(m_writerMaster))
            m_table->finishMaster(m_writerMaster);
        ++m_completed;
        finished = std::exchange(m_writer, BaseAssetPtr());
        m_writerMaster = DbID();
        made = tryStartOne();
    }
    // The hub calls here holding the finished writer's requestor lock: the manager's lock is let
    // go before a writer's requestor lock is taken, in that order everywhere.
    removeAsset(finished);
    startWriter(made);
}

void XmpManager::cancel()
{
    if (m_ownXmp)
        return;
    BaseAssetPtr made;
    {
        QMutexLocker locker(&m_lock);
        m_table->removeAll();
        m_cancelled = true;
        m_finished = true;
        made = tryStartOne(); // recounts: only the master being written is left
    }
    startWriter(made);
}

DbID XmpManager::currentMaster() const
{
    QMutexLocker locker(&m_lock);
    return m_writerMaster;
}
