/*
 * Turns camera defaults and one image file into the settings of a new version. makeFirstSettings
 * builds settings from the basis's defaults, has fillFirstSettings layer the file's values over
 * them, then derives the rows and browse entries from the filled result, so the fill must come
 * first. The import's pass may also call the fill and the browse step separately when nothing
 * usable was made ahead. No state is kept here between calls; what a result depends on comes in
 * through the arguments, the files beside the image and the installed hooks.
 */
#include "FirstSettings.h"

#include "CameraReader.h"
#include "Defaults.h"
#include "ExifList.h"
#include "ImageMasterAsset.h"
#include "MModulator.h"
#include "MetaBrowseAppend.h"
#include "OptionList.h"
#include "Settings.h"
#include "SidecarFiles.h"
#include "VersionAsset.h"
#include "XMPToolkit.h"
#include "utils.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

// Keeps what a version's settings would file in the metadata browser, to be filed with its batch.
class RecordingSink : public MetaBrowseSink
{
public:
    bool insert(const QString &path, const QString &type) override
    {
        entries.append({path, type});
        return true;
    }
    QList<std::pair<QString, QString>> entries;
};

// Imports the published metadata of an XMP packet into the options: what they hold stays,
// keywords are merged. False when the packet does not parse.
bool importPacket(const QByteArray &packet, OptionList *options, QString &error)
{
    // Both the parse and the import may throw XMP_Error; the caller logs the text and carries on,
    // so a bad packet does not stop the import.
    try {
        SXMPMeta meta;
        meta.ParseFromBuffer(packet.constData(), XMP_StringLen(packet.size()));
        options->importExternalMeta(meta, false, true);
        return true;
    } catch (const XMP_Error &failure) {
        error = QString::number(failure.GetID()) + QStringLiteral(", ") + QString::fromUtf8(failure.GetErrMsg());
        return false;
    }
}

} // namespace

