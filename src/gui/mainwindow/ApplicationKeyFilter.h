#pragma once

#include <QObject>

class QKeyEvent;

// The keys that act application-wide, whatever widget has the focus: the pan-override key (the
// space bar unless the user changed the "Pan Override" shortcut) pans while it is held, Return or
// Enter in crop mode picks the pan tool, which ends cropping, and Escape leaves image-only mode.
// Installed on the application object, so it sees every key event of every object; it stays
// inactive until the browse-and-edit window (KeyFilterTarget) has been shown. GUI thread.
class ApplicationKeyFilter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The key handling itself, for an application object that filters its own events; true when
    // the event is consumed.
    static bool filterKey(QObject *watched, QEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
