// The on-image message: its display time and fade, where it sits over its parent or the screen,
// a new message during a fade, requests from worker threads, and a host that goes.

#include "CAlphaMessage.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Records the thread each request was shown on.
class ThreadRecordingMessage : public CAlphaMessage
{
public:
    using CAlphaMessage::CAlphaMessage;
    // Compares the running thread with the one the object belongs to, so a request handled
    // straight on a worker leaves a mark. The base call still shows the text, so the tests see the
    // message's real state as well as the count.
    void doShowMessage(const QString &text, double seconds) override
    {
        if (QThread::currentThread() != thread())
            offGuiThread = true;
        ++shown;
        CAlphaMessage::doShowMessage(text, seconds);
    }
    // Atomic because it is set just when the override runs off the message's own thread, while the
    // test reads it from there. The plain count relies on the calls coming on that one thread.
    std::atomic<bool> offGuiThread{false};
    int shown = 0;
};

QFont messageFont()
{
    return QFont(QStringLiteral("Verdana"), 18);
}

TEST(CAlphaMessage, TheDurationIsTheDisplayTimeAndTheFadeTakes750Milliseconds)
{
    CAlphaMessage message(nullptr, messageFont(), CAlphaMessage::MsgCenter);
    // The part below a millisecond is cut off, not rounded: 0.0009 s is 0.9 ms and gives 0, where
    // rounding would give 1.
    const struct
    {
        double seconds;
        int milliseconds;
    } cases[] = {{0.5, 500}, {2.25, 2250}, {0.0009, 0}, {1.0, 1000}};
    for (const auto &row : cases) {
        message.showMessage(QStringLiteral("+1/10 Stop EV"), row.seconds);
        EXPECT_EQ(message.displayTime(), row.milliseconds) << row.seconds;
    }
    message.showMessage(QStringLiteral("Layer added: Layer 1"));
    EXPECT_EQ(message.displayTime(), 1000) << "without a duration";
    EXPECT_EQ(message.message(), QStringLiteral("Layer added: Layer 1"));
    EXPECT_TRUE(message.isVisible());
    // The tolerance is needed because a widget keeps its opacity in 255ths: 0.75 is held as
    // 191/255, about 0.749.
    EXPECT_NEAR(message.windowOpacity(), 0.75, 0.01);
    EXPECT_FALSE(message.isFading());

    message.beginHide();
    EXPECT_TRUE(message.isFading());
    // The factor scales the full opacity: 0.75 * 0.5 = 0.375. No events are processed since
    // beginHide(), so no timer can move the opacity before it is read.
    message.fadeOut(0.5);
    EXPECT_NEAR(message.windowOpacity(), 0.375, 0.01);
    // A second message in the fade is fully there again, with its own text and size.
    const QSize before = message.size();
    message.showMessage(QStringLiteral("A much longer message than the one before"), 0.5);
    EXPECT_FALSE(message.isFading());
    EXPECT_NEAR(message.windowOpacity(), 0.75, 0.01);
    EXPECT_GT(message.width(), before.width());
    // Left alone, the time runs out and the fade ends hidden.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !message.isVisible(); }, 20000));
    EXPECT_EQ(CAlphaMessage::kFadeMilliseconds, 750);
}

