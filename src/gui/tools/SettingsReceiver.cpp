/*
 * Turns the value of a widget into an undoable settings change, and resets options along the same
 * path. The setOption overloads only tag the kind of value; apply finds the option and its group
 * from the widget, fills a change list, lets the dependency rules extend it, wraps it in one layer
 * and pushes a command. clearOption looks up a default, or works out the camera's white balance,
 * and feeds it back through setOption. Both walk up the widget's parents, which also records the
 * tools window that optionChanged requires before it takes a notice.
 */
#include "SettingsReceiver.h"

#include "BulkSettingsChangedCmd.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "OptionBot.h"
#include "OptionCombo.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "OptionTable.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "ToolPluginHost.h"
#include "VersionAsset.h"

#include <QComboBox>
#include <QDebug>

namespace {

const char *const kGroupProperty = "MARLET_PLUGIN_GROUP";
const char *const kPluginProperty = "MARLET_PLUGIN_NAME";

} // namespace

// A named group also gives -1 when there is no plug-in host. Callers must give up on a negative
// value: falling back to 0 could edit a built-in option that has the same name.
int SettingsReceiver::groupId(const QString &groupName)
{
    if (groupName.isEmpty())
        return 0;
    ToolPluginHost *host = ToolPluginHost::instance();
    return host ? host->groupId(groupName) : -1;
}

QString SettingsReceiver::optionName(const QObject *widget)
{
    if (!widget)
        return {};
    const QString name = widget->objectName();
    const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'));
    // "warp_focal_slider" gives "warp_focal". A name without an underscore gives an empty string,
    // which clearOption rejects, whereas apply uses the whole name in that case.
    return underscore < 0 ? QString() : name.left(underscore);
}

// The nearest non-empty value wins, and the two names are searched for separately, so the group
// may come from the widget and the plug-in from an ancestor. Properties on the dock itself are not
// read, as the loop stops there.
SettingsReceiver::Owner SettingsReceiver::walkUp(QObject *who)
{
    Owner owner;
    QObject *at = who;
    for (; at && !at->inherits("SettingsWindow"); at = at->parent()) {
        if (owner.group.isEmpty())
            owner.group = at->property(kGroupProperty).toString();
        if (owner.plugin.isEmpty())
            owner.plugin = at->property(kPluginProperty).toString();
    }
    // A walk that meets no dock stores null here, after which optionChanged refuses notices until
    // a later walk finds one.
    m_toolsWindow = at;
    return owner;
}

void SettingsReceiver::setOption(int i, QObject *who, bool preClose) { apply(Arrives::Int, i, who, preClose); }
void SettingsReceiver::setOption(const QString &s, QObject *who, bool preClose) { apply(Arrives::Text, s, who, preClose); }
void SettingsReceiver::setOption(bool b, QObject *who, bool preClose) { apply(Arrives::Bool, b, who, preClose); }
void SettingsReceiver::setOption(const QColor &color, QObject *who, bool preClose)
{
    apply(Arrives::Colour, color, who, preClose);
}

