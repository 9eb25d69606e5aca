// The version's noise engine and its default noise profile file.

#include "VersionAsset.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "ExifAsset.h"
#include "ExifList.h"
#include "Globals.h"
#include "MAssert.h"
#include "NoiseEngineAllocator.h"
#include "NoiseEngineAsset.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "SettingsAsset.h"
#include "TMMangler.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <cstdlib>

namespace {

// The files of a folder matching a wildcard pattern, hidden ones included and links left out,
// sorted by name with case ignored.
QFileInfoList noiseProfilesMatching(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryInfoList(QStringList{pattern}, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                      QDir::Name | QDir::IgnoreCase);
}

// The ISO between the last "_iso" and the last "_wb" of a profile's base name; 0 when the name
// has not that form or the text is no number.
int noiseProfileIso(const QString &name)
{
    // The last markers count, so a camera name may itself hold "_iso" or "_wb". With
    // "cam_iso800_wbs" the markers stand at 3 and 10, and the three characters from 7 on give 800.
    const qsizetype iso = name.lastIndexOf(QLatin1String("_iso"));
    const qsizetype wb = name.lastIndexOf(QLatin1String("_wb"));
    // An index of 0 is refused as well: the name would have no camera part before the marker.
    if (iso <= 0 || wb <= 0)
        return 0;
    return name.mid(iso + 4, wb - iso - 4).toInt();
}

// The letter after the last "_wb"; null when there is none.
QChar noiseProfileWhiteBalance(const QString &name)
{
    const qsizetype wb = name.lastIndexOf(QLatin1String("_wb"));
    // The length test keeps at() inside the text when the name ends right after "_wb".
    return wb > 0 && wb + 3 < name.size() ? name.at(wb + 3) : QChar();
}

// A file name up to its first '.'.
QString noiseProfileBaseName(const QFileInfo &file)
{
    return file.fileName().section(QLatin1Char('.'), 0, 0);
}

} // namespace

// Finds the engine by a key, chosen in this order: the automatic option, the profile named in the
// settings, the preset of the master's camera reader, and the automatic key again when there is no
// preset. The settings must have a main layer with options. While the reader is still running the
// method leaves by throwing a TMReturnStatus, so a caller must be ready for that as well as for an
// empty result.
AssetPtr<NoiseEngineAsset> VersionAsset::noiseEngineAsset(const ProcessingSettings *ps, int mip)
{
    SettingsLayer *mainLayer = ps ? ps->mainLayer() : nullptr;
    M_ASSERT(mainLayer != nullptr, "settings->mainLayer() != NULL");
    const OptionList *ol = mainLayer->options();
    M_ASSERT(ol != nullptr, "ol != NULL");
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (master.isNull()) {
        qDebug("VersionAsset::noiseEngineAsset() - no image master");
        return AssetPtr<NoiseEngineAsset>();
    }

    bool found = false;
    // A layer without the option counts as not automatic and goes on to look for a profile.
    bool automatic = ol->contains(optionid::mqz_auto, 0) && ol->getBool(optionid::mqz_auto, 0, found);
    QString profile;
    if (!automatic) {
        if (ol->contains(optionid::mqz_profile, 0))
            profile = ol->getString(optionid::mqz_profile, 0, found).qstring().simplified();
        // The text has been through simplified(), so a profile of nothing but spaces counts as
        // none.
        if (profile.isEmpty()) {
            // The wait below ends in a throw and not in a block, so this branch is not for the GUI
            // thread; there the settings must already name a profile or be automatic.
            M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
            const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
            AutoUser user;
            user.use(readerAsset);
            TMWaitList *list = readerAsset->waitRedispatch();
            // The list comes back with its lock held. The throw passes it on still locked, while
            // the path that goes on must unlock it itself.
            if (!readerAsset->valid() && !list->isComplete())
                throw TMReturnStatus(TmTask::Wait, list);
            list->lock()->unlock();
            // A reader whose run ended without a result has no preset to offer.
            CameraReader *reader = readerAsset->valid() ? readerAsset->cameraReader() : nullptr;
            automatic = !reader || !reader->getPresetNoiseProfile(profile);
        }
    }

    NoiseEngineAllocator *engines = NoiseEngineAllocator::instance();
    if (!engines)
        return AssetPtr<NoiseEngineAsset>();
    // An automatic engine is keyed by the master, so versions of one master share its key at the
    // same mip; a profile engine is keyed by the profile text, whatever the master.
    const QString key = automatic ? NoiseEngineAllocator::automaticKey(master->id(), mip)
                                  : NoiseEngineAllocator::profileKey(profile, mip);
    return AssetPtr<NoiseEngineAsset>(engines->findAsset(key));
}

