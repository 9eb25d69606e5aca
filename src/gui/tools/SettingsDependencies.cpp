// The option dependency rules: the options that change with the one a tool panel widget or tool
// button changes, written into the edit's change list before it becomes a settings change.

#include "SettingsReceiver.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "Globals.h"
#include "LensDB.h"
#include "LensProfileCombos.h"
#include "MString.h"
#include "OptionList.h"
#include "OptionTable.h"
#include "PluginRecords.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "ToolPluginHost.h"

#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSpinBox>

#include <cmath>

namespace {

// The options the rules write, all in group 0.
constexpr int kWhiteAuto = 37;
constexpr int kWhiteType = 38;
constexpr int kAutoRotate = 62;
constexpr int kSharpenOn = 72;
constexpr int kKelvin = 87;
constexpr int kTint = 88;
constexpr int kClickKelvin = 91;
constexpr int kClickTint = 92;
constexpr int kCustomKelvin = 93;
constexpr int kCustomTint = 94;
constexpr int kProfileMake = 108;
constexpr int kProfileModel = 109;
constexpr int kProfileLens = 110;
constexpr int kWarpFocal = 111;
constexpr int kQuietrixOn = 172;
constexpr int kWarpA = 197;
constexpr int kWarpB = 198;
constexpr int kWarpC = 199;
constexpr int kChromaticOn = 200;
constexpr int kVignetteOn = 203;
constexpr int kMirrorOn = 208;
constexpr int kClaravixOn = 224;
constexpr int kClaravixTint = 225;
constexpr int kRawNoiseOn = 400;
constexpr int kRawNoiseSmoothOn = 401;

// The white-balance presets of "whitetype" that the rules treat apart.
constexpr int kLastCameraPreset = 5;
constexpr int kPresetClickWhite = 6;
constexpr int kPresetCustom = 7;
constexpr int kPresetAsShot = 8;

const OptionList *layerOptions(const Settings *settings, int id)
{
    const SettingsLayer *layer = settings ? settings->layerByID(id) : nullptr;
    return layer ? layer->options() : nullptr;
}

// What the rules read of one edit: the change list, the current and the base layer.
struct Sources
{
    OptionList *changes;
    const OptionList *current;
    const OptionList *base;

    bool holds(int id) const { return changes->contains(id, 0); }

    // The change list's value, else the current layer's, else the base layer's, else 0.
    int effectiveInt(int id) const
    {
        bool found = false;
        for (const OptionList *list : {static_cast<const OptionList *>(changes), current, base}) {
            if (list && list->contains(id, 0))
                return list->getInt(id, 0, found);
        }
        return 0;
    }
    // The change list's value when it holds the option, else the base layer's ordinary read
    // (the factory value when the layer does not hold it either).
    const BaseOptionList *changedOrBase(int id) const
    {
        if (holds(id))
            return changes;
        if (base)
            return base;
        return OptionList::s_table ? OptionList::s_table->defaultList() : nullptr;
    }
    MString changedOrBaseString(int id) const
    {
        bool found = false;
        const BaseOptionList *from = changedOrBase(id);
        return from ? from->getString(id, 0, found) : MString();
    }
    double changedOrBaseDouble(int id) const
    {
        bool found = false;
        const BaseOptionList *from = changedOrBase(id);
        return from ? from->getDouble(id, 0, found) : 0.0;
    }
};

// A coefficient shown in its spin box, signals blocked: a value set here must not come back as
// the user's edit, which would reset the lens to the placeholder. Whole-number boxes show
// decimal options in hundredths.
void showCoefficient(QObject *toolsWindow, const char *name, double value)
{
    QWidget *widget = toolsWindow->findChild<QWidget *>(QString::fromLatin1(name));
    if (auto *box = qobject_cast<QDoubleSpinBox *>(widget)) {
        const QSignalBlocker blocker(box);
        box->setValue(value);
    } else if (auto *box = qobject_cast<QSpinBox *>(widget)) {
        const QSignalBlocker blocker(box);
        box->setValue(int(std::lround(value * 100.0)));
    }
}

} // namespace

