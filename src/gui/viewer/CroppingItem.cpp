// The crop overlay: its set-up, the hit test, the gestures and the exchange of the crop with the
// version's settings. Painting and repaints are in CroppingItemPaint.cpp.

#include "CroppingItem.h"

#include "Commander.h"
#include "Globals.h"
#include "ImageItem.h"
#include "MAssert.h"
#include "MarletToolBar.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "TileStack.h"
#include "ToolOverlayAssets.h"
#include "VersionAsset.h"

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QSettings>
#include <QtDebug>

#include <cmath>
#include <memory>

namespace {

// The options whose change makes the overlay read the crop again, in the order they are looked for.
const char *const kCropFollowedOptions[] = {"cropheight", "cropwidth", "cropleft", "croptop", "cropon",
                                        "cropstyle", "cropdpi", "croplocked", "autorotate", "rotateangle"};

// The arc cosine of 0 is half of pi. It turns the "rotateangle" option, in degrees, into the
// radians of m_rotation.
const double kCropPi = 2.0 * std::acos(0.0);

// Gives the options of layer 0, or null when the settings or that layer are absent. For a change
// passed to settingsChanged, null means that there is nothing to follow.
const OptionList *cropMainOptions(const Settings *settings)
{
    const SettingsLayer *layer = settings ? settings->layerByID(0) : nullptr;
    return layer ? layer->options() : nullptr;
}

} // namespace

// With a null version the item is neither registered nor filled, and the event handlers test
// m_version before they use it.
CroppingItem::CroppingItem(ImageItem *item) : QObject(), QGraphicsItem(item)
{
    setAcceptHoverEvents(true);
    setBasePriority(kBasePriority);
    M_ASSERT(item != nullptr, "item != NULL");
    m_version = item->version();
    if (m_version.isNull()) {
        qDebug() << "CroppingItem::CroppingItem() version is null in my ImageItem";
        return;
    }
    // Remembered so that the destructor releases the version only when it was really held.
    m_registered = tooloverlay::holdVersion(*this, m_version, true);
    readImageRect();
    readCropOptions();
}

CroppingItem::~CroppingItem()
{
    if (m_registered)
        tooloverlay::releaseVersion(*this, m_version);
}

// Covers the whole image and not just the crop, so that a press beside the crop still reaches the
// item and can start a new one. It also means that a changed crop needs only a repaint, while a
// changed image rectangle needs prepareGeometryChange.
QRectF CroppingItem::boundingRect() const
{
    return m_image;
}

void CroppingItem::assetChanged(const BaseAssetPtr &asset)
{
    // The version announces itself changed once its stacks have taken a settings change up,
    // which may be after the settings' own notice when the view was still showing the change
    // before: only then does the version's crop rectangle say where the pipeline cuts. A gesture
    // under way keeps its own copy.
    if (m_version.isNull() || asset.asset() != m_version.get() || m_dragging)
        return;
    // The old rectangles decide how much is painted again: everything when the image changed, only
    // the affected areas when just the crop did.
    const QRectF imageBefore = m_image;
    const QRectF cropBefore = m_crop;
    readImageRect();
    if (m_cropOn)
        m_crop = QRectF(m_version->cropRect());
    if (m_image != imageBefore)
        update();
    else if (m_crop != cropBefore)
        repaintChange(cropBefore, m_cropOn);
}

void CroppingItem::readImageRect()
{
    const QRectF image = tooloverlay::stackRect(m_version, false);
    if (image != m_image) {
        // The scene must be told before boundingRect gives another answer, or its index would keep
        // the old bounds. Hence the comparison first and the assignment last.
        prepareGeometryChange();
        m_image = image;
    }
}

