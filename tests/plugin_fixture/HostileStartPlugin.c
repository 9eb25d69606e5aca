/* A routine plug-in in plain C (C99), built by the program's tests with gcc against the plug-in
 * kit's headers alone, so that each start-up fault comes from a plug-in as an outside author
 * writes it. Compile definitions choose its name and its fault:
 *   FIXTURE_NAME      its name and group
 *   FIXTURE_CRASH     RegisterPlugin dies with SIGSEGV
 *   FIXTURE_CRASH_IN_DEFAULTS  buildDefaults dies with SIGSEGV
 *   FIXTURE_SLEEP     RegisterPlugin sleeps that many seconds first
 *   FIXTURE_CONSTRUCTOR_SLEEP  the library's constructor function sleeps that many seconds, so
 *                     loading the library itself (dlopen) takes that long
 *   FIXTURE_TWICE     buildDefaults adds a second option under the first one's id
 * It notes "<name>: registered" and "<name>: options <first> <second>" through MDebugTrace. */

#define _POSIX_C_SOURCE 200809L

#include "PluginRecords.h"

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#ifndef FIXTURE_NAME
#define FIXTURE_NAME "Hostile"
#endif

#define EXPORT __attribute__((visibility("default")))

#ifdef FIXTURE_CONSTRUCTOR_SLEEP
__attribute__((constructor)) static void slowLoad(void)
{
    sleep(FIXTURE_CONSTRUCTOR_SLEEP);
}
#endif

EXPORT int getVersion(void)
{
    return 7;
}

EXPORT int RegisterPlugin(MarletPluginData *data)
{
#ifdef FIXTURE_SLEEP
    sleep(FIXTURE_SLEEP);
#endif
#ifdef FIXTURE_CRASH
    raise(SIGSEGV);
#endif
    data->string.MStringFromAscii(data->name, FIXTURE_NAME);
    data->string.MStringFromAscii(data->group, FIXTURE_NAME);
    data->utility.MDebugTrace(FIXTURE_NAME ": registered");
    return 0;
}

EXPORT int buildDefaults(MarletPluginData *data, MAddOptionFunctions *add)
{
#ifdef FIXTURE_CRASH_IN_DEFAULTS
    raise(SIGSEGV);
#endif
    const int first = add->MAddIntOption(data->id, 1, FIXTURE_NAME "First", "First", FIXTURE_NAME, "", 1, 0);
    int second = 0;
#ifdef FIXTURE_TWICE
    second = add->MAddIntOption(data->id, 1, FIXTURE_NAME "Second", "Second", FIXTURE_NAME, "", 2, 0);
#endif
    char line[128];
    snprintf(line, sizeof line, "%s: options %d %d", FIXTURE_NAME, first, second);
    data->utility.MDebugTrace(line);
    return 0;
}
