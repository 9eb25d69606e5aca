#pragma once

#include "AssetDB.h"

#include <QList>
#include <QString>
#include <QUuid>

class DbConnection;

// The root database's journal of users' files on the move: one row for each group of files that
// go together (a master and its side files), written and on the disk before the first of them
// moves, and dropped once the catalogue rows that name the files' new places committed. A row
// that is still there at the next start names a move a killed or crashed run left half done: what
// its catalogue row says then decides whether the moves are finished or taken back (the commands
// layer settles them). Rows of this process are its own; only those of ended processes are left
// ones.
class FileMoveTable : public AssetDB
{
public:
    // How a left row is settled.
    enum Settle {
        // The group's files belong at their new places: the moves are finished.
        Forward = 0,
        // The MasterFile row of the subject (a master id of the catalogue) names the subject
        // file's place: at its new place the moves are finished, at its old one taken back.
        ByMasterFile = 1,
        // The Paths row of the subject (a folder node of the catalogue) names the subject
        // file's place, a folder: at its new place the move is finished, at its old one taken
        // back.
        ByPathsRow = 2,
    };

    // One file of a group: where it is, where it goes, and whether it is copied there (staying
    // where it is as well) rather than moved, or merged: its destination already holds the same
    // bytes (the copy an earlier move left), so the file goes only beside them, and coming back
    // it is copied from there.
    struct Move
    {
        QString from;
        QString to;
        bool copy = false;
        bool merge = false;
    };

    // One row.
    struct Group
    {
        qint64 id = 0; // 0 until recorded
        QUuid catalogue;
        Settle settle = Forward;
        quint64 subject = 0;
        // The file of the moves that the subject's row names (the master itself); -1 for none.
        int subjectFile = -1;
        qint64 process = 0;
        QList<Move> moves;
    };

    FileMoveTable() : AssetDB("FileMove") {}
    bool isRootDbTable() const override { return true; }

    // Creates the table on the root database (changes nothing when it is there).
    bool initialize(DbConnection &root);
    // Step 20 makes the table in a root database brought up from an older version.
    bool upgrade(unsigned step, DbIndex db, MSqlQuery &query) override;

    // Writes the groups, one row each, this process as their mover, in one commit that is on the
    // disk when this answers true; each group gets its row's id. All or none: on a failure no
    // row is stored and the ids stay 0.
    bool record(QList<Group> &groups);
    // Rewrites the moves of a recorded group (a file left out), synced as record is.
    bool rewrite(const Group &group);
    // Drops the rows (a group whose state is final); not synced: a row that survives a crash is
    // settled again, which finds nothing left to do.
    bool remove(const QList<qint64> &ids);
    // Every row, oldest first; rows whose moves cannot be read are logged and left out.
    QList<Group> groups();
};
