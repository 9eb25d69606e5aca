// The crop overlay over a real version and the command stack: its gestures, each posted as one
// "Adjust crop" with the exact options, and its following of the version's crop. The expected
// rectangles are worked out by hand from the gesture's rules.
#include "CropToolsSupport.h"

#include "MarletToolBar.h"
#include "TileStack.h"

#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace croptest;

namespace {

constexpr QSize kImage(3200, 2400);

using Options = std::map<QString, double>;

// Every option a gesture posts, with the sticky values none.
Options posted(int style, QPointF leftTop, QSizeF size, double dpi, double percent, bool locked)
{
    return {{QStringLiteral("cropstyle"), style},
            {QStringLiteral("cropleft"), leftTop.x()},
            {QStringLiteral("croptop"), leftTop.y()},
            {QStringLiteral("cropwidth"), size.width()},
            {QStringLiteral("cropheight"), size.height()},
            {QStringLiteral("cropdpi"), dpi},
            {QStringLiteral("croppercent"), percent},
            {QStringLiteral("cropstickydpi"), -1},
            {QStringLiteral("cropstickyx"), -1},
            {QStringLiteral("cropstickyy"), -1},
            {QStringLiteral("cropon"), 1},
            {QStringLiteral("croplocked"), locked ? 1 : 0}};
}

QPointF fraction(double x, double y)
{
    return QPointF(x / kImage.width(), y / kImage.height());
}

// The crop tool's widget as the cursor tool bar sees it: it records the fits it is asked for.
class FitRecorder : public QWidget
{
    Q_OBJECT

public:
    int fits = 0;

public slots:
    void fitCrop() { ++fits; }
};

} // namespace

class CroppingItemTest : public CropToolsTest
{
public:
    // The options of the version's main layer as a gesture posts them.
    Options postedNow() const
    {
        Options now;
        for (const auto &[name, value] : posted(0, {}, {}, 0, 0, false)) {
            bool found = false;
            now[name] = name == QStringLiteral("cropstyle") ? mainOptions().getInt(name, 0, found)
                        : name == QStringLiteral("cropon") || name == QStringLiteral("croplocked")
                                ? double(mainOptions().getBool(name, 0, found))
                                : mainOptions().getDouble(name, 0, found);
            (void)value;
        }
        return now;
    }
};

