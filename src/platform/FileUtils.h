#pragma once

#include "MString.h"

#include <QSet>
#include <QStringList>

class QWidget;

// How checkDestination treats a destination that may exist.
enum CopyMode {
    CopyOverwrite = 0, // write over whatever is there; no check
    CopyAsk = 1,       // when something exists there, ask with the replace dialog
    CopyUnique = 2,    // move the destination to a name at which nothing exists yet
};

// The answer that governs the current destination and is remembered for the following ones of
// one run of copies; the caller keeps one value per run. The numbers are also the answers of the
// replace dialog's buttons.
enum CopyState {
    CopyYes = 0,      // write this destination
    CopyNo = 1,       // skip this destination
    CopyYesToAll = 2, // write this one and every later one without asking
    CopyNoToAll = 3,  // skip this one and every later one
    CopyCancel = 4,   // refuse this one and every later one
};

// A path at which nothing exists at the time of the call: the path itself when it is free, else
// "<absolute folder>/<base>_<n>.<extension>" for the first free n from 1. A sidecar keeps the raw
// file's extension with its own: x.NEF.XMP gives x_1.NEF.XMP when NEF is a camera extension.
MString uniqueName(const MString &path);

// The path followed by a space and the date and time ("yyyy-MM-dd HH.mm.ss"), with " (2)", " (3)"
// and on when that name is taken: where a file or folder is set aside, kept for the user.
QString datedName(const QString &path);

// A base name for a set of files that share it (a picture and its side files) in the folder: the
// first of base, base_1, base_2, ... with which no file of the set exists, each suffix tried as
// given and in lower and upper case, and none of whose paths is among the promised ones (names
// handed out for files not written yet). The base is cut (on a character boundary) so that the
// longest name of the set, counter included, fits in 255 bytes of UTF-8.
QString uniqueBaseName(const QString &folder, const QString &base, const QStringList &suffixes,
                       const QSet<QString> &promised = {});

// Checks a destination before the caller writes it (see CopyMode and CopyState); true when the
// caller is to write it. In CopyUnique mode the destination may be changed. In CopyAsk mode the
// question goes through the installed prompter, so any thread may call this; a dialog closed
// without an answer counts as Cancel.
bool checkDestination(MString &destination, CopyMode mode, CopyState &state, QWidget *parent = nullptr);

// True when anything, folder or file, exists at the path afterwards (a missing folder is made
// with all missing parents).
bool checkAndCreate(const MString &folder);
// Creates every missing folder of the chain; true when the whole chain exists afterwards. Another
// thread creating the same folders at the same time is no failure.
bool mkdirRecursive(const MString &folder);
// Removes the folder with everything in it; links are removed, never followed. Every entry is
// tried whatever happened before. The result is `result` and-ed with every removal's success.
bool rmdirRecursive(const MString &folder, bool result = true);

// The path with a leading "/", ready to be appended to the temporary-data home of the temporary
// catalog; "/" for an empty path.
MString makeTmpDBPath(const MString &folder);

// The per-user and the shared application data folders (the XDG data home and the first shared
// XDG data folder that exists); empty when the folder does not exist. Nothing is created.
MString macUserApplicationSupportPath();
MString macSystemApplicationSupportPath();
// The install-relative resources folder (share/lumora beside the program's bin folder), or an
// empty string when there is none.
MString bundleResourcesPath();

namespace marlet {

// Copies source to destination without ever showing a partial file: the copy is made under a
// hidden temporary name in the destination folder, synced, and renamed to its final name, which
// never replaces an existing file (a taken name moves on to the next unique name); the folder is
// synced. True when copied; finalPath then holds the path taken. A failure leaves nothing behind.
// Any thread may call it at any time.
bool copyAndRename(const MString &source, const MString &destination, MString &finalPath);
// Copies source to destination as a complete copy that is on the disk before it has its name:
// written to a hidden temporary file beside the destination, synced, then moved there, over an
// existing file only with replace (which then stays until the complete copy takes its place),
// else to the destination or the next unique name. True when copied; finalPath then holds the
// path taken. A failure leaves the destination as it was, nothing behind, and errno set.
bool copyComplete(const MString &source, const MString &destination, bool replace, MString &finalPath);
// Moves a finished file from its temporary name to the target in the same folder: over what is
// there when replace is set, else to the target or, when that is taken (also by another thread
// meanwhile), the next unique name. finalPath gets the path taken. False with errno set when the
// rename fails; the temporary file then stays the caller's.
bool placeFile(const QString &temporary, const MString &target, bool replace, MString &finalPath);

// Gives a file made private to the process (QTemporaryFile makes its files 0600) the mode a file
// the process creates gets: 0666 less the umask, as every other output of the program has. False
// with errno set when the mode cannot be set.
bool giveCreationMode(const QString &path);

// A file a program is started on, with the arguments that go just before it.
struct LaunchFile
{
    QStringList arguments;
    QString path;
};

// Starts a program detached in the working folder, with an argument list (never through a
// shell): the arguments, then each file's arguments and its path. A ".desktop" file starts its
// application through its Exec line: a field code for files (%F, %U) takes the arguments and
// every file there; one for a single file (%f, %u) starts the application once for each file
// (once without files), the arguments and that file's arguments before the word that takes
// it; without a field code they follow the Exec line's words. Arguments are never taken for
// files. True when every start succeeded.
bool launchProcess(const MString &program, const QStringList &arguments, const QList<LaunchFile> &files,
                   const MString &workingFolder);
// The same without files.
bool launchProcess(const MString &program, const QStringList &arguments, const MString &workingFolder);

// The freedesktop trash. trashLocation gives the "files" folder of the trash that serves the
// volume of an existing path (the home trash, or the volume's own ".Trash/<uid>" or
// ".Trash-<uid>"), or an empty string when the path does not exist or the volume has no usable
// trash. The look-up creates nothing.
MString trashLocation(const MString &path);
// A free path in that trash folder: the file name, else the name with a counter after its first
// dot (IMG.CR2.xmp, IMG.1.CR2.xmp, IMG.2.CR2.xmp); empty when there is no trash.
MString trashPath(const MString &path);
// Moves each path into its trash, recording where it came from so that it can be restored;
// trashPaths is parallel to paths, with an empty string for a path that could not be moved.
// True only when every path was moved.
bool moveToTrash(const QStringList &paths, QStringList &trashPaths);
// Moves each trashed file back to its former path (lists as given and returned by moveToTrash).
// Only entries of a trash are taken, and nothing existing at a former path is replaced. Lists
// of different lengths move nothing. True only when every file came back.
bool removeFromTrash(const QStringList &paths, const QStringList &trashPaths);
bool canMoveToTrash(const MString &path);
// Deletes each file at once; a folder is not deleted and counts as a failure.
bool deleteImmediately(const QStringList &paths);

// Copies a folder tree into another without replacing anything: a file or folder that exists in
// the target is left alone, contents included.
void copyFiles(const MString &source, const MString &target);
// Removes the folder with everything in it (links are removed, never followed); every entry is
// tried. True only when everything was removed.
bool rmdir(const MString &folder);

bool printerExists(const MString &printerName);

} // namespace marlet
