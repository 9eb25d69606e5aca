#pragma once

#include "AssetHub.h"
#include "IoAsset.h"
#include "Settings.h"
#include "SettingsTableItem.h"
#include "VersionWriteBack.h"

#include <QList>
#include <QString>

#include <memory>

class OptionChangeList;
class SettingsHistoryRecord;
class SettingsVersion;
class VersionAsset;

// The live settings of one image version: its current Settings, its undoable history of changes
// with a current index, and its row of the settings table, whose id is the asset's own and the
// settings id of all its catalog rows. A child of its version (which implements SettingsVersion).
//
// Its run loads everything from the catalog on the catalog readers (the IO resource when there
// are none); write() stores the settings and the new history in one transaction; changeSettings()
// applies a change on the GUI thread and announces it.
//
// Locks: the asset's data lock (assetMutex()) guards the settings, the history and the row. The
// load holds it, and NewSettingsTable::rwLock() for reading, for its whole run; writers hold it
// while they call write(); changeSettings and the history operations take it around what they
// touch, so a deferred write never sees a change half applied.
class SettingsAsset : public IoAsset, public SettingsWriteBack
{
public:
    enum LoadState : int {
        kLoading = 0,
        kTransforming = 1,
        kFinished = 2,
    };

    // With the version as parent (may be empty), registered with the generic allocator "Asset".
    // The id is the version's settings id, or the null id without a version.
    explicit SettingsAsset(const BaseAssetPtr &version);
    ~SettingsAsset() override;

    TMReturnStatus run() override;
    // The catalog readers (ResourceManager::catalogReading()), or the IO resource without them.
    // The run reads the catalog alone, on the thread's own connection, which sees what the
    // writers committed as the IO thread's does; what it changes while loading (mapped regions,
    // the import settings of a set without rows) stays in memory for the next write. On the one
    // IO thread every load waited behind an import's batches and the photographers' files: a
    // browse's previews, a load a file, spent a third of that thread's time in them.
    TMResource *resource() const override;
    bool valid() override;
    using IoAsset::write;
    // Stores the settings, every dirty history record and the current revision in one write
    // transaction; true at once when the asset is not dirty. When a table call fails the whole
    // transaction is rolled back, the asset stays dirty, its records unwritten, and the answer is
    // false. A failed commit throws MError (a disk error). Called with the asset's data lock
    // held, or takes it.
    virtual bool write();

    // The current settings (a pointer into the asset; take assetMutex() when not on the GUI
    // thread while a writer may run).
    Settings *settings() { return &m_settings; }
    // The parent version (may be empty), and as its typed pointer through its interface.
    BaseAssetPtr version() const { return parent(); }
    AssetPtr<VersionAsset> versionAsset() const;
    // Makes the next use load the settings from the catalog again.
    void invalidate() override;

    // --- SettingsWriteBack, for the settings writers and the version allocator ---
    bool writeToCatalog() override { return write(); }
    // Posts NotifySettingsChanged for this asset.
    void postSettingsChanged(const BaseAssetPtr &version, Settings *change, bool before) override;

    // Applies a change on the GUI thread: about-to-change notice (delivered at once), the update
    // of the settings and the dirty flags under the data lock, the master marked dirty,
    // asset-changed, the changed notice (delivered later), and the version queued with the
    // settings requestor for a deferred write and told. False without a version, true with one.
    bool changeSettings(Settings *change);
    // Marks the asset and the master dirty and sends asset-changed; applies nothing. False.
    bool changeOptions(OptionChangeList &options, void *unused);

    // --- History (GUI thread) ---
    // Folds a change into the current record when that record is open and the change is similar
    // to the last change: the record's rows then describe the whole step from before its first
    // change to after this one. True when it did; the settings must still be those before the
    // change.
    bool merge(Settings *change);
    // A new record for the change (not yet in the history); see SettingsHistoryRecord.
    SettingsHistoryRecord *makeNewSettingsHistoryRecord(Settings *change, QString text);
    // Deletes the records after the current one, appends the record and makes it current. True.
    bool addHistory(SettingsHistoryRecord *record);
    // Takes the records after the current one off the list (the caller owns them) and returns
    // them in order.
    QList<SettingsHistoryRecord *> pruneHistory();
    // Appends the records to the history, which owns them again; the current index stays.
    void restoreHistory(QList<SettingsHistoryRecord *> &records);
    // The next change opens a new record.
    void closeCurrentHistory();
    SettingsHistoryRecord *currentHistoryRecord();
    SettingsHistoryRecord *historyAt(int index) const;
    int currentHistory() const { return m_currentHistory; }
    void setCurrentHistory(int index) { m_currentHistory = index; }
    int numHistory() const { return int(m_history.size()); }
    // The change that opened the current record; the settings-change command assigns it.
    Settings &lastChange() { return m_lastChange; }

    const SettingsTableItem &settingsRow() const { return m_row; }
    int loadState() const { return m_loadState; }

private:
    SettingsVersion *versionSeam() const;
    TMReturnStatus finish(int error);
    // Reads the settings, the row and the history; false when the history cannot be read.
    bool load();
    // Loads the last settings of the version that committed (its import settings) when its own
    // set has no rows; leaves the settings as they are when there are none either.
    void loadLastCommitted(const DbID &id);
    // Runs the load's states to the end under the locks: 0 when it finished, 1 after a failure,
    // -1 when the asset in needed must be valid first (the state stays).
    int advance(BaseAssetPtr &needed);
    void deleteHistory();

    Settings m_settings{false};
    QList<SettingsHistoryRecord *> m_history; // owns
    int m_currentHistory = -1;
    SettingsTableItem m_row;
    Settings m_lastChange{false};
    bool m_valid = false;
    int m_loadState = kLoading;
};

// Carries a settings change to the settings asset's requestors, before it is applied
// (aboutToChange) and after, and after it also to the change hub. Constructing one posts a second
// one, which holds its own copy of the change, to the asset hub; the hub runs it on the GUI
// thread.
class NotifySettingsChanged : public AssetNotification
{
public:
    NotifySettingsChanged(const AssetPtr<SettingsAsset> &settings, const BaseAssetPtr &version, Settings *change,
                          bool aboutToChange);
    ~NotifySettingsChanged() override;

    void run() override;

private:
    NotifySettingsChanged(bool, const AssetPtr<SettingsAsset> &settings, const BaseAssetPtr &version,
                          Settings *change, bool aboutToChange);

    AssetPtr<SettingsAsset> m_settings;
    BaseAssetPtr m_version;
    std::unique_ptr<Settings> m_change;
    bool m_aboutToChange = false;
};
