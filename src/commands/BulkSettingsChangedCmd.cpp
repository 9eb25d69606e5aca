/*
 * Runs one settings change over many versions as a single undoable command and keeps the versions'
 * linear history in step with it. The constructor writes pending settings out, records the targets
 * through init, applies the change through doSetttingsWork and then refreshes the hot version;
 * redo and undo hand later replays to doUndoRedo. The history helpers run on a query the caller
 * passes in, so their marks commit or roll back with the caller's row changes. Once rows are
 * committed, the live versions are refreshed from them and previews and sidecars are queued. The
 * wake and hook functions are process-wide state shared by every command.
 */
#include "BulkSettingsChangedCmd.h"

#include "BulkSettingsSteps.h"
#include "CatalogTables.h"
#include "Commander.h"
#include "DbManager.h"
#include "Globals.h"
#include "ImportPreviewTable.h"
#include "MAssert.h"
#include "MSqlQuery.h"
#include "NewSettingsItem.h"
#include "NewSettingsTable.h"
#include "OptionList.h"
#include "PreviewManager.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "VersionAllocator.h"
#include "XmpExportTable.h"
#include "XmpManager.h"

#include <QDebug>
#include <QTimer>

#include <mutex>
#include <shared_mutex>

namespace {

// Option-table flags of the options that change the rendered image.
constexpr unsigned kRenderingFlags = 0x9000;
constexpr int kSidecarDelayMs = 2000;

// A function-local static, so the function object is built on first use and outlives any single
// command. An empty function means the default action; the two accessors below work the same way.
std::function<void()> &previewWake()
{
    static std::function<void()> wake;
    return wake;
}

std::function<void()> &sidecarWake()
{
    static std::function<void()> wake;
    return wake;
}

std::function<void(quint64)> &committedHook()
{
    static std::function<void(quint64)> hook;
    return hook;
}

// The version's settings row's current revision and the revisions of its history that are not
// removed, ascending; false when a statement failed. A version without a settings row has
// current -1 and no history.
bool historyOf(MSqlQuery &query, const DbID &version, qint64 &current, QList<qint64> &revisions)
{
    // Both outputs are reset first, so a version without a settings row yields -1 and an empty
    // list rather than what the caller passed in.
    current = -1;
    revisions.clear();
    if (!query.run(QStringLiteral("SELECT Settings.currentHistory FROM Settings JOIN Version ON Settings.id = "
                                  "Version.settingID WHERE Version.id = ?"),
                   {qint64(version.id())}))
        return false;
    if (query.next())
        current = query.value(0).toLongLong();
    // DISTINCT because a revision can hold many History rows for one version, one per changed
    // option. The ascending order is what lets after() treat list position as time.
    if (!query.run(QStringLiteral("SELECT DISTINCT History.revision FROM History JOIN Version ON Version.settingID = "
                                  "History.settingsID WHERE Version.id = ? AND History.remove = 0 ORDER BY "
                                  "History.revision"),
                   {qint64(version.id())}))
        return false;
    while (query.next())
        revisions << query.value(0).toLongLong();
    return true;
}

// The revisions after the current one (all of them when the current one is not in the history).
QList<qint64> after(const QList<qint64> &revisions, qint64 current)
{
    // With revisions 3, 5, 8 and current 5 the index is 1, so mid(2) gives 8. With current 8 the
    // result is empty. A current that is not listed gives index -1, so mid(0) returns the whole
    // list.
    return revisions.mid(revisions.indexOf(current) + 1);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Shared with the apply and the replay

namespace bulksettings {

// The names carry their own SQL quotes because callers paste the text straight between the
// parentheses of an IN list.
QString keywordNamesSql()
{
    return QStringLiteral("'keywordlist', 'SupplementalCategory', 'Category'");
}

// For n = 3 this gives "?, ?, ?", and for 0 an empty string. The count has to match the number of
// values bound to the statement.
QString placeholders(qsizetype n)
{
    QStringList marks;
    marks.fill(QStringLiteral("?"), n);
    return marks.join(QStringLiteral(", "));
}

QVariantList variants(const QStringList &texts)
{
    QVariantList values;
    for (const QString &text : texts)
        values << text;
    return values;
}

// Only the row id goes into the text and the database part is dropped, so all versions of one list
// must belong to the catalogue the statement runs on.
QString idList(const QList<DbID> &versions)
{
    QStringList ids;
    ids.reserve(versions.size());
    for (const DbID &version : versions)
        ids << QString::number(version.id());
    return ids.join(u',');
}

void queueOwnSidecars(quint64 db, const QList<DbID> &masters)
{
    if (masters.isEmpty())
        return;
    // Masters of the temporary catalogue are queued whatever the preference says; for other
    // catalogues the preference must allow it, and without globals nothing is queued.
    const bool temporary = db == DbManager::tmpDb();
    if (!temporary && !(globals && globals->preferences().allowCatalogXMPCreation))
        return;
    if (!CatalogTables::instance().mxmpExportTable()->addMasters(masters, temporary)) {
        qDebug().noquote() << QStringLiteral("BulkSettingsChangedCmd: the sidecars of %1 masters could not be queued")
                                  .arg(masters.size());
        return;
    }
    // An installed wake runs at once and replaces the delayed call entirely. The default goes
    // through a timer, so it needs a running event loop on the calling thread.
    if (sidecarWake())
        sidecarWake()();
    else
        QTimer::singleShot(kSidecarDelayMs, XmpManager::instanceMarlet(), &XmpManager::itemAdded);
}

// Marks the versions' revisions removed or present on the caller's query: the version's own
// History rows, and the revision's text row. False when a statement failed.
bool markRevisions(MSqlQuery &query, const QMap<DbID, QList<qint64>> &revisions, bool add)
{
    // The column stores the opposite of add: 1 hides a revision, 0 shows it. A failure returns at
    // once and leaves the earlier updates standing, so the caller has to roll back its
    // transaction.
    const int remove = add ? 0 : 1;
    for (auto it = revisions.cbegin(); it != revisions.cend(); ++it) {
        for (qint64 revision : it.value()) {
            // The History update is limited to one version's settings row, while the Revision row
            // is found by revision alone and is therefore shared by all versions that revision
            // changed.
            if (!query.run(QStringLiteral("UPDATE History SET remove = ? WHERE settingsID = (SELECT settingID FROM Version "
                                          "WHERE id = ?) AND revision = ?"),
                           {remove, qint64(it.key().id()), revision})
                || !query.run(QStringLiteral("UPDATE Revision SET remove = ? WHERE revision = ?"), {remove, revision}))
                return false;
        }
    }
    return true;
}

void tellCommitted(quint64 db)
{
    if (committedHook())
        committedHook()(db);
}

bool previewsReplaced()
{
    return bool(previewWake());
}

void wakePreviews()
{
    if (previewWake())
        previewWake()();
    else
        PreviewManager::instance()->doPreviewAdded();
}

} // namespace bulksettings

// ---------------------------------------------------------------------------------------------
// The command

BulkSettingsChangedCmd::BulkSettingsChangedCmd() = default;

BulkSettingsChangedCmd::BulkSettingsChangedCmd(const QList<DbID> &who, const Settings *settings, const QString &text,
                                               const QStringList &purgeNames)
{
    // Pending settings of the targets go out first, and the versions read the catalogue again.
    VersionAllocator *allocator = VersionAllocator::instance();
    // The lock lives only in this block. The work further down takes the same lock itself, and
    // std::shared_mutex is not recursive, so holding it any longer would block this thread on
    // itself.
    if (allocator) {
        std::unique_lock<std::shared_mutex> lock(NewSettingsTable::rwLock());
        allocator->writeSettings(true, who);
    }
    init(who, settings, text);
    if (!doSetttingsWork(m_who, m_settings.get(), text, purgeNames, -2, nullptr))
        qDebug().noquote() << QStringLiteral("BulkSettingsChangedCmd: \"%1\" was applied to %2 of %3 catalogues")
                                  .arg(text)
                                  .arg(m_revisions.size())
                                  .arg(m_versionsByDb.uniqueKeys().size());
    // Used when no catalogue got as far as refreshing the live versions from its rows: they are
    // then told of the change itself. A reset has no settings object to hand over, so it is left
    // out.
    if (!m_liveRefreshed && allocator && m_settings)
        allocator->fakeSettingsChange(m_who, m_settings.get());
    refreshHotVersion();
}

BulkSettingsChangedCmd::~BulkSettingsChangedCmd() = default;

void BulkSettingsChangedCmd::init(const QList<DbID> &who, const Settings *settings, const QString &text)
{
    // Passing the command's own settings keeps the existing object, so pointers to it stay valid;
    // anything else is copied, and null clears it.
    if (settings != m_settings.get())
        m_settings = settings ? std::make_unique<Settings>(*settings) : nullptr;
    setText(text);
    m_text = text;
    m_firstRedo = true;
    m_who = who;
    m_newRevision = true;
    M_ASSERT(!m_who.isEmpty(), "Don't send settings commands with empty who lists");
    for (const DbID &version : std::as_const(m_who))
        M_ASSERT(version.isValid(), "who[i].isValid()");

    // Without a change (a reset) the previews follow whatever the rows become.
    m_skipPreviews = false;
    if (!m_settings)
        return;
    // One rendering bit in any layer is enough to require new previews. Flags of 0x1000 in one
    // layer and 0x0001 in another combine to 0x1001, which shares 0x1000 with the mask, so
    // previews are rebuilt; 0x0001 alone skips them. A change without layers also skips them.
    unsigned flags = 0;
    for (int position = 0; position < m_settings->numLayers(); ++position) {
        const SettingsLayer *layer = m_settings->layerByPos(position);
        if (!layer) {
            qDebug().noquote() << QStringLiteral("Nonexistent layer %1 in BulkSettingsChangedCmd").arg(position);
            continue;
        }
        if (const OptionList *options = layer->options()) {
            unsigned present = 0;
            unsigned absent = 0;
            options->flagsPresent(present, absent);
            flags |= present;
        }
    }
    m_skipPreviews = !(flags & kRenderingFlags);
}

bool BulkSettingsChangedCmd::redo()
{
    // The constructor has already applied the change by the time the undo stack calls redo on
    // push; replaying here would write the same rows a second time.
    if (m_firstRedo) {
        m_firstRedo = false;
        return true;
    }
    const bool replayed = doUndoRedo(false);
    if (m_newRevision)
        refreshHotVersion();
    return replayed;
}

bool BulkSettingsChangedCmd::undo()
{
    const bool replayed = doUndoRedo(true);
    if (m_newRevision)
        refreshHotVersion();
    return replayed;
}

void BulkSettingsChangedCmd::refreshHotVersion()
{
    // The hotness is set to the value it already has; the call is made for its effects, not for a
    // new value.
    Commander *commander = Commander::the();
    commander->setHotness(commander->hotness());
}

QStringList BulkSettingsChangedCmd::namesOfList(const QString &list)
{
    QStringList names;
    // The list `"Exposure", ,Label` gives Exposure and Label: the blank part survives the split
    // but is empty once trimmed. Commas split before quotes are looked at, so a quoted name cannot
    // contain one.
    for (QString name : list.split(u',', Qt::SkipEmptyParts)) {
        name = name.trimmed();
        // The size test keeps a lone quote character from counting as both the opening and the
        // closing quote.
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            name = name.mid(1, name.size() - 2);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

void BulkSettingsChangedCmd::setPreviewWake(std::function<void()> wake)
{
    previewWake() = std::move(wake);
}

void BulkSettingsChangedCmd::setSidecarWake(std::function<void()> wake)
{
    sidecarWake() = std::move(wake);
}

void BulkSettingsChangedCmd::setCommittedHook(std::function<void(quint64 db)> hook)
{
    committedHook() = std::move(hook);
}

// ---------------------------------------------------------------------------------------------
// The versions in memory

void BulkSettingsChangedCmd::invalidateLiveSettings(const QList<DbID> &versions)
{
    VersionAllocator *allocator = VersionAllocator::instance();
    if (!allocator)
        return;
    for (const DbID &version : versions) {
        const BaseAssetPtr live = allocator->liveSettings(version);
        // The cast gives null for a version that has no settings asset in memory, and such a
        // version is passed over.
        if (auto *settingsAsset = dynamic_cast<SettingsAsset *>(live.asset()))
            settingsAsset->invalidate();
    }
}

void BulkSettingsChangedCmd::refreshLiveVersions(const QList<DbID> &versions)
{
    VersionAllocator *allocator = VersionAllocator::instance();
    if (!allocator)
        return;
    // Set before the loop, so it holds even when none of the versions is live; the constructor
    // then does not hand out the bare change on top.
    m_liveRefreshed = true;
    for (const DbID &version : versions) {
        const BaseAssetPtr live = allocator->liveSettings(version);
        auto *settingsAsset = dynamic_cast<SettingsAsset *>(live.asset());
        if (!settingsAsset)
            continue;
        const DbID settingsID = settingsAsset->settingsRow().getID();
        QMultiMap<int, NewSettingsItem> rows;
        if (!CatalogTables::instance().newSettingsTable()->getItems(rows, settingsID, -1))
            continue;
        // Built anew for each version, because the same change can leave different complete
        // settings on different versions. The force-reset state is taken over from the change.
        Settings fresh(false);
        fresh.fromSettingsItems(rows, settingsID, true, true);
        if (m_settings)
            fresh.setForceReset(m_settings->forceReset());
        allocator->fakeSettingsChange({version}, &fresh);
    }
}

void BulkSettingsChangedCmd::queuePreviews(const QList<DbID> &versions)
{
    if (versions.isEmpty())
        return;
    // When queueing fails the builder is not woken, and the committed settings stay as they are.
    if (!CatalogTables::instance().importPreviewTable()->addVersions(versions, true)) {
        qDebug().noquote() << QStringLiteral("BulkSettingsChangedCmd: %1 versions could not be queued for previews")
                                  .arg(versions.size());
        return;
    }
    bulksettings::wakePreviews();
}

// ---------------------------------------------------------------------------------------------
// History bookkeeping

bool BulkSettingsChangedCmd::pruneHistory(MSqlQuery &query, const QList<DbID> &versions,
                                          QMap<DbID, QList<qint64>> &tails)
{
    if (versions.isEmpty())
        return true;
    // The first version's catalogue is used for all of them, so callers pass versions of one
    // catalogue only. The empty check above also protects this access.
    const quint64 db = versions.first().database();
    // One statement finds the versions whose history goes on after their current step.
    if (!query.run(QStringLiteral("SELECT Version.id FROM Version JOIN Settings ON Settings.id = Version.settingID JOIN "
                                  "History ON History.settingsID = Settings.id AND History.remove = 0 WHERE Version.id "
                                  "IN (%1) GROUP BY Version.id HAVING max(History.revision) != Settings.currentHistory")
                       .arg(bulksettings::idList(versions))))
        return false;
    // The ids are collected before the loop below because historyOf runs its own statements on the
    // same query, which would replace the result being read.
    QList<DbID> candidates;
    while (query.next())
        candidates << DbID(db, query.value(0).toULongLong());
    QMap<DbID, QList<qint64>> found;
    for (const DbID &version : std::as_const(candidates)) {
        qint64 current = -1;
        QList<qint64> revisions;
        if (!historyOf(query, version, current, revisions))
            return false;
        const QList<qint64> tail = after(revisions, current);
        if (!tail.isEmpty())
            found.insert(version, tail);
    }
    if (!bulksettings::markRevisions(query, found, false))
        return false;
    // The caller's map is filled only after the marks succeeded, so a failure leaves it untouched.
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        tails.insert(it.key(), it.value());
    return true;
}

bool BulkSettingsChangedCmd::restoreHistory(MSqlQuery &query, const QList<DbID> &versions,
                                            QMap<DbID, QList<qint64>> &undone)
{
    // Needs currentHistory already set back by the replay. Say a version stood at 5 with history
    // 3, 5, 8, and the change pruned 8 and added 12. After the undo the visible history is 3, 5,
    // 12 with current 5, so 12 is set aside and 8 put back, leaving 3, 5, 8.
    QMap<DbID, QList<qint64>> setAside;
    QMap<DbID, QList<qint64>> putBack;
    for (const DbID &version : versions) {
        // A version that lost no later steps is skipped: its undone revision simply stays visible
        // as the step after the current one.
        const auto pruned = m_prunedRevisions.constFind(version);
        if (pruned == m_prunedRevisions.cend())
            continue;
        // The current step is the one before the change again: this change's revision and any
        // later ones follow it.
        qint64 current = -1;
        QList<qint64> revisions;
        if (!historyOf(query, version, current, revisions))
            return false;
        setAside.insert(version, after(revisions, current));
        putBack.insert(version, *pruned);
    }
    // Setting aside runs first, so a shared Revision row that appears in both maps ends up
    // present.
    if (!bulksettings::markRevisions(query, setAside, false) || !bulksettings::markRevisions(query, putBack, true))
        return false;
    // m_prunedRevisions is only read here. The replay updates the member maps after its commit, so
    // they still match the rows if the transaction is rolled back.
    for (auto it = setAside.cbegin(); it != setAside.cend(); ++it)
        undone.insert(it.key(), it.value());
    return true;
}

bool BulkSettingsChangedCmd::addRemoveRevisions(const QMap<DbID, QList<qint64>> &revisions, bool add)
{
    // Grouped because a query and its transaction cover one catalogue. Versions with empty lists
    // are dropped, so no transaction is opened for nothing.
    QMap<quint64, QMap<DbID, QList<qint64>>> byCatalogue;
    for (auto it = revisions.cbegin(); it != revisions.cend(); ++it)
        if (!it.value().isEmpty())
            byCatalogue[it.key().database()].insert(it.key(), it.value());
    bool marked = true;
    for (auto it = byCatalogue.cbegin(); it != byCatalogue.cend(); ++it) {
        MSqlQuery query(it.key(), true);
        query.transaction();
        if (!bulksettings::markRevisions(query, it.value(), add)) {
            query.rollback();
            // The failure is remembered but the loop goes on, so the remaining catalogues are
            // still marked.
            marked = false;
            continue;
        }
        // The commit stands on the left so that it runs even after an earlier catalogue failed;
        // the other way round, && would skip it.
        marked = query.commit() && marked;
    }
    return marked;
}
