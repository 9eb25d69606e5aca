// The new-version command's construction: one transaction per selected version, the assets in
// memory following each version's rows once they committed.

#include "NewVersionCommand.h"

#include "AssetManager.h"
#include "BrowseTable.h"
#include "BulkSettingsSteps.h"
#include "CatalogTables.h"
#include "CommandProgress.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "ImportPreviewTable.h"
#include "MError.h"
#include "MModulator.h"
#include "MSqlQuery.h"
#include "MetaCountingAsset.h"
#include "MetaDataAsset.h"
#include "MetaDataTable.h"
#include "MetaVersionList.h"
#include "NewSettingsItem.h"
#include "NewSettingsTable.h"
#include "NewVersionSteps.h"
#include "OptionList.h"
#include "PreviewManager.h"
#include "SelectionList.h"
#include "Settings.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"
#include "ThumbTable.h"
#include "VersionAllocator.h"
#include "VersionAsset.h"
#include "VersionTable.h"
#include "VersionTableItem.h"
#include "WaitedAssets.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QUuid>

#include <mutex>
#include <shared_mutex>

namespace {

constexpr int kFromCurrent = 4;
constexpr int kFromMaster = 5;
constexpr int kFromImport = 6;
constexpr int kFromDefaults = 7;

// Ends the work on the selected versions; what was made before stays.
struct Stop
{
};

[[noreturn]] void stop(const char *message)
{
    if (message)
        qDebug().noquote() << message;
    throw Stop();
}

using commandassets::ready;
using commandassets::waited;

PreviewManager *&previewQueueSeam()
{
    static PreviewManager *queue = nullptr;
    return queue;
}

std::function<void(const DbID &)> &beforeCommitHook()
{
    static std::function<void(const DbID &)> hook;
    return hook;
}

// The preview queue that builds the command's versions' previews: a test's, none where a test
// replaced the wake (nothing is built there, and no queue's thread should start for it), or the
// program's.
PreviewManager *previewQueue()
{
    if (previewQueueSeam())
        return previewQueueSeam();
    return bulksettings::previewsReplaced() ? nullptr : PreviewManager::instance();
}

// The metadata nodes of the program, recording the Browse rows the copy gives the new version in
// the command's record, so undo and redo flag them with the version.
class RecordingNodes : public MetaDataNodes
{
public:
    explicit RecordingNodes(MUndoData &record) : m_record(record) {}
    bool addVersions(const MetaTableItem &node, QList<BrowseTableItem> &rows) override
    {
        if (!MetaDataNodes::addVersions(node, rows))
            return false;
        m_added.append({node, rows});
        return true;
    }
    // Only once the copy committed: a copy rolled back added nothing.
    void keep()
    {
        for (const auto &[node, rows] : std::as_const(m_added)) {
            MetaVersionList &list = m_record.m_associationsAdded[node.getID()];
            list.m_parent = node;
            list.m_items += rows;
        }
        m_added.clear();
    }

private:
    MUndoData &m_record;
    QList<std::pair<MetaTableItem, QList<BrowseTableItem>>> m_added;
};

} // namespace

// The construction's work on one selected version at a time.
class NewVersionCommand::Maker
{
public:
    Maker(NewVersionCommand &command, int mode) : m_command(command), m_mode(mode) {}

    void make(const SelectionRecord &selected);

private:
    struct Source
    {
        DbID settings;
        DbID thumbnail;
        DbID browse;
        QString date;
        std::unique_ptr<Settings> built;
    };

    Source sourceFor(const AssetPtr<VersionAsset> &version, const AssetPtr<ImageMasterAsset> &master);
    // The settings sets of the new version, inside the transaction; false when they could not be
    // made.
    bool makeSettings(const Source &source, DbIndex db, NvRecord &record);
    void writeRows(const Source &source, const AssetPtr<ImageMasterAsset> &master, const AssetPtr<ContainerAsset> &parent,
                   NvRecord &record);
    void fileOwnMetadata(const DbID &version, DbIndex db);

    NewVersionCommand &m_command;
    const int m_mode;
    AutoUser m_user;
};

