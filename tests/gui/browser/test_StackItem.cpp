// The stack outline: its corner points and rounded corners beside a Python model, its members,
// the mouse (a press on a member is the member's, one on the margin opens or closes the stack),
// the hover pen and the context menu.

#include "ThumbGridTestSupport.h"
#include "ThumbItemTestSupport.h"

#include "Screenshot.h"
#include "StackItem.h"

#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainterPath>
#include <QStandardPaths>

#include <cmath>

using namespace thumbitemtest;

namespace {

// Thumbnails 100 x 120 on a grid of four columns, 110 apart, rows 130 apart.
QRectF cellRect(int column, int row)
{
    return QRectF(column * 110, row * 130, 100, 120);
}

struct OutlineCase
{
    const char *name;
    QList<QRectF> members; // in outline order
    bool expanded;
};

// One corner as drawn: where it starts, its control point and where it ends, rounded to 1/1000.
using Corner = std::array<double, 6>;

double rounded(double value)
{
    return std::round(value * 1000) / 1000;
}

// The corners of the outline: each quadratic curve is stored as a cubic one whose first control
// point lies two thirds of the way from the start to the quadratic's control point.
QList<Corner> cornersOf(const QPainterPath &path)
{
    QList<Corner> corners;
    for (int i = 1; i + 2 < path.elementCount(); ++i) {
        if (path.elementAt(i).type != QPainterPath::CurveToElement)
            continue;
        const QPointF start = path.elementAt(i - 1);
        const QPointF first = path.elementAt(i);
        const QPointF end = path.elementAt(i + 2);
        const QPointF control = start + (first - start) * 1.5;
        corners.append(Corner{rounded(start.x()), rounded(start.y()), rounded(control.x()), rounded(control.y()),
                              rounded(end.x()), rounded(end.y())});
    }
    return corners;
}

struct ModelOutline
{
    QPointF pos;
    QList<Corner> corners;
};

// The model's outlines of the cases, from one run of Python.
QList<ModelOutline> model(const QList<OutlineCase> &cases)
{
    QJsonArray input;
    for (const OutlineCase &one : cases) {
        QJsonArray members;
        for (const QRectF &rect : one.members)
            members.append(QJsonArray{rect.x(), rect.y(), rect.width(), rect.height()});
        input.append(QJsonObject{{"members", members}, {"expanded", one.expanded}});
    }
    QList<ModelOutline> outlines;
    for (const QJsonValue &value : runModel("stack_outline_model.py", input)) {
        const QJsonObject object = value.toObject();
        ModelOutline outline;
        outline.pos = QPointF(object["pos"][0].toDouble(), object["pos"][1].toDouble());
        for (const QJsonValue &corner : object["corners"].toArray()) {
            Corner made;
            for (int i = 0; i < 6; ++i)
                made[i] = rounded(corner[i].toDouble());
            outline.corners.append(made);
        }
        outlines.append(outline);
    }
    return outlines;
}

class StackItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            GTEST_SKIP() << "python3 is not installed";
    }
    // Members 1, 2, ... in the cells given, fed to a new outline.
    StackItem *stackOver(const QList<QRectF> &cells, bool expanded)
    {
        auto *stack = new StackItem(&view, DbID(1, 7));
        scene.addItem(stack);
        if (expanded)
            stack->toggleExpanded();
        for (int i = 0; i < cells.size(); ++i) {
            view.rects[HID(1, i + 1)] = cells[i];
            stack->addHID(HID(1, i + 1));
        }
        view.calls.clear();
        return stack;
    }

    RecordingView view;
    QGraphicsScene scene;
};

// The outline's colour where its top edge crosses x = 0 (item coordinates), painted four times
// larger on black, so that both pens cover whole pixels there.
QColor topEdgeColour(StackItem &stack, double top)
{
    const QRectF bounds = stack.boundingRect().adjusted(-5, -5, 5, 5);
    QImage image((bounds.size() * 4).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.scale(4, 4);
    painter.translate(-bounds.topLeft());
    stack.paint(&painter, nullptr, nullptr);
    painter.end();
    return QColor::fromRgb(image.pixel(int((0 - bounds.left()) * 4), int((top - bounds.top()) * 4)));
}

} // namespace