TEST(CAlphaMessage, PositionsOverTheParent)
{
    QWidget parent;
    parent.setGeometry(100, 80, 600, 400);
    parent.show();
    // The expected places go through the parent's mapToGlobal(), so the window must be up before
    // they are worked out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // 7 names no position and is still a value of the enum (whose values span three bits): a
    // number past that would be no value at all, and its conversion undefined.
    const struct
    {
        CAlphaMessage::msgPosition position;
        const char *name;
    } cases[] = {{CAlphaMessage::MsgBottomCenter, "bottom centre"}, {CAlphaMessage::MsgBottomLeft, "bottom left"},
                 {CAlphaMessage::MsgBottomRight, "bottom right"},   {CAlphaMessage::MsgTopCenter, "top centre"},
                 {CAlphaMessage::MsgTopLeft, "top left"},           {CAlphaMessage::MsgTopRight, "top right"},
                 {CAlphaMessage::MsgCenter, "centre"},              {CAlphaMessage::msgPosition(7), "another"}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        CAlphaMessage message(&parent, messageFont(), row.position);
        message.showMessage(QStringLiteral("Layer added"), 5.0);
        const int w = message.frameGeometry().width();
        const int h = message.frameGeometry().height();
        const int W = 600;
        const int H = 400;
        // Ordered by the enum's values, as the position is the index. A message of 201 x 40
        // belongs at (399, 360) for bottom right and at (0, 40) for top left, as the top places
        // lie one message height down. Halves are taken apart: 300 - 100 = 200, where (600 - 201)
        // / 2 would give 199.
        const QPoint expected[] = {{W / 2 - w / 2, H - h}, {0, H - h}, {W - w, H - h}, {W / 2 - w / 2, h},
                                   {0, h},                 {W - w, h}, {W / 2 - w / 2, H / 2 - h / 2}};
        // The table has seven entries, so 7 would read past its end; the value without a name is
        // expected in the centre.
        const int index = row.position <= CAlphaMessage::MsgCenter ? int(row.position) : int(CAlphaMessage::MsgCenter);
        EXPECT_EQ(message.pos(), parent.mapToGlobal(expected[index]));
        EXPECT_TRUE(message.isWindow());
    }
}

TEST(CAlphaMessage, WithoutAParentItSitsOnTheScreen)
{
    CAlphaMessage message(nullptr, messageFont(), CAlphaMessage::MsgTopLeft);
    message.showMessage(QStringLiteral("Layer added"), 5.0);
    // The same drop of one message height as over a parent, here counted from the screen's origin.
    EXPECT_EQ(message.pos(), QPoint(0, message.frameGeometry().height()));
    CAlphaMessage centred(nullptr, messageFont(), CAlphaMessage::MsgCenter);
    centred.showMessage(QStringLiteral("Layer added"), 5.0);
    // The whole screen counts, not the area that panels leave free.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(centred.pos(), QPoint(screen.width() / 2 - centred.width() / 2, screen.height() / 2 - centred.height() / 2));
}

TEST(CAlphaMessage, RequestsFromWorkersAreShownOnTheGuiThread)
{
    ThreadRecordingMessage message(nullptr, messageFont(), CAlphaMessage::MsgCenter);
    constexpr int kWorkers = 4;
    constexpr int kEach = 25;
    std::vector<std::thread> workers;
    for (int worker = 0; worker < kWorkers; ++worker)
        workers.emplace_back([&message, worker] {
            for (int i = 0; i < kEach; ++i)
                message.showMessage(QStringLiteral("worker %1 message %2").arg(worker).arg(i), 1.0);
        });
    // No events are processed during the joins, so showMessage() must not wait for the GUI thread,
    // or the test would hang here. The requests left pending are shown in the wait below, 4 * 25 =
    // 100 in all.
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return message.shown == kWorkers * kEach; }, 20000));
    EXPECT_FALSE(message.offGuiThread);
    // Which worker comes last is open, but a worker's own requests keep their order, so the last
    // one shown is some worker's final one, with i = 24.
    EXPECT_TRUE(message.message().endsWith(QStringLiteral(" message 24")));
    EXPECT_TRUE(message.isVisible());
}

TEST(CAlphaMessage, PlacedOverAHostThatGoesItStaysWithoutAParent)
{
    CAlphaMessage message(nullptr, messageFont(), CAlphaMessage::MsgBottomLeft);
    auto host = std::make_unique<QWidget>();
    host->resize(300, 200);
    host->show();
    message.placeOver(host.get());
    EXPECT_EQ(message.parentWidget(), host.get());
    message.showMessage(QStringLiteral("+1/10 Stop EV"), 5.0);
    EXPECT_EQ(message.pos(), host->mapToGlobal(QPoint(0, 200 - message.frameGeometry().height())));
    // A widget deletes its children as it goes, and this message is a local object: it must have
    // left the host by then, or it would be destroyed twice.
    host.reset();
    EXPECT_EQ(message.parentWidget(), nullptr);
    EXPECT_FALSE(message.isVisible());
    message.showMessage(QStringLiteral("Still here"), 1.0);
    EXPECT_TRUE(message.isVisible());
}

} // namespace
