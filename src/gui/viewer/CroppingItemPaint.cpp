// The crop overlay's painting and the areas its repaints cover.

#include "CroppingItem.h"

#include "Globals.h"
#include "utils.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <cmath>

namespace {

// When a mark shows: 0 always, 1 never, 2 while a gesture runs.
bool shows(int preference, bool dragging)
{
    // Values other than 0 and 2 hide the mark, even during a gesture.
    return preference == 0 || (preference == 2 && dragging);
}

// The labels' font: bold, in the family of the application's font, at the tool-bar text size.
QFont labelFont()
{
    // Both the painting and labelReach() take the font from here, so the repaint margin is
    // measured with the font the labels are drawn in. Without globals the larger size, 13,
    // applies.
    QFont font = QApplication::font();
    font.setPixelSize(globals && globals->smallUI() ? 11 : 13);
    font.setItalic(false);
    font.setBold(true);
    return font;
}

int rounded(double value)
{
    // The cast cuts toward zero, so this is rounding to nearest only for values of zero or more:
    // 2.5 gives 3, 2.4 gives 2.
    return int(value + 0.5);
}

// Screen pixels a label reaches from the crop's corner: its margin, its widest text (every
// position and size of an image at most 65535 pixels a side) and its outline.
double labelReach()
{
    // Measured at the first call and kept from then on; font metrics need the application object
    // to exist by that time.
    static const double reach = [] {
        const QFontMetricsF metrics(labelFont());
        return 8 + metrics.horizontalAdvance(QStringLiteral(" 65535,65535 ")) * 1.25 + metrics.height() + 4;
    }();
    return reach;
}

// The handle pen's width in image pixels: the frame pen's width twice, or 0.7 at large zooms,
// where the frame pen is a cosmetic one.
double handlePenWidth(double zoom)
{
    // The int() matches the cut that paint() makes for the frame width: zoom 0.5 gives 8, zoom 1
    // gives 4, and above zoom 2 the product is 0 and the 0.7 floor takes over.
    return std::max(0.7, 2.0 * int(2.0 / zoom));
}

} // namespace

void CroppingItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // marksArea() makes the same test, so a crop that paints nothing also asks for no marks to be
    // repainted. Returning here leaves m_painted and m_viewZoom untouched.
    if (m_crop.width() < 1 || m_crop.height() < 1 || !m_cropOn)
        return;
    const double zoom = painterZoom(*painter);
    // Written as a negation so that NaN is refused too; the zoom is a divisor from here on, also
    // in the area functions.
    if (!(zoom > 0) || !std::isfinite(zoom))
        return;
    // The area functions run outside painting and have no painter to ask, so they convert screen
    // pixels to image pixels with the zoom kept here.
    m_viewZoom = float(zoom);
    m_painted = true;
    const double px = 1.0 / zoom;
    const float opacity = globals ? globals->cropOpacity() : 50.0f;
    const int gridOn = globals ? globals->cropGridOn() : 0;
    // At least 1, because the grid spacing divides by it.
    const int gridSize = std::max(1, globals ? globals->cropGridSize() : 3);
    const int frameOn = globals ? globals->cropFrameOn() : 0;
    const int showSize = globals ? globals->cropShowSize() : 0;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);

    QColor shade(Qt::black);
    // Opacity is a percentage: 50 gives alpha 127. The clamp keeps a preference out of range from
    // producing an invalid alpha.
    shade.setAlpha(std::clamp(int(2.55f * opacity), 0, 255));
    // Two screen pixels in whole image pixels: 4 at zoom 0.5, 2 at zoom 1. Above zoom 2 it becomes
    // 0, which Qt draws as a cosmetic line one pixel wide.
    const int frameWidth = int(2 * px);
    QPen framePen(QBrush(Qt::darkGray), frameWidth);
    QPen linePen(framePen);
    linePen.setColor(Qt::black);
    linePen.setWidthF(px);
    QPen textPen(QBrush(Qt::lightGray), 2 * px, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    QPen dotPen(QBrush(Qt::darkGray), px, Qt::DotLine);

    if (m_crop != m_image) {
        QPainterPath ring;
        // Under the odd-even rule the crop, covered by both rectangles, stays clear and only the
        // ring around it is shaded.
        ring.setFillRule(Qt::OddEvenFill);
        ring.addRect(m_image);
        ring.addRect(m_crop);
        painter->fillPath(ring, shade);
    }

    // The handle squares and the frame are drawn with drawRect(), which would fill the crop if a
    // brush were still set.
    painter->setBrush(Qt::NoBrush);
    if (shows(gridOn, m_dragging)) {
        const double dx = m_crop.width() / gridSize, dy = m_crop.height() / gridSize;
        // The loop includes both borders, so a grid size of 3 draws four lines: a crop from 10 to
        // 310 gets them at 10, 110, 210 and 310.
        for (int i = 0; i <= gridSize; ++i) {
            const int x = int(m_crop.left() + i * dx);
            const QLineF line(x, int(m_crop.top()), x, int(m_crop.bottom()));
            // The dots go over a solid black line, so the gaps between them show black and the
            // grid stands out on bright and dark images alike.
            painter->setPen(linePen);
            painter->drawLine(line);
            painter->setPen(dotPen);
            painter->drawLine(line);
        }
        for (int j = 0; j <= gridSize; ++j) {
            const int y = int(m_crop.top() + j * dy);
            const QLineF line(int(m_crop.left()), y, int(m_crop.right()), y);
            painter->setPen(linePen);
            painter->drawLine(line);
            painter->setPen(dotPen);
            painter->drawLine(line);
        }
    }
    // The grid above needed this pen one screen pixel wide; the crop's outline below needs the
    // frame's width, so the change must stay between the two.
    linePen.setWidth(frameWidth);
    painter->setPen(textPen);

    if (m_grab != Outside && m_grab != Inside) {
        // The handle is an eighth of the crop's shorter side, at most 20 screen pixels. A shorter
        // side of 80 gives k = 10, and h, half of that in image pixels, is 5 at zoom 1.
        const int shorter = int(std::min(m_crop.width(), m_crop.height()));
        int k = 20;
        if (shorter * 0.125 < 20)
            k = int(shorter * 0.125);
        const float h = float(k * 0.5 * px);
        const QPen handlePen(QBrush(Qt::darkRed), handlePenWidth(zoom), Qt::SolidLine, Qt::RoundCap);
        painter->setPen(handlePen);
        // Edge lines are moved inward by the pen's width, so the whole stroke lies inside the
        // crop.
        const double w = handlePen.widthF();
        const QRectF &r = m_crop;
        const auto square = [&](const QPointF &corner) {
            painter->drawRect(QRectF(corner.x() - h, corner.y() - h, 2 * h, 2 * h));
        };
        switch (m_grab) {
        case TopLeft: square(r.topLeft()); break;
        case TopRight: square(r.topRight()); break;
        case BottomLeft: square(r.bottomLeft()); break;
        case BottomRight: square(r.bottomRight()); break;
        case Top: painter->drawLine(QLineF(r.left() + 4 * h, r.top() + w, r.right() - 4 * h, r.top() + w)); break;
        case Left: painter->drawLine(QLineF(r.left() + w, r.top() + 4 * h, r.left() + w, r.bottom() - 4 * h)); break;
        case Right: painter->drawLine(QLineF(r.right() - w, r.top() + 4 * h, r.right() - w, r.bottom() - 4 * h)); break;
        default: painter->drawLine(QLineF(r.left() + 4 * h, r.bottom() - w, r.right() - 4 * h, r.bottom() - w)); break;
        }
    }

    if (shows(frameOn, m_dragging)) {
        painter->setPen(framePen);
        // The gray rectangle stands outside the crop and the black one follows on its edge; when
        // the frame width is 0 both coincide and the black one stays visible.
        painter->drawRect(m_crop.adjusted(-frameWidth, -frameWidth, frameWidth, frameWidth));
        painter->setPen(linePen);
        painter->drawRect(m_crop);
    }

    if (shows(showSize, m_dragging)) {
        const QFont font = labelFont();
        painter->setFont(font);
        const QFontMetricsF metrics = painter->fontMetrics();
        const QTransform world = painter->transform();
        // The image's x axis as it runs on the screen: pointing down means 90, pointing up means
        // -90.
        const QPointF axis = world.map(QPointF(1, 0)) - world.map(QPointF(0, 0));
        // Rounded, not truncated: a quarter turn may come out a hair short of 90 degrees.
        int angle = int(std::lround(180.0 * std::atan2(axis.y(), axis.x()) * (1.0 / M_PI)));
        // atan2 may return either sign for a half turn; folding them leaves one case to handle.
        if (angle == -180)
            angle = 180;
        const double z = zoom;
        const double L = m_crop.left(), T = m_crop.top(), R = m_crop.right(), B = m_crop.bottom();
        const double W = m_image.width(), H = m_image.height();
        const QString format = QStringLiteral(" %1,%2 ");
        QString position, size;
        QPointF positionAt, sizeEnd;
        bool placed = true;
        // Labels read as the turned image appears, measured from its top left on the screen, which
        // relies on the image rectangle starting at (0, 0). At 90 degrees, a 400 x 300 image with
        // a crop from (50, 20) to (150, 220) reads 80,50 and 200,100; at zoom 1 the position box
        // starts at (-212, 58).
        switch (angle) {
        case 0:
            position = format.arg(rounded(L)).arg(rounded(T));
            size = format.arg(rounded(m_crop.width())).arg(rounded(m_crop.height()));
            positionAt = QPointF(8 + z * L, 8 + z * T);
            sizeEnd = QPointF(z * R - 8, z * B - 8);
            break;
        case -90:
            position = format.arg(rounded(T)).arg(rounded(W - R));
            size = format.arg(rounded(m_crop.height())).arg(rounded(m_crop.width()));
            positionAt = QPointF(8 + z * T, 8 - z * R);
            sizeEnd = QPointF(z * B - 8, -z * L - 8);
            break;
        case 90:
            position = format.arg(rounded(H - B)).arg(rounded(L));
            size = format.arg(rounded(m_crop.height())).arg(rounded(m_crop.width()));
            positionAt = QPointF(8 - z * B, 8 + z * L);
            sizeEnd = QPointF(-z * T - 8, z * R - 8);
            break;
        case 180:
            position = format.arg(rounded(W - R)).arg(rounded(H - B));
            size = format.arg(rounded(m_crop.width())).arg(rounded(m_crop.height()));
            positionAt = QPointF(8 - z * R, 8 - z * B);
            sizeEnd = QPointF(-z * L - 8, -z * T - 8);
            break;
        default:
            // At angles other than quarter turns no labels are drawn.
            placed = false;
            break;
        }
        if (placed) {
            painter->save();
            // Screen pixels from the screen position of the image's origin, with the screen's axes.
            QTransform labels = world;
            // Turning back leaves only the scale on the diagonal, and setting that to 1 keeps the
            // text at screen size. The positions above were multiplied by the zoom for this
            // reason.
            labels.rotate(-angle);
            labels.setMatrix(1, labels.m12(), labels.m13(), labels.m21(), 1, labels.m23(), labels.m31(), labels.m32(),
                             labels.m33());
            painter->setTransform(labels);
            const double boxHeight = metrics.height() + 2;
            const QRectF positionBox(positionAt, QSizeF(metrics.horizontalAdvance(position), boxHeight));
            QRectF sizeBox(QPointF(0, 0), QSizeF(metrics.horizontalAdvance(size), boxHeight));
            // Anchored by its bottom right corner, so longer text grows to the left, into the
            // crop.
            sizeBox.moveBottomRight(sizeEnd);
            QColor box(0, 0, 0, 128);
            QPen outline(framePen);
            outline.setWidth(2);
            painter->setBrush(box);
            painter->setPen(outline);
            painter->drawRoundedRect(positionBox, 4, 4);
            painter->drawRoundedRect(sizeBox, 4, 4);
            painter->setPen(textPen);
            painter->drawText(positionBox, position, QTextOption());
            painter->drawText(sizeBox, size, QTextOption());
            painter->restore();
        }
    }
    painter->restore();
}