// The change list is held by a unique_ptr until the layer takes it, so each early return before
// that point frees it and pushes nothing. The option is written first, the dependency rules run on
// it next, and only then is the list wrapped.
void SettingsReceiver::apply(Arrives kind, const QVariant &value, QObject *who, bool preClose)
{
    if (!who)
        return;
    // A name without "_" edits the option of the whole name.
    QString name = who->objectName();
    if (const qsizetype underscore = name.lastIndexOf(QLatin1Char('_')); underscore >= 0)
        name.truncate(underscore);
    const AssetPtr<VersionAsset> hot = Commander::the()->hotness();
    if (hot.isNull())
        return;
    AutoUser user;
    if (!hot->valid())
        hot->waitBlock(user);
    // The walk comes before the option lookup, so the tools window is updated even when the name
    // turns out to match no option.
    const Owner owner = walkUp(who);
    const int group = groupId(owner.group);
    if (group < 0)
        return;
    auto changes = std::make_unique<OptionList>(true);
    const int id = changes->idFromName(name, group);
    if (id < 0)
        return;
    bool found = false;
    const int type = changes->getType(id, group, found);

    // Zooming is a view's business: it does not mark the version as developed. Every other edit
    // sets the marker options, so that the version knows it has been developed.
    if (kind != Arrives::Int || !name.toLower().startsWith(QLatin1String("zoom"))) {
        // Only an integer edit is exempt: "ZoomLevel" arriving as a number skips the markers, but
        // the same option arriving as text sets them.
        changes->setBool(optionid::optionchanged, 0, true, false);
        changes->setBool(optionid::hasSettings, 0, true, false);
    }
    const QString displayName = changes->getDisplayName(id, group);
    const QString equals = displayName + QStringLiteral(" = ");
    const QString on = tr("On");
    const QString off = tr("Off");
    QString text;
    switch (kind) {
    case Arrives::Int: {
        const int i = value.toInt();
        // A combo box whose items stand for values stores the chosen item's value.
        const auto *combo = qobject_cast<const QComboBox *>(who);
        // If the third item stands for 7, index 2 stores 7 and the history text shows the item's
        // caption. A box without item values yields nullopt, and the number is then treated like
        // that of any other widget.
        const std::optional<int> itemValue = combo ? optioncombo::valueOf(*combo, i) : std::nullopt;
        switch (type) {
        case OptionTable::eInt:
            if (itemValue) {
                changes->setInt(id, group, *itemValue, false);
                text = equals + combo->itemText(i);
            } else {
                // The list gets the converted value while the history text keeps the number the
                // user saw. clearOption applies toDisplay beforehand to undo this conversion.
                changes->setInt(id, group, OptionBot::instance().fromDisplay(name, i), false);
                text = equals + QString::number(i);
            }
            break;
        case OptionTable::eDouble:
            // Decimal options are edited as whole hundredths (decision 765).
            changes->setDouble(id, group, i / 100.0, false);
            text = equals + QString::number(i / 100.0, 'g', 2);
            break;
        case OptionTable::eBool:
            changes->setBool(id, group, i != 0, false);
            text = equals + (i != 0 ? on : off);
            break;
        default:
            text = equals;
            break;
        }
        break;
    }
    case Arrives::Bool: {
        const bool b = value.toBool();
        changes->setBool(id, group, b, false);
        text = displayName + (b ? QStringLiteral(" On") : QStringLiteral(" Off"));
        break;
    }
    case Arrives::Text: {
        const QString s = value.toString();
        switch (type) {
        case OptionTable::eInt:
            changes->setInt(id, group, s.toInt(), false);
            text = equals + s;
            break;
        case OptionTable::eDouble:
            // Text carries the decimal value itself: "1.5" stores 1.5, where an integer widget
            // would have to send 150.
            changes->setDouble(id, group, s.toDouble(), false);
            text = equals + s;
            break;
        case OptionTable::eBool: {
            // Only these two spellings switch the option on; "True" or "1" stores false.
            const bool b = s == QLatin1String("true") || s == QLatin1String("TRUE");
            changes->setBool(id, group, b, false);
            text = equals + (b ? on : off);
            break;
        }
        case OptionTable::eString:
            changes->setString(id, group, s, false);
            text = equals + s;
            break;
        default:
            text = equals;
            break;
        }
        break;
    }
    case Arrives::Colour:
        // rgba() packs the colour as 0xAARRGGBB, so opaque colours become negative integers:
        // opaque black is stored as -16777216. A reader has to cast back to an unsigned value.
        changes->setInt(id, group, int(value.value<QColor>().rgba()), false);
        text = QStringLiteral("Set Option(QColor)");
        break;
    }

    const AssetPtr<ImageMasterAsset> master = hot->imageMaster();
    const AssetPtr<CameraReaderAsset> reader = master.isNull() ? AssetPtr<CameraReaderAsset>() : master->cameraReaderAsset();
    const AssetPtr<SettingsAsset> settingsAsset = hot->settingsAsset();
    // The rules see the list with the edited option already in it and may add others, so this has
    // to run before the list is handed to the layer. The reader and settings assets can be null
    // here.
    doDependencies(name, group, changes.get(), reader, settingsAsset, owner.plugin);
    hot->doDependencies(changes.get());

    if (settingsAsset.isNull())
        return;
    if (!settingsAsset->valid())
        settingsAsset->waitBlock(user);
    // Closing the history before the push makes this change start its own step instead of joining
    // the previous one. clearOption always asks for it.
    if (preClose)
        settingsAsset->closeCurrentHistory();

    // The change is one layer at the place of the layer the user edits; settings that name no
    // such layer get it on the main layer.
    auto change = std::make_unique<Settings>(false);
    QMap<int, SettingsRegion *> noRegions;
    // From here on the list is reached through the layer, since the unique_ptr has been emptied.
    auto *layer = new SettingsLayer(changes.release(), noRegions);
    const Settings *current = settingsAsset->settings();
    const int currentId = current->currentLayer();
    const SettingsLayer *edited = currentId >= 0 ? current->layerByID(currentId) : nullptr;
    // With current layer 3 present, the change carries ID 3 and that layer's position. With -1, or
    // an ID that no layer has, it goes to ID 0 at position 0.
    layer->setLayerID(edited ? currentId : 0);
    layer->setLayerPos(edited ? edited->layerPos() : 0);
    change->addLayer(layer);
    if (kind == Arrives::Text || !edited)
        change->setCurrentLayer(layer->layerID());

    // A widget edit changes the hot version alone, never the rest of the selection.
    const QList<DbID> targets{hot->getID()};
    // The options are read through the layer because the local pointer was released above. Only
    // integer edits take this branch; metadata arriving as text goes through the ordinary command.
    if (kind == Arrives::Int && layer->options()->metaData(id, group)) {
        // A metadata number (rating, label, flag) is one bulk change, as the tool bar makes it.
        const auto &makeBulk = CommanderNeighbours::installed().makeBulkSettingsChange;
        if (!makeBulk) {
            qDebug().noquote() << QStringLiteral("%1: no bulk settings command is installed").arg(text);
            return;
        }
        // The settings are passed by dereferencing, not released, so they are destroyed when this
        // function returns. A null command means there is nothing to push.
        if (MCommand *command = makeBulk(targets, *change, text, QString()))
            Commander::the()->push(command);
        return;
    }
    // Ownership of the settings moves to the command here, which is why this branch releases the
    // pointer and the bulk branch does not.
    Commander::the()->push(new SettingsChangedCmd(targets, change.release(), text, {}));
}

