// The crop overlay's painting, read from the images it paints at device pixel ratios 1 and 2:
// which pixels are shaded, where the grid, the handle mark and the labels are, and what the
// repaints cover.
#include "CropToolsSupport.h"

#include "Globals.h"
#include "Screenshot.h"
#include "ViewFrame.h"

#include <QGraphicsView>
#include <QImage>
#include <QPaintEngine>

#include <gtest/gtest.h>

using namespace croptest;

namespace {

constexpr QSize kPaintImage(3000, 2000);

// The crop preferences for the length of a test.
class CropPreferences
{
public:
    CropPreferences() : m_saved(globals->preferences()) {}
    ~CropPreferences() { globals->preferences() = m_saved; }
    StartupPreferences &operator*() { return globals->preferences(); }
    StartupPreferences *operator->() { return &globals->preferences(); }

private:
    StartupPreferences m_saved;
};

// Whether the pixel is the grid's black or dark grey on a transparent image.
bool gridPixel(const QImage &image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return c.alpha() > 100 && c.red() < 140 && c.red() == c.green() && c.green() == c.blue();
}

bool darkRed(const QColor &c)
{
    return c.alpha() > 100 && c.red() > 90 && c.green() < 40 && c.blue() < 40;
}

} // namespace

class CroppingItemPaintTest : public CropToolsTest
{
protected:
    void SetUp() override
    {
        CropToolsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        prefs.emplace();
        (*prefs)->cropOpacity = 50;
        (*prefs)->cropGridOn = 1;
        (*prefs)->cropFrameOn = 1;
        (*prefs)->cropShowSize = 1;
        (*prefs)->cropGridSize = 3;
    }
    void TearDown() override
    {
        prefs.reset();
        CropToolsTest::TearDown();
    }

    std::optional<CropPreferences> prefs;
};

// The shading covers exactly the ring outside the crop, its alpha 2.55 x the opacity (0 and 255
// at 0 and 100); nothing is drawn with the crop off, and no shading for a crop of the whole image.
TEST_F(CroppingItemPaintTest, ShadingFollowsTheOpacityOutsideTheCropOnly)
{
    show(kPaintImage, pixelCrop({1000, 500, 1000, 1000}, kPaintImage));
    ASSERT_NE(crop, nullptr);
    for (const qreal ratio : {1.0, 2.0}) {
        for (const auto &[opacity, alpha] : {std::pair{0.0f, 0}, {50.0f, 127}, {100.0f, 255}}) {
            SCOPED_TRACE(QStringLiteral("ratio %1 opacity %2").arg(ratio).arg(opacity).toStdString());
            (*prefs)->cropOpacity = opacity;
            const QImage painted = paintOverlay(*crop, QTransform::fromScale(0.1, 0.1), QSize(300, 200), ratio);
            EXPECT_EQ(painted.pixelColor(int(50 * ratio), int(50 * ratio)).alpha(), alpha) << "outside";
            EXPECT_EQ(painted.pixelColor(int(150 * ratio), int(100 * ratio)).alpha(), 0) << "inside";
            EXPECT_EQ(painted.pixelColor(int(250 * ratio), int(180 * ratio)).alpha(), alpha) << "outside";
        }
    }
    (*prefs)->cropOpacity = 100;
    librarytest::changeMainOptions(version, pixelCrop({0, 0, 3000, 2000}, kPaintImage));
    settle();
    ASSERT_EQ(crop->cropRect(), QRectF(0, 0, 3000, 2000));
    EXPECT_EQ(paintOverlay(*crop, QTransform::fromScale(0.1, 0.1), QSize(300, 200)).pixelColor(150, 100).alpha(), 0);
    librarytest::changeMainOptions(version, [](OptionList &o) { o.setBool(QStringLiteral("cropon"), 0, false); });
    settle();
    (*prefs)->cropGridOn = (*prefs)->cropFrameOn = (*prefs)->cropShowSize = 0;
    const QImage off = paintOverlay(*crop, QTransform::fromScale(0.1, 0.1), QSize(300, 200));
    int drawn = 0;
    for (int y = 0; y < off.height(); ++y)
        for (int x = 0; x < off.width(); ++x)
            drawn += off.pixelColor(x, y).alpha() != 0;
    EXPECT_EQ(drawn, 0) << "nothing drawn with the crop off";
}

