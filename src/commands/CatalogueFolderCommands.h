#pragma once

#include "DbID.h"
#include "MCommand.h"
#include "MString.h"
#include "MUndoData.h"

// The undoable commands of the catalogue tree that make, remove and rename one folder of a
// catalogue together with its directory on disk. The tree makes them for the folder the user
// chose, sets the texts ("Create Folder (name)", "Remove Empty Folder") and pushes them; a
// constructor that fails throws the integer 1 and changed nothing. GUI thread.

// Makes a folder inside a folder: its Paths node, its ContainerInfo row and its placement in the
// parent, in one transaction, then its directory (and, in a reference folder, the referenced one
// too, each at its expanded path). A name a folder beside it has already, exactly, is refused.
// The first redo does nothing; undo and redo flag the container and its placement removed and
// live again, under the same ids, and leave the Paths rows and directories alone.
class DBNewFolderCommand : public MCommand
{
public:
    DBNewFolderCommand(const DbID &parent, const MString &name);
    bool redo() override;
    bool undo() override;

    DbID container() const { return m_container; }
    HID childHid() const { return m_childHid; }

private:
    // Flags the container and its placement live (shown) or removed, and the parent's map follows.
    bool show(bool shown);

    MString m_name;
    DbID m_parent;
    HID m_childHid;
    DbID m_container;
    bool m_firstRedo = true;
};

// Removes an empty folder: its placement, ContainerInfo row and Paths node are flagged removed at
// once, in one transaction; redo removes its directory (only when it is empty), undo brings the
// rows back and makes the directory again. A folder that still holds anything is refused.
class DBRemoveEmptyFolderCommand : public MCommand
{
public:
    // The folder's container and its placement's hid in its parent (invalid: the placement the
    // container names); the name is not used. Throws when that is not the folder's placement.
    DBRemoveEmptyFolderCommand(const DbID &container, const HID &childHid, const MString &name = MString());
    bool redo() override;
    bool undo() override;

private:
    HID m_childHid;
    DbID m_container;
    DbID m_pathID;
    bool m_firstRedo = true;
    QString m_directory;
    MUndoData m_record;
};

// Renames a folder: its directory (never over anything of the new name), its Paths node and the
// tree's label. Redo renames, undo renames back; a Paths row that cannot be written renames the
// directory back and fails, so disk and catalogue keep one name.
class DBRenameFolderCommand : public MCommand
{
public:
    DBRenameFolderCommand(const DbID &container, const MString &newName);
    bool redo() override;
    bool undo() override;

    // How many times a rename refused for a passing reason (busy) is tried.
    static constexpr int kAttempts = 10;

private:
    bool renameTo(const MString &name, bool storeOldName);

    MString m_newName;
    DbID m_container;
    MString m_oldName;
};
