/*
 * Loads a version's settings and history from the catalog in a run that can stop and resume,
 * changes them in memory and writes them back in one transaction. run() takes the locks and calls
 * advance(), which moves m_loadState from reading rows through mapping regions to finished, or
 * names an asset to wait for. changeSettings() updates memory, marks the asset dirty and queues
 * the version with the settings requestor for a later write(). The history is a list with a
 * current index; records past that index are the ones a new step replaces.
 */
#include "SettingsAsset.h"

#include "AssetRequestor.h"
#include "CatalogTables.h"
#include "FreeRotation.h"
#include "HistoryTable.h"
#include "MAssert.h"
#include "MModulator.h"
#include "MSqlQuery.h"
#include "NewSettingsTable.h"
#include "OptionList.h"
#include "ResourceManager.h"
#include "RevisionTable.h"
#include "SettingsHistoryRecord.h"
#include "SettingsRequestor.h"
#include "SettingsTable.h"
#include "SettingsVersion.h"
#include "SnooperHub.h"
#include "TMMangler.h"
#include "VersionTable.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>

#include <mutex>
#include <shared_mutex>

namespace {

// The rows of one revision of the History table, keyed by layer and filed as they were stored.
QMultiMap<int, NewSettingsItem> rowsOfRevision(const QMultiMap<qint64, NewSettingsItem> &history, qint64 revision)
{
    // QMultiMap::values() lists the newest insertion first. Rows filed as A, B, C come out as C,
    // B, A, so the reversal makes the inserts below repeat the stored order.
    QList<NewSettingsItem> stored = history.values(revision);
    std::reverse(stored.begin(), stored.end());
    QMultiMap<int, NewSettingsItem> rows;
    for (const NewSettingsItem &row : std::as_const(stored))
        rows.insert(row.layer(), row);
    return rows;
}

} // namespace

SettingsVersion::~SettingsVersion() = default;

SettingsAsset::SettingsAsset(const BaseAssetPtr &version) : IoAsset(version, Asset::s_allocator)
{
    // The base constructor has already taken the version as parent, so versionSeam() can find it
    // here. Row and asset share the id, which load() and write() use as the key of the settings
    // rows and the history.
    SettingsVersion *seam = versionSeam();
    m_row.setID(seam ? seam->getSettingsID() : DbID());
    setID(m_row.getID());
    m_currentHistory = -1;
}

SettingsAsset::~SettingsAsset()
{
    deleteHistory();
}

void SettingsAsset::postSettingsChanged(const BaseAssetPtr &version, Settings *change, bool before)
{
    // The temporary only posts: its constructor sends a second notice that holds a copy of the
    // change, so the caller's object is not needed after this returns.
    NotifySettingsChanged(AssetPtr<SettingsAsset>(this), version, change, before);
}

SettingsVersion *SettingsAsset::versionSeam() const
{
    // The cast gives null both for a null pointer and for a parent that does not implement the
    // interface, so callers have one result to test.
    return dynamic_cast<SettingsVersion *>(parent().asset());
}

AssetPtr<VersionAsset> SettingsAsset::versionAsset() const
{
    SettingsVersion *seam = versionSeam();
    return seam ? seam->versionAsset() : AssetPtr<VersionAsset>();
}

TMResource *SettingsAsset::resource() const
{
    TMResource *readers = ResourceManager::catalogReading();
    return readers ? readers : IoAsset::resource();
}

bool SettingsAsset::valid()
{
    // Waits for a load in progress, because run() holds this mutex while advance() works.
    std::lock_guard<AssetMutex> lock(*assetMutex());
    return m_valid;
}

void SettingsAsset::invalidate()
{
    std::lock_guard<AssetMutex> lock(*assetMutex());
    // The state goes back together with the flag. Left at kFinished, the next advance() would skip
    // its loop and declare the old settings valid without reading anything.
    m_loadState = kLoading;
    m_valid = false;
}

void SettingsAsset::deleteHistory()
{
    qDeleteAll(m_history);
    // qDeleteAll() leaves the deleted pointers in the list, so it is emptied at once and the index
    // is set to none.
    m_history.clear();
    m_currentHistory = -1;
}

TMReturnStatus SettingsAsset::finish(int error)
{
    TMWaitList *list = waitList();
    // The lock is not released here; it stays held while the returned status carries the list on.
    // The data lock must already be free, since the wait list's lock comes before it.
    list->lock()->lock();
    list->setError(error);
    return TMReturnStatus(TmTask::Complete, list);
}

