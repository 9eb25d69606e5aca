#pragma once

#include "IoAsset.h"
#include "MasterTableItem.h"

#include <QList>
#include <QSize>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class CameraReaderAsset;
class ExifAsset;
class ExifList;
class ImageMasterAsset;
struct MasterFileFacts;
class OptionList;
class QFileInfo;
class XQString;
template <class tStringObj> class TXMPMeta;
class Settings;
class SettingsAsset;
class VersionAsset;
class VersionTableItem;

// The makers of the master's children whose classes live in later layers (the embedded
// thumbnail and preview, the raw bytes, the decoded raw data, the automatic noise profiles).
// Their layers install them at start-up; without one the getter answers empty with a debug line.
// Each maker answers a new asset with the master as its parent, or null.
struct MasterChildMakers {
    using Maker = std::function<Asset *(const AssetPtr<ImageMasterAsset> &master)>;
    Maker originalThumb;
    Maker originalPreview;
    Maker unCompressedRawData;
    Maker rawData;
    std::function<Asset *(const AssetPtr<ImageMasterAsset> &master, int mip)> autoNoiseProfile;

    static MasterChildMakers &installed();
};

// Applies one version's metadata reload as an undoable bulk settings change: the version, the
// settings holding the new metadata layer 0, the undo text and the deletion list (the option
// names whose stored values go first, each in double quotes, separated by commas). The bulk
// settings commands install it; without one a reload changes nothing and fails. False when the
// change could not be pushed.
struct MetadataReloadApplier {
    using Apply = std::function<bool(const DbID &version, const Settings &change, const QString &undoText,
                                     const QString &deletionList)>;
    static Apply &installed();
};

// What the import of the own sidecar asks of layers above the library: the lens database's
// camera and lens options from the EXIF (installed when the application has a lens database),
// and the folder that holds the presets folder. Installed at start-up; without them the lens
// options stay as stored and no preset is applied.
struct SidecarImportHooks {
    std::function<void(ExifList *exif, OptionList *options)> lensFromExif;
    std::function<QString()> presetsParent;
    static SidecarImportHooks &installed();
};

// The live object of one image file (a master) of one catalog: its Master and MasterFile rows,
// the ids of its versions, whether the file exists, and the assets computed from the file, which
// it makes on first request and lets go when nobody else holds them. Only the image master
// allocator makes masters, keyed by the folder's path id and the file name.
//
// Locks: the asset mutex guards the child pointers, m_versions and update(); runInline replaces
// m_master under the path read lock only (the scheduler runs one instance of the master at a
// time). The sidecar mutex serialises writes of the own sidecar, from reading the old file to
// storing the dates; it is taken before any asset's lock. Children released under the asset
// mutex are dropped after it is let go, since a child's last reference reaches back into this
// master.
class ImageMasterAsset : public IoAsset
{
public:
    static constexpr int kNoiseProfileLevels = 5;

    ImageMasterAsset(const MString &fileName, const DbID &pathID);
    ~ImageMasterAsset() override;

    // The folder path of a MasterFile row's folder; empty when the row has no folder.
    static MString pathFromID(const DbID &id);

    CatalogKind catalogKind() const override { return CatalogKind::ImageMaster; }
    TMReturnStatus run() override;
    // The loading steps on the calling worker: 0 loaded (a row that could not be made leaves the
    // master not valid), 1 no file path.
    int runInline();
    // The same for a file the catalog may not know yet, its new rows' facts read already (on
    // another thread) by a caller that made sure the file has not changed since.
    int runInlineWith(const MasterFileFacts &facts);
    bool valid() override;
    QString caption() override;
    void singleRefChild(Asset *child) override;
    void effectiveZeroRefs() override;
    void purge() override;
    BaseAssetManager *manager() override;

    // --- the file ---
    // The absolute path of the file; empty while the folder node is not valid.
    MString filePathName();
    // The stored image size at a mip level (each side halved per level, rounded down).
    QSize mipSize(int mip) const;
    // What of the file differs from its record: its date, its own sidecar's (path + ".xmp") and
    // other software's sidecar's (the path without its extension + ".xmp"), each appeared,
    // changed or gone; 0 for a master without a live row.
    enum StalePart { FileChanged = 1, OwnSidecarChanged = 2, OutsideSidecarChanged = 4 };
    int staleParts();
    // Whether the file's date (and, unless fileDateOnly, either sidecar's) differs from the record.
    bool isStale(bool fileDateOnly);
    // Whether other software's sidecar differs from the record: an outside edit to take in
    // (takeInOutsideSidecar), which the program's own writes never count as.
    bool outsideSidecarChanged();
    // A caller that looked at the file says whether it exists; a change runs the master again.
    void fileExistsHint(bool exists);
    bool fileExists() const { return m_fileExists.load(std::memory_order_acquire); }
    // The reader's clip size and camera name into the Master row, which is stored. The camera
    // reader asset must be valid.
    void updateProperties();
    // Stores the Master row; callerHoldsMutex when the caller holds the asset mutex.
    bool update(bool callerHoldsMutex);

