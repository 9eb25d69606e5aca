// The thumbnail's painting, checked by sampled pixels at world scale 1 and 2 and on an image of
// device pixel ratio 2: the background by state, the marks by state (each mark image a flat colour
// of its own), the image's size, place and turn, the missing-image cross, the name's width.

#include "ThumbGridTestSupport.h"
#include "ThumbItemTestSupport.h"

#include "Screenshot.h"

#include <QGraphicsView>

#include <functional>

using namespace thumbitemtest;

namespace {

// Where a case expects one of these greys in a mark's cell, it means that no mark is drawn there
// and the background shows through.
const QColor kFrame(0x3D, 0x3D, 0x3D);
const QColor kHoveredFrame(0x52, 0x52, 0x52);

QColor mark(const char *file)
{
    return markColours().value(QLatin1String(file));
}

// Members are destroyed in reverse order: the scene goes first and takes its items along, while
// the controller they point to is still alive. Keep the scene declared after the controller, the
// view and the marks.
class ThumbPaintingTest : public ::testing::Test
{
protected:
    // Only the width matters here: the heights of the cells follow from it, so 1 will do for the
    // height. The item already exists by now, as member initialisers run before SetUp().
    void SetUp() override { controller.setSize(QSize(160, 1)); }

    void hover(bool on)
    {
        // The event goes straight to the item through the scene, so no view or mouse is needed.
        // The item must already be in this scene, as sendEvent() refuses an item of another one.
        QGraphicsSceneHoverEvent event(on ? QEvent::GraphicsSceneHoverEnter : QEvent::GraphicsSceneHoverLeave);
        scene.sendEvent(item, &event);
    }
    // Where the feature's cell centre lands at the scale.
    QPointF centre(int feature, qreal scale) const { return controller.getRect(feature).center() * scale; }

    FlatMarks marks;
    RecordingView view;
    ThumbController controller{&view};
    QGraphicsScene scene;
    // This initialiser uses both the controller and the scene, so it has to stay below them. The
    // scene owns the item; the pointer only gives the tests access to it.
    ThumbItem *item = [this] {
        auto *made = new ThumbItem(&controller, HID(1, 7));
        scene.addItem(made);
        return made;
    }();
};

// The two factors multiply: a point at x = 10 in the item lands at device pixel 20 with world 2
// and ratio 1, and also with world 1 and ratio 2.
struct Scale {
    qreal world;
    qreal ratio;
};
// The last two pairs sample the same device pixels but reach them by different factors, so
// painting that ignored either the transform or the image's ratio would fail one of them.
const Scale kScales[] = {{1, 1}, {2, 1}, {1, 2}};

std::string describe(const Scale &scale)
{
    return "world " + std::to_string(scale.world) + ", ratio " + std::to_string(scale.ratio);
}

} // namespace