// Reads the full state from the settings, an absent option counting as 0 or off, whereas
// settingsChanged takes only what a change contains. The version must not be null here. It runs at
// set-up and again to drop a gesture that posts nothing.
void CroppingItem::readCropOptions()
{
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    if (settings.isNull())
        return;
    const OptionList *options = cropMainOptions(settings->settings());
    M_ASSERT(settings->settings()->layerByID(0) != nullptr, "settings->settings().layerByID(0) != NULL");
    M_ASSERT(options != nullptr, "settings->settings().layerByID(0)->options() != NULL");
    bool found = false;
    m_cropStyle = options->getInt(QStringLiteral("cropstyle"), 0, found);
    const float width = float(options->getDouble(QStringLiteral("cropwidth"), 0, found));
    const float height = float(options->getDouble(QStringLiteral("cropheight"), 0, found));
    m_pixelsPerUnit = options->getDouble(QStringLiteral("cropdpi"), 0, found);
    m_cropOn = options->getBool(QStringLiteral("cropon"), 0, found);
    m_locked = options->getBool(QStringLiteral("croplocked"), 0, found);
    m_rotation = options->getDouble(QStringLiteral("rotateangle"), 0, found) * kCropPi / 180.0;
    // The rectangle comes from the version and not from the options, which hold the crop's
    // position as fractions of the image.
    m_crop = m_cropOn ? QRectF(m_version->cropRect()) : QRectF();
    // The same two options hold a ratio in style 0 and the crop's size in the other styles, as
    // sendSettingsUpdate writes them, so m_aspect can be either.
    m_aspect = QSizeF(width, height);
}

bool CroppingItem::aspectUsable() const
{
    // Tested as float because the constraint methods divide in float: a tiny positive double can
    // become 0 there, and it must then be refused.
    const float aw = float(m_aspect.width()), ah = float(m_aspect.height());
    return std::isfinite(aw) && std::isfinite(ah) && aw > 0 && ah > 0;
}

// --- hit test ---

void CroppingItem::setGrabPt(const QPointF &pt)
{
    // Sorts the point into corner, edge, inside or outside, in that order, and leaves the answer
    // in m_grab. Both the hover and the press use it, so the handle shown is the handle taken.
    const QRectF &r = m_crop;
    const int shorter = int(r.height() > r.width() ? r.width() : r.height());
    int k = 20;
    // The reach is a 32nd of the shorter side, at most 20: a side of 320 gives 10, one of 640 or
    // more gives 20. Below 32 it is 0, which leaves the edges no band, so that a small crop can
    // still be moved by its inside.
    if (shorter * 0.03125 < 20)
        k = int(shorter * 0.03125);
    // Dividing by the zoom keeps the reach the same on the screen: 20 at zoom 0.5 is 40 in image
    // units.
    const int tolerance = int(float(k) / m_viewZoom);
    m_grab = Outside;
    const std::pair<QPointF, Grab> corners[] = {
            {r.topLeft(), TopLeft}, {r.topRight(), TopRight}, {r.bottomRight(), BottomRight}, {r.bottomLeft(), BottomLeft}};
    // Corners go first because their reach overlaps the ends of the edge bands; otherwise an edge
    // would win there.
    for (const auto &[corner, kind] : corners)
        if ((corner - pt).toPoint().manhattanLength() <= tolerance) {
            m_grab = kind;
            return;
        }
    // A band is centred on its edge, so half the tolerance lies on either side: 10 reaches 5
    // inwards and 5 outwards.
    const auto band = [&](double width, double height, const QPointF &centre) {
        QRectF rect(0, 0, width, height);
        rect.moveCenter(centre);
        return rect;
    };
    const std::pair<QRectF, Grab> edges[] = {
            {band(r.width(), tolerance, QPointF(r.center().x(), r.top())), Top},
            {band(r.width(), tolerance, QPointF(r.center().x(), r.bottom())), Bottom},
            {band(tolerance, r.height(), QPointF(r.right(), r.center().y())), Right},
            {band(tolerance, r.height(), QPointF(r.left(), r.center().y())), Left}};
    for (const auto &[rect, kind] : edges)
        if (rect.contains(pt)) {
            m_grab = kind;
            return;
        }
    if (r.contains(pt))
        m_grab = Inside;
}

// --- gestures ---

void CroppingItem::moveInside(QRectF &rect) const
{
    // Shifts the rectangle without changing its size. The right and bottom tests come last, so a
    // rectangle larger than the image would end flush with those borders and stick out at the left
    // or top.
    if (rect.left() < m_image.left())
        rect.moveLeft(m_image.left());
    if (rect.top() < m_image.top())
        rect.moveTop(m_image.top());
    if (rect.right() > m_image.right())
        rect.moveRight(m_image.right());
    if (rect.bottom() > m_image.bottom())
        rect.moveBottom(m_image.bottom());
}

