// The option dependency rules: the options that change with the one a tool panel widget or tool
// button changes, written into the edit's change list before it becomes a settings change.

#include "SettingsReceiver.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "Globals.h"
#include "LensDB.h"
#include "LensProfileCombos.h"
#include "MString.h"
#include "OptionIds.h"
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

// The white-balance presets of "whitetype" that the rules treat apart.
constexpr int kLastCameraPreset = 5;
// Click white copies the lkelvin and ltint pair into kelvin and tint.
constexpr int kPresetClickWhite = 6;
// Custom brings back the ckelvin and ctint pair, which each edit of kelvin or tint stores.
constexpr int kPresetCustom = 7;
// As shot asks the camera reader, like presets 0 to 5, but takes the reader's own temperature and
// tint.
constexpr int kPresetAsShot = 8;

// Gives null both for missing settings and for an id without a layer, such as the -1 used when
// there are no settings. Whoever reads the result has to test it.
const OptionList *layerOptions(const Settings *settings, int id)
{
    const SettingsLayer *layer = settings ? settings->layerByID(id) : nullptr;
    return layer ? layer->options() : nullptr;
}

// What the rules read of one edit: the change list, the current and the base layer.
struct Sources
{
    // The pointers are borrowed. The change list must not be null, since holds() uses it untested;
    // the two layers may be. Values are read at the time of the call, so a rule sees what an
    // earlier step wrote into the list.
    OptionList *changes;
    const OptionList *current;
    const OptionList *base;

    bool holds(int id) const { return changes->contains(id, 0); }

    // The change list's value, else the current layer's, else the base layer's, else 0.
    int effectiveInt(int id) const
    {
        bool found = false;
        // With kelvin missing from the change list, 5200 in the current layer and 4800 in the base
        // layer, the result is 5200. The cast gives the braced list one element type, without
        // which it does not compile.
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
        // Unlike effectiveInt, this passes over the current layer. It can return null when there
        // is neither a base layer nor an option table, and the two readers below turn that into an
        // empty string or 0.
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
        // A value of 0.034 shows as 3. The rounding touches the display alone; the change list
        // keeps the exact coefficient.
        box->setValue(int(std::lround(value * 100.0)));
    }
}

} // namespace

