/*
 * Ties an image file on disk to its Master row in the catalog and hands out the assets derived
 * from that file. A load waits for the folder asset, builds the full path, finds or adds the row,
 * then registers the master under the row's id and fills the version list. The row and the
 * versions are shared between threads and guarded by the asset mutex, while the exists and
 * dissociated flags are atomic. Child assets are made on first request, kept in slots, and let go
 * through one common walk over those slots.
 */
#include "ImageMasterAsset.h"

#include "AssetManager.h"
#include "ChildSlotRelease.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CatalogTables.h"
#include "DbManager.h"
#include "ExifAsset.h"
#include "ImageMasterAllocator.h"
#include "MAssert.h"
#include "MUuid.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"
#include "MasterTable.h"
#include "MipSize.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "PathTable.h"
#include "TMMangler.h"
#include "VersionTable.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

MasterChildMakers &MasterChildMakers::installed()
{
    // Made on the first call and shared by the whole process; the reference is to the live object,
    // so a maker assigned through it serves every later request.
    static MasterChildMakers makers;
    return makers;
}

ImageMasterAsset::ImageMasterAsset(const MString &fileName, const DbID &pathID)
    : IoAsset(BaseAssetPtr(), ImageMasterAllocator::s_allocator),
      m_exifAsset(this),
      m_cameraReaderAsset(this),
      m_originalThumbAsset(this),
      m_originalPreviewAsset(this),
      m_unCompressedRawDataAsset(this),
      m_rawDataAsset(this)
{
    M_ASSERT(pathID.database() != 0, "creating imagemaster with null db");
    // The array's slots cannot be given their parent in the initializer list as the single slots
    // are, so they get it here.
    for (ChildAssetPtr<Asset> &slot : m_autoNoiseProfileAssets)
        slot.setParent(this);
    setDatabase(pathID.database());
    setFileName(fileName);
    setPath(pathID);
}

ImageMasterAsset::~ImageMasterAsset() = default;

MString ImageMasterAsset::pathFromID(const DbID &id)
{
    // Two steps: the file's row gives its folder id, and the path table joins that folder's names
    // up to the root. An id without a valid folder gives an empty string.
    const MasterFileTableItem file = CatalogTables::instance().masterFileTable()->getItem(id);
    if (!file.pathID().isValid())
        return MString();
    return CatalogTables::instance().pathTable()->getNameRecursive(file.pathID());
}

BaseAssetManager *ImageMasterAsset::manager()
{
    return &AssetManager::instance();
}

QString ImageMasterAsset::caption()
{
    return QStringLiteral("ImageMaster");
}

bool ImageMasterAsset::valid()
{
    // True as soon as loadRow has stored a row with an id. That says nothing about the file being
    // there, and the version list may still be unread at that moment.
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_master.getID().isValid();
}

TMReturnStatus ImageMasterAsset::run()
{
    // The load does disk and catalog work and may have to wait for the folder, so it must not run
    // on the GUI thread.
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    AutoUser user;
    const AssetPtr<PathAsset> folder = pathID().isValid() ? pathAsset() : AssetPtr<PathAsset>();
    if (!folder.isNull()) {
        user.use(folder);
        // A folder node that failed leaves runInline without a path.
        TMReturnStatus waiting(TmTask::Complete, nullptr);
        int folderError = 0;
        // While the folder is still loading, its waiting status is returned in place of a result,
        // and nothing of this master has been touched yet. A folder error is not acted on here:
        // filePathName then comes back empty and runInline returns 1.
        if (mustWaitFor(folder, waiting, folderError))
            return waiting;
    }
    const int error = runInline();
    if (error != 0) {
        qDebug("ImageMasterAsset::run() - runInline returned an error");
        return complete(error);
    }
    touch();
    return complete(0);
}

int ImageMasterAsset::runInline()
{
    // Null means that the caller has no facts about the file, which selects the other getItemOrAdd
    // call in loadRow.
    return loadRow(nullptr);
}

