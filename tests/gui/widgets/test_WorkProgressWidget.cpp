// The progress panel driven by scripted status streams on a clock of the test's own: expiry,
// restarts, removal, the line's texts and buttons, the collapsible strip, and statuses sent by
// worker threads through the registry.

#include "WorkProgressWidget.h"

#include "AssetHub.h"
#include "CIconButton.h"
#include "HudTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>

#include <thread>
#include <vector>

namespace {

using widgetstest::HudFixture;

WorkStatus status(int id, int completed, int total, bool complete = false, bool idle = false)
{
    WorkStatus s;
    s.id = id;
    s.name = QStringLiteral("Export");
    s.description = QStringLiteral("Export to JPEG");
    s.completed = completed;
    s.totalJobs = total;
    s.complete = complete;
    s.idle = idle;
    return s;
}

class WorkProgressTest : public HudFixture
{
protected:
    void SetUp() override
    {
        HudFixture::SetUp();
        m_panel = std::make_unique<WorkProgressWidget>();
        m_panel->setClock([this] { return m_now; });
    }
    void TearDown() override
    {
        m_panel.reset();
        HudFixture::TearDown();
    }
    // The timer's shot, run now rather than waited for.
    void expire() { QMetaObject::invokeMethod(m_panel.get(), "removeExpired"); }
    void advance(qint64 milliseconds) { m_now += milliseconds; }

