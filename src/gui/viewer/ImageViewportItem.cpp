#include "ImageViewportItem.h"

#include "Commander.h"
#include "CursorMode.h"
#include "Globals.h"
#include "MAssert.h"
#include "ViewportGroup.h"
#include "ViewportImage.h"
#include "ZoomSteps.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QStyleOptionGraphicsItem>
#include <QTimeLine>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A correction of the view this small is not worth the jump it makes.
constexpr double kKeepInViewSlack = 0.5;

bool lockZoomInForce()
{
    return globals && globals->doLockZoom();
}

bool animationPreference()
{
    return !globals || globals->doImageViewZoomAnimation();
}

// How far along one axis the image must move to stay in view: centred when it is narrower than
// the viewport, else no gap at either edge.
double keepInViewOffset(double imageStart, double imageLength, double viewStart, double viewLength)
{
    if (imageLength < viewLength)
        return (viewLength - imageLength) / 2 - (imageStart - viewStart);
    if (imageStart > viewStart)
        return viewStart - imageStart;
    if (imageStart + imageLength < viewStart + viewLength)
        return viewStart + viewLength - (imageStart + imageLength);
    return 0;
}

} // namespace

ImageViewportItem::ZoomValues::ZoomValues()
{
    for (int i = ZoomSteps::kMinIndex; i <= ZoomSteps::kMaxIndex; ++i)
        m_values << ZoomSteps::factor(i);
}

double ImageViewportItem::ZoomValues::value(int index) const
{
    return m_values[std::clamp(index, minzoom(), maxzoom()) + kOffset];
}

QString ImageViewportItem::ZoomValues::text(int index) const
{
    return ZoomSteps::text(index);
}

const ImageViewportItem::ZoomValues &ImageViewportItem::zoomValues()
{
    static const ZoomValues s_values;
    return s_values;
}

ImageViewportItem::ImageViewportItem(QGraphicsItem *parent) : ViewportItem(parent), m_zoomValues(&zoomValues()) {}

ImageViewportItem::~ImageViewportItem()
{
    delete m_image;
}

bool ImageViewportItem::mouseWheelZooms() const
{
    return CursorMode::current() == CursorMode::ePan;
}

void ImageViewportItem::setImageItem(ViewportImage *item)
{
    M_ASSERT(item != nullptr, "a viewport is given a new image item each time");
    if (item == m_image)
        return;
    delete m_image;
    m_image = item;
    privateScene()->addItem(item);
    item->setPos(0, 0);
    item->setImageViewportItem(this);
    if (m_laidOut)
        showHack();
}

void ImageViewportItem::showHack()
{
    if (m_image)
        m_image->viewportChanged(m_rect.size().toSize(), m_transform);
}

double ImageViewportItem::imageAspectRatio() const
{
    if (!m_image)
        return 1.0;
    const QRectF shown = m_transform.mapRect(m_image->boundingRect());
    // An item still being set up has no area yet: it counts as square until it has.
    if (!(shown.width() > 0) || !(shown.height() > 0))
        return 1.0;
    return shown.width() / shown.height();
}

double ImageViewportItem::zoomF(int index) const
{
    return m_zoomValues->value(index == kCurrentIndex ? m_currentIndex : index);
}

void ImageViewportItem::announceLevels()
{
    m_announcing = true;
    emit zoomLevelsChanged(m_fitIndex, m_maxIndex);
    m_announcing = false;
}

void ImageViewportItem::announceIndex()
{
    m_announcing = true;
    emit zoomIndexChanged(m_currentIndex);
    m_announcing = false;
}

void ImageViewportItem::pushZoom()
{
    announceLevels();
    announceIndex();
}

int ImageViewportItem::fitIndexFor(double fitScale) const
{
    for (int i = m_zoomValues->maxzoom(); i >= m_zoomValues->minzoom(); --i) {
        if (m_zoomValues->value(i) < fitScale)
            return i;
    }
    return m_zoomValues->minzoom();
}

double ImageViewportItem::fitScale() const
{
    const QRectF turned = QTransform().rotate(m_rotation).mapRect(m_image->boundingRect());
    return std::min(std::abs(m_rect.width() / turned.width()), std::abs(m_rect.height() / turned.height()));
}

void ImageViewportItem::rebuildFitTransform(double scale)
{
    // An image or viewport without area has no scale to fit at.
    if (!std::isfinite(scale) || scale <= 0)
        return;
    if (scale == 1.0 && m_rect == m_lastFitRect)
        return;
    QTransform fitted;
    fitted.scale(scale, scale);
    fitted.rotate(-m_rotation);
    m_lastFitRect = m_rect;
    const QRectF shown = fitted.mapRect(m_image->boundingRect());
    const QPointF offset((m_rect.width() - shown.width()) / 2 - shown.left(),
                         (m_rect.height() - shown.height()) / 2 - shown.top());
    const QPointF shift = fitted.inverted().map(offset);
    fitted.translate(shift.x(), shift.y());
    m_transform = fitted;
}

