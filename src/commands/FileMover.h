#pragma once

#include "DbID.h"
#include "DbSpec.h"
#include "FileMoveTable.h"

#include <QList>
#include <QString>

#include <functional>

// Moves users' files (masters and their side files) so that a failure, a kill or a crash leaves
// each group of files that go together either where it was or where it goes, with the catalogue
// row that names the group agreeing. The commands that move, rename or copy users' files go
// through it; CopyMoveDRUdozuze::CopySimilarFiles and CopyMoveVersionCommand build the groups of masters.
//
// The steps of a group: add it (its files and where each goes, moved or copied, and how a row left
// by a killed run is settled), record() it in the root database's journal (one synced commit for
// every group added since the last record), move its files (moveAll side by side, or moveOne,
// leaveOut for a file that stays), then, once the caller's catalogue rows that name the new places
// committed, finish() drops its row. A caller whose rows do not commit takes the group back
// (moveBack), which drops the row once every file is back. A group that is neither finished nor
// taken back keeps its row, which the next start settles (settleLeft).
//
// Moves never replace anything: on one file system a rename without replacing; onto another a
// copy to a hidden temporary in the destination folder, synced, renamed without replacing,
// compared byte for byte with the source, which then goes. A copy is the same without the last
// step. Each folder is synced once for all files of a moveAll. GUI thread (or one thread of its
// own); a mover is used by one thread.
class FileMover
{
public:
    using Move = FileMoveTable::Move;
    enum class State { Waiting, Done, LeftOut };

    FileMover() = default;
    // A group that is neither finished nor taken back keeps its journal row: logged.
    ~FileMover();
    FileMover(const FileMover &) = delete;
    FileMover &operator=(const FileMover &) = delete;

    // A group whose left row finishes its moves; its index.
    int addGroup(const QList<Move> &moves);
    // A group whose left row is settled by the master's MasterFile row in the catalogue: the
    // place it names is that of moves[subjectFile] before (taken back) or after (finished).
    int addMasterGroup(DbIndex db, const DbID &master, int subjectFile, const QList<Move> &moves);
    // A folder moved whole (one rename): a left row is settled by the folder node's Paths row,
    // whose path names the folder before (taken back) or after (finished).
    int addFolderGroup(DbIndex db, const DbID &node, const Move &move);

    // Records the groups added since the last record, in one commit on the disk. False when they
    // could not be recorded: their files must not move (moveAll and moveOne leave them alone).
    bool record();

    // Moves (copies) every waiting file of the recorded groups side by side; each file's outcome
    // is its state() and error().
    void moveAll();
    // Moves (copies) one waiting file of a recorded group; false, errno set, when it failed (the
    // file stays waiting).
    bool moveOne(int group, int file);
    // Leaves a waiting file where it is: its move is taken out of the group's row. False when the
    // row could not be rewritten (the file is left out all the same).
    bool leaveOut(int group, int file);
    // Takes the group's done files back, last first: a moved file goes back to where it was, a
    // copy goes beside an identical source. True when every file is back; the row then goes. A
    // file that cannot go back is told through the prompter with both paths, and the row stays
    // for the next start.
    bool moveBack(int group);
    // Drops the group's row: its files are where the catalogue says. False when the row could not
    // be dropped (the next start then finds nothing left to do).
    bool finish(int group);
    // Finishes every recorded group not yet finished or taken back.
    bool finishAll();
    // Takes every recorded group not yet finished back, the last group first.
    bool moveBackAll();

    // A fault a test injects: the errno with which the move (copy) of the file fails, 0 for
    // none. Null: none.
    static void setFault(std::function<int(const Move &)> fault);

    // Whether anything is at the path (a file, a folder, a dangling link): a name a move must
    // not take.
    static bool taken(const QString &path);

    int groupCount() const { return int(m_groups.size()); }
    const QList<Move> &moves(int group) const { return m_groups.at(group).row.moves; }
    State state(int group, int file) const { return m_groups.at(group).states.at(file); }
    int error(int group, int file) const { return m_groups.at(group).errors.at(file); }
    bool recorded(int group) const { return m_groups.at(group).row.id != 0; }

    // Settles the journal rows that ended processes left (the start-up runs it once the catalogues
    // are open): each group's files are brought to where its catalogue row names them (the new
    // places, or the old ones), a file being deleted only beside an identical copy, and the
    // hidden temporaries left beside them removed; then the row goes. A row whose catalogue is not
    // open stays for a later start; one whose row names neither place leaves the files as they
    // are (logged). Answers how many rows were settled.
    static int settleLeft();

private:
    struct Group
    {
        FileMoveTable::Group row;
        QList<State> states;
        QList<int> errors;
        bool closed = false;
    };
    int add(FileMoveTable::Group row);
    bool transfer(Group &group, int file);

    QList<Group> m_groups;
};