    qint64 m_now = 1000;
    std::unique_ptr<WorkProgressWidget> m_panel;
};

TEST_F(WorkProgressTest, ALineStaysFiveSecondsAfterCompletionWithoutExtensionAndNothingToDoGoesAtOnce)
{
    QSignalSpy added(m_panel.get(), &WorkProgressWidget::jobAdded);
    QSignalSpy removed(m_panel.get(), &WorkProgressWidget::jobRemoved);
    m_panel->updateJob(status(1, 0, 10));
    m_panel->updateJob(status(1, 10, 10, true));
    EXPECT_EQ(m_panel->expiryOf(1), 1000 + 5000);
    EXPECT_EQ(m_panel->expiryTimer()->interval(), 5000);
    advance(3000);
    m_panel->updateJob(status(1, 10, 10, true));
    EXPECT_EQ(m_panel->expiryOf(1), 6000) << "a second completion does not put it off";
    advance(1999);
    EXPECT_NE(m_panel->line(1), nullptr);
    advance(1);
    expire();
    EXPECT_EQ(m_panel->line(1), nullptr);
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(removed.count(), 1);

    m_panel->updateJob(status(2, 0, 0, true));
    EXPECT_EQ(m_panel->expiryOf(2), m_now) << "nothing to do: gone at the next shot";
    EXPECT_EQ(m_panel->expiryTimer()->interval(), 1);
    expire();
    EXPECT_EQ(m_panel->lineCount(), 0);
}

TEST_F(WorkProgressTest, RestartKeepsTheLineIdleLeavesTheExpiryAndRemovalFollowsTheWork)
{
    QSignalSpy removed(m_panel.get(), &WorkProgressWidget::jobRemoved);
    m_panel->updateJob(status(3, 5, 5, true));
    ASSERT_TRUE(m_panel->hasExpiry(3));
    m_panel->updateJob(status(3, 0, 0, false, true));
    EXPECT_TRUE(m_panel->hasExpiry(3)) << "idle but not complete leaves it";
    m_panel->updateJob(status(3, 1, 8));
    EXPECT_FALSE(m_panel->hasExpiry(3)) << "working again keeps the line";
    EXPECT_FALSE(m_panel->expiryTimer()->isActive());

    // Removed while it has work: at once; the signal goes out at the removal and at the expiry.
    m_panel->removeJob(3);
    EXPECT_EQ(m_panel->expiryOf(3), m_now);
    EXPECT_EQ(removed.count(), 1);
    expire();
    EXPECT_EQ(m_panel->line(3), nullptr);
    EXPECT_EQ(removed.count(), 2);

    // One without work, and one never seen: in 5 s.
    m_panel->updateJob(status(4, 0, 0));
    m_panel->removeJob(4);
    m_panel->removeJob(99);
    EXPECT_EQ(m_panel->expiryOf(4), m_now + 5000);
    EXPECT_EQ(m_panel->expiryOf(99), m_now + 5000);
    advance(5000);
    expire();
    EXPECT_EQ(m_panel->lineCount(), 0);
    EXPECT_EQ(removed.count(), 6);
}

TEST_F(WorkProgressTest, TheLineShowsNameBarFormatsAndTheButtonsThatApply)
{
    const struct
    {
        const char *what;
        QString name;
        bool complete, cancelled;
        int completed, total;
        QString format;
        QString shown;
    } cases[] = {
            {"copy marker", QStringLiteral("Web ^^^copy"), false, false, 2, 9, QStringLiteral("%v of %m"), QStringLiteral("Web")},
            {"numbered copy", QStringLiteral("Web ^^^copy_12"), true, false, 9, 9, QStringLiteral("Complete"), QStringLiteral("Web")},
            {"no space before the marker", QStringLiteral("W^^^copy"), true, true, 3, 9, QStringLiteral("Cancelled"),
             QStringLiteral("W^^^copy")},
            {"no total yet", QStringLiteral("Import"), false, false, 0, 0, QStringLiteral("Starting"), QStringLiteral("Import")},
            {"cancelled before work", QStringLiteral("Print"), false, true, 0, 0, QStringLiteral("Cancelled"), QStringLiteral("Print")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WorkLineItemWidget line;
        WorkStatus s = status(7, c.completed, c.total, c.complete);
        s.name = c.name;
        s.cancelled = c.cancelled;
        line.setValues(s);
        EXPECT_EQ(line.nameLabel()->text(), c.shown);
        EXPECT_EQ(line.bar()->format(), c.format);
        EXPECT_EQ(line.bar()->maximum(), c.total);
        EXPECT_EQ(line.bar()->value(), c.total ? c.completed : line.bar()->value());
        EXPECT_EQ(line.toolTip(), QStringLiteral("Export to JPEG"));
    }
    WorkLineItemWidget line;
    WorkStatus s = status(8, 1, 4);
    s.name = QStringLiteral("A very long queue name that cannot fit in eighty pixels");
    line.setValues(s);
    const QString shown = line.nameLabel()->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(line.nameLabel()->fontMetrics().horizontalAdvance(shown), 80);
    EXPECT_TRUE(line.pauseButton()->isHidden());
    EXPECT_TRUE(line.cancelButton()->isHidden());
    s.pausable = s.cancelable = s.paused = true;
    line.setValues(s);
    EXPECT_FALSE(line.pauseButton()->isHidden());
    EXPECT_FALSE(line.cancelButton()->isHidden());
    EXPECT_TRUE(line.pauseButton()->isChecked()) << "the paused flag checks the button";
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST_F(WorkProgressTest, AShownLinesNewValuesArePaintedAtTheNextPaintNotInsideTheStatus)
{
    WorkLineItemWidget line;
    line.resize(260, 20);
    line.setValues(status(5, 1, 100));
    line.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&line));
    QTest::qWait(20);
    PaintCounter counter, nameCounter;
    line.bar()->installEventFilter(&counter);
    line.nameLabel()->installEventFilter(&nameCounter);
    // A bar showing its value paints itself inside setValue unless its updates are held.
    for (int done = 2; done <= 40; ++done)
        line.setValues(status(5, done, 100));
    EXPECT_EQ(counter.paints, 0) << "39 statuses painted the bar at once";
    EXPECT_EQ(line.bar()->value(), 40);
    EXPECT_EQ(line.bar()->text(), QStringLiteral("40 of 100"));
    EXPECT_TRUE(line.bar()->updatesEnabled());
    for (int i = 0; i < 100 && counter.paints == 0; ++i)
        QTest::qWait(5);
    EXPECT_GE(counter.paints, 1) << "the last value is painted once the GUI loop runs";
    EXPECT_LE(counter.paints, 2);
    EXPECT_EQ(nameCounter.paints, 0) << "the name, the same in every status, is not painted again";
    // The name is elided once for the statuses of one name, and again when it changes.
    WorkStatus renamed = status(5, 41, 100);
    renamed.name = QStringLiteral("Previews ^^^copy");
    line.setValues(renamed);
    EXPECT_EQ(line.nameLabel()->text(), QStringLiteral("Previews"));
}

// A job of the registry's, which records what the panel's buttons ask of it.
class RecordingJob : public Workie
{
public:
    ~RecordingJob() override { unregister(); }
    QString name() const override { return QStringLiteral("Export"); }
    QString description() const override { return QStringLiteral("Export to JPEG"); }
    QString currentJob() const override { return {}; }
    QString currentItem() const override { return {}; }
    int remaining() const override { return 1000 - done; }
    int completed() const override { return done; }
    int totalJobs() const override { return 1000; }
    bool isPaused() const override { return pausedNow; }
    void setPaused(bool on) override { pausedNow = on; }
    bool isIdle() const override { return false; }
    void cancel() override { cancelled = true; }
    bool isPausable() const override { return true; }
    bool isCancelable() const override { return true; }
    bool isComplete() const override { return false; }
    bool isCancelled() const override { return cancelled; }
    std::atomic<bool> pausedNow{false};
    std::atomic<bool> cancelled{false};
    std::atomic<int> done{0};
};

TEST_F(WorkProgressTest, PauseAndCancelReachTheRegistryAndWorkerStatusesArriveOnTheGuiThread)
{
    EXPECT_EQ(WorkieHub::progressView(), m_panel.get());
    EXPECT_EQ(WorkProgressWidget::instance(), m_panel.get());
    AssetHub::instance();
    auto job = std::make_unique<RecordingJob>();
    // Statuses from several worker threads at once.
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&job] {
            for (int i = 0; i < 50; ++i) {
                ++job->done;
                WorkieHub::jobChanged(job.get());
            }
        });
    for (std::thread &worker : workers)
        worker.join();
    // A worker may read the count before another's last step and post after it: the statuses of
    // one job come in the order they were posted, so the job's last word is said once they ended.
    WorkieHub::jobChanged(job.get());
    const int id = job->id();
    const auto arrived = [&] { return m_panel->line(id) && m_panel->line(id)->bar()->value() == 200; };
    for (int i = 0; i < 1000 && !arrived(); ++i)
        QTest::qWait(5);
    ASSERT_TRUE(arrived()) << "the last status shows";
    WorkLineItemWidget *line = m_panel->line(id);
    line->pauseButton()->click();
    EXPECT_TRUE(job->pausedNow);
    line->cancelButton()->click();
    EXPECT_TRUE(job->cancelled);
    job.reset();
    for (int i = 0; i < 1000 && !m_panel->hasExpiry(id); ++i)
        QTest::qWait(5);
    EXPECT_TRUE(m_panel->hasExpiry(id)) << "the job's going reached the panel";

    m_panel.reset();
    EXPECT_EQ(WorkProgressWidget::instance(), nullptr);
    EXPECT_EQ(WorkieHub::progressView(), nullptr);
}