    // --- keys ---
    void reid(const DbID &id);
    void rekey(const MString &fileName, const DbID &pathID);
    // Frees the file's key for a new master: this one is keyed under a "{uuid}.dead" name, made
    // not valid and moved to the purge end of its allocator's list. The rows stay.
    void dissociate();

    // --- the Master row ---
    DbID getExifID() const;
    // Stores the id in the row and marks the master dirty.
    void setExifID(const DbID &id);
    MString getCamera() const;
    quint32 getFileWidth() const { return m_master.getFileWidth(); }
    quint32 getFileHeight() const { return m_master.getFileHeight(); }
    HID masterVersionHID() const { return m_master.getMasterVersionHID(); }
    void setMasterVersionHID(const HID &hid) { m_master.setMasterVersionHID(hid); }
    DbID getEThumb() const { return m_master.getThumbID(); }
    void setEThumb(const DbID &id) { m_master.setThumbID(id); }
    bool isFresh() const { return m_master.fresh(); }
    void setFresh(bool fresh) { m_master.setFresh(fresh); }
    bool isRef() const { return m_master.isRef(); }
    void setIsRef(bool isRef) { m_master.setIsRef(isRef); }
    bool xmpDirty() const { return m_xmpDirty.load(std::memory_order_acquire); }
    void setXmpDirty(bool dirty) { m_xmpDirty.store(dirty, std::memory_order_release); }
    const MString &importKeywords() const { return m_importKeywords; }
    void setImportKeywords(const MString &keywords) { m_importKeywords = keywords; }
    void clearImportKeywords() { m_importKeywords = MString(); }
    const QStringList &presetList() const { return m_presetList; }
    void setPresetList(const QStringList &presets) { m_presetList = presets; }
    void clearPresetList() { m_presetList.clear(); }

    // --- versions ---
    QList<DbID> versions();
    int numVersions();
    // An empty id for an index outside the list.
    DbID versionAt(int index);
    void appendVersion(const DbID &id);
    // Removes every occurrence.
    void removeVersion(const DbID &id);
    // A version made by the user: named after the file ("IMG.CR2", then "IMG_v<n+1>" past the
    // largest "_v<n>" number of the live versions, or past their count when none has one). The
    // name and the insert happen under one hold of the asset mutex. Not appended to the list.
    DbID createVersion(const DbID &settingsID, const DbID &importSettingsID);
    // A version found by a folder import: "IMG.CR2", then "IMG_v<count+1>.CR2" (nothing after
    // the number for a name without a dot). Appended to the list.
    DbID addVersion(const DbID &settingsID, const DbID &importSettingsID, const QFileInfo &file,
                    const Settings &settings, const QString &date);
    // A version read from the file's own sidecar, under its name (the uuid when empty).
    DbID addVersion(const DbID &settingsID, const DbID &importSettingsID, const QString &name,
                    const Settings &settings, const QString &date);

    // A version row with only this master and the settings' id, and its live asset; null for a
    // master that is not valid, settings without a valid id, or a failed insert. Not appended to
    // the version list.
    AssetPtr<VersionAsset> newVersion(const AssetPtr<SettingsAsset> &settings);

    // --- metadata (ImageMasterMetadata.cpp) ---
    // Gives the settings a fresh metadata layer 0 from the file side (other software's sidecar,
    // the embedded XMP packet, the EXIF), re-reading the EXIF into a new Exif row. 0 when done;
    // 404 without a camera reader or EXIF asset, the reader asset's error when it failed, 417
    // when the EXIF could not be read. Without settings, one pass per version of the list, each
    // applied as a "Reload Metadata" change (MetadataReloadApplier); 400 when one could not be
    // applied (the versions after it are left alone).
    int loadMetaData(Settings *settings);
    // The metadata reload of every version: as loadMetaData without settings, but what the file
    // side does not say is kept from the version's own metadata and then from a legacy ".mib"
    // sidecar. 0 when done; 1023 without a camera reader or EXIF asset, the reader asset's error
    // when it failed, 1004 without a reader, 1024 when the EXIF could not be read, 400 when a
    // change could not be applied. The flag has no effect.
    int syncMetaData(bool unused);
    // Takes in other software's sidecar after it changed (outsideSidecarChanged): each version's
    // metadata gets the sidecar's fields as a first import reads them, the sidecar's replacing
    // the held ones as the newer edit and its keywords and categories joining the held ones,
    // applied on the GUI thread as settings changes (the version's views and its own sidecar
    // follow); then the sidecar's date is recorded as seen. A worker thread that holds no
    // transaction (the versions' settings are waited for). 0 when done (a sidecar gone or damaged
    // gives no change, and counts as seen), 1 without a file path or id, 2 when the sidecar
    // cannot be read (it stays an edit to take in), 3 when the row could not be stored.
    int takeInOutsideSidecar();

