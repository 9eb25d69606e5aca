/*
 * Replays a change of the tree's selection together with the base's version selection: undo forces
 * the previous containers and redo the next ones, the tree going before the base each time, while
 * the first redo goes straight to the base.
 */
#include "DBSelectionCommand.h"

#include "CommanderNeighbours.h"

DBSelectionCommand::DBSelectionCommand(const SelectionList &live, const QList<DbID> &previous,
                                       const QList<DbID> &next, CatalogueTreeView *view)
    : SelectionCommand(live), m_view(view), m_previous(previous), m_next(next)
{
}

DBSelectionCommand::~DBSelectionCommand() = default;

bool DBSelectionCommand::redo()
{
    if (m_firstRedo)
        m_firstRedo = false;
    else
        selectInTree(m_next);
    SelectionCommand::redo();
    return true;
}

bool DBSelectionCommand::undo()
{
    selectInTree(m_previous);
    SelectionCommand::undo();
    return true;
}

void DBSelectionCommand::selectInTree(const QList<DbID> &containers) const
{
    if (CatalogueTreeView *view = m_view.get())
        view->forceSelection(containers);
}
