#pragma once

#include "FolderImportAsset.h"

#include <functional>

// What the user hears when a folder import ends without an error. An import into a catalogue
// (File > Import Photos, Import Selected Files) shows the folder the pictures went to and then one
// report: how many pictures it took in, and which files it left out and why in the report's
// details. A browse into the temporary catalog says nothing unless it left files out, and then
// only in the status bar, since every folder the user looks at is one. GUI thread.
void tellImportEnd(const FolderImportAsset::EndNotice &notice, const std::function<void(const DbID &folder)> &showFolder);

// Installs it as the folder import's end notice, the browser window showing the folder.
void installImportEndNotice();
