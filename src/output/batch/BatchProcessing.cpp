// Processing of a batch item, the second phase of its batch asset: the outputs one after another
// in list order. A rendered output becomes an output asset over the proxy's stack (or a post
// stack of its own when it is scaled, converted or sharpened) and the run ends until its file is
// written; the next run finishes that output (viewer, gallery) and moves on. Presets of an output
// are merged into the proxy's settings and pushed between runs, and dropped again before the
// next output.

#include "BatchAsset.h"

#include "BatchItem.h"
#include "CameraReaderAsset.h"
#include "ExifAsset.h"
#include "FileUtils.h"
#include "ICCTypes.h"
#include "ImageMasterAsset.h"
#include "JpegFileSave.h"
#include "JpegOutputAsset.h"
#include "JpegRenderer.h"
#include "MImage.h"
#include "OptionList.h"
#include "PathAsset.h"
#include "Pipes.h"
#include "PostImageExtraPipeSettings.h"
#include "PresetsHome.h"
#include "ProxyVersionAsset.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "TMWaitList.h"
#include "TiffOutputAsset.h"
#include "TileStack.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <tiffio.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// One viewer launch at a time, over all batch assets.
std::mutex externalAppLock;

std::mutex g_galleryWriterMutex;
BatchAsset::GalleryWriter g_galleryWriter;

// Larger preset files are no presets; reading them whole would only cost memory.
constexpr qint64 kMaxPresetBytes = 16 * 1024 * 1024;

QString folderWithSeparator(const QString &path)
{
    return path.isEmpty() || path.endsWith(u'/') || path.endsWith(u'\\') ? path : path + u'/';
}

// The written TIFF as a 16-bit image of three channels (8-bit samples scaled up); null when it
// cannot be read.
MImage *loadTiffImage(const QString &path)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return nullptr;
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    MImage *image = nullptr;
    if (width > 0 && height > 0 && width <= 65535 && height <= 65535) {
        std::unique_ptr<uint32_t[]> raster(new (std::nothrow) uint32_t[std::size_t(width) * height]);
        if (raster && TIFFReadRGBAImageOriented(tiff, width, height, raster.get(), ORIENTATION_TOPLEFT, 0)) {
            image = new MImage(1, int(width), int(height), 3, 2, false, 16);
            for (uint32_t y = 0; y < height; ++y) {
                uint16_t *row = image->scanLine16(int(y));
                const uint32_t *in = raster.get() + std::size_t(y) * width;
                for (uint32_t x = 0; x < width; ++x) {
                    row[3 * x] = uint16_t(TIFFGetR(in[x]) * 257);
                    row[3 * x + 1] = uint16_t(TIFFGetG(in[x]) * 257);
                    row[3 * x + 2] = uint16_t(TIFFGetB(in[x]) * 257);
                }
            }
        }
    }
    TIFFClose(tiff);
    return image;
}

// A copy of the image fitted inside the box with its aspect ratio, saved as a JPEG; false when
// the copy was wanted and not written, with the reason (the system's, for a file) in error.
bool saveFitted(const MImage &image, QSize box, const QString &folder, const QString &name, int quality, QString &error)
{
    if (box.width() <= 0 || box.height() <= 0 || image.width() <= 0 || image.height() <= 0)
        return true;
    const double ratio = double(image.width()) / double(image.height());
    int w = box.width();
    int h = box.height();
    if (h * ratio > w)
        h = int(w / ratio);
    w = int(h * ratio);
    if (w < 1 || h < 1)
        return true;
    MImage fitted(1, w, h, 3, 2, image.planer(), 16);
    QRect whole;
    checkAndCreate(MString(folder));
    if (!fitted.scale(&image, whole)) {
        error = QStringLiteral("the image could not be scaled");
        return false;
    }
    if (!saveJpegFile(fitted, folder + name, quality, error)) {
        qDebug().noquote() << QStringLiteral("Gallery: %1 was not written: %2").arg(folder + name, error);
        return false;
    }
    return true;
}

} // namespace

// --- rules -----------------------------------------------------------------------------------

