/*
 * Posts events to a CEHandler and checks what it does with them: end the application's loop,
 * delete an object, show a container, ask about a full disk or pass on a message. Posted events
 * wait in the queue, so a test sees their effect only after it runs the loop or sends the posted
 * events itself. The start-up flag in globals decides whether show-container events are handled or
 * held, so each test sets it before it makes a handler.
 */
#include "CEHandler.h"

#include "CustomEvents.h"
#include "GlobalsTestSupport.h"
#include "MSplashScreen.h"
#include "MarletMainWindow.h"
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Records the custom events that reach the handler.
class RecordingHandler : public CEHandler
{
public:
    QList<int> seen;

protected:
    void customEvent(QEvent *event) override
    {
        // Noted before the base class handles it, so the handler still acts on the event as usual.
        seen << int(event->type());
        CEHandler::customEvent(event);
    }
};

class CEHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_globals.emplace(m_dir.filePath(QStringLiteral("settings.ini")));
    }

    // Declared ahead of the globals so that it is destroyed after them: the folder must outlive
    // the settings file's user.
    QTemporaryDir m_dir;
    std::optional<lumoratest::ScopedGlobals> m_globals;
};

TEST_F(CEHandlerTest, ExitEventEndsTheLoopWithOne)
{
    globals->setStartingUp(false);
    CEHandler handler;
    handler.post(new QEvent(QEvent::Type(CustomEventType::Exit)));
    // The application's own loop: it clears the exit request when it returns, which a nested
    // loop would leave behind for every later loop.
    EXPECT_EQ(QCoreApplication::exec(), 1);
}

TEST_F(CEHandlerTest, DeleteEventDeletesOnTheGuiThread)
{
    globals->setStartingUp(false);
    CEHandler handler;
    auto *object = new QObject();
    QPointer<QObject> watch(object);
    std::thread worker([&] { handler.post(new DeleteQObjectEvent(object)); });
    worker.join();
    // The worker has finished posting, yet the object lives: posting alone deletes nothing.
    EXPECT_FALSE(watch.isNull());
    // Only the handler's own events are sent here. A deleteLater() in the handler would leave the
    // object alive at the next check, as its deferred delete is addressed to the object.
    QCoreApplication::sendPostedEvents(&handler);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(CEHandlerTest, EventsDuringStartUpAreHeldAndDeliveredInOrderAheadOfLaterOnes)
{
    globals->setStartingUp(true);
    CEHandler handler;
    QList<quint64> shown;
    CEHandler::setShowContainerHook([&](const DbID &id) { shown << id.id(); });
    const auto post = [&](quint64 id) {
        auto *event = new ShowContainerEvent();
        event->setID(DbID(1, id));
        handler.post(event);
    };
    post(1);
    post(2);
    post(3);
    // The events do reach the handler here; it keeps them instead of calling the hook, hence the
    // count of 3.
    QCoreApplication::sendPostedEvents(&handler);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(handler.heldEventCount(), 3);

    handler.post(new StartupDoneEvent());
    // Already queued behind the start-up event when the held ones are released. Were those posted
    // again at the end of the queue, the order would be 4, 1, 2, 3.
    post(4);
    QCoreApplication::sendPostedEvents(&handler);
    // The hook is static and refers to a local list, so it is cleared before the test returns.
    CEHandler::setShowContainerHook({});
    EXPECT_FALSE(globals->startingUp());
    EXPECT_EQ(handler.heldEventCount(), 0);
    EXPECT_EQ(shown, (QList<quint64>{1, 2, 3, 4}));
}

TEST_F(CEHandlerTest, ShowContainerGoesThroughTheInstalledHook)
{
    globals->setStartingUp(false);
    CEHandler handler;
    QList<DbID> shown;
    CEHandler::setShowContainerHook([&](const DbID &id) { shown << id; });
    auto *event = new ShowContainerEvent();
    event->setID(DbID(3, 42));
    handler.post(event);
    QCoreApplication::sendPostedEvents(&handler);
    CEHandler::setShowContainerHook({});
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first(), DbID(3, 42));
}

