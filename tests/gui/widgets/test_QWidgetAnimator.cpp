// The geometry animator against a Python evaluation of its eased steps: every step's rectangle,
// late ticks that catch up, placing at once, parking out of sight, and the order of its signals.

#include "QWidgetAnimator.h"
#include "SpawnedTool.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWidget>

namespace {

// The order x, y, width, height is the one the model's steps come back in, which the test reads as
// step[0] to step[3]. Width and height are sent rather than right() and bottom(), which QRect
// reports one less than x + width and y + height.
QJsonArray rectJson(const QRect &rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// The model's glides for the cases, one list of [x, y, w, h, finished] per case.
QJsonArray modelGlides(const QJsonArray &cases)
{
    // Without python3 the result is empty, which the caller's size check would count as a failure,
    // so the caller looks for the tool first and skips.
    if (!lumoratest::haveTool(QStringLiteral("python3")))
        return {};
    const lumoratest::ToolResult python = lumoratest::spawnTool(
        QStringLiteral("python3"), {QStringLiteral(LUMORA_WIDGETS_TEST_DIR "/animator_model.py")},
        QJsonDocument(cases).toJson(), 60000);
    // A function that returns a value cannot use ASSERT, so a failed run carries on from here.
    // Output that is not JSON parses to an empty array, and the caller's ASSERT on the size then
    // ends the test.
    EXPECT_TRUE(python.finished);
    EXPECT_EQ(python.exitCode, 0) << python.err.toStdString();
    return QJsonDocument::fromJson(python.out).array();
}

// Glides run on a hand-driven clock: m_now is the animator's time, and tick() moves it and calls
// the step itself. The tests never run the event loop, so the animator's real timer does not add
// steps of its own.
class QWidgetAnimatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_animator.setClock([this] { return m_now; });
        m_parent.resize(800, 600);
    }
    // One timer tick, that many milliseconds after the one before.
    void tick(qint64 ms)
    {
        m_now += ms;
        // Called by name, which needs animationStep to be a slot or invokable. Animator and test
        // share a thread, so the step has run when this returns.
        QMetaObject::invokeMethod(&m_animator, "animationStep");
    }
    QWidget *child(const QRect &geometry)
    {
        // m_parent owns the widget. It is never shown, yet its geometry can be set and read as
        // usual.
        auto *widget = new QWidget(&m_parent);
        widget->setGeometry(geometry);
        return widget;
    }

    qint64 m_now = 1000;
    QWidget m_parent;
    // Declared after m_parent and so destroyed before it: the gliding children still exist when
    // the animator goes.
    QWidgetAnimator m_animator;
};