QRectF CroppingItem::marksArea(const QRectF &crop, bool cropOn) const
{
    if (!cropOn || crop.width() < 1 || crop.height() < 1)
        return QRectF();
    // The label reach is in screen pixels and is divided by the zoom; the pen width is already in
    // image pixels.
    const double reach = labelReach() / m_viewZoom + 2 * handlePenWidth(m_viewZoom);
    return crop.adjusted(-reach, -reach, reach, reach);
}

QRectF CroppingItem::handleArea(int grab) const
{
    if (grab == Outside || grab == Inside || !m_cropOn)
        return QRectF();
    // The handle's square or line, its pen and its rounding, in screen pixels around the place.
    const double reach = 16.0 / m_viewZoom + 2 * handlePenWidth(m_viewZoom);
    const QRectF &r = m_crop;
    QRectF place;
    switch (grab) {
    // A corner is a rectangle of no size and an edge one of no thickness; the reach added at the
    // end gives them their area.
    case TopLeft: place = QRectF(r.topLeft(), r.topLeft()); break;
    case TopRight: place = QRectF(r.topRight(), r.topRight()); break;
    case BottomLeft: place = QRectF(r.bottomLeft(), r.bottomLeft()); break;
    case BottomRight: place = QRectF(r.bottomRight(), r.bottomRight()); break;
    case Top: place = QRectF(r.topLeft(), r.topRight()); break;
    case Bottom: place = QRectF(r.bottomLeft(), r.bottomRight()); break;
    case Left: place = QRectF(r.topLeft(), r.bottomLeft()); break;
    default: place = QRectF(r.topRight(), r.bottomRight()); break;
    }
    return place.adjusted(-reach, -reach, reach, reach);
}

void CroppingItem::repaintArea(const QRectF &area)
{
    // An empty area leaves m_lastRepaint at the previous request.
    if (area.isEmpty())
        return;
    m_lastRepaint = area;
    // The view-less scene of a viewport would widen an item's own update to its whole bounds, so
    // the area goes to the scene itself.
    if (QGraphicsScene *owner = scene())
        owner->update(mapRectToScene(area));
    else
        update(area);
}

void CroppingItem::repaintChange(const QRectF &cropBefore, bool cropOnBefore)
{
    // Until the first paint m_viewZoom is only its initial value, so no area in image pixels can
    // be derived from it.
    if (!m_painted) {
        m_lastRepaint = mapRectToScene(boundingRect());
        update();
        return;
    }
    // m_crop and m_cropOn must already hold the new state here; the caller passes in the old one.
    const QRectF before = marksArea(cropBefore, cropOnBefore);
    const QRectF after = marksArea(m_crop, m_cropOn);
    // A crop that starts or stops painting brings or takes the shading of the whole image;
    // otherwise the shading outside both crops is the same before and after.
    if (before.isEmpty() != after.isEmpty()) {
        m_lastRepaint = mapRectToScene(boundingRect());
        update();
        return;
    }
    // When neither state paints anything, no repaint is requested.
    if (!after.isEmpty())
        repaintArea(before | after);
}
