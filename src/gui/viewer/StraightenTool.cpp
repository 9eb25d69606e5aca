/*
 * Turns a dragged line into a rotation of the image. A press on the hot version starts the line,
 * moves stretch it and repaint the guide, and the release computes the line's angle, combines it
 * with the rotation already set and pushes one command. Painting and release share the start and
 * end points and the same angle function, so the guide shows the direction that is applied. The
 * image rectangle bounds painting and presses alike, and is read again when the version reports a
 * change outside a drag.
 */
#include "StraightenTool.h"

#include "Commander.h"
#include "ImageItem.h"
#include "MAssert.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "ToolOverlayAssets.h"
#include "VersionAsset.h"
#include "utils.h"

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QtDebug>

#include <cmath>
#include <memory>

namespace {

constexpr float kStraightenTwoPi = 6.2831855f;
constexpr float kStraightenPi = 3.1415927f;
constexpr float kStraightenHalfPi = 1.5707964f;

} // namespace

StraightenTool::StraightenTool(ImageItem *item) : QObject(), QGraphicsItem(item)
{
    // Graphics items get no hover events by default; without this hoverMoveEvent() would not be
    // called.
    setAcceptHoverEvents(true);
    setBasePriority(kBasePriority);
    M_ASSERT(item != nullptr, "item != NULL");
    m_version = item->version();
    if (m_version.isNull())
        return;
    // Holding the version also waits for it and its settings, so it comes before the settings and
    // the image size are read. The result tells the destructor whether there is anything to
    // release.
    m_registered = tooloverlay::holdVersion(*this, m_version, false);
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    readImageRect();
    if (!settings.isNull()) {
        M_ASSERT(settings->settings()->layerByID(0) != nullptr, "settings->settings().layerByID(0) != NULL");
        M_ASSERT(settings->settings()->layerByID(0)->options() != nullptr,
                 "settings->settings().layerByID(0)->options() != NULL");
    }
}

StraightenTool::~StraightenTool()
{
    if (m_registered)
        tooloverlay::releaseVersion(*this, m_version);
}

void StraightenTool::readImageRect()
{
    const QRectF image = tooloverlay::stackRect(m_version, true);
    if (image != m_image) {
        // boundingRect() returns m_image, so the scene has to be told before it changes.
        prepareGeometryChange();
        m_image = image;
    }
}

QRectF StraightenTool::boundingRect() const
{
    return m_image;
}

void StraightenTool::assetChanged(const BaseAssetPtr &asset)
{
    // The version's stacks took a change up; a turn or a crop changes the image's size.
    if (!m_version.isNull() && asset.asset() == m_version.get() && !m_dragging)
        readImageRect();
}

// --- the angles ---

float StraightenTool::lineAngle(const QPointF &start, const QPointF &end)
{
    // The arctangent covers only the right half plane, so a line running left gets half a turn
    // added: from (0, 0) to (-10, 10) it gives -π/4 + π = 3π/4. Vertical lines are handled apart
    // to avoid dividing by zero, and a line without length counts as one pointing to positive y.
    const float dx = float(end.x() - start.x());
    const float dy = float(end.y() - start.y());
    if (dx != 0) {
        float theta = float(std::atan(dy / dx));
        if (dx < 0)
            theta += kStraightenPi;
        return theta;
    }
    return dy < 0 ? 3 * kStraightenHalfPi : kStraightenHalfPi;
}

