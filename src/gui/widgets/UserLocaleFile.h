#pragma once

#include <QMetaObject>
#include <QString>

#include <functional>

class QObject;

// The per-language files of the user home ("<user home>/locale/<language code>/<name>"), which
// the managers of keywords, keyword sets and metadata sets read once and write back, and what
// happens to such a file that exists but cannot be read.
namespace userlocalefile {

// The file of that name for the interface language; empty without globals.
QString path(const QString &name);

// A free name beside the file: "<file>.unreadable", then "<file>.unreadable-2" and on.
QString asideName(const QString &file);

// Renames the unreadable file to its aside name and tells the user through the prompter: the
// kept text (%1 the file, %2 the kept copy) when the rename worked, the blocked text (%1 the
// file) when it did not. Answers whether the file was moved; when it was not, the caller must
// not write over it.
bool keepAside(const QString &file, const QString &title, const QString &kept, const QString &blocked);

// What a manager keeps of a save that failed: whether the user was told, the retry waiting for
// the next change, and whether the user let the changes go at the end of the run.
struct UnsavedChanges
{
    bool told = false;
    QMetaObject::Connection retry;
    bool letGo = false;
};

// Writes a manager's changes through write (true when the file was written whole). When that
// fails the user is told through the prompter (title; text with %1 the file) unless told since
// the last save that worked, and retry runs at the next change on the command stack (a step
// done, undone or redone; owner receives it), so that nothing the user did is dropped without a
// word while the disk is full; the caller keeps its changes. Answers write's result. Once the
// user let the changes go at the end of the run, nothing is written or told (false).
bool saveChanges(UnsavedChanges &state, QObject *owner, const QString &file, const QString &title, const QString &text,
                 const std::function<bool()> &write, const std::function<void()> &retry);

// The same at the end of the run, where no later change comes: as long as the write fails the
// user is asked (title; text with %1 the file) whether to try again, having made room, or to end
// without the changes, which later saves of the run (a manager window closing) then leave alone.
// Answers whether they were written.
bool saveChangesAtExit(UnsavedChanges &state, const QString &file, const QString &title, const QString &text,
                       const std::function<bool()> &write);

} // namespace userlocalefile