int ImageMasterAsset::runInlineWith(const MasterFileFacts &facts)
{
    return loadRow(&facts);
}

int ImageMasterAsset::loadRow(const MasterFileFacts *facts)
{
    // Held for the whole load, so that the path looked up, the row added and the folder id belong
    // to the same state of the folder tree. filePathName takes the same read lock again on this
    // thread, so it has to allow nested reads.
    PathReadLocker pathRead(PathAsset::rwLock());
    const MString file = filePathName();
    // Both cases fail before the catalog is asked, so no row is added for a master without a
    // folder or for one that was dissociated.
    if (file.isEmpty() || m_dissociated.load(std::memory_order_acquire))
        return 1;
    M_ASSERT(database() != 0, "Need a database in imagemasterasset::runinline");
    const AssetPtr<PathAsset> folder = pathAsset();
    MasterTable &masters = *CatalogTables::instance().masterTable();
    MasterTableItem row = facts ? masters.getItemOrAdd(fileName(), folder->getPath(), *facts, pathID(), HID())
                                : masters.getItemOrAdd(fileName(), folder->getPath(), MString(), pathID(), HID());
    // A catalog that could not answer (gone, busy past its wait, full) fails this load: taking
    // the empty row would leave the master without an id or a catalog, and every later load
    // of it would stop on that.
    if (!row.getID().isValid()) {
        qDebug() << "ImageMasterAsset::runInline() - no Master row for" << fileName().qstring();
        return 1;
    }
    // Whether the file exists is known before the row makes the master valid: a writer that
    // finds the master valid without waiting (its load still running on another thread) reads it
    // at once, and took a file not yet looked at for a file gone.
    const bool exists = QFileInfo::exists(file.qstring());
    // The exchange stores the new state and yields the old one in a single step. Going from false
    // to true gives true here, and a reload that finds the file still there gives false and sends
    // no change.
    const bool existsChanged = m_fileExists.exchange(exists, std::memory_order_acq_rel) != exists;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_master = row;
    }
    // Done outside the asset mutex, once the row is stored, so whoever finds this master by its id
    // finds the row in place too.
    reid(row.getID());
    {
        // The catalog is read before the mutex is taken, so threads asking for the row or the
        // versions are not held up by the query.
        const QList<DbID> stored = CatalogTables::instance().versionTable()->versionsForMaster(row.getID());
        QMutexLocker<AssetMutex> locker(assetMutex());
        // Only an empty list is filled: appendVersion may have run during the query, and its entry
        // must not be overwritten by the older answer.
        if (m_versions.isEmpty())
            m_versions = stored;
    }
    // Sent last, so that receivers who look at the master find its row and its versions already
    // set.
    if (existsChanged)
        sendAssetChanged();
    return 0;
}

MString ImageMasterAsset::filePathName()
{
    // An invalid path id, no folder asset, or a folder that is not valid all give an empty string,
    // which loadRow takes as failure.
    const AssetPtr<PathAsset> folder = pathID().isValid() ? pathAsset() : AssetPtr<PathAsset>();
    if (folder.isNull() || !folder->valid())
        return MString();
    PathReadLocker pathRead(PathAsset::rwLock());
    // The stored folder path is first expanded to a real one for its catalog, then joined with the
    // name: folder /p and name IMG_0042.CR2 give /p/IMG_0042.CR2. The file need not exist.
    const MString real = DbManager::instance()->expandFilesystemPath(folder->getID().database(), folder->getPath());
    return MString(QFileInfo(QDir(real.qstring()), fileName().qstring()).absoluteFilePath());
}

QSize ImageMasterAsset::mipSize(int mip) const
{
    // The cast is needed because assetMutex is not const; nothing of the master is changed. The
    // size comes from the row, so the file is not opened.
    QMutexLocker<AssetMutex> locker(const_cast<ImageMasterAsset *>(this)->assetMutex());
    return ::mipSize(QSize(int(m_master.getFileWidth()), int(m_master.getFileHeight())), mip);
}