// The sources are applied in a fixed order: EXIF, sidecar, embedded packet, legacy file, presets,
// job keywords. False can also come after the settings were partly changed, so callers drop them
// then.
bool fillFirstSettings(Settings &settings, const CameraReader &camera, ExifList &exif, const QString &path,
                       const QStringList &presets, const QString &keywordList, const QString &presetsParent)
{
    SettingsLayer *main = settings.mainLayer();
    if (!main || !main->options()) {
        qDebug("FolderImportAsset: No layer 0 in settings");
        return false;
    }
    OptionList *options = main->options();
    options->setBool(QStringLiteral("hasSettings"), 0, false);
    bool found = false;
    // A missing tag is passed on as 0, whatever the defaults held.
    const int orientation = exif.getInt(QStringLiteral("TIFFTAG_ORIENTATION"), 0, found);
    MModulator::setOrientationOptions(*options, found ? orientation : 0);
    for (const char *name : {"kelvin", "okelvin", "ckelvin", "lkelvin"})
        options->setInt(QString::fromLatin1(name), 0, camera.temp());
    for (const char *name : {"tint", "otint", "ctint", "ltint"})
        options->setInt(QString::fromLatin1(name), 0, camera.tint());
    options->copyMetaData(&exif);
    const SidecarImportHooks &hooks = SidecarImportHooks::installed();
    if (hooks.lensFromExif)
        hooks.lensFromExif(&exif, options);

    const QFileInfo file(path);
    // Other software's sidecar, as the standard writer names it: a JPEG beside its raw does not
    // take the raw's.
    const QString sidecar = sidecars::standardSidecarPath(file.absoluteFilePath());
    QByteArray packet;
    QString sidecarError;
    if (QFileInfo::exists(sidecar) && sidecars::readSidecar(sidecar, packet, sidecarError)) {
        qDebug().noquote() << "\tParsing external XMP file " + sidecar;
        if (!importPacket(packet, options, sidecarError)) {
            qDebug().noquote() << "Parse external XMP file:  XMP Error: " + sidecarError;
            qDebug("External information not read");
        }
    }
    // Read even when a sidecar was found. Coming second, it fills what the sidecar left open,
    // since an import keeps values already held.
    if (!camera.xmpPacket().isEmpty()) {
        QString error;
        if (!importPacket(camera.xmpPacket(), options, error)) {
            qDebug().noquote() << "Problems parsing embedded XMP : " + error;
            qDebug().noquote() << "Metadata not loaded for " + sidecar;
        }
    }
    // The suffix follows the whole name: "a.nef" has "a.nef.mib". FileReadAhead's stamp builds the
    // same name, so the two must change together.
    const QString legacy = file.absoluteFilePath() + QStringLiteral(".mib");
    if (QFileInfo::exists(legacy)) {
        // Loaded into a list of its own, so a failed load leaves the options as they were.
        OptionList loaded(true);
        if (marlet::loadMibFile(legacy, &loaded)) {
            qDebug().noquote() << "Parsing mib file" << legacy;
            options->mergeMetaData(&loaded);
        }
    }

    for (const QString &preset : presets) {
        if (presetsParent.isEmpty())
            break;
        Settings loaded(false);
        // A preset that does not load is skipped and the rest still apply, in list order.
        if (marlet::loadSettings(presetsParent + u'/' + preset + QStringLiteral(".xmp"), &loaded))
            settings.update(&loaded, false);
    }
    // A preset may have replaced the main layer's list.
    main = settings.mainLayer();
    if (!main || !main->options()) {
        qDebug("FolderImportAsset: No layer 0 options");
        return false;
    }
    options = main->options();
    // Appended after the presets, so their keywords are kept too: "a,b" with the job's "c" becomes
    // "a,b,c". Repeats are not removed here.
    if (!keywordList.isEmpty()) {
        QString keywords = options->getString(QStringLiteral("keywordlist"), 0, found).qstring();
        if (!keywords.isEmpty())
            keywords += u',';
        options->setString(QStringLiteral("keywordlist"), 0, keywords + keywordList);
    }
    for (const char *name : {"label", "rating", "tag"}) {
        // Called only for found: a rating of 3 stays, an absent one becomes 0.
        options->getInt(QString::fromLatin1(name), 0, found);
        if (!found)
            options->setInt(QString::fromLatin1(name), 0, 0);
    }
    return true;
}

MString firstSettingsDefaultsKey(const CameraReader &camera)
{
    // Whether a raw's defaults file exists does not matter here: chooseDefaults records the raw
    // name before it falls back to the rendered one, so the keys still match.
    return defaultsName(camera, camera.isRAW());
}

std::optional<FirstSettingsMade> makeFirstSettings(const FirstSettingsBasis &basis, const CameraReader &camera,
                                                   ExifList &exif, const QString &file)
{
    if (!basis.defaults || firstSettingsDefaultsKey(camera) != basis.defaultsKey)
        return std::nullopt;
    FirstSettingsMade made;
    // The pass compares this pointer with its current defaults, so an equal copy in another object
    // does not count.
    made.defaults = basis.defaults;
    made.settings = std::make_unique<Settings>(basis.defaults.get());
    if (!fillFirstSettings(*made.settings, camera, exif, file, basis.presets, basis.keywords, basis.presetsParent))
        return std::nullopt;
    made.settings->toSettingsItems(made.rows, DbID(), true, nullptr);
    made.browse = firstSettingsBrowseEntries(*made.settings);
    return made;
}

std::optional<QList<std::pair<QString, QString>>> firstSettingsBrowseEntries(const Settings &settings)
{
    const SettingsLayer *main = settings.mainLayer();
    const OptionList *options = main ? main->options() : nullptr;
    RecordingSink recorded;
    // A failed append discards what was recorded; an empty list means success with nothing to
    // file.
    if (!options || !VersionAsset::appendMetadataOf(*options, recorded))
        return std::nullopt;
    return recorded.entries;
}
