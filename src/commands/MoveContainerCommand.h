#pragma once

#include "DbID.h"
#include "MCommand.h"

#include <QList>

#include <functional>

// Moves catalogue folders under another folder of the same catalogue: their placements,
// ContainerInfo and Paths rows, their assets in memory and their directories on disk. The move
// cannot be undone: its creator runs redo itself and then empties the command stack, as the
// confirmation says. Everything below a moved folder follows it, since a path is the chain of its
// Paths nodes.
//
// Each folder moves on its own: its rows are written in one transaction, its directory is renamed
// (never over anything) through the file mover's journal, and the transaction commits synced
// before the journal row goes, so a kill or a crash leaves every folder wholly before or after the
// move with its rows agreeing. A folder dropped onto itself, its own parent or one of its own
// subfolders is skipped. A directory that cannot be moved is put to the user: Retry, Ignore (the
// folder stays) or Abort (it stays and the move stops; folders moved before stay moved). GUI
// thread; the path lock is held for writing across the whole move, questions included.
class MoveContainerCommand : public MCommand
{
public:
    // Asks for confirmation (remembered under "MoveContainer"); declined, it shows "Cancelling
    // move catalog folder" and throws 1, and nothing moved.
    MoveContainerCommand(const DbID &target, const QList<DbID> &folders);

    // True when every folder was moved or skipped, false when the move stopped.
    bool redo() override;
    bool undo() override { return false; }

    // How many times a rename refused for a passing reason (busy) is tried before the user is
    // asked, and the pause between tries; tests shorten the pause.
    static constexpr int kAttempts = 10;
    static void setRetryPause(std::function<void()> pause);

private:
    QList<DbID> m_folders;
    DbID m_target;
};

// Holds folders to delete and asks for confirmation (remembered under "DeleteContainer") when
// made; declined, it throws 1. Its redo only fetches each folder and deletes nothing; its undo
// fails. Nothing makes it yet.
class DeleteContainerCommand : public MCommand
{
public:
    explicit DeleteContainerCommand(const QList<DbID> &folders);
    bool redo() override;
    bool undo() override { return false; }

private:
    QList<DbID> m_folders;
};