int ImageMasterAsset::staleParts()
{
    const DbID id = getID();
    const MasterFileTableItem row = CatalogTables::instance().masterFileTable()->getItem(id);
    // With no row for this id there is nothing to compare against, and the master counts as
    // unchanged.
    if (row.id() != id)
        return 0;
    const MString path = DbManager::instance()->expandFilesystemPath(id.database(), filePathName());
    // The same conversion the rows were written with, so equal times give equal texts.
    MasterFileTableItem now;
    now.setFileDate(MasterFileTable::readFileDate(path));
    // The result is a set of bits. If both the file's date and its own sidecar differ from the
    // row, it is FileChanged and OwnSidecarChanged together; 0 means that nothing differs.
    int parts = row.fileDate() != now.fileDate() ? FileChanged : 0;
    const int sidecars = MasterFileTable::changedSidecars(row.xmpDate(), MasterFileTable::readSidecarDates(path));
    if (sidecars & MasterFileTable::OwnSidecarChanged)
        parts |= OwnSidecarChanged;
    if (sidecars & MasterFileTable::OutsideSidecarChanged)
        parts |= OutsideSidecarChanged;
    return parts;
}

bool ImageMasterAsset::isStale(bool fileDateOnly)
{
    const int parts = staleParts();
    // If only a sidecar has changed, isStale(true) is false and isStale(false) is true.
    return fileDateOnly ? (parts & FileChanged) != 0 : parts != 0;
}

bool ImageMasterAsset::outsideSidecarChanged()
{
    return (staleParts() & OutsideSidecarChanged) != 0;
}

void ImageMasterAsset::fileExistsHint(bool exists)
{
    // The hint itself is never stored. One that agrees with the known state costs nothing; one
    // that differs leads to a new run, and loadRow then looks at the disk and decides.
    if (exists == m_fileExists.load(std::memory_order_acquire))
        return;
    TMWaitList *list = waitList();
    // The check for activity and the start of the run happen under the wait list's lock, so two
    // hints arriving together do not both start a run.
    list->lock()->lock();
    if (!isActive())
        TMMangler::instance().run(this, true);
    list->lock()->unlock();
}

void ImageMasterAsset::updateProperties()
{
    const AssetPtr<CameraReaderAsset> readerAsset = cameraReaderAsset();
    CameraReader *reader = readerAsset->cameraReader();
    if (!reader)
        return;
    {
        // Reader lock first, asset mutex second; code that needs both must keep this order or risk
        // a deadlock. Both are released at the end of the block, so the catalog write below does
        // not hold up the reader.
        std::lock_guard<TMMutex> readerLock(readerAsset->readerLock());
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_master.setFileHeight(quint32(reader->rawClipRect().height()));
        m_master.setFileWidth(quint32(reader->rawClipRect().width()));
        m_master.setCamera(reader->qualName());
    }
    update(false);
}

bool ImageMasterAsset::update(bool callerHoldsMutex)
{
    // A locker given null locks nothing, so a caller passing true must already hold the asset
    // mutex. The mutex stays held during the write so that m_master cannot change halfway through.
    QMutexLocker<AssetMutex> locker(callerHoldsMutex ? nullptr : assetMutex());
    return CatalogTables::instance().masterTable()->updateItem(m_master);
}

// --- keys -----------------------------------------------------------------------------------

void ImageMasterAsset::reid(const DbID &id)
{
    // The cast is unchecked. It relies on ImageMasterAllocator::s_allocator, passed on in the
    // constructor, being a PathNamedAllocator.
    static_cast<PathNamedAllocator *>(allocator())->reid(this, id);
}

void ImageMasterAsset::rekey(const MString &fileName, const DbID &pathID)
{
    static_cast<PathNamedAllocator *>(allocator())->rekey(this, fileName, pathID);
}

