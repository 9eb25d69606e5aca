#pragma once

#include <Qt>

class Globals;

// How the last run ended, and what the user asked to reset at this start. Both read and write
// the globals' flags and settings; GUI thread, during the start-up.
namespace LastRun {

// Reads the crash signs ("CleanExit" false, "DbError" true) and the last selection: the last run
// crashed when "CleanExit" is false; the cache is purged (and its reset requested) when it crashed
// or left a database error while a file-system folder was selected. Then marks this run as
// running ("CleanExit" false), written to disk at once so that a crash from here on is seen.
// False when that mark could not be written.
bool readAndMarkRunning(Globals &globals);

// Marks the run as ended cleanly, written to disk at once. False when it could not be written.
bool markCleanExit(Globals &globals);

// The reset requests: "-nuke", or Shift and Control held, reset the catalog; else Shift alone
// resets the cache. Alt held, whatever else, forgets the last selection.
void applyResetRequests(Globals &globals, bool nukeArgument, Qt::KeyboardModifiers held);

} // namespace LastRun