    // --- the own sidecar (ImageMasterSidecar.cpp) ---
    // Writes every version's name and settings into the own sidecar (the file that exists of
    // path.xmp and path.XMP, else a new path.xmp), keeping all other properties of the file
    // byte for byte, and records the sidecar's date in the catalog. False when nothing was
    // written (no path, a sidecar that cannot be read or parsed, a read-only file or folder; the
    // user sees "Unable to write XMP ..." for files that cannot be read or written) or when the
    // dates could not be stored. Success clears the sidecar-dirty flag. Worker threads only; the
    // caller holds no settings-rows lock (the version settings are loaded here).
    bool justWrite();
    // Records the date the program's own write just gave one of the image's sidecars (the
    // standard one, written by the standard writer), so that it is not taken for an outside edit.
    // False when the row could not be read or stored.
    bool recordSidecarWrite(const QString &sidecar);
    // Held by whoever reads, merges and replaces one of the master's sidecars: a rendered file
    // beside a raw of its name keeps its standard metadata in its own sidecar, which both
    // writers then change.
    std::mutex &sidecarMutex() { return m_sidecarMutex; }
    // Stores the dirty master's row and, when its settings changed and its catalog is the cache
    // catalog or the preference allows sidecars of catalog photos, its sidecar. False (the
    // master stays dirty) when either failed.
    using IoAsset::read;
    bool write(const BaseAssetPtr &asset) override;

    // --- import of the own sidecar (ImageMasterSidecarImport.cpp) ---
    // Makes the sidecar's own versions the master's versions, when it has none yet: settings
    // rows, version rows, their places in the folder (in a new stack for two or more) and the
    // principal version. All or nothing: a failure leaves the catalog and the master as they
    // were. The stack's id for a sidecar of several versions, else the version's; an invalid id
    // when nothing was imported. Inside the folder import's transaction, on its worker.
    DbID read(const QFileInfo &file, const DbID &folderID, const QString &name);
    // Reads layer 0 of the sidecar's first version into the settings: 0 when that version is the
    // program's own (also when its settings could not be read), -1 otherwise.
    int readLayerZeroSettings(const QFileInfo &file, Settings *settings);

    // --- children, made on first request ---
    AssetPtr<ExifAsset> exifAsset();
    AssetPtr<CameraReaderAsset> cameraReaderAsset();
    BaseAssetPtr originalThumbAsset();
    BaseAssetPtr originalPreviewAsset();
    BaseAssetPtr unCompressedRawDataAsset();
    BaseAssetPtr rawDataAsset();
    // The raw-data asset when it has been made, without making one; empty otherwise.
    BaseAssetPtr rawDataAssetIfMade();
    // Mip levels 0 to 4.
    BaseAssetPtr autoNoiseProfileAsset(int mip);

private:
    // runInline with the new rows' facts when given, else read from the file.
    int loadRow(const MasterFileFacts *facts);
    BaseAssetPtr makeChild(ChildAssetPtr<Asset> &slot, const MasterChildMakers::Maker &maker, const char *kind);
    // Calls visit on every child slot in the order of a release sweep.
    template <typename Visit>
    void forEachChildSlot(bool previewFirst, Visit visit);
    // Writes the row under this master, with a new uuid unless it has one; logs a failure.
    DbID insertVersion(VersionTableItem &row);
    bool writeOwnSidecar(const QString &sidecar);
    // The own items of a parsed sidecar as versions, placed in a new stack or in the folder;
    // false at the first failure (the caller undoes everything).
    bool importVersions(TXMPMeta<XQString> &meta, int count, bool stacked, const QFileInfo &file,
                        const QFileInfo &sidecar, const DbID &folderID, const QString &name, DbID &result);
    static bool allowCatalogSidecars();
    // One metadata reload per version; see syncMetaData.
    int reloadVersions(bool sync);

    MasterTableItem m_master;
    QList<DbID> m_versions;
    // Versions createVersion made that their caller has not appended yet: counted when the next
    // name is picked, so two creations in a row never name alike.
    QList<DbID> m_createdUnlisted;
    ChildAssetPtr<ExifAsset> m_exifAsset;
    ChildAssetPtr<CameraReaderAsset> m_cameraReaderAsset;
    ChildAssetPtr<Asset> m_originalThumbAsset;
    ChildAssetPtr<Asset> m_originalPreviewAsset;
    ChildAssetPtr<Asset> m_unCompressedRawDataAsset;
    ChildAssetPtr<Asset> m_rawDataAsset;
    ChildAssetPtr<Asset> m_autoNoiseProfileAssets[kNoiseProfileLevels];
    std::atomic<int> m_lastChildRefs{0};
    std::atomic<bool> m_xmpDirty{false};
    std::mutex m_sidecarMutex;
    MString m_importKeywords;
    QStringList m_presetList;
    std::atomic<bool> m_fileExists{false};
    std::atomic<bool> m_dissociated{false};
};
