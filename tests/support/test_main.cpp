#include "ChildProcess.h"
#include "Prompter.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <unistd.h>

// Every test runs with a GUI application on the offscreen platform, so widget code can be tested
// headless. Death tests and child roles re-run the binary rather than fork, since Qt starts threads.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QByteArray("/tmp/lumora-runtime-") + QByteArray::number(getuid()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QApplication app(argc, argv);
    // A question or message nobody scripted (one queued by an earlier test and delivered during a
    // later one, when the whole program runs in one process) is logged rather than shown: a box
    // on the offscreen screen waits for ever. Tests of the boxes install the GUI prompter. Kept
    // for the process, since workers may still ask while it ends.
    Prompter::install(new UnattendedPrompter);
    int childExit = 0;
    if (lumoratest::runChildRole(childExit))
        return childExit;
    return RUN_ALL_TESTS();
}