// Decides what the gesture will do and stores it in m_grab and m_dragging for the move and release
// handlers. Nothing is posted before the release. The version must be the hot one; other presses
// go to the base class.
void CroppingItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF pos = event->scenePos();
    // Only the left button edits: a right press belongs to the context menu.
    if (event->button() != Qt::LeftButton || !m_image.contains(pos) || m_version.isNull()
        || Commander::the()->hotness() != m_version) {
        QGraphicsItem::mousePressEvent(event);
        return;
    }
    event->accept();
    // Kept for repaintChange, which needs the state from before the press to clear what was
    // painted.
    const QRectF before = m_crop;
    const bool onBefore = m_cropOn;
    // A crop that is off has no handles, wherever its last rectangle was.
    if (m_cropOn)
        setGrabPt(pos);
    else
        m_grab = Outside;
    // Three cases: inside moves the crop, outside switches the crop on and starts a new one, and a
    // handle resizes it.
    if (m_grab == Inside && m_cropOn) {
        m_dragging = true;
    } else if (m_grab == Outside) {
        m_cropOn = true;
        m_dragging = true;
        if (m_cropStyle == 1 && m_locked) {
            // A fixed pixel size: the crop jumps to the press and is then moved like any other.
            QRectF fixed(m_version->cropRect());
            fixed.moveCenter(pos);
            m_grab = Inside;
            moveInside(fixed);
            m_crop = fixed;
        } else {
            // An empty rectangle at the press; mouseMoveEvent spans it from there to the pointer.
            m_crop = QRectF(pos, pos);
        }
    } else if (m_cropOn) {
        m_dragging = true;
    }
    repaintChange(before, onBefore);
}

// Works in two steps: a move or a new rectangle first, then the corner or edge drag. The first
// step can turn a new crop into a corner drag, so the second has to look at m_grab afresh.
void CroppingItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_dragging) {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    event->accept();
    const QRectF before = m_crop;
    const QPointF scenePos = event->scenePos();
    const QPointF movement = scenePos - event->lastScenePos();
    const QPointF down = event->buttonDownScenePos(Qt::LeftButton);
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    // Counted from the pointer back to the press, so positive means that the pointer went left or
    // up. Fractions are cut off, and less than a whole unit counts as no movement.
    const int dx = int(down.x() - scenePos.x());
    const int dy = int(down.y() - scenePos.y());
    // The pointer held within the image for resizing: with a right border at 4000 it goes up to
    // 3999. Moving the crop uses the raw movement and leaves the limits to moveInside.
    QPointF p = scenePos;
    if (p.x() < 0)
        p.setX(0);
    if (p.y() < 0)
        p.setY(0);
    if (p.x() >= m_image.right())
        p.setX(m_image.right() - 1);
    if (p.y() >= m_image.bottom())
        p.setY(m_image.bottom() - 1);

    if (m_grab == Inside) {
        // The pointer's movement drives the move, so a crop stopped at the border comes back as
        // soon as the pointer does.
        m_crop.translate(movement);
        moveInside(m_crop);
    } else if (m_grab == Outside) {
        QRectF &r = m_crop;
        // The signs tell which corner the press is. Pressed at (100, 100) with the pointer at
        // (140, 160), dx is -40 and dy is -60: the press becomes the top left and the pointer the
        // bottom right. With one difference at 0 only the other direction changes.
        if (dx == 0 && dy == 0) {
            qDebug() << "Drag none";
        } else if (dx == 0 && dy > 0) {
            r.setTop(p.y());
            r.setBottom(down.y());
        } else if (dx == 0 && dy < 0) {
            r.setBottom(p.y());
            r.setTop(down.y());
        } else if (dy == 0 && dx > 0) {
            r.setLeft(p.x());
            r.setRight(down.x());
        } else if (dy == 0 && dx < 0) {
            r.setRight(p.x());
            r.setLeft(down.x());
        } else if (dx < 0 && dy < 0) {
            r.setTopLeft(down);
            r.setBottomRight(p);
        } else if (dx > 0 && dy < 0) {
            r.setTopRight(down);
            r.setBottomLeft(p);
        } else if (dx > 0 && dy > 0) {
            r.setBottomRight(down);
            r.setTopLeft(p);
        } else {
            r.setBottomLeft(down);
            r.setTopRight(p);
        }
        // A locked new crop becomes a corner drag once it is a drag, starting with this event.
        if (keepsAspect(false) && (down - scenePos).toPoint().manhattanLength() > kClickDistance)
            setGrabPt(scenePos);
    }
    // Also reached in the event that has just turned a new locked crop into a corner drag through
    // setGrabPt.
    if (m_grab == TopLeft || m_grab == TopRight || m_grab == BottomLeft || m_grab == BottomRight)
        dragCorner(p, keepsAspect(shift));
    else if (m_grab == Top || m_grab == Bottom || m_grab == Left || m_grab == Right)
        dragEdge(p, keepsAspect(shift));

    // At least a pixel each way, grown from the side the gesture does not hold: a handle that
    // passes through the opposite edge leaves that edge where it was.
    const bool holdsLeft = m_grab == Left || m_grab == TopLeft || m_grab == BottomLeft;
    const bool holdsTop = m_grab == Top || m_grab == TopLeft || m_grab == TopRight;
    // An empty or inverted side would give sendSettingsUpdate a crop without area. When the left
    // is held, the right edge stays and the left goes one unit before it; otherwise the left edge
    // stays.
    if (m_crop.width() <= 0) {
        if (holdsLeft)
            m_crop.setLeft(m_crop.right() - 1);
        else
            m_crop.setWidth(1);
    }
    if (m_crop.height() <= 0) {
        if (holdsTop)
            m_crop.setTop(m_crop.bottom() - 1);
        else
            m_crop.setHeight(1);
    }
    repaintChange(before, m_cropOn);
}

