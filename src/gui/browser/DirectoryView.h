#pragma once

#include "CommanderNeighbours.h"
#include "DbID.h"

#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>
#include <QTreeWidget>

#include <functional>
#include <memory>

class BaseDirectory;
class ContainerSelectionListener;
class DirectoryViewPopupMenu;
class DirectoryViewUberPopupMenu;
class FavouriteFolder;
class MUndoCommand;
class QIcon;
class QDrag;
class QTimer;
class QUrl;
class SelectionList;

// The browser's file-system page: a one-column tree of the disk's folders in which the user
// chooses the folder the thumbnail view shows, with the user's favourite folders (a star, and the
// hot key when there is one) at the top level. Folders are listed at their first opening and only
// again after refresh(). Choosing a folder is told to the container-selection controller and to
// the command stack, and stored as the browser's last folder.
//
// This tree shows the drives and a hidden capture placeholder; the platform tree (MacDirectoryView)
// replaces the top level and the finding of a path. The owner calls setup() once, and passes
// favourite changes to itemAdded, itemRemoved and itemUpdated. GUI thread only.
//
// Drag and drop: versions of the temporary catalog dragged from a thumbnail view are copied or
// moved into the folder they are dropped on, as one undoable command; a folder dragged within the
// tree and dropped on another folder is moved there on disk. While a drag is over the tree the
// selection mode is extended (so the folder under the pointer is highlighted, not chosen), and a
// folder the pointer rests on for 750 ms opens.
class DirectoryView : public QTreeWidget, public FolderView
{
    Q_OBJECT

public:
    static constexpr int kAutoOpenMs = 750;

    // Makes the undoable command that copies (move false) or moves the dragged versions into the
    // folder container, its after-state recorded, not yet run. It may throw an int error; 2 means
    // there is nothing to copy or move. Start-up installs the catalogue edit commands' maker;
    // without one, dropped versions are refused.
    using VersionDropCommandMaker =
        std::function<MUndoCommand *(const SelectionList &versions, const DbID &container, bool move)>;
    static void setVersionDropCommandMaker(VersionDropCommandMaker maker);
    static const VersionDropCommandMaker &versionDropCommandMaker();

    DirectoryView(QWidget *parent, const char *name, bool showDirsOnly);
    ~DirectoryView() override;

    bool showDirsOnly() const { return m_dirsOnly; }
    void setSelectionController(ContainerSelectionListener *controller) { m_selectionController = controller; }
    // The folder last chosen in this tree; empty after clearSelection.
    QString dir() const { return m_currentDir; }
    virtual QString cleanDir() const { return m_currentDir; }

    // Rebuilds the top level.
    virtual void setup();
    // Adds an item for each favourite of the globals' folder list, in list order.
    virtual void FillInFavorites(BaseDirectory *unused);
    virtual void itemAdded(FavouriteFolder *queue);
    // Removes the favourite's item; a selected one first tells folderSelected("").
    virtual void itemRemoved(FavouriteFolder *queue);
    virtual void itemUpdated(FavouriteFolder *queue);

    // Selects the path's item and chooses it; nothing when the path has no item.
    void setDir(const QString &path) override;
    // Scrolls to the path's item and makes it current without selecting it.
    void setVisibleDir(const QString &path) override;
    QString lastDir() const override { return getLastDir(); }
    // "/Browser/dir": the folder last chosen in any tree.
    virtual QString getLastDir() const;
    // The item of the path, opening the folders on the way; null when it has none. An empty path
    // stands for getLastDir().
    virtual BaseDirectory *getItem(const QString &path);

    void clearSelection();
    void clearDirSelection() override { clearSelection(); }
    // The path of an item: a favourite's stored name, else the names from the top level down.
    QString fullPath(QTreeWidgetItem *item) const;

    // Height 27, plus each top-level item's rows (with its open children) and 2, plus 14 while the
    // contents are wider than the view.
    QSize sizeHint() const override;
    // Opens or closes the item in the view, then, while the tree's height follows its rows,
    // limits it to its size hint. Items call this from their setOpen.
    void applyOpen(BaseDirectory *item, bool open);
    // Whether the tree is only as high as its open rows (true, so that a tool box below it takes
    // the rest of its panel), or takes the height its panel gives it (false: nothing is below).
    void setHeightFollowsRows(bool follows);
    bool heightFollowsRows() const { return m_heightFollowsRows; }

