#pragma once

#include "ContainerViews.h"
#include "DbID.h"
#include "InterfacePointer.h"
#include "SelectionCommand.h"

#include <QList>
#include <QString>

// The undoable change of what the thumbnail view browses: folders of the catalogue tree (with or
// without their subfolders), values of the metadata browser narrowed by its refinement panes, a
// search text, or a folder of the file-system tree. The container selection controller makes one
// when a widget is about to change, records the state of all four widgets before and after, empties
// the working thumbnail selection, finalizes and pushes it ("Change Container"). Undo and redo
// put every widget back into the recorded state, with the controller's commands off so that the
// widgets' reports make no new command, and show the tool box page of that state; the thumbnail
// selection is the base's.
//
// The push runs the first redo, which leaves the widgets alone: they show the after state already.
// Ids and paths that are gone since select nothing. The controller is held through its interface;
// a controller that is a QObject and has gone makes undo and redo replay the thumbnail selection
// alone. GUI thread only.
class ContainerChangeCommand : public SelectionCommand
{
public:
    ContainerChangeCommand(ContainerSelectionControl *controller, const SelectionList &live);
    ~ContainerChangeCommand() override;

    void setBeforeContainers(const QList<DbID> &containers) { m_before.containers = containers; }
    void setAfterContainers(const QList<DbID> &containers) { m_after.containers = containers; }
    void setBeforeRecursive(bool recursive) { m_before.recursive = recursive; }
    void setAfterRecursive(bool recursive) { m_after.recursive = recursive; }
    void setBeforeMetaPaths(const QList<QString> &paths) { m_before.metaPaths = paths; }
    void setAfterMetaPaths(const QList<QString> &paths) { m_after.metaPaths = paths; }
    void setBeforeRefinementStrings(const QList<RefinementStrings> &refinements) { m_before.refinements = refinements; }
    void setAfterRefinementStrings(const QList<RefinementStrings> &refinements) { m_after.refinements = refinements; }
    void setBeforeRefinementPaths(const QList<QList<QString>> &paths) { m_before.refinementPaths = paths; }
    void setAfterRefinementPaths(const QList<QList<QString>> &paths) { m_after.refinementPaths = paths; }
    void setBeforeRefinementNames(const QList<QList<QString>> &names) { m_before.refinementNames = names; }
    void setAfterRefinementNames(const QList<QList<QString>> &names) { m_after.refinementNames = names; }
    void setBeforeSearch(const QString &text) { m_before.search = text; }
    void setAfterSearch(const QString &text) { m_after.search = text; }
    void setBeforeFSPath(const QString &path) { m_before.fileSystemPath = path; }
    void setAfterFSPath(const QString &path) { m_after.fileSystemPath = path; }

    bool redo() override;
    bool undo() override;

private:
    // What the four widgets showed at one moment.
    struct BrowseState {
        QList<DbID> containers;
        bool recursive = false;
        QList<QString> metaPaths;
        QList<RefinementStrings> refinements;
        QList<QList<QString>> refinementPaths;
        QList<QList<QString>> refinementNames;
        QString search;
        QString fileSystemPath;
    };

    // Puts the widgets into the state, then the thumbnail selection (redo's or undo's).
    void restore(const BrowseState &state, bool forward);

    InterfacePointer<ContainerSelectionControl> m_controller;
    bool m_firstRedo = true;
    BrowseState m_before;
    BrowseState m_after;
};
