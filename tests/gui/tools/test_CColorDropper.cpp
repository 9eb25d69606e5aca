// The colour dropper: what it picks over widgets of known colours, Escape and the space key,
// and where it stands beside the pointer against a model of the placement rule.

#include "CColorDropper.h"
#include "ColourToolsModel.h"
#include "MarletMainWindow.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {


// A widget painted in columns of known colours, each 10 pixels wide.
class DropperStripes : public QWidget
{
public:
    static QColor colourAt(int x) { return QColor::fromHsv((x / 10) * 40 % 360, 255, 220).toRgb(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        for (int x = 0; x < width(); x += 10)
            painter.fillRect(x, 0, 10, height(), colourAt(x));
    }
};

// Records what reaches it, to see which events the dropper let through.
class DropperRecorder : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)
            ++reached;
        return false;
    }
    int reached = 0;
};

class ColorDropper : public colourtoolstest::ColourToolsTest
{
protected:
    void move(QWidget *target, QPoint at)
    {
        QMouseEvent event(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    void button(QWidget *target, QEvent::Type type, QPoint at)
    {
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    static bool key(QWidget *target, int code)
    {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        return QApplication::sendEvent(target, &event) && event.isAccepted();
    }
};

TEST_F(ColorDropper, PicksTheCentrePixelOpaqueAndCancelsWithEscape)
{
    DropperStripes stripes;
    stripes.resize(120, 40);
    stripes.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stripes));
    CColorDropper dropper(&stripes);
    EXPECT_FALSE(dropper.watching()) << "the dropper watches the application only while shown";
    QSignalSpy closed(&dropper, &CColorDropper::closed);
    for (int x : {5, 47, 113}) {
        dropper.show();
        EXPECT_TRUE(dropper.watching());
        move(&stripes, QPoint(x, 20));
        dropper.repaint();
        button(&stripes, QEvent::MouseButtonPress, QPoint(x, 20));
        button(&stripes, QEvent::MouseButtonRelease, QPoint(x, 20));
        EXPECT_FALSE(dropper.isVisible());
        EXPECT_FALSE(dropper.watching());
        EXPECT_EQ(dropper.color().rgb(), DropperStripes::colourAt(x).rgb()) << x;
        EXPECT_EQ(dropper.color().alpha(), 255);
    }
    EXPECT_EQ(closed.count(), 3);
    // Shown again and released at once: the view kept from before.
    dropper.show();
    button(&stripes, QEvent::MouseButtonRelease, QPoint(0, 0));
    EXPECT_EQ(dropper.color().rgb(), DropperStripes::colourAt(113).rgb());

    DropperRecorder recorder;
    stripes.installEventFilter(&recorder);
    dropper.show();
    move(&stripes, QPoint(30, 20));
    dropper.repaint();
    lumoratest::saveScreenshot(&dropper, stripes.devicePixelRatio() > 1 ? QStringLiteral("ColorDropper@2x")
                                                                         : QStringLiteral("ColorDropper"));
    closed.clear();
    key(&stripes, Qt::Key_Escape);
    EXPECT_FALSE(dropper.color().isValid());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(recorder.reached, 0) << "Escape reached the application";
    // Hidden, it lets everything through.
    key(&stripes, Qt::Key_Escape);
    button(&stripes, QEvent::MouseButtonPress, QPoint(3, 3));
    EXPECT_EQ(recorder.reached, 2);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(ColorDropper, WithSpaceHeldClicksGoThroughAndNothingIsPicked)
{
    DropperStripes stripes;
    stripes.resize(80, 30);
    stripes.show();
    CColorDropper dropper(&stripes);
    QSignalSpy closed(&dropper, &CColorDropper::closed);
    DropperRecorder recorder;
    stripes.installEventFilter(&recorder);
    dropper.show();
    move(&stripes, QPoint(15, 15));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(&stripes, &space);
    button(&stripes, QEvent::MouseButtonPress, QPoint(15, 15));
    button(&stripes, QEvent::MouseButtonRelease, QPoint(15, 15));
    EXPECT_TRUE(dropper.isVisible());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(recorder.reached, 2) << "the space key and the press";
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(&stripes, &release);
    // Released, the next click picks again.
    button(&stripes, QEvent::MouseButtonRelease, QPoint(15, 15));
    EXPECT_EQ(closed.count(), 1);
}

// The placement beside the pointer on a screen area of 800 x 600: rigid inside the ellipse,
// turning by at most 3 degrees a move near the right edge, and the centre itself.
TEST_F(ColorDropper, PlacementFollowsTheModelOfTheRule)
{
    if (!colourtoolstest::modelAvailable())
        GTEST_SKIP() << "python3 is needed for the placement model";
    CColorDropper dropper;
    const QRect area(0, 0, 800, 600);
    dropper.setScreenArea(area);
    QJsonArray moves;
    QJsonArray smooth;
    QList<QPoint> pointer;
    const auto add = [&](QPoint at, bool isSmooth) {
        pointer << at;
        moves << QJsonArray{at.x(), at.y()};
        smooth << isSmooth;
    };
    add({400, 300}, false); // the centre: the previous (first) direction
    add({420, 310}, true);
    add({450, 330}, true); // inside the zone: rigid
    for (int i = 0; i < 40; ++i)
        add({790, 300 + i}, true); // along the right edge: swinging round by 3 degrees a move
    add({10, 10}, false);
    add({12, 590}, true);
    const QJsonArray expected = colourtoolstest::askModel({{QStringLiteral("placement"),
                                           QJsonObject{{QStringLiteral("area"), QJsonArray{0, 0, 800, 600}},
                                                       {QStringLiteral("side"), CColorDropper::kSide},
                                                       {QStringLiteral("moves"), moves},
                                                       {QStringLiteral("smooth"), smooth}}}})
                                        .value(QStringLiteral("placement"))
                                        .toArray();
    ASSERT_EQ(expected.size(), pointer.size());
    double previous = 0;
    for (int i = 0; i < pointer.size(); ++i) {
        const QPoint at = dropper.optimalDisplayPoint(pointer[i], smooth[i].toBool());
        const QJsonArray want = expected[i].toArray();
        EXPECT_EQ(at, QPoint(want[0].toInt(), want[1].toInt())) << "move " << i;
        EXPECT_NEAR(dropper.angle(), want[2].toDouble(), 1e-9) << "move " << i;
        if (i > 3 && i < 43) {
            double turn = std::abs(dropper.angle() - previous);
            turn = std::min(turn, 360 - turn);
            EXPECT_LE(turn, 3.0 + 1e-9) << "move " << i;
        }
        previous = dropper.angle();
    }
    // Along the right edge the window swings towards the pointer's left (180 degrees).
    EXPECT_GT(expected[42].toArray()[2].toDouble(), expected[3].toArray()[2].toDouble() + 100);
}

} // namespace
