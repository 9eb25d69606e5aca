#pragma once

#include "MUndoCommand.h"

// The base of every command of the program: always a top-level command, owned by the command
// stack once pushed. Each subclass overrides redo and undo; only the settings change commands
// (merge id 1) and the selection commands' follow-ups (merge id 2, SelectionCommand) override id
// and mergeWith, and each checks the other command's kind itself, since they share the id.
class MCommand : public MUndoCommand
{
public:
    MCommand() = default;

protected:
    // For subclasses that do their catalog work in their constructor: set once that work has
    // been committed, and read by their own error handling. The stack never reads it.
    bool m_committed = false;
};
