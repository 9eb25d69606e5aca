/*
 * Ties a graphics-scene item to one shape region in the settings: the region is looked up once at
 * construction, and geometry, painting and input are answered by it until it is destroyed.
 * Positions travel both ways. A settings change comes in through myUpdate, which moves the item
 * with changes blocked; a user's drag goes out through itemChange, which pushes a command holding
 * a moved copy. The block keeps the two from feeding each other. The stored region is tested for
 * null before use, because it can vanish while the item lives on.
 */
#include "CShapeRegionItem.h"

#include "RegionContextHud.h"
#include "Commander.h"
#include "Globals.h"
#include "LayerContextViewFactory.h"
#include "MarletMainWindow.h"
#include "RegionServices.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "ShapeRegion.h"
#include "utils.h"

#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtDebug>

namespace {

// Set while an item paints; only the GUI thread paints items.
double s_paintingZoom = 1.0;

} // namespace

CShapeRegionItem::CShapeRegionItem(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                                   int layerId, int layerPos, int regionId, QGraphicsScene *scene,
                                   QGraphicsItem *parent, CShapeRegion *region)
    : QObject(nullptr), SettingsRegionItem(version, settings, region, layerId, layerPos, regionId, scene, parent)
{
    // The setPos below runs itemChange, which would push a move command for a region that is only
    // being shown; the block lasts until the item is placed.
    blockChanges(true);
    SettingsLayer *layer = settings.isNull() ? nullptr : settings->settings()->layerByID(layerId);
    // The ids decide which region is held; the region argument only supplies the type in this
    // class. A missing layer, or a region of another kind, gives null.
    m_region = layer ? dynamic_cast<CShapeRegion *>(layer->regionByID(regionId)) : nullptr;
    if (!m_region)
        qDebug("CShapeRegionItem: layer %d holds no shape region %d; the item stays empty", layerId, regionId);
    if (region)
        setRegionType(region->type());
    if (m_region)
        setPos(m_region->getPos());
    show();
    blockChanges(false);
    // A scene event filter needs both items in one scene. The explicit this is required because
    // the parameter scene hides the member function.
    if (parent && this->scene())
        installSceneEventFilter(parent);
    // A queued call would arrive after the region's memory is gone, and until then the other
    // methods would use a dangling pointer.
    if (m_region)
        connect(m_region, &CShapeRegion::deleted, this, &CShapeRegionItem::shapeDeleted, Qt::DirectConnection);
}

CShapeRegionItem::~CShapeRegionItem()
{
    // Deleting the pop-up takes its child, the view, with it; deleting just the view would leave
    // an empty window behind.
    if (m_contextView)
        delete m_contextView->parentWidget();
}

double CShapeRegionItem::paintingZoom()
{
    return s_paintingZoom;
}

QRectF CShapeRegionItem::boundingRect() const
{
    const QMutexLocker lock(&m_mutex);
    // A disabled region yields an empty rectangle, so it takes up no room in the scene; paint
    // skips it by the same test.
    if (!m_region || !m_region->enabled())
        return QRectF();
    return m_region->itemBoundingRect();
}

QPainterPath CShapeRegionItem::shape() const
{
    const QMutexLocker lock(&m_mutex);
    return m_region ? m_region->shape() : QPainterPath();
}

void CShapeRegionItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (!regionTool())
        return;
    const QMutexLocker lock(&m_mutex);
    if (!m_region || !m_region->enabled())
        return;
    // Saved and put back rather than reset to 1, so a paint running inside another leaves the
    // outer zoom intact: 2, then 0.5 inside, then 2 again.
    const double previous = s_paintingZoom;
    s_paintingZoom = painterZoom(*painter);
    m_region->paint(*painter, option, this);
    s_paintingZoom = previous;
}

// Brings the item in line with changed settings. A region of another kind leaves the position
// alone but still goes to the base class. The stored region pointer is not replaced here.
void CShapeRegionItem::myUpdate(SettingsRegion *region, SettingsLayer *layer)
{
    if (auto *shape = dynamic_cast<CShapeRegion *>(region)) {
        blockChanges(true);
        setPos(shape->getPos());
        blockChanges(false);
        scheduleChange();
    }
    // The shape may have changed its bounds with the settings.
    prepareGeometryChange();
    SettingsRegionItem::myUpdate(region, layer);
}

void CShapeRegionItem::shapeDeleted()
{
    const QMutexLocker lock(&m_mutex);
    // Sent from the region's destructor, when its kind is gone already: nothing more is asked of
    // it, and the item's rectangle is empty from here on.
    m_region = nullptr;
    prepareGeometryChange();
}