// Moves the held corner to the pointer, or changes to another corner once the pointer has passed
// an opposite side. With the top left held on a crop from (100, 100) to (300, 200), a pointer at
// (350, 150) lies past the right side only: the top right is held from now on, and the crop spans
// (300, 150) to (350, 200).
void CroppingItem::dragCorner(const QPointF &p, bool constrained)
{
    // A copy, because the branches compare with the rectangle as it was while flip already writes
    // m_crop.
    const QRectF r = m_crop;
    // Taken before flip can change m_grab: both the switch and the constraint need the corner from
    // the start of the event.
    const int held = m_grab;
    // Past the corner opposite the held one (the anchor), the held corner changes and the crop
    // is the rectangle spanned by the pointer and the anchor.
    const auto flip = [&](Grab kind, const QPointF &anchor) {
        m_grab = kind;
        m_crop = QRectF(p, anchor).normalized();
    };
    switch (held) {
    case TopLeft:
        if (p.x() < r.right() && p.y() >= r.bottom())
            flip(BottomLeft, r.bottomRight());
        else if (p.x() > r.right() && p.y() < r.bottom())
            flip(TopRight, r.bottomRight());
        else if (p.x() > r.right() && p.y() > r.bottom())
            flip(BottomRight, r.bottomRight());
        else
            m_crop.setTopLeft(p);
        break;
    case TopRight:
        if (p.x() < r.left() && p.y() <= r.bottom())
            flip(TopLeft, r.bottomLeft());
        else if (p.x() > r.left() && p.y() > r.bottom())
            flip(BottomRight, r.bottomLeft());
        else if (p.x() < r.left() && p.y() > r.bottom())
            flip(BottomLeft, r.bottomLeft());
        else
            m_crop.setTopRight(p);
        break;
    case BottomLeft:
        if (p.x() > r.right() && p.y() > r.top())
            flip(BottomRight, r.topRight());
        else if (p.x() > r.right() && p.y() < r.top())
            flip(TopRight, r.topRight());
        else if (p.x() < r.right() && p.y() < r.top())
            flip(TopLeft, r.topRight());
        else
            m_crop.setBottomLeft(p);
        break;
    default: // BottomRight
        if (p.x() < r.left() && p.y() <= r.top())
            flip(TopLeft, r.topLeft());
        else if (p.x() > r.left() && p.y() < r.top())
            flip(TopRight, r.topLeft());
        else if (p.x() < r.left() && p.y() > r.top())
            flip(BottomLeft, r.topLeft());
        else
            m_crop.setBottomRight(p);
        break;
    }
    // The constraint keeps the rules of the corner held when the event began.
    if (constrained)
        constrainCorner(held);
}

