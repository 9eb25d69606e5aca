#pragma once

#include <QList>
#include <QPair>
#include <QString>

class MString;

// Moving a master file with its side files, as the catalogue edit commands and their replays do.
class CopyMoveDRUdozuze
{
public:
    // The answer that means the user stopped the move.
    static constexpr int kAbort = 3;

    // Moves (renames) the file, and every file of its folder with the same base name and any
    // extension, to the destination path (its side files to the destination's base name with
    // their own extensions). A move that fails is asked about through the prompter: Retry tries
    // that file again, Ignore goes on with the next, Abort stops. Answers kAbort when the user
    // chose Abort (or the question went unanswered), another value otherwise. The pairs (from,
    // to) of the files actually moved are appended to moved when it is given, in order.
    static int CopySimilarFiles(MString &from, MString &to, QList<QPair<QString, QString>> *moved = nullptr);
};