void SettingsReceiver::doDependencies(const QString &option, int group, OptionList *changes,
                                      const AssetPtr<CameraReaderAsset> &readerAsset,
                                      const AssetPtr<SettingsAsset> &settingsAsset, const QString &pluginName)
{
    AutoUser user;
    if (readerAsset.isNull() || !changes || settingsAsset.isNull())
        return;
    if (group != 0 && pluginName.isEmpty()) {
        qDebug("doDependencies - pluginName is empty");
        return;
    }
    readerAsset->waitBlock(user);
    settingsAsset->waitBlock(user);
    CameraReader *reader = readerAsset->cameraReader();
    const QString label = changes->groupName(option, group);

    ToolPluginHost *host = ToolPluginHost::instance();
    if (host)
        host->postControlChange(option, group, settingsAsset, changes);

    const Settings *settings = settingsAsset->settings();
    const int currentId = settings ? settings->currentLayer() : -1;
    const Sources sources{changes, layerOptions(settings, currentId), layerOptions(settings, 0)};

    if (group != 0) {
        if (!host)
            return;
        MString name(option);
        OptionData record{};
        record.layer = currentId;
        record.changes = changes;
        record.layerOptions = const_cast<OptionList *>(sources.current);
        record.mainOptions = const_cast<OptionList *>(sources.base);
        record.widget = qobject_cast<QWidget *>(m_toolsWindow.data());
        record.name = &name;
        host->doDependencies(pluginName, record);
        return;
    }

    if (label == tr("White Balance")) {
        if (option == QLatin1String("kelvin") || option == QLatin1String("tint")) {
            changes->setInt(kWhiteType, 0, kPresetCustom, false);
            changes->setBool(kWhiteAuto, 0, true, false);
            const int kelvin = sources.effectiveInt(kKelvin);
            const int tint = sources.effectiveInt(kTint);
            changes->setInt(kKelvin, 0, kelvin, false);
            changes->setInt(kCustomKelvin, 0, kelvin, false);
            changes->setInt(kTint, 0, tint, false);
            changes->setInt(kCustomTint, 0, tint, false);
        } else if (option == QLatin1String("whitetype")) {
            changes->setBool(kWhiteAuto, 0, true, false);
            bool found = false;
            const int preset = changes->getInt(kWhiteType, 0, found);
            if (preset >= 0 && preset <= kLastCameraPreset) {
                float red = 1.0f, green = 1.0f, blue = 1.0f;
                int kelvin = 0, tint = 0;
                if (!reader)
                    return;
                reader->getWB(red, green, blue, preset);
                // Multipliers with no white point give no temperature; the old one stays.
                if (reader->calcTemp(red, green, blue, &kelvin, &tint)) {
                    changes->setInt(kKelvin, 0, kelvin, false);
                    changes->setInt(kTint, 0, tint, false);
                }
            } else if (preset == kPresetClickWhite) {
                changes->setInt(kKelvin, 0, sources.effectiveInt(kClickKelvin), false);
                changes->setInt(kTint, 0, sources.effectiveInt(kClickTint), false);
            } else if (preset == kPresetCustom) {
                changes->setInt(kKelvin, 0, sources.effectiveInt(kCustomKelvin), false);
                changes->setInt(kTint, 0, sources.effectiveInt(kCustomTint), false);
            } else if (preset == kPresetAsShot && reader) {
                float red = 1.0f, green = 1.0f, blue = 1.0f;
                int kelvin = 0, tint = 0;
                reader->getWB(red, green, blue, kPresetAsShot);
                if (reader->calcTemp(red, green, blue, &kelvin, &tint)) {
                    changes->setInt(kKelvin, 0, reader->temp(), false);
                    changes->setInt(kTint, 0, reader->tint(), false);
                }
            }
        }
        return;
    }
    // The tint of the colour-cast step, by its id: the table names it "cvxtintmeta".
    if (changes->idFromName(option, 0) == kClaravixTint) {
        if (!sources.holds(kClaravixOn))
            changes->setBool(kClaravixOn, 0, true, false);
        return;
    }
    if (label == tr("Quietrix")) {
        if (!sources.holds(kQuietrixOn))
            changes->setBool(kQuietrixOn, 0, true, false);
        return;
    }
    if (label == tr("RAW Noise")) {
        if (!sources.holds(kRawNoiseOn)) {
            changes->setBool(kRawNoiseOn, 0, true, false);
            if (!sources.holds(kRawNoiseSmoothOn))
                changes->setBool(kRawNoiseSmoothOn, 0, true, false);
        }
        bool found = false;
        if (sources.holds(kRawNoiseOn) && !changes->getBool(kRawNoiseOn, 0, found))
            changes->setBool(kRawNoiseSmoothOn, 0, false, false);
        return;
    }
    if (label == tr("Mirror") && option == QLatin1String("bMirrorOn")) {
        bool found = false;
        const int rotation = sources.base ? sources.base->getInt(kAutoRotate, 0, found) : 0;
        // Mirroring a picture turned a quarter turn swaps which way it was turned.
        if (rotation != 0 && rotation != 2)
            changes->setInt(kAutoRotate, 0, (rotation + 2) % 4, false);
        return;
    }
    if (label == tr("Sharpening") && option == QLatin1String("newsharpen")) {
        changes->setBool(kSharpenOn, 0, true, false);
        return;
    }
    if (label != tr("Lens Correction"))
        return;

    if (option == QLatin1String("warpcaby") || (option == QLatin1String("warpcarc") && !sources.holds(kChromaticOn)))
        changes->setBool(kChromaticOn, 0, true, false);
    if (option == QLatin1String("vignetterad") || option == QLatin1String("vignetteamt"))
        changes->setBool(kVignetteOn, 0, true, false);
    if (option == QLatin1String("warpa") || option == QLatin1String("warpb") || option == QLatin1String("warpc")) {
        qDebug("doDependencies - coefficients changed, unsetting lens");
        changes->setString(kProfileLens, 0, LensPlaceholders().lens, false);
    }
    const LensDB *database = globals ? globals->lensDB() : nullptr;
    if (database &&
        (option == QLatin1String("profilemake") || option == QLatin1String("profilemodel") ||
         option == QLatin1String("profilelens") || option == QLatin1String("warpfocal")))
        lensProfileDependencies(*database, sources.changes, sources.base, reader);
}

