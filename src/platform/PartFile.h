#pragma once

#include <QString>

// The hidden temporaries a file is written under beside its target before it takes the target's
// name (the batch outputs and the complete copies): one naming for every writer, so that the
// temporaries a killed run left behind can be told from those of a write still in progress and
// swept by the next write of the same target.
//
// A temporary is "." + the target's name + "." + the writing process's id + "-" + 12 random hex
// digits + ".part", the target's name cut (on a character boundary) where the whole would not
// fit in 255 bytes. A temporary is stale when the process named in it has ended; those of this
// process and of any process still running are never touched. A process id that a later process
// has taken keeps its temporaries (they are left, never removed wrongly). The two namings used
// before ("." + name + "." + 12 hex digits or a UUID + ".part") carry no process: only a build
// that has ended can have written them, so they count as stale.
namespace partfile {

// A new temporary path beside the target (nothing is created).
QString temporaryFor(const QString &target);

// Whether the file name is a temporary of this program for the target's file name; pid gets the
// process named in it (0 for the older namings).
bool isTemporaryOf(const QString &fileName, const QString &targetName, long long *pid = nullptr);

// Whether the file name is a temporary of this program for any target.
bool isTemporary(const QString &fileName);

// Removes the stale temporaries of the target (regular files only, links never followed);
// answers how many went.
int sweepStale(const QString &target);

// Removes the stale temporaries of every target in the folder that name their writing process
// (the current naming; the older ones go only with their own target), as sweepStale does; answers
// how many went. A killed batch leaves full-size temporaries of targets that may never be written
// again, which sweepStale alone would keep for ever.
int sweepStaleInFolder(const QString &folder);

// sweepStaleInFolder, once per folder in the life of the process: the writers call it before
// each file, and a folder is swept at its first.
int sweepStaleInFolderOnce(const QString &folder);

} // namespace partfile
