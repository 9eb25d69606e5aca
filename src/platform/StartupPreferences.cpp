#include "StartupPreferences.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

QString text(QSettings &settings, const char *key, const QString &fallback)
{
    return settings.value(QString::fromLatin1(key), fallback).toString();
}

} // namespace

void StartupPreferences::read(QSettings &settings, const Sources &sources)
{
    browserFileTypes = settings.value(QStringLiteral("/Preferences/browsetypes")).toStringList();
    copySelectedList = settings.value(QStringLiteral("/Preferences/CopySelectedList")).toStringList();
    copyMasterList = settings.value(QStringLiteral("/Preferences/CopyMasterList")).toStringList();
    browserFileTypesMode = settings.value(QStringLiteral("/Preferences/filetype"), 0).toInt();

    batchFlight = qMin(settings.value(QStringLiteral("/Preferences/Devel/batchFlight"), sources.defaultBatchFlight).toInt(),
                       sources.maxBatchFlight);
    resourceUsage = settings.value(QStringLiteral("/Preferences/Devel/resourceUsage"), 0).toInt();
    maxIO = settings.value(QStringLiteral("/Preferences/Devel/maxIO"), 0).toInt();
    maxCPU = settings.value(QStringLiteral("/Preferences/Devel/maxCPU"), 0).toInt();
    hrON = true;

    settings.beginGroup(QStringLiteral("/Preferences/General"));
    clickSize = qMin(settings.value(QStringLiteral("clicktoolsize"), 0).toInt(), kMaxClickSize);
    allowHover = settings.value(QStringLiteral("allowHover"), false).toBool();
    hoverTime = settings.value(QStringLiteral("hovertime"), 500).toInt();
    allowBatchOverwrite = settings.value(QStringLiteral("AllowBatchOverwrite"), false).toBool();
    allowCatalogXMPCreation = settings.value(QStringLiteral("DoAllowCatalogXMPCreation"), true).toBool();
    checkForUpdatesOnStartup = settings.value(QStringLiteral("DoCheckForUpdatesOnStartup"), true).toBool();
    defaultJPEGProfile = text(settings, "defaultJPEGProfile", QStringLiteral("srgb.icm"));
    defaultTIFFProfile = text(settings, "defaultTIFFProfile", QStringLiteral("srgb.icm"));
    settings.endGroup();

    settings.beginGroup(QStringLiteral("/Preferences/Display"));
    maxMultiviewImages = settings.value(QStringLiteral("maxMultiviewImages"), 6).toInt();
    shadowWarn = settings.value(QStringLiteral("shadowWarn"), 1).toInt();
    highlightWarn = settings.value(QStringLiteral("highlightWarn"), 254).toInt();
    useSystemProfile = settings.value(QStringLiteral("useSystemProfile"), true).toBool();
    if (useSystemProfile)
        monitorProfile = sources.systemMonitorProfile ? sources.systemMonitorProfile() : MString();
    else
        monitorProfile = text(settings, "monitorProfile", QString());
    lockZoom = settings.value(QStringLiteral("lockZoom"), true).toBool();
    multiView = settings.value(QStringLiteral("multiView"), false).toBool();
    magRound = settings.value(QStringLiteral("magRound"), true).toBool();
    altRowColor = settings.value(QStringLiteral("altRowColor"), false).toBool();
    smallUI = settings.value(QStringLiteral("smallUI"), false).toBool();
    metadataViewerUpdatesOnMouseOver = settings.value(QStringLiteral("metadataViewerUpdatesOnMouseOver"), false).toBool();
    imageBackground = settings.value(QStringLiteral("imageBackground"), 0xff292929u).toUInt();
    exifToolIptcDataSet = text(settings, "exifToolIptcDataSet", QStringLiteral("Small"));
    dateFormat = text(settings, "dateFormat", QStringLiteral("yyyy-MM-dd h:mm:ss a"));
    maintainZoomWhenSwitchingImages = settings.value(QStringLiteral("maintainZoomWhenSwitchingImages"), false).toBool();
    doImageViewZoomAnimation = settings.value(QStringLiteral("doImageViewZoomAnimation"), true).toBool();
    doOnlyShowHighQualityPreviews = settings.value(QStringLiteral("doOnlyShowHighQualityPreviews"), false).toBool();

    const QString defaultProofing =
            QFileInfo(sources.systemHome.qstring() + QStringLiteral("/Profiles/srgb.icm")).canonicalFilePath();
    softProofingProfile = text(settings, "softProofingProfile", defaultProofing);
    useSoftProofing = settings.value(QStringLiteral("useSoftProofing"), false).toBool();
    softProofingReset = !softProofingProfile.isEmpty() && !QFileInfo::exists(softProofingProfile.qstring());
    if (softProofingReset) {
        softProofingProfile = defaultProofing;
        useSoftProofing = false;
    }
    settings.endGroup();

    makeImportPreviews = settings.value(QStringLiteral("/Preferences/Cache/makeImportPreviews"), true).toBool();
    settings.beginGroup(QStringLiteral("/Preferences/Cropping"));
    cropOpacity = static_cast<float>(settings.value(QStringLiteral("CropOpacity"), 50.0).toDouble());
    cropGridOn = settings.value(QStringLiteral("cropGridOn"), 0).toInt();
    cropShowSize = settings.value(QStringLiteral("cropShowSize"), 0).toInt();
    cropFrameOn = settings.value(QStringLiteral("cropFrameOn"), 0).toInt();
    cropGridSize = settings.value(QStringLiteral("cropGridSize"), 3).toInt();
    settings.endGroup();
}
