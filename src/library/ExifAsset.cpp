#include "ExifAsset.h"

#include "BrowseTableItem.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CatalogTables.h"
#include "ExifList.h"
#include "ExifTable.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "MAssert.h"
#include "MModulator.h"
#include "MetaBrowseAppend.h"
#include "MetaDataTable.h"
#include "MetaTableItem.h"
#include "MetaVersionList.h"
#include "TMMangler.h"
#include "XQString.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

// The fields filed under the EXIF branch, in order, each with the append of its kind.
enum class ExifBrowseKind { String, Integer, Rational };
struct ExifBrowseField {
    int id;
    ExifBrowseKind kind;
};
constexpr ExifBrowseField kExifBrowseFields[] = {
    {49, ExifBrowseKind::String},    // TIFFTAG_LENS
    {36, ExifBrowseKind::String},    // TIFFTAG_FLASHMODE
    {10, ExifBrowseKind::Integer},   // TIFFTAG_FLASH
    {48, ExifBrowseKind::Integer},   // TIFFTAG_ISO
    {20, ExifBrowseKind::Rational},  // TIFFTAG_EXPOSUREBIAS
    {15, ExifBrowseKind::Rational},  // TIFFTAG_EXPOSEURETIME
    {28, ExifBrowseKind::Integer},   // TIFFTAG_WBMODE
    {38, ExifBrowseKind::Integer},   // TIFFTAG_METERINGMODE
    {23, ExifBrowseKind::Integer},   // TIFFTAG_LIGHT
    {21, ExifBrowseKind::Rational},  // TIFFTAG_FOCALLENGTH
    {17, ExifBrowseKind::Rational},  // TIFFTAG_FNUMBER
    {134, ExifBrowseKind::Integer},  // TIFFTAG_BITSPERSAMPLE
    {152, ExifBrowseKind::String},   // EL_FILETYPE
};
constexpr int kMakeField = 0;
constexpr int kModelField = 1;
constexpr int kBitsPerSampleField = 134;
constexpr int kFileTypeField = 152;

} // namespace

ExifAsset::ExifAsset(const AssetPtr<ImageMasterAsset> &master) : MasterChildAsset(master, Asset::s_allocator)
{
}

ExifAsset::~ExifAsset() = default;

QString ExifAsset::caption()
{
    return QStringLiteral("Exif");
}

bool ExifAsset::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_exif != nullptr;
}

TMReturnStatus ExifAsset::run()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    if (wokeOn() && wokeError() != 0)
        return complete(wokeError());
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (master.isNull()) {
        qDebug("ExifAsset::run() - no image master");
        return complete(1);
    }
    AutoUser user;
    // The master, then its camera reader: each is asked to run and waited for while not valid.
    const BaseAssetPtr prerequisites[] = {master, master->cameraReaderAsset()};
    for (const BaseAssetPtr &prerequisite : prerequisites) {
        user.use(prerequisite);
        TMReturnStatus waiting(TmTask::Complete, nullptr);
        int error = 0;
        if (mustWaitFor(prerequisite, waiting, error))
            return waiting;
        if (error != 0)
            return complete(error);
    }
    if (!runInline()) {
        qDebug("ExifAsset::runInline() returned an error");
        return complete(1);
    }
    touch();
    return complete(0);
}

bool ExifAsset::loadCachedCopy(const DbID &exifID)
{
    // The table gives a live row's text only: one query, where a look at the row first was a
    // second one for every master loaded.
    const QString text = CatalogTables::instance().exifTable()->getExif(exifID);
    if (text.isEmpty()) {
        qDebug() << "EXIFAsset: no live EXIF row, or an empty one, for" << exifID.id();
        return false;
    }
    auto decoded = std::make_unique<ExifList>();
    if (!decoded->decodeXMP(XQString(text))) {
        qDebug("problem parsing exif xmp");
        return false;
    }
    QMutexLocker<AssetMutex> locker(assetMutex());
    m_exif = std::move(decoded);
    return true;
}

bool ExifAsset::runInline()
{
    return load(std::nullopt);
}

bool ExifAsset::runInlineWith(ExifFileRead read)
{
    return load(std::move(read));
}

ExifFileRead ExifAsset::readFile(CameraReader &reader)
{
    ExifFileRead read;
    read.exif.reset(reader.readExif());
    if (!read.exif)
        return read;
    read.fromFile = read.exif->count() > 0;
    read.exif->setInt(kBitsPerSampleField, 0, reader.bitDepth(), false);
    read.exif->setString(kFileTypeField, 0, reader.fileType().qstring(), false);
    XQString text;
    read.encoded = read.exif->encodeXMP(text);
    read.text = text;
    return read;
}

