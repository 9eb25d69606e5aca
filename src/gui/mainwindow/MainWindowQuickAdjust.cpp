// The menu bar's quick adjustments: exposure, tint and temperature steps and white balance back to
// the camera's on the hot version, and the four fixed rotations of the selected versions. One slot
// serves a family of table actions and reads its step from the triggering action's data; the
// action's text is the undo text and the on-screen message.

#include "MarletMenuBar.h"

#include "BrowserWindow.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "Globals.h"
#include "MCommand.h"
#include "OptionList.h"
#include "SelectionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "SettingsRegion.h"
#include "VersionAsset.h"

#include <QAction>
#include <QMap>

#include <functional>
#include <memory>

namespace {

// The layer of the hot version that an adjustment writes into.
struct HotLayer
{
    AssetPtr<VersionAsset> version;
    int id = 0;
    int position = 0;
};

// Reads the hot version's current layer: a copy of its options (empty, and so answering the table
// defaults, when the layer holds none). The settings lock is held only for the read and let go
// before the command is pushed: the command's redo takes the lock again and may wait for workers
// that need it. Null when no version is hot or its settings cannot be had.
std::unique_ptr<OptionList> readHotLayer(HotLayer &target)
{
    target.version = Commander::the()->hotness();
    if (target.version.isNull())
        return nullptr;
    AutoUser user;
    if (target.version->waitBlock(user) != 0)
        return nullptr;
    const AssetPtr<SettingsAsset> settingsAsset = target.version->settingsAsset();
    if (settingsAsset.isNull())
        return nullptr;
    MMutexLocker locker;
    if (settingsAsset->waitBlock(user, &locker) != 0 || !settingsAsset->settings())
        return nullptr;
    const Settings &settings = *settingsAsset->settings();
    const SettingsLayer *layer = settings.layerByID(settings.currentLayer());
    if (settings.currentLayer() >= 0 && layer) {
        target.id = layer->layerID();
        target.position = layer->layerPos();
    } else {
        // Without a current layer, or with one the settings do not hold, the main layer takes
        // the change.
        layer = settings.mainLayer();
        target.id = 0;
        target.position = 0;
    }
    auto current = std::make_unique<OptionList>(true);
    if (layer && layer->options())
        *current = *layer->options();
    return current;
}

// The adjustment of the hot version by the triggering action: fill writes the options to change
// from the action and the current layer's values; the change is pushed as one settings command
// of the hot version, with the action's text as its undo text and short message.
void adjustHotVersion(QObject *sender,
                      const std::function<void(const QAction &action, const OptionList &current, OptionList &change)> &fill)
{
    auto *action = qobject_cast<QAction *>(sender);
    if (!action)
        return;
    HotLayer target;
    const std::unique_ptr<OptionList> current = readHotLayer(target);
    if (!current)
        return;
    auto *options = new OptionList(true);
    fill(*action, *current, *options);

    auto *change = new Settings(false);
    QMap<int, SettingsRegion *> noRegions;
    auto *layer = new SettingsLayer(options, noRegions);
    layer->setLayerID(target.id);
    layer->setLayerPos(target.position);
    change->addLayer(layer, -1);
    change->setCurrentLayer(target.id);
    Commander::the()->push(new SettingsChangedCmd({target.version->getID()}, change, action->text()));
    Commander::the()->showMessage(action->text(), 1.0, false);
}

// Exposures this close to 0 are 0: single-precision steps never add up to it exactly.
constexpr double kExposureSnap = 0.005;

// Tint and temperature: a step of the option, with the white balance made the user's own.
void stepWhiteBalance(QObject *sender, const QString &option)
{
    adjustHotVersion(sender, [&option](const QAction &action, const OptionList &current, OptionList &change) {
        bool found = false;
        change.setInt(QStringLiteral("whitetype"), 0, 7);
        change.setBool(QStringLiteral("whiteauto"), 0, true);
        change.setInt(option, 0, current.getInt(option, 0, found) + action.data().toInt());
        change.setBool(QStringLiteral("hasSettings"), 0, true);
    });
}

} // namespace

void MarletMenuBar::adjustExposure()
{
    adjustHotVersion(sender(), [](const QAction &action, const OptionList &current, OptionList &change) {
        bool found = false;
        // The steps are floats, widened here: the 1/3 step adds 0.3334999978542328.
        const double step = action.data().toDouble();
        double value = current.getDouble(QStringLiteral("exposureval"), 0, found) + step;
        if (value > -kExposureSnap && value < kExposureSnap)
            value = 0;
        // "Set to 0 EV" carries 0.
        if (step == 0.0)
            value = 0;
        change.setBool(QStringLiteral("hasSettings"), 0, true);
        change.setDouble(QStringLiteral("exposureval"), 0, value);
    });
}

void MarletMenuBar::adjustTint()
{
    stepWhiteBalance(sender(), QStringLiteral("tint"));
}

void MarletMenuBar::adjustTemperature()
{
    stepWhiteBalance(sender(), QStringLiteral("kelvin"));
}

void MarletMenuBar::adjustWBAsShot()
{
    adjustHotVersion(sender(), [](const QAction &, const OptionList &current, OptionList &change) {
        bool found = false;
        // White balance type 8 leaves the camera's own balance in place.
        change.setInt(QStringLiteral("whitetype"), 0, 8);
        change.setInt(QStringLiteral("kelvin"), 0, current.getInt(QStringLiteral("okelvin"), 0, found));
        change.setInt(QStringLiteral("tint"), 0, current.getInt(QStringLiteral("otint"), 0, found));
        change.setBool(QStringLiteral("hasSettings"), 0, true);
    });
}

void MarletMenuBar::adjustRotation()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    // The code is absolute: 0 upright, 1 left, 2 upside down, 3 right, whatever was before.
    const int code = action->data().toInt();
    auto *browser = dynamic_cast<BrowserWindow *>(globals ? globals->getTopWindow() : nullptr);
    const SelectionList *selection = browser ? browser->thumbSelection() : nullptr;
    const QList<DbID> targets = selection ? selection->visibleDbIDs() : QList<DbID>();
    if (targets.isEmpty())
        return;
    Settings change(true);
    // A rotation leaves each version's current layer where it is.
    change.setCurrentLayer(-1);
    change.mainLayer()->options()->setInt(QStringLiteral("autorotate"), 0, code);
    const QString text = action->text();
    // One undo step for all the versions.
    const auto &makeBulk = CommanderNeighbours::installed().makeBulkSettingsChange;
    if (!makeBulk) {
        qDebug().noquote() << QStringLiteral("%1: no bulk settings command is installed").arg(text);
        return;
    }
    if (MCommand *command = makeBulk(targets, change, text, QString()))
        Commander::the()->push(command);
    Commander::the()->showMessage(text, 1.0, false);
}
