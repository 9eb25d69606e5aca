// How a thumbnail answers the mouse: hover feedback and the image pixel under the pointer, clicks
// on its small features, selection by click, opening by double click, dragging the selection out
// of the view, and its context menu. The item only decides where a click landed and what is
// dragged; the view carries the clicks out as undoable commands.

#include "ThumbItem.h"

#include "Commander.h"
#include "DbManager.h"
#include "SelectionMime.h"
#include "StackItem.h"
#include "ThumbController.h"
#include "ThumbItemPrivate.h"
#include "ThumbViewHost.h"
#include "TileStack.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetrics>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>

#include <memory>

namespace {

// The main window's "Quick Import of Selected Files" and "Import Selected Files...".
constexpr int kQuickImportAction = 56;
constexpr int kImportAction = 55;

// How far the pointer sits from the picture's corner in a dragged picture.
constexpr int kDragHotSpot = -12;
// The dragged picture lets the view show through.
constexpr int kDragAlpha = 192;

int visibleCount(const SelectionList *selection)
{
    return selection ? int(selection->visible().size()) : 0;
}

// The image pixel under a point of the picture rectangle, for the orientation; integer arithmetic
// truncating toward zero, as the viewer counts pixels.
QPoint imagePixel(int orientation, const QRect &picture, const QPointF &position, QSize imageSize)
{
    const qint64 w = imageSize.width();
    const qint64 h = imageSize.height();
    const qint64 dx = qint64(position.x() - picture.left());
    const qint64 dy = qint64(position.y() - picture.top());
    const qint64 rw = picture.width();
    const qint64 rh = picture.height();
    switch (orientation) {
    case 1:
        return QPoint(int(w - dy * w / rh), int(dx * h / rw));
    case 2:
        return QPoint(int(w - dx * w / rw), int(h - dy * h / rh));
    case 3:
        return QPoint(int(dy * w / rh), int(h - dx * h / rw));
    default:
        return QPoint(int(dx * w / rw), int(dy * h / rh));
    }
}

// The count of dragged pictures in a badge at the bottom right of the picture.
void drawCountBadge(QPixmap &picture, int count, QFont font)
{
    font.setPixelSize(std::max(1, picture.width() / 6));
    const QString text = QString::number(count);
    QRect box = QFontMetrics(font).boundingRect(text);
    box.moveTo(picture.width() - box.width() - 4, picture.height() - box.height() - 4);
    QPainter painter(&picture);
    painter.setFont(font);
    box.adjust(-2, -2, 2, 2);
    painter.fillRect(box, Qt::lightGray);
    box.adjust(1, 1, -1, -1);
    painter.fillRect(box, Qt::black);
    box.adjust(1, 1, -1, -1);
    painter.fillRect(box, Qt::darkGray);
    painter.setPen(Qt::black);
    painter.drawText(box.translated(1, 0), 0, text);
    painter.setPen(Qt::white);
    painter.drawText(box, 0, text);
}

// The picture at a fixed alpha: its pixels' own alpha scaled, so a transparent edge stays so.
QPixmap translucent(const QPixmap &picture)
{
    if (picture.isNull())
        return picture;
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(image.rect(), QColor(0, 0, 0, kDragAlpha));
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

void ThumbItem::setHovered(bool hovered)
{
    d->hovered = hovered;
    if (d->stackItem)
        d->stackItem->setHover(hovered);
    update();
}

void ThumbItem::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    setHovered(true);
}

void ThumbItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    setHovered(false);
}

void ThumbItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const QRectF area = d->controller->getRect(ThumbController::Image);
    if (!area.contains(event->pos()) || !d->version)
        return;
    AutoUser user;
    if (d->version->waitBlock(user) != 0)
        return;
    const AssetPtr<TileStack> stack = d->version->tileStack(0);
    if (!stack)
        return;
    const QSize size = stack->size();
    // The picture as drawn, worked out in item coordinates: the display pixmap is in device
    // pixels and its size says nothing here at a zoom or on a dense screen.
    const QRect picture = Private::pictureRect(area, d->image.size(), d->autorotate);
    if (picture.width() <= 0 || picture.height() <= 0)
        return;
    Commander::the()->sendMouseHover(d->version->getID(), imagePixel(d->autorotate, picture, event->pos(), size));
}

void ThumbItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    d->featureClicked = false;
    ThumbViewHost *view = d->controller->view();
    if (event->button() != Qt::RightButton && view) {
        // Cells may overlap; the last one in the layout's order decides.
        for (int feature : d->controller->actions()) {
            if (d->controller->getRect(feature).contains(event->pos()))
                d->featureClicked = view->thumbFeatureSelected(d->hid, feature, event);
        }
    }
    if (event->button() == Qt::LeftButton)
        d->pressPosition = event->pos();
    d->dragStarted = false;
    event->accept();
}

void ThumbItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    d->doubleClicked = false;
    if (event->button() == Qt::LeftButton) {
        bool onFeature = false;
        for (int feature : d->controller->actions())
            onFeature = onFeature || d->controller->getRect(feature).contains(event->pos());
        d->doubleClicked = !onFeature;
    }
    // Taken, so that the release that follows comes here.
    event->accept();
}

void ThumbItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    ThumbViewHost *view = d->controller->view();
    bool openImage = false;
    if (event->button() != Qt::RightButton) {
        if (!d->featureClicked && !d->dragStarted && view) {
            view->activateThumb(d->hid, event->modifiers());
            openImage = d->doubleClicked && visibleCount(view->selected()) > 0;
        }
        event->accept();
    }
    d->featureClicked = false;
    d->doubleClicked = false;
    d->dragStarted = false;
    if (openImage)
        view->setImageOnlyMode();
}

void ThumbItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    if ((event->pos() - d->pressPosition).toPoint().manhattanLength() < QApplication::startDragDistance())
        return;
    d->dragStarted = true;
    startDrag();
}

void ThumbItem::startDrag()
{
    ThumbViewHost *view = d->controller->view();
    if (!view)
        return;
    const SelectionList *selection = view->selected();
    std::unique_ptr<SelectionMime> mime;
    if (selection && selection->hidSelected(d->hid) && !selection->visible().isEmpty()) {
        mime = std::make_unique<SelectionMime>(*selection);
    } else {
        // An unselected thumbnail is dragged alone. So is a selected one while nothing of the
        // selection is shown: it is marked visible all the same, since the drag carries only
        // visible records and would otherwise carry nothing.
        SelectionList alone;
        SelectionRecord record(d->hid, DbID(), d->version ? d->version->getID() : DbID());
        record.setFlag(SelectionRecord::Visible, true);
        alone.beginChange();
        alone.addItem(record);
        alone.endChange();
        mime = std::make_unique<SelectionMime>(alone);
    }
    // The picture without its outline.
    QPixmap picture;
    if (!d->displayPixmap.isNull())
        picture = d->displayPixmap.copy(d->displayPixmap.rect().adjusted(1, 1, -1, -1));
    // The badge counts what is dragged, so a thumbnail dragged alone never shows the selection's
    // count.
    const int dragged = int(mime->selectionList().selected().size());
    if (dragged > 1 && !picture.isNull())
        drawCountBadge(picture, dragged, view->windowFont());

    QPointer<QDrag> drag = new QDrag(view->dragSource());
    drag->setPixmap(translucent(picture));
    drag->setHotSpot(QPoint(kDragHotSpot, kDragHotSpot));
    drag->setMimeData(mime.release());
    view->runDrag(*drag);
    if (drag)
        drag->deleteLater();
}

void ThumbItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    ThumbViewHost *view = d->controller->view();
    if (!view)
        return;
    QMenu menu;
    // The item under the mouse becomes the selection as by a plain click, unless the press
    // before was a handled feature click; a right click on a selected one keeps the selection, as
    // Qt's item views do, so that the menu acts on all of it.
    const bool inSelection = view->selected() && view->selected()->hidSelected(d->hid);
    if (!d->featureClicked && !inSelection)
        view->activateThumb(d->hid, Qt::NoModifier);
    d->featureClicked = false;
    setupMenu(menu);
    view->runMenu(menu, event->screenPos());
}

void ThumbItem::setupMenu(QMenu &menu)
{
    ThumbViewHost *view = d->controller->view();
    if (!view)
        return;
    if (d->version)
        view->setMenuTarget(d->hid, d->version->getID());
    view->setupVItemMenu(menu);
    view->setupMenu(menu);
    const DbIndex temporary = DbManager::tmpDb();
    if (temporary != 0 && d->hid.database() == temporary) {
        menu.addSeparator();
        for (int number : {kQuickImportAction, kImportAction}) {
            if (QAction *action = view->action(number))
                menu.addAction(action);
        }
    }
}