bool SettingsReceiver::clearOption(QObject *who)
{
    if (!who)
        return false;
    const QString name = optionName(who);
    if (name.isEmpty()) {
        qDebug().noquote() << "This object doesn't correspond to a valid option in clearOption" << who->objectName();
        return false;
    }
    const int group = groupId(walkUp(who).group);
    if (group < 0)
        return false;
    const BaseOptionList *defaults = OptionList::s_table ? OptionList::s_table->defaultList() : nullptr;
    // This is the last point that returns false. Beyond it the option is known, so the result is
    // true even if no value gets set.
    if (!defaults || !defaults->contains(name, group))
        return false;
    const int id = defaults->idFromName(name, group);
    bool found = false;
    const int type = defaults->getType(id, group, found);

    // The balance needs the camera reader, so the version and then the reader asset are waited
    // for. Wherever a link in that chain is absent, the option keeps its value and the event still
    // counts as handled.
    if (id == optionid::kelvin || id == optionid::tint) {
        // The neutral white of this picture is the camera's as-shot balance, not the table's.
        const AssetPtr<VersionAsset> hot = Commander::the()->hotness();
        if (hot.isNull())
            return true;
        AutoUser user;
        if (!hot->valid())
            hot->waitBlock(user);
        const AssetPtr<ImageMasterAsset> master = hot->imageMaster();
        const AssetPtr<CameraReaderAsset> readerAsset = master.isNull() ? AssetPtr<CameraReaderAsset>() : master->cameraReaderAsset();
        if (readerAsset.isNull())
            return true;
        if (!readerAsset->valid())
            readerAsset->waitBlock(user);
        CameraReader *reader = readerAsset->cameraReader();
        if (!reader)
            return true;
        float red = 1.0f;
        float green = 1.0f;
        float blue = 1.0f;
        reader->getWB(red, green, blue, CameraReader::eWbAsShot);
        int temperature = 0;
        int tint = 0;
        // Balances with no white point are left as they are rather than set to nonsense.
        if (!reader->calcTemp(red, green, blue, &temperature, &tint)) {
            qDebug("SettingsReceiver::clearOption - the camera's as-shot balance gives no white point");
            return true;
        }
        // Both numbers come from one calculation, but only the one the widget stands for is set
        // here. A reset of "kelvin" does not itself write "tint".
        setOption(id == optionid::kelvin ? temperature : tint, who, true);
        return true;
    }

    // The argument type picks the setOption overload and so the branch taken in apply: int, text
    // or bool. The final true starts a separate history step.
    switch (type) {
    case OptionTable::eInt:
        setOption(OptionBot::instance().toDisplay(name, defaults->getInt(id, group, found)), who, true);
        break;
    case OptionTable::eDouble:
        // Sent as text because the integer route counts whole hundredths: a default of 0.125 would
        // be cut to 0.12 there, while the text keeps up to six significant digits.
        setOption(QString::number(defaults->getDouble(id, group, found), 'g', 6), who, true);
        break;
    case OptionTable::eString:
        setOption(defaults->getString(id, group, found).qstring(), who, true);
        break;
    case OptionTable::eBool:
        setOption(defaults->getBool(id, group, found), who, true);
        break;
    default:
        break;
    }
    return true;
}

// True means the notice was taken, not that anything was updated. The window is held by a
// QPointer, so a destroyed dock reads as null and gives false.
bool SettingsReceiver::optionChanged(OptionChangeList &changes, bool flag)
{
    if (!m_toolsWindow)
        return false;
    // The globals read the hash under their top-window lock.
    MString *hash = globals ? globals->getTopWindowHash() : nullptr;
    // A notice without hashes is meant for every window and passes. One that names hashes while no
    // current hash is known is treated as meant for others.
    if (changes.countHash() > 0 && (!hash || !changes.containsHash(hash)))
        return true;
    if (m_toolsWindow->children().isEmpty())
        return true;
    return optionChanged(changes, flag, m_toolsWindow->children());
}