double BatchAsset::outputScale(int scaleMode, const QSize &stack, const QSize &target, int autorotate, bool dontEnlarge)
{
    if (scaleMode != 1 && scaleMode != 2)
        return 1.0;
    double sw = stack.width();
    double sh = stack.height();
    if (sw <= 0 || sh <= 0)
        return 1.0;
    if (scaleMode == 1 && (autorotate & 1))
        std::swap(sw, sh);
    // The long side goes to the long limit and the short side to the short one, however the
    // picture stands (the target's first side is the long one).
    if (scaleMode == 2 && sh > sw)
        std::swap(sw, sh);
    const bool limitsWidth = target.width() > 0;
    const bool limitsHeight = target.height() > 0;
    if (!limitsWidth && !limitsHeight)
        return 1.0;
    double scale = 0;
    if (limitsWidth && limitsHeight)
        scale = std::min(target.width() / sw, target.height() / sh);
    else
        scale = limitsWidth ? target.width() / sw : target.height() / sh;
    if (dontEnlarge && scale > 1.0)
        scale = 1.0;
    return scale;
}

bool BatchAsset::needsPostStack(double scale, const FileOutputFormat &output)
{
    return scale != 1.0 || !output.m_outputProfilePath.isEmpty() || output.m_outputSharpOn;
}

QStringList BatchAsset::viewerArguments(const QString &argumentTemplate, const QString &file)
{
    const QString native = QDir::toNativeSeparators(file);
    QStringList arguments = QProcess::splitCommand(argumentTemplate);
    for (QString &argument : arguments)
        argument.replace(QLatin1String("%1"), native);
    return arguments;
}

void BatchAsset::setGalleryWriter(GalleryWriter writer)
{
    std::lock_guard<std::mutex> lock(g_galleryWriterMutex);
    g_galleryWriter = std::move(writer);
}

// --- the run ---------------------------------------------------------------------------------

TMReturnStatus BatchAsset::doProcessing()
{
    AutoUser user;
    if (!awaitVersion(user, false))
        return completeWith(1);
    const AssetPtr<ImageMasterAsset> master = m_version->imageMaster();
    // The source of copies: the original as the master's folder names it now.
    const QString original = master->filePathName().qstring();
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();

    // The output or version writer the last run waited for is done: finish that output.
    if (!m_output.isNull()) {
        if (!await(m_output, user))
            return completeWith(1);
        completeOutput(master, user);
        m_postStack.clear();
        m_output.clear();
        ++m_currentOutput;
        doClearSettings();
    } else if (!m_versionWriter.isNull()) {
        if (!await(m_versionWriter, user))
            return versionWriterFailed();
        m_versionWriter.clear();
        ++m_currentOutput;
        doClearSettings();
    }

    // An item of previews alone has not loaded its proxy's settings, and a preview takes none of
    // these options (its writer renders the real version).
    RenderOptions options;
    if (!previewsOnly()) {
        QMutexLocker<AssetMutex> locker(settings->assetMutex());
        options = renderOptions(settings->settings());
    }
    const int autorotate = options.autorotate;
    const int colorMode = options.colorMode;

    const int count = int(m_item->m_outputs.size());
    for (;;) {
        if (m_currentOutput >= count)
            return finishItem();
        if (m_currentOutput == count - 1)
            m_reportAlmostDone.store(true, std::memory_order_release);
        OutputFormat *output = m_item->m_outputs[m_currentOutput];
        const int type = output->getType();
        if (type != OutputFormat::Copy && m_item->m_masterVersionAdded) {
            // Queued only so that its master's original is copied.
            ++m_currentOutput;
            doClearSettings();
            continue;
        }
        if (type == OutputFormat::File || type == OutputFormat::Gallery) {
            renderOutput(*static_cast<FileOutputFormat *>(output), autorotate, colorMode, master);
        } else if (type == OutputFormat::Copy) {
            copyOutput(*static_cast<CopyOutputFormat *>(output), original, master);
            ++m_currentOutput;
            doClearSettings();
            continue;
        } else if (type == OutputFormat::Exif) {
            outputNotMade(QStringLiteral("Metadata export is not supported"));
        }
        if (!m_output.isNull()) {
            // The run ends until the file is written; the next run finishes the output.
            if (!await(m_output, user))
                return completeWith(1);
            return TMReturnStatus(TmTask::Requeue, nullptr);
        }
        if (!m_versionWriter.isNull()) {
            if (!await(m_versionWriter, user))
                return versionWriterFailed();
            m_versionWriter.clear();
        }
        ++m_currentOutput;
        doClearSettings();
    }
}