QVariant CShapeRegionItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Moves made under a block stop here, before the lock, the command and the parent's filter.
    if (changesBlocked())
        return value;
    const QMutexLocker lock(&m_mutex);
    if (change == ItemPositionHasChanged && scene() && m_region) {
        // The new position goes to a copy, rounded to whole units, so (10.4, 20.6) becomes (10,
        // 21). The copy is handed to the change and not used afterwards.
        CShapeRegion *copy = m_region->workingCopy();
        copy->setPos(value.toPointF().toPoint());
        // Every move of a drag is its own change; the settings commands merge them into one
        // undo step.
        auto *command = new SettingsChangedCmd({versionID()}, CShapeRegion::shapeChange(copy, this, false),
                                               tr("Move Shape Region"), {});
        Commander::the()->push(command);
        scheduleChange();
    }
    filterThroughParent(change);
    return value;
}

void CShapeRegionItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    // Key events go to the scene's focus item, so pointing at a shape brings the keys to its
    // handlers. Leaving it does not give the focus up.
    setFocus(Qt::MouseFocusReason);
    QGraphicsItem::hoverEnterEvent(event);
    m_mouseInside = true;
}

void CShapeRegionItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsItem::hoverLeaveEvent(event);
    m_mouseInside = false;
}

void CShapeRegionItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const QMutexLocker lock(&m_mutex);
    m_mousePos = event->pos();
    if (m_region)
        m_region->hoverMoveEvent(event, this);
    event->ignore();
    // Reported in scene coordinates, unlike m_mousePos, and also when the region is gone.
    Commander::the()->sendMouseHover(versionID(), event->scenePos());
}

void CShapeRegionItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    forwardButton(event, &CShapeRegion::mousePressEvent, true);
}

void CShapeRegionItem::forwardButton(QGraphicsSceneMouseEvent *event,
                                     void (CShapeRegion::*handler)(QGraphicsSceneMouseEvent *, RegionItemLink *),
                                     bool press)
{
    if (event->button() == Qt::RightButton)
        return;
    const QMutexLocker lock(&m_mutex);
    event->accept();
    m_mousePos = event->pos();
    // The region's handler comes before the standard one; with the region gone the standard one
    // still runs.
    if (m_region)
        (m_region->*handler)(event, this);
    // The standard press lets a following drag move the item.
    if (press)
        QGraphicsItem::mousePressEvent(event);
    else
        QGraphicsItem::mouseReleaseEvent(event);
    prepareGeometryChange();
    update();
}

void CShapeRegionItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        return;
    const QMutexLocker lock(&m_mutex);
    event->accept();
    m_mousePos = event->pos();
    if (!m_region)
        return;
    const bool editing = m_region->inputMode() == CShapeRegion::eEditShape;
    const int kind = m_region->type();
    // Brush and the two clone kinds are asked in every input mode, the others only in edit mode
    // with a valid temporary point. A handler that returns false lets the drag fall through to
    // moving the item, which still needs edit mode. A polygon in edit mode without such a point is
    // therefore moved whole.
    const bool pointDrag = (editing && m_region->tempPointValid()) || kind == SettingsRegion::Brush
                           || kind == SettingsRegion::PolygonClone || kind == SettingsRegion::BezierClone;
    if (pointDrag && m_region->mouseMoveEvent(event, this)) {
        update();
        return;
    }
    // While a shape is drawn the item never moves.
    if (editing)
        QGraphicsItem::mouseMoveEvent(event);
}

void CShapeRegionItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    forwardButton(event, &CShapeRegion::mouseReleaseEvent, false);
}

void CShapeRegionItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    const QMutexLocker lock(&m_mutex);
    event->accept();
    m_mousePos = event->pos();
    // The default would count it as a second press.
    if (m_region)
        m_region->mouseDoubleClickEvent(event, this);
}

void CShapeRegionItem::keyPressEvent(QKeyEvent *event)
{
    const QMutexLocker lock(&m_mutex);
    if (m_region)
        m_region->keyPressEvent(event, this);
}

void CShapeRegionItem::keyReleaseEvent(QKeyEvent *event)
{
    const QMutexLocker lock(&m_mutex);
    if (m_region)
        m_region->keyReleaseEvent(event, this);
}

void CShapeRegionItem::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    const QMutexLocker lock(&m_mutex);
    if (m_region)
        m_region->wheelEvent(event, this);
}

void CShapeRegionItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    const QMutexLocker lock(&m_mutex);
    // When nothing was shown the event is ignored, so the scene can offer it to the items beneath.
    if (showRegionContextView(m_contextView, m_region, QStringLiteral("ShapeContextHud"), event->screenPos()))
        event->accept();
    else
        event->ignore();
}