TEST_F(StackItemTest, OutlinesFollowTheModel)
{
    const QList<OutlineCase> cases = {
        {"one member", {cellRect(1, 0)}, true},
        {"collapsed, three members", {cellRect(0, 0), cellRect(1, 0), cellRect(2, 0)}, false},
        {"expanded on one row", {cellRect(0, 0), cellRect(1, 0), cellRect(2, 0)}, true},
        {"expanded over two rows", {cellRect(2, 0), cellRect(3, 0), cellRect(0, 1), cellRect(1, 1)}, true},
        {"expanded over two rows, one member on the second",
         {cellRect(1, 1), cellRect(2, 1), cellRect(3, 1), cellRect(0, 2)},
         true},
    };
    const QList<ModelOutline> expected = model(cases);
    ASSERT_EQ(expected.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        StackItem *stack = stackOver(cases[i].members, cases[i].expanded);
        EXPECT_EQ(stack->pos(), expected[i].pos);
        EXPECT_EQ(cornersOf(stack->outline()), expected[i].corners);
        // Closed: the last line returns to where the first corner started.
        const QPainterPath &path = stack->outline();
        EXPECT_EQ(QPointF(path.elementAt(path.elementCount() - 1)), QPointF(path.elementAt(0)));
        EXPECT_EQ(stack->boundingRect(), path.boundingRect());
        EXPECT_EQ(stack->shape(), path);
        EXPECT_EQ(stack->zValue(), -1);
        delete stack;
    }
}

TEST_F(StackItemTest, Members)
{
    view.rects = {{HID(1, 1), cellRect(0, 0)}, {HID(1, 2), cellRect(1, 0)}, {HID(1, 3), cellRect(2, 0)}};
    StackItem stack(&view, DbID(1, 7));
    stack.setHids({HID(1, 1), HID(1, 2), HID(1, 3)});
    EXPECT_EQ(stack.hids(), (QList<HID>{HID(1, 3), HID(1, 2), HID(1, 1)}));
    // Collapsed, the outline goes round the first member, now the last given.
    const QRectF around = cellRect(2, 0).adjusted(-2, -2, 2, 2);
    EXPECT_EQ(stack.mapRectToScene(stack.boundingRect()), around);

    // A member added again stays once, but the outline is made again from the view.
    view.rects[HID(1, 3)] = cellRect(3, 1);
    stack.addHID(HID(1, 3));
    EXPECT_EQ(stack.hids().size(), 3);
    EXPECT_EQ(stack.mapRectToScene(stack.boundingRect()), cellRect(3, 1).adjusted(-2, -2, 2, 2));

    stack.removeHID(HID(1, 2));
    EXPECT_EQ(stack.hids(), (QList<HID>{HID(1, 3), HID(1, 1)}));

    const QPainterPath before = stack.outline();
    stack.clearHIDs();
    EXPECT_TRUE(stack.hids().isEmpty());
    EXPECT_EQ(stack.outline(), before);
}

TEST_F(StackItemTest, PressesOnMembersAndOnTheMargin)
{
    ThumbController controller(&view);
    controller.setSize(QSize(100, 120));
    auto *member = new ThumbItem(&controller, HID(1, 1));
    scene.addItem(member);
    member->setPos(0, 0);
    StackItem *stack = stackOver({member->sceneBoundingRect()}, false);
    member->setStackItem(stack);

    // On the thumbnail: the thumbnail's click, the stack untouched.
    click(scene, member->sceneBoundingRect().center());
    EXPECT_EQ(view.calls, QStringList{QStringLiteral("activate 1")});
    EXPECT_FALSE(stack->isExpanded());

    // Between the thumbnail's edge and the outline: the stack opens on the release.
    view.calls.clear();
    const QPointF margin = member->sceneBoundingRect().topLeft() + QPointF(30, -1);
    sendMouse(scene, QEvent::GraphicsSceneMousePress, margin);
    EXPECT_TRUE(view.calls.isEmpty());
    sendMouse(scene, QEvent::GraphicsSceneMouseRelease, margin, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(view.calls, QStringList{QStringLiteral("toggle 7")});
    EXPECT_TRUE(stack->isExpanded());

    // The right button is not the outline's.
    view.calls.clear();
    click(scene, margin, Qt::RightButton);
    EXPECT_TRUE(view.calls.isEmpty());
    // The thumbnail goes before the layout it uses.
    delete member;
}

TEST_F(StackItemTest, HoverPen)
{
    StackItem *stack = stackOver({cellRect(0, 0)}, false);
    const double top = cellRect(0, 0).top() - 2 - stack->pos().y();
    EXPECT_EQ(topEdgeColour(*stack, top), QColor(0x80, 0x80, 0x80));
    stack->setHover(true);
    EXPECT_TRUE(stack->isMemberHovered());
    EXPECT_EQ(topEdgeColour(*stack, top), QColor(Qt::white));
    // The white pen is one pixel wide: two pixels (here eight) above the edge are black again.
    stack->setHover(false);
    EXPECT_EQ(topEdgeColour(*stack, top), QColor(0x80, 0x80, 0x80));

    // The outline's own hover, from the scene.
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, stack->mapToScene(QPointF(0, top + 1)), Qt::NoButton,
              Qt::NoButton);
    EXPECT_TRUE(stack->isHovered());
    EXPECT_EQ(topEdgeColour(*stack, top), QColor(Qt::white));
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, QPointF(-500, -500), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(stack->isHovered());
}

