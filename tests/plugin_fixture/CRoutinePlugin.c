/* A routine plug-in in plain C, built against the records' header alone. One source gives the
 * plug-ins of the tests, told apart by compile definitions: its name, its stage-300 priority,
 * the version it answers, what RegisterPlugin answers, whether it has buildDefaults and whether it
 * registers its needs-to-run routine. Every call it gets is noted through MDebugTrace as
 * "<name>: <what>", so the test reads one log in the order the calls came. */

#include "PluginRecords.h"

#include <stdio.h>
#include <string.h>

#ifndef FIXTURE_NAME
#define FIXTURE_NAME "CRoutineA"
#endif
#ifndef FIXTURE_PRIORITY
#define FIXTURE_PRIORITY 2
#endif
#ifndef FIXTURE_VERSION
#define FIXTURE_VERSION 7
#endif
#ifndef FIXTURE_REGISTER_RESULT
#define FIXTURE_REGISTER_RESULT 0
#endif
#ifndef FIXTURE_BUILD_DEFAULTS
#define FIXTURE_BUILD_DEFAULTS 1
#endif
#ifndef FIXTURE_NEEDS_TO_RUN
#define FIXTURE_NEEDS_TO_RUN 1
#endif

#define EXPORT __attribute__((visibility("default")))

/* The plug-in's own options. */
enum { kStrength = 1, kEnabled = 2 };

static void note(MarletPluginData *data, const char *what)
{
    char line[512];
    snprintf(line, sizeof line, "%s: %s", FIXTURE_NAME, what);
    data->utility.MDebugTrace(line);
}

/* The plug-in's int option in a list (its default when the list lacks it), or -1 when the host
 * refused the handle. */
static int strength(MarletPluginData *data, MHandle list)
{
    int value = -1;
    data->options.MGetOptionInt(list, kStrength, data->id, &value);
    return value;
}

static int pipeRoutine(MarletPluginData *data, MPluginPipeData *record)
{
    char what[128];
    snprintf(what, sizeof what, "stage %d tile %d,%d", record->stage,
             data->tile.MTileGetX((MHandle)record->tile), data->tile.MTileGetY((MHandle)record->tile));
    note(data, what);
    return 0;
}

#if FIXTURE_NEEDS_TO_RUN
static int needsToRun(MarletPluginData *data, MPluginPipeData *record, int *needsMainLayer)
{
    (void)data;
    (void)record;
    *needsMainLayer = 0;
    return 1;
}
#endif

static void noteOptions(MarletPluginData *data, const char *kind, OptionData *record)
{
    char what[256];
    snprintf(what, sizeof what, "%s layer %d change %d current %d main %d", kind, record->layer,
             strength(data, (MHandle)record->changes), strength(data, (MHandle)record->layerOptions),
             strength(data, (MHandle)record->mainOptions));
    note(data, what);
}

static int aboutToChange(MarletPluginData *data, OptionData *record)
{
    noteOptions(data, "about-to-change", record);
    return 0;
}

static int settingsChanged(MarletPluginData *data, OptionData *record)
{
    noteOptions(data, "settings-changed", record);
    return 0;
}

static int hotnessChanged(MarletPluginData *data, OptionData *record)
{
    noteOptions(data, "hotness-changed", record);
    return 0;
}

static int doDependencies(MarletPluginData *data, OptionData *record)
{
    char what[256];
    snprintf(what, sizeof what, "do-dependencies %s", data->string.MStringAscii((MHandle)record->name));
    note(data, what);
    return 0;
}

/* Fills the form's combo box, so the tools dock shows what the plug-in put there. */
static int optionsInit(MarletPluginData *data, MHandle widget)
{
    MHandle box = data->settingsWidget.MSettingsWidgetGetCombo(widget, "fixtureMode_combo");
    data->comboBox.MComboBoxClear(box);
    data->comboBox.MComboBoxAppend(box, "Gentle", 0);
    data->comboBox.MComboBoxAppend(box, "Strong", 99);
    data->comboBox.MComboBoxAppend(box, "Balanced", 1);
    data->comboBox.MComboBoxSetPos(box, 1);
    char what[128];
    snprintf(what, sizeof what, "options-init %d entries", data->comboBox.MComboBoxCount(box));
    note(data, what);
    return 0;
}

static int buttonPressed(MarletPluginData *data, OptionData *record)
{
    char what[256];
    snprintf(what, sizeof what, "button %s", data->string.MStringAscii((MHandle)record->name));
    note(data, what);
    /* A copy of the block: this write must not reach the host's record. */
    data->version = 99;
    return 0;
}

EXPORT int getVersion(void)
{
    return FIXTURE_VERSION;
}

EXPORT int RegisterPlugin(MarletPluginData *data)
{
    MHandle self = data->id;
    data->string.MStringFromAscii(data->name, FIXTURE_NAME);
    data->string.MStringFromAscii(data->group, FIXTURE_NAME);
    data->registration.MRegisterPipeRoutines(self, pipeRoutine, 300, FIXTURE_PRIORITY);
#if FIXTURE_NEEDS_TO_RUN
    data->registration.MRegisterNeedsToRun(self, needsToRun);
#endif
    data->registration.MRegisterSettingsWidgetOptionAboutToChange(self, aboutToChange);
    data->registration.MRegisterSettingsChanged(self, settingsChanged);
    data->registration.MRegisterHotnessChanged(self, hotnessChanged);
    data->registration.MRegisterSettingsWidgetDoDependancies(self, doDependencies);
    data->registration.MRegisterOptionsInit(self, optionsInit);
    if (data->registration.MRegisterButtonCallBackRoutine(self, buttonPressed, "fixtureAction") != 0)
        return 1;
    note(data, "registered");
    return FIXTURE_REGISTER_RESULT;
}

#if FIXTURE_BUILD_DEFAULTS
EXPORT int buildDefaults(MarletPluginData *data, MAddOptionFunctions *add)
{
    if (add->MAddIntOption(data->id, kStrength, "fixtureStrength", "Strength", "Fixture", "How strong it is", 5, 0) != 0)
        return 1;
    if (add->MAddBoolOption(data->id, kEnabled, "fixtureEnabled", "Enabled", "Fixture", "Whether it runs", 1, 0) != 0)
        return 1;
    char what[64];
    snprintf(what, sizeof what, "unknown id adds %d",
             add->MAddIntOption(data->id + 1000, 3, "fixtureStray", "Stray", "Fixture", "", 0, 0));
    note(data, what);
    return 0;
}
#endif

/* The marker file in the user home tells the test that shut-down reached the plug-in. */
EXPORT int unRegisterPlugin(MarletPluginData *data)
{
    const char *home = data->string.MStringAscii(data->userHome);
    if (!home)
        return 1;
    char path[1024];
    snprintf(path, sizeof path, "%s/%s.unregistered", home, FIXTURE_NAME);
    FILE *marker = fopen(path, "w");
    if (!marker)
        return 1;
    const int written = fputs("unregistered\n", marker) >= 0;
    return fclose(marker) == 0 && written ? 0 : 1;
}
