#include "VersionWriterAsset.h"

#include "CacheFileWrite.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ICCManager.h"
#include "ICCTypes.h"
#include "ImageMasterAsset.h"
#include "JpegOutputAsset.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "OriginalThumbAsset.h"
#include "PathAsset.h"
#include "Pipes.h"
#include "PostImageExtraPipeSettings.h"
#include "ResourceManager.h"
#include "SettingsAsset.h"
#include "ThumbTable.h"
#include "ThumbnailCommits.h"
#include "TileStack.h"
#include "VersionAsset.h"
#include "VersionTable.h"
#include "WriterWait.h"

#include <QDebug>

#include <algorithm>

namespace {

const struct VersionWriterMaker {
    VersionWriterMaker()
    {
        VersionChildMakers::installed().versionWriter = [](const AssetPtr<VersionAsset> &version) -> Asset * {
            return new VersionWriterAsset(version);
        };
    }
} s_versionWriterMaker;

// Thumbnails and previews stand for the developed picture: at 75 and 80 (and 4:2:0 chroma below
// 85) the encoder alone moved the mean colour of a colour chart's patches by up to 4 levels. The
// thumbnail, kept in the catalog for every version, is coded in fewer bytes for the same quality:
// its chroma at half resolution, which moves a chart patch's mean by a fifth of a level at most
// (1.50 levels from the develop at most, 1.30 with full chroma) and which the eye does not
// resolve at a thumbnail's size. Both are coded with the preset Huffman tables of their sampling
// (the same pixels): tables of the thumbnail's own saved another 2 % of its bytes but took a
// second pass that cost more than the rest of its encoding, on every version a browse makes.
constexpr JpegEncoding kThumbnailEncoding{90, true, false, true};
constexpr JpegEncoding kPreviewEncoding{90, false, false, true};
constexpr int kLargestThumbnailSide = 512;
constexpr int kSmallestPreviewWidth = 512;

// An output rendering the version at the mip level through the post pipeline: whole, unscaled,
// unsharpened, converted from the pipeline's working space to working space 0.
AssetPtr<JpegOutputAsset> outputOf(const AssetPtr<VersionAsset> &version, int mip, const JpegEncoding &encoding)
{
    auto *settings = new PostImageExtraPipeSettings;
    settings->setWProfile(MString(QString::fromLatin1(kLinearWorkingProfileName)));
    settings->setProfile(ICCManager::workingSpace(0));
    // Both are JPEGs, coded from 8-bit lines: the conversion goes straight into their 8-bit codes
    // (rounded once, as the narrowing of 16-bit samples rounded them), and no 16-bit samples are
    // made only to be narrowed.
    settings->setEightBitOutput(true);
    const AssetPtr<TileStack> stack(new TileStack(PostPipe::instance(), settings, BaseAssetPtr(version.get()), mip, true));
    AssetPtr<JpegOutputAsset> output(new JpegOutputAsset(BaseAssetPtr()));
    output->setQuality(encoding.quality);
    output->setSubsampleChroma(encoding.subsampleChroma);
    output->setOptimizeCoding(encoding.optimizeCoding);
    output->setPresetTables(encoding.presetTables);
    // Versions are written many at once (the previews' flight keeps every worker busy with files
    // of its own): a band's thread beside the output would cost its start, its join and its
    // gathered lines for no preview sooner. The same bytes either way.
    output->setBandsAside(false);
    // The pixels are in the working space, not sRGB: tagged, so that a file manager or another
    // program reading the cache shows their colours right (a profile of about 0.5 KB a file).
    output->setEmbedProfile(true);
    output->setOutputProfilePath(ICCManager::workingSpace(0));
    output->setImage(stack);
    return output;
}

} // namespace

VersionWriterAsset::VersionWriterAsset(const AssetPtr<VersionAsset> &version)
    : IoAsset(BaseAssetPtr(version.get()), writerwait::heavyAllocator())
{
}

VersionWriterAsset::~VersionWriterAsset()
{
    m_previewOutput.clear();
    m_sourceStack.clear();
    m_container.clear();
}

TMResource *VersionWriterAsset::resource() const
{
    TMResource *lane = ResourceManager::cacheWriting();
    return lane ? lane : IoAsset::resource();
}

AssetPtr<VersionAsset> VersionWriterAsset::version() const
{
    return AssetPtr<VersionAsset>(dynamic_cast<VersionAsset *>(parent().asset()));
}

bool VersionWriterAsset::valid()
{
    const BaseAssetPtr version = parent();
    return version.isNull() || !version->getDirty();
}

int VersionWriterAsset::thumbnailMip(int largerSide)
{
    int mip = 0;
    while (mip < 4 && largerSide > kLargestThumbnailSide) {
        ++mip;
        largerSide >>= 1;
    }
    return mip;
}

