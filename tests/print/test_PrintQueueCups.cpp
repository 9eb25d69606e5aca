// The queue's printer as the test's own CUPS scheduler sees it: a printer that rejects jobs, one
// removed after the queue chose it, and one that is stopped each stop the run before anything is
// sent, tell the user why, and keep every item queued; a page handed straight to a stopped or a
// rejecting printer is reported as held or refused, as lpstat sees it.

#include "PrintRunSupport.h"

#include "ScriptedPrompter.h"

#include <QPdfWriter>

#include <gtest/gtest.h>

namespace {

using namespace printtest;

QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
}

// A printer of its own on the test's scheduler, so that no case leaves the shared one changed.
bool addPrinter(const QString &name)
{
    const lumoratest::ToolResult added =
            lumoratest::spawnTool(tool("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("file:///dev/null")});
    return added.finished && added.exitCode == 0;
}

bool runTool(const char *name, const QStringList &arguments)
{
    const lumoratest::ToolResult ran = lumoratest::spawnTool(tool(name), arguments);
    EXPECT_TRUE(ran.finished && ran.exitCode == 0) << name << ": " << ran.err.toStdString();
    return ran.finished && ran.exitCode == 0;
}

class PrintQueueCupsTest : public PrintRunTest
{
protected:
    void SetUp() override
    {
        PrintRunTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_cups = lumoratest::CupsServer::start();
        if (!m_cups)
            GTEST_SKIP() << lumoratest::CupsServer::failure().toStdString();
        for (const char *name : {"lpadmin", "cupsreject", "cupsdisable", "lpstat"})
            if (tool(name).isEmpty())
                GTEST_SKIP() << name << " not installed (cups-client)";
    }

    lumoratest::CupsServer *m_cups = nullptr;
};

// Each refusal stops the run before a job is sent: the warning says why, all four items wait
// (none counted as printed), and the scheduler lists no job of the queue's name.
TEST_F(PrintQueueCupsTest, ARefusingPrinterKeepsEveryItemQueued)
{
    const QList<AssetPtr<VersionAsset>> versions = corpusVersions(4);
    ASSERT_EQ(versions.size(), 4);
    const struct {
        const char *printer;
        const char *tool;
        const char *said;
    } cases[] = {
            {"lumora-rejecting", "cupsreject", "does not accept jobs"},
            {"lumora-removed", "lpadmin-x", "is not available any more"},
            {"lumora-stopped", "cupsdisable", "held by a stopped printer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.printer);
        const QString printer = QString::fromLatin1(c.printer);
        ASSERT_TRUE(addPrinter(printer));
        lumoratest::ScriptedPrompter prompter;
        const QString title = QStringLiteral("Refused by ") + printer;
        PrintQueue *queue = letterQueue(title, 1, 2, printer);
        ASSERT_EQ(queue->printer()->printerName(), printer);
        if (qstrcmp(c.tool, "lpadmin-x") == 0) {
            ASSERT_TRUE(runTool("lpadmin", {QStringLiteral("-x"), printer}));
        } else {
            ASSERT_TRUE(runTool(c.tool, {printer}));
        }
        queueVersions(queue, versions);

        const QStringList warnings = printUntilWarned(queue, prompter);
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].contains(QString::fromLatin1(c.said))) << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].contains(printer)) << warnings[0].toStdString();
        EXPECT_EQ(queue->waitCount(), 4);
        EXPECT_EQ(queue->completedCount(), 0);
        EXPECT_EQ(queue->clearedToPrintCount(), 0);
        EXPECT_TRUE(prompter.transientMessages().filter(QStringLiteral("complete")).isEmpty());
        EXPECT_TRUE(m_cups->waitForJobs(title, 1, 1500).isEmpty());
        const QString listed = QString::fromUtf8(lumoratest::spawnTool(tool("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"),
                                                                                       QStringLiteral("-o")}).out);
        EXPECT_FALSE(listed.contains(printer + u'-')) << listed.toStdString();
        globals->removePrintQueue(queue);
        delete queue;
        lumoratest::spawnTool(tool("lpadmin"), {QStringLiteral("-x"), printer});
    }
}

// A page handed to a stopped printer is taken and held (lpstat lists it pending), and the
// queue says so; one handed to a printer that rejects jobs is refused with the scheduler's reason.
TEST_F(PrintQueueCupsTest, APageHandedOverIsHeldOrRefused)
{
    const QString pdf = m_scratch.filePath(QStringLiteral("page.pdf"));
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 100, 100), Qt::black);
    }
    const QString stopped = QStringLiteral("lumora-held");
    const QString rejecting = QStringLiteral("lumora-refusing");
    ASSERT_TRUE(addPrinter(stopped) && addPrinter(rejecting));
    ASSERT_TRUE(runTool("cupsdisable", {stopped}));
    ASSERT_TRUE(runTool("cupsreject", {rejecting}));

    PrintQueue *held = letterQueue(QStringLiteral("Held"), 1, 1, stopped);
    const PrintControllerQueue::JobOutcome kept = held->submitPrintJob(pdf, QStringLiteral("Held page"));
    EXPECT_TRUE(kept.accepted);
    EXPECT_TRUE(kept.held);
    EXPECT_GT(kept.jobId, 0);
    EXPECT_TRUE(kept.message.contains(QStringLiteral("held by a stopped printer"))) << kept.message.toStdString();
    const QString pending = QString::fromUtf8(lumoratest::spawnTool(tool("lpstat"), {QStringLiteral("-o"), stopped}).out);
    EXPECT_TRUE(pending.contains(QStringLiteral("%1-%2 ").arg(stopped).arg(kept.jobId))) << pending.toStdString();

    PrintQueue *refusing = letterQueue(QStringLiteral("Refusing"), 1, 1, rejecting);
    const PrintControllerQueue::JobOutcome refused = refusing->submitPrintJob(pdf, QStringLiteral("Refused page"));
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.jobId, 0);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("refused the job"))) << refused.message.toStdString();

    runTool("cancel", {QStringLiteral("-a"), stopped});
    for (const QString &printer : {stopped, rejecting})
        lumoratest::spawnTool(tool("lpadmin"), {QStringLiteral("-x"), printer});
}

} // namespace