// Moves a single edge and leaves the other three alone. Past the opposite edge the two change
// roles: with the top held on a crop from 100 to 200, a pointer at 230 makes it the bottom, and
// the crop runs from 200 to 230.
void CroppingItem::dragEdge(const QPointF &p, bool constrained)
{
    const QRectF r = m_crop;
    const int held = m_grab;
    switch (held) {
    case Top:
        if (p.y() > r.bottom()) {
            m_grab = Bottom;
            m_crop.setBottom(p.y());
            m_crop.setTop(r.bottom());
        } else {
            m_crop.setTop(p.y());
        }
        break;
    case Bottom:
        if (p.y() < r.top()) {
            m_grab = Top;
            m_crop.setTop(p.y());
            m_crop.setBottom(r.top());
        } else {
            m_crop.setBottom(p.y());
        }
        break;
    case Left:
        if (p.x() > r.right()) {
            m_grab = Right;
            m_crop.setRight(p.x());
            m_crop.setLeft(r.right());
        } else {
            m_crop.setLeft(p.x());
        }
        break;
    default: // Right
        if (p.x() < r.left()) {
            m_grab = Left;
            m_crop.setLeft(p.x());
            m_crop.setRight(r.left());
        } else {
            m_crop.setRight(p.x());
        }
        break;
    }
    // Passes the edge held when the event began, although m_grab may name the opposite one by now.
    if (constrained)
        constrainEdge(held);
}

// Fits the dragged crop to the aspect and then back into the image, measuring from the side
// opposite the held corner. Both sides of the aspect must be positive, since each serves as a
// divisor.
void CroppingItem::constrainCorner(int held)
{
    const float aw = float(m_aspect.width()), ah = float(m_aspect.height());
    QRectF &r = m_crop;
    float width, height;
    // The longer side of the aspect leads and the other follows: at 3:2 a crop dragged to 300 x
    // 100 becomes 300 x 200. At 2:3, or with equal sides, the height leads.
    if (aw > ah) {
        width = float(r.width());
        height = float(r.width()) * (ah / aw);
    } else {
        height = float(r.height());
        width = float(r.height()) * (aw / ah);
    }
    if (held == TopLeft || held == TopRight) {
        r.setTop(r.bottom() - height);
        // Cut at the top border, the height is smaller, so the width is derived again. At 3:2 with
        // the bottom at 150 a height of 200 would start at -50; it becomes 150 and the width 225.
        // The lower corners do the same at the bottom border.
        if (r.top() < 0) {
            r.setTop(0);
            width = float(r.height()) * (aw / ah);
        }
    } else {
        r.setBottom(r.top() + height);
        if (r.bottom() > m_image.bottom()) {
            r.setBottom(m_image.bottom());
            width = float(r.height()) * (aw / ah);
        }
    }
    // The width is settled only now, after the vertical limit. A crop that runs over the left or
    // right border is moved and not narrowed, which keeps the ratio at the cost of shifting the
    // anchored side.
    if (held == TopLeft || held == BottomLeft) {
        r.setLeft(r.right() - width);
        if (r.left() < 0)
            r.moveLeft(0);
    } else {
        r.setRight(r.left() + width);
        if (r.right() >= m_image.right())
            r.moveRight(m_image.right());
    }
    // Recomputed whenever the size changes under the constraint, since sendSettingsUpdate posts it
    // as "cropdpi". For 300 x 200 at 3:2 it is 200 / 2 = 100.
    m_pixelsPerUnit = r.width() > r.height() ? r.height() / ah : r.width() / aw;
}