void ImageViewportItem::keepInView()
{
    const QRectF shown = m_transform.mapRect(m_image->boundingRect());
    const double dx = keepInViewOffset(shown.left(), shown.width(), m_rect.left(), m_rect.width());
    const double dy = keepInViewOffset(shown.top(), shown.height(), m_rect.top(), m_rect.height());
    if (std::abs(dx) <= kKeepInViewSlack && std::abs(dy) <= kKeepInViewSlack)
        return;
    const QTransform back = m_transform.inverted();
    const QPointF shift = back.map(QPointF(dx, dy)) - back.map(QPointF(0, 0));
    m_transform.translate(shift.x(), shift.y());
}

void ImageViewportItem::viewportChanged()
{
    if (!m_image)
        return;
    const bool firstLayout = !std::exchange(m_laidOut, true);
    const double scale = fitScale();
    const int fitIndex = fitIndexFor(scale);
    if (fitIndex != m_fitIndex) {
        m_fitIndex = fitIndex;
        announceLevels();
    }
    if (m_currentIndex <= m_fitIndex && timeLine()->state() != QTimeLine::Running)
        m_fitToScreen = true;
    if (m_fitToScreen)
        rebuildFitTransform(scale);
    else if (!hasAntKillerMode())
        keepInView();
    update();
    if (m_fitToScreen) {
        m_currentIndex = m_fitIndex;
        if (m_currentIndex != m_lastAnnouncedFitIndex) {
            m_announcingFit = true;
            announceIndex();
            m_announcingFit = false;
            m_lastAnnouncedFitIndex = m_currentIndex;
        }
    }
    // An image whose set-up completed before its viewport had a place (all it needs was in
    // memory) starts its frame now, not at the paint that the update above brings.
    if (firstLayout)
        startImageFrame();
}

void ImageViewportItem::stopAnimation()
{
    if (timeLine()->state() == QTimeLine::Running) {
        timeLine()->stop();
        animationDone();
    }
}

void ImageViewportItem::setZoomIndex(int index, bool animate)
{
    if (m_announcing || !m_image)
        return;
    if (m_fitToScreen && index > m_fitIndex)
        m_fitToScreen = false;
    if (!m_fitToScreen) {
        m_currentIndex = std::clamp(index, m_fitIndex, m_maxIndex);
        announceIndex();
    }
    stopAnimation();
    m_startTransform = m_transform;
    const double factor = zoomF(m_currentIndex);
    m_targetTransform = QTransform();
    m_targetTransform.rotate(-m_rotation);
    m_targetTransform.scale(factor, factor);
    connectTimeLine();
    m_image->setAnimationMode(true);
    timeLine()->start();
    if (!animate) {
        timeLine()->stop();
        updateTransform(1.0);
        animationDone();
    }
}

void ImageViewportItem::updateTransform(qreal step)
{
    QTransform blended = blend(step);
    if (m_image) {
        const QRectF shown = blended.mapRect(m_image->boundingRect());
        if (shown.width() < m_rect.width() && shown.height() < m_rect.height()) {
            m_fitToScreen = true;
        } else {
            // The image point at the viewport's centre stays there while the zoom changes.
            const QPointF before = centreUnder(m_transform, m_rect.size());
            const QPointF after = centreUnder(blended, m_rect.size());
            const QPointF shift = after - before;
            blended.translate(shift.x(), shift.y());
        }
    }
    m_transform = blended;
    viewportChanged();
    update();
}

void ImageViewportItem::animationDone()
{
    ViewportItem::animationDone();
    timeLine()->setCurrentTime(0);
    if (m_image)
        m_image->setAnimationMode(false);
}

void ImageViewportItem::goToIndex(int index)
{
    setZoomIndex(index, animationPreference());
}

void ImageViewportItem::setZoomOneToOne()
{
    if (m_currentIndex == 0)
        return;
    if (!m_fitToScreen)
        m_savedIndex = m_currentIndex;
    m_fitToScreen = false;
    goToIndex(0);
}

void ImageViewportItem::toggleZoomOneToOne()
{
    if (m_currentIndex == 0) {
        goToIndex(m_savedIndex);
        return;
    }
    m_savedIndex = m_currentIndex;
    m_fitToScreen = false;
    goToIndex(0);
}

void ImageViewportItem::setZoomFit()
{
    if (m_fitToScreen)
        return;
    if (m_currentIndex != 0)
        m_savedIndex = m_currentIndex;
    goToIndex(m_fitIndex);
}

void ImageViewportItem::toggleZoomFit()
{
    if (m_fitToScreen) {
        // The 1:1 toggle taken from the fit saves the fit itself: the other end is then 1:1, so
        // that the toggle never leaves the picture as it was.
        goToIndex(m_savedIndex == m_fitIndex ? 0 : m_savedIndex);
        return;
    }
    if (m_currentIndex != 0)
        m_savedIndex = m_currentIndex;
    goToIndex(m_fitIndex);
}

void ImageViewportItem::incrementZoom()
{
    goToIndex(m_currentIndex + 1);
}

void ImageViewportItem::decrementZoom()
{
    goToIndex(m_currentIndex - 1);
}

