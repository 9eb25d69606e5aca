#pragma once

class QWidget;

// The browser's container-selection controller as the folder tree, the search field and the
// metadata browser see it: told before and after the user chooses another folder, search or
// metadata value, it records the change as an undoable command and shows the new content in the
// thumbnail view.
class ContainerSelectionListener
{
public:
    virtual ~ContainerSelectionListener() = default;
    virtual void containerSelectionAboutToChange(QWidget *view) = 0;
    virtual void containerSelectionChanged(QWidget *view, bool addSelection) = 0;
    // The catalogue tree the controller ties to the others, whose selection the command stack
    // records as the last one after another view changed it; null without one.
    virtual QWidget *catalogueTreeWidget() const { return nullptr; }
};
