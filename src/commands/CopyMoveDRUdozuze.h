#pragma once

#include "DbID.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class FileMover;
class MString;

// The move of one master file with its group of side files, through the journaled file mover
// (CopySimilarFiles), and the answers it gives. The catalogue's drop of versions on a folder is
// CopyMoveVersionCommand; it builds its groups through mastergroups (MasterGroups.h), which this
// file implements. GUI thread (or a thread of its own with its own mover).
class CopyMoveDRUdozuze
{
public:
    // The answer that means the user stopped the move.
    static constexpr int kAbort = 3;

    // Where the master belongs in its catalogue, for the moves of its group.
    struct MasterPlace
    {
        // The caller's mover. The group's journal row then stays until the caller, once the rows
        // naming the master's new place committed, finishes the group (or takes it back when they
        // did not); group says which. Without one the group is finished when its files moved.
        FileMover *mover = nullptr;
        // The master: a row a killed run left is settled by its MasterFile row. Null: the moves
        // are finished.
        DbID master;
        // The folder node the master is in now: its other catalogued masters keep their files.
        DbID folder;
        // Out: the group's index in the mover, -1 when nothing was recorded.
        int group = -1;
    };

    // Moves the file and its group to the destination's folder, through the journaled file mover.
    // The group is every plain file of the source's folder (as mastergroups::plainNames lists them)
    // whose name begins with the source's complete base name and a dot (case ignored; decision
    // 1484): "IMG_1.xmp", "IMG_1.CR2.xmp" and "IMG_1.THM" go with "IMG_1.CR2". When the place names
    // the folder, another catalogued master of it keeps its own files: "IMG_1.JPG" and
    // "IMG_1.JPG.xmp" stay, and a side file both claim ("IMG_1.xmp") is copied. Each file takes the
    // destination's complete base name in place of the source's (the same name unless the caller
    // renames); when any of the new names is taken, the whole group takes the first free counter in
    // brackets before its first dot ("a(1).b.jpg"), except that a side file whose new place holds
    // the same bytes (the copy an earlier move left) merges into it. A destination that is the
    // source itself moves nothing. The master goes first.
    //
    // A move that fails for a passing reason (busy, interrupted) is tried again, ten times with a
    // pause (decision 1485); then, or at once for any other reason, the prompter asks
    // Abort/Retry/Ignore: Retry tries again, Ignore leaves that file (for the master: the whole
    // group) where it is, Abort takes back the group's moved files. The destination is set to the
    // master's new path. Answers kAbort when the user aborted (or the question went unanswered, or
    // the moves could not be journaled: nothing moved then), int(ProblemAnswer::Ignore) when the
    // master was left where it is, 0 when it was moved without a question and
    // int(ProblemAnswer::Retry) after one. The pairs (from, to) of the files moved (not those
    // copied or merged) are appended to moved when it is given, in order. A source that does not
    // exist moves nothing and answers 0.
    static int CopySimilarFiles(MString &from, MString &to, QList<QPair<QString, QString>> *moved = nullptr,
                                MasterPlace *place = nullptr);

    // The pause between two tries of a passing failure (one second; tests make it none). Null
    // puts the second back.
    static void setRetryPause(std::function<void()> pause);

};