// Grid size 3 over a 3000 x 2000 crop from (0, 0): lines at x 0, 1000, 2000, 3000 and y 0, 666,
// 1333, 2000, truncated; preference 2 draws it only between a press and its release.
TEST_F(CroppingItemPaintTest, GridOfThirdsAndOnlyWhileDragging)
{
    show(QSize(3200, 2200), pixelCrop({0, 0, 3000, 2000}, QSize(3200, 2200)));
    ASSERT_EQ(crop->cropRect(), QRectF(0, 0, 3000, 2000));
    (*prefs)->cropGridOn = 0;
    (*prefs)->cropOpacity = 0;
    // One image pixel is one device pixel: the lines fall on whole pixels.
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage painted = paintOverlay(*crop, QTransform::fromScale(1 / ratio, 1 / ratio), QSize(3200, 2200) / ratio, ratio);
        for (int x : {1000, 2000, 2999})
            EXPECT_TRUE(gridPixel(painted, x, 500)) << "vertical at " << x;
        for (int y : {666, 1333, 1999})
            EXPECT_TRUE(gridPixel(painted, 500, y)) << "horizontal at " << y;
        for (int x : {500, 1500, 2500})
            EXPECT_FALSE(gridPixel(painted, x, 500)) << "none at " << x;
        EXPECT_FALSE(gridPixel(painted, 500, 1000));
    }
    (*prefs)->cropGridOn = 2;
    EXPECT_FALSE(gridPixel(paintOverlay(*crop, QTransform(), QSize(3200, 2200)), 1000, 500)) << "idle";
    press({1500, 1000});
    ASSERT_TRUE(crop->dragging());
    EXPECT_TRUE(gridPixel(paintOverlay(*crop, QTransform(), QSize(3200, 2200)), 1000, 500)) << "pressed";
    release({1500, 1000});
    EXPECT_FALSE(gridPixel(paintOverlay(*crop, QTransform(), QSize(3200, 2200)), 1000, 500)) << "released";
}

// The handle under the pointer is marked by a square of 20 screen pixels at zoom 0.25 (80 image
// pixels), centred on the corner, at both device pixel ratios.
TEST_F(CroppingItemPaintTest, TheHoveredCornerIsMarkedTwentyScreenPixelsWide)
{
    show(QSize(3200, 2400), pixelCrop({100, 100, 3000, 2000}, QSize(3200, 2400)));
    (*prefs)->cropOpacity = 0;
    const QTransform quarter = QTransform::fromScale(0.25, 0.25);
    paintOverlay(*crop, quarter, QSize(800, 600));
    ASSERT_FLOAT_EQ(crop->viewZoom(), 0.25f);
    // 60 image pixels off the corner is within 80 (20 screen pixels at a quarter).
    hover({3100 - 30, 2100 - 30});
    ASSERT_EQ(crop->grabKind(), CroppingItem::BottomRight);
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage painted = paintOverlay(*crop, quarter, QSize(800, 600), ratio);
        // The corner is at screen (775, 525): the square's sides run 10 screen pixels either side
        // of it, drawn with a pen 4 screen pixels wide; its middle is hollow.
        const auto redAt = [&](double x, double y) { return darkRed(painted.pixelColor(int(x * ratio), int(y * ratio))); };
        EXPECT_TRUE(redAt(765, 525) && redAt(785, 525) && redAt(775, 515) && redAt(775, 535)) << "the sides";
        EXPECT_FALSE(redAt(760, 525) || redAt(790, 525) || redAt(775, 510) || redAt(775, 540)) << "beyond them";
        EXPECT_FALSE(redAt(775, 525)) << "the middle";
    }
    hover({1600, 1100});
    EXPECT_EQ(crop->grabKind(), CroppingItem::Inside);
    const QImage inside = paintOverlay(*crop, quarter, QSize(800, 600));
    EXPECT_FALSE(darkRed(inside.pixelColor(765, 525))) << "no mark inside";
}

