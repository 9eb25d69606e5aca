// The import of the program's own sidecar: the versions a sidecar carries become the versions of
// a master that has none yet, when a folder import brings its image into a catalog.

#include "ImageMasterAsset.h"

#include "CatalogTables.h"
#include "ContainerChildItem.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "ExifAsset.h"
#include "ExifList.h"
#include "IDTable.h"
#include "MError.h"
#include "MModulator.h"
#include "MSqlQuery.h"
#include "NewSettingsItem.h"
#include "NewSettingsTable.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"
#include "SidecarFiles.h"
#include "SqlSavepoint.h"
#include "XMPNamespaces.h"
#include "XMPSidecarSplice.h"
#include "utils.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <memory>

namespace {

// The child type given to the container row of an imported version; importVersions sets it on each
// child it adds.
constexpr int kVersionChild = 2;

// The own sidecar of the image as readers find it: path.xmp, else path.XMP; empty when neither
// exists.
QString existingOwnSidecar(const QFileInfo &file)
{
    const QString path = sidecars::ownSidecarPath(file.absoluteFilePath());
    return QFileInfo::exists(path) ? path : QString();
}

// The sidecar parsed; false when it is empty or cannot be read. Toolkit errors are thrown.
bool parseOwnSidecar(const QString &path, SXMPMeta &meta)
{
    // False leaves meta untouched, so callers can give up before anything has been changed. A
    // document that is malformed in a way the toolkit rejects arrives as an XMP_Error instead,
    // which both read and readLayerZeroSettings catch.
    QByteArray bytes;
    QString error;
    if (!sidecars::readSidecar(path, bytes, error) || bytes.isEmpty())
        return false;
    const std::string text = xmpsplice::normalisedDocument(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (text.empty())
        return false;
    meta.ParseFromBuffer(text.data(), XMP_StringLen(text.size()));
    return true;
}

// XMP arrays count from 1, so n is a position and not an index: 3 gives dmf:versions[3]. A loop
// that runs from 0 must add one before calling this or the helpers built on it.
QByteArray itemPath(int n)
{
    XQString path;
    SXMPUtils::ComposeArrayItemPath(kXMP_NS_MasterFile, "dmf:versions", n, &path);
    return path.toUtf8();
}

// A missing field and an empty one both come back as an empty string. isOwnItem relies on this: an
// item without the software field simply compares unequal.
QString itemField(const SXMPMeta &meta, int n, const char *field)
{
    XQString value;
    if (!meta.GetStructField(kXMP_NS_MasterFile, itemPath(n).constData(), kXMP_NS_MasterFileVersion, field, &value))
        return QString();
    return value;
}

// Whether the program wrote item n: exactly its software and version texts.
bool isOwnItem(const SXMPMeta &meta, int n)
{
    // These texts must match kSoftware and kSoftwareVersion, which writeOwnSidecar puts on every
    // item. If one side changes alone, the sidecars the program writes are no longer recognised
    // here and their versions are skipped.
    return itemField(meta, n, "software") == QLatin1String("marlet")
           && itemField(meta, n, "softwareVersion") == QLatin1String("2008.1");
}

// The prefix, such as dmf:versions[2]/dmfversion:settings/, is the one the sidecar writer exports
// under, closing slash included. The two have to stay the same for settings to survive a write and
// a read.
bool importItemSettings(SXMPMeta &meta, int n, Settings &settings)
{
    return settings.importXMP(meta, QString::fromUtf8(itemPath(n) + "/dmfversion:settings/"),
                              QString::fromLatin1(kXMP_NS_MasterFile));
}

// Layer 0's option list; an empty layer 0 is made for settings that have none, so that the
// version's metadata steps have a list to work on.
OptionList *mainOptions(Settings &settings)
{
    // A layer 0 without an option list counts as missing too. It is taken out and deleted before
    // the new one is added, so there are never two layers with ID 0. The returned list belongs to
    // the layer: don't delete it, and fetch it again after anything that may replace layers.
    SettingsLayer *main = settings.layerByID(0);
    if (!main || !main->options()) {
        delete settings.takeLayerByID(0);
        QMap<int, SettingsRegion *> noRegions;
        main = new SettingsLayer(new OptionList, noRegions);
        main->setLayerID(0);
        main->setLayerPos(-1);
        settings.addLayer(main);
    }
    return main->options();
}

} // namespace

// One shared set of hooks for the whole process, handed out by reference so that it can be filled
// in from outside. importVersions tests each hook before calling it, so an unset one just drops
// its step.
SidecarImportHooks &SidecarImportHooks::installed()
{
    static SidecarImportHooks hooks;
    return hooks;
}

// Returns the new container's ID when several own items are imported, the version's ID when there
// is one, and an invalid ID when nothing was imported. The parsing and counting come first and
// change nothing, so their early returns need no clean-up; from importVersions on, each failure
// must go through restore.
DbID ImageMasterAsset::read(const QFileInfo &file, const DbID &folderID, const QString &name)
{
    // A master that already has versions is left alone, so reading the same sidecar again can't
    // add them twice.
    if (numVersions() != 0)
        return DbID();
    const QString sidecar = existingOwnSidecar(file);
    if (sidecar.isEmpty())
        return DbID();
    // Taken before importVersions runs, because it sets the principal version and empties the
    // preset list as it goes.
    const HID principalBefore = masterVersionHID();
    const MString keywordsBefore = m_importKeywords;
    const QStringList presetsBefore = m_presetList;
    // Nothing of the sidecar stays in memory either when the rows went with the savepoint.
    const auto restore = [&] {
        QMutexLocker<AssetMutex> locker(assetMutex());
        // Clearing the whole list is right only because the import starts with no versions, so
        // whatever is in it came from this sidecar.
        m_versions.clear();
        m_master.setMasterVersionHID(principalBefore);
        m_importKeywords = keywordsBefore;
        m_presetList = presetsBefore;
    };
    DbID result;
    bool imported = false;
    try {
        SXMPMeta meta;
        if (!parseOwnSidecar(sidecar, meta))
            return DbID();
        // Without a readable count nothing is imported. A negative one has the same end: the loop
        // below doesn't run and ownItems stays 0.
        XMP_Int32 count = 0;
        if (!meta.GetProperty_Int(kXMP_NS_MasterFile, "dmf:versionCount", &count))
            count = 0;
        qDebug("Found XMP for %s with %ld versions", qPrintable(file.absoluteFilePath()), long(count));
        // Positions past the array's end hold nothing; a count from outside never makes the loop
        // longer than the array.
        count = std::min(count, meta.CountArrayItems(kXMP_NS_MasterFile, "dmf:versions"));
        // Counted ahead of the import because the first version already needs to know whether it
        // goes into a stack. With three items of which two are the program's own, ownItems is 2
        // and the import is stacked.
        int ownItems = 0;
        for (int n = 1; n <= count; ++n)
            ownItems += isOwnItem(meta, n) ? 1 : 0;
        if (ownItems == 0)
            return DbID();

        // All rows of the import stand or fall together: importVersions returns at the first
        // failure and leaves what it has already written to be undone here.
        SqlSavepoint savepoint(folderID.database(), QStringLiteral("own_sidecar_import"));
        if (!savepoint.isOpen())
            return DbID();
        imported = importVersions(meta, count, ownItems > 1, file, QFileInfo(sidecar), folderID, name, result);
        // end comes first in the expression so that it runs for a failed import as well. The
        // import counts only if the versions were written and the savepoint also closed properly.
        imported = savepoint.end(imported) && imported;
    } catch (const XMP_Error &error) {
        qDebug().noquote() << "ImageMasterAsset::read:  XMP Error: " << error.GetID() << ", " << error.GetErrMsg();
        imported = false;
    } catch (...) {
        // By now unwinding has released any lock importVersions held, so restore can take the
        // asset mutex. Errors other than the toolkit's go on to the caller.
        restore();
        throw;
    }
    if (!imported) {
        restore();
        return DbID();
    }
    // Dropped only after success, since every imported version needs them and a failed import must
    // leave them in place.
    m_importKeywords = MString();
    return result;
}

bool ImageMasterAsset::importVersions(SXMPMeta &meta, int count, bool stacked, const QFileInfo &file,
                                      const QFileInfo &sidecar, const DbID &folderID, const QString &name,
                                      DbID &result)
{
    CatalogTables &tables = CatalogTables::instance();
    const DbIndex db = folderID.database();
    const QString imagePath = file.absoluteFilePath();
    ContainerItem container;
    ExifList *exif = exifAsset().isNull() ? nullptr : exifAsset()->exifList();
    const SidecarImportHooks &hooks = SidecarImportHooks::installed();
    for (int i = 0; i < count; ++i) {
        const int n = i + 1;
        if (!isOwnItem(meta, n))
            continue;
        QString storedName = itemField(meta, n, "versionName");
        // The first version follows the sidecar's present file name, not the stored one:
        // IMG_0001.CR2.xmp gives IMG_0001.CR2, as only the last suffix is cut.
        if (i == 0)
            storedName = sidecar.completeBaseName();
        Settings settings(false);
        if (!importItemSettings(meta, n, settings)) {
            qDebug().noquote() << "Could not read xmp settings " << imagePath;
            return false;
        }
        OptionList *options = mainOptions(settings);
        // The import's keywords are added behind those of the sidecar: "a,b" and "c" become
        // "a,b,c". Duplicates are not removed.
        if (!m_importKeywords.isEmpty()) {
            bool found = false;
            QString keywords = options->getString(QStringLiteral("keywordlist"), 0, found).qstring();
            if (!keywords.isEmpty())
                keywords += u',';
            keywords += m_importKeywords.qstring();
            options->setString(QStringLiteral("keywordlist"), 0, keywords);
        }
        if (exif) {
            options->copyMetaData(exif);
            bool found = false;
            const QString lens = options->getString(QStringLiteral("lens"), 0, found).qstring();
            // The literal text "Lens" is treated like no lens at all. A real lens name goes the
            // other way, into the EXIF list, but only when that has none.
            if (!found || lens == QLatin1String("Lens")) {
                if (hooks.lensFromExif)
                    hooks.lensFromExif(exif, options);
            } else {
                bool haveExifLens = false;
                if (exif->getString(QStringLiteral("TIFFTAG_LENS"), 0, haveExifLens).isEmpty())
                    exif->setString(QStringLiteral("TIFFTAG_LENS"), 0, lens);
            }
        }
        if (!m_presetList.isEmpty()) {
            const QString presetsParent = hooks.presetsParent ? hooks.presetsParent() : QString();
            for (const QString &preset : std::as_const(m_presetList)) {
                if (presetsParent.isEmpty())
                    break;
                Settings loaded(false);
                if (marlet::loadSettings(presetsParent + u'/' + preset + QStringLiteral(".xmp"), &loaded))
                    settings.update(&loaded, false);
            }
            // Emptied after the first own item, so the presets are applied to that version alone.
            m_presetList.clear();
            // The update may have replaced layer 0, so the earlier pointer can't be relied on for
            // the date below.
            options = mainOptions(settings);
        }

        // Two settings rows are filled with the same items, so a version starts out with its
        // current settings equal to its import settings while each can be changed apart from the
        // other.
        const DbID importSettingsID = tables.settingsTable()->addSettings(SettingsTableItem(), db);
        const DbID settingsID = tables.settingsTable()->addSettings(SettingsTableItem(), db);
        if (!importSettingsID.isValid() || !settingsID.isValid())
            return false;
        for (const DbID &id : {settingsID, importSettingsID}) {
            QMultiMap<int, NewSettingsItem> rows;
            settings.toSettingsItems(rows, id, true, nullptr);
            if (!tables.newSettingsTable()->addOrUpdate(rows, db, false))
                return false;
        }
        bool haveDate = false;
        QString date = options->getString(QStringLiteral("Date"), 0, haveDate).qstring();
        if (date.isEmpty())
            date = MModulator::toSQLDate(QDateTime::currentDateTimeUtc()).qstring();
        QString versionName = storedName;
        if (!name.isEmpty()) {
            // With the name IMG_0001.CR2 the first item keeps it whole and the third becomes
            // IMG_0001_v3. The number is the position in the sidecar, so skipped foreign items
            // leave gaps.
            const qsizetype dot = name.lastIndexOf(u'.');
            versionName = i == 0 ? name : (dot < 0 ? name : name.left(dot)) + QStringLiteral("_v") + QString::number(n);
        }
        const DbID versionID = addVersion(settingsID, importSettingsID, versionName, settings, date);
        if (!versionID.isValid()) {
            qDebug().noquote() << "Failed to add version from XMP " << imagePath;
            return false;
        }
        // Runs for the first own item only; later ones find the container's ID set and join it. A
        // stack gets a new open container under the folder, while a single version goes straight
        // into the folder's container.
        if (!container.getID().isValid()) {
            if (stacked) {
                container.setOpen(true);
                container.setParentItemID(folderID);
                if (!tables.containerInfoTable()->addItem(container, db))
                    return false;
                result = container.getID();
            } else {
                container.setID(folderID);
                tables.containerInfoTable()->getItem(container);
                result = versionID;
            }
        }
        ContainerChildItem child;
        child.setID(versionID);
        child.setMaster(getID());
        child.setName(MString(versionName));
        child.setType(kVersionChild);
        if (!tables.containerTable()->addChildItem(container, child, true))
            return false;
        // Locked only now, because addVersion takes the same mutex itself. The first version added
        // becomes the principal one unless the master already has one.
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (!m_master.getMasterVersionHID().isValid())
            m_master.setMasterVersionHID(child.hid());
    }
    return result.isValid();
}

// Fills settings from item 1 and writes nothing to the catalog. settings must not be null. A
// result of 0 means that item 1 is the program's own and its import was attempted; -1 means it
// never got that far or the toolkit threw.
int ImageMasterAsset::readLayerZeroSettings(const QFileInfo &file, Settings *settings)
{
    const QString sidecar = existingOwnSidecar(file);
    if (sidecar.isEmpty()) {
        qDebug().noquote() << "readLayerZeroSettings() - file doesn't exist: "
                           << file.absoluteFilePath() + QStringLiteral(".XMP");
        return -1;
    }
    qDebug().noquote() << "Reading layer zero from " << QFileInfo(sidecar).absoluteFilePath();
    try {
        SXMPMeta meta;
        if (!parseOwnSidecar(sidecar, meta)) {
            qDebug().noquote() << "ImageMasterAsset::readLayerZeroSettings() - problem reading XMP file " << sidecar;
            return -1;
        }
        XMP_Int32 count = 0;
        if (!meta.GetProperty_Int(kXMP_NS_MasterFile, "dmf:versionCount", &count)) {
            qDebug().noquote() << "ImageMasterAsset::readLayerZeroSettings() - bad XMP format "
                               << file.absoluteFilePath();
            return -1;
        }
        qDebug("ImageMasterAsset::readLayerZeroSettings() Found XMP for %s with %ld versions",
               qPrintable(file.absoluteFilePath()), long(count));
        // The count above is only required to exist. Whether there is a first item is decided
        // here, as a missing one has no software text.
        if (!isOwnItem(meta, 1)) {
            qDebug("ImageMasterAsset::readLayerZeroSettings - layer zero doesn't belong to Marlet");
            return -1;
        }
        if (!importItemSettings(meta, 1, *settings))
            qDebug().noquote() << "ImageMasterAsset::readLayerZeroSettings() problem importing XMP file " << sidecar;
        return 0;
    } catch (const XMP_Error &error) {
        qDebug().noquote() << "ImageMasterAsset::readLayerZeroSettings:  XMP Error: " << error.GetID() << ", "
                           << error.GetErrMsg();
        return -1;
    }
}
