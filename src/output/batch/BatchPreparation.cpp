// Preparation of a batch item, the first phase of its batch asset: once the version and what it
// depends on are loaded, every output gets its folder and its file name, copies their job name,
// and the tile stack to render from is chosen.

#include "BatchAsset.h"

#include "BatchItem.h"
#include "DbManager.h"
#include "Globals.h"
#include "CameraReaderAsset.h"
#include "ExifAsset.h"
#include "ImageMasterAsset.h"
#include "MAssert.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "ProxyVersionAsset.h"
#include "Rename.h"
#include "SettingsAsset.h"
#include "TMMangler.h"
#include "TMWaitList.h"
#include "TileStack.h"

#include <algorithm>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

bool endsWithSeparator(const QString &path)
{
    return path.endsWith(u'/') || path.endsWith(u'\\');
}

QString withSeparator(const QString &path)
{
    return endsWithSeparator(path) ? path : path + u'/';
}

struct Ending {
    const char *from;
    const char *to;
};

// The template with an ending that is one of the kept ones unchanged, a replaced ending swapped
// whole, or else the appended token.
QString completeEnding(const QString &rename, std::initializer_list<const char *> kept,
                       std::initializer_list<Ending> replaced, const char *appended)
{
    for (const char *ending : kept) {
        if (rename.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return rename;
    }
    for (const Ending &ending : replaced) {
        const QLatin1String from(ending.from);
        if (rename.endsWith(from, Qt::CaseInsensitive))
            return rename.left(rename.size() - from.size()) + QLatin1String(ending.to);
    }
    return rename + QLatin1String(appended);
}

} // namespace

QString BatchAsset::completedRenameTemplate(int type, int fileFormat, const QString &rename)
{
    if (type == OutputFormat::Copy) {
        if (rename.isEmpty())
            return QStringLiteral("[ofullname]");
        return completeEnding(rename, {"[oext]", "[>oext]", "[<oext]", "[ofullname]", "[>ofullname]", "[<ofullname]"},
                              {{"[>ext]", "[>oext]"}, {"[<ext]", "[<oext]"}, {"[ext]", "[oext]"}}, "[oext]");
    }
    if ((type == OutputFormat::File || type == OutputFormat::Gallery) && fileFormat != OutputFormat::Preview) {
        if (rename.isEmpty())
            return QStringLiteral("[vname][ext]");
        return completeEnding(rename, {"[ext]", "[>ext]", "[<ext]"},
                              {{"[>oext]", "[>ext]"}, {"[<oext]", "[<ext]"}, {"[oext]", "[ext]"}}, "[ext]");
    }
    return rename;
}

QSize BatchAsset::neededSize(int type, int mipQuality, const std::function<QSize(int mip)> &mipSize)
{
    if (type == OutputFormat::Copy || type == OutputFormat::Exif)
        return QSize(0, 0);
    return mipSize(mipQuality != 0 ? 1 : 0);
}

QSize BatchAsset::widerNeed(const QSize &kept, const QSize &size)
{
    return size.width() > kept.width() ? size : kept;
}

int BatchAsset::chooseMip(const QSize &needed, const std::function<QSize(int mip)> &mipSize)
{
    int mip = 4;
    while (mip > 0) {
        const QSize size = mipSize(mip);
        const bool tooSmall = size.width() < needed.width()
                              || (size.width() >= needed.width() && size.height() < needed.height());
        if (!tooSmall)
            break;
        --mip;
    }
    return mip;
}

namespace {

// Queues the asset when it is neither valid nor being made, lending it the calling task's
// priority as a wait would, and waits for nothing: a later wait for it finds it made or on its way.
void startLoad(const BaseAssetPtr &asset)
{
    if (!asset)
        return;
    TMWaitList *list = asset->waitList();
    list->lock()->lock();
    const bool wanted = !asset->valid();
    if (wanted)
        TMMangler::instance().lendPriority(list);
    list->lock()->unlock();
    if (wanted)
        asset->waitRedispatch()->lock()->unlock();
}

// Whether one of the item's outputs is a preview, which the version's own writer makes.
bool hasPreviewOutput(const BatchItem &item)
{
    for (const OutputFormat *output : item.m_outputs) {
        if (output->getType() == OutputFormat::File
            && static_cast<const FileOutputFormat *>(output)->m_fileFormat == OutputFormat::Preview)
            return true;
    }
    return false;
}

} // namespace