// A crop at (100.4, 50.6) of 800 x 600 is labelled " 100,51 " and " 800,600 " in an upright
// view; turned views name the corner and sides as the screen shows them.
TEST_F(CroppingItemPaintTest, LabelsNameThePositionAndSizeAsSeen)
{
    (*prefs)->cropShowSize = 0;
    (*prefs)->cropOpacity = 0;
    show(QSize(1000, 800), pixelCrop({100, 50, 800, 600}, QSize(1000, 800)));
    ASSERT_EQ(crop->cropRect(), QRectF(100, 50, 800, 600));
    // The labels' texts, read back through a painter that records them.
    class TextRecorder : public QPaintEngine
    {
    public:
        TextRecorder() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts << item.text(); }
        Type type() const override { return User; }
        QStringList texts;
    };
    class RecordingDevice : public QPaintDevice
    {
    public:
        QPaintEngine *paintEngine() const override { return &engine; }
        int metric(PaintDeviceMetric metric) const override
        {
            switch (metric) {
            case PdmWidth: return 2000;
            case PdmHeight: return 2000;
            case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
            default: return 32;
            }
        }
        mutable TextRecorder engine;
    };
    const struct
    {
        double angle;
        QStringList texts;
    } cases[] = {
            {0, {QStringLiteral(" 100,51 "), QStringLiteral(" 800,600 ")}},
            {90, {QStringLiteral(" 149,100 "), QStringLiteral(" 600,800 ")}},
            {-90, {QStringLiteral(" 51,100 "), QStringLiteral(" 600,800 ")}},
            {180, {QStringLiteral(" 100,149 "), QStringLiteral(" 800,600 ")}},
            {45, {}},
    };
    // A fractional crop, as a move leaves it before its change comes back.
    press({500, 350});
    move({500.4, 350.6});
    release({500.4, 350.6});
    ASSERT_NEAR(crop->cropRect().left(), 100.4, 1e-9);
    ASSERT_NEAR(crop->cropRect().top(), 50.6, 1e-9);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angle);
        RecordingDevice device;
        QPainter painter(&device);
        painter.setWorldTransform(QTransform().translate(1000, 1000).rotate(c.angle).scale(0.5, 0.5));
        QStyleOptionGraphicsItem option;
        crop->paint(&painter, &option, nullptr);
        painter.end();
        EXPECT_EQ(device.engine.texts, c.texts);
    }
    settle();
}

// A drag repaints what the crop's old and new frames, handles and labels cover, not the image.
TEST_F(CroppingItemPaintTest, ADragRepaintsTheCropsNotTheImage)
{
    show(QSize(3000, 2000), pixelCrop({1000, 800, 400, 300}, QSize(3000, 2000)));
    paintOverlay(*crop, QTransform::fromScale(0.5, 0.5), QSize(1500, 1000));
    press({1200, 950});
    move({1220, 960});
    const QRectF area = crop->lastRepaint();
    EXPECT_TRUE(area.contains(QRectF(1000, 800, 420, 310))) << "old and new crop";
    EXPECT_LT(area.width() * area.height(), 0.2 * 3000 * 2000) << "not the whole image";
    EXPECT_TRUE(std::isfinite(area.width()) && std::isfinite(area.height()));
    release({1220, 960});
}

// The overlay over the image in a view, as the program shows it, with grid, frame and labels;
// and the straighten guide. Kept as artefacts to look at.
TEST_F(CroppingItemPaintTest, Screenshots)
{
    (*prefs)->cropGridOn = 0;
    (*prefs)->cropFrameOn = 0;
    (*prefs)->cropShowSize = 0;
    show(QSize(1200, 800), pixelCrop({200, 150, 700, 450}, QSize(1200, 800)), CursorMode::eCrop, QColor(90, 140, 190));
    QGraphicsView view(scene.get());
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(600, 400);
    view.setTransform(QTransform::fromScale(0.5, 0.5));
    view.setSceneRect(0, 0, 1200, 800);
    view.show();
    hover({900, 600});
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->paintedFrame() && item->paintedFrame()->valid(); }, 20000));
    const QString suffix = view.devicePixelRatioF() > 1 ? QStringLiteral("@2x") : QString();
    EXPECT_FALSE(lumoratest::saveScreenshot(&view, QStringLiteral("crop_overlay") + suffix).isEmpty());
    viewertest::deleteItem(item);
    item = nullptr;

    show(QSize(1200, 800), {}, CursorMode::eStraighten, QColor(90, 140, 190));
    view.setScene(scene.get());
    ASSERT_NE(straighten, nullptr);
    press({400, 500});
    dragTo({900, 420});
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->paintedFrame() && item->paintedFrame()->valid(); }, 20000));
    EXPECT_FALSE(lumoratest::saveScreenshot(&view, QStringLiteral("straighten_guide") + suffix).isEmpty());
    release({900, 420});
}
