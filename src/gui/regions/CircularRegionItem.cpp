/*
 * Draws a circular region and turns drags, wheel turns and key presses into undoable settings
 * changes. A drag or a wheel turn edits a duplicate of the region, which regionChange wraps in a
 * layer record and push hands to the commander; the bracket keys alter the live region on press
 * and post a copy on release. myUpdate goes the other way and moves the item to a region's centre
 * with change handling blocked, so nothing is posted back. Once shapeDeleted has cleared the
 * region pointer, the drag, wheel and key handlers push nothing.
 */
#include "CircularRegionItem.h"

#include "RegionContextHud.h"
#include "CircularSettingsRegion.h"
#include "Commander.h"
#include "Globals.h"
#include "LayerContextViewFactory.h"
#include "OptionList.h"
#include "RegionEditRecord.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "utils.h"

#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QtDebug>

#include <cmath>

namespace {

// A heal circle is at most this wide, with a feather band at most this broad: healing samples
// a neighbourhood around the target, and larger areas cost more than they repair.
constexpr int kHealDiameter = 100;
constexpr int kHealBand = 75;

// Without globals or application settings the answer is true, the same as the default of the
// stored preference.
bool wheelUpGrows()
{
    return !globals || !globals->appSettings()
           || globals->appSettings()->value(QStringLiteral("/Preferences/wheelUpZoomsIn"), true).toBool();
}

// The cast crosses from the circular class to the clone interface, so a plain circle gives null
// and counts as not healing.
bool isHeal(const CircularSettingsRegion *region)
{
    const auto *clone = dynamic_cast<const ICloneRegion *>(region);
    return clone && clone->compositionMode() == ICloneRegion::eHeal;
}

} // namespace

CircularRegionItem::CircularRegionItem(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                                       CircularSettingsRegion *region, int layerId, int layerPos, int regionId,
                                       QGraphicsScene *scene, QGraphicsItem *parent)
    : QObject(nullptr), SettingsRegionItem(version, settings, region, layerId, layerPos, regionId, scene, parent)
{
    // While changes are blocked, itemChange returns at once; otherwise the setPos below could be
    // posted as a move the user never made.
    blockChanges(true);
    SettingsLayer *layer = settings.isNull() ? nullptr : settings->settings()->layerByID(layerId);
    m_region = layer ? dynamic_cast<CircularSettingsRegion *>(layer->regionByID(regionId)) : nullptr;
    if (!m_region)
        qDebug("CircularRegionItem: layer %d holds no circular region %d; the item stays empty", layerId, regionId);
    setRegionType(SettingsRegion::Circular);
    // The passed region's centre wins over the stored one, even when the lookup by ids found
    // nothing.
    if (region)
        setPos(region->point());
    else if (m_region)
        setPos(m_region->point());
    show();
    blockChanges(false);
    // The item joined the parent's scene before it could hear of it.
    if (parent && this->scene())
        installSceneEventFilter(parent);
    // A direct connection runs the slot inside the region's destructor. A queued one would arrive
    // after the region was gone and leave a dangling pointer in between.
    if (m_region)
        connect(m_region, &CircularSettingsRegion::deleted, this, &CircularRegionItem::shapeDeleted,
                Qt::DirectConnection);
}

// The view is a child of its pop-up, so deleting the pop-up takes the view with it; deleting the
// view alone would leave an empty window behind.
CircularRegionItem::~CircularRegionItem()
{
    if (m_contextView)
        delete m_contextView->parentWidget();
}

CircularSettingsRegion *CircularRegionItem::circularRegion() const
{
    const QMutexLocker lock(&m_mutex);
    return m_region;
}

void CircularRegionItem::shapeDeleted()
{
    const QMutexLocker lock(&m_mutex);
    // Sent from the region's destructor: nothing more is asked of it.
    m_region = nullptr;
    prepareGeometryChange();
}

void CircularRegionItem::setRad1(int radius)
{
    const QMutexLocker lock(&m_mutex);
    if (!m_region)
        return;
    // The scene must hear of the change while boundingRect still answers the old rectangle, so
    // this comes before the radius is set.
    prepareGeometryChange();
    m_region->setRad1(radius);
    update();
}

void CircularRegionItem::setRad2(int radius)
{
    const QMutexLocker lock(&m_mutex);
    if (!m_region)
        return;
    prepareGeometryChange();
    m_region->setRad2(radius);
    update();
}

// Coordinates are relative to the centre, so a move leaves the rectangle as it is: an outer radius
// of 40 gives a square from (-40, -40) with sides of 80.
QRectF CircularRegionItem::boundingRect() const
{
    const QMutexLocker lock(&m_mutex);
    if (!m_region || !m_region->enabled())
        return QRectF();
    const int r2 = m_region->radius2();
    return QRectF(-r2, -r2, 2.0 * r2, 2.0 * r2);
}

