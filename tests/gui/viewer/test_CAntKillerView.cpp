// The magnifier: its kept size and zoom within their bounds, loading only while shown, its
// placement beside the pointer against a Python model, and the keys it swallows.

#include "CAntKillerView.h"

#include "CHudWidget.h"
#include "ImageViewportItem.h"
#include "MainWindowFixture.h"
#include "Screenshot.h"
#include "SpawnedTool.h"
#include "ViewerTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

namespace {

// The whole screen and its available part, which starts 30 pixels down. The centre of the
// available part is therefore 960, 555, as 30 + 1050 / 2 = 555; the placement test visits that
// point.
QList<CHudWidget::ScreenArea> oneScreen()
{
    return {{QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050)}};
}

// A picture of known content: a gradient with a grid, 800 x 600 image pixels.
class GridImage : public viewertest::PlainImage
{
public:
    GridImage() : PlainImage(QRectF(0, 0, 800, 600)) {}
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        QLinearGradient gradient(0, 0, 800, 600);
        gradient.setColorAt(0, QColor(40, 90, 160));
        gradient.setColorAt(1, QColor(230, 170, 60));
        painter->fillRect(boundingRect(), gradient);
        painter->setPen(QPen(QColor(250, 250, 250), 1));
        // Both loops include the far edge, which gives 41 upright and 31 level lines, 20 image
        // pixels apart, from which a screenshot shows the magnification.
        for (int x = 0; x <= 800; x += 20)
            painter->drawLine(x, 0, x, 600);
        for (int y = 0; y <= 600; y += 20)
            painter->drawLine(0, y, 800, y);
    }
};

// Gives the magnifier a fixed screen and a drawn picture in place of a loaded one. Since the image
// maker notes each id it is asked for, made shows what was loaded and how often.
class MagnifierTest : public mainwindowtest::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        CHudWidget::setScreenSource(&oneScreen);
        CAntKillerView::setImageMaker([this](const DbID &id) -> ViewportImage * {
            made << id;
            return new GridImage;
        });
    }
    void TearDown() override
    {
        // The maker captures this fixture, so it must be taken back before the fixture goes.
        CAntKillerView::setImageMaker({});
        CHudWidget::setScreenSource({});
        WindowTest::TearDown();
    }
    QSettings &settings() { return *globals->appSettings(); }
    // The view reads its kept size and zoom while it is made, so a test stores them before this
    // call. The view is a child of the HUD: when the returned pointer ends, m_view dangles until
    // the next call.
    std::unique_ptr<CHudWidget> makeHud(unsigned int extra = 0)
    {
        auto hud = std::make_unique<CHudWidget>(QString(), QStringLiteral("Magnifier"), nullptr,
                                                CHudWidget::HudNoTitleBar | CHudWidget::HudResizable | extra);
        m_view = new CAntKillerView(hud.get());
        hud->setWidget(m_view);
        return hud;
    }

    QList<DbID> made;
    CAntKillerView *m_view = nullptr;
};

TEST_F(MagnifierTest, TheKeptSizeIsSquareWithinItsBoundsAndTheButtonsStepBy50)
{
    // The width decides and the height is ignored: 500 x 200 is cut to 450, and 100 x 300 is
    // raised to 150. Between the bounds the width goes to the nearest step of 50, so 330 becomes
    // 350, where rounding down would give 300.
    const struct
    {
        QSize stored;
        int read;
    } reads[] = {{QSize(500, 200), 450}, {QSize(100, 300), 150}, {QSize(200, 300), 200}, {QSize(330, 330), 350},
                 {QSize(300, 300), 300}};
    for (const auto &r : reads) {
        SCOPED_TRACE(testing::Message() << r.stored.width() << "x" << r.stored.height());
        settings().setValue(QStringLiteral("Magnifier/size"), r.stored);
        auto hud = makeHud();
        EXPECT_EQ(m_view->size(), QSize(r.read, r.read));
        EXPECT_EQ(hud->size(), QSize(r.read, r.read));
    }
    // Rows with equal from and to sit at a bound, 450 for growing and 150 for shrinking, where the
    // button must change nothing.
    const struct
    {
        int from;
        bool grow;
        int to;
    } steps[] = {{400, true, 450}, {450, true, 450}, {200, false, 150}, {150, false, 150}, {300, true, 350}};
    for (const auto &s : steps) {
        SCOPED_TRACE(testing::Message() << s.from << (s.grow ? " grows" : " shrinks"));
        settings().setValue(QStringLiteral("Magnifier/size"), QSize(s.from, s.from));
        auto hud = makeHud();
        // Removed once the HUD has read it, so that finding the key again below proves that the
        // button wrote it.
        settings().remove(QStringLiteral("Magnifier/size"));
        s.grow ? m_view->increaseSize() : m_view->decreaseSize();
        EXPECT_EQ(hud->size(), QSize(s.to, s.to));
        EXPECT_EQ(settings().contains(QStringLiteral("Magnifier/size")), s.from != s.to) << "written only on a change";
        if (s.from != s.to) {
            EXPECT_EQ(settings().value(QStringLiteral("Magnifier/size")).toSize(), QSize(s.to, s.to));
        }
    }
}

