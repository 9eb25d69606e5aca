/*
 * Paints the tree's icons in code instead of loading image files. Each public function passes one
 * drawing routine to makeIcon on its first call and returns the same pointer from then on. The
 * routines work in 16-unit coordinates and know nothing of the pixel size.
 */
#include "FolderTreeIcons.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <functional>

namespace {

using Drawing = std::function<void(QPainter &)>;

// Draws on a 16-unit square, once per size.
QIcon *makeIcon(const Drawing &draw)
{
    // The caller gets ownership; the functions below keep the icon in a static and do not delete
    // it.
    auto *icon = new QIcon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Maps the 16 units onto the pixmap: at 32 pixels the factor is 2, so a corner at 14.5
        // lands on 29.
        painter.scale(size / 16.0, size / 16.0);
        draw(painter);
        // The painter must release the pixmap before the icon takes its copy.
        painter.end();
        icon->addPixmap(pixmap);
    }
    return icon;
}

const QColor kOutline(0x80, 0x60, 0x10);
const QColor kBack(0xe8, 0xb8, 0x30);
const QColor kFront(0xf8, 0xd8, 0x60);

// Fills and outlines a closed polygon; the outline uses whatever pen the caller has set.
void drawShape(QPainter &painter, const QColor &fill, std::initializer_list<QPointF> corners)
{
    painter.setBrush(fill);
    painter.drawPolygon(QPolygonF(corners));
}

void drawClosedFolder(QPainter &painter)
{
    painter.setPen(QPen(kOutline, 0.8));
    // The back with its tab goes first, because the front covers its lower part.
    drawShape(painter, kBack, {{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {14.5, 5}, {14.5, 13.5}, {1.5, 13.5}});
    drawShape(painter, kFront, {{1.5, 6.5}, {14.5, 6.5}, {14.5, 13.5}, {1.5, 13.5}});
}

void drawOpenFolder(QPainter &painter)
{
    painter.setPen(QPen(kOutline, 0.8));
    drawShape(painter, kBack, {{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {13.5, 5}, {13.5, 7}, {1.5, 13.5}});
    drawShape(painter, kFront, {{4, 7.5}, {15.5, 7.5}, {13, 13.5}, {1.5, 13.5}});
}

void drawLockedFolder(QPainter &painter)
{
    drawClosedFolder(painter);
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.0));
    painter.setBrush(Qt::NoBrush);
    // Angles count in sixteenths of a degree, so this is the upper half of the circle. It ends at
    // height 9.5, where the lock's body begins.
    painter.drawArc(QRectF(8.5, 7, 5, 5), 0, 180 * 16);
    painter.setBrush(QColor(0x50, 0x50, 0x50));
    painter.drawRect(QRectF(8, 9.5, 6, 5));
}

void drawPage(QPainter &painter)
{
    painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 0.8));
    drawShape(painter, Qt::white, {{3.5, 1.5}, {9.5, 1.5}, {12.5, 4.5}, {12.5, 14.5}, {3.5, 14.5}});
    painter.drawPolyline(QPolygonF({QPointF(9.5, 1.5), QPointF(9.5, 4.5), QPointF(12.5, 4.5)}));
}

} // namespace

const QIcon *FolderTreeIcons::folderLocked()
{
    // Pixmaps need a running GUI application, so the first call must come after it is created.
    static const QIcon *const s_icon = makeIcon(drawLockedFolder);
    return s_icon;
}

const QIcon *FolderTreeIcons::folderClosed()
{
    static const QIcon *const s_icon = makeIcon(drawClosedFolder);
    return s_icon;
}

const QIcon *FolderTreeIcons::folderOpen()
{
    static const QIcon *const s_icon = makeIcon(drawOpenFolder);
    return s_icon;
}

const QIcon *FolderTreeIcons::fileNormal()
{
    static const QIcon *const s_icon = makeIcon(drawPage);
    return s_icon;
}
