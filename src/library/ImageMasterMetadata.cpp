// An image master's descriptive metadata rebuilt from the file side: other software's sidecar
// (IMG_0001.xmp beside IMG_0001.CR2), the XMP packet embedded in the file, and the file's EXIF,
// each filling only what the ones before it left open.

#include "ImageMasterAsset.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CatalogTables.h"
#include "ExifAsset.h"
#include "ExifList.h"
#include "ExifTable.h"
#include "MAssert.h"
#include "OptionList.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "Settings.h"
#include "XMPToolkit.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

// The result codes of loadMetaData.
constexpr int kNoReader = 404;
constexpr int kExifFailed = 417;

// Other software's sidecar of the image: its name up to the last "." with ".xmp", else the same
// with "XMP"; empty when neither exists.
QString externalSidecarOf(const QString &imagePath)
{
    const QFileInfo image(imagePath);
    const QString lower = image.absolutePath() + u'/' + image.completeBaseName() + QStringLiteral(".xmp");
    if (QFileInfo::exists(lower))
        return lower;
    const QString upper = lower.left(lower.size() - 3) + QStringLiteral("XMP");
    return QFileInfo::exists(upper) ? upper : QString();
}

// Parses one XMP packet and imports its metadata into the options the list does not hold yet.
// A toolkit error is logged with the source's name and leaves the list as it was.
void importPacket(OptionList &options, const QByteArray &packet, const char *what, const QString &source)
{
    try {
        SXMPMeta meta;
        meta.ParseFromBuffer(packet.constData(), XMP_StringLen(packet.size()));
        options.importExternalMeta(meta, false, false);
    } catch (const XMP_Error &error) {
        qDebug().noquote() << QStringLiteral(" Error parsing %1: ").arg(QLatin1String(what))
                           << QString::fromUtf8(error.GetErrMsg());
        qDebug().noquote() << " Meta data not loaded from: " << source;
    }
}

// Gives the settings the collected list as their metadata layer 0, replacing one they had.
void installMetadataLayer(Settings &settings, std::unique_ptr<OptionList> options)
{
    delete settings.takeLayerByID(0);
    QMap<int, SettingsRegion *> noRegions;
    auto *layer = new SettingsLayer(options.release(), noRegions);
    layer->setLayerID(0);
    layer->setLayerPos(-1);
    settings.addLayer(layer);
    settings.setCurrentLayer(0);
}

} // namespace

int ImageMasterAsset::loadMetaData(Settings *settings)
{
    M_ASSERT(settings != nullptr, "loadMetaData needs settings to fill");
    AutoUser user;
    const AssetPtr<CameraReaderAsset> readerAsset = cameraReaderAsset();
    if (readerAsset.isNull()) {
        qDebug("ImageMasterAsset::loadMetaData() - no camera reader asset");
        return kNoReader;
    }
    // Valid assets are not waited for: the folder import calls this inside its transaction,
    // where no thread may block on an asset.
    if (const int error = readerAsset->valid() ? 0 : readerAsset->waitBlock(user); error != 0) {
        qDebug("ImageMasterAsset::loadMetaData() - couldn't validate camera reader asset");
        return error;
    }
    CameraReader *reader = readerAsset->cameraReader();
    if (!reader) {
        qDebug("ImageMasterAsset::loadMetaData() - no camera reader");
        return kNoReader;
    }
    const AssetPtr<ExifAsset> exif = exifAsset();
    if (exif.isNull()) {
        qDebug("ImageMasterAsset::loadMetaData() - no EXIF asset");
        return kNoReader;
    }
    // The EXIF is read from the file again into a new row. The old row goes only once that
    // worked; on a failure the master keeps its id and row.
    const DbID oldExif = getExifID();
    setExifID(DbID());
    if (!exif->runInline()) {
        setExifID(oldExif);
        qDebug("ImageMasterAsset::loadMetaData() - exif asset run inline failed");
        return kExifFailed;
    }
    if (oldExif.isValid() && getExifID() != oldExif)
        CatalogTables::instance().exifTable()->removeExif(oldExif);

    auto options = std::make_unique<OptionList>();
    const AssetPtr<PathAsset> folder = pathAsset();
    if (!folder.isNull() && !folder->valid())
        folder->waitBlock(user);
    PathReadLocker pathRead(PathAsset::rwLock());
    const QString imagePath = filePathName().qstring();
    if (const QString sidecar = externalSidecarOf(imagePath); !sidecar.isEmpty()) {
        QFile file(sidecar);
        if (file.open(QIODevice::ReadOnly)) {
            qDebug().noquote() << "loadMetaData() - Parsing external XMP file " << sidecar;
            importPacket(*options, file.readAll(), "external XMP file", sidecar);
        }
    }
    QByteArray embedded;
    {
        std::lock_guard<TMMutex> readerLock(readerAsset->readerLock());
        embedded = reader->xmpPacket();
    }
    if (!embedded.isEmpty())
        importPacket(*options, embedded, "embedded XMP", imagePath);
    options->copyMetaData(exif->exifList());
    for (const char *name : {"label", "rating", "tag"}) {
        if (!options->contains(QLatin1String(name), 0))
            options->setInt(QLatin1String(name), 0, 0);
    }
    installMetadataLayer(*settings, std::move(options));
    return 0;
}
