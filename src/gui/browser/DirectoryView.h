#pragma once

#include "CommanderNeighbours.h"

#include <QString>
#include <QTreeWidget>

#include <memory>

class BaseDirectory;
class ContainerSelectionListener;
class FavouriteFolder;
class QIcon;

// The browser's file-system page: a one-column tree of the disk's folders in which the user
// chooses the folder the thumbnail view shows, with the user's favourite folders (a star, and the
// hot key when there is one) at the top level. Folders are listed at their first opening and only
// again after refresh(). Choosing a folder is told to the container-selection controller and to
// the command stack, and stored as the browser's last folder.
//
// This tree shows the drives and a hidden capture placeholder; the platform tree (MacDirectoryView)
// replaces the top level and the finding of a path. The owner calls setup() once, and passes
// favourite changes to itemAdded, itemRemoved and itemUpdated. GUI thread only.
class DirectoryView : public QTreeWidget, public FolderView
{
    Q_OBJECT

public:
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
    // The path of an item: a favourite's stored name, else the names from the top level down.
    QString fullPath(QTreeWidgetItem *item) const;

    // Height 27, plus each top-level item's rows (with its open children) and 2, plus 14 while the
    // contents are wider than the view.
    QSize sizeHint() const override;
    // Opens or closes the item in the view, then limits the tree's height to its size hint. Items
    // call this from their setOpen.
    void applyOpen(BaseDirectory *item, bool open);

public slots:
    // Rebuilds the tree and goes back to the last folder as "LastSelection/active" says.
    virtual void refresh();

signals:
    void folderSelected(const QString &path);
    void containerSelectionChanged(QWidget *view, bool addSelection);

protected slots:
    virtual void slotFolderCollapsed(QTreeWidgetItem *item);
    virtual void slotFolderExpanded(QTreeWidgetItem *item);
    // Chooses the item's folder (for a favourite, the folder it names).
    virtual void slotFolderSelected(QTreeWidgetItem *item);

protected:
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
    bool m_selecting = false;
};
