// The straighten tool over a real version and the command stack: the angles its drags write,
// against the geometry in double precision, the presses it ignores, its guide, and a
// line straightened through the pipeline.
#include "CropToolsSupport.h"
#include "ViewerTestSupport.h"

#include "StackTile.h"
#include "ThumbQImageAsset.h"
#include "TileStack.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace croptest;

class StraightenToolTest : public CropToolsTest
{
protected:
    void showStraighten(QSize size = QSize(1000, 800), QColor colour = QColor(200, 200, 200))
    {
        show(size, {}, CursorMode::eStraighten, colour);
        ASSERT_NE(straighten, nullptr);
    }
    void setRotation(double degrees)
    {
        librarytest::changeMainOptions(version, [degrees](OptionList &o) { o.setDouble(QStringLiteral("rotateangle"), 0, degrees); });
        settle();
    }
};

// With the rotation there before, a line drawn from start to end writes the angle that levels
// it, folded onto the nearer axis, as one "Straighten angle %1" command with six significant
// digits. The reference is the geometry in double precision; the tool works in single
// precision through angles up to two turns, so it may be off by the rounding of about five
// float steps of a value below 8 radians (2^-21 each). Eight of them, 3.8e-6 radians, are
// 2.2e-4 degrees.
TEST_F(StraightenToolTest, TheAngleLevelsTheLineOnTheNearerAxis)
{
    constexpr double kFloatPath = 8 * 0x1p-21 * 180 / M_PI;
    const struct
    {
        double current;
        QPointF start, end;
    } cases[] = {
            {0, {100, 100}, {200, 110}},     {0, {200, 110}, {100, 100}},  {0, {100, 100}, {110, 0}},
            {-5.710593, {100, 100}, {300, 100}}, {10, {100, 100}, {300, 100}}, {30, {100, 100}, {200, 110}},
            {0, {100, 100}, {300, 300}},     {0, {100, 100}, {300, 301}},  {0, {100, 100}, {100, 300}},
            {0, {100, 100}, {100, 0}},       {-40, {100, 100}, {300, 100}}, {50, {100, 100}, {300, 100}},
    };
    QByteArray input;
    for (const auto &c : cases)
        input += QStringLiteral("%1 %2 %3 %4 %5\n")
                         .arg(c.current, 0, 'g', 17).arg(c.start.x()).arg(c.start.y()).arg(c.end.x()).arg(c.end.y())
                         .toLatin1();
    const QStringList model = lumoratest::numpyScriptLines(QStringLiteral("straighten_angle_model.py"), input);
    if (model.isEmpty())
        GTEST_SKIP() << "Debian's Python 3 with NumPy is not installed: there is no reference angle";
    ASSERT_EQ(model.size(), qsizetype(std::size(cases)));
    EXPECT_NEAR(model[0].toDouble(), -std::atan(0.1) * 180 / M_PI, 1e-12) << "the reference itself";
    EXPECT_EQ(model[6].toDouble(), 45) << "a line at 45 degrees turns back by 45";
    showStraighten();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(QStringLiteral("%1 from %2 to %3").arg(c.current).arg(viewertest::point(c.start), viewertest::point(c.end)).toStdString());
        setRotation(c.current);
        Commander::the()->clear();
        drag(c.start, c.end);
        settle();
        const double written = option("rotateangle");
        EXPECT_EQ(written, double(straighten->straighten())) << "the single-precision angle, widened";
        EXPECT_NEAR(written, model[i].toDouble(), kFloatPath);
        // The text carries the written angle; a level result keeps the sign the tool gave it.
        const QString shown = written == 0 ? QLatin1String(std::signbit(written) ? "-0" : "0") : QString::number(written, 'g', 6);
        ASSERT_EQ(undoTexts(), QStringList{QStringLiteral("Straighten angle %1").arg(shown)});
    }
}

// A drag of 3 pixels or less, a press outside the image, another button or a press on a version
// that is not hot write nothing, and the moves and release after them do nothing.
TEST_F(StraightenToolTest, ClicksAndPressesThatStartNoDragWriteNothing)
{
    showStraighten();
    Commander::the()->clear();
    const struct
    {
        const char *name;
        std::function<void()> press;
        bool drags;
    } presses[] = {
            {"a drag of 3 pixels", [&] { press({100, 100}); }, true},
            {"outside the image", [&] { press({1010, 100}); }, false},
            {"the right button", [&] { press({100, 100}, {}, Qt::RightButton); }, false},
            {"a version that is not hot", [&] {
                 Commander::the()->setHotness(AssetPtr<VersionAsset>());
                 press({100, 100});
             }, false},
    };
    for (const auto &p : presses) {
        SCOPED_TRACE(p.name);
        p.press();
        EXPECT_EQ(straighten->dragging(), p.drags);
        move(p.drags ? QPointF(102, 101) : QPointF(400, 300));
        release(p.drags ? QPointF(102, 101) : QPointF(400, 300));
        settle();
        EXPECT_FALSE(straighten->dragging());
        EXPECT_TRUE(undoTexts().isEmpty());
        EXPECT_EQ(option("rotateangle"), 0);
    }
}