int VersionWriterAsset::previewMip(const std::function<int(int mip)> &widthAt)
{
    int mip = 2;
    while (mip > 0 && widthAt(mip) < kSmallestPreviewWidth)
        --mip;
    return mip;
}

TMReturnStatus VersionWriterAsset::finish(int error)
{
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (!m_previewOutput.isNull())
            m_previewOutput->setImage(AssetPtr<TileStack>());
        m_previewOutput.clear();
        m_sourceStack.clear();
        m_container.clear();
    }
    if (error == 0)
        touch();
    return complete(error);
}

void VersionWriterAsset::makeOutputs(const AssetPtr<VersionAsset> &version)
{
    if (!m_previewOutput.isNull())
        return;
    const AssetPtr<TileStack> full = version->tileStack(0);
    if (full.isNull())
        THROW_MERROR(QStringLiteral("The version has no tile stack"), 1);
    const QSize size = full->size();
    const int thumbMip = thumbnailMip(std::max(size.width(), size.height()));
    const int mip = previewMip([&version](int level) {
        const AssetPtr<TileStack> stack = version->tileStack(level);
        return stack.isNull() ? 0 : stack->size().width();
    });
    // The thumbnail is the preview's own developed pixels reduced to its level as they are
    // encoded: a develop of its own at the deeper level cost a second pass over the source, which
    // the two outputs read at different paces, and little less than the preview's again. A
    // preview at the thumbnail's level is the thumbnail itself, so it is coded as thumbnails are
    // (a small source's preview is no bigger than its thumbnail).
    m_thumbShift = std::max(thumbMip - mip, 0);
    m_sourceStack = mip == 0 ? full : version->tileStack(mip);
    m_previewOutput = outputOf(version, mip, m_thumbShift == 0 ? kThumbnailEncoding : kPreviewEncoding);
    m_previewOutput->setReducedCopy(m_thumbShift, kThumbnailEncoding);
}

void VersionWriterAsset::writePreviewFile(const AssetPtr<VersionAsset> &version)
{
    if (m_previewOutput->size() == 0)
        return;
    const AssetPtr<PathAsset> folder = m_container->pathAsset();
    PathReadLocker pathRead(PathAsset::rwLock());
    if (folder.isNull() || !folder->valid())
        return;
    const QString path = version->getPreviewFileName(folder).qstring();
    if (path.isEmpty())
        return;
    // The output's own buffer, not a copy of it (a preview's hundreds of kilobytes): it lives
    // until the writer finishes, and the file write only reads it.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(m_previewOutput->data()),
                                                     qsizetype(m_previewOutput->size()));
    QString error;
    if (!cachefile::write(path, bytes, error))
        qWarning().noquote() << QStringLiteral("The preview file %1 was not written: %2").arg(path, error);
}

bool VersionWriterAsset::storeThumbnail(const AssetPtr<VersionAsset> &version, ImageMasterAsset &master)
{
    QByteArray bytes;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (m_previewOutput->size() == 0)
            return false;
        bytes = m_thumbShift == 0
                    ? QByteArray(reinterpret_cast<const char *>(m_previewOutput->data()), qsizetype(m_previewOutput->size()))
                    : m_previewOutput->reducedCopy();
    }
    if (bytes.isEmpty()) {
        qDebug() << "VersionWriterAsset: the thumbnail of" << version->getID() << "was not encoded";
        return false;
    }
    const ThumbTable::ThumbTableData thumb(bytes);
    CatalogTables &tables = CatalogTables::instance();
    ThumbTable &thumbs = *tables.thumbTable();
    const DbID versionID = version->getID();
    const DbID thumbID = version->getThumbID();
    DbID added;
    // The statements of one thumbnail: the version's own row takes the new bytes in place, or a
    // new row takes them, named by the version's row, and the row it replaces goes.
    const auto write = [&]() {
        if (thumbID.isValid() && thumbs.updateThumb(thumbID, thumb))
            return true;
        if (thumbID.isValid())
            qDebug() << "VersionWriterAsset: the thumbnail" << thumbID << "was not replaced; a new row takes it";
        added = thumbs.addThumb(thumb, versionID.database());
        if (!added.isValid()) {
            qDebug() << "VersionWriterAsset: no thumbnail row for" << versionID;
            return false;
        }
        // The thumbnail's column alone: a rating or label another thread stored meanwhile stays.
        if (!tables.versionTable()->setThumbID(versionID, added)) {
            qDebug() << "VersionWriterAsset: the version row of" << versionID << "does not name its new thumbnail";
            return false;
        }
        // Gone or flagged rows are no live row: nothing to delete, and a flagged one waits for
        // the purge.
        if (thumbID.isValid())
            thumbs.removeThumb(thumbID);
        return true;
    };
    // With the master's quick thumbnail let go in the same transaction, once every version of
    // the master has its own; the transaction is shared with the other writers storing
    // thumbnails on the catalog at the same time.
    const AssetPtr<OriginalThumbAsset> quick(master.getEThumb().isValid() ? master.originalThumbAsset() : BaseAssetPtr());
    OriginalThumbAsset::Superseding superseding;
    ThumbnailCommits::Work work;
    if (!quick.isNull()) {
        work.statements = [&] { return quick->supersede(master, write, superseding); };
        work.settle = [&](bool committed) { quick->settle(master, superseding, committed); };
    } else {
        work.statements = write;
    }
    const bool stored = ThumbnailCommits::instance().commit(versionID.database(), work);
    // Either lock was taken elsewhere: the quick thumbnail is let go on its own, its locks
    // waited for before the catalog.
    if (stored && !quick.isNull() && !superseding.tried)
        quick->dropIfSuperseded(master);
    // The version's row in memory names the new row once it is committed; a rollback leaves the
    // catalog and the version's row as they were.
    if (stored && added.isValid())
        version->setThumbID(added);
    return stored;
}

