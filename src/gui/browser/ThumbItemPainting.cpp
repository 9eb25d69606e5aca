// How a thumbnail item draws itself: the background, the image with its frame, the marks, the
// name and the stack count. Everything but the image, its frame and the missing-image cross is a
// pixmap: the layout controller's shared feature pixmaps and the item's own name and count. The
// drawing is done in device pixels, so that a zoomed view or a high-density screen gets sharp
// marks and text instead of scaled bitmaps.

#include "ThumbItem.h"

#include "ThumbController.h"
#include "ThumbItemPrivate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace {

// The point size of the name for a frame w device pixels wide (at one device pixel per pixel).
int namePointSize(int w)
{
    int change = 3;
    if (w < 110)
        change = -2;
    else if (w < 170)
        change = -1;
    else if (w < 250)
        change = 0;
    else if (w < 350)
        change = 1;
    else if (w < 400)
        change = 2;
    return 10 + change;
}

// The colour behind the name's white text: the palette's base colour, darkened.
QColor shadowColour()
{
    return QApplication::palette().color(QPalette::Base).darker(200);
}

QPoint truncated(const QPointF &point)
{
    return QPoint(int(point.x()), int(point.y()));
}

// Qt 6's raster engine hands every fill or blit of more than 95 rows to its thread pool in parts
// of 64 rows and waits for them. For a thumbnail's few kilobytes the wake-ups cost more than the
// copy, and on a busy machine the GUI thread waits until pool threads are scheduled, so the
// item's tall pixmaps (the frame, the picture) are drawn in strips the engine copies itself.
void drawPart(QPainter *painter, QPoint at, const QPixmap &pixmap, const QRect &part)
{
    constexpr int kRows = 95;
    for (int y = part.top(); y <= part.bottom(); y += kRows) {
        const QRect strip(part.left(), y, part.width(), std::min(kRows, part.bottom() + 1 - y));
        painter->drawPixmap(at + strip.topLeft(), pixmap, strip);
    }
}

void drawInStrips(QPainter *painter, QPoint at, const QPixmap &pixmap)
{
    drawPart(painter, at, pixmap, pixmap.rect());
}

// Draws the pixmap at `at` but for the rectangle `covered` (in the painter's pixels), which an
// opaque drawing fills next: the frame around the picture, without blending the frame's pixels
// that the picture hides.
void drawAround(QPainter *painter, QPoint at, const QPixmap &pixmap, const QRect &covered)
{
    const QRect hole = covered.translated(-at).intersected(pixmap.rect());
    if (hole.isEmpty()) {
        drawInStrips(painter, at, pixmap);
        return;
    }
    const int w = pixmap.width();
    drawPart(painter, at, pixmap, QRect(0, 0, w, hole.top()));
    drawPart(painter, at, pixmap, QRect(0, hole.top(), hole.left(), hole.height()));
    drawPart(painter, at, pixmap, QRect(hole.right() + 1, hole.top(), w - hole.right() - 1, hole.height()));
    drawPart(painter, at, pixmap, QRect(0, hole.bottom() + 1, w, pixmap.height() - hole.bottom() - 1));
}

// The pixmap id of the mark feature, or -1 when the mark is not shown. The item's state is read
// as it stands when painting.
int markPixmap(int feature, const ThumbItem::Private &d)
{
    using C = ThumbController;
    if (feature == C::MasterMark) {
        if (!d.fileExists)
            return C::MissingFileMark;
        if (!d.isMasterVersion)
            return C::ReferenceMasterMark;
        return d.masterIsReference ? -1 : C::MasterMark;
    }
    if (feature == C::StackMark)
        return d.stackCount > 0 ? feature : -1;
    if (feature == C::SettingsMark) {
        if (d.edited && d.cropped)
            return 48;
        if (d.edited)
            return C::SettingsMark;
        return d.cropped ? 45 : -1;
    }
    if (feature == C::PickFlag) {
        if (d.tag == 1)
            return C::Star4;
        if (d.tag >= 2)
            return C::Star5;
        return d.tag == 0 && d.hovered ? C::PickFlag : -1;
    }
    if (feature >= C::Label && feature <= C::LabelPurple) {
        // A label not yet known draws nothing, hovered or not.
        if (d.label < 0)
            return -1;
        return d.label >= 1 || d.hovered ? C::Label + d.label : -1;
    }
    if (feature >= C::Star1 && feature <= C::Star5) {
        const int star = feature - 3;
        if (star <= d.rating)
            return C::Star1;
        return d.hovered ? C::Star2 : -1;
    }
    return feature;
}

} // namespace

