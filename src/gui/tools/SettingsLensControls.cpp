// The lens correction form's controls: the profile combo boxes filled for the hot version, the
// reload of the lens settings from the image's EXIF data and the help link.

#include "SettingsReceiver.h"

#include "Commander.h"
#include "ExifAsset.h"
#include "ExifList.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "LensDB.h"
#include "LensProfileCombos.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "ToolPanelHooks.h"
#include "VersionAsset.h"

#include <QComboBox>
#include <QDebug>
#include <QWidget>

#include <memory>
#include <utility>

namespace {

// The camera fields of the EXIF list (group 0).
constexpr int kExifMake = 0;
constexpr int kExifModel = 1;

// Both the guard in PopulateLensCorrectionControls and the walk in slotResetLensProfile compare
// object names with this text, so a form root named otherwise is never refilled.
const char *const kLensForm = "LensCorrection_bis";

// Settings of one layer, the main layer, holding the change list, made current.
Settings *mainLayerChange(OptionList *changes)
{
    auto *change = new Settings(false);
    QMap<int, SettingsRegion *> noRegions;
    // Both callers pass a released pointer, so nothing on their side deletes the list after this
    // point.
    auto *layer = new SettingsLayer(changes, noRegions);
    layer->setLayerID(0);
    layer->setLayerPos(0);
    change->addLayer(layer);
    // The current layer is named by its ID, so this number must stay equal to the one given to
    // setLayerID above.
    change->setCurrentLayer(0);
    return change;
}

} // namespace

// Each early return leaves the combo boxes and the notice as they were. Models depend on the make,
// and lenses on make and model, so the boxes are filled in that order.
void SettingsReceiver::PopulateLensCorrectionControls(QWidget *widget) const
{
    const AssetPtr<VersionAsset> hot = Commander::the()->hotness();
    if (hot.isNull()) {
        qDebug("SettingsReceiver::PopulateLensCorrectionControls() - no image selected");
        return;
    }
    // slotResetLensProfile passes the result of a qobject_cast, which is null when its walk up the
    // parents ran out without a match.
    if (!widget) {
        qDebug("SettingsReceiver::PopulateLensCorrectionControls() - no widget");
        return;
    }
    const LensDB *database = globals ? globals->lensDB() : nullptr;
    if (!database) {
        // Asked at every change of the hot version: said once a run.
        static bool told = false;
        // std::exchange returns the old value, so the first call prints and sets the flag in one
        // step and later calls stay silent.
        if (!std::exchange(told, true))
            qDebug("SettingsReceiver::PopulateLensCorrectionControls() - no lens db");
        return;
    }
    if (widget->objectName() != QLatin1String(kLensForm))
        return;

    AutoUser user;
    // The version is waited for before its settings asset is fetched, and that asset before its
    // settings are read. The one AutoUser serves both waits and lives until the function returns.
    hot->waitBlock(user);
    const AssetPtr<SettingsAsset> settingsAsset = hot->settingsAsset();
    if (settingsAsset.isNull())
        return;
    settingsAsset->waitBlock(user);
    auto *makers = widget->findChild<QComboBox *>(QStringLiteral("profilemake_combo"));
    auto *models = widget->findChild<QComboBox *>(QStringLiteral("profilemodel_combo"));
    auto *lenses = widget->findChild<QComboBox *>(QStringLiteral("profilelens_combo"));
    if (!makers || !models || !lenses)
        return;

    const LensPlaceholders none;
    const QString &noMake = none.make, &noModel = none.model, &noLens = none.lens;
    // The three names start as placeholders, and an option the main layer does not contain leaves
    // its placeholder in place. The comparisons below rely on this to tell "nothing chosen" from a
    // real name.
    MString make(noMake), model(noModel), lens(noLens);
    const Settings *settings = settingsAsset->settings();
    const SettingsLayer *main = settings ? settings->mainLayer() : nullptr;
    const OptionList *base = main ? main->options() : nullptr;
    if (!base)
        return;
    // The list of makers does not depend on the image, so it is loaded only while the box is
    // empty. The other two boxes are refilled on every run.
    if (makers->count() == 0) {
        QStringList names;
        database->getMakers(names);
        refillLensCombo(makers, noMake, names);
    }
    bool found = false;
    if (base->contains(optionid::profilemake, 0))
        make = base->getString(optionid::profilemake, 0, found);
    if (base->contains(optionid::profilemodel, 0))
        model = base->getString(optionid::profilemodel, 0, found);
    if (base->contains(optionid::profilelens, 0))
        lens = base->getString(optionid::profilelens, 0, found);

    QStringList names;
    // Without a make there is nothing to query, and the box is refilled from an empty list, which
    // drops the models of the image shown before.
    if (make.qstring() != noMake)
        database->getModels(names, make);
    refillLensCombo(models, noModel, names);
    // The list is reused. With a make set but no model the lens query is skipped, and without this
    // clear the model names would end up in the lens box.
    names.clear();
    if (model.qstring() != noModel)
        database->getLensesForCamera(names, make, model);
    refillLensCombo(lenses, noLens, names);

    const float focal = float(base->getDouble(optionid::warpfocal, 0, found));
    Coefficients_tag coefficients;
    // Starting at false keeps the notice visible unless the database reports a calibrated
    // combination. The coefficients themselves are not used here; the call is made for this flag.
    bool calibrated = false;
    database->getCoefficients(make, model, lens, focal, coefficients, calibrated);
    if (QWidget *notice = widget->findChild<QWidget *>(QStringLiteral("uncalibrated")))
        notice->setVisible(!calibrated);
}

