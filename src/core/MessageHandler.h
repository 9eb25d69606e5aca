#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdarg>
#include <lcms2.h>

// All diagnostic output of the program goes through one Qt message handler. Each message is
// stamped "<seconds>.<milliseconds>: <text>" with the time since the first message (the
// milliseconds in three digits, so 12 s 5 ms reads "12.005"; the clock wraps after 24 hours) and written, depending on
// the output level, to the console and to the log file "LumoraPro.log" in the user home folder.
//
// Output levels:
//   0  no output (before the handler is installed)
//   1  console only (the marker file "marletdebug" in the user home)
//   2  console and the log file (from the moment the log folder is known)
//   3  collecting: the console gets every line, the log file gets them later, before the
//      first line written at level 2 (start-up, until the user home folder is known)
//
// The log file is opened, appended to and closed for every message, so it holds every line up
// to the last one even when the process dies.

// The Qt message handler. A fatal message is written, then the process aborts.
void myMessageOutput(QtMsgType type, const QMessageLogContext &context, const QString &message);

// The libtiff error handler: one debug line "TIFF Error: " <module> "<formatted text>".
void TiffErrorMessage(const char *module, const char *format, va_list arguments);

// The Little CMS error handler: one debug line "lcms error: " <code> ", Context: " <pointer>
// " - " <text>.
void lcms2Logger(cmsContext context, cmsUInt32Number errorCode, const char *text);

// Sets level 3 and installs myMessageOutput, keeping the handler installed before it (Qt's
// default handler when there was none), to which every finished line is then passed.
void installMessageHandler();
// Reinstalls the handler that installMessageHandler replaced and returns to level 0.
void uninstallMessageHandler();
// The handler that was installed before myMessageOutput, or null.
QtMessageHandler previousMessageHandler();

// Libtiff errors through TiffErrorMessage; libtiff warnings are not shown.
void installTiffErrorHandler();
// Little CMS errors through lcms2Logger.
void installLcmsErrorHandler();

// The output level (0 to 3). Only the start-up sequence changes it; other values are refused.
void setDebugOutputLevel(int level);
int debugOutputLevel();

// The folder that holds the log file and the debug marker files (the user home folder). Until
// it is set there is no log file. An empty text forgets it again.
void setLogFolder(const QString &folder);
QString logFolder();
// The log file's path, or an empty text while the log folder is unknown.
QString logFilePath();

// Chooses the output level after the late initialisation from the marker files in the log
// folder: "marletdebug" gives level 1 (console only); "marletdebugfile" gives level 2 and
// removes the log file, so that the log restarts here (it wins over "marletdebug"). Without
// either the level is left alone. Returns the level in force afterwards.
int applyDebugMarkerFiles();

// Test seams. The clock reads milliseconds from a monotonic source (null: the steady clock);
// resetting it makes the next message start it again. resetMessageLogForTesting also drops
// the collected lines and forgets the log folder.
using MessageClockSource = qint64 (*)();
void setMessageClockSource(MessageClockSource source);
void resetMessageClock();
void resetMessageLogForTesting();
// Lines collected at level 3 and not yet written to the log file, oldest first.
QStringList heldBackMessageLines();
