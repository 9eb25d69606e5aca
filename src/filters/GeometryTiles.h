#pragma once

#include "AssetPtr.h"

class MImage;
class OptionList;
class PipeSettings;
class ProcessingSettings;
class StackTile;

// What the geometry steps share: they make their tile from the kept tiles of the step before,
// which they name as prerequisites, and read options of the main layer.
namespace geometrytiles {

// The tile's image in the pipeline's tile format (three 16-bit planes of the tile size and pad),
// the one it holds when that has the format, else a new one the tile adopts (the old one goes).
MImage *tileImage(StackTile &tile, const PipeSettings &pipe);

// Waits for every prerequisite of the tile, holding a use of each for the caller's scope; throws
// the wait while one is being made, and MError 1003 "Source tile failed" for one that ended
// without a result.
void awaitPrerequisites(StackTile &tile, AutoUser &user);

// The option list of the main layer (id 0); null when there is no main layer or it has none.
const OptionList *mainOptions(const ProcessingSettings &settings);

// The main layer's options; MError 1002 "Option list is NULL" when there are none.
const OptionList &requireMainOptions(const ProcessingSettings &settings);

// The list's value of an option of group 0, or the fallback when the list does not hold it.
bool boolOption(const OptionList &options, int id, bool fallback);
int intOption(const OptionList &options, int id, int fallback);
double doubleOption(const OptionList &options, int id, double fallback);

} // namespace geometrytiles