// Builds the wanted file name from the camera, the ISO and the white balance, then looks for the
// closest file there is. It does not wait for the assets: one that is not valid yet gives false.
// The path is written only when the result is true.
bool VersionAsset::defaultQuietrixProfile(QString &path)
{
    if (!m_defaultNoiseProfile.isEmpty()) {
        path = m_defaultNoiseProfile.qstring();
        return true;
    }
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    const AssetPtr<CameraReaderAsset> readerAsset = master.isNull() ? nullptr : master->cameraReaderAsset();
    const AssetPtr<ExifAsset> exifAsset = master.isNull() ? nullptr : master->exifAsset();
    // The null test of the master must come first, since the reader and EXIF pointers are null
    // without one.
    if (master.isNull() || !master->valid() || !readerAsset->valid() || !exifAsset->valid()) {
        qDebug("Invalid assets - can't get noise profile");
        return false;
    }
    CameraReader *reader = readerAsset->cameraReader();
    QString name = reader ? reader->quietrixName().qstring() : QString();
    if (name.isEmpty())
        return false;

    bool found = false;
    const ExifList *exif = exifAsset->exifList();
    // Without an EXIF list the ISO becomes 0 and is refused with the negative ones, so the name
    // below carries a positive number.
    const int iso = exif ? exif->getInt(QStringLiteral("TIFFTAG_ISO"), 0, found) : 0;
    if (iso <= 0) {
        qDebug("ISO for quietrix profile invalid");
        return false;
    }
    name += QStringLiteral("_iso") + QString::number(iso);

    int kelvin = 0;
    bool haveKelvin = false;
    if (hasSettingsAsset()) {
        const AssetPtr<SettingsAsset> settings = settingsAsset();
        // The options belong to the settings asset, so its mutex is held until the temperature has
        // been copied out.
        QMutexLocker<AssetMutex> locker(settings->assetMutex());
        const SettingsLayer *layer = settings->settings()->mainLayer();
        const OptionList *options = layer ? layer->options() : nullptr;
        haveKelvin = options && options->contains(optionid::okelvin, 0);
        if (haveKelvin)
            kelvin = options->getInt(optionid::okelvin, 0, found);
    }
    if (!haveKelvin) {
        qDebug("Original WB temperature for quietrix profile invalid");
        return false;
    }
    // Incandescent when nearer 3000 K than 5500 K; a tie counts as sunlight.
    name += std::abs(kelvin - 3000) < std::abs(kelvin - 5500) ? QStringLiteral("_wbi") : QStringLiteral("_wbs");
    // For camera "cam", ISO 800 and 4000 K the distances are 1000 and 1500, so the name is
    // "cam_iso800_wbi.mzp"; 4250 K is a tie and gives "_wbs".
    name += QStringLiteral(".mzp");

    // Without globals the user folder stays empty and the loop skips it.
    const QString userFolder = globals ? globals->getUserHome().qstring() + QStringLiteral("/Quietrix/")
                                  : QString();
    const QString builtInFolder = Globals::getQuietrixHome().qstring();
    const QString otherWhiteBalance = name.left(name.lastIndexOf(QLatin1String("_wb"))) + QStringLiteral("_wb*.mzp");
    // Both tests are made in one folder before the next is tried, so a user's profile of the right
    // ISO but another white balance wins over an exact built-in one.
    for (const QString &folder : {userFolder, builtInFolder}) {
        if (folder.isEmpty())
            continue;
        if (QFileInfo::exists(folder + name)) {
            path = folder + name;
            return true;
        }
        const QFileInfoList others = noiseProfilesMatching(folder, otherWhiteBalance);
        if (!others.isEmpty()) {
            path = others.first().absoluteFilePath();
            return true;
        }
    }

    // The built-in profile of the nearest ISO, the earlier listed on a tie.
    const int wantedIso = noiseProfileIso(name);
    // The name still ends in ".mzp" here, which does no harm: the letter follows "_wb" directly.
    const QChar wantedWhiteBalance = noiseProfileWhiteBalance(name);
    const QString camera = name.left(name.lastIndexOf(QLatin1String("_iso")));
    int best = 0;
    int bestDifference = 999999;
    for (const QFileInfo &file : noiseProfilesMatching(builtInFolder, camera + QStringLiteral("_iso*.mzp"))) {
        const int fileIso = noiseProfileIso(noiseProfileBaseName(file));
        // Strictly less keeps the earlier file on a tie. The listing is sorted as text, so for a
        // wanted 1000 the file of ISO 1200 comes before that of 800 and wins, both being 200 away.
        if (std::abs(wantedIso - fileIso) < bestDifference) {
            bestDifference = std::abs(wantedIso - fileIso);
            best = fileIso;
        }
    }
    // 0 is still there when no file matched the camera.
    if (best == 0)
        return false;
    // The loop kept just the ISO, so the folder is listed again for the files that carry it.
    const QFileInfoList nearest = noiseProfilesMatching(
        builtInFolder, camera + QStringLiteral("_iso") + QString::number(best) + QStringLiteral("_wb*.mzp"));
    if (nearest.isEmpty())
        return false;
    // Several white balances at that ISO: the wanted one, else the first listed.
    QString chosen = nearest.first().absoluteFilePath();
    for (const QFileInfo &file : nearest) {
        if (noiseProfileWhiteBalance(noiseProfileBaseName(file)) == wantedWhiteBalance) {
            chosen = file.absoluteFilePath();
            break;
        }
    }
    path = chosen;
    // Kept so that the next call returns at the top, before it looks at an asset or a folder.
    m_defaultNoiseProfile = MString(path);
    return true;
}
