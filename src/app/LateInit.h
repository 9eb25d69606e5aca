#pragma once

#include <QString>

class Globals;

// The second half of the globals' set-up, once the folders, the language and the splash screen
// are there and before the catalogs and the main window: reads the start-up preferences, makes
// the compute resources and sets the tile size, brings up the memory manager, the image pool,
// the asset hub and the settings requestor, builds the option and metadata tables, installs the
// default support files, loads the lens database and binds the noise-reduction library. Each
// step may rely on those before it. Runs once, on the GUI thread.
void lateInit(Globals &owner, bool brokenPlugins);

// The tile size for the start-up: 256 with broken plug-ins or without OpenCL, else 512.
unsigned int startupTileSize(bool brokenPlugins, bool openCL);

// Where the noise-reduction library lies for a program in the folder: beside it in the build
// tree, else in the install's private library folder.
QString noiseLibraryPath(const QString &programFolder);

// Loads, checks, warms up and installs the noise-reduction library at the path. A missing
// library leaves noise reduction off without a word; one that lacks a call is logged. True when
// the library was installed.
bool bindNoiseLibrary(const QString &path);