void SettingsReceiver::slotResetLensProfile(QObject *who)
{
    const LensDB *database = globals ? globals->lensDB() : nullptr;
    if (!database) {
        qDebug("SettingsReceiver::slotResetLensProfile() - no lens database");
        return;
    }
    const AssetPtr<VersionAsset> hot = Commander::the()->hotness();
    if (hot.isNull()) {
        qDebug("SettingsReceiver::slotResetLensProfile() - no image selected");
        return;
    }
    AutoUser user;
    hot->waitBlock(user);
    const AssetPtr<SettingsAsset> settingsAsset = hot->settingsAsset();
    // A missing settings asset does not end the reload, because the new values come from the EXIF
    // list and not from the current settings.
    if (!settingsAsset.isNull())
        settingsAsset->waitBlock(user);
    const AssetPtr<ImageMasterAsset> master = hot->imageMaster();
    if (master.isNull())
        return;
    master->waitBlock(user);
    const AssetPtr<ExifAsset> exifAsset = master->exifAsset();
    if (exifAsset.isNull())
        return;
    exifAsset->waitBlock(user);
    // A picture whose metadata names no camera has nothing to reload: its list would only reset
    // the lens settings to the placeholders.
    ExifList *exif = exifAsset->exifList();
    // One of the two fields is enough: a picture with a model but no make is still reloaded, and
    // only the lack of both stops here.
    if (!exif || (!exif->contains(kExifMake, 0) && !exif->contains(kExifModel, 0)))
        return;

    auto changes = std::make_unique<OptionList>(true);
    changes->setBool(optionid::optionchanged, 0, true, false);
    changes->setBool(optionid::hasSettings, 0, true, false);
    const bool overwrite = true;
    // The database writes into the change list, not into the version's settings, so nothing
    // changes until the command below is pushed.
    database->getSettingsFromEXIF(exif, changes.get(), overwrite);
    Commander::the()->push(new SettingsChangedCmd(QList<DbID>{hot->getID()}, mainLayerChange(changes.release()),
                                                  tr("Reload Lens Parameters from EXIF"), {}));

    // The form's widgets are looked up below its root from now on, and refilled at once.
    QObject *at = who;
    // The form is tested for as well as the dock, so a button inside the form stops at the form
    // root. PopulateLensCorrectionControls needs exactly that object; a walk that ends at the dock
    // refills nothing.
    while (at && at->objectName() != QLatin1String(kLensForm) && !at->inherits("SettingsWindow"))
        at = at->parent();
    m_toolsWindow = at;
    // This must follow the push, since the boxes are filled from the settings the command has just
    // changed.
    PopulateLensCorrectionControls(qobject_cast<QWidget *>(at));
}

void SettingsReceiver::slotUncalibratedLens(const QString &)
{
    // The link text is ignored: the page is fixed, and without an installed hook the click does
    // nothing.
    const auto &help = ToolPanelHooks::installed().showHelp;
    if (help)
        help(QStringLiteral("detail_tools.html#lenscor"));
}

// This waits for nothing itself, so a caller blocks on the version first, as
// slotBrowseForQuietrixProfile does.
bool SettingsReceiver::applyQuietrixProfile(const AssetPtr<VersionAsset> &version, const QString &path)
{
    if (version.isNull())
        return false;
    auto changes = std::make_unique<OptionList>(true);
    changes->setBool(optionid::optionchanged, 0, true, false);
    changes->setBool(optionid::hasSettings, 0, true, false);
    // The write is checked before anything is pushed. On failure the unique_ptr frees the list and
    // the undo stack stays untouched.
    if (!changes->setString(QStringLiteral("mqz_profile"), 0, path))
        return false;
    Commander::the()->push(new SettingsChangedCmd(QList<DbID>{version->getID()}, mainLayerChange(changes.release()),
                                                  tr("Set Quietrix Profile"), {}));
    return true;
}
