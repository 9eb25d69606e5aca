#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "DbID.h"
#include "InsertionItem.h"
#include "LabelPopup.h"
#include "SelectionList.h"
#include "SnooperHub.h"
#include "ThumbBulkAsset.h"
#include "ThumbDataAsset.h"
#include "ThumbController.h"
#include "ThumbItem.h"
#include "ThumbLayoutPass.h"
#include "ThumbPathAsset.h"
#include "ThumbScene.h"
#include "ThumbViewHost.h"

#include <QGraphicsView>
#include <QMenu>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QTimeLine>
#include <QTimer>
#include <QTransform>

#include <array>
#include <functional>
#include <memory>
#include <mutex>

class FilterEntry;
class MarletMainWindow;
class NContainerAsset;
class QSlider;
class QSplitter;
class SelectionCommand;
class StackItem;
class ThumbAnimationTweener;
class ThumbFilter;
class ThumbZoomBar;

// The thumbnail browser of the browser window: the children of one container (a folder, a query,
// a whole catalog) as thumbnail items in a scene, laid out as a grid, a horizontal strip or a
// vertical strip. Which children show, and in which order, comes from a ThumbFilter that the
// view makes for each container and deletes at the next. The view owns the browser's selection
// list, the side-file scanner and the two bulk loaders of its items, the items and the stack
// outlines, and the zoom bar while it is attached.
//
// After every layout pass the change is animated: near thumbnails that move slide to their new
// cells, new ones fade in (out of an opened stack's cell), vanished ones fade out (into a closed
// stack's cell) and are deleted at the end; everything else is placed at once.
//
// Items exist only near the visible area (the visible rectangle plus one viewport on every
// side): a layout pass turns the filter's output into positions, a placement pass makes and
// places the items of the visible cells at once and those of the margin 100 ms later, and a first
// placement prunes what went out of range.
//
// GUI thread only, except that the side-file scanner and the bulk loaders walk m_items on workers
// while holding m_lock (lock()). Every change to m_items holds it; it is not recursive (decision
// 701), so the placement pass takes it once and addToScene never takes it.
class ThumbView : public QGraphicsView,
                  public AssetRequestor,
                  public SettingsSnooper,
                  public ThumbViewHost,
                  public ThumbPathView,
                  public ThumbBulkView
{
    Q_OBJECT

public:
    enum Mode { Grid = 0, HorizontalStrip = 1, VerticalStrip = 2 };

    static constexpr int kBasePriority = 160000;
    // The grid is never made lower than this by its cells, whatever their size.
    static constexpr int kLeastGridHeight = 120;
    static constexpr int kAssetOffset = 30000;
    // The zoom bar's extent across the view: it lies over the foot of a grid, the end of a strip.
    static constexpr int kZoomBarExtent = 32;

    // The window is the browser window that holds the view; it may be null (tests).
    ThumbView(QWidget *parent, QWidget *window);
    ~ThumbView() override;

    // --- mode and container ---
    void setMode(int mode);
    int mode() const { return m_mode; }
    // The orientation of the splitter around the view, as the resize handling last saw it.
    Qt::Orientation splitterOrientation() const { return m_splitterOrientation; }
    // The window hides its image panel with (0, false) and shows it again with (0, true).
    void setModeToggle(int mode, bool restore);
    void setThumbZoomBar(ThumbZoomBar *bar);
    ThumbZoomBar *thumbZoomBar() const { return m_zoomBar; }
    // Shows the container; a null container empties the view (no filter, no items).
    void setContainer(const AssetPtr<NContainerAsset> &container);

    SelectionList *selected() { return &m_selectionList; }
    const SelectionList *selected() const override { return &m_selectionList; }
    ThumbFilter *filter() const { return m_filter; }
    AssetPtr<NContainerAsset> container() const { return m_container; }
    std::mutex &lock() override { return m_lock; }
    std::mutex &loaderLock() override { return m_lock; }
    void setMenuTarget(const HID &hid, const DbID &version) override;
    HID menuTarget() const { return m_menuTarget; }
    DbID menuTargetId() const { return m_menuTargetId; }
    int thumbSize() const { return m_thumbSize; }
    ThumbController &controller() { return m_controller; }

    // How a view connects a tool bar to a new filter and has it re-send its sort and filter, in
    // place of the main window's top tool bar (tests); without one the view connects the top
    // tool bar's setSort1, setOrder and setFilterSpec and calls its pushAll.
    static void setToolBarConnector(std::function<void(ThumbView &view, ThumbFilter &filter)> connector);

    // --- layout and positions ---
    // Runs a layout pass: positions from the filter's output, then the items placed.
    void assignPositions();
    void placeItems(bool followup);
    ThumbItem *addToScene(const HID &hid);
    StackItem *addStackToScene(const DbID &stack);
    void updateStackItems();
    void updateSceneRect();
    QPointF positionOfIndex(int position) const;
    QPointF prevPositionOfIndex(int position) const;
    QRectF rectOfIndex(int position) const;
    QRectF prevRectOfIndex(int position) const;
    QPointF positionOf(const HID &hid) const;
    QPointF prevPositionOf(const HID &hid) const;
    QRectF rectOf(const HID &hid) const override;
    QRectF prevRectOf(const HID &hid) const;
    // No range check: callers compare the answer with positionCount().
    int indexAtPoint(const QPointF &point) const;
    HID hidAt(int position) const;
    const FilterEntry &entryOf(const HID &hid) const;
    bool indexNearlyVisible(int position) const;
    // The records in layout order; those not laid out follow in their given order.
    QList<SelectionRecord> screenOrder(const QList<SelectionRecord> &records) const;
    void setupSizes();
    // A grid that keeps whole rows lays out cells no higher than it shows whole (the zoom bar over
    // its foot left out): the image area gives way, down to the layout's least. The browser asks
    // for it while its window is small, where the grid is lower than a cell; otherwise the cells
    // are as high as their width makes them.
    void setKeepsWholeRows(bool keeps);
    bool keepsWholeRows() const { return m_keepsWholeRows; }
    void enableFreeResize();
    void disableFreeResize();
    void ensureVisibleContent(const QRectF &rect, int xMargin, int yMargin);
    // Hands the splitter around a strip its sizes: the strip at its minimum, the rest beside it.
    void updateSplitter();
    // For tests: how many placement passes a viewport change ran.
    int exposurePlacements() const { return m_exposurePlacements; }

    int positionCount() const { return int(m_positionList.size()); }
    const QList<int> &positionList() const { return m_positionList; }
    const QList<HID> &hidList() const { return m_hidList; }
    const QMap<HID, int> &positionMap() const { return m_positionMap; }
    quint32 columns() const { return m_columns; }
    QRectF visibleRect() const { return m_visibleRect; }
    QRectF nearRect() const { return m_nearRect; }
    // The items that exist, GUI thread (workers read m_items under lock()).
    const QMap<HID, ThumbItem *> &items() const { return m_items; }
    const QMap<DbID, StackItem *> &stackItems() const { return m_stackItems; }
    ThumbScene &thumbScene() { return m_scene; }
    ThumbDataAsset *dataAsset() const { return m_dataAsset.get(); }
    ThumbThumbAsset *thumbAsset() const { return m_thumbAsset.get(); }
    // The bulk loaders' view of the items (under lock()).
    const QMap<HID, ThumbItem *> &bulkItems() const override { return m_items; }
    // Whether the HID's cell meets the visible rectangle, as the last placement or animation saw
    // it (workers ask under lock(); the set is taken under it).
    bool hidVisible(const HID &hid) const override;
    // Keeps the rows under the lock and has the GUI thread write them into the items.
    void takeData(const ThumbItemData &data) override;
    bool dataPending(const HID &hid) const override { return m_loadedData.contains(hid); }
    QMap<HID, DbID> takeWantedVersions() override;

    // --- the layout animation ---
    QTimeLine &timeLine() { return m_timeLine; }
    const QList<ThumbAnimationTweener *> &tweeners() const { return m_tweeners; }
    const QList<ThumbItem *> &dyingItems() const { return m_dyingItems; }
    bool fadingOutAll() const { return m_fadingOutAll; }
    // Whether layout passes are animated; callers turn it off around a pass to place it at once.
    void setAnimate(bool animate) { m_animate = animate; }
    bool animate() const { return m_animate; }
    AssetPtr<ThumbPathAsset> pathAsset() const { return m_pathAsset; }
    const QTimer &placementTimer() const { return m_placementTimer; }
    const QTimer &watcherTimer() const { return m_watcherTimer; }

    // The shown items' versions, read under the lock (the side-file scanner).
    QMap<HID, AssetPtr<VersionAsset>> shownVersions() override;

    // --- selection; each change is one undoable selection command ---
    // A click (or key) on the thumbnail with the modifiers; a null HID empties the selection.
    void activateThumb(const HID &hid, Qt::KeyboardModifiers modifiers) override;
    // Edits of the selection command being built (m_commandSelection).
    void selectHid(const HID &hid);
    void deselectHid(const HID &hid);
    void deselectAll();
    void makeItHot(const HID &hid);
    // Asks the next viewport event to scroll the last touched thumbnail into view.
    void ensureLastTouchedVisible() { m_ensureLastTouchedVisible = true; }
    // Selects the versions a new-version command just made, once they are laid out.
    void selectSpecialVersions();
    // Takes the pending selection when any of its versions is laid out.
    void selectPendingVersions();
    // The versions the action handler made and wants selected once laid out.
    void setActionHids(const QList<HID> &hids) { m_actionHids = hids; }
    const QList<HID> &actionHids() const { return m_actionHids; }
    // A selection to take, with its hot record, once any of its versions is laid out (the last
    // run's, which the browser window restores at start-up). It outlives container changes
    // until it is taken; the user's own first pick drops it.
    void setPendingSelection(const QList<HID> &hids, const HID &hot);
    const QList<HID> &pendingSelection() const { return m_pendingSelection; }
    const HID &pendingHot() const { return m_pendingHot; }
    int zoomAnchor() const { return m_zoomAnchor; }
    // The slider the view follows: its own zoom bar's, else the window's.
    QSlider *zoomSlider() const;

    // --- settings notices, for the laid-out items of the versions ---
    void snoopedSettingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                                Settings *change) override;
    void snoopedSettingsChanged(const QList<DbID> &versions, Settings *change) override;
    void snoopedVersionsMastersDirty(const QList<DbID> &versions) override;

    // --- feature clicks, stacks, menus and the label pop-up (ThumbViewFeatures.cpp) ---
    // A press on a feature of the thumbnail: the stars and the flag change that one version's
    // rating or flag, the stack marker opens or closes its stack, the label shows the label
    // pop-up. Each change is one undo step. True when the press was used.
    bool thumbFeatureSelected(const HID &hid, int feature, QGraphicsSceneMouseEvent *event) override;
    // Opens or closes the stack, as one undoable "Toggle stacks" step.
    void toggleStack(const DbID &stack) override;
    // The view's part of a version thumbnail's context menu: the external editor, the settings,
    // version, stacking and XMP sub-menus, and the two queue sub-menus.
    void setupVItemMenu(QMenu &menu) override;
    void setupMenu(QMenu &menu) override;
    void setupSItemMenu(QMenu &menu);
    void enableActions();
    void setupActions(bool on);
    LabelPopup *labelPopup() const { return m_labelPopup.get(); }
    // The queue sub-menus of the last context menu filled; only while that menu is open.
    QMenu *batchMenu() const { return m_batchMenu; }
    QMenu *printMenu() const { return m_printMenu; }

    // --- drag and drop reordering (ThumbViewDragDrop.cpp) ---
    // The marker while a drag is over the view, else null; the layout position a drop inserts at.
    InsertionItem *insertionItem() const { return m_insertionItem; }
    int insertionIndex() const { return m_insertionIndex; }
    // Where a drop with the marker's shift at the position lands.
    ThumbDropPlan dropPlan(InsertionItem::Shift shift, int position) const;
    const QMap<HID, DbID> &stackOfHid() const { return m_stackOfHid; }
    const QMap<DbID, HID> &stackFirstHid() const { return m_stackFirstHid; }
    // Drags of thumbnails start from the view, so that a drop back onto it knows them as its own.
    QObject *dragSource() override { return this; }

