#pragma once

#include "PluginData.h"
#include "PluginFilter.h"
#include "PluginImageSettings.h"
#include "PluginOptionList.h"

#include <QObject>
#include <QString>

// The host as every C++ plug-in sees it, handed to its init: plug-ins add their filters and
// options through it, follow the version being edited, change its settings as one undoable step
// and ask for plug-in data about it. The host implements it once. The order of the operations is
// part of the plug-in interface and never changes. The signals are emitted on the GUI thread.
class PluginHub_0 : public QObject
{
    Q_OBJECT

public:
    // Where addFilter puts a filter.
    enum Placement : int {
        PlaceFirst = 0,  // before every filter
        PlaceLast = 1,   // after every filter
        PlaceBefore = 2, // just before the filter named by the third argument
        PlaceAfter = 3,  // just after it
    };

    explicit PluginHub_0(QObject *parent = nullptr) : QObject(parent) {}

    // Only while the main pipeline is built (registerFilters): false otherwise, or when the
    // pipeline refuses the place. The filter stays the plug-in's.
    virtual bool addFilter(PluginFilter_0 *filter, Placement placement, const QString &name) = 0;
    virtual bool addFilter(PluginLayerFilter_0 *filter, Placement placement, const QString &name) = 0;
    // The step of a filter of the main pipeline; -1 when it has none of that name.
    virtual int step(const PluginFilter_0 *filter) = 0;
    virtual int step(const PluginLayerFilter_0 *filter) = 0;
    virtual int step(const QString &name) = 0;
    // Only during registerOptions: the option (id, name, display name, description, pipe stage,
    // default, zero value, flags) joins the plug-in's group; false otherwise.
    virtual bool addBoolOption(int id, const QString &name, const QString &displayName, const QString &description,
                               const QString &stage, bool defaultValue, bool zeroValue, int flags) = 0;
    virtual bool addIntOption(int id, const QString &name, const QString &displayName, const QString &description,
                              const QString &stage, int defaultValue, int zeroValue, int flags) = 0;
    virtual bool addStringOption(int id, const QString &name, const QString &displayName, const QString &description,
                                 const QString &stage, const QString &defaultValue, const QString &zeroValue,
                                 int flags) = 0;
    virtual bool addDoubleOption(int id, const QString &name, const QString &displayName, const QString &description,
                                 const QString &stage, double defaultValue, double zeroValue, int flags) = 0;
    // Opens a change of the hot version's settings, named by the undo text: the plug-in writes
    // the new values into the list and closes the change with endSettingChange, which makes it
    // one undoable step. Null on a worker thread, inside the hub's own signals, with no hot
    // version, or while a change is open.
    virtual PluginOptionList_0 *beginSettingsChange(const QString &undoText) = 0;
    virtual void endSettingChange() = 0;
    // Asks for the hot version's plug-in data of a key ("<plug-in name>:<data name>");
    // pluginDataComplete follows when it is computed. False with no hot version or no such data.
    virtual bool startPluginData(const QString &key) = 0;
    // The id of an option of a group by name; -1 when there is none.
    virtual int optionIdForName(const QString &optionName, int owner) = 0;
    // The metadata field id of a field name; -1 when there is none.
    virtual int exifIdForName(const QString &optionName) = 0;

signals:
    void hotnessChanged(const PluginImageSettings &options);
    void hotnessCleared();
    void settingsChanged(const PluginImageSettings &options, const PluginImageSettings &changed, int currentLayer);
    void controlChanged(const QString &optionName, int groupId, int layer, const PluginImageSettings &options,
                        const PluginOptionList &current, PluginOptionList &changes);
    void pluginDataComplete(const QString &dataName, const PluginData *data);
    void pluginDataInvalid(const QString &dataName);
};