// Each case runs at each scale on a new item: its state is set, a hover event is sent, the item is
// painted, and the listed cells are sampled at the centre and near the far corner.
TEST_F(ThumbPaintingTest, MarksByState)
{
    using C = ThumbController;
    struct Case {
        const char *what;
        std::function<void(ThumbItem &)> set;
        bool hovered;
        std::vector<std::pair<int, QColor>> expected; // feature cell, colour at its centre
    };
    // Unset and unknown values differ under the pointer: tag 0 offers the pick mark while tag -1
    // leaves the bare hovered background, yet rating -1 still shows the stars as off. Of the
    // master states, only the master version of a reference has no mark at all.
    const Case cases[] = {
        {"rating 3", [](ThumbItem &i) { i.setSettings(QStringLiteral("rating"), 3); }, false,
         {{C::Star1, mark("star_on.svg")}, {C::Star3, mark("star_on.svg")}, {C::Star4, kFrame}, {C::Star5, kFrame}}},
        {"rating 3 hovered", [](ThumbItem &i) { i.setSettings(QStringLiteral("rating"), 3); }, true,
         {{C::Star3, mark("star_on.svg")}, {C::Star4, mark("star_off.svg")}, {C::Star5, mark("star_off.svg")}}},
        {"rating unknown hovered", [](ThumbItem &i) { i.setSettings(QStringLiteral("rating"), -1); }, true,
         {{C::Star1, mark("star_off.svg")}, {C::Star5, mark("star_off.svg")}}},
        {"tag 0", [](ThumbItem &i) { i.setSettings(QStringLiteral("tag"), 0); }, false, {{C::PickFlag, kFrame}}},
        {"tag 0 hovered", [](ThumbItem &i) { i.setSettings(QStringLiteral("tag"), 0); }, true,
         {{C::PickFlag, mark("pick.svg")}}},
        {"tag unknown hovered", [](ThumbItem &i) { i.setSettings(QStringLiteral("tag"), -1); }, true,
         {{C::PickFlag, kHoveredFrame}}},
        {"picked", [](ThumbItem &i) { i.setSettings(QStringLiteral("tag"), 1); }, false,
         {{C::PickFlag, mark("pick-on.svg")}}},
        {"rejected", [](ThumbItem &i) { i.setSettings(QStringLiteral("tag"), 2); }, false,
         {{C::PickFlag, mark("pick-reject.svg")}}},
        {"label 2 selected",
         [](ThumbItem &i) {
             i.setSettings(QStringLiteral("label"), 2);
             i.setSelected(true);
         },
         true, {{C::Label, mark("action-yellow.svg")}}},
        {"no label", [](ThumbItem &) {}, false, {{C::Label, kFrame}}},
        {"no label hovered", [](ThumbItem &) {}, true, {{C::Label, mark("action-nolabel.svg")}}},
        {"edited and cropped",
         [](ThumbItem &i) {
             // Both flags together select one combined mark in the same cell; the two cases after
             // this one check that each flag alone has a mark of its own.
             i.setSettings(QStringLiteral("hasSettings"), 1);
             i.setSettings(QStringLiteral("cropon"), 1);
         },
         false, {{C::SettingsMark, mark("setting-cp.svg")}}},
        {"edited", [](ThumbItem &i) { i.setSettings(QStringLiteral("hasSettings"), 1); }, false,
         {{C::SettingsMark, mark("setting-p.svg")}}},
        {"cropped", [](ThumbItem &i) { i.setSettings(QStringLiteral("cropon"), 1); }, false,
         {{C::SettingsMark, mark("setting-c.svg")}}},
        {"stack of 3", [](ThumbItem &i) { i.setStackCount(3); }, false, {{C::StackMark, mark("stack-show.svg")}}},
        {"another version", [](ThumbItem &) {}, false, {{C::MasterMark, mark("master-ref.svg")}}},
        {"the master version", [](ThumbItem &i) { i.setMasterVersionHid(i.hid(), false); }, false,
         {{C::MasterMark, mark("master.svg")}}},
        {"the master version of a reference", [](ThumbItem &i) { i.setMasterVersionHid(i.hid(), true); }, false,
         {{C::MasterMark, kFrame}}},
    };
    for (const Scale &scale : kScales) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what + (", " + describe(scale)));
            // A new item keeps the state of one case out of the next. The cases that set nothing,
            // such as "no label" after "label 2 selected", rely on the starting values. Deleting a
            // graphics item also takes it out of its scene.
            delete item;
            item = new ThumbItem(&controller, HID(1, 7));
            scene.addItem(item);
            c.set(*item);
            hover(c.hovered);
            const QImage image = paintItem(*item, scale.world, scale.ratio);
            // The controller's rectangles are in item units and the painted image is sampled in
            // device pixels, so each position is multiplied by this product.
            const qreal device = scale.world * scale.ratio;
            for (const auto &[feature, colour] : c.expected)
                EXPECT_EQ(pixelAt(image, centre(feature, device)), colour) << feature;
            // Every pixmap is made at the cell's device size: its far corner is covered too.
            for (const auto &[feature, colour] : c.expected) {
                // At a factor of 2, a pixmap made at the unscaled size and drawn unstretched would
                // cover only the top-left quarter of the cell. The inset of 2 device pixels keeps
                // the sample off the cell's edge, where bottomRight() lies.
                const QRectF cell = controller.getRect(feature);
                EXPECT_EQ(pixelAt(image, cell.bottomRight() * device - QPointF(2, 2)), colour) << feature;
            }
        }
    }
}

