#pragma once

#include "ImportSettings.h"
#include "UberPopupMenu.h"

#include <QKeySequence>
#include <QMap>
#include <QMenu>

#include <functional>
#include <optional>

class BaseDirectory;
class DirectoryView;
class FavouriteFolder;
class MUndoCommand;
class QAction;

// What the folder menu asks of others: makers of the commands that make, rename and remove
// folders and favourites, and the dialogs it runs. Tests install doubles of the makers; without a
// maker the menu makes the folder tree's own commands (DirViewCommands.h). A maker may answer
// null, which records nothing; a command whose first redo fails is dropped by the undo stack. GUI
// thread.
struct FolderMenuHooks
{
    std::function<MUndoCommand *(const QString &path)> newFolder;
    std::function<MUndoCommand *(const QString &oldPath, const QString &newPath)> renameFolder;
    std::function<MUndoCommand *(const QString &path)> removeEmptyFolder;
    // Makes the item's folder a favourite; takes a favourite (the item's own or the folder's
    // record) out of the favourites.
    std::function<MUndoCommand *(BaseDirectory *item)> addFavourite;
    std::function<MUndoCommand *(FavouriteFolder *favourite)> removeFavourite;

    // What the import dialog answered once accepted: its settings and whether it had a target
    // catalogue.
    struct ImportChoice
    {
        ImportSettings settings;
        bool catalogValid = false;
    };
    // Runs the import dialog for the folder modally; none when rejected. By default the import
    // layer's dialog.
    std::function<std::optional<ImportChoice>(QWidget *parent, const QString &folder)> importDialog;
    // Runs the hot-key dialog modally; the key it captured (possibly empty), none when it was
    // not accepted. By default the main window's hot-key dialog.
    std::function<std::optional<QKeySequence>(QWidget *parent)> hotkeyDialog;

    static FolderMenuHooks &installed();
};

// The pop-up menu of a folder item of the folder tree: refresh the tree, import the folder, send
// its images to a batch or print queue, make, rename or remove a folder, make it a favourite or
// drop it from the favourites, and give the favourite a hot key. The tree makes it as its child
// and, before every showing, gives it the item (setItem) and runs updateMenu(), which rebuilds
// the queue submenus and the states from the item and the keys held at that moment. Changes to
// folders and favourites are undoable commands on the application's command stack. Questions go
// through the prompter. GUI thread.
class DirectoryViewPopupMenu : public QMenu
{
    Q_OBJECT

public:
    DirectoryViewPopupMenu(QWidget *parent, const char *name);
    ~DirectoryViewPopupMenu() override;

    // Makes the entries, once, after construction.
    void initMenu();
    // The item the menu acts on (not owned); the menu does nothing without one. Forgotten when
    // the tree removes items.
    void setItem(BaseDirectory *item) { m_item = item; }
    BaseDirectory *item() const { return m_item; }

    QMenu *batchMenu() const { return m_batchMenu; }
    QMenu *printMenu() const { return m_printMenu; }
    // The menu's own entries by key: "Refresh", "Import", "NewFolder", "RenFolder", "DelFolder",
    // "Bookmark", "Shortcut".
    QAction *entry(const QString &key) const { return m_actions.value(key); }

public slots:
    virtual void updateMenu();
    // A queue entry of a submenu: its icon text names the queue, its data says whether the
    // sub-folders go too.
    virtual void doSendToBatch(QAction *entry);
    virtual void doSendToPrint(QAction *entry);
    virtual void doNewDir();
    virtual void doRemoveDir();
    virtual void doRenameDir();
    virtual void doFavorite();
    virtual void doHotKey();
    virtual void doImport();

private:
    // The favourite of the folder list whose name is the item's path exactly, or null.
    FavouriteFolder *favouriteRecord() const;
    void sendFolder(QAction *entry, bool batch);
    // The menu's tree, which the folder commands refresh; null when the menu is another's.
    DirectoryView *tree() const;
    QAction *addEntry(const QString &key, const QString &text, void (DirectoryViewPopupMenu::*slot)());

    BaseDirectory *m_item = nullptr;
    QMenu *m_batchMenu = nullptr;
    QMenu *m_printMenu = nullptr;
    QMap<QString, QAction *> m_actions;
};

// The pop-up menu of the folder tree's empty area: the browser window's panel menu with the one
// entry "Refresh", which refreshes the tree.
class DirectoryViewUberPopupMenu : public UberPopupMenu
{
    Q_OBJECT

public:
    DirectoryViewUberPopupMenu(BrowserWindow *window, QWidget *parent, const char *name);
};