// ---------------------------------------------------------------------------------------------
// Loading

bool SettingsAsset::load()
{
    const DbID id = m_row.getID();
    CatalogTables &tables = CatalogTables::instance();
    // Also fills m_row. Without a row, current is -2, and m_currentHistory stays -1 unless a
    // stored revision has that number.
    const qint64 current = tables.settingsTable()->getItem(m_row) ? m_row.currenthistory() : -2;

    m_settings = Settings(false);
    QMultiMap<int, NewSettingsItem> rows;
    tables.newSettingsTable()->getItems(rows, id, -1);
    m_settings.fromSettingsItems(rows, id, true, true);
    if (!m_settings.mainLayer())
        loadLastCommitted(id);
    if (!m_settings.mainLayer()) {
        // Rows lost (a write torn by a crash) leave the layers without their base.
        qDebug().noquote() << QStringLiteral("SettingsAsset::run() - the rows of DbID( %1 : %2 ) hold no main "
                                             "layer; it starts from the factory defaults")
                                  .arg(id.database())
                                  .arg(id.id());
        auto *layer = new SettingsLayer;
        layer->setOptions(new OptionList(false));
        layer->setLayerID(0);
        layer->setLayerPos(0);
        // Makes room for the new base: layers at positions 0 and 1 move to 1 and 2, which leaves
        // position 0 free.
        for (SettingsLayer *other : m_settings.layersByID())
            other->setLayerPos(other->layerPos() + 1);
        m_settings.addLayer(layer);
        m_settings.reorderLayers(true);
        if (m_settings.currentLayer() == -1)
            m_settings.setCurrentLayer(0);
    }

    QMultiMap<qint64, NewSettingsItem> history;
    // A failure here leaves m_loadState at kLoading, so the next run reads everything again.
    if (!tables.historyTable()->getHistory(history, id)) {
        qDebug("SettingsAsset::run() - getHistory returned an error");
        return false;
    }
    if (!history.isEmpty()) {
        deleteHistory();
        // The keys come in ascending order, so the records are appended from the lowest revision
        // to the highest. A revision without a name gets an empty text.
        const QList<qint64> revisions = history.uniqueKeys();
        QMap<qint64, QString> texts;
        tables.revisionTable()->revisionNames(texts, revisions, id.database());
        for (qint64 revision : revisions) {
            auto *record = new SettingsHistoryRecord(this, rowsOfRevision(history, revision), texts.value(revision),
                                                     revision);
            // New records start dirty and open. These rows are in the catalog already, so a dirty
            // flag would make write() add them again, and an open record could have a new change
            // merged into a stored step.
            record->setDirty(false);
            record->setClosed(true);
            m_history.append(record);
            // With revisions 4, 7 and 9 and current 7, the index becomes 1, and 9 stays in the
            // list as a step after the current one.
            if (revision == current)
                m_currentHistory = int(m_history.size()) - 1;
        }
    }
    return true;
}

void SettingsAsset::loadLastCommitted(const DbID &id)
{
    // The catalog's files commit one after the other: a crash between them can leave a version
    // pointing at a set whose rows never committed. Its import settings are the last settings of
    // the version that did; they are written under the version's own set at the next write.
    CatalogTables &tables = CatalogTables::instance();
    // A null id, or the version's own set that load() has just found without a main layer, offers
    // nothing further to read.
    const DbID imported = tables.versionTable()->importSettingsOf(id);
    if (imported.isNull() || imported == id)
        return;
    QMultiMap<int, NewSettingsItem> rows;
    // The rows are read under the import id, but the settings are built for the version's own id.
    // The separate object keeps m_settings untouched until a main layer is found.
    tables.newSettingsTable()->getItems(rows, imported, -1);
    Settings fallback(false);
    fallback.fromSettingsItems(rows, id, true, true);
    if (!fallback.mainLayer())
        return;
    qDebug().noquote() << QStringLiteral("SettingsAsset::run() - the rows of DbID( %1 : %2 ) hold no main layer; "
                                         "the version's import settings DbID( %1 : %3 ) are loaded instead")
                              .arg(id.database())
                              .arg(id.id())
                              .arg(imported.id());
    m_settings = std::move(fallback);
    // Without the dirty flag write() would return early and the version's own set would stay
    // without these rows.
    setDirty(true);
}