// Hits count over the whole outer disc, feather band included. A disabled or deleted region gives
// an empty path and takes no hits.
QPainterPath CircularRegionItem::shape() const
{
    QPainterPath path;
    const QMutexLocker lock(&m_mutex);
    if (m_region && m_region->enabled())
        path.addEllipse(QPointF(0, 0), m_region->radius2(), m_region->radius2());
    return path;
}

void CircularRegionItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!regionTool())
        return;
    const QMutexLocker lock(&m_mutex);
    if (!m_region || !m_region->enabled())
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    const double zoom = painterZoom(*painter);
    // Pen widths are divided by the zoom to stay constant on screen: at zoom 4, w is 0.25 and the
    // narrow pen is 0.5 units wide, which is 2 pixels.
    const double w = zoom > 0 ? 1.0 / zoom : 1.0;
    const int r1 = m_region->radius1();
    const int r2 = m_region->radius2();
    const bool inverted = m_region->invertsAlpha();

    // A thin ring on a wide one of the opposite tone, so the circle shows over any picture.
    QPen narrow(QBrush(Qt::black), 2 * w, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    // Copied while the narrow pen is still black: an inverted circle keeps this black wide ring
    // and gets a white narrow one, a normal circle the reverse.
    QPen wide(narrow);
    wide.setWidthF(4 * w);
    if (!inverted)
        wide.setColor(QColor(255, 255, 255, 120));
    painter->setBrush(Qt::NoBrush);
    painter->setPen(wide);
    painter->drawEllipse(-r1, -r1, 2 * r1, 2 * r1);
    if (inverted)
        narrow.setColor(QColor(255, 255, 255, 220));
    painter->setPen(narrow);
    painter->drawEllipse(-r1, -r1, 2 * r1, 2 * r1);

    // The outer circle shows only under the pointer. Both pens now have the same width, so the
    // dark line fills the gaps between the white dots.
    if (m_hovered) {
        narrow.setColor(QColor(255, 255, 255, 200));
        narrow.setStyle(Qt::DotLine);
        wide.setColor(QColor(0, 0, 0, 120));
        wide.setWidthF(2 * w);
        painter->setPen(wide);
        painter->drawEllipse(-r2, -r2, 2 * r2, 2 * r2);
        painter->setPen(narrow);
        painter->drawEllipse(-r2, -r2, 2 * r2, 2 * r2);
    }
}

void CircularRegionItem::myUpdate(SettingsRegion *region, SettingsLayer *layer)
{
    // A region of another kind leaves the position alone but is still passed on to the base class
    // below.
    if (auto *circle = dynamic_cast<CircularSettingsRegion *>(region)) {
        blockChanges(true);
        setPos(circle->point());
        blockChanges(false);
        scheduleChange();
    }
    // The radii may have changed with the settings.
    prepareGeometryChange();
    SettingsRegionItem::myUpdate(region, layer);
}

// Moves ask for no option list, while wheel and feather edits ask for a fresh one. The returned
// change is the caller's to push.
Settings *CircularRegionItem::regionChange(SettingsRegion *region, SettingsRegionItem *item, bool withOptions) const
{
    auto *change = new Settings(false);
    SettingsLayer *layer =
            regionEditRecord(item->layerID(), layerPos(), item->layerEnabled(), item->regionID(), region);
    if (withOptions)
        layer->setOptions(new OptionList(true));
    change->addLayer(layer, -1);
    return change;
}

void CircularRegionItem::push(Settings *change, const QString &text) const
{
    // A refused push deletes the change; there is nothing to undo then.
    Commander::the()->push(new SettingsChangedCmd({versionID()}, change, text, {}));
}

void CircularRegionItem::postRegionChange(SettingsRegion *region, SettingsRegionItem *item, QString text)
{
    if (!item) {
        // The region was handed over by the caller, so it is freed here when there is no item to
        // post it for.
        delete region;
        return;
    }
    Settings *change = regionChange(region, item, false);
    Commander::the()->push(new SettingsChangedCmd({item->versionID()}, change, text, {}));
    // The push has taken the region by now, so the pointer is only compared with null and not read
    // through.
    if (region)
        item->scheduleChange();
}

QVariant CircularRegionItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (changesBlocked())
        return value;
    // Held across the push as well; the mutex is recursive, so a call that comes back to this item
    // on the same thread can lock it again.
    const QMutexLocker lock(&m_mutex);
    if (m_region && change == ItemPositionHasChanged && scene()) {
        auto *copy = static_cast<CircularSettingsRegion *>(m_region->duplicate());
        // Scene positions are fractional but centres are whole numbers, so 10.6 is rounded to 11.
        // Only the copy gets the new centre here.
        copy->setPoint(value.toPointF().toPoint());
        copy->setRad1(m_region->radius1());
        copy->setRad2(m_region->radius2());
        // One change per position of the drag; the settings commands merge them into one step.
        push(regionChange(copy, this, false), tr("Move Circular Region"));
        scheduleChange();
    }
    filterThroughParent(change);
    return value;
}

void CircularRegionItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const QMutexLocker lock(&m_mutex);
    // Sent before the region is checked, so the hover position is reported even when the item has
    // no region.
    Commander::the()->sendMouseHover(versionID(), event->scenePos());
    if (!m_region) {
        event->ignore();
        return;
    }
    const QPointF p = event->pos();
    const float d = std::sqrt(float(p.x() * p.x() + p.y() * p.y()));
    const int r1 = m_region->radius1();
    const int r2 = m_region->radius2();
    // Within 3 units of either circle the cursor offers resizing. With radii 20 and 40, distances
    // of 18 and 38 do so, 30 shows the open hand, and 50 is ignored.
    if ((d > r1 - 3 && d < r1 + 3) || (d > r2 - 3 && d < r2 + 3))
        setCursor(Qt::SizeFDiagCursor);
    else if (d < r2)
        setCursor(Qt::OpenHandCursor);
    else {
        event->ignore();
        return;
    }
    event->accept();
}

void CircularRegionItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    // Set before the base handler, which requests the repaint that makes the outer ring appear.
    m_hovered = true;
    QGraphicsItem::hoverEnterEvent(event);
}

void CircularRegionItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    m_hovered = false;
    QGraphicsItem::hoverLeaveEvent(event);
}

void CircularRegionItem::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    const QMutexLocker lock(&m_mutex);
    if (!m_region)
        return;
    float step = float(event->delta());
    if (!wheelUpGrows())
        step = -step;
    // A wheel notch of 120 gives a step of 7.5, or 1.875 with Shift held.
    step /= (event->modifiers() & Qt::ShiftModifier) ? 64.0f : 16.0f;

    const int r10 = m_region->radius1();
    const int r20 = m_region->radius2();
    int r1 = r10;
    int r2 = r20;
    const QPointF p = event->pos();
    // Squares are compared to avoid a root, in double so that a large radius cannot overflow an
    // int. A point exactly on the inner circle counts as inside.
    if (double(r1) * r1 >= p.x() * p.x() + p.y() * p.y()) {
        r1 = int(float(r1) + step);
        r2 = int(float(r2) + step);
    } else {
        r2 = int(float(r2) + step);
    }
    // These run in order, since the outer limit depends on the corrected inner radius. Over the
    // band, radii 20 and 25 with a step of -7.5 give an outer radius of 17, which is raised to 22.
    if (r1 < 0)
        r1 = 5;
    if (r2 <= r1)
        r2 = r1 + 2;
    if (isHeal(m_region)) {
        // Growth stops at the limits; shrinking is always allowed.
        if (r1 > r10 && 2 * r10 >= kHealDiameter)
            return;
        if (r2 - r1 > r20 - r10 && r20 - r10 >= kHealBand)
            return;
        // Cutting the inner radius broadens the band, so the band is limited afterwards. Radii 45
        // and 60 with a step of 7.5 become 52 and 67, then 50 and 67, a band of 17.
        if (2 * r1 > kHealDiameter)
            r1 = kHealDiameter / 2;
        if (r2 - r1 > kHealBand)
            r2 = r1 + kHealBand;
    }
    auto *copy = static_cast<CircularSettingsRegion *>(m_region->duplicate());
    copy->setRad1(r1);
    copy->setRad2(r2);
    // The next circle of the kind starts with these radii; stored before the push, after which
    // the copy belongs to the change.
    copy->savePrefs(0);
    push(regionChange(copy, this, true), tr("Scale Circular Region"));
    event->accept();
}

void CircularRegionItem::keyPressEvent(QKeyEvent *event)
{
    const QMutexLocker lock(&m_mutex);
    if (!m_region)
        return;
    const int key = event->key();
    if (key != Qt::Key_BracketLeft && key != Qt::Key_BracketRight)
        return;
    // Only the live region changes here, for example from an outer radius of 40 to 39 on "["; the
    // flag tells the release that there is something to post.
    prepareGeometryChange();
    m_region->setRad2(m_region->radius2() + (key == Qt::Key_BracketLeft ? -1 : 1));
    m_featherKey = true;
    update();
}

void CircularRegionItem::keyReleaseEvent(QKeyEvent *)
{
    const QMutexLocker lock(&m_mutex);
    // The flag keeps releases of unrelated keys from posting a change when no feather edit came
    // before them.
    if (!m_featherKey || !m_region)
        return;
    push(regionChange(new CircularSettingsRegion(m_region), this, true), tr("Scale Circular Feather"));
    m_featherKey = false;
}

void CircularRegionItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    if (showRegionContextView(m_contextView, circularRegion(), QStringLiteral("CircleContextHud"),
                                   event->screenPos()))
        event->accept();
    else
        event->ignore();
}