// The guide's radius is the line's length, at most 200 screen pixels and at least one item pixel;
// painted, the circle lies 200 screen pixels around the start of a 1000-pixel line at half zoom.
TEST_F(StraightenToolTest, TheGuideIsAtMostTwoHundredScreenPixelsAcross)
{
    EXPECT_EQ(StraightenTool::guideRadius(1000, 1.0), 200);
    EXPECT_EQ(StraightenTool::guideRadius(1000, 0.5), 400);
    EXPECT_EQ(StraightenTool::guideRadius(150, 1.0), 150);
    EXPECT_EQ(StraightenTool::guideRadius(0.5, 1.0), 1);

    showStraighten(QSize(2400, 1600));
    const QImage idle = paintOverlay(*straighten, QTransform::fromScale(0.5, 0.5), QSize(1200, 800));
    EXPECT_EQ(idle.pixelColor(300, 400).alpha(), 0) << "no guide without a drag";
    press({600, 800});
    dragTo({1600, 800});
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage painted = paintOverlay(*straighten, QTransform::fromScale(0.5, 0.5), QSize(1200, 800), ratio);
        // The start is at screen (300, 400); the circle crosses the diagonal 200 screen pixels out.
        const auto alphaAt = [&](double radius) {
            const double d = radius / std::sqrt(2.0);
            return painted.pixelColor(int((300 + d) * ratio), int((400 + d) * ratio)).alpha();
        };
        EXPECT_GT(std::max({alphaAt(199), alphaAt(200), alphaAt(201)}), 100) << "the circle";
        EXPECT_EQ(alphaAt(190), 0);
        EXPECT_EQ(alphaAt(210), 0);
        EXPECT_EQ(painted.pixelColor(int(700 * ratio), int(400 * ratio)), QColor(Qt::white)) << "the line";
    }
    release({1600, 800});
}

// A picture of a dark line 5 degrees off level, straightened along it, develops through the
// pipeline into a picture whose line is level within 0.1 degrees (a NumPy fit of its pixels).
TEST_F(StraightenToolTest, AStraightenedLineDevelopsLevel)
{
    const QSize size(1200, 800);
    const double slope = std::tan(5.0 * M_PI / 180.0);
    const auto yAt = [&](double x) { return 400 + (x - 600) * slope; };
    // The picture: white with the line, written as the version's file.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 4));
        painter.drawLine(QPointF(0, yAt(0)), QPointF(1200, yAt(1200)));
    }
    version = versionOfPicture(picture);
    ASSERT_FALSE(version.isNull());
    settings = version->settingsAsset();
    cursorMode = CursorMode::eStraighten;
    scene = std::make_unique<QGraphicsScene>();
    item = new ImageItem;
    scene->addItem(item);
    viewertest::showVersion(*item, version);
    Commander::the()->setHotness(version);
    straighten = dynamic_cast<StraightenTool *>(item->straightenItem());
    ASSERT_NE(straighten, nullptr);
    settle();
    drag({150, yAt(150)}, {1050, yAt(1050)});
    settle();
    ASSERT_EQ(undoTexts().size(), 1);
    EXPECT_NEAR(option("rotateangle"), -5.0, 0.05);

    // The developed image, read from the last step of the stack the pipeline cuts.
    const AssetPtr<TileStack> stack = version->tileStack(0, true);
    {
        AutoUser user;
        ASSERT_EQ(stack->waitBlock(user), 0);
    }
    const QRect rect(QPoint(0, 0), stack->size());
    const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(rect, -1);
    for (const AssetPtr<StackTile> &tile : tiles) {
        AutoUser user;
        ASSERT_EQ(tile->waitBlock(user), 0);
    }
    QImage developed(rect.size(), QImage::Format_RGB32);
    ThumbQImageAsset::packTiles(developed, rect, tiles, stack->pipeSettings().tileSize());
    // The straighten kept the crop inside the turned picture, as the rotate control does: every
    // row and column along the output's edges is the picture's white, no grey corner of the
    // background and no hairline, but where the level line meets the sides.
    {
        bool found = false;
        EXPECT_TRUE(mainOptions().getBool(QStringLiteral("cropon"), 0, found));
    }
    const QImage grey = developed.convertToFormat(QImage::Format_Grayscale8);
    const int lineRow = grey.height() / 2;
    int darkest = 255;
    QPoint at;
    const auto look = [&](int x, int y) {
        if (grey.constScanLine(y)[x] < darkest) {
            darkest = grey.constScanLine(y)[x];
            at = QPoint(x, y);
        }
    };
    for (int edge = 0; edge < 2; ++edge) {
        for (int x = 0; x < grey.width(); ++x) {
            look(x, edge);
            look(x, grey.height() - 1 - edge);
        }
        for (int y = 0; y < grey.height(); ++y)
            if (std::abs(y - lineRow) > 40) {
                look(edge, y);
                look(grey.width() - 1 - edge, y);
            }
    }
    EXPECT_GE(darkest, 250) << "at " << at.x() << ", " << at.y() << " of " << grey.width() << " x " << grey.height();

    // The middle two thirds: the turned picture's corners are padding.
    const QImage middle = developed.copy(rect.adjusted(rect.width() / 6, rect.height() / 6, -rect.width() / 6, -rect.height() / 6))
                                  .convertToFormat(QImage::Format_Grayscale8);
    QByteArray pgm = QStringLiteral("P5\n%1 %2\n255\n").arg(middle.width()).arg(middle.height()).toLatin1();
    for (int y = 0; y < middle.height(); ++y)
        pgm.append(reinterpret_cast<const char *>(middle.constScanLine(y)), middle.width());
    const QStringList fit = lumoratest::numpyScriptLines(QStringLiteral("line_fit_model.py"), pgm);
    if (fit.isEmpty())
        GTEST_SKIP() << "Debian's Python with NumPy is not installed";
    const QStringList words = fit.value(0).split(u' ');
    ASSERT_EQ(words.size(), 2);
    EXPECT_GT(words[1].toInt(), 1000) << "the line's pixels were found";
    EXPECT_NEAR(words[0].toDouble(), 0.0, 0.1) << "degrees off level after straightening";
}
