#pragma once

class OptionList;
class ProcessingSettings;
class StackTile;
struct STonnixParam;

// What the colour steps share.
namespace labfilters {

// The main layer's option list; MError 1001 "Main layer is NULL" without a main layer, 1002
// "Option list is NULL" without its list.
const OptionList &mainOptions(const ProcessingSettings &settings);

// The tile's image from the parameters' linear RGB to 16-bit Lab by their matrix, relative to their
// white, over the active area and its padding.
void convertToLab(const STonnixParam &param, StackTile &tile);

// Colour management is on: the main layer has an option list and its "colormode" (33) is not 0.
bool colourManaged(const ProcessingSettings &settings);

} // namespace labfilters