NewVersionCommand::Maker::Source NewVersionCommand::Maker::sourceFor(const AssetPtr<VersionAsset> &version,
                                                              const AssetPtr<ImageMasterAsset> &master)
{
    Source source;
    const VersionTableItem row = version->vti();
    switch (m_mode) {
    case kFromCurrent:
        source.settings = row.getSettingsID();
        source.thumbnail = row.getThumbID();
        source.browse = version->getID();
        source.date = row.date().qstring();
        break;
    case kFromMaster: {
        ContainerChildItem principal;
        principal.setHid(master->masterVersionHID());
        if (principal.hid().isNull() || !CatalogTables::instance().containerTable()->getItemByHid(principal) || !principal.id().isValid())
            stop(nullptr);
        const AssetPtr<VersionAsset> masterVersion = waited<VersionAsset>(principal.id(), m_user);
        if (masterVersion.isNull())
            stop(nullptr);
        const VersionTableItem masterRow = masterVersion->vti();
        source.settings = masterRow.getSettingsID();
        source.thumbnail = masterRow.getThumbID();
        source.browse = masterVersion->getID();
        source.date = masterRow.date().qstring();
        break;
    }
    case kFromImport:
        source.settings = row.getImportSettingsID();
        source.browse = version->getID();
        source.date = row.date().qstring();
        break;
    case kFromDefaults:
        source.built = newversion::defaultSettings(master, source.date);
        if (!source.built)
            stop("Failed to duplicate settings in NewVersionCommand");
        source.browse = version->getID();
        break;
    default:
        break;
    }
    // A version without a thumbnail of its own shows the master's quick one, which goes once every
    // version has its own and is taken from the file again when needed: with the file away that
    // would be nothing until it is back, so the selected version's thumbnail stands in.
    if (!source.thumbnail.isValid() && !master->fileExists()
        && !CatalogTables::instance().thumbTable()->isThumbValid(master->getEThumb()))
        source.thumbnail = row.getThumbID();
    return source;
}

bool NewVersionCommand::Maker::makeSettings(const Source &source, DbIndex db, NvRecord &record)
{
    NewSettingsTable &rows = *CatalogTables::instance().newSettingsTable();
    SettingsTable &sets = *CatalogTables::instance().settingsTable();
    if (source.built) {
        // The built defaults are stored inside the version's transaction, so a later failure of
        // the version leaves none of them behind.
        SettingsTableItem made;
        made.setModifiedDate(MModulator::toSQLDate(QDateTime::currentDateTimeUtc()));
        record.settingsId = sets.addSettings(made, db);
        if (!record.settingsId.isValid())
            return false;
        made.setID(record.settingsId);
        QMultiMap<int, NewSettingsItem> items;
        source.built->toSettingsItems(items, record.settingsId, true, nullptr);
        if (!sets.updateSettings(made) || !rows.addOrUpdate(items, db, true))
            return false;
        record.sourceSettingsId = record.settingsId;
        record.importSettingsId = rows.duplicateSettings(record.settingsId, DbID());
        return record.importSettingsId.isValid();
    }
    record.sourceSettingsId = source.settings;
    return newversion::duplicateSettingsSets(source.settings, db, record.settingsId, record.importSettingsId);
}

