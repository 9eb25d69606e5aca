#pragma once

#include "RefinementStrings.h"

#include <QList>
#include <QString>

class CatalogueTreeView;
class FolderView;

// The browsing widgets of the organize tool box as the container change command puts them back:
// each implements its small interface here, and the container selection controller hands them
// out. The catalogue tree and the folder tree are the command stack's own CatalogueTreeView and
// FolderView (CommanderNeighbours.h). GUI thread only.

// The search field above the catalogue tree.
class SearchTextField
{
public:
    virtual ~SearchTextField() = default;
    // Sets the text without running a search.
    virtual void setSearchString(const QString &text) = 0;
};

// The metadata browser panel: its refinement panes and the selection of its tree.
class RefinementPanel
{
public:
    virtual ~RefinementPanel() = default;
    // Replaces the panes; the three lists are parallel, one entry per pane.
    virtual void setRefinements(const QList<RefinementStrings> &refinements, const QList<QList<QString>> &paths,
                                const QList<QList<QString>> &names) = 0;
    // Selects exactly the tree's items of the metadata browse keys, the first made current;
    // keys the tree does not hold select nothing.
    virtual void selectPaths(const QList<QString> &paths) = 0;
};

// The pages of the organize tool box.
class OrganizeTabs
{
public:
    static constexpr int kLibraryTab = 0;
    static constexpr int kFileSystemTab = 1;

    virtual ~OrganizeTabs() = default;
    virtual void setCurrentTab(int index) = 0;
};

// The container selection controller, which ties the four browsing widgets to the thumbnail view
// and makes the container change commands. Any of the widgets may be missing (null); the command
// then leaves that part alone.
class ContainerSelectionControl
{
public:
    virtual ~ContainerSelectionControl() = default;
    // Off, the widgets' reports make no command; on again, the controller refreshes the counts of
    // the metadata browser and the thumbnail view from the widgets' state.
    virtual void setCommandsEnabled(bool enabled) = 0;
    virtual CatalogueTreeView *catalogueTree() = 0;
    virtual RefinementPanel *refinementPanel() = 0;
    virtual SearchTextField *searchField() = 0;
    virtual FolderView *folderView() = 0;
    virtual OrganizeTabs *organizeTabs() = 0;
};
