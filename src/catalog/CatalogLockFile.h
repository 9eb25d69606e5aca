#pragma once

#include <QString>
#include <QUuid>

// The lock file that keeps two stations, or two running copies of the program on one station,
// out of one catalog folder at the same time. A station is one root database, named by its
// station id; the file "lumora.lock" in the catalog folder holds the id of the station using the
// catalog, in QUuid's braced text form, and nothing else. Only its first line is ever read.
//
// The file is made exclusively (O_EXCL), so of two stations testing at the same moment only one
// makes it (decision 157). While this process uses the catalog it keeps the file open and holds an
// flock on it: another copy of the program on this station finds the lock held and is refused,
// while a lock file of this station that nobody holds (left by a run that crashed) is taken over.
// So is one that names no station, nobody holds and was last written some seconds ago: its text was
// lost (a power cut before it reached the disk; decision 617), which is why the text is synced when
// a lock is taken. Where the file system has no flock the file alone decides, as it did before.
//
// The process's held files are kept in one table under one mutex; any thread may call.
namespace CatalogLockFile {

inline constexpr char kFileName[] = "lumora.lock";

enum class Outcome {
    Locked,      // this process holds the lock now
    InUse,       // another station's lock, a fresh unreadable one, or one another copy holds
    Unavailable, // the lock file cannot be made (read-only folder, no permission)
    Missing,     // nothing exists at the catalog's location
};

struct Result
{
    Outcome outcome = Outcome::Missing;
    // This call made the file (a failed open removes it again).
    bool created = false;
    // This process held the lock before the call (a failed open leaves it held).
    bool wasHeld = false;
    // A lock file was there before; holder is the id its first line held (null when unreadable).
    bool hadPrevious = false;
    QUuid holder;
    // The lock file's absolute path.
    QString path;
};

// The lock file of a catalog location: in the folder when the location is a folder, else in the
// folder that holds it.
QString lockPathFor(const QString &location);

// Locks the catalog at the location for the station. The lock of a catalog this process holds
// already is kept and answered Locked.
Result lock(const QString &location, const QUuid &station);

// Ends this process's hold on the lock file, deleting the file first when removeFile is set (the
// file a failed open made). Nothing happens for a file this process does not hold.
void release(const QString &lockPath, bool removeFile);

// Deletes the lock file in the folder when its first line is exactly the station's braced id and
// no other copy of the program holds it; a file of another station stays. This process's hold on
// it ends either way. True when the file was deleted.
bool unlock(const QString &folder, const QUuid &station);

// Whether another process holds the lock file in the folder now: a running copy of the program.
bool heldElsewhere(const QString &folder);

} // namespace CatalogLockFile