QRect ThumbItem::Private::pictureRect(const QRectF &area, QSize imageSize, int orientation, QSize *target)
{
    const bool turned = orientation % 2 != 0;
    const int iw = turned ? imageSize.height() : imageSize.width();
    const int ih = turned ? imageSize.width() : imageSize.height();
    if (iw <= 0 || ih <= 0) {
        if (target)
            *target = QSize();
        return QRect();
    }
    // Fitted to the area both ways: the area is square once the thumbnail is wide enough, and
    // taller than wide below that, where a fit to the height alone would spill sideways.
    const double k = std::min(area.height() / ih, area.width() / iw);
    const int tw = int(k * iw + 0.5);
    const int th = int(k * ih + 0.5);
    if (target)
        *target = QSize(tw, th);
    return QRect(int(area.left() + 1 + (area.width() - tw) / 2), int(area.top() + area.height() - th - 2), tw - 2,
                 th - 2);
}

void ThumbItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    using C = ThumbController;
    ThumbController *controller = d->controller;
    if (d->nameDirty) {
        d->namePixmap = QPixmap();
        d->nameDirty = false;
    }
    if (d->countDirty) {
        d->countPixmap = QPixmap();
        d->countDirty = false;
    }

    // One drawing unit becomes one device pixel: the world scale times the paint device's pixel
    // ratio, so that a view on a high-density screen gets pixmaps of its own resolution.
    const QTransform world = painter->worldTransform();
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const qreal scaleX = std::hypot(world.m11(), world.m12());
    const qreal scaleY = std::hypot(world.m21(), world.m22());
    const QTransform toDevice = QTransform::fromScale(scaleX * ratio, scaleY * ratio);
    painter->save();
    painter->scale(1.0 / (scaleX * ratio), 1.0 / (scaleY * ratio));
    const auto cell = [&](int feature) { return toDevice.mapRect(controller->getRect(feature)); };

    painter->setOpacity(d->alpha);

    // The picture's rectangle, and the part of the frame it hides: its outlined pixmap is opaque,
    // so where it is drawn at full opacity the frame beneath it is left out.
    const bool pictureShown = !d->image.isNull() && d->autorotate != -1;
    QSize target;
    const QRect rect = pictureShown ? Private::pictureRect(cell(C::Image), d->image.size(), d->autorotate, &target)
                                    : QRect();
    // The picture fills the rectangle inside its outline: 1 pixel in on the top and left, 2 on the
    // right and bottom, then 1 more on the top and left.
    const QRect inner = rect.adjusted(2, 2, -2, -2);
    const QRect hidden = pictureShown && d->alpha >= 1.0 && !inner.isEmpty() ? rect.adjusted(1, 1, -1, -1) : QRect();

    const QRectF frame = cell(C::Frame);
    if (!frame.isNull()) {
        const int label = std::clamp(d->label, 0, 5);
        int id = label == 0 ? C::Frame : C::FrameLabelRed - 1 + label;
        if (d->selected)
            id = label == 0 ? C::FrameSelected : C::FrameSelectedLabelRed - 1 + label;
        else if (d->hovered)
            id = label == 0 ? C::FrameHovered : C::FrameHoveredLabelRed - 1 + label;
        drawAround(painter, truncated(frame.topLeft()), controller->getPixmap(id, frame.toRect().size()), hidden);
    }

    if (pictureShown) {
        const int tw = target.width();
        const int th = target.height();
        // Scaled and turned once per target size and orientation, straight to the size it is drawn
        // at, inside its one-pixel black outline (the rectangle one pixel out from the picture all
        // round), so that a repaint is a plain copy.
        if (d->displaySize != QSize(tw, th) || d->autorotate != d->renderedRotation) {
            const int quarter = ((d->autorotate % 4) + 4) % 4;
            const QSize drawn = inner.size().expandedTo(QSize(1, 1));
            const QSize scaled = quarter % 2 ? drawn.transposed() : drawn;
            QImage image = d->image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (quarter != 0)
                image = image.transformed(QTransform().rotate(-90.0 * quarter), Qt::SmoothTransformation);
            QImage outlined(drawn + QSize(2, 2), QImage::Format_RGB32);
            outlined.fill(Qt::black);
            QPainter picture(&outlined);
            picture.drawImage(1, 1, image);
            picture.end();
            d->displayPixmap = QPixmap::fromImage(outlined);
            d->displaySize = QSize(tw, th);
            d->renderedRotation = d->autorotate;
        }
        if (d->hot) {
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(rect);
        }
        drawInStrips(painter, inner.topLeft() - QPoint(1, 1), d->displayPixmap);
    } else if (d->imageIsNull && d->autorotate != -1) {
        QRectF area = cell(C::Image);
        const qreal dx = area.width() / 10, dy = area.height() / 10;
        area.adjust(dx, dy, -dx, -dy);
        painter->setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(area);
        painter->drawLine(area.topLeft(), area.bottomRight());
        painter->drawLine(area.topRight(), area.bottomLeft());
    }

    for (int feature = C::Star1; feature <= C::LabelPurple; ++feature) {
        const int id = markPixmap(feature, *d);
        // A pixmap without a drawing or a file is transparent: drawing it would change nothing.
        if (id < 0 || controller->fileName(id).isEmpty())
            continue;
        const QRectF place = cell(feature);
        if (place.isNull())
            continue;
        painter->drawPixmap(truncated(place.topLeft()), controller->getPixmap(id, place.toRect().size()));
    }

    // The name gives up the master-mark cell whenever a mark shows there, the master version's
    // own mark included, so that no mark is drawn over the text.
    QRectF name = cell(C::Name);
    if (markPixmap(C::MasterMark, *d) >= 0)
        name.setRight(name.right() - cell(C::MasterMark).width());
    if (d->namePixmap.isNull()) {
        // The font that drawing on a pixmap starts with.
        QFont font;
        {
            QPixmap probe(10, 10);
            QPainter start(&probe);
            font = start.font();
        }
        // The size steps with the frame's width at one pixel per device pixel; a high-density
        // screen draws it at its ratio, as any text on it.
        const int w = int(frame.width() / ratio - 1);
        font.setPointSizeF(namePointSize(w) * ratio);
        font.setStyleStrategy(QFont::PreferAntialias);
        const QFontMetrics metrics(font);
        const QString text = metrics.elidedText(d->name, Qt::ElideMiddle, int(name.width()));
        const QRect bounds = metrics.boundingRect(text).adjusted(0, 0, 1, 1);
        QPixmap pixmap(bounds.size().expandedTo(QSize(1, 1)));
        pixmap.fill(Qt::transparent);
        QPainter textPainter(&pixmap);
        textPainter.setRenderHints(QPainter::TextAntialiasing | QPainter::Antialiasing);
        textPainter.setFont(font);
        const QPoint origin(-bounds.left(), -bounds.top());
        textPainter.setPen(shadowColour());
        textPainter.drawText(origin + QPoint(1, 1), text);
        textPainter.setPen(Qt::white);
        textPainter.drawText(origin, text);
        textPainter.end();
        d->namePixmap = pixmap;
    }
    const QPointF centre = name.center();
    painter->drawPixmap(QPoint(int(centre.x() - d->namePixmap.width() / 2), int(centre.y() - d->namePixmap.height() / 2)),
                        d->namePixmap);

    if (d->stackCount > 0) {
        const QRectF place = cell(C::StackCount);
        if (d->countPixmap.isNull()) {
            QFont font;
            font.setPointSizeF(10 * ratio);
            font.setStyleStrategy(QFont::PreferAntialias);
            const QString text = QString::number(d->stackCount);
            const QRect bounds = QFontMetrics(font).boundingRect(text).adjusted(-2, 0, 3, 1);
            QPixmap pixmap(bounds.size());
            pixmap.fill(Qt::transparent);
            QPainter countPainter(&pixmap);
            countPainter.setRenderHints(QPainter::TextAntialiasing | QPainter::Antialiasing);
            countPainter.setFont(font);
            countPainter.setPen(Qt::white);
            countPainter.drawText(QPoint(-bounds.left(), 2 - bounds.top()), text);
            countPainter.end();
            d->countPixmap = pixmap;
        }
        painter->drawPixmap(truncated(place.topLeft()), d->countPixmap);
    }
    painter->restore();
}
