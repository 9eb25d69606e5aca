#pragma once

#include "AssetPtr.h"
#include "DbID.h"

class ImageMasterAsset;
class MString;
class MUndoData;
class UndoReplay;

// The steps of a catalogue change record's replay, each for both directions and both passes
// (the replay says which). Each answers false when it failed, after logging why; a step whose
// member is empty does nothing.
namespace undosteps {

// The master's key and its camera reader's file follow a file that moved or was renamed (an
// empty path: the master's own).
void followFile(const AssetPtr<ImageMasterAsset> &master, const MString &fileName, const DbID &folder,
                const MString &filePath);

// Folders, child rows and stacks.
bool childRows(MUndoData &record, UndoReplay &replay);
bool childrenAdded(MUndoData &record, UndoReplay &replay);
bool containersAdded(MUndoData &record, UndoReplay &replay);
bool childrenMoved(MUndoData &record, UndoReplay &replay);
bool containersRemoved(MUndoData &record, UndoReplay &replay);
bool toggledStacks(MUndoData &record, UndoReplay &replay);

// Masters, files, versions and metadata.
// The master's key and its camera reader's file follow a file that moved or was renamed (the
// reader's file is the master's own path when filePath is empty). GUI thread, once the rows
// naming the new place committed.
void followFile(const AssetPtr<ImageMasterAsset> &master, const MString &fileName, const DbID &folder,
                const MString &filePath);
bool mastersMoved(MUndoData &record, UndoReplay &replay);
bool masterFileRows(MUndoData &record, UndoReplay &replay);
bool versionRows(MUndoData &record, UndoReplay &replay);
bool versionsRemoved(MUndoData &record, UndoReplay &replay);
bool mastersRemoved(MUndoData &record, UndoReplay &replay);
bool settingsRemoved(MUndoData &record, UndoReplay &replay);
bool versionDataRemoved(MUndoData &record, UndoReplay &replay);
bool pathsAdded(MUndoData &record, UndoReplay &replay);
bool associationsAdded(MUndoData &record, UndoReplay &replay);
bool associationsRemoved(MUndoData &record, UndoReplay &replay);

} // namespace undosteps