TEST_F(WorkProgressTest, TheStripShowsTheBusySignWhileJobsAreActiveAndMinimizingNarrowsTheParent)
{
    m_panel.reset();
    QWidget holder;
    auto *collapsible = new MinimizableWorkProgressWidget(&holder);
    WorkProgressWidget *panel = collapsible->progress();
    EXPECT_EQ(WorkProgressWidget::instance(), panel);
    EXPECT_FALSE(collapsible->isMinimized());
    panel->updateJob(status(1, 2, 10));
    panel->updateJob(status(2, 0, 3));
    EXPECT_TRUE(collapsible->busy()->isRunning());
    EXPECT_EQ(collapsible->activeJobs(), (QList<int>{1, 2}));
    panel->removeJob(1);
    EXPECT_TRUE(collapsible->busy()->isRunning());
    panel->removeJob(2);
    EXPECT_FALSE(collapsible->busy()->isRunning());

    collapsible->minimize();
    EXPECT_EQ(collapsible->maximumWidth(), 24);
    EXPECT_EQ(holder.maximumWidth(), 24);
    EXPECT_TRUE(panel->isHidden());
    collapsible->maximize();
    EXPECT_EQ(holder.maximumWidth(), 16777215);
    EXPECT_FALSE(panel->isHidden());
}

TEST_F(WorkProgressTest, Screenshots)
{
    m_panel.reset();
    QWidget holder;
    holder.resize(260, 90);
    auto *layout = new QVBoxLayout(&holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *collapsible = new MinimizableWorkProgressWidget(&holder);
    layout->addWidget(collapsible);
    WorkStatus exporting = status(1, 37, 120);
    exporting.name = QStringLiteral("JPEG export ^^^copy_2");
    exporting.pausable = exporting.cancelable = true;
    collapsible->progress()->updateJob(exporting);
    WorkStatus import = status(2, 0, 0);
    import.name = QStringLiteral("Import");
    import.cancelable = true;
    collapsible->progress()->updateJob(import);
    WorkStatus done = status(3, 12, 12, true);
    done.name = QStringLiteral("XMP writer");
    collapsible->progress()->updateJob(done);
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    EXPECT_FALSE(lumoratest::saveScreenshot(&holder, shotName(QStringLiteral("WorkProgressOpen"))).isEmpty());
    collapsible->minimize();
    holder.setMaximumWidth(16777215);
    holder.resize(24, 90);
    QTest::qWait(100);
    EXPECT_FALSE(lumoratest::saveScreenshot(collapsible, shotName(QStringLiteral("WorkProgressStrip"))).isEmpty());
}

} // namespace
