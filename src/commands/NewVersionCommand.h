#pragma once

#include "ContainerChildItem.h"
#include "DbID.h"
#include "MUndoData.h"
#include "SelectionCommand.h"

#include <QList>

#include <functional>

class PreviewManager;

// What the new-version command made for one selected version. Ids and hids that do not apply
// are invalid.
struct NvRecord
{
    // The stack the command made in the selected version's folder, and its entry there; invalid
    // when the new version joined the stack the selected version lay in.
    DbID stackId;
    HID stackHid;
    // The container that held the selected version (a folder or a stack), and, when a stack was
    // made, that folder's own entry.
    DbID parentId;
    HID parentHid;
    // The new version's thumbnail row; invalid when no thumbnail was copied.
    DbID thumbnailId;
    DbID settingsId;
    DbID importSettingsId;
    // The settings that were copied (from defaults: the new settings themselves).
    DbID sourceSettingsId;
    // The selected version's entry before, the new version's entry (with its hid), and the
    // selected version's entry once moved into the new stack (empty without one).
    ContainerChildItem oldEntry;
    ContainerChildItem newEntry;
    ContainerChildItem movedEntry;
};

// Gives every selected image a further version: an independent development of the same file,
// with its own settings, Version row, thumbnail and place, stacked with the version it was made
// from (in that version's stack, or in a new open stack made in its folder that takes the old
// version too). The mode says where the settings come from: 4 the selected version's current
// settings, 5 the master version's, 6 the selected version's import settings, 7 default settings
// built for the image.
//
// The constructor does all the catalogue work, one transaction per selected version, behind a
// progress dialog whose Cancel stops before the next version; a failure of a version rolls back
// that version, ends the work and keeps the versions made before it. Assets in memory follow a
// version's rows only once they committed. Undo flags every row of the new versions removed (the
// settings sets with the version, as every removal does) and puts the selected versions back;
// redo clears the flags, so a redone version is exactly the one first made, whatever happened to
// its source meanwhile. The first redo, run by the push, only replays the selection and queues
// the sidecars again. GUI thread only.
class NewVersionCommand : public SelectionCommand
{
public:
    // The empty selection's failure, thrown by the constructor.
    static constexpr int kEmptySelection = 400;

    // Works on the selected records of acting (the view's list, or the one record under its
    // context menu); live is the view's selection, which the command changes and replays.
    NewVersionCommand(const SelectionList &live, const SelectionList &acting, int mode);
    NewVersionCommand(const SelectionList &live, int mode) : NewVersionCommand(live, live, mode) {}
    ~NewVersionCommand() override;

    bool redo() override;
    bool undo() override;
    // The view's follow-up selection of the versions made joins this command: one undo takes the
    // versions and the selection back.
    int id() const override { return kFollowUpId; }
    bool mergeWith(const MUndoCommand *newer) override;

    // One record per version made, the last made first.
    const QList<NvRecord> &records() const { return m_records; }
    // The new versions' entries, in the order they were made.
    QList<HID> createdEntries() const;

    // Test seams. The preview queue whose refill waits while a version's rows commit (none: the
    // program's, or none at all where a test replaced the previews' wake); and a call made inside
    // each version's transaction once all its rows, its preview row included, were written.
    static void setPreviewQueue(PreviewManager *queue);
    static void setBeforeCommitHook(std::function<void(const DbID &made)> hook);

private:
    class Maker;

    bool redoRecord(const NvRecord &record);
    bool undoRecord(const NvRecord &record);

    QList<NvRecord> m_records;
    MUndoData m_undoData;
    bool m_firstRedo = true;
};
