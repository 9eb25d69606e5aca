#pragma once

#include "Globals.h"
#include "MModulator.h"

// The metadata value converter the browser's names and texts come from: the program's, or in a
// process without the globals' one (tests), one made on first use. Its tables are filled when it
// is made and only read afterwards.
inline const MModulator &browseModulator()
{
    if (globals && globals->modulator())
        return *globals->modulator();
    static const MModulator s_own;
    return s_own;
}
