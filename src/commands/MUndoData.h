#pragma once

#include "ContainerChildItem.h"
#include "DbID.h"
#include "MString.h"
#include "MasterFileTableItem.h"
#include "MetaVersionList.h"
#include "VersionTableItem.h"

#include <QList>
#include <QMap>
#include <QPair>

#include <functional>

class UndoReplay;

// The record of the catalogue changes one undoable catalogue command made on one catalogue. The
// command fills the members while it works (through its own code and the catalogue operations
// that take a record); its redo and undo then call redo() and undo(), which write the
// after-state or the before-state of every recorded change in one transaction of the writer
// connection.
//
// A replay runs the steps twice: a lookup pass that finds and waits for every asset it will
// touch and writes nothing, then a write pass that writes the rows inside the transaction
// (nothing may wait for an asset while the thread holds the catalogue). Master files are moved
// in the write pass and moved back, last first, when the transaction rolls back; every change to
// assets in memory, and every notice, is made only once the transaction committed, so a failed
// replay leaves rows, files and assets as they were.
//
// A plain value: copying copies every member. GUI thread only.
class MUndoData
{
public:
    MUndoData() = default;

    // The catalogue the record is replayed on; set before the first replay.
    MUndoData &SetDatabase(quint64 db)
    {
        m_db = db;
        return *this;
    }
    // Empties the record as a new one (every member, the toggled stacks and the removed masters
    // included), so that nothing of work that failed and was rolled back is replayed later. It
    // needs its catalogue again before a replay.
    void clear();

    // Write the after-state (redo) or the before-state (undo); false when a step failed, in
    // which case nothing changed.
    bool redo();
    bool undo();

    // What tells the writer of the product's own sidecars that masters were queued; by default
    // its queue. Tests put a recorder in its place; an empty function restores the default.
    static void setSidecarWriterNotice(std::function<void()> notice);

    // While set, redo replays only the rewritten rows (child rows, master-file rows, version
    // rows): the command's own work made the other changes already.
    bool m_firstRedo = true;
    // Folder id to (target parent container, hid of the folder's child row in it).
    QMap<DbID, QPair<DbID, HID>> m_containersAdded;
    // (Hid of a version child row, its container); all of one container.
    QList<QPair<HID, DbID>> m_childrenAdded;
    // Child-row hid to (first container, second container): redo moves it from the first to the
    // second, undo back.
    QMap<HID, QPair<DbID, DbID>> m_childrenMoved;
    // Master id to ((path id, file path) before, (path id, file path) after).
    QMap<DbID, QPair<QPair<DbID, MString>, QPair<DbID, MString>>> m_mastersMoved;
    // Files the owning command moves itself; no step reads them.
    QList<QPair<MString, MString>> m_fileMoves;
    // Stacks whose open state the command toggled.
    QList<DbID> m_toggledStacks;
    // Folder id to (parent container, hid of the folder's child row in it).
    QMap<DbID, QPair<DbID, HID>> m_containersRemoved;
    // (Version id, hid of its child row) to (master id, container id).
    QMap<QPair<DbID, HID>, QPair<DbID, DbID>> m_versionsRemoved;
    // Masters whose Master and MasterFile rows were flagged removed.
    QList<DbID> m_mastersRemoved;
    // Settings ids whose new-settings rows were flagged removed.
    QList<DbID> m_settingsRemoved;
    // Metadata nodes the command created.
    QList<DbID> m_pathsAdded;
    // Metadata node id to the Browse rows added under it, or flagged removed under it.
    QMap<DbID, MetaVersionList> m_associationsAdded;
    QMap<DbID, MetaVersionList> m_associationsRemoved;
    // Hids of the Browse rows of removed versions.
    QList<HID> m_versionDataRemoved;
    // Version id to (row before, row after).
    QMap<DbID, QPair<VersionTableItem, VersionTableItem>> m_versionRows;
    // Master id to (MasterFile row before, row after).
    QMap<DbID, QPair<MasterFileTableItem, MasterFileTableItem>> m_masterFileRows;
    // (Container child row before, after).
    QList<QPair<ContainerChildItem, ContainerChildItem>> m_childRows;
    // Masters whose sidecars of the product's own schema are written again after a replay.
    QList<DbID> m_xmpExport;
    // The catalogue database the record is replayed on.
    quint64 m_db = 0;

private:
    bool replay(bool forward);
    // The steps in the order of the direction, each false when it failed.
    bool runRedoSteps(UndoReplay &replay);
    bool runUndoSteps(UndoReplay &replay);
    void queueSidecars(bool forward) const;
};
