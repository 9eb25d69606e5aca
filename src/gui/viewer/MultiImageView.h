#pragma once

#include "AssetRequestor.h"
#include "DbID.h"
#include "ViewportGroup.h"

#include <QCursor>
#include <QGraphicsView>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointF>
#include <QTimeLine>

class BrowserWindow;
class ImageItem;
class ImageViewportItem;
class ImageZoomToolBar;
class MIVGraphicsScene;
class QGraphicsSimpleTextItem;
class QMenu;
class SelectionList;
class SelectionRecord;
class ThumbView;
class VersionAsset;
class ViewportAnimationTweener;
template <class T>
class AssetPtr;

// The image panel of the browser window: one image viewport per shown version of the selection
// list, side by side in the grid that makes the images largest. In single mode it shows the hot
// version; in multi-image mode up to the preference's number of the visible versions, in the
// thumbnail view's screen order, with "and %1 others..." below when more are selected, and the hot
// version always among them. Layout changes are animated; a new viewport appears at its place
// when the others have arrived.
//
// It remembers per version the zoom and centre at which the user left it, shares one position
// between all viewports under lock zoom (it carries the broadcasts, ViewportGroup), drives the
// viewport of the hot version from the tool bar's zoom slider and the window's zoom actions, sets
// the cursor of the image tool, and makes a clicked version hot through an undoable selection
// step. With several viewports every paint first lets each one start its frame (a dry pass), so
// that no viewport waits for its frame before the others have asked for theirs.
//
// The view owns its viewports (each owns its image item); the selection list and the tool bar are
// not its own. GUI thread.
class MultiImageView : public QGraphicsView, public AssetRequestor, public ViewportGroup
{
    Q_OBJECT

public:
    // A zoom value and a centre; the zoom value -20 marks a viewport fitted to the screen.
    using Position = QPair<int, QPointF>;
    static constexpr int kFitted = -20;
    static constexpr int kAnimationMs = 333;
    static constexpr int kAnimationStepMs = 10;
    static constexpr int kCaptionHeight = 20;

    MultiImageView(QWidget *parent, BrowserWindow *window);
    ~MultiImageView() override;

    void setSelectionList(SelectionList *list);
    SelectionList *selectionList() const { return m_selectionList; }
    // Enables the tool bar's pan, white-balance, straighten and crop tools together and checks
    // the current one.
    void setupActions(bool enable);

    const QList<ImageViewportItem *> &viewports() const { return m_viewports; }
    ImageViewportItem *zoomViewport() const { return m_zoomViewport; }
    bool isMulti() const { return m_multi; }
    QGraphicsSimpleTextItem *caption() const { return m_caption; }
    const QMap<DbID, Position> &savedPositions() const { return m_savedPositions; }
    Position lastPosition() const { return m_lastPosition; }
    QTimeLine *timeLine() { return &m_timeline; }
    // The image item of a viewport of this view.
    static ImageItem *imageItemOf(const ImageViewportItem *viewport);

    // --- ViewportGroup ---
    void broadcastViewportPos(float dx, float dy) override { emit viewportPosChanged(dx, dy); }
    void broadcastViewportZoom(int zoomLevel) override { emit viewportZoomChanged(zoomLevel); }
    void broadcastViewportCenter(const QPointF &pos, int zoomLevel) override
    {
        emit viewportCenterChanged(pos, zoomLevel);
    }

    // The scene's press: makes the viewport's version hot when it is not.
    void viewportPressed(ImageViewportItem *viewport);

signals:
    void viewportPosChanged(float dx, float dy);
    void viewportZoomChanged(int zoomLevel);
    void viewportCenterChanged(QPointF pos, int zoomLevel);

public slots:
    void doMulti(bool on);
    void selectedChanged();
    void doLayout() {}
    // Takes the cursor tool bar once; a second one is a programming error.
    void setZoomToolbar(ImageZoomToolBar *bar);
    void setupMenu(QMenu &) {}
    void positionItems() override;
    void cursorChange(int mode);
    void viewportMoved(ViewportItem *viewport) override;
    void guiSettingsChanged();

protected slots:
    void animationDone();
    void updateItems(bool saveOffPositions);
    void updateItems();

protected:
    // Where the viewports go, in their order (the caption shown or hidden as the count asks).
    QList<QRectF> layoutPlaces();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    ThumbView *thumbView() const;
    QList<SelectionRecord> shownRecords() const;
    ImageViewportItem *addViewport(const AssetPtr<VersionAsset> &version);
    void applyPosition(ImageViewportItem *viewport, const Position &position);
    void applyPendingPositions();
    void savePosition(ImageViewportItem *viewport);
    void connectZoomToolbar();
    void disconnectZoomToolbar();
    void doCursor(int mode);
    void setItemsActive(bool on);

    MIVGraphicsScene *m_scene;
    QList<ImageViewportItem *> m_viewports;
    SelectionList *m_selectionList = nullptr;
    QTimeLine m_timeline;
    QList<ViewportAnimationTweener *> m_tweeners;
    QList<ImageViewportItem *> m_newViewports;
    BrowserWindow *m_window;
    ImageZoomToolBar *m_marletToolBar = nullptr;
    ImageViewportItem *m_zoomViewport = nullptr;
    bool m_multi = false;
    QGraphicsSimpleTextItem *m_caption;
    QMap<DbID, Position> m_savedPositions;
    // Positions for viewports whose item is still being set up: applied once it has its size.
    QMap<ImageViewportItem *, Position> m_pendingPositions;
    Position m_lastPosition{kFitted, QPointF(0, 0)};
    // The order key of each viewport's version for the last choice of versions.
    QMap<DbID, int> m_orderKeys;
    QList<QMetaObject::Connection> m_zoomConnections;

    // The cursor of each image tool, filled by the constructor and emptied by the destructor.
    static QMap<int, QCursor> s_cursors;

    // --- the image items and the cursor tool bar ---
    // The item follows the bar's tool and its crop and straighten switches.
    void connectItemTools(ImageItem *item);
};
