/*
 * Shows the hovered version enlarged in a small window that follows the pointer. Hover signals
 * reach versionHover, which swaps the image item when the version changes and shifts the viewport
 * transform until the hovered spot lies at the centre. Mouse moves arrive separately through
 * eventFilter and only place the window, by way of optimalDisplayPoint. That method keeps m_offset
 * and m_angle between calls, so a size change has to reset the offset. While the view is hidden a
 * hover is just stored, and showEvent loads it.
 */
#include "CAntKillerView.h"

#include "AssetManager.h"
#include "CHudWidget.h"
#include "Commander.h"
#include "Globals.h"
#include "ImageItem.h"
#include "ImageViewportItem.h"
#include "MarletMainWindow.h"
#include "MarletToolBar.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QSettings>

#include <cmath>

namespace {

const QString kZoomKey = QStringLiteral("Magnifier/zoomIdx");
const QString kSizeKey = QStringLiteral("Magnifier/size");
// Marks that no offset is held, which makes optimalDisplayPoint work out a new place even with the
// pointer in the middle region.
const QPoint kNoOffset(-1, -1);
constexpr double kDegrees = 180.0 / M_PI;
constexpr double kMaxTurn = 3.0;

// Null without globals; the constructor then uses its defaults and savePrefs writes nothing.
QSettings *magnifierSettings()
{
    return globals ? globals->appSettings() : nullptr;
}

CAntKillerView::ImageMaker &imageMaker()
{
    static CAntKillerView::ImageMaker maker;
    return maker;
}

ViewportImage *makeImageItem(const DbID &id)
{
    if (imageMaker())
        return imageMaker()(id);
    const AssetPtr<VersionAsset> version(dynamic_cast<VersionAsset *>(AssetManager::instance().getAsset(id, "", false).asset()));
    auto *item = new ImageItem();
    item->setImage(version);
    return item;
}

} // namespace

void CAntKillerView::setImageMaker(ImageMaker maker)
{
    imageMaker() = std::move(maker);
}

int CAntKillerView::boundedSize(int width)
{
    // Adding half a step rounds to the nearest step: 274 becomes 299 / 50 * 50 = 250, and 275
    // becomes 300. The bounds come last, so 600 ends at 450.
    const int stepped = (width + kSizeStep / 2) / kSizeStep * kSizeStep;
    return qBound(kMinSize, stepped, kMaxSize);
}

CAntKillerView::CAntKillerView(QWidget *parent) : QGraphicsView(parent)
{
    QSettings *settings = magnifierSettings();
    m_zoomIdx = settings ? settings->value(kZoomKey, 0).toInt() : 0;
    m_pHud = qobject_cast<CHudWidget *>(parent);
    setScene(&m_scene);
    setRenderHint(QPainter::Antialiasing, true);
    setRenderHint(QPainter::SmoothPixmapTransform, false);
    setBackgroundBrush(QBrush(QColor(QStringLiteral("#202020"))));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(0);
    setObjectName(QStringLiteral("Magnifier"));

    const QSize stored = settings ? settings->value(kSizeKey, QSize(300, 300)).toSize() : QSize(300, 300);
    resizeTo(boundedSize(stored.width()));

    m_pViewport = new ImageViewportItem();
    m_scene.addItem(m_pViewport);
    m_pViewport->setPos(0, 0);
    m_pViewport->setFitToScreen(false);
    m_pViewport->setAntKillerMode(true);
    // The stored index can be any number, and its upper bound is known only once the viewport item
    // exists.
    m_zoomIdx = qBound(0, m_zoomIdx, m_pViewport->zoomMax());

    qApp->installEventFilter(this);
    for (QWidget *widget : {static_cast<QWidget *>(this), parent}) {
        if (!widget)
            continue;
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
        widget->setAttribute(Qt::WA_NoSystemBackground);
    }
    if (Commander *commander = Commander::the()) {
        // The two-argument overload passes bForce as false, so a hover signal does not load a
        // version into a hidden magnifier.
        connect(commander, &Commander::versionHover, this, qOverload<DbID, QPointF>(&CAntKillerView::versionHover));
        connect(commander, &Commander::hotnessChanged, this, &CAntKillerView::hotnessChanged);
    }
}

CAntKillerView::~CAntKillerView()
{
    qApp->removeEventFilter(this);
    // Removing the item from the scene hands its ownership back, so it is deleted here and not by
    // the scene.
    m_scene.removeItem(m_pViewport);
    delete m_pViewport;
}

QWidget *CAntKillerView::hudWindow() const
{
    return parentWidget() ? parentWidget() : const_cast<CAntKillerView *>(this);
}

// Keeps the view and its parent at the same square size: optimalDisplayPoint measures the parent,
// increaseSize and decreaseSize measure the view.
void CAntKillerView::resizeTo(int side)
{
    const QSize size(side, side);
    resize(size);
    if (QWidget *parent = parentWidget())
        parent->resize(size);
}

