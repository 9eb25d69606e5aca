#pragma once

#include <QStringList>

#include <functional>
#include <memory>

class PluginHost;

// The plug-in host of the program: the manager's host for the globals, with its group look-ups
// and the main pipeline's hook installed, so that plug-ins join the option groups and the pipeline.
std::unique_ptr<PluginHost> makePluginHost();
// Installs the archives through the manager, the prompts over the main window (the file
// opener's ".lmzplug" files).
std::function<void(const QStringList &archives)> pluginArchiveInstaller();
// File > Install Plugin goes to the manager; logs "Plug-in seams: " and every seam installed.
void installPluginCommands();
// Loads the plug-ins through the globals' host, naming each bundle in the start-up messages (the
// splash screen) before it loads, so that a slow one is seen, then adds their translations.
void loadPlugins(const std::function<void(const QString &text)> &status);
// Tells the user, in one report over the main window, of every bundle this start refused or turned off, with
// the reason of each; logs "Plug-ins not loaded: " and the bundles. Nothing when all loaded.
void tellRefusedPlugins();
