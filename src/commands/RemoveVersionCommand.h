#pragma once

#include "AssetPtr.h"
#include "DbID.h"
#include "MUndoData.h"
#include "SelectionCommand.h"

#include <QMap>

#include <functional>

class ImageMasterAsset;

// Removes image versions from a catalogue as one undoable command. An ordinary (derived) version
// loses its row in the container that shows it, and the version itself goes once no other row
// shows it. A version that is its master's master version takes the whole master with it: every
// placement of every version of the master, the master's rows and, when asked, the image file
// with its side files. The preview cache file of every removed placement goes too: being the
// program's own, it is deleted, and an undo queues the versions for new previews. The user's
// files go to the freedesktop trash of their volume; when a volume has none the user may have
// them deleted at once, which makes the command impossible to undo (shouldClearUndoStack).
//
// Rows are flagged removed, never deleted, one transaction per placement in each of two passes
// (the placements, then the masters and the stacks left with one member or none), recorded in
// one change record per removed version. Files leave only once both passes are done, and only
// those of the versions whose rows all committed, so rows and files always agree. All of it runs
// in the constructor behind a step progress whose Cancel stops before the next placement. The
// first redo, run by the push, only queues the sidecars of the masters that stay and shows the
// new selection; later undo and redo replay the records and move the files out of and into the
// trash again. GUI thread only.
class RemoveVersionCommand : public SelectionCommand
{
public:
    // Failures thrown as int by the constructor: a step before anything was committed, nothing to
    // remove; the user cancelling the deletion question throws MError::eRemoveVersionCancelled.
    static constexpr int kFailed = 1;
    static constexpr int kNothingToRemove = 401;

    // The targets are the selected records of targets when it has any, else those of selection
    // (the live list, which the command changes and replays). keepMasterVersions skips master
    // versions; deleteMasterFiles sends a removed master's files to the trash.
    RemoveVersionCommand(const SelectionList &selection, bool keepMasterVersions, bool deleteMasterFiles,
                         const SelectionList &targets);
    ~RemoveVersionCommand() override;

    bool redo() override;
    bool undo() override;

    // What tells whether a file's volume has a usable trash; by default the freedesktop trash's
    // look-up. Tests put a volume without one in its place; an empty function puts it back.
    static void setTrashCheck(std::function<bool(const QString &path)> check);

    // One change record per removed version.
    const QMap<DbID, MUndoData> &records() const { return m_undoData; }

private:
    class Remover;

    QMap<DbID, MUndoData> m_undoData;
    // The preview cache files of each removed version, deleted by the removal and by each redo.
    QMap<DbID, QStringList> m_previews;
    // The removed masters' assets, kept while the command may be undone: a master whose rows are
    // flagged removed cannot be loaded again, and undo needs it.
    QList<AssetPtr<ImageMasterAsset>> m_removedMasters;
    bool m_firstRedo = true;
};