TMReturnStatus BatchAsset::versionWriterFailed()
{
    // The version's records or thumbnail were not stored: the item failed, so that a queue of
    // previews keeps its row for the next start instead of counting the version as written.
    if (m_item)
        m_item->m_failed = true;
    m_versionWriter.clear();
    return completeWith(1);
}

void BatchAsset::outputNotMade(const QString &why)
{
    qDebug().noquote() << QStringLiteral("BatchAsset: %1 (item of %2, output %3)").arg(why, queueName()).arg(m_currentOutput + 1);
    const AssetPtr<ImageMasterAsset> master = m_version.isNull() ? AssetPtr<ImageMasterAsset>() : m_version->imageMaster();
    noteFailure((master.isNull() ? queueName() : master->filePathName().qstring()) + QStringLiteral(": ") + why);
    m_outputNotMade = true;
}

void BatchAsset::completeOutput(const AssetPtr<ImageMasterAsset> &master, AutoUser &user)
{
    OutputFormat *output = m_item->m_outputs[m_currentOutput];
    const bool gallery = output->getType() == OutputFormat::Gallery;
    // The gallery page needs the metadata; waiting for it ends the run and this step is entered
    // again, so the wait comes before anything that must happen once.
    const bool metadata = gallery && await(BaseAssetPtr(master->exifAsset().get()), user);
    auto *written = static_cast<OutputAsset *>(m_output.asset());
    const QString file = written->filename().qstring();
    // A JPEG master whose stream ended early decoded with the rest of its picture grey: a
    // preview may show that, an output is no picture of it. The file written is not kept.
    if (JpegRenderer::masterEndedEarly(master->filePathName().qstring())) {
        if (QFile::exists(file) && !QFile::remove(file))
            qDebug().noquote() << QStringLiteral("BatchAsset: the output %1 of a JPEG cut short could not be removed").arg(file);
        outputNotMade(QCoreApplication::translate("BatchAsset", "the JPEG file is cut short (its picture ends early): "
                                                                "%1 was not kept")
                          .arg(file));
        return;
    }
    if (!m_launchApp.isEmpty())
        launchViewer(file);
    output->m_lastFilename = MString(file);
    if (metadata)
        galleryStep(*static_cast<GalleryOutputFormat *>(output));
}