// The dragged direction leads, whatever the longer side of the aspect is. The other one follows
// and grows or shrinks evenly about the middle, unless the image is too small for it.
void CroppingItem::constrainEdge(int held)
{
    const float aw = float(m_aspect.width()), ah = float(m_aspect.height());
    QRectF &r = m_crop;
    if (held == Top || held == Bottom) {
        float width = float(r.height()) * (aw / ah);
        // In an image 3000 wide, a height of 2400 at 3:2 would need a width of 3600. The width
        // stops at 3000 and the height drops to 2000.
        if (width > m_image.width()) {
            // The edge under the pointer stays; the opposite one gives way.
            width = float(m_image.width());
            const float height = width * (ah / aw);
            if (held == Top)
                r.setBottom(r.top() + height);
            else
                r.setTop(r.bottom() - height);
            r.setWidth(width);
        } else {
            // Half the difference goes to each side: from a width of 240 to 300 it is 30 left and
            // 30 right. A negative value narrows the crop.
            const double grow = (width - r.width()) / 2;
            r.adjust(-grow, 0, grow, 0);
        }
    } else {
        float height = float(r.width()) * (ah / aw);
        // The same limit turned round for the left and right edges, with the height bounded by the
        // image.
        if (height > m_image.height()) {
            height = float(m_image.height());
            const float width = height * (aw / ah);
            if (held == Left)
                r.setRight(r.left() + width);
            else
                r.setLeft(r.right() - width);
            r.setHeight(height);
        } else {
            const double grow = (height - r.height()) / 2;
            r.adjust(0, -grow, 0, grow);
        }
    }
    // Growing evenly can push one side over a border, so the crop is shifted back here with its
    // size unchanged.
    if (r.left() < 0)
        r.moveLeft(0);
    if (r.right() > m_image.right())
        r.moveRight(m_image.right());
    if (r.top() < 0)
        r.moveTop(0);
    if (r.bottom() > m_image.bottom())
        r.moveBottom(m_image.bottom());
    m_pixelsPerUnit = r.width() > r.height() ? r.height() / ah : r.width() / aw;
}

// Leaves the fitting to the active tool bar; without one nothing happens.
void CroppingItem::fitCrop()
{
    if (MarletToolBar *bar = MarletToolBar::active())
        bar->fitCrop();
}

// Ends the gesture either by posting the crop or by going back to the version's own. A new crop
// needs the distance from the press, because a mere click outside asks for a default crop instead.
void CroppingItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QGraphicsItem::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const QRectF before = m_crop;
    // Cleared before anything is posted, because assetChanged ignores the version for as long as a
    // drag is on.
    m_dragging = false;
    bool post = true;
    if (m_grab == Outside) {
        m_cropOn = true;
        const QPointF down = event->buttonDownScenePos(Qt::LeftButton);
        // Beyond the click distance it was a real drag, and its rectangle counts if it has an
        // area. Below it the cases that follow choose the whole image, a crop of the set size
        // around the press, or the tool bar's fit.
        if ((down - event->scenePos()).toPoint().manhattanLength() > kClickDistance) {
            post = m_crop.width() > 0 && m_crop.height() > 0;
        } else if (m_aspect.width() == 0 && m_aspect.height() == 0) {
            m_crop = m_image;
        } else if (m_cropStyle == 1) {
            if (keepsAspect(false)) {
                // Here m_aspect is used as a size and not as a ratio: 600 x 400 gives a crop of
                // just that size, centred on the press.
                m_crop = QRectF(QPointF(0, 0), m_aspect);
                m_crop.moveCenter(down);
            } else {
                fitCrop();
                // fitCrop has taken over, so the rectangle left by the click must not be posted
                // after it.
                post = false;
            }
        } else if (keepsAspect(false)) {
            fitCrop();
            post = false;
        } else {
            m_crop = m_image;
        }
    }
    if (post) {
        sendSettingsUpdate();
    } else {
        // Nothing of the gesture stays: the overlay shows the version's crop again (a fit that
        // posts its own change is read when it comes back).
        readCropOptions();
    }
    // The marks that show only while dragging go.
    repaintChange(before, true);
}

void CroppingItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    // A crop that is off has no handles to highlight. When the part under the pointer changes,
    // only the old and the new handle area are painted again.
    if (m_cropOn) {
        const int before = m_grab;
        setGrabPt(event->scenePos());
        if (m_grab != before) {
            repaintArea(handleArea(before));
            repaintArea(handleArea(m_grab));
        }
    }
    if (!m_version.isNull())
        Commander::the()->sendMouseHover(m_version->getID(), event->pos(), Commander::HoverFrame::Uncropped);
}

