#pragma once

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QObject>
#include <QTransform>

class QTimeLine;
class ViewportGroup;

// A graphics item that is a window onto a scene of its own: it draws its private scene through
// the viewport transform into its rectangle, pans the picture when the user drags it with the pan
// tool, the Control key or the middle button, zooms it with an animation on the wheel, and hands
// every other pointer event to the private scene's items with the positions mapped into that
// scene. The item owns the private scene and the zoom animation's time line; what sits in the
// private scene belongs to whoever put it there. In loupe mode it is a picture only.
//
// A translation of a transform is Qt's: translating T by d gives T' with T'(p) = T(p + d), so the
// point shown at a place moves to where the point d further on was shown. GUI thread.
class ViewportItem : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    explicit ViewportItem(QGraphicsItem *parent = nullptr);
    ~ViewportItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    virtual void setAntKillerMode(bool on) { m_loupeMode = on; }
    virtual bool hasAntKillerMode() const { return m_loupeMode; }
    // Whether a wheel turn without the Control key zooms rather than reaching the private scene.
    virtual bool mouseWheelZooms() const { return false; }

    QSizeF size() const { return m_rect.size(); }
    // Resizes the viewport to (0, 0, size), keeping the point shown at its centre there.
    void setSize(const QSizeF &size);
    QTransform viewportTransform() const { return m_transform; }
    // Replaces the viewport transform, or with combine applies the transform after it.
    void setTransform(const QTransform &transform, bool combine = false);
    // Brings the private-scene point to the viewport's centre.
    void centerOn(const QPointF &point);
    // The private-scene point shown at the viewport's centre.
    QPointF center() const;
    static double zoomOf(const QTransform &transform);

    void setMultiImageView(ViewportGroup *view) { m_view = view; }
    ViewportGroup *multiImageView() const { return m_view; }
    QGraphicsScene *privateScene() { return &m_scene; }

protected:
    bool sceneEvent(QEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;
    // Lays the content out after every change of the viewport rectangle or transform.
    virtual void viewportChanged() {}

    // The centre of the rectangle (0, 0, width, height) under the transform's inverse.
    QPointF centreUnder(const QTransform &transform, const QSizeF &size) const;
    // The transform a fraction step of the way from the start to the target transform.
    QTransform blend(qreal step) const;
    void connectTimeLine();

    QTimeLine *timeLine() const { return m_timeLine; }
    QRectF m_rect;
    QTransform m_transform;
    QTransform m_startTransform;
    QTransform m_targetTransform;

protected slots:
    void handleSceneChange(const QList<QRectF> &region);
    virtual void updateTransform(qreal step);
    virtual void animationDone();

private:
    // Hands the event to the private scene with its positions mapped there, and puts back what
    // the event carried afterwards.
    void sendToPrivateScene(QEvent *event);
    bool takesPointerEvent(QEvent *event) const;

    QGraphicsScene m_scene;
    QTimeLine *m_timeLine;
    ViewportGroup *m_view = nullptr;
    bool m_loupeMode = false;
};