void BatchAsset::renderOutput(FileOutputFormat &output, int autorotate, int colorMode,
                              const AssetPtr<ImageMasterAsset> &master)
{
    if (output.m_openExternal && !output.m_viewer.isEmpty()) {
        m_launchApp = output.m_viewer.qstring();
        m_launchArgs = output.m_viewerArgs.qstring();
    } else {
        m_launchApp.clear();
        m_launchArgs.clear();
    }
    if (!m_presetsApplied && !output.m_presets.isEmpty() && mergePresets(output.m_presets)) {
        m_presetsApplied = true;
        doPushSettings();
    }

    const int format = output.m_fileFormat;
    if (format == OutputFormat::Png8 || format == OutputFormat::Png16) {
        outputNotMade(QStringLiteral("PNG output is not supported"));
        return;
    }
    if (format == OutputFormat::Preview) {
        const AssetPtr<VersionAsset> version = m_item->m_versionId.isValid() ? versionById(m_item->m_versionId)
                                                                             : AssetPtr<VersionAsset>();
        if (!version.isNull()) {
            version->setDirty(true);
            m_versionWriter = version->versionWriterAsset();
        }
        return;
    }
    if (format != OutputFormat::Jpeg && format != OutputFormat::Tiff8 && format != OutputFormat::Tiff16) {
        outputNotMade(QStringLiteral("Output format %1 is not known").arg(format));
        return;
    }

    const QSize stackSize = m_tileStack.isNull() ? QSize() : m_tileStack->size();
    const double scale = outputScale(output.m_newScaleMode, stackSize, output.m_size, autorotate, output.m_dontEnlarge);

    MString path(folderWithSeparator(output.m_subDir.qstring()) + output.m_rename.qstring());
    checkAndCreate(output.m_subDir);
    CopyState state = CopyYes;
    checkDestination(path, output.m_allowOverwrite ? CopyOverwrite : CopyUnique, state, nullptr);

    if (needsPostStack(scale, output)) {
        auto *post = new PostImageExtraPipeSettings;
        post->setScale(scale);
        post->setProfile(output.m_outputProfilePath);
        post->setEnabled(output.m_outputSharpOn);
        post->setRadius(output.m_outputSharpRad);
        post->setThreshold(output.m_outputSharpThresh);
        post->setAmount(output.m_outputSharpenAmt);
        // The writers of 8-bit files take 8-bit tiles as they are.
        post->setEightBitOutput(format == OutputFormat::Jpeg || format == OutputFormat::Tiff8);
        // Colour management is on unless the settings turn it off.
        if (colorMode != 0)
            post->setWProfile(MString(QString::fromLatin1(kLinearWorkingProfileName)));
        // The scale was taken from the stack preparation chose, so the post stack renders from
        // the same level.
        const int mip = m_tileStack.isNull() ? (output.m_mipQuality != 0 ? 1 : 0) : m_tileStack->pipeSettings().mip();
        m_postStack = AssetPtr<TileStack>(new TileStack(PostPipe::instance(), post, BaseAssetPtr(m_version.get()), mip, true));
    } else {
        m_postStack.clear();
    }

    OutputAsset *made = nullptr;
    if (format == OutputFormat::Jpeg) {
        auto *jpeg = new JpegOutputAsset(BaseAssetPtr(this));
        jpeg->setQuality(output.m_quality);
        made = jpeg;
    } else {
        auto *tiff = new TiffOutputAsset(BaseAssetPtr(this));
        tiff->set16Bit(format == OutputFormat::Tiff16);
        made = tiff;
    }
    m_output = BaseAssetPtr(made);
    made->setOverwrite(output.m_allowOverwrite);
    made->setProtectedFile(master->filePathName().qstring());
    made->setFilename(path);
    made->setImage(m_postStack.isNull() ? m_tileStack : m_postStack);
    made->setRotate(autorotate);
    made->setEmbedProfile(output.m_embedProfile);
    made->setEmbedXMP(output.m_embedXMP);
    made->setEmbedExif(output.m_embedExif);
    made->setEmbedIPTC(output.m_embedIPTC);
    made->setEmbedCopyright(output.m_embedCopyright);
    made->setExifAsset(master->exifAsset());
    made->setSettingsAsset(m_version->settingsAsset());
    made->setBatchCallback(BaseAssetPtr(this));
    if (!output.m_outputProfilePath.isEmpty())
        made->setOutputProfilePath(output.m_outputProfilePath);
    made->setOutputDPI(output.m_tiffDpi);
}

BatchAsset::RenderOptions BatchAsset::renderOptions(const Settings *settings)
{
    RenderOptions options;
    const SettingsLayer *main = settings ? settings->mainLayer() : nullptr;
    if (!main || !main->options())
        return options;
    bool found = false;
    const int autorotate = main->options()->getInt(QStringLiteral("autorotate"), 0, found);
    options.autorotate = found ? autorotate : 0;
    const int mode = main->options()->getInt(QStringLiteral("colormode"), 0, found);
    options.colorMode = found ? mode : -1;
    return options;
}

