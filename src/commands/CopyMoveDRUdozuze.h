#pragma once

#include "AssetPtr.h"
#include "DbID.h"
#include "MUndoData.h"
#include "SelectionCommand.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <functional>

class ContainerAsset;
class ContainerChildItem;
class FileMover;
class ImageMasterAsset;
class MString;
class PathAsset;
class SelectionList;
class UndoReplay;
class VersionAsset;

// The undoable copy or move of selected versions into a folder of their catalogue, as a drop of
// a selection onto a folder makes it. A copy adds rows to the target that name the same versions;
// a move re-parents the rows and takes the master file (with its side files) of each principal
// version of a master that is not a reference into the target's folder, with the version's
// preview. Stacks stay together: every member of a stack moved moves the stack; some members of a
// stack land in a new stack in the target; a source stack left with one member is dissolved.
//
// All the work is done by the constructor, which never fails outward: a step that fails stops
// it (logged) and what was done before stays done and recorded. The master files of the whole
// command move in one batch of the file mover once the rows moved, their MasterFile rows commit
// in one synced transaction, and only then do the mover's journal rows go. The push's first redo
// does nothing; undo and redo replay the record in one transaction of the target's catalogue,
// the master files moving through the replay's mover. The shared selection is never changed.
// GUI thread only.
class CopyMoveDRUdozuze : public SelectionCommand
{
public:
    // The answer that means the user stopped the move.
    static constexpr int kAbort = 3;

    CopyMoveDRUdozuze(const SelectionList &selection, const DbID &target, bool move);
    ~CopyMoveDRUdozuze() override;

    bool redo() override;
    bool undo() override;

    // What the construction did (nothing when it had nothing to do).
    const MUndoData &record() const { return m_data; }
    // Stacks moved whole: stack -> (parent item before, parent item after).
    const QMap<DbID, QPair<DbID, DbID>> &stacksMoved() const { return m_stacksMoved; }
    bool changedAnything() const;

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

    // Moves the file and its group to the destination's folder, through the journaled file
    // mover. The group is every plain, not hidden file of the source's folder whose name begins
    // with the source's complete base name and a dot (case ignored): "IMG_1.xmp",
    // "IMG_1.CR2.xmp" and "IMG_1.THM" go with "IMG_1.CR2". When the place names the folder,
    // another catalogued master of it keeps its own files: "IMG_1.JPG" and "IMG_1.JPG.xmp" stay,
    // and a side file both claim ("IMG_1.xmp") is copied. Each file takes the destination's
    // complete base name in place of the source's (the same name unless the caller renames);
    // when any of the new names is taken, the whole group takes the first free counter in
    // brackets before its first dot ("a(1).b.jpg"), except that a side file whose new place
    // holds the same bytes (the copy an earlier move left) merges into it. A destination that is
    // the source itself moves nothing. The master goes first.
    //
    // A move that fails for a passing reason (busy, interrupted) is tried again, ten times with
    // a pause; then, or at once for any other reason, the prompter asks Abort/Retry/Ignore:
    // Retry tries again, Ignore leaves that file (for the master: the whole group) where it is,
    // Abort takes back the group's moved files. The destination is set to the master's new path.
    // Answers kAbort when the user aborted (or the question went unanswered, or the moves could
    // not be journaled: nothing moved then), int(ProblemAnswer::Ignore) when the master was left
    // where it is, 0 when it was moved without a question and int(ProblemAnswer::Retry) after
    // one. The pairs (from, to) of the files moved (not those copied or merged) are appended to
    // moved when it is given, in order. A source that does not exist moves nothing and answers 0.
    static int CopySimilarFiles(MString &from, MString &to, QList<QPair<QString, QString>> *moved = nullptr,
                                MasterPlace *place = nullptr);

    // The pause between two tries of a passing failure (one second; tests make it none). Null
    // puts the second back.
    static void setRetryPause(std::function<void()> pause);

    // The pause between two tries of a preview's rename (one second; tests make it none).
    static void setPreviewPause(std::function<void()> pause);

private:
    // A master file to take along with a moved version row.
    struct Relocation
    {
        AssetPtr<ImageMasterAsset> master;
        AssetPtr<VersionAsset> version;
        // The folder nodes of the master file (before and after) and of the previews.
        AssetPtr<PathAsset> fromFolder;
        AssetPtr<PathAsset> toFolder;
        AssetPtr<PathAsset> fromPreviews;
        AssetPtr<PathAsset> toPreviews;
    };

    bool build(const SelectionList &selection);
    bool doMoveStuff(QList<ContainerChildItem> &rows, const AssetPtr<ContainerAsset> &source,
                     const AssetPtr<ContainerAsset> &destination, AutoUser &user);
    bool flushCopies(QList<ContainerChildItem> &copies, const AssetPtr<ContainerAsset> &destination);
    bool takeMaster(const ContainerChildItem &row, const AssetPtr<ContainerAsset> &source,
                    const AssetPtr<ContainerAsset> &destination, AutoUser &user, const char *masterMessage);
    void relocateMasters();
    void movePreview(const Relocation &relocation);
    bool replay(bool forward);
    bool stacksMovedStep(UndoReplay &replay);

    bool m_firstRedo = true;
    DbID m_target;
    bool m_move;
    MUndoData m_data;
    QMap<DbID, QPair<DbID, DbID>> m_stacksMoved;
    QList<Relocation> m_relocations;
};
