#pragma once

// The groups of files that move with a master file, shared by the one-master move
// (CopyMoveDRUdozuze::CopySimilarFiles, which says what a group is), the batches of the
// catalogue's copy and move (CopyMoveVersionCommand) and the replays of its moves.

#include "DbID.h"
#include "FileMover.h"

#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace mastergroups {

// The plain files of the folder (those beginning with "." too, but no write's temporaries),
// sorted without regard to case; empty when it cannot be read.
QStringList plainNames(const QString &folder);

// What a folder holds, read once for every master of it that a batch moves: its files as
// plainNames lists them and its catalogued masters by their complete base names in lower case.
struct FolderFiles
{
    QStringList names;
    QMultiHash<QString, QString> othersByBase;
};
// The folder's files and, for a valid node, the catalogued masters of that folder node.
FolderFiles folderFiles(const QString &folder, const DbID &node);

// The moves of the master's group from its path to the destination path, the master first;
// empty when there is nothing to move (no source, or the source is its own destination). The
// folder's other masters keep their files; the paths in claimed (taken by other groups of the
// same batch) count as taken.
QList<FileMover::Move> plan(const QString &from, const QString &to, const FolderFiles &folder,
                            const QSet<QString> &claimed);

// Tries again, and asks about, what failed of a recorded group the mover moved, the master
// first; answers as CopySimilarFiles does. On Abort, or on Ignore for the master, the group is
// taken back whole. Once the user answered (asked, shared by the groups of one batch), what
// failed in the batch is tried afresh before it is asked about: the answer may follow a mend.
int settle(FileMover &mover, int group, bool &asked);

} // namespace mastergroups