void ImageMasterAsset::dissociate()
{
    // A fresh uuid gives each dissociated master a key of its own, so several of them under one
    // folder id do not collide.
    const MString dead(MUuid::createUuid().toString(QUuid::WithBraces) + QStringLiteral(".dead"));
    // A dissociated master never loads again: its name is no file, and a run would record it as
    // one. It leaves the id index too, so a look-up by the row's id makes the new master.
    m_dissociated.store(true, std::memory_order_release);
    // The flag is set before the keys change, so a load that starts from here on stops in loadRow
    // and cannot add a row under the dead name. The folder id is kept; only the name is replaced.
    rekey(dead, pathID());
    reid(DbID());
    allocator()->untouchAsset(this);
    QMutexLocker<AssetMutex> locker(assetMutex());
    // With the row cleared, valid() turns false for everyone still holding this master.
    m_master = MasterTableItem();
}

// --- the Master row ---------------------------------------------------------------------------

DbID ImageMasterAsset::getExifID() const
{
    QMutexLocker<AssetMutex> locker(const_cast<ImageMasterAsset *>(this)->assetMutex());
    return m_master.getExifID();
}

void ImageMasterAsset::setExifID(const DbID &id)
{
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_master.setExifID(id);
    }
    // Called after the mutex is released. The new id is so far only in the row in memory; this
    // method does not call update itself.
    setDirty(true);
}

MString ImageMasterAsset::getCamera() const
{
    QMutexLocker<AssetMutex> locker(const_cast<ImageMasterAsset *>(this)->assetMutex());
    return m_master.getCamera();
}

// --- versions ---------------------------------------------------------------------------------

QList<DbID> ImageMasterAsset::versions()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_versions;
}

int ImageMasterAsset::numVersions()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return int(m_versions.size());
}

DbID ImageMasterAsset::versionAt(int index)
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    // With two versions, 0 and 1 give an id, while -1 and 2 give an empty DbID. The list can
    // shrink between numVersions and this call, so callers must expect the empty one.
    return index >= 0 && index < m_versions.size() ? m_versions.at(index) : DbID();
}

void ImageMasterAsset::appendVersion(const DbID &id)
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    // A version that is now listed no longer belongs among the created but unlisted ones. The
    // append does not look for duplicates; removeVersion takes out every copy of an id.
    m_createdUnlisted.removeAll(id);
    m_versions.append(id);
}

void ImageMasterAsset::removeVersion(const DbID &id)
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    m_createdUnlisted.removeAll(id);
    m_versions.removeAll(id);
}

// --- children ---------------------------------------------------------------------------------

AssetPtr<ExifAsset> ImageMasterAsset::exifAsset()
{
    AutoUser user;
    user.use(this);
    // The test and the creation share one hold of the mutex, so two threads asking at once get the
    // same child. The returned pointer is also built before the mutex is released, so the slot
    // cannot be emptied in between.
    QMutexLocker<AssetMutex> locker(assetMutex());
    if (m_exifAsset.isNull())
        m_exifAsset = new ExifAsset(AssetPtr<ImageMasterAsset>(this));
    return AssetPtr<ExifAsset>(m_exifAsset.get());
}

AssetPtr<CameraReaderAsset> ImageMasterAsset::cameraReaderAsset()
{
    AutoUser user;
    user.use(this);
    QMutexLocker<AssetMutex> locker(assetMutex());
    // Same pattern as in exifAsset: one child per master, made on first request.
    if (m_cameraReaderAsset.isNull())
        m_cameraReaderAsset = new CameraReaderAsset(AssetPtr<ImageMasterAsset>(this));
    return AssetPtr<CameraReaderAsset>(m_cameraReaderAsset.get());
}