// Grows or shrinks the crop about its centre and posts each step at once, unlike a drag, which
// posts at its release.
void CroppingItem::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    if (!m_image.contains(event->scenePos()) || m_version.isNull() || Commander::the()->hotness() != m_version) {
        QGraphicsItem::wheelEvent(event);
        return;
    }
    // Accepted before the tests below, so a step that is refused does not go on to the items or
    // the view beneath.
    event->accept();
    // The delta counts eighths of a degree and a notch is 15 degrees: 120 gives 15 and so one
    // notch. The integer divisions drop the rest, so 60 gives 7 degrees and no notch.
    const int degrees = event->delta() / 8;
    const bool upGrows = !globals || globals->appSettings()->value(QStringLiteral("/Preferences/wheelUpZoomsIn"), true).toBool();
    const int steps = upGrows ? degrees : -degrees;
    const int notches = steps / 15;
    const float amount = float(notches * m_wheelStep);
    // Without a usable aspect there is no size to keep: the step would divide by zero.
    if (!aspectUsable())
        return;
    const QRectF before = m_crop;
    const bool onBefore = m_cropOn;
    // With no crop to start from, the step is measured from the whole image.
    if (m_crop.width() < 1 || m_crop.height() < 1)
        m_crop = m_image;
    const QPointF centre = m_crop.center();
    // The amount is applied on all four sides, so each dimension changes by twice that.
    QRectF n = m_crop.adjusted(-amount, -amount, amount, amount);
    // Shrinking by more than half a side leaves no rectangle, and the step is refused.
    if (n.isEmpty()) {
        repaintChange(before, onBefore);
        return;
    }
    const float aw = float(m_aspect.width()), ah = float(m_aspect.height());
    // Kept aside until the step is taken: a refused step must not change what later posts send.
    const double perUnit = m_crop.width() > m_crop.height() ? n.width() / aw : n.height() / ah;
    // Adding the same amount to both sides bends the ratio, so style 1 sets the size again from
    // the scale. At 3:2, 300 x 200 with an amount of 10 becomes 320 x 220; the scale is 320 / 3,
    // and the height is corrected to about 213.
    if (m_cropStyle == 1) {
        n.setWidth(aw * perUnit);
        n.setHeight(ah * perUnit);
    }
    // Refuses a step that changes nothing or no longer fits the image; moveInside below can only
    // shift, not shrink.
    if (n.size() == m_crop.size() || n.width() > m_image.width() || n.height() > m_image.height()) {
        repaintChange(before, onBefore);
        return;
    }
    m_pixelsPerUnit = perUnit;
    // Setting the width and height keeps the top left corner, so the centre has to be restored
    // before the crop is shifted inside.
    n.moveCenter(centre);
    moveInside(n);
    m_crop = n;
    sendSettingsUpdate();
    repaintChange(before, onBefore);
}

// --- the exchange with the version's settings ---

void CroppingItem::settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &,
                                   Settings *change, bool before)
{
    // Only the notice that follows a change is followed; the one before it would still show the
    // old values.
    if (before || m_version.isNull())
        return;
    const OptionList *options = cropMainOptions(change);
    if (!options)
        return;
    const QRectF imageBefore = m_image;
    // Read even when no crop option changed, because other settings can alter the image rectangle
    // too.
    readImageRect();
    bool relevant = false;
    for (const char *name : kCropFollowedOptions)
        relevant = relevant || options->contains(QLatin1String(name), 0);
    if (!relevant) {
        if (m_image != imageBefore)
            update();
        return;
    }
    // A notice without settings falls back on the version's own. They are used here for the wait
    // and the checks, while the values come from the change.
    const AssetPtr<SettingsAsset> live = settings.isNull() ? m_version->settingsAsset() : settings;
    if (!live.isNull()) {
        AutoUser user;
        live->waitBlock(user);
        M_ASSERT(live->settings()->layerByID(0) != nullptr, "sa->settings().layerByID(0) != NULL");
        M_ASSERT(live->settings()->layerByID(0)->options() != nullptr, "sa->settings().layerByID(0)->options() != NULL");
    }
    const QRectF cropBefore = m_crop;
    const bool onBefore = m_cropOn;
    bool found = false;
    // A change may contain just a few options. Those it lacks keep their present members and must
    // not be read as 0.
    const auto holds = [options](const char *name) { return options->contains(QLatin1String(name), 0); };
    if (holds("croplocked"))
        m_locked = options->getBool(QStringLiteral("croplocked"), 0, found);
    if (holds("cropstyle"))
        m_cropStyle = options->getInt(QStringLiteral("cropstyle"), 0, found);
    if (holds("cropwidth"))
        m_aspect.setWidth(float(options->getDouble(QStringLiteral("cropwidth"), 0, found)));
    if (holds("cropheight"))
        m_aspect.setHeight(float(options->getDouble(QStringLiteral("cropheight"), 0, found)));
    if (holds("cropdpi"))
        m_pixelsPerUnit = options->getDouble(QStringLiteral("cropdpi"), 0, found);
    if (holds("cropon"))
        m_cropOn = options->getBool(QStringLiteral("cropon"), 0, found);
    if (holds("rotateangle"))
        m_rotation = options->getDouble(QStringLiteral("rotateangle"), 0, found) * kCropPi / 180.0;
    // Read after m_cropOn has been updated, which decides between the version's rectangle and an
    // empty one.
    m_crop = m_cropOn ? QRectF(m_version->cropRect()) : QRectF();
    if (m_image != imageBefore)
        update();
    else
        repaintChange(cropBefore, onBefore);
}

