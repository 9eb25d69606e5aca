#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// The program's preferences file ("Lumora Pro.conf") written through the checked save. Qt 6.4's
// QSettings saves its files through a QSaveFile that it commits itself, renaming the temporary file
// over the old one even after a write to it failed: on a full disk the preferences became an empty
// file and the next start had lost the chosen folders. The preferences therefore use a QSettings
// format of their own, registered once: it reads and writes the INI text that Qt's IniFormat reads
// and writes (Qt's own parser and writer do both, over a scratch file in the temporary folder), and
// it finishes Qt's save file through checkedsave::settle before Qt renames it. A write that fails
// gives the save up, so the file keeps its old bytes, and the failure is kept for the user:
// reported from the event loop, or by the caller that synced (syncChecked).
//
// A file that exists but cannot be read whole (an I/O error, a file over kMostBytes) is never
// written in this run: writing it would replace what could not be read.
//
// Any thread may use it; the failure kept is guarded by a lock of its own.
namespace settingsfile {

// The largest preferences file read; a larger one is taken as unreadable.
constexpr qint64 kMostBytes = 16 * 1024 * 1024;

// The format, registered on first use.
QSettings::Format format();

// The program's preferences: the user-scope file of the organisation and application, in the
// format above.
std::unique_ptr<QSettings> open(const QString &organisation, const QString &application);

// The preferences at the path given, in the format above (tools and tests).
std::unique_ptr<QSettings> openFile(const QString &path);

// Syncs the settings after a change and answers whether their file now holds them: false, with
// the reason, when a write failed or was refused. The failure counts as told: the event loop does
// not report it again, so the caller tells the user (with failureText).
bool syncChecked(QSettings &settings, QString *reason = nullptr);

// The sentence that tells the user the preferences could not be saved, naming the file and the
// reason.
QString failureText(const QString &file, const QString &reason);

// How often a write of a preferences file went to the disk whole in this run (tests).
quint64 writesDone();

} // namespace settingsfile
