#pragma once

#include <QString>

// The user's presets folder: the user home followed by "/Presets". Preset names (an import's
// preset list) are paths below the folder that holds it, "Presets/<name>", without ".xmp".
QString presetsHome();