// Completes the change list in place. Group 0 holds the program's own options, handled by the
// rules below; any other group goes to its plug-in through the host. The built-in rules are chosen
// by the translated group label, so the tr() texts here must match what groupName returns. Rules
// that test holds() leave a value already in the list alone, so an explicit choice in the same
// edit wins over the implied one.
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
    // Both waits come before the reader and the settings are fetched from their assets.
    readerAsset->waitBlock(user);
    settingsAsset->waitBlock(user);
    CameraReader *reader = readerAsset->cameraReader();
    const QString label = changes->groupName(option, group);

    ToolPluginHost *host = ToolPluginHost::instance();
    // The host is told of changes in either group, and before the rules run, so anything it puts
    // into the list is there when they read it.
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
        // The record's fields are pointers to non-const lists, hence the casts. The record also
        // points at the local name, which must outlive the host call.
        record.layerOptions = const_cast<OptionList *>(sources.current);
        record.mainOptions = const_cast<OptionList *>(sources.base);
        record.widget = qobject_cast<QWidget *>(m_toolsWindow.data());
        record.name = &name;
        host->doDependencies(pluginName, record);
        return;
    }

    if (label == tr("White Balance")) {
        if (option == QLatin1String("kelvin") || option == QLatin1String("tint")) {
            changes->setInt(optionid::whitetype, 0, kPresetCustom, false);
            changes->setBool(optionid::whiteauto, 0, true, false);
            // Both values are read before either is written, and the pair is stored twice: as the
            // active values and as the custom preset's memory. With kelvin edited to 5600 and a
            // tint of 12 in the current layer, the list ends with kelvin and ckelvin 5600, tint
            // and ctint 12.
            const int kelvin = sources.effectiveInt(optionid::kelvin);
            const int tint = sources.effectiveInt(optionid::tint);
            changes->setInt(optionid::kelvin, 0, kelvin, false);
            changes->setInt(optionid::ckelvin, 0, kelvin, false);
            changes->setInt(optionid::tint, 0, tint, false);
            changes->setInt(optionid::ctint, 0, tint, false);
        } else if (option == QLatin1String("whitetype")) {
            changes->setBool(optionid::whiteauto, 0, true, false);
            bool found = false;
            const int preset = changes->getInt(optionid::whitetype, 0, found);
            if (preset >= 0 && preset <= kLastCameraPreset) {
                float red = 1.0f, green = 1.0f, blue = 1.0f;
                int kelvin = 0, tint = 0;
                if (!reader)
                    return;
                reader->getWB(red, green, blue, preset);
                // Multipliers with no white point give no temperature; the old one stays.
                if (reader->calcTemp(red, green, blue, &kelvin, &tint)) {
                    changes->setInt(optionid::kelvin, 0, kelvin, false);
                    changes->setInt(optionid::tint, 0, tint, false);
                }
            } else if (preset == kPresetClickWhite) {
                changes->setInt(optionid::kelvin, 0, sources.effectiveInt(optionid::lkelvin), false);
                changes->setInt(optionid::tint, 0, sources.effectiveInt(optionid::ltint), false);
            } else if (preset == kPresetCustom) {
                changes->setInt(optionid::kelvin, 0, sources.effectiveInt(optionid::ckelvin), false);
                changes->setInt(optionid::tint, 0, sources.effectiveInt(optionid::ctint), false);
            } else if (preset == kPresetAsShot && reader) {
                float red = 1.0f, green = 1.0f, blue = 1.0f;
                int kelvin = 0, tint = 0;
                reader->getWB(red, green, blue, kPresetAsShot);
                // The calculated pair serves here as a test that the multipliers have a white
                // point; the values stored come from the reader itself.
                if (reader->calcTemp(red, green, blue, &kelvin, &tint)) {
                    changes->setInt(optionid::kelvin, 0, reader->temp(), false);
                    changes->setInt(optionid::tint, 0, reader->tint(), false);
                }
            }
        }
        return;
    }
    // The tint of the colour-cast step, by its id: the table names it "cvxtintmeta".
    if (changes->idFromName(option, 0) == optionid::cvxtintmeta) {
        // Changing the tint switches the step on, unless this edit already says whether it is on.
        if (!sources.holds(optionid::cvxenabled))
            changes->setBool(optionid::cvxenabled, 0, true, false);
        return;
    }
    if (label == tr("Quietrix")) {
        if (!sources.holds(optionid::mqz_enabled))
            changes->setBool(optionid::mqz_enabled, 0, true, false);
        return;
    }
    if (label == tr("RAW Noise")) {
        // Editing any other option of the group switches noise reduction on, and smoothing with it
        // unless the edit sets smoothing itself. An edit that turns rn_enabled off skips this
        // block, and the test below then turns smoothing off too.
        if (!sources.holds(optionid::rn_enabled)) {
            changes->setBool(optionid::rn_enabled, 0, true, false);
            if (!sources.holds(optionid::rn_smooth_enabled))
                changes->setBool(optionid::rn_smooth_enabled, 0, true, false);
        }
        bool found = false;
        if (sources.holds(optionid::rn_enabled) && !changes->getBool(optionid::rn_enabled, 0, found))
            changes->setBool(optionid::rn_smooth_enabled, 0, false, false);
        return;
    }
    if (label == tr("Mirror") && option == QLatin1String("bMirrorOn")) {
        bool found = false;
        const int rotation = sources.base ? sources.base->getInt(optionid::autorotate, 0, found) : 0;
        // Mirroring a picture turned a quarter turn swaps which way it was turned.
        if (rotation != 0 && rotation != 2)
            changes->setInt(optionid::autorotate, 0, (rotation + 2) % 4, false);
        return;
    }
    if (label == tr("Sharpening") && option == QLatin1String("newsharpen")) {
        changes->setBool(optionid::sharpenon, 0, true, false);
        return;
    }
    if (label != tr("Lens Correction"))
        return;

    if (option == QLatin1String("warpcaby") || (option == QLatin1String("warpcarc") && !sources.holds(optionid::warpcaon)))
        changes->setBool(optionid::warpcaon, 0, true, false);
    if (option == QLatin1String("vignetterad") || option == QLatin1String("vignetteamt"))
        changes->setBool(optionid::vignetteon, 0, true, false);
    // Coefficients entered by hand no longer belong to a profile, so the lens goes back to its
    // placeholder.
    if (option == QLatin1String("warpa") || option == QLatin1String("warpb") || option == QLatin1String("warpc")) {
        qDebug("doDependencies - coefficients changed, unsetting lens");
        changes->setString(optionid::profilelens, 0, LensPlaceholders().lens, false);
    }
    const LensDB *database = globals ? globals->lensDB() : nullptr;
    // The coefficients are left out of this list on purpose: with the placeholder lens just set
    // above, the profile rules would overwrite the typed values with zeros.
    if (database &&
        (option == QLatin1String("profilemake") || option == QLatin1String("profilemodel") ||
         option == QLatin1String("profilelens") || option == QLatin1String("warpfocal")))
        lensProfileDependencies(*database, sources.changes, sources.base, reader);
}