bool ExifFileRead::pack()
{
    if (!encoded || text.isEmpty() || !packed.isEmpty())
        return true;
    packed = ExifTable::packText(text);
    return !packed.isEmpty();
}

bool ExifAsset::load(std::optional<ExifFileRead> ahead)
{
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (master.isNull())
        return false;
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    CameraReader *reader = readerAsset.isNull() ? nullptr : readerAsset->cameraReader();
    if (!reader)
        return false;

    const DbID exifID = master->getExifID();
    if (exifID.isValid() && loadCachedCopy(exifID)) {
        std::lock_guard<TMMutex> readerLock(readerAsset->readerLock());
        readerAsset->parseMakerAndSetupFromExif(m_exif.get());
        return true;
    }

    ExifFileRead read;
    if (ahead) {
        read = std::move(*ahead);
    } else {
        std::lock_guard<TMMutex> readerLock(readerAsset->readerLock());
        read = readFile(*reader);
    }
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_exif = std::move(read.exif);
    }
    // Whether the file is there, not whether it had metadata: a file without EXIF exists.
    const MString path = master->filePathName();
    master->fileExistsHint(QFileInfo::exists(path.qstring()));
    if (!m_exif) {
        qDebug() << "No EXIF for " << path.qstring();
        return false;
    }

    {
        // Setting up reads the list only; the encoding made before it stands.
        std::lock_guard<TMMutex> readerLock(readerAsset->readerLock());
        readerAsset->setupFromExif(m_exif.get());
    }

    // A master without a usable copy gets a new row; a broken row it named is replaced, so the
    // file is not read again at every load. A file without metadata gets none: its list is the
    // reader's two fields, made again from the header the reader parses anyway, where a row for
    // each such file was a twentieth of a catalog of scans. The reader lock is not held across
    // the writes: a thread that holds the catalog's writer may be waiting for it.
    if (!read.encoded)
        return true;
    ExifTable &table = *CatalogTables::instance().exifTable();
    DbIndex catalog = 0;
    {
        // A run of the master that finds its row gives it its id under its data lock.
        QMutexLocker<AssetMutex> idLocker(master->assetMutex());
        catalog = master->database();
    }
    if (read.fromFile) {
        // A text that is not packed yet is packed here; a failed pack stores nothing, as before.
        read.pack();
        const DbID stored = table.addPackedExif(read.packed, catalog);
        if (stored.isValid()) {
            master->setExifID(stored);
            master->update(false);
            if (exifID.isValid())
                table.removeExif(exifID);
        }
    } else if (exifID.isValid()) {
        master->setExifID(DbID());
        master->update(false);
        table.removeExif(exifID);
    }
    std::lock_guard<TMMutex> readerLock(readerAsset->readerLock());
    reader->setOrientation(m_exif->getInt(QStringLiteral("TIFFTAG_ORIENTATION")));
    return true;
}

bool ExifAsset::appendEXIF(QHash<QString, MetaVersionList> &browseData)
{
    M_ASSERT(valid(), "Don't call appendEXIF without validating the exif asset!");
    if (!m_exif)
        return false;
    AutoUser user;
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (master.isNull())
        return false;
    MetaTableItem root;
    if (!CatalogTables::instance().metaDataTable()->getMetaRoot(root, master->database()))
        return false;
    const QString base = root.getPath().qstring() + QStringLiteral(";EXIF;");
    if (!master->valid() && master->waitBlock(user) != 0)
        return false;

    QList<BrowseTableItem> rows;
    for (const DbID &version : master->versions()) {
        BrowseTableItem row;
        row.setID(version);
        rows.append(row);
    }
    MetaVersionSink sink(browseData, rows);
    const ExifList &list = *m_exif;
    const MString prefix(base);
    for (const ExifBrowseField &field : kExifBrowseFields) {
        bool added = true;
        switch (field.kind) {
        case ExifBrowseKind::String:
            added = metabrowse::appendMetaString(list, field.id, 0, sink, prefix, MString());
            break;
        case ExifBrowseKind::Integer:
            added = metabrowse::appendMetaInteger(list, field.id, 0, sink, prefix);
            break;
        case ExifBrowseKind::Rational:
            added = metabrowse::appendMetaRational(list, field.id, 0, sink, prefix);
            break;
        }
        if (!added)
            return false;
    }
    bool found = false;
    QString maker = list.getString(kMakeField, 0, found).qstring().simplified();
    if (maker.isEmpty())
        maker = QStringLiteral("Unknown");
    const QString makeName = globals->modulator()->getName(kMakeField).qstring();
    return metabrowse::appendMetaString(list, kModelField, 0, sink, MString(base + makeName + u';'), MString(maker));
}
