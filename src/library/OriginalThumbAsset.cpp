#include "OriginalThumbAsset.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CatalogTables.h"
#include "ExifAsset.h"
#include "MSqlQuery.h"
#include "MasterTable.h"
#include "PathAsset.h"
#include "ThumbTable.h"

#include <QDebug>
#include <QMutexLocker>

#include <memory>
#include <mutex>

namespace {

const struct OriginalThumbMakerInstallation {
    OriginalThumbMakerInstallation()
    {
        MasterChildMakers::installed().originalThumb = [](const AssetPtr<ImageMasterAsset> &master) -> Asset * {
            return new OriginalThumbAsset(master);
        };
    }
} s_originalThumbMakerInstallation;

// The reader's embedded thumbnail, else its embedded preview whole; empty when it has neither.
QByteArray extractedThumbnail(CameraReaderAsset &readerAsset)
{
    std::lock_guard<TMMutex> lock(readerAsset.readerLock());
    CameraReader *reader = readerAsset.cameraReader();
    return reader ? OriginalThumbAsset::readFile(*reader) : QByteArray();
}

} // namespace

OriginalThumbAsset::OriginalThumbAsset(const AssetPtr<ImageMasterAsset> &master) : OriginalEJpegAsset(master) {}

QString OriginalThumbAsset::caption()
{
    return QStringLiteral("OriginalThumb");
}

bool OriginalThumbAsset::takeCatalogCopy(ImageMasterAsset &master)
{
    ThumbTable *table = CatalogTables::instance().thumbTable();
    const DbID id = master.getEThumb();
    if (!id.isValid() || !table->isThumbValid(id))
        return false;
    const ThumbTable::ThumbTableData copy = table->getThumb(id);
    if (copy.isEmpty())
        return false;
    fillBuffer(copy.bytes());
    return true;
}

QByteArray OriginalThumbAsset::readFile(CameraReader &reader)
{
    char *data = nullptr;
    int length = 0;
    if (!reader.extractJpegThumb(&data, &length) || !data || length <= 0) {
        delete[] data;
        data = nullptr;
        length = 0;
        if (!reader.extractJpegPreview(&data, &length) || !data || length <= 0) {
            delete[] data;
            return QByteArray();
        }
    }
    const std::unique_ptr<char[]> block(data);
    return QByteArray(block.get(), length);
}

bool OriginalThumbAsset::extractAndStore(ImageMasterAsset &master, CameraReaderAsset &readerAsset, bool writeMaster)
{
    return store(master, extractedThumbnail(readerAsset), writeMaster);
}

bool OriginalThumbAsset::store(ImageMasterAsset &master, const QByteArray &bytes, bool writeMaster)
{
    if (bytes.isEmpty())
        return false;
    QMutexLocker<AssetMutex> locker(assetMutex());
    ThumbTable &table = *CatalogTables::instance().thumbTable();
    // The import's inline run and a worker's run may both have found no copy: the one that comes
    // second keeps the first's row, which a second row would have left named by nobody.
    if (const DbID stored = master.getEThumb(); stored.isValid() && table.isThumbValid(stored)) {
        fillBuffer(bytes);
        return true;
    }
    // Every version shows its own: a copy would serve nobody (a re-read of the folder comes here
    // for every master).
    if (CatalogTables::instance().masterTable()->quickThumbSuperseded(master.getID())) {
        fillBuffer(bytes);
        return true;
    }
    const DbID id = table.addThumb(ThumbTable::ThumbTableData(bytes), master.database());
    if (id.isValid()) {
        master.setEThumb(id);
        master.setDirty(true);
    }
    // A failed insert keeps the master's old id; the next run extracts again.
    if (writeMaster)
        master.write(BaseAssetPtr(this));
    fillBuffer(bytes);
    return true;
}

void OriginalThumbAsset::dropIfSuperseded(ImageMasterAsset &master)
{
    CatalogTables &tables = CatalogTables::instance();
    QMutexLocker<AssetMutex> locker(assetMutex());
    const DbID quick = master.getEThumb();
    if (!quick.isValid() || !tables.masterTable()->quickThumbSuperseded(master.getID()))
        return;
    {
        QMutexLocker<AssetMutex> masterLock(master.assetMutex());
        if (master.getEThumb() != quick || !tables.masterTable()->clearThumbID(master.getID(), quick))
            return;
        master.setEThumb(DbID());
    }
    if (!tables.thumbTable()->removeThumb(quick))
        qDebug() << "OriginalThumbAsset: the quick thumbnail" << quick << "waits for the next open";
}

