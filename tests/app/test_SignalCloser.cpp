// A signal ends the program whatever is open: here the quit question of a close the user asked
// for while work runs, which the signal closes; the close then goes on without asking.

#include "SignalCloser.h"

#include "GuiPrompterScope.h"
#include "MainWindowFixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <unistd.h>

namespace {

using SignalCloserTest = mainwindowtest::WindowTest;

TEST_F(SignalCloserTest, ASignalWhileTheQuitQuestionIsOpenEndsTheProgram)
{
    lumoratest::GuiPrompterScope boxes;
    mainwindowtest::BusyQuit busy;
    SignalCloser closer;
    ASSERT_TRUE(closer.installed());
    MarletMainWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();

    // Once the question is up, the session ends the program.
    QString asked;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            asked = box->windowTitle();
            watch.stop();
            ::raise(SIGTERM);
        }
    });
    watch.start();
    // The user's quit: it returns once the question, and then the wait for the work, are over.
    window.close();
    watch.stop();
    EXPECT_EQ(asked, QStringLiteral("Confirm Quit"));
    EXPECT_TRUE(window.exiting());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(busy.halts, 2);
}

// The first signal runs the program's action once, before it closes anything; a later one runs
// nothing more.
TEST_F(SignalCloserTest, TheFirstSignalRunsItsActionOnce)
{
    SignalCloser closer;
    ASSERT_TRUE(closer.installed());
    int runs = 0;
    closer.setOnFirstSignal([&] { ++runs; });
    for (int signal : {SIGTERM, SIGHUP}) {
        ::raise(signal);
        QTRY_VERIFY_WITH_TIMEOUT(runs >= 1, 5000);
        QCoreApplication::processEvents();
    }
    QTest::qWait(100);
    EXPECT_EQ(runs, 1);
}

// An end held past its deadline (here a shut-down that never returns) ends the process with exit
// code 1 and a line saying so.
TEST(SignalCloserDeadline, AHeldEndEndsAtItsDeadline)
{
    EXPECT_EXIT(
        {
            SignalCloser::armEndDeadline(std::chrono::milliseconds(200));
            for (;;)
                ::pause();
        },
        ::testing::ExitedWithCode(1), "The end on a signal took too long");
}

} // namespace
