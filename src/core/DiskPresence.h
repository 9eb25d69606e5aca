#pragma once

class QString;

// Whether the disk a folder was on at open is still the one under its path. A disk pulled while
// the program runs is unmounted lazily: its mount point stays, empty, on the disk beneath, and a
// file made under the old path would land there, out of the user's sight, while the program
// believes it wrote to the catalog's disk. So the program remembers the disk of each folder it
// writes to (the catalog's, the settings folder with its log and counters) as it opens it, and
// every writer that makes a file asks first.
//
// A disk is known by the directory it is mounted at (the highest folder above the one
// remembered on the same device) with that directory's device and inode; while the path names a
// directory of another device or inode, or none, the disk is gone (the same disk mounted there
// again is back).
// Any thread may call; one lock, held for a lookup and a stat, guards the table. Nothing here
// logs, so the log's own writer may ask.
namespace diskpresence {

// Remembers the disk of the folder as it is now; a folder that is not there is passed over.
void remember(const QString &folder);

// False when the path lies on a remembered disk that is gone, with the reason in the user's
// words (naming the folder the disk was mounted at) when reason is given; true otherwise,
// also for paths on no remembered disk.
bool mayWrite(const QString &path, QString *reason = nullptr);

// Forgets every remembered disk (tests).
void forgetAll();

} // namespace diskpresence
