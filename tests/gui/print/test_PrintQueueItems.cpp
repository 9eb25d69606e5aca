// Queueing versions into print queues: job ids, the partial-pages rule, the rows looked up, the
// progress and closing message, and the notices sent from worker threads.

#include "PrintQueueItems.h"

#include "AssetHub.h"
#include "FilePrintBatch.h"
#include "PrintItem.h"
#include "PrintRunSupport.h"
#include "PrintTestSupport.h"
#include "SettingsAsset.h"
#include "SettingsRequestor.h"
#include "QueueItemNotices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <mutex>
#include <thread>

namespace {

QList<HID> hids(std::initializer_list<int> ids)
{
    QList<HID> list;
    for (int id : ids)
        list << HID(1, id);
    return list;
}

class RecordedProgress : public QueueingProgress
{
public:
    RecordedProgress(QList<int> &values, int cancelAfter) : m_values(values), m_cancelAfter(cancelAfter) {}
    void setValue(int value) override { m_values << value; }
    bool wasCanceled() const override { return m_cancelAfter >= 0 && ++m_checks >= m_cancelAfter; }

private:
    QList<int> &m_values;
    int m_cancelAfter;
    mutable int m_checks = 0;
};

class PrintQueueItemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PrintQueueItems::Reach reach;
        reach.tellDone = [this](const QString &text) { messages << text; };
        reach.wakeController = [this] { ++wakes; };
        reach.makeProgress = [this](int maximum) -> std::unique_ptr<QueueingProgress> {
            progress << -maximum;
            return std::make_unique<RecordedProgress>(progress, cancelAfter);
        };
        PrintQueueItems::setReach(reach);
        // Versions 1 to 100 have rows, named "v" and the number; version n is DbID(1, 10 n).
        PrintQueueItems::setRowLookup([this](const HID &hid) -> std::optional<PrintQueueItems::Row> {
            {
                std::lock_guard<std::mutex> locked(m_threadsLock);
                lookupThreads.insert(QThread::currentThreadId());
            }
            if (hid.id() > 100)
                return std::nullopt;
            return PrintQueueItems::Row{MString(QStringLiteral("v%1").arg(hid.id())), DbID(1, hid.id() * 10)};
        });
    }
    void TearDown() override
    {
        for (RegisteredQueue *entry : globals->getPrintList()) {
            if (auto *queue = dynamic_cast<PrintQueue *>(entry))
                queue->doCancel();
        }
        PrintQueueItems::resetReach();
        PrintQueueItems::setRowLookup({});
        NotifyPrintQueueItems::setHandler({});
    }

    static PrintQueue *listed(const QString &name)
    {
        auto *queue = new PrintQueue(MString(name));
        queue->setName(MString(name));
        globals->addPrintQueue(queue);
        return queue;
    }
    // The queue's waiting items as "name@job", in order.
    static QStringList items(const PrintQueue &queue)
    {
        QStringList shown;
        for (const PrintItem *item : const_cast<PrintQueue &>(queue).getItemList())
            shown << QStringLiteral("%1@%2").arg(item->m_name.qstring()).arg(item->m_jobId);
        return shown;
    }

    printtest::PrintHome m_home;
    QStringList messages;
    QList<int> progress;
    int cancelAfter = -1;
    int wakes = 0;
    std::mutex m_threadsLock;
    QSet<Qt::HANDLE> lookupThreads;
};

// Every call takes the next job id, shared by its items, even a call with no versions; a version
// without a row is skipped; nothing but the versions given is queued (no masters); the queue gets
// a printer and the controller is woken each time; quiet calls show nothing.
TEST_F(PrintQueueItemsTest, JobIdsRowsAndWakes)
{
    PrintQueue *queue = listed(QStringLiteral("Proofs"));
    EXPECT_EQ(PrintQueueItems::staticQueueItems(hids({2, 500, 3}), queue, false), 2);
    EXPECT_TRUE(queue->printer());
    EXPECT_EQ(PrintQueueItems::staticQueueItems({}, queue, false), 0);
    EXPECT_EQ(PrintQueueItems::staticQueueItems(hids({2}), queue, false), 1);
    EXPECT_EQ(items(*queue), (QStringList{"v2@0", "v3@0", "v2@2"}));
    EXPECT_EQ(queue->jobId(), 3);
    const QList<PrintItem *> queued = queue->getItemList();
    EXPECT_EQ(queued.first()->m_id, DbID(1, 20));
    EXPECT_EQ(queued.first()->m_hid, HID(1, 2));
    EXPECT_FALSE(queued.first()->m_clearedToPrint);
    EXPECT_EQ(wakes, 3);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(progress.isEmpty());
}

