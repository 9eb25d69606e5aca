#pragma once

#include "AssetPtr.h"
#include "CommanderNeighbours.h"
#include "ContainerAsset.h"
#include "ContainerSelectionListener.h"
#include "DbID.h"
#include "DbSpec.h"
#include "Oner.h"

#include <QList>
#include <QRect>
#include <QTreeView>

class DBItem;
class QAction;
class QMenu;
class QSortFilterProxyModel;
class QToolButton;

// The catalogue tree: every mounted catalogue as a top row with its folders below, through a sort
// proxy over DBModel. Choosing folders chooses what the browser shows: each selection change goes
// to the command stack (which keeps it as the last selection) and, through DBSelectionModel, to
// the container selection controller. Its show-subfolders toggle sits in the header of the dock
// panel that holds it. It opens itself down to any folder by its catalogue id, and when the model
// rebuilds a folder's rows it opens the branches that were open below it again and selects what
// was selected.
//
// Drops: versions from the browser are copied or moved into the folder under the cursor (one
// undoable command), folders of the tree are moved under it on disk and in the catalogue after the
// user confirmed (that move cannot be undone, so the undo history is emptied). Drops that the
// catalogue could not carry out are refused while dragging: across catalogues, onto a top row,
// versions of a reference folder moved out of references, a folder onto itself or its own
// sub-folders, a catalogue's top row dragged. Nothing from outside the program is taken.
//
// Of several trees, the one the user worked in last (Oner "DBView") answers the main window's
// actions they share. GUI thread only; it waits for container assets there.
class DBView : public QTreeView, public Oner, public CatalogueTreeView
{
    Q_OBJECT

public:
    // How openToID works: open only, open and select, re-open after a rebuild (selecting the
    // rows that were selected before it on the way).
    enum OpenMode { OpenOnly = 0, OpenAndSelect = 1, ReOpen = 2 };

    DBView(QWidget *parent, const char *name);
    ~DBView() override;

    void setProxyModel(QSortFilterProxyModel *proxy) { m_proxy = proxy; }
    QSortFilterProxyModel *proxyModel() const { return m_proxy; }
    virtual void setModel(QSortFilterProxyModel *proxy);
    using QTreeView::setModel;

    void setSelectionController(ContainerSelectionListener *controller) { m_controller = controller; }
    ContainerSelectionListener *selectionController() const { return m_controller; }
    bool isAddingSelection() const { return m_addingSelection; }
    void setAddingSelection(bool adding) { m_addingSelection = adding; }

    // The show-subfolders toggle's holder, handed to the enclosing panel's header once.
    QWidget *titleWidget() const { return m_titleWidget; }
    QToolButton *recurseButton() const { return m_recurseButton; }
    bool titleWidgetInstalled() const { return m_titleInstalled; }

    // False, the tree untouched, when the folder's container cannot be had.
    bool openToID(const DbID &id, int mode);
    bool recurseOpen(const QModelIndex &parent, QList<DbID> &path, int mode);
    void forceSelection(const QItemSelection &selection);
    QString lastSelected() const { return m_lastSelectedPath; }
    DbID lastSelectedID() const { return m_lastSelectedID; }
    // The container's parent, read and waited for; null for a catalogue's root or when it cannot
    // be had. By the parent row's id: the asset's own link may still be unset for a container the
    // asset manager found by its folder.
    static AssetPtr<ContainerAsset> parentOf(const AssetPtr<ContainerAsset> &container, AutoUser &user);
    // The drop outline of the row that accepted the current drag; null when none.
    QRect dropHighlight() const { return m_dropHighlight; }