void NewVersionCommand::Maker::writeRows(const Source &source, const AssetPtr<ImageMasterAsset> &master,
                                         const AssetPtr<ContainerAsset> &parent, NvRecord &record)
{
    const DbIndex db = master->getID().database();
    if (!makeSettings(source, db, record))
        stop("Failed to duplicate settings in NewVersionCommand");

    const DbID id = master->createVersion(record.settingsId, record.importSettingsId);
    if (!id.isValid())
        stop("New Version Command failed to make new version");
    VersionTableItem row;
    row.setID(id);
    if (!CatalogTables::instance().versionTable()->getItem(row))
        stop("New Version Command failed to make new version");
    if (!newversion::takeMarks(record.settingsId, row))
        stop("New Version Command could not read the new version's settings back");
    row.setDate(MString(source.date));

    if (source.thumbnail.isValid()) {
        const ThumbTable::ThumbTableData thumb = CatalogTables::instance().thumbTable()->getThumb(source.thumbnail);
        if (!thumb.isEmpty()) {
            record.thumbnailId = CatalogTables::instance().thumbTable()->addThumb(thumb, db);
            if (!record.thumbnailId.isValid())
                stop("Failure to make new thumbnail");
            row.setThumbID(record.thumbnailId);
        }
    }
    if (!CatalogTables::instance().versionTable()->updateItem(row))
        stop("Failure to make new thumbnail vers 2");

    ContainerTable &containers = *CatalogTables::instance().containerTable();
    ContainerChildItem entry;
    entry.setID(id);
    entry.setMaster(master->getID());
    entry.setType(newversion::kVersionChild);
    entry.setName(row.getName());
    if (parent->isStack()) {
        ContainerItem stack;
        stack.setID(parent->ID());
        entry.setParentID(parent->ID());
        if (!containers.addChildItem(stack, entry, false))
            stop("New\tVersion Command failed to add new  version to cotainer");
        record.newEntry = entry;
    } else {
        ContainerItem stack;
        stack.setOpen(true);
        stack.setParentItemID(parent->ID());
        if (!CatalogTables::instance().containerInfoTable()->addItem(stack, db))
            stop("New\tVersion Command failed to add new  cotainer");
        record.stackId = stack.getID();
        entry.setParentID(record.stackId);
        if (!containers.addChildItem(stack, entry, false))
            stop("New\tVersion Command failed to add new  version to cotainer");
        record.newEntry = entry;
        ContainerChildItem moved = record.oldEntry;
        moved.setParentID(record.stackId);
        if (!containers.updateChildItem(moved))
            stop("New\tVersion Command failed to add old  version to cotainer");
        record.movedEntry = moved;
        record.parentHid = parent->hid();
        ContainerItem folder;
        folder.setID(parent->ID());
        ContainerChildItem placed = newversion::stackEntry(record);
        placed.setHid(HID());
        if (!containers.addChildItem(folder, placed, false))
            stop("New\tVersion Command failed to add new  cotainer");
        record.stackHid = placed.hid();
    }
    if (!CatalogTables::instance().importPreviewTable()->addVersion(id, QUuid(), false))
        stop("New Version Command could not queue the new version's preview");
}

void NewVersionCommand::Maker::fileOwnMetadata(const DbID &version, DbIndex db)
{
    // A version made from import or default settings is filed under what its own settings say;
    // the rows copied from the selected version for those values are replaced by its own.
    const AssetPtr<VersionAsset> made = waited<VersionAsset>(version, m_user);
    QHash<QString, MetaVersionList> browse;
    if (made.isNull() || !made->appendMetadata(browse))
        return;
    MetaDataTable &tree = *CatalogTables::instance().metaDataTable();
    const auto nodeAt = [this, db](const QString &path) {
        const AssetPtr<MetaDataAsset> node(AssetManager::instance().getAsset(MString(path), "metadata", DbID(db, 0)));
        if (node.isNull() || node->waitBlock(m_user) != 0 || !node->valid())
            return AssetPtr<MetaDataAsset>();
        return node;
    };
    // Flags the rows of the node the copy added that match `rows`; they leave the record, which
    // holds the live ones.
    const auto flagCopied = [this](const AssetPtr<MetaDataAsset> &node, const DbID &nodeId, QList<BrowseTableItem> rows) {
        QList<BrowseTableItem> removed;
        if (!node->removeVersions(rows, true, &removed))
            return false;
        MetaVersionList &recorded = m_command.m_undoData.m_associationsAdded[nodeId];
        for (const BrowseTableItem &gone : std::as_const(removed))
            recorded.m_items.removeIf([&gone](const BrowseTableItem &row) { return row.hid() == gone.hid(); });
        if (recorded.m_items.isEmpty())
            m_command.m_undoData.m_associationsAdded.remove(nodeId);
        return true;
    };
    // The marks are single-valued: every copied one goes, whatever its value, since a mark of 0
    // files no row of its own to replace it with, and one of another value would leave the
    // version filed under two. The version stays filed: its filed mark was copied.
    for (const QString &path : BrowseTable::zeroUnstoredPaths()) {
        const DbID nodeId = tree.getIDForPath(MString(path), db);
        const auto copied = m_command.m_undoData.m_associationsAdded.constFind(nodeId);
        if (!nodeId.isValid() || copied == m_command.m_undoData.m_associationsAdded.cend() || copied->m_items.isEmpty())
            continue;
        const AssetPtr<MetaDataAsset> node = nodeAt(path);
        if (node.isNull() || !flagCopied(node, nodeId, copied->m_items))
            qDebug().noquote() << "NewVersionCommand: could not take the copied marks of" << path << "away";
    }
    for (const auto &[path, list] : browse.asKeyValueRange()) {
        if (list.m_items.isEmpty())
            continue;
        const DbID nodeId = tree.getIDForPath(MString(path), db);
        const AssetPtr<MetaDataAsset> node = nodeId.isValid() ? nodeAt(path) : AssetPtr<MetaDataAsset>();
        if (node.isNull()) {
            qDebug().noquote() << "NewVersionCommand: no metadata node for" << path;
            continue;
        }
        QList<BrowseTableItem> rows = list.m_items;
        if (!flagCopied(node, nodeId, rows)) {
            qDebug().noquote() << "NewVersionCommand: could not refile the metadata of" << path;
            continue;
        }
        QList<BrowseTableItem> added;
        if (!node->addVersions(rows, true, &added)) {
            qDebug().noquote() << "NewVersionCommand: could not refile the metadata of" << path;
            continue;
        }
        MetaVersionList &recorded = m_command.m_undoData.m_associationsAdded[nodeId];
        MetaTableItem parentNode;
        parentNode.setID(nodeId);
        parentNode.setPath(MString(path));
        recorded.m_parent = parentNode;
        recorded.m_items += added;
        if (recorded.m_items.isEmpty())
            m_command.m_undoData.m_associationsAdded.remove(nodeId);
    }
}