// Each gesture is one "Adjust crop" holding exactly the crop it drew, and the overlay then shows
// the crop as the pipeline cuts it.
TEST_F(CroppingItemTest, GesturesPostOneAdjustCropEach)
{
    const struct Case
    {
        const char *name;
        std::function<void(OptionList &)> options;
        std::function<void(CroppingItemTest &)> gesture;
        // The crop the overlay holds at the end of the gesture, before the change comes back.
        QRectF drawn;
        std::optional<Options> posts;
    } cases[] = {
            {"a new crop from press to release", noCrop(1, false, {100, 100}, 1),
             [](CroppingItemTest &t) { t.drag({100, 100}, {600, 400}); }, {100, 100, 500, 300},
             posted(1, fraction(100, 100), {500, 300}, 1, 1, false)},
            {"a locked 3:2 new crop becomes a corner drag: the pointer's width, the height from it",
             noCrop(0, true, {3, 2}), [](CroppingItemTest &t) { t.drag({200, 200}, {800, 900}); }, {200, 200, 600, 400},
             posted(0, fraction(200, 200), {3, 2}, 200, 600.0 / 3200, true)},
            {"a click with the aspect unlocked takes the whole image", noCrop(0, false, {3, 2}),
             [](CroppingItemTest &t) { t.drag({500, 500}, {502, 501}); }, {0, 0, 3200, 2400},
             posted(0, {0, 0}, {3, 2}, -1, 1, false)},
            {"a click with a 0 x 0 aspect takes the whole image", noCrop(0, true, {0, 0}),
             [](CroppingItemTest &t) { t.drag({500, 500}, {500, 500}); }, {0, 0, 3200, 2400},
             posted(0, {0, 0}, {0, 0}, -1, 1, true)},
            {"a click with a fixed pixel size centres it on the press",
             pixelCrop({100, 100, 1000, 800}, kImage, true),
             [](CroppingItemTest &t) { t.drag({2000, 1500}, {2000, 1500}); }, {1500, 1100, 1000, 800},
             posted(1, fraction(1500, 1100), {1000, 800}, 1, 1, true)},
            {"the top-left corner dragged past the bottom becomes the bottom-left corner",
             pixelCrop({1000, 1000, 800, 600}, kImage), [](CroppingItemTest &t) { t.drag({1000, 1000}, {1200, 1900}); },
             {1200, 1600, 600, 300}, posted(1, fraction(1200, 1600), {600, 300}, 1, 1, false)},
            {"the bottom-left corner dragged past the top becomes the top-left corner",
             pixelCrop({1000, 1000, 800, 600}, kImage), [](CroppingItemTest &t) { t.drag({1000, 1600}, {1100, 700}); },
             {1100, 700, 700, 300}, posted(1, fraction(1100, 700), {700, 300}, 1, 1, false)},
            {"the top edge dragged past the bottom becomes the bottom edge", pixelCrop({1000, 1000, 800, 600}, kImage),
             [](CroppingItemTest &t) { t.drag({1400, 1000}, {1400, 1800}); }, {1000, 1600, 800, 200},
             posted(1, fraction(1000, 1600), {800, 200}, 1, 1, false)},
            {"a locked top edge whose width would pass the image's is as wide as the image",
             aspectCrop({3, 2}, 500, {800, 1300}, kImage), [](CroppingItemTest &t) { t.drag({1550, 1300}, {1550, 100}); },
             {0, 100, 3200, 3200 * (2.0f / 3.0f)}, posted(0, fraction(0, 100), {3, 2}, 3200 * (2.0f / 3.0f) / 2, 1, true)},
            {"a move stops at the border and comes back as soon as the pointer does",
             pixelCrop({1000, 1000, 800, 600}, kImage),
             [](CroppingItemTest &t) {
                 t.press({1400, 1300});
                 t.dragTo({-100, 1300});
                 EXPECT_EQ(t.crop->cropRect(), QRectF(0, 1000, 800, 600)) << "stopped at the left border";
                 t.dragTo({0, 1300});
                 EXPECT_EQ(t.crop->cropRect(), QRectF(100, 1000, 800, 600)) << "back at once";
                 t.release({0, 1300});
             },
             {100, 1000, 800, 600}, posted(1, fraction(100, 1000), {800, 600}, 1, 1, false)},
            {"one wheel notch grows a 1000 x 800 pixel crop to 1050 x 840 around its centre",
             pixelCrop({1000, 1000, 1000, 800}, kImage), [](CroppingItemTest &t) { t.wheel({1500, 1400}, 120); },
             {975, 980, 1050, 840}, posted(1, fraction(975, 980), {1050, 840}, 1.05, 1, false)},
            {"a drag that ends with no width leaves one pixel", noCrop(1, false, {100, 100}, 1),
             [](CroppingItemTest &t) { t.drag({100, 100}, {100, 500}); }, {100, 100, 1, 400},
             posted(1, fraction(100, 100), {1, 400}, 1, 1, false)},
            {"a locked aspect with a zero term draws freely", noCrop(0, true, {0, 2}, 100),
             [](CroppingItemTest &t) { t.drag({400, 400}, {1000, 700}); }, {400, 400, 600, 300},
             posted(0, fraction(400, 400), {0, 2}, 100, 300.0 / 2400, true)},
            {"Shift on a corner with a zero term keeps no aspect", aspectCrop({3, 0}, 100, {600, 600}, kImage, false),
             [](CroppingItemTest &t) {
                 ASSERT_EQ(t.crop->cropRect(), QRectF(0, 0, 3200, 2400)) << "a zero term crops nothing";
                 t.press({3199, 2399}, Qt::ShiftModifier);
                 t.dragTo({3000, 2300}, Qt::ShiftModifier);
                 t.release({3000, 2300});
             },
             {0, 0, 3000, 2300}, posted(0, {0, 0}, {3, 0}, 100, 3000.0 / 3200, false)},
            {"a wheel notch with a zero term does nothing", noCrop(0, true, {0, 0}),
             [](CroppingItemTest &t) { t.wheel({500, 500}, 120); }, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        show(kImage, c.options);
        ASSERT_NE(crop, nullptr);
        ASSERT_EQ(crop->imageRect(), QRectF(QPointF(0, 0), QSizeF(kImage)));
        Commander::the()->clear();
        c.gesture(*this);
        // The overlay's crop as the gesture left it, before the change's notice replaced it.
        const QRectF drawn = crop->cropRect();
        settle();
        if (!c.posts) {
            EXPECT_TRUE(undoTexts().isEmpty()) << undoTexts().join(u',').toStdString();
        } else {
            EXPECT_EQ(undoTexts(), QStringList{QStringLiteral("Adjust crop")});
            const Options now = postedNow();
            for (const auto &[name, value] : *c.posts)
                EXPECT_NEAR(now.at(name), value, 1e-6) << name.toStdString();
            EXPECT_NEAR(drawn.left(), c.drawn.left(), 1e-3);
            EXPECT_NEAR(drawn.top(), c.drawn.top(), 1e-3);
            EXPECT_NEAR(drawn.width(), c.drawn.width(), 1e-3);
            EXPECT_NEAR(drawn.height(), c.drawn.height(), 1e-3);
        }
        // The change came back: the overlay shows the crop the pipeline cuts.
        EXPECT_EQ(crop->cropRect(), crop->cropOn() ? QRectF(version->cropRect()) : QRectF());
        EXPECT_FALSE(crop->dragging());
        viewertest::deleteItem(item);
        item = nullptr;
    }
}

// A pixel crop drawn by hand is what the pipeline then cuts; one undo brings the crop before.
TEST_F(CroppingItemTest, TheDrawnCropIsWhatThePipelineCutsAndUndoBringsTheLastBack)
{
    show(kImage, pixelCrop({1000, 1000, 800, 600}, kImage));
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->cropRect(), QRectF(1000, 1000, 800, 600));
    drag({200, 300}, {1400, 1100});
    settle();
    EXPECT_EQ(crop->cropRect(), QRectF(200, 300, 1200, 800));
    EXPECT_EQ(version->tileStack(0, true)->size(), QSize(1200, 800)) << "the developed image has the crop's size";
    Commander::the()->undo();
    settle();
    EXPECT_EQ(crop->cropRect(), QRectF(1000, 1000, 800, 600));
    EXPECT_EQ(version->tileStack(0, true)->size(), QSize(800, 600));
    Commander::the()->redo();
    settle();
    EXPECT_EQ(crop->cropRect(), QRectF(200, 300, 1200, 800));
}

