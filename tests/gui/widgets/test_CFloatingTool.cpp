// The floating tools: where they open beside their target on a table of two screens, a user's
// move that detaches them and survives a restart, and the glide back that re-attaches them
// without its own moves detaching them.

#include "CFloatingTool.h"
#include "HudTestSupport.h"
#include "QWidgetAnimator.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

using widgetstest::HudFixture;

class FloatingToolTest : public HudFixture
{
protected:
    // A target button of 40 x 24 as a window of its own at the global position.
    QWidget *target(const QPoint &at)
    {
        m_target = std::make_unique<QPushButton>(QStringLiteral("Filter"));
        m_target->setWindowFlags(Qt::FramelessWindowHint);
        m_target->setGeometry(QRect(at, QSize(40, 24)));
        m_target->show();
        return m_target.get();
    }
    std::unique_ptr<CFloatingTool> tool(const QString &name, QSize size = QSize(200, 120))
    {
        auto made = std::make_unique<CFloatingTool>(QStringLiteral("Filter"), name, nullptr, CHudWidget::HudResizable);
        made->resize(size);
        return made;
    }

    std::unique_ptr<QPushButton> m_target;
};

TEST_F(FloatingToolTest, TheDefaultPlaceFacesTheMiddleOfTheScreenAndStays3PixelsInside)
{
    // The tool is 200 x 120; the target's rectangle r is 40 x 24 at the position given, so
    // r.bottom is y + 23 and r.right x + 39.
    const struct
    {
        const char *what;
        QPoint at;
        int edge;
        QPoint expected;
    } cases[] = {
            {"above, upper half: below instead", QPoint(500, 100), CFloatingTool::FloatAbove, QPoint(500, 100 + 23 + 3)},
            {"below, upper half", QPoint(500, 100), CFloatingTool::FloatBelow, QPoint(500, 126)},
            {"below, lower half: above instead", QPoint(500, 800), CFloatingTool::FloatBelow, QPoint(500, 800 - 120 - 3)},
            {"above, lower half", QPoint(500, 800), CFloatingTool::FloatAbove, QPoint(500, 677)},
            {"left", QPoint(500, 300), CFloatingTool::FloatLeft, QPoint(500 - 200 - 3, 300)},
            {"right", QPoint(500, 300), CFloatingTool::FloatRight, QPoint(500 + 39 + 3, 300)},
            {"an unknown edge is above", QPoint(500, 800), 7, QPoint(500, 677)},
            {"right, pulled in from the right edge", QPoint(1800, 300), CFloatingTool::FloatRight,
             QPoint(1919 - 200 - 3, 300)},
            {"left, pushed in from the left edge", QPoint(20, 300), CFloatingTool::FloatLeft, QPoint(3, 300)},
            {"left, above the top: pushed 3 below it", QPoint(500, -10), CFloatingTool::FloatLeft, QPoint(297, 3)},
            {"below, at the bottom: pulled up", QPoint(500, 1000), CFloatingTool::FloatRight, QPoint(542, 1079 - 120 - 3)},
            {"the second screen's upper half", QPoint(2500, 100), CFloatingTool::FloatAbove, QPoint(2500, 126)},
            {"the second screen's right edge", QPoint(3100, 800), CFloatingTool::FloatRight, QPoint(3199 - 200 - 3, 800)},
            {"wholly off every screen: left as it is", QPoint(3180, 800), CFloatingTool::FloatRight, QPoint(3222, 800)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto made = tool(QStringLiteral("placed.tool"));
        made->setFloatingTarget(target(c.at), c.edge);
        EXPECT_EQ(made->getDefaultPosition(), c.expected);
    }
    auto lonely = tool(QStringLiteral("lonely.tool"));
    EXPECT_EQ(lonely->getDefaultPosition(), QPoint(0, 0)) << "no target";
}

// A tool kept clear of what it edits opens at the nearest place beside it on the screen that
// covers neither that nor its own button: the crop panel, whose place above its button under the
// picture would cover the picture's lower left, and the layers window, whose place below its
// button would cover the tools panel. Where no such place fits, it stays where it was.
TEST_F(FloatingToolTest, AToolKeptClearOfWhatItEditsOpensBesideIt)
{
    const struct
    {
        const char *what;
        QPoint at;
        int edge;
        QList<QRect> clear;
        QPoint expected;
    } cases[] = {
            // The bar at the foot of the screen, under the picture: above the button (1040 - 120
            // - 3 = 917) lies in the picture, and below it there is no room: right of the
            // picture, at the same height.
            {"the crop panel beside the picture", QPoint(100, 1040), CFloatingTool::FloatAbove,
             {QRect(0, 100, 1200, 930)}, QPoint(1200 + 3, 917)},
            // With room below the button, right under it is nearer.
            {"the crop panel under its button", QPoint(100, 800), CFloatingTool::FloatAbove,
             {QRect(0, 100, 1200, 690)}, QPoint(100, 800 + 23 + 1 + 3)},
            // Below the button (y 126) lies over the panel (x 1600 on): left of it.
            {"the layers window beside the tools panel", QPoint(1500, 100), CFloatingTool::FloatAbove,
             {QRect(1600, 60, 320, 1000)}, QPoint(1600 - 200 - 3, 126)},
            {"clear already", QPoint(500, 800), CFloatingTool::FloatAbove, {QRect(0, 0, 300, 300)}, QPoint(500, 677)},
            {"nothing to keep clear of", QPoint(500, 800), CFloatingTool::FloatAbove, {QRect()}, QPoint(500, 677)},
            {"the whole screen: no place, left as it was", QPoint(500, 800), CFloatingTool::FloatAbove,
             {QRect(0, 0, 1920, 1080)}, QPoint(500, 677)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto made = tool(QStringLiteral("clear.tool"));
        made->setFloatingTarget(target(c.at), c.edge);
        const QList<QRect> clear = c.clear;
        made->setClearOf([clear] { return clear; });
        const QPoint at = made->getDefaultPosition();
        EXPECT_EQ(at, c.expected);
        if (at != QPoint(500, 677)) {
            for (const QRect &area : clear)
                EXPECT_FALSE(area.intersects(QRect(at, made->frameGeometry().size())));
        }
    }
}

TEST_F(FloatingToolTest, ShowingOpensBesideTheTargetUntilTheUserMovesItWhichSurvivesARestart)
{
    QWidget *button = target(QPoint(500, 100));
    {
        auto made = tool(QStringLiteral("filter.tool"));
        made->setFloatingTarget(button, CFloatingTool::FloatBelow);
        made->show();
        EXPECT_EQ(made->pos(), QPoint(500, 126));
        EXPECT_TRUE(made->isAtDefaultPosition());
        made->move(900, 400);
        EXPECT_FALSE(made->isAtDefaultPosition()) << "any move not the program's detaches";
        made->close();
    }
    EXPECT_FALSE(settings().value(QStringLiteral("HudWidget/filter.tool/DefaultPos")).toBool());
    EXPECT_EQ(settings().value(QStringLiteral("HudWidget/filter.tool/pos")).toPoint(), QPoint(900, 400));
    {
        auto again = tool(QStringLiteral("filter.tool"));
        again->setFloatingTarget(button, CFloatingTool::FloatBelow);
        EXPECT_FALSE(again->isAtDefaultPosition());
        again->show();
        EXPECT_EQ(again->pos(), QPoint(900, 400)) << "where it was left";
    }
}

TEST_F(FloatingToolTest, RevertGlidesBackAttachesAndTheGlidesMovesNeverDetach)
{
    QWidget *button = target(QPoint(500, 800));
    auto made = tool(QStringLiteral("cropping.tool"));
    made->setFloatingTarget(button, CFloatingTool::FloatAbove);
    made->show();
    made->move(1200, 200);
    ASSERT_FALSE(made->isAtDefaultPosition());

    qint64 now = 0;
    made->animator()->setClock([&now] { return now; });
    QSignalSpy finished(made->animator(), &QWidgetAnimator::finished);
    auto *revert = made->findChild<QAbstractButton *>(QStringLiteral("toolRevert"));
    ASSERT_NE(revert, nullptr);
    EXPECT_EQ(revert->toolTip(), QStringLiteral("Revert to default position"));
    revert->click();
    EXPECT_TRUE(made->isAtDefaultPosition());
    EXPECT_TRUE(made->isMoving());
    QList<QPoint> path;
    while (finished.isEmpty() && path.size() < 40) {
        now += QWidgetAnimator::kInterval;
        QTest::qWait(QWidgetAnimator::kInterval);
        path << made->pos();
        EXPECT_TRUE(made->isAtDefaultPosition()) << "a step of the glide detached it at " << path.size();
    }
    ASSERT_EQ(finished.count(), 1);
    EXPECT_GT(path.size(), 2) << "it glided rather than jumped";
    EXPECT_EQ(made->pos(), QPoint(500, 677));
    EXPECT_FALSE(made->isMoving());
    made->close();
    EXPECT_TRUE(settings().value(QStringLiteral("HudWidget/cropping.tool/DefaultPos")).toBool());
}

TEST_F(FloatingToolTest, AToolWithoutTargetOrPlaceIsCentredAndItsTitleBarHasCloseAndRevert)
{
    settings().setValue(QStringLiteral("HudWidget/nowhere.tool/pos"), QPoint(5000, 5000));
    settings().setValue(QStringLiteral("HudWidget/nowhere.tool/DefaultPos"), false);
    CFloatingTool made(QStringLiteral("Developer"), QStringLiteral("nowhere.tool"), nullptr, CHudWidget::HudNoCloseButton);
    EXPECT_TRUE(made.isAtDefaultPosition()) << "a place on no screen attaches it";
    const QPoint centred = CHudWidget::centerOnScreen(made.size(), -1);
    EXPECT_EQ(made.storedPosition(), centred);
    EXPECT_NE(made.findChild<CFloatingTitleBar *>(), nullptr);
    EXPECT_NE(made.findChild<QAbstractButton *>(QStringLiteral("toolClose")), nullptr) << "the close button whatever the flags";
    EXPECT_EQ(made.windowTitle(), QStringLiteral("Developer"));
}

TEST_F(FloatingToolTest, Screenshot)
{
    QWidget *button = target(QPoint(200, 60));
    auto made = tool(QStringLiteral("shot.tool"), QSize(220, 110));
    auto *inside = new QLabel(QStringLiteral("Rating, label and flag filters"));
    inside->setMinimumSize(200, 80);
    made->setWidget(inside);
    made->setFloatingTarget(button, CFloatingTool::FloatBelow);
    made->show();
    made->fadeTimeLine()->stop();
    made->fade(1.0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(made.get()));
    EXPECT_FALSE(lumoratest::saveScreenshot(made.get(), shotName(QStringLiteral("FloatingTool"))).isEmpty());
}

} // namespace
