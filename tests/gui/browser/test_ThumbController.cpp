#include "FeatureItem.h"
#include "SvgRenderCache.h"
#include "ThumbController.h"
#include "ThumbViewHost.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <array>

#include <gtest/gtest.h>

namespace {

class RecordingItem : public ThumbLayoutClient
{
public:
    void sizeChanged() override { ++changes; }
    int changes = 0;
};

QColor pixelOf(const QPixmap &pixmap, int x, int y)
{
    return QColor::fromRgba(pixmap.toImage().pixel(x, y));
}

} // namespace

TEST(FeatureItem, LayoutLines)
{
    struct Case {
        const char *line;
        int feature, row, column, rowSpan, columnSpan;
        int alignment;
        QSize minimum, maximum, hint;
        double aspect;
        Qt::Orientations expanding;
    };
    const QSize standard(100, 100);
    const Case cases[] = {
        {"18:1:0:4:8:33:96,96:32000,32000:160,160:1:hv", 18, 1, 0, 4, 8, 33, {96, 96}, {32000, 32000}, {160, 160}, 1,
         Qt::Horizontal | Qt::Vertical},
        // Stops after the seventh field: the rest keep their defaults.
        {"12:1:0:1:1:136:14,14", 12, 1, 0, 1, 1, 136, {14, 14}, standard, standard, 0, {}},
        {"4", 4, 0, 0, 1, 1, 0, standard, standard, standard, 0, {}},
        // One and three parts leave the size; bad numbers count as 0.
        {"5:x:2:1:1:0:14:1,2,3:7,y", 5, 0, 2, 1, 1, 0, standard, standard, {7, 0}, 0, {}},
        {"22:1:2:1:1:136:14,14:24,24:24,24:1:h", 22, 1, 2, 1, 1, 136, {14, 14}, {24, 24}, {24, 24}, 1, Qt::Horizontal},
        {"0:3:5:1:1:136:0,65:0,3000:0,65:0:v:extra:fields", 0, 3, 5, 1, 1, 136, {0, 65}, {0, 3000}, {0, 65}, 0,
         Qt::Vertical},
        {"0:0:0:1:1:0:::::H", 0, 0, 0, 1, 1, 0, standard, standard, standard, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        FeatureItem item;
        EXPECT_TRUE(item.parseConfigLine(QString::fromLatin1(c.line)));
        EXPECT_EQ(item.feature(), c.feature);
        EXPECT_EQ(item.row(), c.row);
        EXPECT_EQ(item.column(), c.column);
        EXPECT_EQ(item.rowSpan(), c.rowSpan);
        EXPECT_EQ(item.columnSpan(), c.columnSpan);
        EXPECT_EQ(int(item.cellAlignment()), c.alignment);
        EXPECT_EQ(item.minimumSize(), c.minimum);
        EXPECT_EQ(item.maximumSize(), c.maximum);
        EXPECT_EQ(item.sizeHint(), c.hint);
        EXPECT_EQ(item.aspect(), c.aspect);
        EXPECT_EQ(item.expandingDirections(), c.expanding);
        EXPECT_TRUE(item.isEmpty());
        EXPECT_EQ(item.hasHeightForWidth(), c.aspect != 0);
    }
    FeatureItem wide;
    wide.parseConfigLine(QStringLiteral("1:0:0:1:1:0:1,1:1,1:1,1:2"));
    EXPECT_EQ(wide.heightForWidth(101), 50);
    EXPECT_EQ(ThumbController::loadLayoutData(QStringLiteral("anything")).size(), 17);
}

TEST(ThumbController, LayoutAtEveryWidth)
{
    ThumbController controller(nullptr);
    RecordingItem item;
    controller.registerThumbItem(&item);
    for (int width : {95, 100, 160, 500}) {
        SCOPED_TRACE(width);
        controller.setSize(QSize(width, 1));
        const QRectF frame = controller.getRect(ThumbController::Frame);
        EXPECT_EQ(frame.topLeft(), QPointF(0, 0));
        EXPECT_GE(frame.width(), width);
        EXPECT_GT(frame.height(), 0);
        const QRectF image = controller.getRect(ThumbController::Image);
        // Square once the image is wider than its rows' own height (the size hint of 160 and the
        // spacer of row 3); narrower, the area is taller than wide and the painting bottom-centres
        // the image.
        if (width >= 200) {
            EXPECT_EQ(image.width(), image.height());
        } else {
            EXPECT_GT(image.height(), image.width());
        }
        EXPECT_TRUE(frame.contains(image));
        const QRectF name = controller.getRect(ThumbController::Name);
        // The image spans the columns: as wide as the name row.
        EXPECT_EQ(image.left(), name.left());
        EXPECT_EQ(image.right(), name.right());
        EXPECT_GE(name.top(), image.bottom());
        // The marks of rows 1 and 5 lie on the image and name cells.
        for (int mark : {ThumbController::PickFlag, ThumbController::StackMark, ThumbController::StackCount,
                         ThumbController::SettingsMark})
            EXPECT_TRUE(image.intersects(controller.getRect(mark))) << mark;
        EXPECT_TRUE(name.intersects(controller.getRect(ThumbController::MasterMark)));
        // Stars left to right in the bottom row, below the name.
        for (int star = ThumbController::Star1; star < ThumbController::Star5; ++star) {
            EXPECT_LT(controller.getRect(star).right(), controller.getRect(star + 1).left());
            EXPECT_EQ(controller.getRect(star).top(), controller.getRect(star + 1).top());
        }
        EXPECT_GE(controller.getRect(ThumbController::Star1).top(), name.bottom());
        EXPECT_TRUE(frame.contains(controller.getRect(ThumbController::Label)));
    }
    EXPECT_EQ(item.changes, 4);
    controller.unregisterThumbItem(&item);
    controller.setSize(QSize(200, 1));
    EXPECT_EQ(item.changes, 4);
    for (int none : {11, 13, 24})
        EXPECT_TRUE(controller.getRect(none).isNull()) << none;
    EXPECT_EQ(controller.actions(), (QList<int>{23, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 10, 22}));
}

// A greatest height takes its pixels from the image area alone: the frame is that high, the
// name, the stars and the marks keep their sizes, those below the image move up by what it gave,
// those on its first row stay; the image area keeps 48 pixels at least. At the smallest zoom the
// width stays; a wider zoom is narrowed to where the image area is as wide as a 3:2 picture,
// since a wider cell would only shrink the picture as its rows grow. Without a greatest height,
// or one above the cell's own, the layout is as before.
TEST(ThumbController, AGreatestHeightTakesFromTheImageAreaOnly)
{
    ThumbController controller(nullptr);
    RecordingItem item;
    controller.registerThumbItem(&item);
    controller.setSize(QSize(95, 1));
    std::array<QRectF, ThumbController::FeatureCount> own;
    for (int f = 0; f < ThumbController::FeatureCount; ++f)
        own[size_t(f)] = controller.getRect(f);
    const qreal natural = own[ThumbController::Frame].height();
    EXPECT_EQ(controller.naturalHeight(), int(natural));
    const qreal image = own[ThumbController::Image].height();
    EXPECT_EQ(controller.leastHeight(), int(natural - image + ThumbController::kLeastImageHeight));
    for (int tallest : {int(natural) + 50, int(natural), 141, 100, 60, 1}) {
        SCOPED_TRACE(tallest);
        const int changes = item.changes;
        controller.setTallest(tallest);
        // A bound at or above the cell's own height changes nothing, so nothing is told.
        EXPECT_EQ(item.changes, changes + (tallest < int(natural) ? 1 : 0)) << "the items are told";
        const qreal expected = std::clamp<qreal>(tallest, natural - image + ThumbController::kLeastImageHeight, natural);
        const qreal given = natural - expected;
        EXPECT_EQ(controller.getRect(ThumbController::Frame), QRectF(0, 0, own[ThumbController::Frame].width(), expected));
        EXPECT_EQ(controller.getRect(ThumbController::Image), own[ThumbController::Image].adjusted(0, 0, 0, -given));
        for (int f : {int(ThumbController::Name), int(ThumbController::Star1), int(ThumbController::Star5),
                      int(ThumbController::Label), int(ThumbController::MasterMark)})
            EXPECT_EQ(controller.getRect(f), own[size_t(f)].translated(0, -given)) << f;
        for (int f : {int(ThumbController::PickFlag), int(ThumbController::StackMark), int(ThumbController::SettingsMark)})
            EXPECT_EQ(controller.getRect(f), own[size_t(f)]) << f;
    }
    // Wider zooms under the height of a small window's grid.
    controller.setTallest(141);
    for (int width : {120, 200, 500}) {
        SCOPED_TRACE(width);
        controller.setSize(QSize(width, 1));
        const QRectF frame = controller.getRect(ThumbController::Frame);
        const QRectF area = controller.getRect(ThumbController::Image);
        EXPECT_EQ(frame.height(), 141);
        EXPECT_LE(frame.width(), width);
        EXPECT_LE(area.width(), 1.5 * area.height()) << area.width() << " x " << area.height();
        // Narrowed no more than a few pixels short of the 3:2 area.
        if (frame.width() < width) {
            EXPECT_GT(area.width() + 3, 1.5 * area.height()) << area.width() << " x " << area.height();
        }
        const QRectF name = controller.getRect(ThumbController::Name);
        EXPECT_GE(name.top(), area.bottom());
        EXPECT_TRUE(frame.contains(name));
        EXPECT_TRUE(frame.contains(controller.getRect(ThumbController::Star5)));
        EXPECT_TRUE(frame.contains(controller.getRect(ThumbController::Label)));
    }
    controller.setTallest(0);
    controller.setSize(QSize(500, 1));
    EXPECT_EQ(controller.getRect(ThumbController::Frame).width(), 500);
    EXPECT_EQ(controller.getRect(ThumbController::Frame).height(), controller.naturalHeight());
    controller.unregisterThumbItem(&item);
}

TEST(ThumbController, PixmapsRenderOncePerSize)
{
    QTemporaryDir folder;
    SvgRenderCache::setImagesFolder(folder.path());
    QFile star(folder.filePath(QStringLiteral("star_on.svg")));
    ASSERT_TRUE(star.open(QIODevice::WriteOnly));
    ASSERT_GT(star.write("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                         "<rect width='10' height='10' fill='#00ff00'/></svg>"),
              0);
    star.close();

    ThumbController controller(nullptr);
    const QPixmap first = controller.getPixmap(ThumbController::Star1, QSize(20, 20));
    EXPECT_EQ(controller.renderCount(), 1);
    EXPECT_EQ(pixelOf(first, 10, 10), QColor(0, 255, 0));
    controller.getPixmap(ThumbController::Star1, QSize(20, 20));
    EXPECT_EQ(controller.renderCount(), 1);
    controller.getPixmap(ThumbController::Star1, QSize(32, 32));
    EXPECT_EQ(controller.renderCount(), 2);
    // Both sizes are kept: the five stars' cells round to device sizes a pixel apart, and each
    // item's painting asks for both.
    EXPECT_EQ(first.size(), QSize(20, 20));
    EXPECT_EQ(controller.getPixmap(ThumbController::Star1, QSize(20, 20)).size(), QSize(20, 20));
    EXPECT_EQ(controller.renderCount(), 2);

    for (int none : {13, 16, 18, 22}) {
        const QImage image = controller.getPixmap(none, QSize(12, 12)).toImage();
        EXPECT_EQ(image.size(), QSize(12, 12));
        EXPECT_EQ(qAlpha(image.pixel(6, 6)), 0) << none;
    }
    // Backgrounds: sampled inside and on the outline.
    const QPixmap &plain = controller.getPixmap(ThumbController::Frame, QSize(40, 40));
    EXPECT_EQ(pixelOf(plain, 20, 20), QColor(0x3D, 0x3D, 0x3D));
    const QPixmap &hovered = controller.getPixmap(ThumbController::FrameHovered, QSize(40, 40));
    EXPECT_EQ(pixelOf(hovered, 20, 20), QColor(0x52, 0x52, 0x52));
    const QPixmap &selected = controller.getPixmap(ThumbController::FrameSelected, QSize(40, 40));
    EXPECT_EQ(pixelOf(selected, 20, 20), QColor(0x3D, 0x3D, 0x3D));
    EXPECT_EQ(pixelOf(selected, 20, 0), QColor(0xF6, 0x92, 0x0E));
    EXPECT_EQ(pixelOf(controller.getPixmap(40, QSize(40, 40)), 20, 0), QColor(0xF6, 0x92, 0x0E));
    EXPECT_EQ(pixelOf(controller.getPixmap(35, QSize(40, 40)), 20, 20), QColor(0x52, 0x52, 0x52));
    EXPECT_EQ(pixelOf(controller.getPixmap(30, QSize(40, 40)), 20, 20), QColor(0x3D, 0x3D, 0x3D));
}