// One item serves all cases here, which works because each case sets label, selection and hover
// anew.
TEST_F(ThumbPaintingTest, Backgrounds)
{
    struct Case {
        int label;
        bool hovered, selected;
        QColor inside, edge;
    };
    const QColor orange(0xF6, 0x92, 0x0E);
    // Selection wins over hover: the third case is hovered but expects the plain inside, with the
    // orange edge. Labels -1 and 9 match no label and must look like label 0.
    const Case cases[] = {
        {0, false, false, kFrame, kFrame},
        {0, true, false, kHoveredFrame, kHoveredFrame},
        {0, true, true, kFrame, orange},
        {2, false, true, kFrame, orange},
        {-1, true, false, kHoveredFrame, kHoveredFrame},
        {9, false, false, kFrame, kFrame},
    };
    for (const Scale &scale : kScales) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "label " << c.label << " hovered " << c.hovered << " selected "
                                            << c.selected << ", " << describe(scale));
            item->setSettings(QStringLiteral("label"), c.label);
            item->setSelected(c.selected);
            hover(c.hovered);
            const QImage image = paintItem(*item, scale.world, scale.ratio);
            const qreal device = scale.world * scale.ratio;
            const QRectF frame = controller.getRect(ThumbController::Frame);
            // Halfway between the last star and the label there is only background, even when
            // hovering brings up the marks on both sides. With a star ending at 90 and a label
            // starting at 100, the sample is taken at 95.
            const QPointF between((controller.getRect(ThumbController::Star5).right() +
                                   controller.getRect(ThumbController::Label).left()) / 2,
                                  controller.getRect(ThumbController::Star5).center().y());
            EXPECT_EQ(pixelAt(image, between * device), c.inside);
            // The edge is sampled in the very first row of the image, at the middle of the frame's
            // width, so the y of 0 needs no scaling.
            EXPECT_EQ(pixelAt(image, QPointF(frame.center().x() * device, 0)), c.edge);
        }
    }
}

// Label 2 and selected: the selected background of that label (id 40) and the yellow label (id
// 25), each asked for at the device size of its cell; asking again at that size renders nothing.
TEST_F(ThumbPaintingTest, PixmapsAskedAtTheDeviceSize)
{
    item->setSettings(QStringLiteral("label"), 2);
    item->setSelected(true);
    for (const Scale &scale : kScales) {
        SCOPED_TRACE(describe(scale));
        const qreal device = scale.world * scale.ratio;
        paintItem(*item, scale.world, scale.ratio);
        // Read after the painting, so that the calls below leave the count unchanged only if the
        // painting had already asked for the same id at exactly the same size.
        const int renders = controller.renderCount();
        // Scaling comes before rounding. A cell starting at 0 and 10.4 wide becomes 20.8 and then
        // 21 pixels at a factor of 2, while rounding first would give 20 and miss the pixmap made
        // by the painting.
        const auto deviceSize = [&](int feature) {
            return QTransform::fromScale(device, device).mapRect(controller.getRect(feature)).toRect().size();
        };
        EXPECT_EQ(controller.getPixmap(40, deviceSize(ThumbController::Frame)).size(),
                  deviceSize(ThumbController::Frame));
        EXPECT_EQ(controller.getPixmap(25, deviceSize(ThumbController::Label)).size(),
                  deviceSize(ThumbController::Label));
        EXPECT_EQ(controller.renderCount(), renders) << "both were made by the painting";
        // The size checks alone would pass for any image, so a pixel near the corner confirms that
        // id 25 is the yellow label.
        EXPECT_EQ(controller.getPixmap(25, deviceSize(ThumbController::Label)).toImage().pixel(3, 3),
                  mark("action-yellow.svg").rgb());
    }
}

