#pragma once

#include <QList>

class PluginLibrary;
class PluginManager;
class Settings;

// The routine (C) plug-ins' side of the manager and the hub.
namespace PluginRoutines {

// Gives the manager its C branches: a record for every library that exports "RegisterPlugin"
// and no "m5plugin", registration and the plug-in id, and "unRegisterPlugin" at shut-down.
void install();

// Whether any of the libraries is a routine plug-in.
bool anyRoutinePlugin(const QList<PluginLibrary *> &libraries);

// The hot version's settings change, to every C plug-in in load order: its about-to-change
// callback before the change is merged (before true), its settings-changed callback after. The
// change's current layer must be in the change and in the stored settings, and the stored
// settings must have layer 0; otherwise nobody is called.
void relaySettingsChange(const QList<PluginLibrary *> &libraries, Settings *change, Settings *stored, bool before);

} // namespace PluginRoutines