BaseAssetPtr ImageMasterAsset::makeChild(ChildAssetPtr<Asset> &slot, const MasterChildMakers::Maker &maker,
                                         const char *kind)
{
    // The slot decides which child it is, and the maker runs only through this helper; the two
    // strings name the class and the kind of child.
    return childslots::makeChild(this, slot, maker, "ImageMasterAsset", kind);
}

BaseAssetPtr ImageMasterAsset::originalThumbAsset()
{
    return makeChild(m_originalThumbAsset, MasterChildMakers::installed().originalThumb, "embedded thumbnail");
}

BaseAssetPtr ImageMasterAsset::originalPreviewAsset()
{
    return makeChild(m_originalPreviewAsset, MasterChildMakers::installed().originalPreview, "embedded preview");
}

BaseAssetPtr ImageMasterAsset::unCompressedRawDataAsset()
{
    return makeChild(m_unCompressedRawDataAsset, MasterChildMakers::installed().unCompressedRawData,
                     "decoded raw data");
}

BaseAssetPtr ImageMasterAsset::rawDataAsset()
{
    return makeChild(m_rawDataAsset, MasterChildMakers::installed().rawData, "raw data");
}

BaseAssetPtr ImageMasterAsset::rawDataAssetIfMade()
{
    // For callers that want the raw data only if it is there already: an empty slot gives a null
    // pointer and no child is made.
    QMutexLocker<AssetMutex> locker(assetMutex());
    return BaseAssetPtr(m_rawDataAsset.get());
}

BaseAssetPtr ImageMasterAsset::autoNoiseProfileAsset(int mip)
{
    // Valid levels run from 0 to kNoiseProfileLevels - 1, since the value indexes the slot array
    // directly.
    M_ASSERT(mip >= 0, "autoNoiseProfileAsset: Asking for a negative mip");
    M_ASSERT(mip < kNoiseProfileLevels, "autoNoiseProfileAsset: Asking for too big a mip");
    const auto &make = MasterChildMakers::installed().autoNoiseProfile;
    return makeChild(m_autoNoiseProfileAssets[mip],
                     make ? MasterChildMakers::Maker([&make, mip](const AssetPtr<ImageMasterAsset> &master) {
                         return make(master, mip);
                     })
                          : MasterChildMakers::Maker(),
                     "automatic noise profile");
}

// --- letting children go ----------------------------------------------------------------------

template <typename Visit>
void ImageMasterAsset::forEachChildSlot(bool previewFirst, Visit visit)
{
    // The one list of child slots, used by both release paths below. A new slot must be added
    // here, or its child is never considered for release.
    visit(m_exifAsset);
    visit(m_cameraReaderAsset);
    // Only the order of the thumbnail and the preview depends on the caller: effectiveZeroRefs
    // visits the preview first, singleRefChild the thumbnail.
    if (previewFirst) {
        visit(m_originalPreviewAsset);
        visit(m_originalThumbAsset);
    } else {
        visit(m_originalThumbAsset);
        visit(m_originalPreviewAsset);
    }
    visit(m_unCompressedRawDataAsset);
    visit(m_rawDataAsset);
    for (ChildAssetPtr<Asset> &slot : m_autoNoiseProfileAssets)
        visit(slot);
}

void ImageMasterAsset::singleRefChild(Asset *child)
{
    // The helper gets the slots through a callback, so it needs no knowledge of this class's
    // members.
    childslots::releaseSingleRefChild(this, child, [this](auto &&visit) { forEachChildSlot(false, visit); });
}

void ImageMasterAsset::effectiveZeroRefs()
{
    childslots::releaseChildrenHeldOnlyHere(this, m_lastChildRefs,
                                            [this](auto &&visit) { forEachChildSlot(true, visit); });
}

void ImageMasterAsset::purge()
{
    // Stores a count one above the present one, for example 4 when there are 3 child references,
    // so that effectiveZeroRefs does not find the current count already recorded.
    m_lastChildRefs.store(childRefs() + 1, std::memory_order_release);
    effectiveZeroRefs();
}