// Works down the chain of make, model, lens and coefficients. A new make resets model and lens, a
// new model looks for a fitting lens, and a new lens or focal length fetches the coefficients.
// Each step writes to the change list and refreshes the combo boxes that depend on it.
void SettingsReceiver::lensProfileDependencies(const LensDB &database, OptionList *changes, const OptionList *base,
                                               const CameraReader *reader)
{
    const Sources sources{changes, nullptr, base};
    const LensPlaceholders none;
    const QString &noMake = none.make, &noModel = none.model, &noLens = none.lens;
    MString make(noMake), model(noModel), lens(noLens);
    const LensGuessInfo_tag guess = reader ? reader->lensGuess() : LensGuessInfo_tag();
    // These flags are taken before anything is written. The make step below puts placeholders for
    // model and lens into the list, and a later test would mistake them for the user's choices.
    const bool makeChanged = sources.holds(optionid::profilemake);
    const bool modelChanged = sources.holds(optionid::profilemodel);
    bool lensChanged = sources.holds(optionid::profilelens);
    const bool focalChanged = sources.holds(optionid::warpfocal);
    QObject *const window = m_toolsWindow.data();
    const auto combo = [window](const char *name) {
        return window ? window->findChild<QComboBox *>(QString::fromLatin1(name)) : nullptr;
    };
    bool found = false;

    if (makeChanged) {
        make = changes->getString(optionid::profilemake, 0, found);
        // The makers do not depend on the choice, so their box is filled only while it is empty;
        // models and lenses are listed anew.
        if (QComboBox *makers = combo("profilemake_combo"); makers && makers->count() == 0) {
            QStringList names;
            database.getMakers(names);
            refillLensCombo(makers, noMake, names);
        }
        changes->setString(optionid::profilemodel, 0, noModel, false);
        if (QComboBox *models = combo("profilemodel_combo")) {
            QStringList names;
            database.getModels(names, make);
            refillLensCombo(models, noModel, names);
        }
        changes->setString(optionid::profilelens, 0, noLens, false);
        refillLensCombo(combo("profilelens_combo"), noLens, {});
    }

    if (modelChanged) {
        model = changes->getString(optionid::profilemodel, 0, found);
        // A make no layer holds is the placeholder, as its factory value says.
        make = sources.holds(optionid::profilemake) ? changes->getString(optionid::profilemake, 0, found)
               : (base && base->contains(optionid::profilemake, 0)) ? base->getString(optionid::profilemake, 0, found)
                                                           : MString(noMake);
        if (make.qstring() == noMake && model.qstring() != noModel) {
            // A model picked before any make: the make is the camera's own.
            MString menuMake = make;
            MString menuModel;
            database.getMenuMakeModel(guess.make, guess.model, menuMake, menuModel);
            // Only the make is taken from the camera's menu entry; the model the user picked
            // stands.
            make = menuMake;
            changes->setString(optionid::profilemake, 0, make, false);
        }
        if (!lensChanged) {
            // The lens the shot's focal lengths and aperture fit best on the chosen camera.
            MString guessed = lens;
            database.guessBestLens(make, model, guess.focal, guess.minFocal, guess.maxFocal, guess.aperture,
                                   guess.aperture, guessed);
            lens = guessed.isEmpty() ? MString(noLens) : guessed;
            // A guessed lens counts as a changed one from here on if setString returns true, which
            // leads on to its coefficients. An empty guess becomes the placeholder.
            lensChanged = changes->setString(optionid::profilelens, 0, lens, false);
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
    // The zeros are the result for the placeholder lens, which skips the look-up: all three
    // coefficients become 0 and the uncalibrated notice shows.
    coefficients.a = coefficients.b = coefficients.c = 0.0f;
    bool calibrated = false;
    bool lookUp = true;
    if (lensChanged) {
        lens = changes->getString(optionid::profilelens, 0, found);
        if (lens.qstring() == noLens)
            lookUp = false;
    }
    if (lookUp) {
        // With only the focal length changed to 35, make, model and lens come from the base layer
        // and 35 from the change list.
        make = sources.changedOrBaseString(optionid::profilemake);
        model = sources.changedOrBaseString(optionid::profilemodel);
        lens = sources.changedOrBaseString(optionid::profilelens);
        const float focal = float(sources.changedOrBaseDouble(optionid::warpfocal));
        database.getCoefficients(make, model, lens, focal, coefficients, calibrated);
        // An edit of the focal length carries the lens used in the look-up along with it.
        if (focalChanged)
            changes->setString(optionid::profilelens, 0, lens, false);
    }
    // Written after a look-up and without one alike, so the coefficients of the previous lens do
    // not linger.
    changes->setDouble(optionid::warpa, 0, coefficients.a, false);
    changes->setDouble(optionid::warpb, 0, coefficients.b, false);
    changes->setDouble(optionid::warpc, 0, coefficients.c, false);
    // The change list is complete at this point; without a tools window just the display is
    // skipped.
    if (!window)
        return;
    showCoefficient(window, "warpa_edit", coefficients.a);
    showCoefficient(window, "warpb_edit", coefficients.b);
    showCoefficient(window, "warpc_edit", coefficients.c);
    if (QWidget *notice = window->findChild<QWidget *>(QStringLiteral("uncalibrated")))
        notice->setVisible(!calibrated);
}
