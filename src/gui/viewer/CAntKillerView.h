#pragma once

#include "AssetPtr.h"
#include "DbID.h"
#include "VersionAsset.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPointF>

#include <functional>

class CHudWidget;
class ImageViewportItem;
class ViewportImage;

// The magnifier: a loupe floating beside the pointer that shows the hovered spot of the hovered
// version enlarged, at one of the viewer's zoom steps (0 is 1:1, up to the viewport's zoomMax).
// It lives in a HUD, its parent, which it moves on every mouse move of the application (an event
// filter on the application): off the pointer and towards the middle of the screen, swinging
// round the pointer by at most 3 degrees a move near the edges. It loads a version only while it
// is shown (a hover while hidden is remembered and shown when it opens); its image item is active
// only while it is shown. "Magnifier/zoomIdx" and "Magnifier/size" (150 to 450 px in steps of 50)
// keep its zoom and size. The main window shows and hides the HUD. GUI thread.
class CAntKillerView : public QGraphicsView
{
    Q_OBJECT

public:
    static constexpr int kMinSize = 150;
    static constexpr int kMaxSize = 450;
    static constexpr int kSizeStep = 50;

    // Makes the item that shows a version (tests put a stand-in); the default is the viewer's
    // image item for the version the asset manager has for the id.
    using ImageMaker = std::function<ViewportImage *(const DbID &id)>;
    static void setImageMaker(ImageMaker maker);
    // The size read from "Magnifier/size": square with the width, within the bounds, on the steps.
    static int boundedSize(int width);

    explicit CAntKillerView(QWidget *parent);
    ~CAntKillerView() override;

    QSize sizeHint() const override { return QSize(300, 300); }
    ImageViewportItem *viewportItem() const { return m_pViewport; }
    DbID currentId() const { return m_currentId; }
    DbID hoverId() const { return m_hoverId; }
    QPointF hoverPos() const { return m_hoverPos; }
    int zoomIndex() const { return m_zoomIdx; }
    double angle() const { return m_angle; }
    QPoint offset() const { return m_offset; }

    virtual QPoint optimalDisplayPoint(const QPoint &cursor, bool smooth);
    virtual void savePrefs();

public slots:
    virtual void hotnessChanged(AssetPtr<VersionAsset> hotness);
    virtual void versionHover(DbID id, QPointF pos, bool bForce);
    void versionHover(DbID id, QPointF pos) { versionHover(id, pos, false); }
    virtual void increaseSize();
    virtual void decreaseSize();
    virtual void increaseZoom();
    virtual void decreaseZoom();

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    void resizeTo(int side);
    QRectF shownRect() const;
    void setImageActive(bool on);
    QWidget *hudWindow() const;

    QGraphicsScene m_scene;
    CHudWidget *m_pHud = nullptr;
    ImageViewportItem *m_pViewport = nullptr;
    DbID m_currentId;
    DbID m_hoverId;
    QPointF m_hoverPos;
    int m_zoomIdx = 0;
    QPoint m_offset{-1, -1};
    double m_angle = 0.0;
};