    // --- CatalogueTreeView ---
    QList<DbID> selectedContainerIds() const override;
    void openToID(const DbID &container, bool select) override;
    void forceSelection(const QList<DbID> &containers) override;
    bool isRecursive() const override { return m_showSubfolders; }
    void setRecursive(bool recursive) override;
    void folderRenamed(const DbID &container) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // --- the context menu and the catalogue commands (DBViewMenus.cpp) ---
    QAction *removeEmptyFolderAction() const { return m_removeEmptyFolderAction; }
    QAction *movablePathsAction() const { return m_movablePathsAction; }
    QAction *showLocationAction() const { return m_showLocationAction; }
    QMenu *sendToBatchMenu() const { return m_sendToBatchMenu; }
    // The context menu at the viewport position, owned by the caller: the row's entries when the
    // position is the current row, then the "Catalog" submenu. Its row is the commands' context
    // until endContextMenu().
    QMenu *makeContextMenu(const QPoint &position);
    void endContextMenu();
    // The catalogue the menu was opened on, valid only while that menu and its command run.
    DbID contextID() const { return m_contextID; }
    // The main window's whole-catalogue XMP actions follow the selection of the tree the user
    // worked in last: enabled when it holds a catalogue's top row. Without such a tree nothing
    // changes.
    static void updateCatalogueActions();
    // The same from this view's selection: the XMP entries for a selected top row, Close Catalog
    // for one selected row.
    void updateActionsFromSelection();

signals:
    void containerSelectionChanged(QWidget *view, bool addSelection);
    // The catalogue to close; the catalogue manager unmounts it.
    void unmountRequested(DbIndex db);

public slots:
    void beginReOpen(const QModelIndex &sourceIndex);
    void endReOpen();
    void removeEmptyFolder();
    void pathRemapPropertiesDialog();
    void showLocation();
    virtual void doSendToBatch(QAction *entry);
    void unmountDatabase(bool checked = false);
    void outputXMPs();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

protected slots:
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void expandedRow(const QModelIndex &index);
    void collapsedRow(const QModelIndex &index);
    void recursiveClicked();
    // The main window's "New Library Folder..." (action 28).
    void actionTriggered(bool checked);

private:
    void makeMenuActions();
    void connectMainWindowActions();
    // The catalogue (its top row's id) a main-window command acts on: the menu's while its
    // command runs, else the one selected top row; invalid (logged with the texts given) when
    // none or several rows are selected or the row is no catalogue's.
    DbID targetCatalogue(const char *noSelection, const char *multiSelection) const;
    void clearContext();
    void writeXmps(bool lumora);
    DBItem *itemAt(const QModelIndex &viewIndex) const;
    QModelIndex viewIndexOf(DBItem *item) const;
    // The display path of the item: "/" and the catalogue's name, then "/" and each folder's name
    // down to it, the names its ancestors passed through by folding included.
    static QString pathOf(DBItem *item);
    // Whether the folder drag may be dropped onto the target: not onto a dragged folder or one
    // below a dragged folder.
    bool folderDropAllowed(DBItem *target, const QList<DbID> &folders) const;
    void refuseRow(QDragMoveEvent *event, const QModelIndex &index);
    // The database of the first dragged entry, 0 without a payload of ours.
    static DbIndex firstDraggedDatabase(const QMimeData *data);
    void clearDropHighlight();
    void tellMultipleCatalogues();
    void dropVersions(QDropEvent *event, DBItem *target);
    void dropFolders(DBItem *target, const QList<DbID> &folders);

    QWidget *m_titleWidget = nullptr;
    QToolButton *m_recurseButton = nullptr;
    bool m_titleInstalled = false;
    QList<DbID> m_reopenList;
    QList<DbID> m_reopenSelection;
    bool m_referenceSource = false;
    // Set at drag enter when the dragged folders may not move at all (a top row among them).
    bool m_foldersRefused = false;
    ContainerSelectionListener *m_controller = nullptr;
    QString m_lastSelectedPath;
    DbID m_lastSelectedID;
    bool m_addingSelection = false;
    QSortFilterProxyModel *m_proxy = nullptr;
    QRect m_dropHighlight;
    bool m_showSubfolders = false;

    QAction *m_removeEmptyFolderAction = nullptr;
    QAction *m_movablePathsAction = nullptr;
    QAction *m_showLocationAction = nullptr;
    QMenu *m_sendToBatchMenu = nullptr;
    DbID m_contextID;
    HID m_contextHID;
    QPersistentModelIndex m_contextIndex;
};
