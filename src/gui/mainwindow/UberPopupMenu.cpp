/*
 * Stores the window and panel; a null name sets no object name.
 */
#include "UberPopupMenu.h"

UberPopupMenu::UberPopupMenu(BrowserWindow *window, QWidget *parent, const char *name)
    : QMenu(parent), m_window(window), m_panel(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}
