#pragma once

class ProcessingSettings;

// What the two colour-managed Lab steps share.
namespace labfilters {

// Colour management is on: the main layer has an option list and its "colormode" (33) is not 0.
bool colourManaged(const ProcessingSettings &settings);

} // namespace labfilters
