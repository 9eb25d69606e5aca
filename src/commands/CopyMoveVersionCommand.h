#pragma once

#include "DbID.h"
#include "MUndoData.h"
#include "SelectionCommand.h"

#include <QList>
#include <QPair>
#include <QString>

// Copies or moves the selected versions into a folder (or a stack) of their catalogue, as a drop
// on the folder tree does. What that means depends on the folder:
//
// - A reference folder (its container refers to a file-system folder, as every folder of the
//   folder tree does) takes whole masters: every placement of every version of a selected
//   version's master comes into the target, and a move takes the master's file and its side files
//   into the referenced folder, the master following them.
//   A copy into it copies those files there (clashes resolved as for a move) under a new master
//   of their own, with one new version per placement of the master's versions: their settings,
//   Browse rows, rating, label, tag, name, date and thumbnails duplicated, the master's EXIF and
//   thumbnail too.
// - Any other folder takes the selected placements; a move takes the master's files into the
//   folder's path only with its master version, when the master has its file. A copy adds second
//   placements of the same versions and copies no file.
// - A stack takes the kind of its parent; placements join the stack itself.
//
// The constructor plans everything first (placements, every destination file name with clashes
// resolved), then writes every row in one synced transaction while the files move through the
// journaled mover, so that a failure, the Cancel of the progress dialog, a kill or a crash leaves
// files and rows either as they were or as the command leaves them. Assets in memory (child maps,
// master keys, readers' paths) follow once the rows committed. It throws the failure's code; from
// the planning on the user has seen why through the prompter. After it, nothing is selected.
//
// Undo and redo replay the change record; the record's master moves take the files with them by
// the mover's group rule. Undo of a copy deletes the copied files and flags the created versions'
// Browse rows removed (their other rows stay); redo copies the files again, and fails with
// nothing done when a copy's name is taken meanwhile. The first redo (the push) replays nothing
// but the selection. GUI thread only.
class CopyMoveVersionCommand : public SelectionCommand
{
public:
    static constexpr int kFailed = 1;
    static constexpr int kNothingToDo = 2;
    static constexpr int kNoDestination = 10;
    static constexpr int kNotAFolder = 11;
    static constexpr int kReadOnly = 12;
    static constexpr int kFileFailed = 0x1011;

    // The selection must not be empty; its versions of other catalogues than the target's are
    // passed over. keepStacks gathers placements that leave one stack together in a new stack of
    // the target. The count is not used.
    CopyMoveVersionCommand(const SelectionList &selection, const DbID &target, bool keepStacks, bool isMove,
                           unsigned count = 0);
    ~CopyMoveVersionCommand() override;

    bool redo() override;
    bool undo() override;

    // How many selected versions were in the target already (passed over, or a moved master
    // version's own placement there that gave way).
    int alreadyInTarget() const { return m_alreadyInTarget; }

    // The box text of a failure's code.
    static QString failureText(int code);

    // The versions a copy into a reference folder made, in the order made.
    const QList<DbID> &createdVersions() const { return m_createdVersions; }

private:
    class Planner;

    // The record of the moves, stacks and removals; then one per container that got copies.
    QList<MUndoData> m_records;
    int m_alreadyInTarget = 0;
    // The files a copy made, (source, copy), in the order made, and each copy's modification
    // time (nanoseconds since the epoch), which a redo's copy takes again so that the rows' file
    // dates stay true.
    QList<QPair<QString, QString>> m_fileCopies;
    QList<qint64> m_copyTimes;
    QList<DbID> m_createdVersions;
    // The masters a copy made, in the catalogue of m_copiedDb: their own sidecars are byte copies
    // of the sources', with the sources' versions, and are written again once their rows are there.
    QList<DbID> m_copiedMasters;
    quint64 m_copiedDb = 0;
    bool m_firstRedo = true;

    // Copies every file again, none when a copy's name is taken; false with none left.
    bool copyAgain();
    // Copies the file of the entry again, with its first modification time.
    bool restoreCopy(qsizetype index);
    // Deletes the copies; false (the deleted ones copied back) when one cannot go.
    bool deleteCopies();
};
