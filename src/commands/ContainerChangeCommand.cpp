/*
 * Puts the browsing widgets back into a recorded state and then replays the thumbnail selection
 * through the base class. Redo and undo share restore() and differ only in the state they pass and
 * the base method they pick. The first redo skips the widgets and runs the base alone.
 */
#include "ContainerChangeCommand.h"

#include "CommanderNeighbours.h"

ContainerChangeCommand::ContainerChangeCommand(ContainerSelectionControl *controller, const SelectionList &live)
    : SelectionCommand(live), m_controller(controller)
{
}

ContainerChangeCommand::~ContainerChangeCommand() = default;

bool ContainerChangeCommand::redo()
{
    // Cleared before the base call, so later redos take the full path through restore().
    if (m_firstRedo) {
        m_firstRedo = false;
        SelectionCommand::redo();
        return true;
    }
    restore(m_after, true);
    return true;
}

bool ContainerChangeCommand::undo()
{
    restore(m_before, false);
    return true;
}

void ContainerChangeCommand::restore(const BrowseState &state, bool forward)
{
    ContainerSelectionControl *controller = m_controller.get();
    if (!controller) {
        if (forward)
            SelectionCommand::redo();
        else
            SelectionCommand::undo();
        return;
    }
    controller->setCommandsEnabled(false);
    if (CatalogueTreeView *tree = controller->catalogueTree()) {
        tree->setRecursive(state.recursive);
        tree->forceSelection(state.containers);
    }
    if (RefinementPanel *panel = controller->refinementPanel()) {
        panel->setRefinements(state.refinements, state.refinementPaths, state.refinementNames);
        panel->selectPaths(state.metaPaths);
    }
    if (SearchTextField *search = controller->searchField())
        search->setSearchString(state.search);
    if (FolderView *folders = controller->folderView()) {
        if (state.fileSystemPath.isEmpty())
            folders->clearDirSelection();
        else
            folders->setDir(state.fileSystemPath);
    }
    if (forward)
        SelectionCommand::redo();
    else
        SelectionCommand::undo();
    // Comes after the thumbnail selection, because switching on makes the controller refresh from
    // the widgets, which must show the final state by then.
    controller->setCommandsEnabled(true);
    if (OrganizeTabs *tabs = controller->organizeTabs())
        tabs->setCurrentTab(state.fileSystemPath.isEmpty() ? OrganizeTabs::kLibraryTab : OrganizeTabs::kFileSystemTab);
}
