/*
 * Looks the store up through the globals object afresh on each call.
 */
#include "PreferencesPage.h"

#include "Globals.h"

QSettings *programSettings()
{
    return globals ? globals->appSettings() : nullptr;
}