bool OriginalThumbAsset::supersede(ImageMasterAsset &master, const std::function<bool()> &write, Superseding &state)
{
    state = Superseding();
    if (!write())
        return false;
    // The catalog is held from here: the copy's mutex and the master's are only tried, since a
    // thread holding either may be waiting for the catalog (an import stores copies inside its
    // own transactions).
    CatalogTables &tables = CatalogTables::instance();
    state.copyLock = std::unique_lock<AssetMutex>(*assetMutex(), std::try_to_lock);
    if (state.copyLock.owns_lock())
        state.masterLock = std::unique_lock<AssetMutex>(*master.assetMutex(), std::try_to_lock);
    state.tried = state.masterLock.owns_lock();
    const DbID quick = state.tried ? master.getEThumb() : DbID();
    state.released = quick.isValid() && tables.masterTable()->quickThumbSuperseded(master.getID()) &&
                     tables.masterTable()->clearThumbID(master.getID(), quick);
    // A copy already gone or flagged is no live row: nothing to delete, and a flagged one waits
    // for the purge.
    if (state.released && !tables.thumbTable()->removeThumb(quick))
        qDebug() << "OriginalThumbAsset: the quick thumbnail" << quick << "was no live row";
    return true;
}

void OriginalThumbAsset::settle(ImageMasterAsset &master, Superseding &state, bool committed)
{
    if (committed && state.released)
        master.setEThumb(DbID());
    if (state.masterLock.owns_lock())
        state.masterLock.unlock();
    if (state.copyLock.owns_lock())
        state.copyLock.unlock();
}

bool OriginalThumbAsset::storeSuperseding(ImageMasterAsset &master, const std::function<bool()> &write)
{
    Superseding state;
    bool committed = false;
    {
        MSqlQuery transaction(master.database(), true);
        // Without its transaction the statements would commit one by one.
        if (!transaction.transaction(true))
            return false;
        if (!supersede(master, write, state)) {
            transaction.rollback();
            return false;
        }
        try {
            committed = transaction.commit();
        } catch (...) {
            settle(master, state, false);
            throw;
        }
        settle(master, state, committed);
    }
    if (!committed)
        return false;
    // Either lock was taken: the copy is let go on its own, its locks waited for before the
    // catalog.
    if (!state.tried)
        dropIfSuperseded(master);
    return true;
}

TMReturnStatus OriginalThumbAsset::run()
{
    assertWorker();
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    // The EXIF only places the thumbnail in the file: without it the reader still has its
    // preview, so its failure is no failure here.
    const bool wokenByExif = !master.isNull() && wokeOn() == master->exifAsset()->waitList();
    if (wokeOn() && wokeError() != 0 && !wokenByExif)
        return complete(wokeError());
    if (master.isNull()) {
        qDebug("OriginalThumbAsset::run() - no image master");
        assertWorker();
        return complete(1);
    }
    AutoUser user;
    TMReturnStatus status(TmTask::Complete, nullptr);
    if (mustEndFor(BaseAssetPtr(master.get()), user, status))
        return status;
    if (mustEndFor(BaseAssetPtr(master->pathAsset().get()), user, status))
        return status;
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    if (readerAsset.isNull()) {
        qDebug("OriginalThumbAsset::run() - no camera reader");
        assertWorker();
        return complete(1);
    }
    if (mustEndFor(BaseAssetPtr(readerAsset.get()), user, status))
        return status;
    if (!takeCatalogCopy(*master.get())) {
        // The reader learns where the file keeps its thumbnail from the EXIF.
        const AssetPtr<ExifAsset> exif = master->exifAsset();
        int exifError = 0;
        assertWorker();
        user.use(BaseAssetPtr(exif.get()));
        if (!wokenByExif && mustWaitFor(BaseAssetPtr(exif.get()), status, exifError))
            return status;
        if (!extractAndStore(*master.get(), *readerAsset.get(), true)) {
            user.remove(readerAsset.get());
            qDebug("OriginalThumbAsset::run() - problem extracting jpeg preview");
            assertWorker();
            return complete(1);
        }
        user.remove(readerAsset.get());
    }
    assertWorker();
    touch();
    return complete(0);
}

int OriginalThumbAsset::runInline()
{
    return runInlineWith(QByteArray());
}

int OriginalThumbAsset::runInlineWith(const QByteArray &extracted)
{
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (master.isNull())
        return 1;
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    if (readerAsset.isNull() || !readerAsset->cameraReader())
        return 1;
    if (takeCatalogCopy(*master.get()))
        return 0;
    if (extracted.isEmpty())
        extractAndStore(*master.get(), *readerAsset.get(), false);
    else
        store(*master.get(), extracted, false);
    return 0;
}