// Orientation -1 stands for one that is not known yet: neither the picture nor the missing-image
// cross may be drawn until it is set, so the centre keeps the background colour.
TEST_F(ThumbPaintingTest, NoOrientationDrawsNoImage)
{
    QImage red(300, 200, QImage::Format_RGB32);
    red.fill(Qt::red);
    struct Case {
        QImage image;
        int orientation;
        QColor centre;
    };
    const Case cases[] = {
        {red, -1, kFrame},
        {red, 0, Qt::red},
        {QImage(), -1, kFrame},
        {QImage(), 0, Qt::white}, // the cross's diagonals meet in the middle
    };
    for (const Scale &scale : kScales) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "null " << c.image.isNull() << " orientation " << c.orientation << ", "
                                            << describe(scale));
            // The item is shared by the cases, so a null image here has to take away the red
            // picture set by an earlier one.
            item->setImage(c.image);
            item->setSettings(QStringLiteral("autorotate"), c.orientation);
            const QImage image = paintItem(*item, scale.world, scale.ratio);
            EXPECT_EQ(pixelAt(image, centre(ThumbController::Image, scale.world * scale.ratio)), c.centre);
        }
    }
}

// A landscape picture turned a quarter: fitted to the area's height, bottom-centred inside its
// frame, and its top-left corner at the bottom left.
TEST_F(ThumbPaintingTest, TurnedImageFitsBottomCentred)
{
    // Looks for a width whose image area is exactly 160 high, so that the sizes below are whole,
    // known numbers. The first check still sees the width from SetUp(); only then does the search
    // go on from 101.
    int width = 100;
    while (width < 400 && controller.getRect(ThumbController::Image).height() != 160)
        controller.setSize(QSize(++width, 1));
    // The loop also ends at 400 without a match, and the test must not go on then, since the
    // expected sizes rest on this height.
    ASSERT_EQ(controller.getRect(ThumbController::Image).height(), 160);
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // Only the top-left quarter of the picture, 150 x 100, is red. It shows which way the picture
    // was turned, which a single colour could not.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    item->setImage(picture);
    item->setSettings(QStringLiteral("autorotate"), 1);
    for (const Scale &scale : kScales) {
        SCOPED_TRACE(describe(scale));
        const qreal device = scale.world * scale.ratio;
        const QImage image = paintItem(*item, scale.world, scale.ratio);
        const QRectF area(controller.getRect(ThumbController::Image).topLeft() * device,
                          controller.getRect(ThumbController::Image).size() * device);
        // The turned picture is 200 x 300: 107 x 160 at scale 1.
        const int tw = int(area.height() * 200 / 300 + 0.5), th = int(area.height());
        // Grows into the bounding box of the picture's pixels. Starting from a null rectangle, the
        // first match sets it and later ones extend it.
        QRect shown;
        for (int y = int(area.top()); y < int(area.bottom()); ++y)
            for (int x = int(area.left()); x < int(area.right()); ++x) {
                const QRgb p = image.pixel(x, y);
                // One strong and one weak channel are required, so the grey background and
                // anything white, whose channels are equal, are not counted as picture.
                if ((qRed(p) > 200 && qGreen(p) < 60) || (qGreen(p) > 200 && qRed(p) < 60))
                    shown |= QRect(x, y, 1, 1);
            }
        // Less the frame: a pixel of outline and a pixel of gap on each side, as drawn.
        EXPECT_EQ(shown.width(), tw - 6);
        // The 6 is in device pixels and does not grow with the scale: 160 - 6 = 154 rows at a
        // factor of 1, and 320 - 6 = 314 at 2.
        EXPECT_EQ(shown.height(), th - 6);
        EXPECT_NEAR(shown.center().x(), area.center().x(), 2.0);
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: with the area
        // ending at 200 and the last picture row at 197, 2 rows lie below.
        const qreal below = area.bottom() - (shown.bottom() + 1);
        EXPECT_GE(below, 2);
        EXPECT_LE(below, 6);
        // The samples lie 5 pixels inside the corners, away from blended edges. Red at the bottom
        // left with green at the top left and bottom right rules out an unturned picture and the
        // other turns.
        EXPECT_EQ(QColor(image.pixel(shown.left() + 5, shown.bottom() - 5)), QColor(Qt::red)) << "marked corner";
        EXPECT_EQ(QColor(image.pixel(shown.left() + 5, shown.top() + 5)), QColor(Qt::green));
        EXPECT_EQ(QColor(image.pixel(shown.right() - 5, shown.bottom() - 5)), QColor(Qt::green));
    }
    // Painting must leave the item's stored orientation as it was set.
    EXPECT_EQ(item->autorotate(), 1);
}