void NewVersionCommand::Maker::make(const SelectionRecord &selected)
{
    if (!selected.hid().isValid() || !selected.versionId().isValid()) {
        qDebug().noquote() << "NewVersionCommand - Invalid hid or version id in the selection list";
        throw Stop();
    }
    const AssetPtr<VersionAsset> version = waited<VersionAsset>(selected.versionId(), m_user);
    if (version.isNull())
        stop("New Version Command failed to get version");
    AssetPtr<ImageMasterAsset> master = version->imageMaster();
    if (master.isNull() || master->waitBlock(m_user) != 0 || !master->valid())
        stop("New Version Command failed to get image master");
    ContainerChildItem placement;
    placement.setHid(selected.hid());
    if (!CatalogTables::instance().containerTable()->getItemByHid(placement) || !placement.parentID().isValid()
        || placement.id() != selected.versionId())
        stop("New Version failed to get hid info");
    const AssetPtr<ContainerAsset> parent = waited<ContainerAsset>(placement.parentID(), m_user);
    if (parent.isNull())
        stop("New Version Commandfailed to get parent container");
    const DbIndex db = version->getID().database();
    if (db != m_command.m_undoData.m_db)
        stop("New Version Command: the selected versions lie in more than one catalogue");

    NvRecord record;
    record.oldEntry = placement;
    record.parentId = parent->ID();
    const Source source = sourceFor(version, master);
    {
        // The preview row commits in the catalog list before the catalog commits the version it
        // names, and the previews' readers read beside this transaction: a row the preview queue
        // takes meanwhile is kept in hand until the version is there, as for an import's batch.
        const PreviewManager::QueueingHold queueingHold(previewQueue());
        MSqlQuery query(db, true);
        if (!query.transaction())
            stop("New Version Command: the new version's transaction did not begin");
        try {
            writeRows(source, master, parent, record);
            if (beforeCommitHook())
                beforeCommitHook()(record.newEntry.id());
        } catch (...) {
            query.rollback();
            throw;
        }
        if (!query.commit())
            stop("New Version Command: the new version's rows did not commit");
    }
    const DbID made = record.newEntry.id();
    newversion::showInMemory(record, parent, master);
    if (SelectionList *working = m_command.list(); working && working->hidSelected(selected.hid())
                                                   && record.stackId.isValid()) {
        working->setParentId(selected.hid(), record.stackId);
        working->setVisible(selected.hid(), true);
        working->setActive(selected.hid(), true);
    }

    RecordingNodes nodes(m_command.m_undoData);
    if (CatalogTables::instance().browseTable()->copyToNewVersion(source.browse, made, nodes))
        nodes.keep();
    else
        qDebug().noquote() << "Problem copying browse data";
    if (m_mode == kFromImport || m_mode == kFromDefaults)
        fileOwnMetadata(made, db);
    MetaCountingAsset::recount({made});
    const bool temporary = db == DbManager::tmpDb();
    if ((temporary || (globals && globals->preferences().allowCatalogXMPCreation))
        && !m_command.m_undoData.m_xmpExport.contains(master->getID()))
        m_command.m_undoData.m_xmpExport.append(master->getID());
    m_command.m_records.prepend(record);
}