bool BatchAsset::mergePresets(const QStringList &presets)
{
    const QString parent = QFileInfo(presetsHome()).absolutePath();
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    bool merged = false;
    for (const QString &name : presets) {
        if (name.isEmpty())
            continue;
        const QString path = parent + u'/' + name + QStringLiteral(".xmp");
        if (!QFileInfo::exists(path))
            continue;
        try {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPresetBytes)
                throw std::runtime_error("unreadable");
            const QByteArray bytes = file.readAll();
            if (file.error() != QFileDevice::NoError)
                throw std::runtime_error("unreadable");
            SXMPMeta meta;
            meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()), 0);
            Settings loaded(false);
            XQString prefix;
            if (SXMPMeta::GetNamespacePrefix(kXMP_NS_TopLevel, &prefix)) {
                const QString settingsPath = QString(prefix) + QLatin1String("settings");
                if (meta.DoesPropertyExist(kXMP_NS_TopLevel, settingsPath.toUtf8().constData()))
                    loaded.importXMP(meta, settingsPath + u'/', QString::fromLatin1(kXMP_NS_TopLevel));
            }
            QMutexLocker<AssetMutex> locker(settings->assetMutex());
            settings->settings()->update(&loaded, false);
            merged = true;
        } catch (const XMP_Error &error) {
            qDebug().noquote() << QStringLiteral("XMP Error %1 %2").arg(error.GetID()).arg(QString::fromUtf8(error.GetErrMsg()));
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Can't find preset: %1").arg(path);
        }
    }
    return merged;
}

void BatchAsset::launchViewer(const QString &file) const
{
    const QStringList arguments = viewerArguments(m_launchArgs, file);
    const qsizetype slash = file.lastIndexOf(u'/');
    const QString folder = slash >= 0 ? file.left(slash) : QString();
    std::lock_guard<std::mutex> lock(externalAppLock);
    if (!marlet::launchProcess(MString(m_launchApp), arguments, MString(folder)))
        qDebug().noquote() << QStringLiteral("BatchAsset: the viewer %1 did not start for %2").arg(m_launchApp, file);
}

void BatchAsset::galleryStep(GalleryOutputFormat &gallery)
{
    const QString written = static_cast<OutputAsset *>(m_output.asset())->outputFilename().qstring();
    const QString file = written.isEmpty() ? static_cast<OutputAsset *>(m_output.asset())->filename().qstring() : written;
    // The file is read as what it was written as: a TIFF has no JPEG stream to decode.
    // One read back cut short would give the pages a picture half grey.
    bool endedEarly = false;
    std::unique_ptr<MImage> image(gallery.m_fileFormat == OutputFormat::Jpeg
                                      ? MImage::loadJpeg(MString(file), 16, 1, 1, true, nullptr, &endedEarly)
                                      : loadTiffImage(file));
    if (endedEarly)
        image.reset();
    // A gallery output is its image, the image's thumbnail, preview and page, and its entry in
    // the index: the item is made only when every part is written.
    if (!image) {
        qDebug().noquote() << QStringLiteral("Gallery: %1 could not be read back; it gets no page").arg(file);
        outputNotMade(QStringLiteral("the gallery image %1 could not be read back; it has no page").arg(file));
        return;
    }
    const QString name = QFileInfo(file).fileName();
    gallery.m_currentFileName = MString(name);
    const QString folder = QDir::cleanPath(gallery.m_subDir.qstring());
    const QString thumb = folder + QStringLiteral("/thumbs/");
    const QString preview = folder + QStringLiteral("/previews/");
    QString error;
    if (!saveFitted(*image, gallery.m_thumbSize, thumb, QStringLiteral("thumb_") + name, gallery.m_quality, error))
        outputNotMade(QStringLiteral("the gallery thumbnail %1 was not written: %2").arg(thumb + QStringLiteral("thumb_") + name, error));
    if (!saveFitted(*image, gallery.m_previewSize, preview, QStringLiteral("preview_") + name, gallery.m_quality, error))
        outputNotMade(QStringLiteral("the gallery preview %1 was not written: %2").arg(preview + QStringLiteral("preview_") + name, error));
    checkAndCreate(MString(folder + QStringLiteral("/htmls/")));
    GalleryWriter writer;
    {
        std::lock_guard<std::mutex> lock(g_galleryWriterMutex);
        writer = g_galleryWriter;
    }
    QString failure;
    if (writer && !writer(gallery, AssetPtr<VersionAsset>(m_version.get()), failure))
        outputNotMade(QStringLiteral("the gallery page of %1 was not added: %2")
                              .arg(name, failure.isEmpty() ? QStringLiteral("a gallery file in %1 was not written").arg(folder) : failure));
}