int SettingsAsset::advance(BaseAssetPtr &needed)
{
    // The state outlives the call. After a -1 from the transforming step, the next run resumes
    // there and does not read the rows again.
    while (m_loadState != kFinished) {
        switch (m_loadState) {
        case kLoading:
            if (!load())
                return 1;
            m_loadState = kTransforming;
            break;
        case kTransforming: {
            // Regions of settings stored before region coordinates referred to the unrotated
            // image are mapped once; the flag then says they do.
            SettingsLayer *main = m_settings.mainLayer();
            const double angle = main ? freerotation::angleRadians(main->options()) : 0;
            // With the flag already set, only one layer, or an angle of 0, there is nothing to
            // map, and the flag is simply set below.
            if (!m_settings.respectsTransform() && m_settings.numLayers() > 1 && angle != 0) {
                SettingsVersion *seam = versionSeam();
                if (!seam) {
                    qDebug("SettingsAsset::run() - regions to map, but no version to map them by");
                    // Ends the load as a success with the regions as stored. The flag is not set
                    // on this path, because nothing was mapped.
                    m_loadState = kFinished;
                    break;
                }
                AutoUser users;
                for (const BaseAssetPtr &asset : {version(), seam->masterAsset()}) {
                    if (asset.isNull()) {
                        qDebug("SettingsAsset::run() - regions to map, but the version has no image master");
                        return 1;
                    }
                    // The version is checked before its master. Only the first asset that is not
                    // valid is reported, so a load may wait twice, and each resumed run checks
                    // both again.
                    if (!asset->valid()) {
                        needed = asset;
                        return -1;
                    }
                    users.use(asset);
                }
                // The stored regions refer to the rotated image, so the inverse of the rotation
                // takes them back to the unrotated one.
                const QTransform inverse =
                    freerotation::createTransform(angle, seam->masterFullSize()).inverted();
                for (SettingsLayer *layer : m_settings.layersByID()) {
                    // The main layer and the clone layer keep their regions as stored.
                    if (layer->layerID() == 0 || layer->layerID() == Settings::kCloneLayerID)
                        continue;
                    for (SettingsRegion *region : layer->regionsByID())
                        region->applyTransform(inverse);
                }
            }
            // No wait or return lies between the first mapped region and this flag. Keep it so: a
            // run that stopped in between would map the same regions twice when it resumed.
            m_settings.setRespectsTransform(true);
            m_loadState = kFinished;
            break;
        }
        default:
            // The loop condition keeps kFinished out, so only a value outside the enum gets here,
            // and qFatal() ends the program.
            qFatal("Don't run when state is 'kFinished'");
        }
    }
    m_valid = true;
    return 0;
}

