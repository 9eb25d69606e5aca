// The tool buttons of the forms: plug-in buttons with their callbacks and settings buttons, and
// the grey-point picker's button.

#include "SettingsReceiver.h"

#include "CameraReaderAsset.h"
#include "Commander.h"
#include "CursorMode.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "MString.h"
#include "MarletMainWindow.h"
#include "OptionList.h"
#include "PluginRecords.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "ToolPanelHooks.h"
#include "ToolPluginHost.h"
#include "VersionAsset.h"

#include <QByteArray>
#include <QDebug>

#include <cstring>
#include <memory>

// Cuts at the last underscore, so "wb_pick_button" gives "wb_pick". A name without an underscore,
// or whose last one is its first character, as in "_button", comes back whole. A null button gives
// an empty name, which buttonClick takes as nothing to do.
QString SettingsReceiver::buttonName(const QObject *button)
{
    if (!button)
        return {};
    const QString name = button->objectName();
    const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'));
    return underscore <= 0 ? name : name.left(underscore);
}

// Runs the plug-in's callback first and then, if the button is tied to a settings option, pushes a
// settings change that sets it. A button without a callback returns before both steps, so it
// changes no setting either.
void SettingsReceiver::buttonClick(QObject *who)
{
    const QString name = buttonName(who);
    if (name.isEmpty())
        return;
    qDebug("Button %s clicked.\n", name.toUtf8().constData());
    const Owner owner = walkUp(who);

    ToolPluginHost *host = ToolPluginHost::instance();
    if (!host || owner.group.isEmpty() || owner.plugin.isEmpty())
        return;
    const int group = host->groupId(owner.group);
    if (group <= 0 || host->pluginId(owner.plugin) == 0)
        return;
    const std::optional<ToolPluginHost::Button> button = host->button(owner.plugin, name);
    if (!button || !button->callback)
        return;

    // The callback works on a copy of the plug-in's data block: what it writes there is dropped.
    QByteArray copy(qsizetype(button->dataSize), '\0');
    // A block of size zero leaves the copy empty, and the callback then gets a null pointer. A
    // size without data hands it that many zero bytes.
    if (button->data && button->dataSize > 0)
        std::memcpy(copy.data(), button->data, button->dataSize);
    MString buttonText(name);
    OptionData record{};
    // Layer -1 stands when there is no hot version or it has no settings; the callback still runs
    // then.
    record.layer = -1;
    record.widget = qobject_cast<QWidget *>(m_toolsWindow.data());
    record.name = &buttonText;

    AutoUser user;
    const AssetPtr<VersionAsset> hot = Commander::the()->hotness();
    AssetPtr<SettingsAsset> settingsAsset;
    Settings *settings = nullptr;
    if (!hot.isNull()) {
        // An asset in error does not stop the click: its settings are only read when present.
        hot->waitBlock(user);
        settingsAsset = hot->settingsAsset();
        if (!settingsAsset.isNull()) {
            settingsAsset->waitBlock(user);
            settings = settingsAsset->settings();
        }
        if (settings) {
            record.layer = settings->currentLayer();
            const SettingsLayer *current = settings->layerByID(record.layer);
            const SettingsLayer *main = settings->mainLayer();
            record.layerOptions = current ? current->options() : nullptr;
            record.mainOptions = main ? main->options() : nullptr;
        }
    }
    host->callButton(owner.plugin, *button, copy.isEmpty() ? nullptr : copy.data(), record);

    // A negative option marks a button whose work ends with the callback.
    if (button->settingsOption < 0 || hot.isNull() || !settings)
        return;
    auto changes = std::make_unique<OptionList>(true);
    changes->setBool(button->settingsOption, group, true, false);
    const QString option = changes->getName(button->settingsOption, group);
    const AssetPtr<ImageMasterAsset> master = hot->imageMaster();
    const AssetPtr<CameraReaderAsset> reader =
        master.isNull() ? AssetPtr<CameraReaderAsset>() : master->cameraReaderAsset();
    QString optionName = option;
    // Without a master image the reader is null and this call returns at once; the button's own
    // option still goes into the change. The version's rules run second, on the same list, so they
    // work on what this call added.
    doDependencies(optionName, group, changes.get(), reader, settingsAsset, owner.plugin);
    hot->doDependencies(changes.get());

    // The change goes to the layer the user edits, else to the main layer.
    auto change = std::make_unique<Settings>(false);
    QMap<int, SettingsRegion *> noRegions;
    // release() gives the list away to the layer, so it has to follow the last use of changes.
    auto *layer = new SettingsLayer(changes.release(), noRegions);
    const int currentId = settings->currentLayer();
    const SettingsLayer *edited = currentId >= 0 ? settings->layerByID(currentId) : nullptr;
    // A current layer 3 at position 2 gives id 3 and position 2. A current id of -1, or one that
    // no layer has, gives id 0 and position 0.
    layer->setLayerID(edited ? currentId : 0);
    layer->setLayerPos(edited ? edited->layerPos() : 0);
    change->addLayer(layer);
    change->setCurrentLayer(layer->layerID());
    const QString text = tr("Plugin %1 button %2 pressed").arg(owner.plugin, name);
    Commander::the()->push(new SettingsChangedCmd(QList<DbID>{hot->getID()}, change.release(), text, {}));
}

// Pushes no settings change: it moves the focus to the main window and then switches the lasting
// cursor mode, if a hook for that is installed.
void SettingsReceiver::buttonClickWhite(QObject *)
{
    MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
    if (!window)
        return;
    window->setFocus();
    const auto &setMode = ToolPanelHooks::installed().setLastingCursorMode;
    if (setMode)
        setMode(CursorMode::eClickWhite);
}