void SettingsReceiver::lensProfileDependencies(const LensDB &database, OptionList *changes, const OptionList *base,
                                               const CameraReader *reader)
{
    const Sources sources{changes, nullptr, base};
    const LensPlaceholders none;
    const QString &noMake = none.make, &noModel = none.model, &noLens = none.lens;
    MString make(noMake), model(noModel), lens(noLens);
    const LensGuessInfo_tag guess = reader ? reader->lensGuess() : LensGuessInfo_tag();
    const bool makeChanged = sources.holds(kProfileMake);
    const bool modelChanged = sources.holds(kProfileModel);
    bool lensChanged = sources.holds(kProfileLens);
    const bool focalChanged = sources.holds(kWarpFocal);
    QObject *const window = m_toolsWindow.data();
    const auto combo = [window](const char *name) {
        return window ? window->findChild<QComboBox *>(QString::fromLatin1(name)) : nullptr;
    };
    bool found = false;

    if (makeChanged) {
        make = changes->getString(kProfileMake, 0, found);
        if (QComboBox *makers = combo("profilemake_combo"); makers && makers->count() == 0) {
            QStringList names;
            database.getMakers(names);
            refillLensCombo(makers, noMake, names);
        }
        changes->setString(kProfileModel, 0, noModel, false);
        if (QComboBox *models = combo("profilemodel_combo")) {
            QStringList names;
            database.getModels(names, make);
            refillLensCombo(models, noModel, names);
        }
        changes->setString(kProfileLens, 0, noLens, false);
        refillLensCombo(combo("profilelens_combo"), noLens, {});
    }

    if (modelChanged) {
        model = changes->getString(kProfileModel, 0, found);
        // A make no layer holds is the placeholder, as its factory value says.
        make = sources.holds(kProfileMake) ? changes->getString(kProfileMake, 0, found)
               : (base && base->contains(kProfileMake, 0)) ? base->getString(kProfileMake, 0, found)
                                                           : MString(noMake);
        if (make.qstring() == noMake && model.qstring() != noModel) {
            // A model picked before any make: the make is the camera's own.
            MString menuMake = make;
            MString menuModel;
            database.getMenuMakeModel(guess.make, guess.model, menuMake, menuModel);
            make = menuMake;
            changes->setString(kProfileMake, 0, make, false);
        }
        if (!lensChanged) {
            // The lens the shot's focal lengths and aperture fit best on the chosen camera.
            MString guessed = lens;
            database.guessBestLens(make, model, guess.focal, guess.minFocal, guess.maxFocal, guess.aperture,
                                   guess.aperture, guessed);
            lens = guessed.isEmpty() ? MString(noLens) : guessed;
            lensChanged = changes->setString(kProfileLens, 0, lens, false);
        }
        if (QComboBox *lenses = combo("profilelens_combo")) {
            QStringList names;
            database.getLensesForCamera(names, make, model);
            refillLensCombo(lenses, noLens, names);
        }
    }

    if (!lensChanged && !focalChanged)
        return;
    Coefficients_tag coefficients;
    coefficients.a = coefficients.b = coefficients.c = 0.0f;
    bool calibrated = false;
    bool lookUp = true;
    if (lensChanged) {
        lens = changes->getString(kProfileLens, 0, found);
        if (lens.qstring() == noLens)
            lookUp = false;
    }
    if (lookUp) {
        make = sources.changedOrBaseString(kProfileMake);
        model = sources.changedOrBaseString(kProfileModel);
        lens = sources.changedOrBaseString(kProfileLens);
        const float focal = float(sources.changedOrBaseDouble(kWarpFocal));
        database.getCoefficients(make, model, lens, focal, coefficients, calibrated);
        if (focalChanged)
            changes->setString(kProfileLens, 0, lens, false);
    }
    changes->setDouble(kWarpA, 0, coefficients.a, false);
    changes->setDouble(kWarpB, 0, coefficients.b, false);
    changes->setDouble(kWarpC, 0, coefficients.c, false);
    if (!window)
        return;
    showCoefficient(window, "warpa_edit", coefficients.a);
    showCoefficient(window, "warpb_edit", coefficients.b);
    showCoefficient(window, "warpc_edit", coefficients.c);
    if (QWidget *notice = window->findChild<QWidget *>(QStringLiteral("uncalibrated")))
        notice->setVisible(!calibrated);
}