TEST_F(QWidgetAnimatorTest, EveryStepLiesWhereTheEasedCurvePutsIt)
{
    if (!lumoratest::haveTool(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 is not installed: the model cannot run";
    const struct
    {
        const char *name;
        QRect start;
        QRect end;
        // Milliseconds since the tick before, not since the start. The late case steps at 65, 85,
        // 204, 214, 253 and 553 ms of its glide, the regular ones at 20, 40 and so on up to 280.
        std::vector<qint64> ticks;
    } cases[] = {
        {"one tick each", {10, 20, 100, 50}, {300, 220, 160, 90}, std::vector<qint64>(14, 20)},
        {"backwards and shrinking", {400, 300, 200, 120}, {-37, 5, 33, 80}, std::vector<qint64>(14, 20)},
        {"late ticks catch up", {0, 0, 50, 50}, {500, 410, 90, 70}, {65, 20, 119, 10, 39, 300}},
        {"ticks too early", {0, 0, 50, 50}, {140, 70, 50, 50}, {5, 18, 19, 20, 1, 40, 200}},
    };
    QJsonArray input;
    for (const auto &row : cases) {
        QJsonArray ticks;
        for (const qint64 ms : row.ticks)
            ticks << double(ms);
        input << QJsonObject{{QStringLiteral("start"), rectJson(row.start)},
                             {QStringLiteral("end"), rectJson(row.end)},
                             {QStringLiteral("ticks"), ticks}};
    }
    const QJsonArray expected = modelGlides(input);
    // Also keeps cases[c] below within its bounds.
    ASSERT_EQ(expected.size(), qsizetype(std::size(cases)));
    for (qsizetype c = 0; c < expected.size(); ++c) {
        const auto &row = cases[c];
        SCOPED_TRACE(row.name);
        // A new widget and new spies for each case, while the animator and its clock run on from
        // the case before.
        QWidget *widget = child(row.start);
        QSignalSpy animated(&m_animator, &QWidgetAnimator::animated);
        QSignalSpy finished(&m_animator, &QWidgetAnimator::finished);
        m_animator.animate(widget, row.end, true);
        EXPECT_TRUE(m_animator.timerRunning());
        const QJsonArray glide = expected[c].toArray();
        ASSERT_FALSE(glide.isEmpty());
        for (qsizetype t = 0; t < glide.size(); ++t) {
            SCOPED_TRACE(t);
            const QJsonArray step = glide[t].toArray();
            animated.clear();
            tick(row.ticks[size_t(t)]);
            EXPECT_EQ(widget->geometry(), QRect(step[0].toInt(), step[1].toInt(), step[2].toInt(), step[3].toInt()));
            // This spy is not cleared between ticks, so it stays at 0 up to the last step and
            // reads 1 there. The other is cleared before each tick: a moving step sends animated,
            // the finishing one sends finished instead.
            EXPECT_EQ(finished.size(), step[4].toBool() ? 1 : 0);
            EXPECT_EQ(animated.size(), step[4].toBool() ? 0 : 1) << "a tick that moves nothing still tells";
        }
        EXPECT_TRUE(glide.last().toArray()[4].toBool());
        EXPECT_EQ(widget->geometry(), row.end);
        EXPECT_FALSE(m_animator.timerRunning());
        EXPECT_FALSE(m_animator.isAnimating(widget));
    }
}

TEST_F(QWidgetAnimatorTest, TargetsThatNeedNoGlide)
{
    QWidget *widget = child({10, 10, 80, 40});
    QSignalSpy finished(&m_animator, &QWidgetAnimator::finished);
    QSignalSpy all(&m_animator, &QWidgetAnimator::finishedAll);

    // Already there.
    m_animator.animate(widget, {10, 10, 80, 40}, true);
    // The signal comes from within animate(), with no tick needed.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(m_animator.timerRunning());

    // Entirely left of the origin: placed at once.
    widget->setGeometry(-90, 10, 80, 40);
    // At x = -90 and 80 wide the last column is -11, so no part of the widget reaches the origin.
    m_animator.animate(widget, {100, 100, 80, 40}, true);
    EXPECT_EQ(widget->geometry(), QRect(100, 100, 80, 40));
    EXPECT_FALSE(m_animator.timerRunning());
    // The spy has listened since the start, so this is the total for both calls above.
    EXPECT_EQ(all.size(), 1);

    // Not animated, to an invalid target: parked out of sight at its size.
    widget->resize(120, 70);
    m_animator.animate(widget, QRect(), false);
    // Parked at -500 less its own size: -500 - 120 = -620 and -500 - 70 = -570. The size stays 120
    // by 70.
    EXPECT_EQ(widget->geometry(), QRect(-620, -570, 120, 70));

    // A window given an invalid target is not parked.
    QWidget window;
    window.setGeometry(50, 60, 200, 100);
    m_animator.animate(&window, QRect(), false);
    EXPECT_FALSE(window.geometry().isValid());
}

TEST_F(QWidgetAnimatorTest, TheSameTargetKeepsTheGlideAnotherStartsOver)
{
    QWidget *widget = child({0, 0, 100, 100});
    m_animator.animate(widget, {280, 0, 100, 100}, true);
    tick(20);
    tick(20);
    const QRect midway = widget->geometry();
    ASSERT_NE(midway.x(), 0);
    m_animator.animate(widget, {280, 0, 100, 100}, true);
    tick(20);
    EXPECT_GT(widget->x(), midway.x()) << "kept going, not started again";
    // Another target: from where it stands, at step 0 (a tick of 0 ms sets the start again).
    const QRect from = widget->geometry();
    m_animator.animate(widget, {0, 200, 100, 100}, true);
    // The clock stands still, so the new glide is at its very start and must put the widget
    // exactly where it was.
    tick(0);
    EXPECT_EQ(widget->geometry(), from);
    // Placing it cancels the glide.
    m_animator.animate(widget, {5, 5, 100, 100}, false);
    EXPECT_FALSE(m_animator.timerRunning());
    tick(20);
    EXPECT_EQ(widget->geometry(), QRect(5, 5, 100, 100));
}

TEST_F(QWidgetAnimatorTest, TheLastFinishedComesBeforeFinishedAllAndAGoneWidgetIsLetGo)
{
    QWidget *first = child({0, 0, 50, 50});
    QWidget *second = child({0, 100, 50, 50});
    QStringList heard;
    QObject::connect(&m_animator, &QWidgetAnimator::finished, &m_parent,
                     [&](QWidget *widget) { heard << (widget == first ? QStringLiteral("first") : QStringLiteral("second")); });
    QObject::connect(&m_animator, &QWidgetAnimator::finishedAll, &m_parent, [&] { heard << QStringLiteral("all"); });
    m_animator.animate(first, {200, 0, 50, 50}, true);
    tick(100);
    m_animator.animate(second, {200, 100, 50, 50}, true);
    // The first glide has now had 100 + 180 = 280 ms, its full length, and the second 180. The
    // next 100 ms bring the second to 280 as well.
    tick(180);
    EXPECT_EQ(heard, QStringList{"first"}) << "one glide left: not all finished";
    tick(100);
    EXPECT_EQ(heard, (QStringList{"first", "second", "all"}));

    // Deleted while gliding: nothing is left to move, and the timer stops.
    QWidget *doomed = child({0, 0, 40, 40});
    m_animator.animate(doomed, {300, 300, 40, 40}, true);
    tick(20);
    // Deleting the child also takes it out of m_parent. The timer has to stop during the delete,
    // as no tick comes before the check.
    delete doomed;
    EXPECT_FALSE(m_animator.timerRunning());
    // A step after the deletion must not touch the widget that is gone.
    tick(20);
}

} // namespace
