#pragma once

#include <QObject>
#include <QString>

class QWidget;

// A developer's aid for work on the style sheet: installed as an event filter of the application
// object (by the application style, in development builds only), it turns a right click with
// modifiers into lines about the clicked widget in the debug log, and swallows that click:
//   Control and Shift: the widget and its whole tree of child widgets, indented by "....";
//   Control and Alt: Qt's object tree of the widget;
//   Alt and Shift: the widget and its parent widget;
//   Control: the widget alone.
// The first matching row wins; other modifiers are ignored. It keeps no state. GUI thread only.
class WidgetInfoDumper : public QObject
{
    Q_OBJECT

public:
    explicit WidgetInfoDumper(QObject *parent);

    // True when the event made a dump: it is then not delivered further.
    bool eventFilter(QObject *watched, QEvent *event) override;

    // "<indent>class: <class>, object name: <name>, has stylesheet: <yes|no>, parent: <class>".
    static void dumpWidgetInfo(const QWidget *widget, const QString &indentation);
    static void dumpWidgetTreeInfo(const QWidget *widget, const QString &indentation);
    static void dumpParents(const QWidget *widget);
};