TEST_F(MagnifierTest, TheZoomStepsStayBetween1To1AndTheLargestAndAreKept)
{
    // Starts one step below the largest, so the first increase reaches 6 and is stored, while the
    // second has nowhere to go.
    settings().setValue(QStringLiteral("Magnifier/zoomIdx"), 5);
    auto hud = makeHud();
    const int largest = m_view->viewportItem()->zoomMax();
    EXPECT_EQ(largest, 6);
    EXPECT_EQ(m_view->zoomIndex(), 5);
    m_view->increaseZoom();
    EXPECT_EQ(settings().value(QStringLiteral("Magnifier/zoomIdx")).toInt(), 6);
    settings().remove(QStringLiteral("Magnifier/zoomIdx"));
    m_view->increaseZoom();
    EXPECT_EQ(m_view->zoomIndex(), 6);
    EXPECT_FALSE(settings().contains(QStringLiteral("Magnifier/zoomIdx"))) << "at the largest nothing is written";

    settings().setValue(QStringLiteral("Magnifier/zoomIdx"), 0);
    // From here m_view is the view of this second HUD, though the first one is still alive.
    auto small = makeHud();
    settings().remove(QStringLiteral("Magnifier/zoomIdx"));
    m_view->decreaseZoom();
    EXPECT_EQ(m_view->zoomIndex(), 0);
    EXPECT_FALSE(settings().contains(QStringLiteral("Magnifier/zoomIdx")));
}

TEST_F(MagnifierTest, AHoverWhileHiddenLoadsNothingAndShowingLoadsAndCentresIt)
{
    auto hud = makeHud();
    const DbID version(1, 42);
    // A hover over a hidden magnifier just notes the version and the spot; showing the HUD then
    // loads the version and centres that spot.
    m_view->versionHover(version, QPointF(300, 200));
    EXPECT_TRUE(made.isEmpty()) << "hidden: nothing loaded";
    EXPECT_EQ(m_view->hoverId(), version);
    hud->show();
    ASSERT_EQ(made, QList<DbID>{version});
    EXPECT_EQ(m_view->currentId(), version);
    // The hovered image point, mapped through the viewport's transform, must land in the middle of
    // the view.
    const QPointF centre(m_view->width() * 0.5, m_view->height() * 0.5);
    const QPointF shown = m_view->viewportItem()->viewportTransform().map(QPointF(300, 200));
    EXPECT_NEAR(shown.x(), centre.x(), 0.01);
    EXPECT_NEAR(shown.y(), centre.y(), 0.01);

    m_view->versionHover(version, QPointF(500, 100));
    EXPECT_EQ(made.size(), 1) << "a second spot of the same version only re-centres";
    const QPointF again = m_view->viewportItem()->viewportTransform().map(QPointF(500, 100));
    EXPECT_NEAR(again.x(), centre.x(), 0.01);
    EXPECT_NEAR(again.y(), centre.y(), 0.01);
    // Another version id calls for a new picture, so the count goes up to 2.
    m_view->versionHover(DbID(1, 43), QPointF(10, 10));
    EXPECT_EQ(made.size(), 2);
}

