// What a version contributes to the metadata browser, and the name of its preview cache file.

#include "VersionAsset.h"

#include "AssetManager.h"
#include "BaseOptionList.h"
#include "BrowseTable.h"
#include "BrowseTableItem.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerChildItem.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "DiskPresence.h"
#include "ImageMasterAsset.h"
#include "MAssert.h"
#include "MetaBrowseAppend.h"
#include "MetaVersionList.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PathAsset.h"
#include "Settings.h"
#include "SettingsAsset.h"

#include <QDebug>
#include <QDir>

#include <tuple>

namespace {

enum class MetaKind { Date, Text };

struct MetaOption {
    int id;
    MetaKind kind;
};

// The browsable values of the main layer, in the order the browser lists them.
constexpr MetaOption kMetaOptions[] = {
    {optionid::Date, MetaKind::Date},
    {optionid::City, MetaKind::Text},
    {optionid::State, MetaKind::Text},
    {optionid::Country, MetaKind::Text},
    {optionid::IntellectualGenre, MetaKind::Text},
    {optionid::Scene, MetaKind::Text},
    {optionid::Location, MetaKind::Text},
    {optionid::TransmissionReference, MetaKind::Text},
    {optionid::Source, MetaKind::Text},
    {optionid::rights, MetaKind::Text},
};

} // namespace

bool VersionAsset::appendMetadata(QHash<QString, MetaVersionList> &browse)
{
    const AssetPtr<SettingsAsset> settings = settingsAsset();
    AutoUser user;
    if (settings.isNull() || settings->waitBlock(user) != 0) {
        qDebug("appendMetadata() Can't validate settings asset");
        return false;
    }
    // The options are read under the settings asset's lock: a writer may be storing them.
    QMutexLocker<AssetMutex> lock(settings->assetMutex());
    const SettingsLayer *main = settings->settings()->mainLayer();
    const OptionList *options = main ? main->options() : nullptr;
    if (!options) {
        qDebug("appendMetadata() The version's settings have no main layer options");
        return false;
    }
    const QList<BrowseTableItem> rows{BrowseTableItem(vti().getID(), DbID(), MString(), false, false, false)};
    MetaVersionSink sink(browse, rows);
    return appendMetadataOf(*options, sink);
}

bool VersionAsset::appendMetadataOf(const BaseOptionList &list, MetaBrowseSink &sink)
{
    for (const MetaOption &option : kMetaOptions) {
        const bool added = option.kind == MetaKind::Date
                               ? metabrowse::appendMetaDate(list, option.id, 0, sink, MString())
                               : metabrowse::appendMetaString(list, option.id, 0, sink, MString(), MString());
        if (!added)
            break;
    }

    // A ";" inside a keyword is a further level of the keyword tree; leading ones would make an
    // empty level.
    const QString keywordPath = list.getMetaName(optionid::keywordlist, 0).qstring() + u';';
    for (const QString &part : list.getString(QStringLiteral("keywordlist")).qstring().split(u',', Qt::SkipEmptyParts)) {
        QString keyword = part.simplified();
        if (QString(keyword).remove(u';').trimmed().isEmpty())
            continue;
        while (keyword.startsWith(u';') || keyword.startsWith(u' '))
            keyword.remove(0, 1);
        sink.insert(keywordPath + keyword, QStringLiteral("KW"));
    }

    // The rating files the version whatever its value (a 0 as the version's mark alone, which the
    // table makes of it: BrowseTable::fileVersions); the colour label and the flag of 0 are not
    // filed (BrowseTable::isUnstoredZero).
    bool filed = true;
    for (const auto &[id, name, type] : {std::tuple{optionid::rating, "rating", "RATING"},
                                         std::tuple{optionid::label, "label", "LABEL"},
                                         std::tuple{optionid::tag, "tag", "TAG"}}) {
        const QString node = list.getMetaName(id, 0).qstring();
        const QString value = QString::number(list.getInt(QString::fromLatin1(name)));
        if (id == optionid::rating || !BrowseTable::isUnstoredZero(node, value, false))
            filed = sink.insert(node + u';' + value, QString::fromLatin1(type));
    }
    return filed;
}

MString VersionAsset::getPreviewFileName(const AssetPtr<PathAsset> &folder)
{
    M_ASSERT(PathAsset::rwLock()->isHeld(),
             "You called getPreviewFileName without holding the s_rwlock for reading or writing");
    M_ASSERT(!folder.isNull() && folder->valid(), "Path invalid in get previewfilename");
    if (imageMaster().isNull())
        return MString();
    // A UUID from the catalog row with nothing after its last "/" would name one file that every
    // such version shares, and each would read, overwrite or delete the others' preview.
    const QString uuid = getUUID().qstring();
    const QString name = uuid.mid(uuid.lastIndexOf(u'/') + 1);
    if (name.isEmpty())
        return MString();
    const QString directory =
        DbManager::instance()->expandFilesystemPath(vti().getID().database(), folder->getPath()).qstring();
    const QString cache = directory + QStringLiteral("/.cache.noindex");
    // A folder that cannot be made is met by whoever writes the file; none is made where a pulled
    // disk was.
    if (!QFileInfo::exists(cache) && diskpresence::mayWrite(cache))
        QDir().mkpath(cache);
    return MString(cache + u'/' + name + QStringLiteral(".prv.noindex"));
}

AssetPtr<ContainerAsset> VersionAsset::previewContainer(ImageMasterAsset &master)
{
    ContainerChildItem principal;
    principal.setHid(master.masterVersionHID());
    if (!principal.hid().isValid() || !CatalogTables::instance().containerTable()->getItemByHid(principal)
        || !principal.parentID().isValid())
        return AssetPtr<ContainerAsset>();
    return AssetPtr<ContainerAsset>(AssetManager::instance().getAsset(principal.parentID(), "", false));
}
