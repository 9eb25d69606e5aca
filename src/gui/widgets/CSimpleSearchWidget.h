#pragma once

#include "ContainerViews.h"

#include <QLineEdit>

class ContainerSelectionListener;

// The search field above the catalog tree: Return runs the search through the container
// selection controller, which shows the matching versions in the thumbnail browser as one
// undoable container change; clearing the field undoes it, also as a change. The controller is
// set before the field is shown. GUI thread only.
class CSimpleSearchWidget : public QLineEdit, public SearchTextField
{
    Q_OBJECT

public:
    explicit CSimpleSearchWidget(QWidget *parent = nullptr);

    void setSelectionController(ContainerSelectionListener *controller) { m_controller = controller; }
    QString searchString() const { return text(); }
    // Sets the text without searching (the container change commands' undo and redo).
    void setSearchString(const QString &text) override { setText(text); }

    // Repaints on its own focus changes, so that the placeholder shows or goes; consumes nothing.
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    // Tells the controller before and after the text is emptied, even when it was empty already.
    virtual void clear();

protected slots:
    // With a text, tells the controller before and after: the search is one container change.
    virtual void slotReturnPressed();

private:
    ContainerSelectionListener *m_controller = nullptr;
};