// Partial pages are set only for an empty queue, to the opposite of continuous printing.
TEST_F(PrintQueueItemsTest, PartialPagesOnlyForAnEmptyQueue)
{
    const struct {
        bool continuous;
        bool holdsItems;
        bool partialBefore;
        bool partialAfter;
    } cases[] = {
            {true, false, true, false},
            {false, false, false, true},
            {true, true, true, true},
            {false, true, false, false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(testing::Message() << test.continuous << test.holdsItems << test.partialBefore);
        PrintQueue *queue = listed(QStringLiteral("Q"));
        queue->setContinuousPrinting(test.continuous);
        if (test.holdsItems)
            queue->queueItem(new PrintItem(MString("old"), DbID(1, 1), HID(1, 1), 0));
        queue->setPartialPages(test.partialBefore);
        PrintQueueItems::staticQueueItems(hids({4}), queue, false);
        EXPECT_EQ(queue->partialPages(), test.partialAfter);
        queue->doCancel();
        globals->removePrintQueue(queue);
        delete queue;
    }
}

// With progress: the dialog counts to the number given, its value is set on the 1st, 11th ...
// item, a cancel stops after the current item and the message counts what was queued.
TEST_F(PrintQueueItemsTest, ProgressCancelAndMessage)
{
    PrintQueue *queue = listed(QStringLiteral("Proofs"));
    QList<HID> many;
    for (int id = 1; id <= 12; ++id)
        many << HID(1, id);
    EXPECT_EQ(PrintQueueItems::staticQueueItems(many, queue, true), 12);
    EXPECT_EQ(progress, (QList<int>{-12, 1, 11, 12}));
    EXPECT_EQ(messages, QStringList{"12 versions sent to Proofs print batch"});

    progress.clear();
    messages.clear();
    cancelAfter = 2;
    EXPECT_EQ(PrintQueueItems::staticQueueItems(many, queue, true), 2);
    EXPECT_EQ(messages, QStringList{"2 versions sent to Proofs print batch"});
    EXPECT_EQ(wakes, 2);

    messages.clear();
    EXPECT_EQ(PrintQueueItems::staticQueueItems(hids({500}), queue, true), 0);
    EXPECT_TRUE(messages.isEmpty());
}

// Notices posted from worker threads land on the GUI thread in the first user queue of exactly
// that name: a user queue named "Print" takes its notices, the built-in one never does, and a
// name in another case or of no queue takes none.
TEST_F(PrintQueueItemsTest, NoticesFromWorkersLandInTheQueueOfThatExactName)
{
    PrintQueue *first = listed(QStringLiteral("Proofs"));
    globals->addPrintQueue(FilePrintBatch::instance());
    PrintQueue *userPrint = listed(QStringLiteral("Print"));
    PrintQueue *second = listed(QStringLiteral("Proofs"));
    PrintQueueItems::installNoticeHandler();
    AssetHub::instance();
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([w] {
            NotifyPrintQueueItems({HID(1, 10 + w)}, MString("Proofs"));
            NotifyPrintQueueItems({HID(1, 20 + w), HID(1, 30 + w)}, MString("Print"));
            NotifyPrintQueueItems({HID(1, 40 + w)}, MString("proofs"));
            NotifyPrintQueueItems({HID(1, 50 + w)}, MString("Gone"));
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    QCoreApplication::sendPostedEvents(AssetHub::instance());
    EXPECT_EQ(first->totalCount(), 4);
    EXPECT_EQ(userPrint->totalCount(), 8);
    EXPECT_EQ(second->totalCount(), 0);
    EXPECT_EQ(FilePrintBatch::instance()->totalCount(), 0);
    EXPECT_EQ(lookupThreads, QSet<Qt::HANDLE>{QThread::currentThreadId()});
    EXPECT_EQ(wakes, 8);
    EXPECT_TRUE(messages.isEmpty());
    globals->removePrintQueue(FilePrintBatch::instance());
}

} // namespace

namespace {

class PrintingAfterAnEditTest : public printtest::PrintRunTest
{
protected:
    // A one-cell letter queue printing into files, whose item hid stands for the version.
    PrintQueue *queueOf(const AssetPtr<VersionAsset> &version, const HID &hid)
    {
        PrintQueueItems::setRowLookup([version, hid](const HID &asked) -> std::optional<PrintQueueItems::Row> {
            if (asked != hid)
                return std::nullopt;
            return PrintQueueItems::Row{MString(QStringLiteral("edit")), version->getID()};
        });
        PrintQueue *queue = letterQueue(QStringLiteral("Edited"), 1, 1);
        queue->setOutputToFile(true);
        return queue;
    }

    void TearDown() override
    {
        PrintQueueItems::setRowLookup({});
        printtest::PrintRunTest::TearDown();
    }
};

} // namespace

// A version queued for printing at once after an edit (still waiting for the settings writer's
// pause) prints with it: a +1.5 EV exposure makes its picture on the page clearly brighter than
// a print of it made before the edit.
TEST_F(PrintingAfterAnEditTest, ThePageHasTheEdit)
{
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("edit.tif"), 96, 64);
    ASSERT_FALSE(version.isNull());
    const HID hid(version->getID().database(), 4242);
    PrintQueue *queue = queueOf(version, hid);
    const auto print = [&](const QString &name) {
        queue->setOutputFileName(pathOf(name));
        EXPECT_EQ(PrintQueueItems::staticQueueItems({hid}, queue, false), 1);
        printAll(queue, queue->completedCount() + 1);
        const QList<printtest::CellMeasure> measured =
                measurePage(pathOf(name), 1, {expectedImageRect(queue, 0, version)});
        return measured.isEmpty() || measured.first().box.isNull() ? QColor() : measured.first().mean;
    };
    const QColor before = print(QStringLiteral("before.pdf"));
    ASSERT_TRUE(before.isValid());

    QElapsedTimer clock;
    clock.start();
    batchtest::editExposure(version, 1.5);
    ASSERT_TRUE(SettingsRequestor::instance()->isWaiting(version->getID())) << "the edit is not pending any more";
    queue->setOutputFileName(pathOf(QStringLiteral("after.pdf")));
    ASSERT_EQ(PrintQueueItems::staticQueueItems({hid}, queue, false), 1);
    EXPECT_LT(clock.elapsed(), 100);
    printAll(queue, 1);
    const QList<printtest::CellMeasure> measured =
            measurePage(pathOf(QStringLiteral("after.pdf")), 1, {expectedImageRect(queue, 0, version)});
    ASSERT_EQ(measured.size(), 1);
    const QColor after = measured.first().mean;
    EXPECT_GT(after.lightnessF() * 255, before.lightnessF() * 255 + 25) << before.name().toStdString() << " vs "
                                                                         << after.name().toStdString();
}

// A version edited while it waits in the queue (the edit still waiting for the settings writer's
// pause when Print is pressed) prints with that edit too, where the page read the catalog's
// older settings: +1.5 EV makes it clearly brighter than its print before the edit.
TEST_F(PrintingAfterAnEditTest, AnEditWhileQueuedIsPrinted)
{
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("edit.tif"), 96, 64);
    ASSERT_FALSE(version.isNull());
    const HID hid(version->getID().database(), 4242);
    PrintQueue *queue = queueOf(version, hid);
    queue->setOutputFileName(pathOf(QStringLiteral("before.pdf")));
    ASSERT_EQ(PrintQueueItems::staticQueueItems({hid}, queue, false), 1);
    printAll(queue, 1);
    const QColor before = measurePage(pathOf(QStringLiteral("before.pdf")), 1, {expectedImageRect(queue, 0, version)}).value(0).mean;
    // Queued first, edited while it waits, then printed.
    queue->setOutputFileName(pathOf(QStringLiteral("after.pdf")));
    ASSERT_EQ(PrintQueueItems::staticQueueItems({hid}, queue, false), 1);
    batchtest::editExposure(version, 1.5);
    ASSERT_TRUE(SettingsRequestor::instance()->isWaiting(version->getID())) << "the edit is not pending any more";
    printAll(queue, 1);
    const QColor after = measurePage(pathOf(QStringLiteral("after.pdf")), 1, {expectedImageRect(queue, 0, version)}).value(0).mean;
    ASSERT_TRUE(before.isValid() && after.isValid());
    EXPECT_GT(after.lightnessF() * 255, before.lightnessF() * 255 + 25) << before.name().toStdString() << " vs "
                                                                         << after.name().toStdString();
}
