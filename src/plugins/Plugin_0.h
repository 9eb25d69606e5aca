#pragma once

#include <QList>
#include <QString>

class PluginDependency;
class PluginHub_0;
class QWidget;

// The object a C++ plug-in's library hands the host through its exported factory "m5plugin"
// (extern "C" Plugin_0 *m5plugin()). Plug-ins are built apart from the program and call through
// the virtual table, so the order of the operations is part of the interface and never changes;
// new operations go at the end. The object stays the plug-in's: the host never deletes it.
class Plugin_0
{
public:
    virtual ~Plugin_0() = default;
    // The interface version the plug-in was built against; the loader accepts 3 only.
    virtual int version() { return 3; }
    // Plug-ins register their filters in ascending priority.
    virtual int priority() = 0;
    // The plug-in's name; the library is registered under it.
    virtual QString name() = 0;
    // The name of the plug-in's option group.
    virtual QString group() = 0;
    // The hub, the plug-in id, the group id and the bundle folder; false refuses the plug-in.
    virtual bool init(PluginHub_0 *hub, int id, int groupId, const QString &bundlePath) = 0;
    // Called while the main pipeline is built.
    virtual bool registerFilters() = 0;
    // Called while the factory option table is built; the result is not read.
    virtual bool registerOptions() = 0;
    // Called after registerFilters.
    virtual bool finish() = 0;
    // The plug-in data object for a data name, or null for a name the plug-in does not know.
    virtual PluginDependency *createDependency(const QString &name) = 0;
    virtual void toolWidgetCreated(QWidget *widget) = 0;
    // Tool panel form files, relative to the bundle's "ui" folder.
    virtual QList<QString> toolFiles() = 0;
    virtual QList<QWidget *> toolWidgets() = 0;
};

// The factory a C++ plug-in's library exports under the name "m5plugin".
using PluginFactory_0 = Plugin_0 *(*)();
