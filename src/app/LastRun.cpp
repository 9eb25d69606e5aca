/*
 * Keeps a clean-exit mark in the settings to tell at the next start whether the last run finished.
 * readAndMarkRunning reads the old mark, sets the globals' flags and then clears the mark;
 * markCleanExit sets it again at the end, so a run that dies between them leaves it false. Both go
 * through writeNow, which reports a failed write. applyResetRequests turns an argument and held
 * keys into reset flags.
 */
#include "LastRun.h"

#include "Globals.h"
#include "Prompter.h"
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>

namespace {

const QString kCleanExit = QStringLiteral("CleanExit");
const QString kLastSelection = QStringLiteral("LastSelection/active");

// Written to disk at once, through the checked save of the preferences; a failure is told, naming
// the file (at the start and at the end of a run no notice or lock is under way).
bool writeNow(QSettings &settings)
{
    QString reason;
    if (settingsfile::syncChecked(settings, &reason))
        return true;
    qWarning().noquote() << "The settings could not be written:" << reason;
    Prompter::current()->tellWarning(QCoreApplication::translate("LastRun", "Preferences Not Saved"),
                                     settingsfile::failureText(settings.fileName(), reason));
    return false;
}

} // namespace

namespace LastRun {

bool readAndMarkRunning(Globals &globals)
{
    QSettings &settings = *globals.appSettings();
    // A missing mark reads as true, so a first run does not count as crashed.
    const bool crashed = !settings.value(kCleanExit, true).toBool();
    const bool databaseError = settings.value(QStringLiteral("DbError"), false).toBool();
    const bool fileSystem = settings.value(kLastSelection, QStringLiteral("Library")).toString() == QLatin1String("FileSystem");
    // A crash with "Library" selected gives false; the same crash, or a database error after a
    // clean exit, with "FileSystem" selected gives true.
    const bool purge = (crashed || databaseError) && fileSystem;
    globals.setCrashed(crashed);
    globals.setCachePurged(purge);
    // Set only when needed and never cleared here, so a reset already requested stays in force.
    if (purge)
        globals.setNukeCacheDB(true);
    // Must follow the read of the old mark above, or every start would look like one after a
    // crash.
    settings.setValue(kCleanExit, false);
    return writeNow(settings);
}

bool markCleanExit(Globals &globals)
{
    QSettings &settings = *globals.appSettings();
    settings.setValue(kCleanExit, true);
    return writeNow(settings);
}

void applyResetRequests(Globals &globals, bool nukeArgument, Qt::KeyboardModifiers held)
{
    const bool shift = held.testFlag(Qt::ShiftModifier);
    // The argument or both keys take the first branch, so the cache flag is not set as well; Shift
    // alone reaches the second.
    if (nukeArgument || (shift && held.testFlag(Qt::ControlModifier)))
        globals.setNukeDB(true);
    else if (shift)
        globals.setNukeCacheDB(true);
    // Tested apart from the chain above, so Alt combines with either reset. The stored value
    // differs from "FileSystem", so a later purge test on it fails.
    if (held.testFlag(Qt::AltModifier)) {
        qDebug("Forgetting last selection");
        globals.appSettings()->setValue(kLastSelection, QStringLiteral("Invalid"));
    }
}

} // namespace LastRun
