#pragma once

#include "AssetPtr.h"
#include "PluginRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

class OptionList;
class QWidget;
class SettingsAsset;

// What the tools dock and its forms need of the loaded plug-ins. The plug-in host, in a higher
// layer, implements it and installs it at start-up; with none installed there are no plug-ins,
// and every plug-in branch of the dock and the forms does nothing.
class ToolPluginHost
{
public:
    virtual ~ToolPluginHost();

    // The bundle identifiers of the loaded plug-in libraries, in the manager's order; a library
    // whose bundle gives none appears as an empty text.
    virtual QStringList identifiers() const = 0;
    // The form files a plug-in's manifest lists, absolute against its bundle.
    virtual QStringList manifestForms(const QString &identifier) const = 0;
    // The tool form files and the ready tool widgets the plug-in reports.
    virtual QStringList toolFiles(const QString &identifier) const = 0;
    virtual QList<QWidget *> toolWidgets(const QString &identifier) const = 0;
    // Whether a plug-in library of that name is loaded.
    virtual bool hasLibrary(const QString &pluginName) const = 0;
    // Calls the plug-in's options-init callback, when it registered one, with the form's root.
    virtual void initOptions(const QString &pluginName, QWidget *root) = 0;
    // The option group id of a plug-in group name; -1 when no loaded plug-in has it.
    virtual int groupId(const QString &groupName) const = 0;
    // Tells the plug-in named by the widget's "MARLET_PLUGIN_NAME" that its tool widget exists.
    virtual void settingWidgetCreated(QWidget *widget) = 0;
    // A form of the plug-in follows a new hot version: the plug-in's hotness-changed callback,
    // when the library has no version-5 plug-in object and its record registered one, gets its
    // data block and the record. The callback's answer is not used.
    virtual void hotnessChanged(const QString &pluginName, OptionData &record) = 0;

    // --- What the dependency rules and the tool buttons ask of the plug-ins ---
    // Every option change of a tool panel, the program's own included, before any rule runs:
    // the hub relays it to the plug-ins.
    virtual void postControlChange(const QString &, int, const AssetPtr<SettingsAsset> &, OptionList *) {}
    // A change of one of the plug-in's options: its do-dependencies callback, when its library
    // has no version-5 plug-in object and its record registered one, gets its data block and the
    // record. The callback's answer is not used.
    virtual void doDependencies(const QString &, OptionData &) {}
    // The id of the loaded plug-in library of that name; 0 when none is loaded.
    virtual int pluginId(const QString &) const { return 0; }
    // What a plug-in registered for one of its buttons: its data block (the record's, which the
    // caller copies before the callback sees it), the callback and, for a settings button, the
    // id of the boolean option the button sets (-1 for a plain button).
    struct Button
    {
        const void *data = nullptr;
        std::size_t dataSize = 0;
        MPluginOptionCallback callback = nullptr;
        int settingsOption = -1;
    };
    // The registration of the button name for the plug-in's record; none without a record or
    // without a callback for the name.
    virtual std::optional<Button> button(const QString &, const QString &) const { return std::nullopt; }
    // Calls the button's callback with the copy of the block and the record; the plug-in host
    // makes the record's objects known to the plug-in for the length of the call.
    virtual void callButton(const QString &, const Button &button, void *data, OptionData &record)
    {
        if (button.callback)
            button.callback(data, &record);
    }

    // The installed host, or null. Not owned: the installer keeps it alive while it is installed.
    static ToolPluginHost *instance();
    static void install(ToolPluginHost *host);
};