// Below about 200 pixels the image area is taller than wide: a landscape picture is fitted to the
// width there, and stays inside the area.
TEST_F(ThumbPaintingTest, ALandscapeStaysInANarrowArea)
{
    QImage wide(300, 200, QImage::Format_RGB32);
    wide.fill(Qt::red);
    // No orientation is set in this test, so it relies on a new item starting with one that lets
    // the picture be drawn.
    item->setImage(wide);
    for (int width : {95, 120, 160}) {
        SCOPED_TRACE(width);
        controller.setSize(QSize(width, 1));
        const QRectF area = controller.getRect(ThumbController::Image);
        // The premise of the test: in an area wider than tall, the width might not be what limits
        // the picture.
        ASSERT_GT(area.height(), area.width());
        const QImage image = paintItem(*item, 1);
        // An empty range to start with. If no red is found, right - left + 1 is negative and the
        // last check fails, although the two bounds checks would pass.
        int left = image.width(), right = -1;
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, int(area.bottom()) - 10)) == QColor(Qt::red)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        EXPECT_GE(left, area.left());
        EXPECT_LE(right, area.right());
        // For an area 90 wide, at least 82 columns have to be red.
        EXPECT_GE(right - left + 1, area.width() - 8) << "fills the width less the frame";
    }
}

// The name is elided to its cell, which loses the master-mark cell whenever a mark shows there.
TEST_F(ThumbPaintingTest, NameFitsItsCell)
{
    // Has to stay wider than the name's cell at the tested width; a name that fits would not reach
    // the room checked in the last case.
    const QString longName = QStringLiteral("a_very_long_file_name_of_a_picture_taken_at_first_light_0001.NEF");
    struct Case {
        const char *what;
        bool masterVersion, reference;
        // True when a master mark is drawn and the name must leave its cell free.
        bool narrowed;
    };
    const Case cases[] = {{"another version", false, true, true},
                          {"the master version", true, false, true},
                          {"the master version of a reference", true, true, false}};
    for (const Scale &scale : kScales) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what + (", " + describe(scale)));
            item->setFilename(longName);
            // HID(1, 99) is not the item's own HID(1, 7), so the item counts as another version.
            // It has to be set explicitly because the item is reused and may still hold its own
            // HID from the case before.
            item->setMasterVersionHid(c.masterVersion ? item->hid() : HID(1, 99), c.reference);
            // Comes after the name and the master state, since the room for the text depends on
            // the latter.
            item->sizeChanged();
            const qreal device = scale.world * scale.ratio;
            const QImage image = paintItem(*item, scale.world, scale.ratio);
            const QRectF name(controller.getRect(ThumbController::Name).topLeft() * device,
                              controller.getRect(ThumbController::Name).size() * device);
            // The right limit of the text when a mark shows: a name cell ending at 150 beside a
            // mark 16 wide gives 134 at a factor of 1 and 268 at 2.
            const qreal narrowedRight = name.right() - controller.getRect(ThumbController::MasterMark).width() * device;
            int left = image.width(), right = -1;
            // The rows are those of the name's cell, but the columns span the whole image, so that
            // text running out of the cell is found as well.
            for (int y = int(name.top()); y < int(name.bottom()); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) > 230) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            // Without any bright pixel, right stays -1 and would satisfy the upper limits below,
            // so the test stops here.
            ASSERT_GE(right, 0) << "no name drawn";
            EXPECT_GE(left, int(name.left()));
            EXPECT_LT(left, name.left() + 12 * device) << "elided, not clipped";
            if (c.narrowed) {
                EXPECT_LE(right, narrowedRight + 1);
            } else {
                // With no mark the name must make use of the freed room, not merely stay inside
                // the full cell.
                EXPECT_GT(right, narrowedRight);
            }
            EXPECT_LE(right, name.right() + 1);
        }
    }
}