// What the overlay follows: a change of no crop option leaves its crop (even one it has not
// posted), "cropon" false empties it, and the rectangle always comes from the version.
TEST_F(CroppingItemTest, FollowsOnlyCropChangesAndTakesTheRectangleFromTheVersion)
{
    show(kImage, pixelCrop({1000, 1000, 800, 600}, kImage));
    ASSERT_NE(crop, nullptr);
    // An unposted crop stays through a change of another option.
    press({1400, 1300});
    dragTo({1500, 1300});
    librarytest::changeMainOptions(version, [](OptionList &o) { o.setDouble(QStringLiteral("exposureval"), 0, 0.5); });
    settle();
    EXPECT_EQ(crop->cropRect(), QRectF(1100, 1000, 800, 600));
    release({1500, 1300});
    settle();
    ASSERT_EQ(crop->cropRect(), QRectF(1100, 1000, 800, 600));

    // Positions that do not fit are kept inside by the pipeline, and the overlay shows its rectangle.
    librarytest::changeMainOptions(version, [](OptionList &o) { o.setDouble(QStringLiteral("cropleft"), 0, 0.9); });
    settle();
    EXPECT_EQ(crop->cropRect(), QRectF(version->cropRect()));
    EXPECT_EQ(crop->cropRect().right(), 3200);

    librarytest::changeMainOptions(version, [](OptionList &o) { o.setBool(QStringLiteral("cropon"), 0, false); });
    settle();
    EXPECT_FALSE(crop->cropOn());
    EXPECT_TRUE(crop->cropRect().isNull());

}

// A crop overlay that counts the changes it follows.
class CountingCrop : public CroppingItem
{
public:
    using CroppingItem::CroppingItem;
    void settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                         Settings *change, bool before) override
    {
        if (!before)
            ++follows;
        CroppingItem::settingsChanged(settings, version, change, before);
    }
    int follows = 0;
};

// A change made for many versions at once reaches the version's requestors only through the
// change hub: the item hands it to the overlay, which follows the options it holds.
TEST_F(CroppingItemTest, AChangeForManyVersionsReachesTheOverlayThroughTheItem)
{
    ImageItem::setToolItemMakers({[](ImageItem &item) -> QGraphicsItem * { return new CountingCrop(&item); }, {}});
    show(kImage, pixelCrop({1000, 1000, 800, 600}, kImage));
    auto *counting = dynamic_cast<CountingCrop *>(crop);
    ASSERT_NE(counting, nullptr);
    counting->follows = 0;
    Settings change(true);
    change.layerByID(0)->options()->setBool(QStringLiteral("cropon"), 0, false);
    item->snoopedSettingsChanged(QList<DbID>{version->getID()}, &change);
    settle();
    EXPECT_EQ(counting->follows, 1);
    EXPECT_FALSE(crop->cropOn());
    EXPECT_TRUE(crop->cropRect().isNull());
}

