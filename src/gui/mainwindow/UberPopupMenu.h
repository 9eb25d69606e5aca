#pragma once

#include <QMenu>

class BrowserWindow;

// The base of the browser window's panel pop-up menus (the folder tree's empty area, the queue
// tables): it keeps the browser window and the widget it opens on, which is also its parent. A
// subclass adds its own entries and then calls initMenu(); its owner runs updateMenu() before
// every showing. The base adds no entries and changes none. GUI thread.
class UberPopupMenu : public QMenu
{
    Q_OBJECT

public:
    UberPopupMenu(BrowserWindow *window, QWidget *parent, const char *name);

    BrowserWindow *browserWindow() const { return m_window; }
    QWidget *panel() const { return m_panel; }

    virtual void initMenu() {}

public slots:
    virtual void updateMenu() {}

private:
    BrowserWindow *m_window;
    QWidget *m_panel;
};