void CAntKillerView::setImageActive(bool on)
{
    if (!m_pViewport)
        return;
    if (auto *item = dynamic_cast<ImageItem *>(m_pViewport->imageItem()))
        item->setActive(on);
}

void CAntKillerView::versionHover(DbID id, QPointF pos, bool bForce)
{
    // Stored ahead of the visibility test, because showEvent and hotnessChanged use these values
    // again.
    m_hoverId = id;
    m_hoverPos = pos;
    if (!isVisible() && !bForce)
        return;
    if (id != m_currentId) {
        ViewportImage *image = makeImageItem(id);
        m_currentId = id;
        m_pViewport->setImageItem(image);
        m_pViewport->setFitToScreen(false);
        m_pViewport->setZoomIndex(m_zoomIdx, false);
        m_pViewport->show();
        if (auto *item = dynamic_cast<ImageItem *>(image)) {
            MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
            if (MarletToolBar *bar = window ? window->cursorToolBar() : nullptr)
                connect(bar, &ImageZoomToolBar::cropToolEnabled, item, &ImageItem::cropToolEnabled);
            if (!isVisible())
                item->setActive(false);
        }
    }
    // Translating ahead of the existing mapping sends pos to the centre. At scale 2 with no offset
    // in a 300 px view, the centre 150 maps back to 75; with pos at 100 the shift is -25, and 100
    // now lands on (100 - 25) * 2 = 150.
    QTransform transform = m_pViewport->viewportTransform();
    const QPointF centre(width() * 0.5, height() * 0.5);
    const QPointF under = transform.inverted().map(centre);
    const QPointF shift = under - pos;
    transform.translate(shift.x(), shift.y());
    m_pViewport->setTransform(transform, false);
}

void CAntKillerView::hotnessChanged(AssetPtr<VersionAsset> hotness)
{
    if (!hotness)
        return;
    // Keeps the last hovered position for the new version; while hidden, this only replaces the
    // remembered id.
    versionHover(hotness->id(), m_hoverPos, false);
}

void CAntKillerView::increaseZoom()
{
    if (m_zoomIdx >= m_pViewport->zoomMax())
        return;
    m_zoomIdx = qMin(m_zoomIdx + 1, m_pViewport->zoomMax());
    m_pViewport->setZoomIndex(m_zoomIdx, true);
    savePrefs();
}

void CAntKillerView::decreaseZoom()
{
    if (m_zoomIdx < 1)
        return;
    m_zoomIdx = qMax(m_zoomIdx - 1, 0);
    m_pViewport->setZoomIndex(m_zoomIdx, true);
    savePrefs();
}

void CAntKillerView::increaseSize()
{
    if (width() >= kMaxSize)
        return;
    resizeTo(qMin(width() + kSizeStep, kMaxSize));
    // The held offset was measured for the old size; without the reset a pointer in the middle
    // region would keep using it.
    m_offset = kNoOffset;
    hudWindow()->move(optimalDisplayPoint(QCursor::pos(), true));
    savePrefs();
}

void CAntKillerView::decreaseSize()
{
    if (width() <= kMinSize)
        return;
    resizeTo(qMax(width() - kSizeStep, kMinSize));
    m_offset = kNoOffset;
    hudWindow()->move(optimalDisplayPoint(QCursor::pos(), true));
    savePrefs();
}

void CAntKillerView::savePrefs()
{
    if (QSettings *settings = magnifierSettings()) {
        settings->setValue(kZoomKey, m_zoomIdx);
        settings->setValue(kSizeKey, size());
    }
}