// The hit test's corner tolerance is min(20, shorter side / 32) screen pixels of Manhattan
// distance: 20 for a 3000 x 2000 crop, 7 for 320 x 240, 0 below 32, where only the corner pixel
// grabs; beyond it the edge band or the inside.
TEST_F(CroppingItemTest, CornerToleranceFollowsTheCropsShorterSide)
{
    const struct
    {
        QRectF crop;
        int tolerance;
        int beyond;
    } cases[] = {
            {{100, 100, 3000, 2000}, 20, CroppingItem::Top},
            {{100, 100, 320, 240}, 7, CroppingItem::Top},
            {{100, 100, 30, 20}, 0, CroppingItem::Inside},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tolerance);
        show(kImage, pixelCrop(c.crop, kImage));
        ASSERT_EQ(crop->cropRect(), c.crop);
        const int half = c.tolerance / 2;
        hover(c.crop.topLeft() + QPointF(c.tolerance - half, half));
        EXPECT_EQ(crop->grabKind(), CroppingItem::TopLeft);
        hover(c.crop.topLeft() + QPointF(c.tolerance - half + 1, half));
        EXPECT_EQ(crop->grabKind(), c.beyond);
        hover(c.crop.bottomRight() - QPointF(half, c.tolerance - half));
        EXPECT_EQ(crop->grabKind(), CroppingItem::BottomRight);
        hover(c.crop.center());
        EXPECT_EQ(crop->grabKind(), CroppingItem::Inside);
        hover(c.crop.bottomRight() + QPointF(50, 50));
        EXPECT_EQ(crop->grabKind(), CroppingItem::Outside);
        viewertest::deleteItem(item);
        item = nullptr;
    }
}

// A click that fits the crop asks the active cursor tool bar's crop panel and posts nothing; a
// press of another button, outside the image or on a version that is not hot starts nothing.
TEST_F(CroppingItemTest, AFittingClickAsksTheToolBarAndOtherPressesDoNothing)
{
    QPointer<FitRecorder> recorder;
    MarletToolBar::setNeighbours({[&recorder] { return recorder = new FitRecorder; }, {}});
    auto host = std::make_unique<QWidget>();
    auto *bar = new MarletToolBar(host.get());
    (new QVBoxLayout(host.get()))->addWidget(bar);
    CursorMode::setSource([this] { return cursorMode; });
    show(kImage, aspectCrop({3, 2}, 400, {400, 400}, kImage));
    ASSERT_NE(crop, nullptr);
    ASSERT_TRUE(recorder);
    ASSERT_EQ(MarletToolBar::active(), bar);
    const QRectF before = crop->cropRect();
    ASSERT_EQ(before, QRectF(400, 400, 1200, 800));

    drag({2500, 2000}, {2501, 2001});
    settle();
    EXPECT_EQ(recorder->fits, 1);
    EXPECT_TRUE(undoTexts().isEmpty());
    EXPECT_EQ(crop->cropRect(), before) << "the overlay shows the version's crop again";

    const struct
    {
        const char *name;
        std::function<void()> press;
    } presses[] = {
            {"the right button", [&] { press({2500, 2000}, {}, Qt::RightButton); }},
            {"outside the image", [&] { press({-50, 100}); }},
            {"a version that is not hot", [&] {
                 Commander::the()->setHotness(AssetPtr<VersionAsset>());
                 press({2500, 2000});
             }},
    };
    for (const auto &p : presses) {
        SCOPED_TRACE(p.name);
        p.press();
        EXPECT_FALSE(crop->dragging());
        move({2800, 2200});
        release({2800, 2200});
        settle();
        EXPECT_EQ(crop->cropRect(), before);
        EXPECT_TRUE(undoTexts().isEmpty());
    }
    wheel({2500, 2000}, 120);
    settle();
    EXPECT_EQ(crop->cropRect(), before) << "nor does the wheel over a version that is not hot";
    EXPECT_TRUE(undoTexts().isEmpty());
    viewertest::deleteItem(item);
    item = nullptr;
    host.reset();
    MarletToolBar::setNeighbours({});
}

#include "test_CroppingItem.moc"