NewVersionCommand::NewVersionCommand(const SelectionList &live, const SelectionList &acting, int mode)
    : SelectionCommand(live)
{
    const QList<SelectionRecord> selected = acting.selected();
    if (selected.isEmpty()) {
        qDebug().noquote() << "Don't send empty selection lists to NewVersionCommand";
        throw kEmptySelection;
    }
    const std::unique_ptr<CommandProgress> progress = CommandProgress::showSteps(
        QCoreApplication::translate("NewVersionCommand", "Creating new versions"), int(selected.size()), true);
    m_undoData.SetDatabase(selected.first().versionId().database());

    if (mode == kFromCurrent || mode == kFromMaster) {
        // The copies take the settings as the user sees them, edits not yet written included.
        if (VersionAllocator *versions = VersionAllocator::instance()) {
            QList<DbID> ids;
            for (const SelectionRecord &record : selected)
                ids << record.versionId();
            std::unique_lock<std::shared_mutex> lock(NewSettingsTable::rwLock());
            versions->writeSettings(true, ids);
        }
    }

    Maker maker(*this, mode);
    bool finished = true;
    for (const SelectionRecord &record : selected) {
        if (progress && progress->cancelled()) {
            qDebug().noquote() << "NewVersionCommand: cancelled";
            finished = false;
            break;
        }
        try {
            maker.make(record);
        } catch (const Stop &) {
            finished = false;
        } catch (const MError &error) {
            error.printMessage();
            finished = false;
        }
        if (!finished)
            break;
        if (progress)
            progress->advance();
    }
    if (!finished)
        qDebug().noquote() << QStringLiteral("NewVersionCommand: stopped after %1 of %2 versions")
                                  .arg(m_records.size())
                                  .arg(selected.size());
    // The versions made before a stop are as real as a full run's: their previews and sidecars
    // are due all the same.
    if (m_records.isEmpty())
        return;
    // The preview builder and the sidecar writer are woken as the bulk settings command wakes them,
    // through the hooks that tests replace.
    bulksettings::wakePreviews();
    bulksettings::queueOwnSidecars(m_undoData.m_db, m_undoData.m_xmpExport);
}

NewVersionCommand::~NewVersionCommand() = default;

void NewVersionCommand::setPreviewQueue(PreviewManager *queue)
{
    previewQueueSeam() = queue;
}

void NewVersionCommand::setBeforeCommitHook(std::function<void(const DbID &made)> hook)
{
    beforeCommitHook() = std::move(hook);
}

bool NewVersionCommand::mergeWith(const MUndoCommand *newer)
{
    // Only a follow-up that selects versions of this command, and nothing else, is its own.
    const auto *followUp = dynamic_cast<const SelectionCommand *>(newer);
    if (!followUp || followUp->afterSelection().isEmpty())
        return false;
    const QList<HID> made = createdEntries();
    for (const SelectionRecord &record : followUp->afterSelection())
        if (!made.contains(record.hid()))
            return false;
    return absorbFollowUp(newer);
}

QList<HID> NewVersionCommand::createdEntries() const
{
    QList<HID> entries;
    for (auto record = m_records.crbegin(); record != m_records.crend(); ++record)
        entries << record->newEntry.hid();
    return entries;
}