bool BatchAsset::previewsOnly() const
{
    if (!m_item || m_item->m_outputs.isEmpty())
        return false;
    for (const OutputFormat *output : std::as_const(m_item->m_outputs)) {
        if (output->getType() != OutputFormat::File
            || static_cast<const FileOutputFormat *>(output)->m_fileFormat != OutputFormat::Preview)
            return false;
    }
    return true;
}

bool BatchAsset::needsProxySettings() const
{
    if (!previewsOnly())
        return true;
    return std::any_of(m_item->m_outputs.cbegin(), m_item->m_outputs.cend(), [](const OutputFormat *output) {
        return !static_cast<const FileOutputFormat *>(output)->m_presets.isEmpty();
    });
}

TMReturnStatus BatchAsset::doInit()
{
    m_presetsApplied = false;
    if (m_version.isNull()) {
        qDebug() << "BatchAsset::doInit() - No version set";
        return completeWith(1);
    }
    AutoUser user;
    if (!awaitVersion(user, true))
        return completeWith(1);
    const AssetPtr<ImageMasterAsset> master = m_version->imageMaster();

    // The raw data is computed at this asset's priority less one, ahead of the rendering.
    if (m_rawData.isNull()) {
        m_rawData = master->rawDataAsset();
        if (!m_rawData.isNull())
            m_rawData->addDependent(this, -1);
    }

    Rename *renamer = globals ? globals->getRenamer() : nullptr;
    if (!renamer) {
        qDebug() << "BatchAsset::doInit() - no renamer";
        return completeWith(1);
    }
    // One session names every output of the item, so the counters move once per item and the
    // names of items prepared side by side do not interleave.
    QSize needed(0, 0);
    renamer->sessionStart(false);
    try {
        for (int index = 0; index < m_item->m_outputs.size(); ++index)
            prepareOutput(m_item->m_outputs[index], index, needed);
    } catch (...) {
        renamer->sessionEnd();
        throw;
    }
    // Names whose numbers the counters' file does not hold would be given again after the next
    // start, and an output allowed to overwrite would then replace this item's files.
    if (QString failure; !renamer->sessionEnd(&failure)) {
        noteFailure(master->filePathName().qstring()
                    + QStringLiteral(": the rename counters could not be written (%1); the item was not output").arg(failure));
        return completeWith(1);
    }

    // A preview is rendered from the real version's own stacks by its writer: the item renders
    // nothing of its proxy.
    const auto mipSize = [&master](int mip) { return master->mipSize(mip); };
    if (!previewsOnly())
        m_tileStack = m_version->tileStack(chooseMip(needed, mipSize));
    m_currentOutput = 0;
    m_state.store(Processing, std::memory_order_release);

    TMWaitList *own = waitList();
    own->lock()->lock();
    own->setError(0);
    return TMReturnStatus(TmTask::Requeue, own);
}

