#pragma once

#include "UberPopupMenu.h"

#include <QMap>
#include <QMenu>

class Queue;
class QueueTableView;

// The menu of a queue's row: its settings, processing a folder, starting it, its job name and
// destination folder (batch queues), and the queue commands New, Duplicate, Delete, Rename and
// Set shortcut. The entries and what each does depend on the view's kind (1 batch, 2 print).
// Entries are reached by their keys ("Settings", "ProcessFolder", "Start", "JobSet", "JobClear",
// "DestSet", "DestClear", "NewQueue", "DupQueue", "DelQueue", "RenQueue", "Hotkey"). An entry
// whose work the program cannot do yet is greyed with a tool tip saying so. The view calls
// setItem and updateMenu before every showing. Questions and boxes go through the prompter. GUI
// thread.
class QueuePopupMenu : public QMenu
{
    Q_OBJECT

public:
    // The parent must be the queue table view.
    QueuePopupMenu(QWidget *parent, const char *name);

    // Builds the entries for the view's kind; once, after the view is made.
    void initMenu();
    void setItem(Queue *queue) { m_queue = queue; }
    Queue *item() const { return m_queue; }
    // The entry under the key, or null.
    QAction *entry(const QString &key) const { return m_entries.value(key); }
    QMenu *jobNameMenu() const { return m_jobMenu; }
    QMenu *destinationMenu() const { return m_destMenu; }

    // The tool tip of an entry that is not available yet.
    static QString notAvailableText();

public slots:
    virtual void updateMenu();
    virtual void doShow();
    virtual void doStart();
    virtual void doClear();
    virtual void doDelete();
    virtual void doDupe();
    virtual void doRename();
    virtual void doHotKey();
    virtual void doFolder();
    virtual void doSetJob();
    virtual void doClearJob();
    virtual void doSetDir();
    virtual void doClearDir();
    virtual void doBatchSettings();

private:
    QAction *addEntry(QMenu *menu, const QString &key, const QString &text, void (QueuePopupMenu::*slot)());
    bool isBatch() const;

    Queue *m_queue = nullptr;
    QueueTableView *m_parent = nullptr;
    QMenu *m_destMenu = nullptr;
    QMenu *m_jobMenu = nullptr;
    QMap<QString, QAction *> m_entries;
};

// The menu of the table's empty part: "New...".
class QueueUberPopupMenu : public UberPopupMenu
{
    Q_OBJECT

public:
    // The parent must be the queue table view.
    QueueUberPopupMenu(BrowserWindow *window, QWidget *parent);

    QAction *newEntry() const { return m_new; }

public slots:
    void updateMenu() override;

private:
    QAction *m_new = nullptr;
};