float StraightenTool::straightenAngle(double current, float lineAngle)
{
    // The result is the current rotation minus the line's angle, folded into a range of 45 degrees
    // either way. With 10 degrees set and a line at 30, a becomes 350, theta 380 and, less a full
    // turn, 20, so -20 is returned. With 0 set and a line at 80, theta folds to -10 and the result
    // is 10.
    float a = float(-current);
    if (a < 0)
        a += 360;
    // In double precision with the whole of pi, then kept in single precision.
    const float r = float(M_PI * double(a) / -180.0);
    float theta = lineAngle;
    if (theta < 0)
        theta += kStraightenTwoPi;
    // r is negative or zero for a positive a, so subtracting it adds the angle a to the line's.
    theta -= r;
    while (theta > kStraightenTwoPi)
        theta -= kStraightenTwoPi;
    // Onto the nearer axis: the quarter turns around each one fold to it.
    if (theta >= 2.356194490192345) {
        // The bounds are 225 and 315 degrees. Directions between them move up a quarter turn to
        // lie around 360, those from 135 to 225 drop by half a turn to lie around 0, and those
        // from 315 on stay, to be brought below zero by the subtraction of 360 further down.
        if (3.9269908169872414 < theta && theta < 5.497787143782138)
            theta += kStraightenHalfPi;
        else if (theta < 3.9269908169872414)
            theta -= kStraightenPi;
    } else if (theta > 0.7853981633974483) {
        theta -= kStraightenHalfPi;
    }
    float degrees = float(double(theta * 180.0f) / M_PI);
    if (degrees > 180)
        degrees -= 360;
    return -degrees;
}

int StraightenTool::guideRadius(float length, double zoom)
{
    // The cap is fixed on screen and so varies in item units: at zoom 2 a line of 300 units gets a
    // radius of 100, at zoom 0.5 it keeps 300, since the cap is then 400. A line shorter than one
    // unit starts from a radius of 1.
    const double screenPixel = 1.0 / zoom;
    int radius = int(length);
    if (radius == 0)
        radius = 1;
    if (radius > kGuideRadius * screenPixel)
        radius = int(kGuideRadius * screenPixel);
    return radius;
}

// --- the gesture ---

void StraightenTool::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    if (!m_version.isNull())
        Commander::the()->sendMouseHover(m_version->getID(), event->pos());
}

void StraightenTool::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Only the left button draws: a right press belongs to the context menu.
    if (event->button() != Qt::LeftButton || !m_image.contains(event->scenePos()) || m_version.isNull()
        || Commander::the()->hotness() != m_version) {
        // Qt's default handler ignores a press on an item that is neither movable nor selectable,
        // so the press can reach the items below.
        QGraphicsItem::mousePressEvent(event);
        return;
    }
    event->accept();
    m_start = m_end = event->scenePos();
    m_dragging = true;
}

void StraightenTool::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_dragging) {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    event->accept();
    m_end = event->scenePos();
    update();
}

void StraightenTool::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QGraphicsItem::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Cleared before the repaint, and before the click test returns, so the guide vanishes even
    // when nothing is applied.
    m_dragging = false;
    update();
    const QPointF down = event->buttonDownScenePos(Qt::LeftButton);
    // The distance is in scene units, horizontal plus vertical: an offset of (2, 1) is still a
    // click, (2, 2) is a line.
    if ((down - event->scenePos()).toPoint().manhattanLength() <= kClickDistance)
        return;
    // The line ends where the button came up, whether or not the last move was painted.
    m_end = event->scenePos();
    m_lineAngle = lineAngle(m_start, m_end);
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    if (settings.isNull())
        return;
    AutoUser user;
    // The present rotation is read only after the settings have been waited for, since the new
    // angle is derived from it.
    settings->waitBlock(user);
    M_ASSERT(settings->settings()->layerByID(0) != nullptr, "sa->settings().layerByID(0) != NULL");
    M_ASSERT(settings->settings()->layerByID(0)->options() != nullptr, "sa->settings().layerByID(0)->options() != NULL");
    bool found = false;
    const double current = settings->settings()->layerByID(0)->options()->getDouble(QStringLiteral("rotateangle"), 0, found);
    m_straighten = straightenAngle(current, m_lineAngle);
    sendSettingsUpdate();
}