TMReturnStatus VersionWriterAsset::run()
{
    assertWorker();
    if (wokeOn() && wokeError() != 0)
        return finish(wokeError());
    m_doOver.store(false, std::memory_order_release);
    AutoUser user;
    AssetPtr<VersionAsset> version;
    AssetPtr<ImageMasterAsset> master;
    if (!writerwait::awaitVersionAndMaster(parent(), user, version, master))
        return finish(1);
    if (!master->fileExists()) {
        qDebug() << "VersionWriterAsset: the image of" << version->getID() << "is gone";
        return finish(1);
    }
    const AssetPtr<PathAsset> masterFolder = master->pathAsset();
    if (masterFolder.isNull())
        return finish(1);
    writerwait::awaitValid(masterFolder.get(), user);

    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    if (settings.isNull()) {
        qDebug("No Sa!!!");
    } else {
        writerwait::awaitValid(settings.get(), user);
        try {
            QMutexLocker<AssetMutex> settingsLock(settings->assetMutex());
            if (settings->getDirty() && !settings->write())
                qDebug() << "VersionWriterAsset: the settings of" << version->getID() << "were not written";
        } catch (const MError &error) {
            qDebug() << "VersionWriterAsset: the settings of" << version->getID() << "were not written:"
                     << error.errorMessage();
        }
    }

    if (m_container.isNull()) {
        m_container = VersionAsset::previewContainer(*master.get());
        if (m_container.isNull()) {
            qDebug() << "VersionWriterAsset: no folder for" << version->getID();
            return finish(1);
        }
    }
    writerwait::awaitValid(m_container.get(), user);
    if (m_container->isStack()) {
        const AssetPtr<ContainerAsset> folder = m_container->parentContainer();
        if (folder.isNull())
            return finish(1);
        m_container = folder;
        writerwait::awaitValid(m_container.get(), user);
    }
    const AssetPtr<PathAsset> containerFolder = m_container->pathAsset();
    if (containerFolder.isNull())
        return finish(1);
    writerwait::awaitValid(containerFolder.get(), user);

    try {
        makeOutputs(version);
    } catch (const MError &error) {
        qDebug() << "VersionWriterAsset: the outputs of" << version->getID() << "were not made:" << error.errorMessage();
        return finish(int(error.type()));
    }
    writerwait::awaitValid(m_previewOutput.get(), user);

    writePreviewFile(version);
    // A thumbnail the catalog did not take (a statement refused, the catalog unwritable) is a
    // failed write: the version stays dirty, so the next write stores it again, and the views
    // are not told of a thumbnail that is not there; the master's quick one still serves it.
    bool stored = false;
    try {
        stored = storeThumbnail(version, *master.get());
    } catch (const MError &error) {
        qDebug() << "VersionWriterAsset: the thumbnail of" << version->getID() << "was not stored:" << error.errorMessage();
        return finish(int(error.type()));
    }
    if (!stored) {
        qDebug() << "VersionWriterAsset: the thumbnail of" << version->getID() << "was not stored; the next write tries again";
        return finish(kThumbnailNotStored);
    }
    version->invalidateThumb(VersionAsset::VersionWritten);
    {
        // A change during the write asked for a do-over: the version stays dirty and the
        // requestor runs the writer again.
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (!m_doOver.load(std::memory_order_acquire))
            version->setDirty(false);
    }
    return finish(0);
}