bool BatchAsset::awaitVersion(AutoUser &user, bool withMetadata)
{
    // Everything the item waits for below is asked for at once, at the item's priority, so that
    // the loads queue side by side rather than one after the other's wake-up: each wait is a trip
    // through a queue (the IO thread's, behind an import's batches and the other items' loads)
    // and back to a worker, and taken in turn they were five before the item's first pixel.
    // An item of previews alone renders nothing of its proxy and names no file (the real
    // version's writer does both): its proxy's settings, a load of every settings row of the
    // version on a catalog reader, are not asked for unless an output's presets are to be merged
    // into them, and the metadata, which the decode reads, is asked for early but not waited for.
    const bool previews = previewsOnly();
    const bool settings = needsProxySettings();
    const AssetPtr<ImageMasterAsset> loading = m_version->imageMaster();
    startLoad(BaseAssetPtr(m_version.get()));
    if (settings)
        startLoad(BaseAssetPtr(m_version->settingsAsset().get()));
    if (!loading.isNull()) {
        startLoad(BaseAssetPtr(loading.get()));
        startLoad(BaseAssetPtr(loading->pathAsset().get()));
        startLoad(BaseAssetPtr(loading->cameraReaderAsset().get()));
        if (withMetadata)
            startLoad(BaseAssetPtr(loading->exifAsset().get()));
    }
    // A preview is the real version's writer's, which waits for that version's row and settings
    // before it starts the decode: asked for now, they load while this item waits for its own.
    // Looked up once for the item and held while it lasts: a run comes here again after every
    // wait, and each lookup was a catalog read on a processing worker (the version's id checked
    // live), waiting whenever the catalog's writer held it.
    if (!m_previewVersionAsked && m_item && m_item->m_versionId.isValid() && hasPreviewOutput(*m_item)) {
        m_previewVersionAsked = true;
        m_previewVersion = versionById(m_item->m_versionId);
        if (!m_previewVersion.isNull()) {
            startLoad(BaseAssetPtr(m_previewVersion.get()));
            startLoad(BaseAssetPtr(m_previewVersion->settingsAsset().get()));
        }
    }
    if (!await(BaseAssetPtr(m_version.get()), user))
        return false;
    const AssetPtr<ImageMasterAsset> master = m_version->imageMaster();
    return await(BaseAssetPtr(master.get()), user) && await(BaseAssetPtr(master->pathAsset().get()), user)
           && await(BaseAssetPtr(master->cameraReaderAsset().get()), user)
           && (!settings || await(BaseAssetPtr(m_version->settingsAsset().get()), user))
           && (!withMetadata || previews || await(BaseAssetPtr(master->exifAsset().get()), user));
}

void BatchAsset::prepareOutput(OutputFormat *output, int index, QSize &needed)
{
    Rename *renamer = globals->getRenamer();
    const AssetPtr<ImageMasterAsset> master = m_version->imageMaster();
    const AssetPtr<VersionAsset> version(m_version.get());
    if (index == 0 && m_item->m_relativeDst)
        makeRelativeDestination(output, index);
    m_item->m_dstDir = MString(withSeparator(m_item->m_dstDir.qstring()));
    if (!output->m_subDir.isEmpty())
        output->m_subDir = MString(renamer->generateDirname(master, version, m_item, index, std::nullopt));
    output->m_subDir = MString(withSeparator(m_item->m_dstDir.qstring() + output->m_subDir.qstring()));

    output->m_rename = MString(completedRenameTemplate(output->getType(), output->m_fileFormat, output->m_rename.qstring()));
    // A preview's file is named by the version's writer, and an item of previews alone reads
    // neither its proxy's settings nor the metadata the renamer's tokens take: its output keeps
    // the template's own text ("preview", no tokens) as its name.
    if (!previewsOnly())
        output->m_rename = MString(renamer->generateFilename(master, version, m_item, index, std::nullopt));
    if (index == 0)
        m_item->m_fileName = output->m_rename;
    if (auto *copy = dynamic_cast<CopyOutputFormat *>(output))
        copy->m_importSettings.JobName = m_item->m_jobName.qstring();

    const QSize size = neededSize(output->getType(), output->m_mipQuality,
                                  [&master](int mip) { return master->mipSize(mip); });
    needed = widerNeed(needed, size);
}

void BatchAsset::makeRelativeDestination(OutputFormat *output, int index)
{
    Rename *renamer = globals->getRenamer();
    const AssetPtr<ImageMasterAsset> master = m_version->imageMaster();
    MString folder;
    {
        PathReadLocker read(PathAsset::rwLock());
        folder = master->pathAsset()->getPath();
    }
    QString imageFolder = DbManager::instance()->expandFilesystemPath(master->id().database(), folder).qstring();
    imageFolder = withSeparator(imageFolder);
    // The folder-name generation reads its template from the output's sub-folder field.
    const MString subDir = output->m_subDir;
    output->m_subDir = m_item->m_dstDir;
    const QString generated =
        renamer->generateDirname(master, AssetPtr<VersionAsset>(m_version.get()), m_item, index, std::nullopt);
    output->m_subDir = subDir;
    QString destination = QDir(imageFolder + generated).absolutePath();
    while (destination.size() > 1 && endsWithSeparator(destination))
        destination.chop(1);
    m_item->m_dstDir = MString(destination);
}