void ImageViewportItem::zoomByUser(int index)
{
    // At or below the fit the image goes back to fitting, at the exact fit scale.
    if (index <= m_fitIndex)
        index = m_zoomValues->minzoom();
    if (lockZoomInForce() && multiImageView())
        multiImageView()->broadcastViewportZoom(index);
    else
        setZoomIndex(index, animationPreference());
    if (multiImageView())
        multiImageView()->viewportMoved(this);
}

void ImageViewportItem::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    event->accept();
    int step = event->delta() > 0 ? 1 : -1;
    if (globals && !globals->appSettings()->value(QStringLiteral("/Preferences/wheelUpZoomsIn"), true).toBool())
        step = -step;
    zoomByUser(m_currentIndex + step);
}

void ImageViewportItem::sliderMoved(int index)
{
    // The slider echoes what fit mode announced; that is no request.
    if (m_announcingFit || !m_image)
        return;
    zoomByUser(index);
}

void ImageViewportItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    event->accept();
    const QPointF clicked = m_transform.inverted().map(event->pos());
    const int target = m_currentIndex < 0 ? 0 : m_fitIndex;
    if (lockZoomInForce() && multiImageView()) {
        multiImageView()->broadcastViewportCenter(clicked, target);
    } else {
        setZoomIndex(target, true);
        centerOn(clicked);
    }
    if (multiImageView())
        multiImageView()->viewportMoved(this);
}

void ImageViewportItem::doViewportPosChanged(float dx, float dy)
{
    if (!lockZoomInForce())
        return;
    const QPointF shift = QTransform().rotate(m_rotation).map(QPointF(dx, dy));
    m_transform.translate(shift.x(), shift.y());
    viewportChanged();
    update();
}

void ImageViewportItem::doViewportZoomChanged(int zoomLevel)
{
    if (lockZoomInForce())
        setZoomIndex(zoomLevel, animationPreference());
}

void ImageViewportItem::doViewportCenterChanged(QPointF pos, int zoomLevel)
{
    if (!lockZoomInForce())
        return;
    setZoomIndex(zoomLevel, false);
    centerOn(pos);
}

void ImageViewportItem::imageGeometryChanged()
{
    viewportChanged();
    if (multiImageView())
        multiImageView()->positionItems();
}

void ImageViewportItem::imageOrientationChanged(int autoRotation)
{
    const double rotation = (autoRotation % 4) * 90.0;
    if (rotation == m_rotation)
        return;
    stopAnimation();
    m_rotation = rotation;
    const QPointF before = centreUnder(m_transform, m_rect.size());
    const double factor = zoomF(m_currentIndex);
    QTransform turned;
    turned.rotate(-m_rotation);
    turned.scale(factor, factor);
    const QPointF after = centreUnder(turned, m_rect.size());
    turned.translate(after.x() - before.x(), after.y() - before.y());
    m_transform = turned;
    if (m_laidOut) {
        viewportChanged();
        if (multiImageView())
            multiImageView()->positionItems();
        update();
    }
}

void ImageViewportItem::startImageFrame()
{
    QGraphicsScene *shown = scene();
    if (!m_image || !m_laidOut || !shown || shown->views().size() != 1 || !isVisible()
        || timeLine()->state() == QTimeLine::Running)
        return;
    QGraphicsView *view = shown->views().first();
    if (!view->isVisible())
        return;
    // The transform and exposed part that paint() hands the image, on a pixel of its own.
    const QTransform combined = m_image->sceneTransform() * m_transform;
    const QRectF bounds = m_image->boundingRect();
    QStyleOptionGraphicsItem imageOption;
    imageOption.state = {};
    imageOption.rect = bounds.toRect();
    imageOption.exposedRect = bounds & combined.inverted().mapRect(boundingRect());
    QImage pixel(1, 1, QImage::Format_RGB32);
    QPainter painter(&pixel);
    painter.setTransform(combined * deviceTransform(view->viewportTransform()));
    const bool dry = std::exchange(m_dryPaint, true);
    m_image->paint(&painter, &imageOption, view->viewport());
    m_dryPaint = dry;
}

void ImageViewportItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    QTransform combined;
    if (m_image) {
        combined = m_image->sceneTransform() * m_transform;
        const QRectF bounds = m_image->boundingRect();
        QStyleOptionGraphicsItem imageOption;
        imageOption.state = {};
        imageOption.rect = bounds.toRect();
        imageOption.exposedRect = bounds & combined.inverted().mapRect(option ? option->exposedRect : boundingRect());
        painter->save();
        painter->setClipRect(boundingRect(), Qt::ReplaceClip);
        painter->setTransform(combined, true);
        m_image->paint(painter, &imageOption, widget);
        painter->restore();
    }
    ViewportItem::paint(painter, option, widget);
    if (!m_image)
        return;
    const AssetPtr<VersionAsset> version = m_image->version();
    if (version.isNull() || Commander::the()->hotness() != version)
        return;
    const QRectF visible = m_rect & combined.mapRect(QRectF(m_image->boundingRect().toRect()));
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QColor(Qt::gray), 3));
    painter->drawRect(visible.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->setPen(QPen(Qt::black, 1));
    painter->drawRect(visible.adjusted(1.5, 1.5, -1.5, -1.5));
    painter->restore();
}
