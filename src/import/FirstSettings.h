#pragma once

#include "MString.h"
#include "NewSettingsItem.h"

#include <QList>
#include <QMultiMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class CameraReader;
class ExifList;
class Settings;

// The settings a fresh master's one new version starts from: the job's camera defaults, filled
// from the file's metadata (orientation, white balance, the EXIF fields, a lens guess), its
// sidecars (".xmp"/".XMP", the embedded packet, a legacy ".mib") and the job's presets and
// keywords. The import's pass makes them on its own thread, or the file's read ahead makes them
// on a reader's thread with the reader it read the file with; both go through fillFirstSettings,
// so a version's settings are the same whichever thread made them.

// What the job's pass makes first settings from besides the file, as it stood when the reads were
// started: the camera defaults it had chosen last (by their name as chooseDefaults keys them) and
// the job's presets and keywords.
struct FirstSettingsBasis
{
    MString defaultsKey;
    std::shared_ptr<const Settings> defaults;
    QStringList presets;
    QString keywords;
    // The folder the presets are read from (empty: none are applied).
    QString presetsParent;
};

// First settings made ahead of the pass, with what the pass would make of them: their rows (the
// settings id not set) and the entries they file in the metadata browser.
struct FirstSettingsMade
{
    // The defaults they started from: the pass takes them only while it still has those.
    std::shared_ptr<const Settings> defaults;
    std::unique_ptr<Settings> settings;
    QMultiMap<int, NewSettingsItem> rows;
    // None when the browse entries could not be had from the settings.
    std::optional<QList<std::pair<QString, QString>>> browse;
};

// Fills layer 0 of the settings (made from the camera defaults) for the image file (absolute
// path), read by the reader set up from its metadata list. False without a layer 0 with options.
// The caller keeps the file's folder from moving meanwhile.
bool fillFirstSettings(Settings &settings, const CameraReader &camera, ExifList &exif, const QString &file,
                       const QStringList &presets, const QString &keywords, const QString &presetsParent);

// The entries the settings' layer 0 files in the metadata browser; none when they could not be
// had.
std::optional<QList<std::pair<QString, QString>>> firstSettingsBrowseEntries(const Settings &settings);

// The key chooseDefaults gives the defaults of the reader's image: the camera's own file's name
// for a raw, the rendered files' name otherwise.
MString firstSettingsDefaultsKey(const CameraReader &camera);

// First settings for the file from the basis, on any thread; none when the basis has no defaults,
// the file's defaults are not the basis's or layer 0 cannot be filled.
std::optional<FirstSettingsMade> makeFirstSettings(const FirstSettingsBasis &basis, const CameraReader &camera,
                                                   ExifList &exif, const QString &file);
