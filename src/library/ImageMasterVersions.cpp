// The Version rows an image master writes: the user's new versions, the versions a folder import
// finds, and those read back from the file's own sidecar.

#include "ImageMasterAsset.h"

#include "AssetManager.h"
#include "CatalogTables.h"
#include "MUuid.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"
#include "VersionTable.h"
#include "VersionTableItem.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {

MString newUuidText()
{
    return MString(MUuid::createUuid().toString(QUuid::WithBraces));
}

// Rating, label and tag from the option list of layer 0; 0 when absent.
void takeSortFields(const Settings &settings, VersionTableItem &row)
{
    // Without a layer 0 or an option list the row keeps the values it came with. Otherwise all
    // three are set, so the row agrees with the settings it is stored beside.
    const SettingsLayer *layer = settings.layerByID(0);
    const OptionList *options = layer ? layer->options() : nullptr;
    if (!options)
        return;
    bool found = false;
    row.setRating(options->contains(optionid::rating, 0) ? options->getInt(optionid::rating, 0, found) : 0);
    row.setLabel(options->contains(optionid::label, 0) ? options->getInt(optionid::label, 0, found) : 0);
    row.setTag(options->contains(optionid::tag, 0) ? options->getInt(optionid::tag, 0, found) : 0);
}

} // namespace

// Takes no lock and doesn't list the new version: callers hold the asset mutex and record the ID
// themselves. A UUID already in the row is kept, which the name-taking addVersion needs because it
// may use the same text as the name.
DbID ImageMasterAsset::insertVersion(VersionTableItem &row)
{
    row.setMasterID(getID());
    if (row.getUUID().isEmpty())
        row.setUUID(newUuidText());
    if (!CatalogTables::instance().versionTable()->addItem(row, database())) {
        qDebug() << "Failed to create version for master: " << getID();
        return DbID();
    }
    return row.getID();
}

DbID ImageMasterAsset::createVersion(const DbID &settingsID, const DbID &importSettingsID)
{
    // Naming and inserting under one hold, so two calls never pick the same number.
    QMutexLocker<AssetMutex> locker(assetMutex());
    const QString file = fileName().qstring();
    QString name = file;
    // Versions made here are not in m_versions yet, so they are counted separately; otherwise two
    // calls in a row would choose the same name.
    const QList<DbID> known = m_versions + m_createdUnlisted;
    if (!known.isEmpty()) {
        // Only a number at the very end counts: IMG_0001_v5 matches, IMG_0001.CR2 and
        // IMG_0001_v2.CR2 don't.
        static const QRegularExpression numbered(QStringLiteral("_v([0-9]+)$"));
        VersionTable &table = *CatalogTables::instance().versionTable();
        qint64 largest = 0;
        for (const DbID &id : known) {
            VersionTableItem version;
            version.setID(id);
            if (!table.getItem(version))
                continue;
            const QRegularExpressionMatch match = numbered.match(version.getName().qstring());
            if (match.hasMatch())
                largest = std::max(largest, match.captured(1).toLongLong());
        }
        // When no name carries a number, the count of versions stands in: one version named
        // IMG_0001.CR2 leads to IMG_0001_v2. With _v2 and _v5 present the next is _v6, so a gap is
        // not filled.
        if (largest == 0)
            largest = known.size();
        const qsizetype dot = file.lastIndexOf(u'.');
        name = (dot < 0 ? file : file.left(dot)) + QStringLiteral("_v") + QString::number(largest + 1);
    }
    VersionTableItem row;
    row.setName(MString(name));
    row.setSettingsID(settingsID);
    row.setImportSettingsID(importSettingsID);
    const DbID id = insertVersion(row);
    if (id.isValid())
        m_createdUnlisted.append(id);
    return id;
}

DbID ImageMasterAsset::addVersion(const DbID &settingsID, const DbID &importSettingsID, const QFileInfo &file,
                                  const Settings &settings, const QString &date)
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    const QString fileName = file.fileName();
    QString name = fileName;
    if (!m_versions.isEmpty()) {
        const qsizetype dot = fileName.indexOf(u'.');
        const QString number = QStringLiteral("_v") + QString::number(m_versions.size() + 1);
        name = dot < 0 ? fileName + number : fileName.left(dot) + number + fileName.mid(dot);
    }
    VersionTableItem row;
    row.setName(MString(name));
    row.setSettingsID(settingsID);
    row.setImportSettingsID(importSettingsID);
    row.setDate(MString(date));
    takeSortFields(settings, row);
    const DbID id = insertVersion(row);
    // Listed only once its row exists, so a failed insert doesn't shift the number of the next
    // version.
    if (id.isValid())
        m_versions.append(id);
    return id;
}

// Takes the name as given, with no numbering; importVersions has already worked it out. It must be
// called without relying on the name being unique.
DbID ImageMasterAsset::addVersion(const DbID &settingsID, const DbID &importSettingsID, const QString &name,
                                  const Settings &settings, const QString &date)
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    VersionTableItem row;
    row.setSettingsID(settingsID);
    row.setImportSettingsID(importSettingsID);
    row.setDate(MString(date));
    takeSortFields(settings, row);
    // Made here rather than left to insertVersion, because a version without a name is called by
    // its UUID.
    const MString uuid = newUuidText();
    row.setUUID(uuid);
    row.setName(name.isEmpty() ? uuid : MString(name));
    const DbID id = insertVersion(row);
    if (id.isValid())
        m_versions.append(id);
    return id;
}

// Returns a null asset when the master or the settings have no valid ID, or when the row can't be
// added.
AssetPtr<VersionAsset> ImageMasterAsset::newVersion(const AssetPtr<SettingsAsset> &settings)
{
    // Declared outside the block so that the ID outlives the lock.
    DbID id;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (!m_master.getID().isValid() || settings.isNull() || !settings->getID().isValid())
            return AssetPtr<VersionAsset>();
        VersionTableItem row;
        row.setMasterID(getID());
        row.setSettingsID(settings->getID());
        if (!CatalogTables::instance().versionTable()->addItem(row, database())) {
            qDebug() << "Failed to create version for master: " << getID();
            return AssetPtr<VersionAsset>();
        }
        id = row.getID();
    }
    // The version asset is looked up outside the mutex: making it reaches back into this master.
    const BaseAssetPtr version = AssetManager::instance().getAsset(id, "", false);
    // The cast gives null if the asset found is not a version, so callers need to test the result
    // even after a successful insert.
    return AssetPtr<VersionAsset>(dynamic_cast<VersionAsset *>(version.asset()));
}