TEST_F(ThumbPaintingTest, StackCountIsWhiteText)
{
    item->setStackCount(12);
    for (const Scale &scale : kScales) {
        SCOPED_TRACE(describe(scale));
        const qreal device = scale.world * scale.ratio;
        const QImage image = paintItem(*item, scale.world, scale.ratio);
        const QRectF cell = controller.getRect(ThumbController::StackCount);
        int white = 0;
        // Looks up to 20 units past the cell, as the text may be wider than it, but stops at the
        // image's width so that no pixel outside is read.
        for (int y = int(cell.top() * device); y < int(cell.bottom() * device); ++y)
            for (int x = int(cell.left() * device); x < std::min(image.width(), int((cell.right() + 20) * device)); ++x)
                white += qGray(image.pixel(x, y)) > 230;
        // The least number of bright pixels grows with the area: more than 4 at a factor of 1 and
        // more than 16 at 2.
        EXPECT_GT(white, 4 * device * device);
    }
}

using ThumbGridScreenshot = CorpusGridTest;

// Lays twelve items in varied states out in a real graphics view and saves a screenshot for each
// thumbnail width. Apart from the missing file's flag and the saved path nothing is asserted, so
// the look itself has to be judged by eye.
TEST_F(ThumbGridScreenshot, AGridOfThumbnails)
{
    // A version whose file went missing after it was imported.
    const AssetPtr<VersionAsset> lost = nikon(QStringLiteral("DSC_0011.JPG"));
    ASSERT_FALSE(lost.isNull());
    ASSERT_TRUE(QFile::remove(pathOf(QStringLiteral("DSC_0011.JPG"))));
    // The file is deleted only after the version was found. Its master is then told and waited
    // for, so that the item made from it below reports the file as gone.
    lost->imageMaster()->fileExistsHint(false);
    ASSERT_EQ(waitFor(lost->imageMaster()), 0);

    struct Shown {
        const char *file;
        int rating, label, tag;
        unsigned stack;
        bool edited, cropped, master, selected, hot, hovered;
    };
    // The order matters, as the row's index also decides its place in the grid and, at
    // setMasterVersionHid() below, whether it is the master of a reference.
    const Shown shown[] = {
        {"Canon_EOS_RP__MG_0635.JPG", 5, 1, 1, 0, true, true, true, true, true, false},
        {"Sony_A6400_DSC00007.JPG", 4, 0, 1, 0, true, false, true, false, false, false},
        {"Apple_iPhone_13_Pro_IMG_8568.JPG", 3, 3, 0, 4, false, false, true, false, false, false},
        {"Nikon_D90_DSC_0011.JPG", 2, 0, 0, 0, false, false, true, false, false, false},
        {"Canon_EOS5D-MIII__K6A7946.JPG", 0, 4, 0, 0, false, false, true, false, false, true},
        {"Pentax_ist_DL_IMGP6668.JPG", 1, 2, 2, 0, false, true, false, false, false, false},
        {"Nikon_D3100_DSC_0008.JPG", 4, 5, 1, 0, true, false, true, true, false, false},
        {"Olympus_C-5050_PB180005.JPG", 0, 0, 0, 0, false, false, true, false, false, false},
        {"Canon_Rebel_XT_350D__MG_9382.JPG", 3, 0, 0, 2, true, false, true, false, false, false},
        {"Panasonic_DS_CAMERA_DCIM_100_PANA_P1000240.JPG", 2, 3, 1, 0, false, false, true, false, false, false},
        {"Sony_DSC-P5_100MSDCF_DSC00002.JPG", 0, 0, 2, 0, false, false, true, false, false, false},
        {nullptr, 0, 0, 0, 0, false, false, true, false, false, false}, // the missing file
    };
    // Twelve items make 2 rows of 6 at width 160 and 3 rows of 4 at width 300. Each pass builds
    // its own controller and scene.
    for (const auto &[width, columns] : {std::pair{160, 6}, std::pair{300, 4}}) {
        RecordingView view;
        ThumbController controller(&view);
        controller.setSize(QSize(width, 1));
        const QSizeF frame = controller.getRect(ThumbController::Frame).size();
        QGraphicsScene scene;
        scene.setBackgroundBrush(QColor(0x26, 0x26, 0x26));
        const qreal gap = 10;
        int index = 0;
        for (const Shown &s : shown) {
            auto *item = new ThumbItem(&controller, HID(1, quint64(index + 1)));
            scene.addItem(item);
            // With 6 columns, index 7 goes to column 1 of row 1; each step is one frame plus the
            // gap.
            item->setPos(gap + (index % columns) * (frame.width() + gap), gap + (index / columns) * (frame.height() + gap));
            if (s.file) {
                item->setImage(picture(s.file));
                item->setFilename(QString::fromLatin1(s.file));
            } else {
                item->setVersion(lost);
                // The item still gets a picture, so the screenshot shows a thumbnail whose
                // original file is missing, not the missing-image cross.
                item->setImage(picture("Nikon_D90_DSC_0011.JPG"));
                item->setFilename(QStringLiteral("DSC_0011.JPG"));
            }
            // Without a known orientation the picture would not be drawn, as
            // NoOrientationDrawsNoImage checks.
            item->setSettings(QStringLiteral("autorotate"), 0);
            item->setSettings(QStringLiteral("rating"), s.rating);
            item->setSettings(QStringLiteral("label"), s.label);
            item->setSettings(QStringLiteral("tag"), s.tag);
            item->setSettings(QStringLiteral("hasSettings"), s.edited);
            item->setSettings(QStringLiteral("cropon"), s.cropped);
            item->setStackCount(s.stack);
            // Index 5 is the only row that is not its own master. Of the others, indices 0, 3, 6
            // and 9 are plain masters and the rest are masters of a reference, which show no mark.
            item->setMasterVersionHid(s.master ? item->hid() : HID(1, 999), s.master && index % 3 != 0);
            item->setSelected(s.selected);
            item->setHot(s.hot);
            if (s.hovered) {
                QGraphicsSceneHoverEvent event(QEvent::GraphicsSceneHoverEnter);
                scene.sendEvent(item, &event);
            }
            if (!s.file) {
                EXPECT_FALSE(item->fileExists());
            }
            ++index;
        }
        // Rounds up, so that a partly filled last row counts: (12 + 5) / 6 = 2 and (12 + 3) / 4 =
        // 3.
        const int rows = (index + columns - 1) / columns;
        // Declared after the scene, so it is destroyed before the scene it displays.
        QGraphicsView graphics(&scene);
        graphics.setFrameShape(QFrame::NoFrame);
        graphics.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        graphics.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        graphics.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // One gap before the first column and one after each column, and the same for the rows, so
        // the margin is even on all sides.
        const QSize size(int(gap + columns * (frame.width() + gap)), int(gap + rows * (frame.height() + gap)));
        // Fixes the scene to the window's size with its origin at the top left; otherwise the view
        // would centre on the bounds of the items and lose the margin.
        scene.setSceneRect(QRectF(QPointF(0, 0), size));
        graphics.resize(size);
        graphics.show();
        const QString path = lumoratest::saveScreenshot(&graphics, QStringLiteral("thumbnail_grid_%1").arg(width));
        EXPECT_FALSE(path.isEmpty());
        // Items go before the view and the layout they use.
        for (QGraphicsItem *item : scene.items())
            delete item;
    }
}