TMReturnStatus SettingsAsset::run()
{
    // The run can block on the row lock, the data lock and the catalog, which would freeze the
    // interface.
    M_ASSERT(TMMangler::instance().isGui() == false, "SettingsAsset::run() on the GUI thread");
    for (;;) {
        BaseAssetPtr needed;
        int error = 0;
        {
            // The wait list's lock comes before the data lock: both go before the run reports.
            std::shared_lock<std::shared_mutex> rowsLock(NewSettingsTable::rwLock());
            // Taken after the row lock, the order writers follow too: writePendingNow() holds the
            // row lock exclusively before settings are written, so rows cannot change under this
            // load by that path.
            std::lock_guard<AssetMutex> lock(*assetMutex());
            if (!m_row.getID().isValid()) {
                qDebug("SettingsAsset::run() - table item has bad ID");
                error = 1;
            } else {
                error = advance(needed);
            }
        }
        if (error >= 0) {
            if (error == 0)
                touch();
            return finish(error);
        }
        // The version or its image master first: the scheduler runs this asset again once it
        // completes, and the load goes on where it stopped.
        TMWaitList *list = needed->waitRedispatch();
        // The list arrives locked. If it is still incomplete, it is passed on locked with the Wait
        // status; otherwise its error is read and the lock released here.
        if (!list->isComplete())
            return TMReturnStatus(TmTask::Wait, list);
        const int neededError = list->error();
        list->lock()->unlock();
        // An asset can complete without an error and still not be valid. Failing then keeps the
        // loop from asking for the same asset over and over.
        if (neededError != 0 || !needed->valid()) {
            qDebug("SettingsAsset::run() - the version or its image master did not load");
            return finish(neededError != 0 ? neededError : 1);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Storing

bool SettingsAsset::write()
{
    // Callers may already hold this lock, so AssetMutex has to allow the same thread to take it
    // again.
    std::lock_guard<AssetMutex> lock(*assetMutex());
    if (!getDirty())
        return true;

    const DbID id = m_row.getID();
    CatalogTables &tables = CatalogTables::instance();
    QMultiMap<int, NewSettingsItem> rows;
    m_settings.toSettingsItems(rows, id, true, nullptr);

    // The changes go into a copy, so m_row keeps its old values if the transaction fails.
    SettingsTableItem row = m_row;
    if (SettingsHistoryRecord *record = currentHistoryRecord())
        row.setCurrenthistory(record->revision());
    row.setModifiedDate(MModulator::toSQLDate(QDateTime::currentDateTimeUtc()));

    MSqlQuery query(id.database(), true);
    query.transaction();
    // The list rows go first, so that a list option the settings no longer hold cannot come back.
    bool ok = tables.newSettingsTable()->deleteListRows(id) && tables.newSettingsTable()->addOrUpdate(rows, id.database(), false);
    for (SettingsHistoryRecord *record : std::as_const(m_history)) {
        // After the first failure the remaining records are skipped, and records already in the
        // catalog are never added twice.
        if (!ok || !record->dirty())
            continue;
        // Rows made from a change, or replaced by merge(), need the record's number stamped on
        // them: load() groups the history by revision.
        for (NewSettingsItem &item : record->items())
            item.setRevision(record->revision());
        ok = tables.revisionTable()->writeRevision(id.database(), record->text(), record->revision()) >= 0
             && tables.historyTable()->addHistory(record->items(), id);
    }
    ok = ok && tables.settingsTable()->updateSettings(row);
    if (!ok) {
        query.rollback();
        qDebug().noquote() << QStringLiteral("SettingsAsset::write() - the settings DbID( %1 : %2 ) could not be "
                                             "stored; nothing was written")
                                  .arg(id.database())
                                  .arg(id.id());
        return false;
    }
    if (!query.commit()) {
        qDebug().noquote() << QStringLiteral("SettingsAsset::write() - the settings DbID( %1 : %2 ) were not committed")
                                  .arg(id.database())
                                  .arg(id.id());
        return false;
    }
    // Memory follows only after the commit. Clearing the flags earlier would mark steps as stored
    // that a rollback had removed.
    m_row = row;
    for (SettingsHistoryRecord *record : std::as_const(m_history)) {
        if (record->dirty()) {
            record->setDirty(false);
            // A stored record must not take further changes, since merge() replaces its rows. The
            // next similar change therefore needs a new record.
            record->setClosed(true);
        }
    }
    setDirty(false);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Changes

bool SettingsAsset::changeSettings(Settings *change)
{
    const AssetPtr<SettingsAsset> self(this);
    const BaseAssetPtr owner = version();
    // The call below delivers all events posted to objects of this thread, not just this notice.
    // Other handlers can run there, so the data lock is not held yet.
    NotifySettingsChanged(self, owner, change, true);
    // The requestors hear of the change before it is applied.
    QCoreApplication::sendPostedEvents(nullptr, 0);
    {
        std::lock_guard<AssetMutex> lock(*assetMutex());
        m_settings.update(change, true);
        setDirty(true);
    }
    SettingsVersion *seam = versionSeam();
    if (seam)
        seam->markMasterDirty();
    // Sent after the data lock is released, so receivers can read the new settings without waiting
    // for this call.
    sendAssetChanged();
    NotifySettingsChanged(self, owner, change, false);
    if (!seam)
        return false;
    // Each call restarts the requestor's debounce timer, so quick changes in a row share one
    // write. If a writer is already at work on the version, it is told to run again.
    SettingsRequestor::instance()->addVersion(owner);
    seam->settingsChanged(change);
    return true;
}

bool SettingsAsset::changeOptions(OptionChangeList &, void *)
{
    setDirty(true);
    if (SettingsVersion *seam = versionSeam())
        seam->markMasterDirty();
    sendAssetChanged();
    return false;
}

// ---------------------------------------------------------------------------------------------
// History

bool SettingsAsset::merge(Settings *change)
{
    std::lock_guard<AssetMutex> lock(*assetMutex());
    SettingsHistoryRecord *record = currentHistoryRecord();
    // Similarity is measured against the change that opened the record, not against the latest one
    // folded in.
    if (!record || record->closed() || !change || !change->similar(&m_lastChange))
        return false;
    // The record's rows become the whole step: from before its first change (its undo applied to
    // the settings now) to after this one.
    Settings *undo = record->undo();
    if (!undo)
        return false;
    // Example: the record took an option from 0 to 10 and the change sets 25. Undo applied to the
    // present 10 gives 0 as before, the change gives 25 as after, and the new rows say 0 to 25
    // rather than 10 to 25.
    Settings before(&m_settings);
    before.update(undo, true);
    Settings after(&m_settings);
    after.update(change, true);
    Settings step(false);
    step.diff(&before, &after);
    QMultiMap<int, NewSettingsItem> rows;
    step.toSettingsItems(rows, m_row.getID(), true, &before);
    record->items() = rows;
    record->merge(change);
    return true;
}

SettingsHistoryRecord *SettingsAsset::makeNewSettingsHistoryRecord(Settings *change, QString text)
{
    return new SettingsHistoryRecord(this, change, std::move(text));
}

bool SettingsAsset::addHistory(SettingsHistoryRecord *record)
{
    std::lock_guard<AssetMutex> lock(*assetMutex());
    // With five records and current index 2, the last two are deleted and the new record lands at
    // index 3. With index -1 the whole list goes.
    while (m_history.size() > m_currentHistory + 1)
        delete m_history.takeLast();
    m_history.append(record);
    m_currentHistory = int(m_history.size()) - 1;
    return true;
}

QList<SettingsHistoryRecord *> SettingsAsset::pruneHistory()
{
    std::lock_guard<AssetMutex> lock(*assetMutex());
    QList<SettingsHistoryRecord *> pruned;
    while (m_history.size() > m_currentHistory + 1)
        pruned.prepend(m_history.takeLast());
    return pruned;
}

void SettingsAsset::restoreHistory(QList<SettingsHistoryRecord *> &records)
{
    std::lock_guard<AssetMutex> lock(*assetMutex());
    // The caller's list still holds the same pointers but must no longer delete them. Since this
    // appends at the end, the order is right only if no record was added since pruneHistory().
    m_history += records;
}

void SettingsAsset::closeCurrentHistory()
{
    std::lock_guard<AssetMutex> lock(*assetMutex());
    if (SettingsHistoryRecord *record = currentHistoryRecord())
        record->setClosed(true);
}

SettingsHistoryRecord *SettingsAsset::currentHistoryRecord()
{
    return historyAt(m_currentHistory);
}

SettingsHistoryRecord *SettingsAsset::historyAt(int index) const
{
    // setCurrentHistory() checks nothing, so the range is tested here; -1 or an index past the end
    // gives null.
    return index >= 0 && index < m_history.size() ? m_history.at(index) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// NotifySettingsChanged

NotifySettingsChanged::NotifySettingsChanged(const AssetPtr<SettingsAsset> &settings, const BaseAssetPtr &version,
                                             Settings *change, bool aboutToChange)
{
    // The extra bool selects the private constructor, which stores its arguments and posts
    // nothing. Calling the public one here would post without end.
    AssetHub::instance()->send(new NotifySettingsChanged(true, settings, version, change, aboutToChange));
}

NotifySettingsChanged::NotifySettingsChanged(bool, const AssetPtr<SettingsAsset> &settings,
                                             const BaseAssetPtr &version, Settings *change, bool aboutToChange)
    : m_settings(settings), m_version(version), m_change(std::make_unique<Settings>(change)),
      m_aboutToChange(aboutToChange)
{
}

NotifySettingsChanged::~NotifySettingsChanged() = default;

void NotifySettingsChanged::run()
{
    if (m_settings.isNull())
        return;
    // The version is resolved on delivery; requestors get an empty pointer when there is none.
    auto *seam = dynamic_cast<SettingsVersion *>(m_version.asset());
    const AssetPtr<VersionAsset> version = seam ? seam->versionAsset() : AssetPtr<VersionAsset>();
    {
        AssetCallbackList requestors(m_settings);
        while (requestors.next())
            requestors.requestor()->settingsChanged(m_settings, version, m_change.get(), m_aboutToChange);
    }
    if (!m_aboutToChange)
        SnooperHub::the()->postSettingsChanged(m_settings, version, m_change.get());
}