    // --- Pop-up menus (DirectoryViewMenus.cpp) ---
    // The folder item's menu and the empty area's menu, children of the tree.
    DirectoryViewPopupMenu *folderMenu() const { return m_folderMenu; }
    DirectoryViewUberPopupMenu *layoutMenu() const { return m_layoutMenu; }
    // With a folder item, prepares the folder menu for it and pops it up at the screen
    // position; without one, the layout menu.
    void openMenu(QTreeWidgetItem *item, const QPoint &globalPos);

public slots:
    // Rebuilds the tree and goes back to the last folder as "LastSelection/active" says.
    virtual void refresh();
    // Opens the folder under a drag once the pointer rested on it.
    void openFolder();

signals:
    void folderSelected(const QString &path);
    void containerSelectionChanged(QWidget *view, bool addSelection);

protected slots:
    virtual void slotFolderCollapsed(QTreeWidgetItem *item);
    virtual void slotFolderExpanded(QTreeWidgetItem *item);
    // Chooses the item's folder (for a favourite, the folder it names).
    virtual void slotFolderSelected(QTreeWidgetItem *item);

protected:
    // Presses that may start a folder drag, and the drags over the tree. The tree's viewport
    // sends its events here.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // Where the drag came from (the platform tells); tests answer for synthesised drags.
    virtual QObject *dragSourceOf(const QDropEvent *event) const;
    // Runs a folder drag started from the tree until it ends.
    virtual void runFolderDrag(QDrag &drag);
    QTimer *autoOpenTimer() const { return m_autoOpenTimer; }
    QTreeWidgetItem *dropItem() const;

    // A top-level folder item for the path, not yet inserted.
    virtual BaseDirectory *makeTopLevel(const QString &path);
    const QIcon *starIcon() const { return m_starIcon.get(); }
    // Empties the tree and loads the star again.
    void clearTree();
    // The favourites of the globals' folder list.
    static QList<FavouriteFolder *> favourites();
    // The favourite's item, or null.
    BaseDirectory *favouriteItem(FavouriteFolder *queue) const;
    // The top-level "[CAPTURE]" item made current, or null when there is none.
    BaseDirectory *captureItem();
    // Goes down from the item by the names of the parts, opening each folder reached; null when a
    // name is not a child folder of the item reached so far.
    static BaseDirectory *walkDown(BaseDirectory *item, const QStringList &parts);
    // The path to find: the given one, else the last folder.
    QString pathOrLastDir(const QString &path) const;

private:
    // Whether the drag carries versions, or folders from this tree.
    bool carriesVersions(const QDropEvent *event) const;
    bool carriesOwnFolders(const QDropEvent *event) const;
    void acceptDrag(QDragEnterEvent *event);
    // Highlights the folder under a drag (without choosing it), or takes the highlight off.
    void setDropItem(QTreeWidgetItem *item);
    bool mayDrag(BaseDirectory *item) const;
    void dropVersions(QDropEvent *event, const SelectionList &versions, const DbID &container);
    void moveFolders(const QList<QUrl> &urls, const QString &target, const DbID &targetPath,
                     const DbID &targetMirrorPath);
    void onItemExpanded(QTreeWidgetItem *item);
    void onItemCollapsed(QTreeWidgetItem *item);
    void onSelectionChanged();
    // Selects the item without hearing of it as a new choice, then chooses it.
    void chooseItem(BaseDirectory *item);
    void showUnselected(BaseDirectory *item);
    void loadStarIcon();

    std::unique_ptr<QIcon> m_starIcon;
    bool m_dirsOnly;
    QString m_currentDir;
    ContainerSelectionListener *m_selectionController = nullptr;
    // Set while the tree itself expands or selects, so that its own changes are not taken for the
    // user's.
    bool m_applying = false;
    bool m_heightFollowsRows = true;
    bool m_selecting = false;
    // The folder under a drag in progress; persistent, so a refresh under the drag forgets it.
    QPersistentModelIndex m_dropIndex;
    QTimer *m_autoOpenTimer = nullptr;
    // A press that may start a folder drag: where, on which folder, and whether it is still
    // going on. The folder is kept, not found again under the position: choosing it may have
    // scrolled the tree (a favourite goes to its folder's own item).
    QPoint m_pressPos;
    QPersistentModelIndex m_pressIndex;
    bool m_mousePressed = false;

    // --- Pop-up menus (DirectoryViewMenus.cpp) ---
    void setupMenus();
    void contextMenuEvent(QContextMenuEvent *event) override;
    DirectoryViewPopupMenu *m_folderMenu = nullptr;
    DirectoryViewUberPopupMenu *m_layoutMenu = nullptr;
};
