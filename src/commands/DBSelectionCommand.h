#pragma once

#include "DbID.h"
#include "InterfacePointer.h"
#include "SelectionCommand.h"

#include <QList>

class CatalogueTreeView;

// The undoable change of which catalogues and folders are selected in the catalogue tree, with
// the change of the version selection that goes with it (the base's). The tree's selection is
// recorded as the catalogue ids of its selected items, in the order of the selection, so that the
// command survives rebuilds of the tree's model: the tree maps the ids to its items again, and an
// item that has gone since is simply not selected.
//
// The caller edits list(), finalizes and pushes, as for any selection command. The push runs the
// first redo, which leaves the tree alone (it shows the new selection already). The tree is held
// through its interface; a tree that is a QObject and has gone leaves the version selection to be
// replayed alone. GUI thread only.
class DBSelectionCommand : public SelectionCommand
{
public:
    DBSelectionCommand(const SelectionList &live, const QList<DbID> &previous, const QList<DbID> &next,
                       CatalogueTreeView *view);
    ~DBSelectionCommand() override;

    bool redo() override;
    bool undo() override;

private:
    void selectInTree(const QList<DbID> &containers) const;

    bool m_firstRedo = true;
    InterfacePointer<CatalogueTreeView> m_view;
    QList<DbID> m_previous;
    QList<DbID> m_next;
};
