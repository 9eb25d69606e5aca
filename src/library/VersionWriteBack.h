#pragma once

class BaseAssetPtr;
class Settings;

// What writing versions back to the catalog needs of a version asset, of its settings asset and
// of its two background writers. The classes of those assets implement these interfaces beside
// their asset base; the settings and preview requestors and the version allocator reach them by
// a cross-cast from the asset, so that they depend on nothing else of those classes. An asset
// that does not implement its interface is skipped, with a debug line where that is a fault.

// A version asset.
class VersionWriteBack
{
public:
    virtual ~VersionWriteBack();

    // The writer of the version's settings, made as a child of the version on first use; never
    // null.
    virtual BaseAssetPtr settingsWriter() = 0;
    // The writer of the version's catalog records and preview cache file, made as a child of the
    // version on first use; never null.
    virtual BaseAssetPtr recordWriter() = 0;
    // Sets the version's valid flag; a version that is not valid reads its row again when next
    // used.
    virtual void setValid(bool valid) = 0;
    // The version's settings asset when it has already been made, else null; never makes one.
    virtual BaseAssetPtr madeSettingsAsset() = 0;
    // The change of the version's settings, on the GUI thread: the version works out the first
    // pipeline step it affects, keeps it as its pending change, becomes dirty and starts its ready
    // wait.
    virtual void settingsChanged(Settings *change) = 0;
    // Applies the pending settings change to each tile stack of the version.
    virtual void doGuiSettingsChanged() = 0;
};

// A version's settings asset.
class SettingsWriteBack
{
public:
    virtual ~SettingsWriteBack();

    // Writes the settings, the history records not yet written and the current revision in one
    // catalog transaction and, once committed, clears the asset's dirty flag. Called with the
    // asset's mutex held; answers success.
    virtual bool writeToCatalog() = 0;
    // Forgets what was loaded, so that the next use reads the settings from the catalog again.
    // Called with the asset's mutex held.
    virtual void invalidate() = 0;
    // Posts the settings-changed notice of this asset: on the GUI thread it calls
    // settingsChanged(this asset, version, change, before) of every requestor of this asset and
    // then, for a notice after the change (before false), tells the settings snoopers.
    virtual void postSettingsChanged(const BaseAssetPtr &version, Settings *change, bool before) = 0;
};

// One of a version's background writers. The flags are read and set from any thread.
class WriteBackWriter
{
public:
    virtual ~WriteBackWriter();

    // Whether the writer was asked to run once more; its run clears the flag when it starts.
    virtual bool doOver() const = 0;
    virtual void setDoOver(bool doOver) = 0;
    // The version it writes.
    virtual BaseAssetPtr writtenVersion() = 0;
};

// The writer of a version's settings. Its valid flag is its own: a run sets it at its end only
// when no do-over was asked for during the run.
class SettingsWriter : public WriteBackWriter
{
public:
    virtual void setValid(bool valid) = 0;
};

// The writer of a version's catalog records and preview cache file. It is valid while its
// version is not dirty (or when it has no version).
class RecordWriter : public WriteBackWriter
{
};
