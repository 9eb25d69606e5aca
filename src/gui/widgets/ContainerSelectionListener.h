#pragma once

class QWidget;

// The browser's container-selection controller as the folder tree sees it: told before and after
// the user chooses another folder, it records the change as an undoable command and shows the
// tree's dir() in the thumbnail view.
class ContainerSelectionListener
{
public:
    virtual ~ContainerSelectionListener() = default;
    virtual void containerSelectionAboutToChange(QWidget *view) = 0;
    virtual void containerSelectionChanged(QWidget *view, bool addSelection) = 0;
};