QPoint CAntKillerView::optimalDisplayPoint(const QPoint &cursor, bool smooth)
{
    const QWidget *hud = hudWindow();
    const int w = hud->width();
    const int h = hud->height();
    const QList<CHudWidget::ScreenArea> screens = CHudWidget::screens();
    const QRect a = screens.isEmpty() ? QRect(0, 0, 1, 1) : screens.at(CHudWidget::screenIndexAt(cursor)).available;
    const QPoint m(a.left() + a.width() / 2, a.top() + a.height() / 2);
    const QPoint v = m - cursor;
    const double dist = std::sqrt(double(v.x()) * v.x() + double(v.y()) * v.y());
    const bool circular = m_pHud && m_pHud->isCircular();
    const double diagonal = std::sqrt(float(w * w + h * h));
    // For a circular HUD of 300 px keepOut is 360 and reach below is 210, so its centre stays 210
    // px from the pointer and its rim 60 px. Other HUDs count half the diagonal, so even a corner
    // turned to the pointer stays 60 px off.
    const double keepOut = circular ? w + 60 : diagonal + 60;

    const QRect inner(int(a.x() + keepOut), int(a.y() + keepOut), int(a.width() - 2 * keepOut),
                      int(a.height() - 2 * keepOut));
    // Inside this ellipse the window travels with the pointer at the stored offset. On a screen
    // too small for it the region is empty, and the place is worked out on every call.
    const QRegion region = inner.isValid() ? QRegion(inner, QRegion::Ellipse) : QRegion();
    if (region.contains(cursor) && m_offset != kNoOffset)
        return cursor + m_offset;

    const double reach = circular ? keepOut - 0.5 * w : keepOut - 0.5 * diagonal;
    QPoint t;
    double angle;
    if (dist > 0) {
        t = cursor + (QPointF(v) * (reach / dist)).toPoint();
        angle = std::atan2(double(t.y() - cursor.y()), double(t.x() - cursor.x())) * kDegrees;
        if (angle < 0)
            angle += 360;
    } else {
        // At the very centre there is no direction to face: the last one stands.
        angle = m_angle;
        t = QPoint(int(cursor.x() + std::cos(angle / kDegrees) * reach),
                   int(cursor.y() + std::sin(angle / kDegrees) * reach));
    }
    if (smooth) {
        // Takes the short way across 0: from 350 to 10 the target counts as 370, so the turn is +3
        // and not -3.
        if (m_angle > 270 && angle < 90)
            angle += 360;
        else if (m_angle < 90 && angle > 270)
            angle -= 360;
        const double turn = qBound(-kMaxTurn, angle - m_angle, kMaxTurn);
        double next = m_angle + turn;
        if (next > 360)
            next -= 360;
        else if (next < 0)
            next += 360;
        m_angle = next;
        t = QPoint(int(cursor.x() + std::cos(m_angle / kDegrees) * reach),
                   int(cursor.y() + std::sin(m_angle / kDegrees) * reach));
    } else {
        m_angle = angle;
    }
    // t is the centre of the HUD, while move() takes its top left corner. The offset serves the
    // next call from inside the ellipse.
    const QPoint result = t - QPoint(w / 2, h / 2);
    m_offset = result - cursor;
    return result;
}

bool CAntKillerView::eventFilter(QObject *obj, QEvent *e)
{
    if (e->type() == QEvent::MouseMove) {
        // An application-wide filter also sees events sent to objects that are no widgets, hence
        // the test before the cast.
        if (isVisible() && obj->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(obj);
            const QPoint global = widget->mapToGlobal(static_cast<QMouseEvent *>(e)->position().toPoint());
            hudWindow()->move(optimalDisplayPoint(global, true));
        }
        // Moves over the magnifier itself are swallowed; the others go on to their receivers.
        return obj == this || obj == viewport() || obj == m_pViewport;
    }
    if (obj == this && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease))
        return true;
    return false;
}

void CAntKillerView::showEvent(QShowEvent *e)
{
    // Opening places the window at once, without the limit on the turn.
    hudWindow()->move(optimalDisplayPoint(QCursor::pos(), false));
    setImageActive(true);
    QGraphicsView::showEvent(e);
    versionHover(m_hoverId, m_hoverPos, true);
}

void CAntKillerView::hideEvent(QHideEvent *e)
{
    savePrefs();
    setImageActive(false);
    QGraphicsView::hideEvent(e);
}

void CAntKillerView::closeEvent(QCloseEvent *e)
{
    savePrefs();
    QWidget::closeEvent(e);
}

void CAntKillerView::resizeEvent(QResizeEvent *e)
{
    const QSize size = e->size();
    // Four units larger than the view on each side, 308 for 300, so the viewport item reaches past
    // the visible edges.
    const QRectF rect(-4, -4, size.width() + 8, size.height() + 8);
    m_scene.setSceneRect(rect);
    setSceneRect(rect);
    if (m_pViewport) {
        m_pViewport->setPos(rect.topLeft());
        m_pViewport->setSize(rect.size());
    }
}

QRectF CAntKillerView::shownRect() const
{
    // The painter draws in scene coordinates, and the scene overlaps the view: its visible part is
    // the view's rectangle.
    return mapToScene(viewport()->rect()).boundingRect();
}

void CAntKillerView::drawBackground(QPainter *painter, const QRectF &rect)
{
    painter->fillRect(shownRect(), palette().brush(QPalette::AlternateBase));
    // Puts the outline beneath the items as well; the foreground pass draws it again above them.
    drawForeground(painter, rect);
}

void CAntKillerView::drawForeground(QPainter *painter, const QRectF &)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(QStringLiteral("#A4A4A4")), 3));
    const QRectF outline = shownRect();
    if (m_pHud && m_pHud->isCircular())
        painter->drawEllipse(outline);
    else
        painter->drawRoundedRect(outline, 7, 7);
    painter->restore();
}