// Four workers find the disk full at once: each waits for, and gets, the answer to its own
// question.
TEST_F(CEHandlerTest, EachWorkerInDiskIsFullGetsItsOwnAnswer)
{
    globals->setStartingUp(false);
    lumoratest::ScriptedPrompter prompter;
    // Answers are used in the order the questions are asked, which need not be the order of the
    // workers.
    const QList<bool> okAnswers = {true, false, true, false};
    for (bool ok : okAnswers)
        prompter.scriptOkCancel(ok);
    CEHandler handler;
    constexpr int kWorkers = 4;
    // Whole ints, so that each thread writes an element of its own without a lock; a vector<bool>
    // packs its elements into shared words. The -1 marks a worker that has no answer yet.
    std::vector<int> cancelled(kWorkers, -1);
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&, i] {
            cancelled[i] = handler.diskIsFull(QStringLiteral("/volume/%1").arg(i)) ? 1 : 0;
            ++finished;
        });
    }
    // The workers wait for answers given on this thread, so events must be processed until all
    // have finished; joining first would block for ever.
    while (finished < kWorkers)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (std::thread &worker : workers)
        worker.join();
    const QStringList questions = prompter.okCancelQuestions();
    ASSERT_EQ(questions.size(), kWorkers);
    for (int i = 0; i < kWorkers; ++i) {
        SCOPED_TRACE(i);
        // The question that named this worker's path got the answer scripted for its place.
        const int asked = questions.indexOf(QRegularExpression(QStringLiteral(".*/volume/%1.*").arg(i),
                                                               QRegularExpression::DotMatchesEverythingOption));
        ASSERT_GE(asked, 0);
        // If worker 2 asks first, its question is at 0, the scripted answer there is true (OK),
        // and cancelled[2] must be 0.
        EXPECT_EQ(cancelled[i], okAnswers[asked] ? 0 : 1);
        EXPECT_TRUE(questions[asked].startsWith(QStringLiteral("Disk Full: Disk full:\n")));
    }
}

TEST_F(CEHandlerTest, DiskIsFullWithoutAnAnswerCountsAsCancelled)
{
    globals->setStartingUp(false);
    // No answer is scripted, so the question is not accepted and diskIsFull must return true, its
    // value for cancelled.
    lumoratest::ScriptedPrompter prompter;
    CEHandler handler;
    // On the GUI thread the question is asked at once rather than waiting for the loop.
    EXPECT_TRUE(handler.diskIsFull(QStringLiteral("/full")));
    EXPECT_EQ(prompter.okCancelQuestions().size(), 1);
}

TEST_F(CEHandlerTest, MessagesGoToTheSplashUntilTheMainWindowShows)
{
    globals->setStartingUp(false);
    QPixmap picture(720, 320);
    picture.fill(Qt::black);
    MSplashScreen splash(picture);
    globals->setSplashScreen(&splash);
    auto *handler = new RecordingHandler();
    globals->setCEHandler(handler);

    handler->message(MString("Setting up menus"), 4000);
    EXPECT_EQ(splash.messageText(), QStringLiteral("Setting up menus"));
    EXPECT_EQ(splash.messageColour(), QColor(QStringLiteral("#cccccc")));
    EXPECT_EQ(splash.messageAlignment(), int(Qt::AlignLeft));
    QCoreApplication::sendPostedEvents(handler);
    // The splash screen got the text directly; no status-bar event was posted.
    EXPECT_TRUE(handler->seen.isEmpty());

    {
        MarletMainWindow window;
        window.show();
        handler->message(MString("Later"), 4000);
        // Once the main window shows, the splash screen keeps its old text although it is still
        // installed, and the message travels as an event.
        EXPECT_EQ(splash.messageText(), QStringLiteral("Setting up menus"));
        QCoreApplication::sendPostedEvents(handler);
        EXPECT_EQ(handler->seen, QList<int>{CustomEventType::StatusBar});
        window.setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // The window is gone with its block, so the last message finds neither a splash screen nor a
    // main window.
    globals->setSplashScreen(nullptr);
    handler->seen.clear();
    // Without a splash screen a message posts a status-bar event even before any main window.
    handler->message(MString("No splash"));
    QCoreApplication::sendPostedEvents(handler);
    EXPECT_EQ(handler->seen, QList<int>{CustomEventType::StatusBar});
    // Withdrawn before the delete, so that globals never holds a pointer to a deleted handler.
    globals->setCEHandler(nullptr);
    delete handler;
}

} // namespace