TEST_F(MagnifierTest, PlacementFollowsTheModelAndTurnsAtMostThreeDegreesAMove)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    // The sizes are stored before the HUD is made, so they must be ones it keeps unchanged; 450 is
    // the largest it allows.
    const struct
    {
        int size;
        bool circular;
    } huds[] = {{200, false}, {200, true}, {450, false}};
    for (const auto &kind : huds) {
        SCOPED_TRACE(testing::Message() << kind.size << (kind.circular ? " circular" : " square"));
        settings().setValue(QStringLiteral("Magnifier/size"), QSize(kind.size, kind.size));
        auto hud = makeHud(kind.circular ? CHudWidget::HudCircular : 0u);
        // The middle and a spot near it; a walk in the top-left corner, along the top edge and
        // down the right edge; a leap to the left edge; exactly the centre of the available area
        // (for the largest HUD, whose inner region is empty, a place without direction); back.
        QList<std::pair<QPoint, bool>> path;
        // The flag goes to optimalDisplayPoint as its second argument. With false the turn is not
        // checked against the limit of three degrees, so the path opens with such a move, which
        // has no angle before it.
        path.append({QPoint(900, 500), false});
        path.append({QPoint(700, 450), true});
        // Runs from 40, 40 to 330, 185, so the pointer leaves the corner at a slant.
        for (int i = 0; i < 30; ++i)
            path.append({QPoint(40 + i * 10, 40 + i * 5), true});
        for (int i = 0; i < 40; ++i)
            path.append({QPoint(60 + i * 45, 60), true});
        for (int i = 0; i < 30; ++i)
            path.append({QPoint(1880, 100 + i * 30), true});
        // The first of these lies 1850 pixels left of the spot before it, yet it is a smooth move,
        // so even here the turn has to stay within three degrees.
        for (int i = 0; i < 10; ++i)
            path.append({QPoint(30, 900 - i * 20), true});
        // The same point twice, first smooth and then not, so the two ways of placing are compared
        // where the pointer itself has not moved.
        path.append({QPoint(960, 555), true});
        path.append({QPoint(960, 555), false});
        path.append({QPoint(930, 520), true});
        QJsonArray moves;
        for (const auto &[at, smooth] : path)
            moves.append(QJsonArray{at.x(), at.y(), smooth});
        // The available area must match the one oneScreen gives, or the model and the view would
        // place the HUD on different screens.
        const QJsonObject input{{"available", QJsonArray{0, 30, 1920, 1050}},
                                {"size", QJsonArray{kind.size, kind.size}},
                                {"circular", kind.circular},
                                {"moves", moves}};
        // The model gets the whole path in one run, because a smooth placement depends on the
        // angle left by the move before it.
        const lumoratest::ToolResult model =
                lumoratest::spawnTool(QStringLiteral("python3"), {QStringLiteral(LUMORA_VIEWER_TEST_DIR "/magnifier_model.py")},
                                      QJsonDocument(input).toJson(QJsonDocument::Compact), 60000);
        ASSERT_TRUE(model.finished);
        ASSERT_EQ(model.exitCode, 0) << model.err.toStdString();
        const QJsonArray expected = QJsonDocument::fromJson(model.out).array();
        // Checked before the rows are read: a missing row would read as zeros and show up as a
        // wrong placement.
        ASSERT_EQ(expected.size(), path.size());
        double previous = 0;
        for (int i = 0; i < path.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "move " << i << " at " << path[i].first.x() << "," << path[i].first.y());
            const QPoint placed = m_view->optimalDisplayPoint(path[i].first, path[i].second);
            const QJsonArray row = expected.at(i).toArray();
            // A row holds x, y and the angle in degrees.
            EXPECT_EQ(placed, QPoint(row.at(0).toInt(), row.at(1).toInt()));
            EXPECT_NEAR(m_view->angle(), row.at(2).toDouble(), 1e-9);
            if (i > 0 && path[i].second) {
                double turn = std::fabs(m_view->angle() - previous);
                // Takes the shorter way round the circle: from 359 to 1 the difference is 358, but
                // the turn is 360 - 358 = 2.
                turn = std::min(turn, 360 - turn);
                EXPECT_LE(turn, 3.0 + 1e-9);
            }
            // Kept after moves without smoothing too, so the next smooth move is measured from the
            // angle it really starts at.
            previous = m_view->angle();
        }
    }
}

TEST_F(MagnifierTest, KeysToTheViewAreSwallowedAndOthersPassAndScreenshot)
{
    settings().setValue(QStringLiteral("Magnifier/size"), QSize(250, 250));
    auto hud = makeHud();
    QLineEdit other;
    other.show();
    other.setFocus();
    QTest::keyClicks(&other, QStringLiteral("ab"));
    EXPECT_EQ(other.text(), QStringLiteral("ab")) << "keys to other widgets pass";
    // Sent straight to the view, so the outcome does not depend on which widget has the focus.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
    EXPECT_TRUE(QCoreApplication::sendEvent(m_view, &press)) << "the filter takes it";

    // Hovered and zoomed while still hidden, so the picture is loaded when the HUD is shown.
    m_view->versionHover(DbID(1, 7), QPointF(400, 300));
    m_view->increaseZoom();
    m_view->increaseZoom();
    hud->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(hud.get()));
    QTest::qWait(400);
    // Screens of higher pixel density get a name of their own, so that their picture does not
    // replace the one taken at normal density.
    const QString name = hud->devicePixelRatioF() > 1.0 ? QStringLiteral("Magnifier@2x") : QStringLiteral("Magnifier");
    EXPECT_FALSE(lumoratest::saveScreenshot(hud.get(), name).isEmpty());
}

} // namespace