// Turns the overlay's crop into options and pushes them as one undoable command. The position goes
// out as fractions of the image: a left edge at 300 in a width of 3000 is 0.1. An empty image is
// refused first, as it would be the divisor.
void CroppingItem::sendSettingsUpdate()
{
    if (m_version.isNull() || m_image.isEmpty())
        return;
    double left = m_crop.left() / m_image.width();
    double top = m_crop.top() / m_image.height();
    double width, height, percent;
    // Style 0 posts the aspect as width and height and gives the size as a share of the image,
    // taken along the longer side of the aspect: at 3:2, a crop 1500 wide in 3000 has 0.5. The
    // other styles post the crop's own size with a share of 1.
    if (m_cropStyle == 0) {
        width = m_aspect.width();
        height = m_aspect.height();
        percent = m_aspect.width() > m_aspect.height() ? m_crop.width() / m_image.width() : m_crop.height() / m_image.height();
    } else {
        width = m_crop.width();
        height = m_crop.height();
        percent = 1;
    }
    // A value that is no number would leave the pipeline without a crop it can cut.
    for (const double value : {left, top, width, height, m_pixelsPerUnit, percent})
        if (!std::isfinite(value)) {
            qDebug() << "CroppingItem: a crop value is not a number; nothing posted";
            return;
        }
    // The unique pointer frees the change if validateOptions throws; release() then gives it up to
    // the command.
    auto change = std::make_unique<Settings>(true);
    change->setCurrentLayer(-1);
    OptionList *options = change->layerByID(0)->options();
    options->setBool(options->idFromName(QStringLiteral("optionchanged"), 0), 0, true, false);
    const auto set = [options](const char *name, double value) {
        options->setDouble(options->idFromName(QLatin1String(name), 0), 0, value, false);
    };
    options->setInt(options->idFromName(QStringLiteral("cropstyle"), 0), 0, m_cropStyle, false);
    set("cropleft", left);
    set("croptop", top);
    set("cropwidth", width);
    set("cropheight", height);
    set("cropdpi", m_pixelsPerUnit);
    set("cropstickydpi", -1);
    set("cropstickyx", -1);
    set("cropstickyy", -1);
    set("croppercent", percent);
    // The on and locked states go with every post, so the change describes the whole crop and not
    // only its rectangle.
    options->setBool(options->idFromName(QStringLiteral("cropon"), 0), 0, m_cropOn, false);
    options->setBool(options->idFromName(QStringLiteral("croplocked"), 0), 0, m_locked, false);
    // This runs inside event handlers, and Qt does not support exceptions that leave them, so an
    // error ends in the log.
    try {
        m_version->validateOptions(change.get());
        Commander::the()->push(new SettingsChangedCmd({m_version->getID()}, change.release(), tr("Adjust crop"), {}));
    } catch (...) {
        qDebug() << "Error sending cropping settings";
    }
}