signals:
    void doSceneUpdate();
    void thumbPositionsChanged();

public slots:
    void thumbSelected(const HID &hid, bool selected);
    void handleSelectionChange(QList<SelectionRecord> &added, QList<SelectionRecord> &removed,
                               QList<SelectionRecord> &changed);
    void selectAll();
    // A stack takes two versions at least: the main window's Stack follows the selection's size.
    void updateStackAction();
    void selectNone();
    void selectNext();
    void selectPrevious();
    void zoomChanged(int size);
    void assignPositionsSlot() { assignPositions(); }
    void doFollowupPlacement() { placeItems(true); }
    void positionZoomBar();
    void thumbSizeChanged() { setupSizes(); }
    void updateScene() { m_scene.update(QRectF()); }
    void updateWatcher();
    // The main window's version, stack, settings, import, XMP and metadata actions: the sender's
    // "Action" property says which; the argument is not used (ThumbViewActions.cpp).
    void actionTriggered(bool checked);

    // Writes the display data the loader handed over into the items, then repaints.
    void applyLoadedData();
    // The time line's tick: every tweener to the step.
    void setStep(qreal step);
    // Ends the running animation: items at their ends, faded items deleted; unless restarting
    // (a new animation follows at once) the layout is placed.
    void animationComplete(bool restarting);
    void animationComplete() { animationComplete(false); }
    // A queue entry of the context menu: the visible selection goes to the queue of the entry's
    // name, when one of that name is still listed.
    void doSendToBatch(QAction *action);
    void doSendToPrint(QAction *action);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Gives the cells their greatest height for the view's height; true when their size changed.
    bool fitCellsToTheView();
    friend class ThumbActionRun;
    // Connects the main window's actions that actionTriggered serves.
    void connectActions(MarletMainWindow &main);
    // Opens a selection command with the undo text; m_commandSelection is its working copy.
    SelectionCommand *openSelection(const QString &text);
    // Finalises the command and pushes it when it changed something or always is set; else
    // deletes it.
    void closeSelection(SelectionCommand *command, bool always);
    // The selection record of a laid-out thumbnail, visible.
    SelectionRecord recordOf(const HID &hid) const;
    // Moves the hot thumbnail to position t, skipping empty cells past 0 in the direction.
    void moveHotTo(int target, int direction, int current, Qt::KeyboardModifiers modifiers);
    void connectZoomSlider();
    // Runs the function for each item whose laid-out entry shows one of the versions.
    void forLaidOutItemsOf(const QList<DbID> &versions, const std::function<void(ThumbItem &)> &apply);
    // Animates the change from the previous layout to the current one (the layout pass's end).
    void animateItems();
    // The HIDs whose cells meet the visible rectangle; the caller holds m_lock.
    void takeVisibleHids();
    void computeVisibleRect(const QSize &viewportSize);
    bool exposedItemsChanged(const QRectF &before, const QRectF &after) const;
    ThumbCells cells() const;
    quint32 columnsForMode() const;
    void restartBulkAssets();
    // Deletes the item; the caller holds m_lock.
    void deleteItem(ThumbItem *item);

    // Declaration order is construction order; the scene outlives everything in it.
    SelectionList m_selectionList;
    ThumbScene m_scene;
    AssetPtr<ThumbDataAsset> m_dataAsset;
    AssetPtr<ThumbThumbAsset> m_thumbAsset;
    AssetPtr<ThumbPathAsset> m_pathAsset;
    std::mutex m_lock;
    ThumbFilter *m_filter = nullptr;
    AssetPtr<NContainerAsset> m_container;
    QList<int> m_positionList;
    QList<int> m_prevPositionList;
    QMap<HID, int> m_positionMap;
    QMap<HID, int> m_prevPositionMap;
    QMap<HID, ThumbItem *> m_items;
    QMap<DbID, StackItem *> m_stackItems;
    QMultiMap<DbID, HID> m_stackMembers;
    ThumbController m_controller;
    ThumbItem m_templateItem;
    ThumbZoomBar *m_zoomBar = nullptr;
    bool m_ensureLastTouchedVisible = false;
    int m_zoomAnchor = -1;
    int m_mode = -1;
    int m_savedMode = -1;
    quint32 m_columns = 1;
    quint32 m_prevColumns = 1;
    Qt::Orientation m_splitterOrientation = Qt::Horizontal;
    bool m_freeResize = false;
    bool m_inResize = false;
    bool m_keepsWholeRows = false;
    std::array<QObject *, 2> m_splitterHandles{};
    double m_spacing = 3.0;
    QRectF m_visibleRect;
    QRectF m_nearRect;
    QTransform m_lastTransform;
    QRectF m_lastSceneRect;
    QTimer m_placementTimer;
    QTimer m_watcherTimer;
    QWidget *m_window;
    SelectionList *m_commandSelection = nullptr;
    // What the working copy selects while a command is built (its staged state).
    QSet<HID> m_workingSelection;
    // The click rules of Qt's item views: a Shift click selects from the anchor (the last plain or
    // Control click) to the clicked one, on top of what was selected before that click (nothing
    // after a plain click), so a later Shift click replaces the range instead of adding to it.
    // Kept only while the selection is the one the last click left.
    HID m_clickAnchor;
    QSet<HID> m_clickBase;
    QSet<HID> m_clickLeft;
    bool m_animate = true;
    bool m_fadingOutAll = false;
    bool m_reassignPending = false;
    QList<HID> m_hidList;
    QList<HID> m_prevHidList;
    QMap<DbID, int> m_stackPositions;
    QMap<DbID, int> m_prevStackPositions;
    QMap<HID, DbID> m_stackOfHid;
    QMap<HID, DbID> m_prevStackOfHid;
    QMap<DbID, HID> m_stackFirstHid;
    DbID m_menuTargetId;
    HID m_menuTarget;
    int m_thumbSize = 95;
    QList<HID> m_actionHids;
    QList<HID> m_pendingSelection;
    HID m_pendingHot;
    int m_exposurePlacements = 0;
    QTimeLine m_timeLine;
    QList<ThumbAnimationTweener *> m_tweeners;
    QList<ThumbItem *> m_dyingItems;
    QSet<HID> m_visibleHids; // under m_lock
    ThumbItemData m_loadedData; // under m_lock
    // Items made without their version, by HID, with the version's id, until the data loader
    // brings it (m_versionsAsked: handed to the loader); under m_lock.
    QMap<HID, DbID> m_versionsWanted;
    QSet<HID> m_versionsAsked;

    // Feature clicks, menus and drops (ThumbViewFeatures.cpp, ThumbViewDragDrop.cpp).
    void setupFeatures();
    QList<HID> visibleSelectedHids() const;
    // Sends the visible selection to the listed queue of the entry's name, batch or print.
    void sendToQueue(QAction *action, bool print);
    // The stack of the entry laid out at the position, null for an entry of the shown container,
    // an empty cell or a position outside the layout.
    DbID dropNeighbourStack(int position) const;
    // Whether drags may reorder what the view shows: one source container seen unfiltered.
    bool reorderable() const;
    std::unique_ptr<LabelPopup> m_labelPopup;
    QPointer<QMenu> m_batchMenu;
    QPointer<QMenu> m_printMenu;
    InsertionItem *m_insertionItem = nullptr;
    int m_insertionIndex = 0;

    // Last: the settings listener is registered once everything it reaches exists.
    SnooperRegistration m_snooping{this};
};