void StraightenTool::sendSettingsUpdate()
{
    // Held by a unique_ptr until the command takes it over, so an exception from the crop rules
    // frees the change and nothing is pushed.
    auto change = std::make_unique<Settings>(true);
    change->setCurrentLayer(-1);
    OptionList *options = change->layerByID(0)->options();
    options->setBool(options->idFromName(QStringLiteral("optionchanged"), 0), 0, true, false);
    options->setBool(options->idFromName(QStringLiteral("hasSettings"), 0), 0, true, false);
    options->setDouble(options->idFromName(QStringLiteral("rotateangle"), 0), 0, double(m_straighten), false);
    try {
        // The same crop rules as the rotate control's: the crop is kept inside the turned
        // picture, so no corner of the background shows.
        m_version->doDependencies(options);
        // Six significant digits; a negative zero (a vertical line) keeps its sign, which Qt's
        // number formatting drops.
        const double angle = double(m_straighten);
        const QString number = angle == 0 && std::signbit(angle) ? QStringLiteral("-0") : QString::number(angle, 'g', 6);
        const QString text = tr("Straighten angle %1").arg(number);
        qDebug().noquote() << text;
        Commander::the()->push(new SettingsChangedCmd({m_version->getID()}, change.release(), text, {}));
    } catch (...) {
        qDebug() << "Error sending straighten settings";
        return;
    }
    update();
}

// --- the guide ---

void StraightenTool::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!m_dragging)
        return;
    const double zoom = painterZoom(*painter);
    // Written as a negation so that NaN is rejected too, before the division.
    if (!(zoom > 0) || !std::isfinite(zoom))
        return;
    // One screen pixel in item units; pen widths are multiples of it so that they look alike at
    // different zooms.
    const double u = 1.0 / zoom;
    painter->save();
    // A drag may leave the image, and the clip cuts the guide off at its edge. The painter's
    // earlier clip returns with restore().
    painter->setClipRect(m_image, Qt::ReplaceClip);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);

    const float dx = float(m_end.x() - m_start.x());
    const float dy = float(m_end.y() - m_start.y());
    m_lineAngle = lineAngle(m_start, m_end);
    const double c = std::cos(m_lineAngle), s = std::sin(m_lineAngle);
    // Turns an offset given along (x) and across (y) the line into item coordinates, so the whole
    // guide is laid out as if the line were horizontal.
    const auto rot = [c, s](double x, double y) { return QPointF(float(c * x - s * y), float(s * x + c * y)); };
    const float length = std::sqrt(dx * dx + dy * dy);
    const int radius = guideRadius(length, zoom);
    const auto at = [this](const QPointF &offset) {
        return QPointF(int(m_start.x() + offset.x()), int(m_start.y() + offset.y()));
    };
    const auto truncated = [](const QPointF &p) { return QPointF(int(p.x()), int(p.y())); };

    painter->setPen(QPen(QBrush(Qt::white), 2 * u, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawLine(at(QPointF()), at(rot(length, 0)));

    // Above zoom 2 the width truncates to 0, which Qt draws as a line one pixel wide.
    painter->setPen(QPen(QBrush(Qt::darkGray), int(2 * u)));
    painter->drawEllipse(QRectF(at(QPointF(-radius, -radius)), QSizeF(2 * radius, 2 * radius)));
    painter->drawLine(at(QPointF()), at(-rot(0, radius)));
    painter->drawLine(at(QPointF()), at(rot(0, radius)));
    // Only the backward arm is drawn along the line; the white line already covers the forward
    // one.
    painter->drawLine(at(QPointF()), at(-rot(radius, 0)));

    painter->setPen(QPen(QBrush(Qt::gray), 2 * u, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    // Two dotted lines across the line at half the radius before and behind the start, and two
    // along it at half the radius on either side: a square grid around the start.
    const QPointF across = rot(0, radius), along = rot(radius, 0);
    // For a horizontal line and a radius of 25, h is (12, 0) and k is (0, 12).
    const QPointF h = truncated(along / 2), k = truncated(across / 2);
    for (const QPointF &centre : {h, -h}) {
        painter->drawLine(at(centre), at(centre - across));
        painter->drawLine(at(centre), at(centre + across));
    }
    for (const QPointF &centre : {k, -k}) {
        painter->drawLine(at(centre), at(centre + along));
        painter->drawLine(at(centre), at(centre - along));
    }
    painter->restore();
}
