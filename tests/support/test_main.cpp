#include "ChildProcess.h"
#include "Prompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <string_view>

#include <unistd.h>

namespace {

// Some tests need a process-wide object made their own way (the OpenCL manager on the machine's
// devices); when an earlier test of the same process made it otherwise they skip, saying "run
// alone". ctest runs every test in a process of its own, but a test program started by hand runs
// them all in one: this listener notes those skips so that main can run them again, alone, and a
// direct run tests as much as ctest does rather than showing green over skipped tests.
class RunAloneListener : public ::testing::EmptyTestEventListener
{
public:
    QStringList names;

private:
    // GoogleTest reports a part's result with its own lock held, so the test's name is taken
    // when it starts rather than asked for then.
    void OnTestStart(const ::testing::TestInfo &info) override
    {
        m_current = QString::fromUtf8(info.test_suite_name()) + u'.' + QString::fromUtf8(info.name());
    }
    void OnTestPartResult(const ::testing::TestPartResult &result) override
    {
        if (result.skipped() && result.message() && std::string_view(result.message()).find("run alone") != std::string_view::npos
            && (names.isEmpty() || names.last() != m_current))
            names << m_current;
    }

    QString m_current;
};

constexpr char kRerunVariable[] = "LUMORA_TEST_RUN_ALONE";

// Runs each noted test in a child of its own: one child for all of them would make the object
// again for the first and skip the rest as before whenever a later test needs it otherwise.
int runAloneAgain(const QStringList &names)
{
    int failed = 0;
    for (const QString &name : names) {
        std::printf("[ RUN ALONE ] %s (it skipped in this process)\n", qPrintable(name));
        std::fflush(stdout);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kRerunVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::printf("[  FAILED   ] %s, run alone\n", qPrintable(name));
            ++failed;
        }
    }
    if (failed)
        std::printf("%d test(s) failed when run alone\n", failed);
    return failed;
}

// The last child's own summary ("PASSED 1 test") would end the output: the whole run's counts
// follow it, with the tests that ran again alone counted by how they ended there.
void printWholeRun(int aloneCount, int aloneFailed)
{
    const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
    const int passed = unit.successful_test_count() + aloneCount - aloneFailed;
    const int failed = unit.failed_test_count() + aloneFailed;
    const int skipped = unit.skipped_test_count() - aloneCount;
    std::printf("[==========] The whole run: %d test(s), %d passed, %d failed, %d skipped (%d of them run again "
                "alone)\n",
                unit.test_to_run_count(), passed, failed, skipped, aloneCount);
    std::fflush(stdout);
}

} // namespace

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
    const bool rerun = qEnvironmentVariableIsEmpty(kRerunVariable) && !GTEST_FLAG_GET(list_tests);
    RunAloneListener *runAlone = rerun ? new RunAloneListener : nullptr;
    if (runAlone)
        ::testing::UnitTest::GetInstance()->listeners().Append(runAlone); // owned by GoogleTest
    const int status = RUN_ALL_TESTS();
    if (!runAlone || runAlone->names.isEmpty())
        return status;
    const int aloneFailed = runAloneAgain(runAlone->names);
    printWholeRun(int(runAlone->names.size()), aloneFailed);
    return (aloneFailed ? 1 : 0) | status;
}
