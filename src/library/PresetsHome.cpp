/*
 * Builds the path anew on each call; while globals is null it is just "/Presets".
 */
#include "PresetsHome.h"

#include "Globals.h"

QString presetsHome()
{
    return (globals ? globals->getUserHome().qstring() : QString()) + QStringLiteral("/Presets");
}