TEST_F(StackItemTest, ContextMenu)
{
    StackItem *stack = stackOver({cellRect(0, 0), cellRect(1, 0)}, false);
    const QPointF margin = cellRect(0, 0).topLeft() + QPointF(30, -1);

    contextMenuAt(scene, margin);
    EXPECT_EQ(view.menuTexts, QStringList{QStringLiteral("Expand")});
    EXPECT_FALSE(stack->isExpanded()) << "closing the menu chooses nothing";

    view.choose = QStringLiteral("Expand");
    contextMenuAt(scene, margin);
    EXPECT_TRUE(stack->isExpanded());
    EXPECT_EQ(view.calls, (QStringList{QStringLiteral("menu"), QStringLiteral("menu"), QStringLiteral("toggle 7")}));

    view.choose = QStringLiteral("Close");
    contextMenuAt(scene, margin);
    EXPECT_EQ(view.menuTexts, QStringList{QStringLiteral("Close")});
    EXPECT_FALSE(stack->isExpanded());
}

using StackScreenshot = CorpusGridTest;

// An open stack over two rows of a grid of four, the pointer on a member of its second row.
TEST_F(StackScreenshot, AnOpenStackOverTwoRows)
{
    const char *files[] = {"Canon_EOS_RP__MG_0635.JPG",     "Sony_A6400_DSC00007.JPG",
                           "Apple_iPhone_13_Pro_IMG_8568.JPG", "Nikon_D90_DSC_0011.JPG",
                           "Canon_EOS5D-MIII__K6A7946.JPG",  "Pentax_ist_DL_IMGP6668.JPG",
                           "Nikon_D3100_DSC_0008.JPG",       "Olympus_C-5050_PB180005.JPG"};
    const int columns = 4;
    const qreal gap = 12;
    RecordingView view;
    ThumbController controller(&view);
    controller.setSize(QSize(180, 1));
    const QSizeF frame = controller.getRect(ThumbController::Frame).size();
    QGraphicsScene scene;
    scene.setBackgroundBrush(QColor(0x26, 0x26, 0x26));
    auto *stack = new StackItem(&view, DbID(1, 50));
    scene.addItem(stack);
    stack->toggleExpanded();
    QList<ThumbItem *> items;
    for (int index = 0; index < 8; ++index) {
        auto *item = new ThumbItem(&controller, HID(1, quint64(index + 1)));
        scene.addItem(item);
        item->setPos(gap + (index % columns) * (frame.width() + gap), gap + (index / columns) * (frame.height() + gap));
        item->setImage(picture(files[index]));
        item->setFilename(QString::fromLatin1(files[index]));
        item->setSettings(QStringLiteral("autorotate"), 0);
        item->setSettings(QStringLiteral("rating"), index % 6);
        item->setSettings(QStringLiteral("tag"), 0);
        item->setSettings(QStringLiteral("label"), 0);
        item->setMasterVersionHid(item->hid(), true);
        view.rects[item->hid()] = item->sceneBoundingRect();
        // Members: the last two of the first row and the first three of the second.
        if (index >= 2 && index <= 6) {
            stack->addHID(item->hid());
            item->setStackItem(stack);
        }
        items << item;
    }
    items[2]->setStackCount(5);
    items[2]->setSelected(true);
    const int rows = 2;
    QGraphicsView graphics(&scene);
    graphics.setFrameShape(QFrame::NoFrame);
    graphics.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    graphics.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    graphics.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QSize size(int(gap + columns * (frame.width() + gap)), int(gap + rows * (frame.height() + gap)));
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    graphics.resize(size);
    graphics.show();
    // The pointer comes to rest on the second row's first member.
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, items[4]->sceneBoundingRect().center(), Qt::NoButton,
              Qt::NoButton);
    EXPECT_TRUE(items[4]->isHovered());
    EXPECT_TRUE(stack->isMemberHovered());
    const QString path = lumoratest::saveScreenshot(&graphics, QStringLiteral("stack_open_two_rows"));
    EXPECT_FALSE(path.isEmpty());
    for (QGraphicsItem *item : scene.items())
        delete item;
}
