// The print controller over print queues and page assets of the test's own: pages into a PDF
// read back with pdfinfo and pdftoppm, a new name beside an existing file, the error notice for
// a file that cannot be written, two queues taking turns, and queues with nothing to print.

#include "BatchTestSupport.h"

#include "FullDisk.h"
#include "PrintControllerAsset.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class PrintItem
{
public:
    explicit PrintItem(int number) : number(number) {}
    int number;
    bool released = true;
};

namespace {

using namespace batchtest;

// A print queue of numbered items, printing into a PDF file.
class FakePrintQueue : public PrintControllerQueue
{
public:
    FakePrintQueue(const QString &name, const QString &file, int items, int perPage = 1)
        : m_name(name), m_file(file), m_perPage(perPage)
    {
        for (int k = 1; k <= items; ++k)
            m_items << new PrintItem(k);
    }
    ~FakePrintQueue() override
    {
        qDeleteAll(m_items);
        qDeleteAll(m_active);
        qDeleteAll(m_held);
    }

    QString name() const override { return m_name; }
    // Items released for a layout with cells; or, once, whatever claimOnce says.
    bool hasWorkToDo() override
    {
        if (claimOnce) {
            claimOnce = false;
            return true;
        }
        if (m_perPage <= 0)
            return false;
        for (const PrintItem *item : std::as_const(m_items))
            if (item->released)
                return true;
        return false;
    }
    int imagesPerPage() override { return m_perPage; }
    QList<PrintItem *> getItemList() override { return m_items; }
    bool isReleasedForPrinting(const PrintItem *item) const override { return item->released; }
    void makeActiveItem(PrintItem *item) override
    {
        m_items.removeOne(item);
        m_active << item;
    }
    void updateDialog() override { ++updates; }
    QPrinter *printer() override { return &m_printer; }
    bool outputToFile() const override { return !toPrinter; }
    QString outputFileName() const override { return m_file; }
    int dpi() const override { return 72; }
    void enablePrintingToFile(bool enable) override
    {
        if (!enable)
            return;
        m_printer.setOutputFormat(QPrinter::PdfFormat);
        m_printer.setOutputFileName(m_file);
        m_printer.setResolution(dpi());
    }
    void setNotifyQueueComplete(bool due) override { completeDue = due; }
    void holdPrintedPage() override
    {
        m_lastPage.clear();
        for (PrintItem *item : std::as_const(m_active))
            m_lastPage << item->number;
        m_held << m_active;
        m_active.clear();
    }
    void completePrinted() override
    {
        for (PrintItem *item : m_held + m_active)
            completed << item->number;
        qDeleteAll(m_held + m_active);
        m_held.clear();
        m_active.clear();
    }
    void returnUnprinted() override
    {
        m_items = m_held + m_active + m_items;
        m_held.clear();
        m_active.clear();
    }
    void stopAfterPage() override
    {
        ++stops;
        holdAll();
    }
    QString printerProblem() override { return problem; }
    JobOutcome submitPrintJob(const QString &file, const QString &) override
    {
        QFile sent(file);
        submitted << (sent.open(QIODevice::ReadOnly) ? sent.readAll() : QByteArray());
        return outcome;
    }

    // The page-complete notice's work: the page's items leave (a page into the file left them
    // beside the document).
    QList<int> takeActive()
    {
        QList<int> numbers;
        for (PrintItem *item : std::as_const(m_active))
            numbers << item->number;
        qDeleteAll(m_active);
        m_active.clear();
        return numbers.isEmpty() ? m_lastPage : numbers;
    }
    void holdAll()
    {
        for (PrintItem *item : std::as_const(m_items))
            item->released = false;
    }

    int firstActive() const { return m_active.isEmpty() ? 0 : m_active.first()->number; }
    QList<int> waitingNumbers() const
    {
        QList<int> numbers;
        for (const PrintItem *item : m_items)
            numbers << item->number;
        return numbers;
    }

    int updates = 0;
    int stops = 0;
    // Printing to a printer: what it answers before the run and to each page.
    bool toPrinter = false;
    QString problem;
    JobOutcome outcome{true, false, 1, QString()};
    QList<QByteArray> submitted;
    QList<int> completed;
    bool completeDue = false;
    bool claimOnce = false;

private:
    QString m_name;
    QString m_file;
    int m_perPage;
    QPrinter m_printer;
    QList<PrintItem *> m_items;
    QList<PrintItem *> m_active;
    QList<PrintItem *> m_held;
    QList<int> m_lastPage;
};

// Draws one page on the GUI resource: a black block whose place tells the page's first item,
// then reports to the controller.
class FakePage : public Asset
{
public:
    FakePage(FakePrintQueue *queue, QPainter *painter, PrintControllerAsset *controller)
        : Asset(BaseAssetPtr(), Asset::s_allocator), m_queue(queue), m_painter(painter), m_controller(controller)
    {
    }
    TMResource *resource() const override { return ResourceManager::gui(); }
    bool valid() override { return false; }
    TMReturnStatus run() override
    {
        const QRect page = m_painter->viewport();
        const int block = page.width() / 8;
        m_painter->fillRect(QRect(block * (2 * m_queue->firstActive() - 1), block, block, block), Qt::black);
        m_controller->assetDone(m_queue);
        waitList()->lock()->lock();
        return TMReturnStatus(TmTask::Complete, waitList());
    }

private:
    FakePrintQueue *m_queue;
    QPainter *m_painter;
    PrintControllerAsset *m_controller;
};

class PrintControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *tool : {"pdfinfo", "pdftoppm"})
            if (!lumoratest::haveTool(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " not installed (poppler-utils)";
        ensureWorkers();
        ASSERT_TRUE(m_dir.isValid());
        m_controller = AssetPtr<PrintControllerAsset>(new PrintControllerAsset());
        m_controller->setQueueList([this] {
            QList<PrintControllerQueue *> list;
            for (const auto &queue : m_queues)
                list << queue.get();
            return list;
        });
        m_controller->setPageMaker([](PrintControllerQueue *queue, QPainter *painter, PrintControllerAsset *controller) {
            return BaseAssetPtr(new FakePage(static_cast<FakePrintQueue *>(queue), painter, controller));
        });
        // The notices travel over the asset hub: their handlers run later, on the GUI thread.
        PrintControllerAsset::Notices &notices = PrintControllerAsset::notices();
        notices.pageComplete = [this](PrintControllerQueue *, const QString &name) {
            post([this, name] {
                FakePrintQueue *queue = byName(name);
                m_events << QStringLiteral("page %1 %2").arg(name).arg(queue->takeActive().value(0));
                m_controller->queueChanged();
            });
        };
        notices.queueComplete = [this](PrintControllerQueue *, const QString &name) {
            post([this, name] {
                m_events << QStringLiteral("complete ") + name;
                m_controller->queueChanged();
            });
        };
        notices.updateDialog = [](PrintControllerQueue *, const QString &) {};
        notices.error = [this](PrintControllerQueue *, const QString &name, const QString &message) {
            post([this, name, message] {
                m_events << QStringLiteral("error ") + name;
                m_errors << message;
                byName(name)->holdAll();
            });
        };
    }
    void post(std::function<void()> handler)
    {
        std::lock_guard<std::mutex> lock(m_postedMutex);
        m_posted << std::move(handler);
    }
    void deliver()
    {
        QList<std::function<void()>> handlers;
        {
            std::lock_guard<std::mutex> lock(m_postedMutex);
            handlers.swap(m_posted);
        }
        for (const auto &handler : handlers)
            handler();
    }
    void TearDown() override
    {
        PrintControllerAsset::notices() = PrintControllerAsset::Notices();
        if (!m_controller.isNull()) {
            EXPECT_TRUE(waitUntil([&] { return !m_controller->isActive(); }));
            releaseLast(m_controller);
        }
        m_queues.clear();
    }

    FakePrintQueue *addQueue(const QString &name, int items, int perPage = 1)
    {
        m_queues.push_back(std::make_unique<FakePrintQueue>(name, m_dir.filePath(name + QStringLiteral(".pdf")), items, perPage));
        return m_queues.back().get();
    }
    FakePrintQueue *byName(const QString &name)
    {
        for (const auto &queue : m_queues)
            if (queue->name() == name)
                return queue.get();
        return nullptr;
    }
    // Wakes the controller and serves the GUI resource until the events stop coming.
    void printAll(int expectedEvents)
    {
        m_controller->queueChanged();
        EXPECT_TRUE(waitUntil([&] {
            TMMangler::instance().processTasks(ResourceManager::gui(), 20);
            deliver();
            return m_events.size() >= expectedEvents && !m_controller->isActive();
        })) << m_events.join(u',').toStdString();
    }
    static QString pdfInfo(const QString &file)
    {
        return QString::fromUtf8(lumoratest::spawnTool(QStringLiteral("pdfinfo"), {file}).out);
    }
    // Whether the page of the PDF is dark where the block of item n is drawn.
    bool markOf(const QString &file, int page, int item)
    {
        const QString prefix = m_dir.filePath(QStringLiteral("page"));
        const QString number = QString::number(page);
        lumoratest::spawnTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("36"),
                                                           QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                                                           QStringLiteral("-singlefile"), file, prefix});
        const QImage image(prefix + QStringLiteral(".png"));
        if (image.isNull())
            return false;
        const int block = image.width() / 8;
        const QPoint centre(block * (2 * item - 1) + block / 2, block + block / 2);
        return image.rect().contains(centre) && qGray(image.pixel(centre)) < 60;
    }

    QTemporaryDir m_dir;
    AssetPtr<PrintControllerAsset> m_controller;
    std::vector<std::unique_ptr<FakePrintQueue>> m_queues;
    QStringList m_events;
    QStringList m_errors;
    std::mutex m_postedMutex;
    QList<std::function<void()>> m_posted;
};

// Two pages of one queue into a file make one document of two pages, named after the queue and
// made by the program, each page with its own mark; then the queue's complete notice.
TEST_F(PrintControllerTest, TwoPagesIntoOneDocument)
{
    FakePrintQueue *queue = addQueue(QStringLiteral("Contact sheets"), 2);
    printAll(3);
    EXPECT_EQ(m_events, (QStringList{"page Contact sheets 1", "page Contact sheets 2", "complete Contact sheets"}));
    EXPECT_TRUE(queue->completeDue);
    EXPECT_FALSE(m_controller->painting());
    EXPECT_EQ(m_controller->lastQueue(), nullptr);
    const QString file = queue->outputFileName();
    const QString info = pdfInfo(file);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Contact sheets\\n")))) << info.toStdString();
    const QString creator = QStringLiteral("Lumora Pro ") + QCoreApplication::applicationVersion();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+") + QRegularExpression::escape(creator) + u'\n')))
            << info.toStdString();
    EXPECT_TRUE(markOf(file, 1, 1));
    EXPECT_FALSE(markOf(file, 1, 2));
    EXPECT_TRUE(markOf(file, 2, 2));
    EXPECT_FALSE(markOf(file, 2, 1));
}

// An existing file is never written over: the document gets the next free name.
TEST_F(PrintControllerTest, AnExistingFileGetsANewName)
{
    FakePrintQueue *queue = addQueue(QStringLiteral("Proofs"), 1);
    QFile existing(queue->outputFileName());
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly) && existing.write("keep me") == 7);
    existing.close();
    printAll(2);
    QFile kept(queue->outputFileName());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    const QString renamed = m_dir.filePath(QStringLiteral("Proofs_1.pdf"));
    EXPECT_TRUE(pdfInfo(renamed).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
}

// The document has the mode every file the program makes has, 0666 less the umask (the system's
// own for a file made by open), under two umasks; not a temporary file's 0600.
TEST_F(PrintControllerTest, TheDocumentHasTheUmasksMode)
{
    for (const mode_t mask : {mode_t(022), mode_t(027)}) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
        const mode_t previous = ::umask(mask);
        const QString name = QStringLiteral("Mode%1").arg(int(mask), 0, 8);
        FakePrintQueue *queue = addQueue(name, 1);
        printAll(2);
        const QByteArray plain = QFile::encodeName(m_dir.filePath(name + QStringLiteral(".plain")));
        const int made = ::open(plain.constData(), O_CREAT | O_WRONLY | O_EXCL, 0666);
        ::umask(previous);
        ASSERT_GE(made, 0);
        ::close(made);
        struct stat document {}, reference {};
        ASSERT_EQ(::stat(QFile::encodeName(queue->outputFileName()).constData(), &document), 0);
        ASSERT_EQ(::stat(plain.constData(), &reference), 0);
        EXPECT_EQ(document.st_mode & 07777, reference.st_mode & 07777);
        EXPECT_EQ(document.st_mode & 07777, 0666 & ~mask);
    }
}

// A file that cannot be written ends the attempt with the error notice naming it; the queue's
// items are held by its handler, so nothing more is tried.
TEST_F(PrintControllerTest, AnUnwritableFolderGivesTheErrorNotice)
{
    QFile blocker(m_dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_queues.push_back(std::make_unique<FakePrintQueue>(QStringLiteral("Lost"), blocker.fileName() + QStringLiteral("/out.pdf"), 2));
    printAll(1);
    EXPECT_EQ(m_events, QStringList{QStringLiteral("error Lost")});
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors[0].startsWith(QStringLiteral("A printing error has occurred. Printing cancelled.\n")));
    EXPECT_TRUE(m_errors[0].endsWith(QStringLiteral("Perhaps you do not have write access to %1/out.pdf?").arg(blocker.fileName())))
            << m_errors[0].toStdString();
    EXPECT_EQ(m_controller->currentQueue(), nullptr);
    EXPECT_FALSE(m_controller->painting());
}

// While two queues have work, the first keeps the printer until it has none; then the second
// starts and the first one's complete notice comes before the second's first page.
TEST_F(PrintControllerTest, TwoQueuesTakeTurnsByQueue)
{
    FakePrintQueue *first = addQueue(QStringLiteral("A"), 2);
    FakePrintQueue *second = addQueue(QStringLiteral("B"), 2);
    printAll(6);
    EXPECT_EQ(m_events, (QStringList{"page A 1", "page A 2", "complete A", "page B 1", "page B 2", "complete B"}));
    EXPECT_TRUE(pdfInfo(first->outputFileName()).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
    EXPECT_TRUE(pdfInfo(second->outputFileName()).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
}

// A queue that says it has work but whose layout has no image cells, or whose items are not
// released, is finished at once: the complete notice and no file.
TEST_F(PrintControllerTest, NothingToPrintFinishesAtOnce)
{
    FakePrintQueue *empty = addQueue(QStringLiteral("No cells"), 2, 0);
    FakePrintQueue *held = addQueue(QStringLiteral("Held"), 2);
    held->holdAll();
    for (FakePrintQueue *queue : {empty, held}) {
        m_events.clear();
        queue->claimOnce = true;
        printAll(1);
        EXPECT_EQ(m_events, QStringList{QStringLiteral("complete ") + queue->name()});
        EXPECT_FALSE(QFileInfo::exists(queue->outputFileName()));
        EXPECT_TRUE(queue->completeDue);
        EXPECT_EQ(queue->getItemList().size(), 2);
    }
}

// A document that cannot be written whole (the disk is full) is never put under its name and
// never counted as printed: the items wait again, first, and no temporary file is left.
TEST_F(PrintControllerTest, AFullDiskLeavesNoFileAndKeepsTheItems)
{
    lumoratest::FullDisk disk(64);
    LUMORA_REQUIRE_FULL_DISK(disk);
    disk.fill();
    m_queues.push_back(std::make_unique<FakePrintQueue>(QStringLiteral("Full"), disk.filePath(QStringLiteral("out.pdf")), 3));
    FakePrintQueue *queue = m_queues.back().get();
    printAll(4);
    EXPECT_EQ(m_events, (QStringList{"page Full 1", "page Full 2", "page Full 3", "error Full"}));
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors[0].startsWith(QStringLiteral("The PDF file %1 could not be written").arg(queue->outputFileName())))
            << m_errors[0].toStdString();
    EXPECT_TRUE(queue->completed.isEmpty());
    EXPECT_EQ(queue->waitingNumbers(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(queue->stops, 1);
    EXPECT_FALSE(QFileInfo::exists(queue->outputFileName()));
    EXPECT_EQ(disk.entries(), QStringList());
    EXPECT_FALSE(m_controller->painting());
}

// A queue on a printer: what the printer answers before the run and to its first page decides
// what the user hears and which items stay. Each page handed over is a whole one-page PDF.
TEST_F(PrintControllerTest, WhatThePrinterAnswersDecidesWhatStays)
{
    using Outcome = PrintControllerQueue::JobOutcome;
    struct Case
    {
        const char *what;
        QString problem;
        Outcome outcome;
        QStringList events;
        int pagesSent;
        QList<int> completed;
        QList<int> waiting;
    };
    const QList<Case> cases = {
            {"takes every job", QString(), Outcome{true, false, 7, QString()},
             {"page P 1", "page P 2", "complete P"}, 2, {}, {}},
            {"cannot take a job", QStringLiteral("The printer is stopped"), Outcome{}, {"error P"}, 0, {}, {1, 2}},
            {"refuses the job", QString(), Outcome{false, false, 0, QStringLiteral("refused")}, {"error P"}, 1, {}, {1, 2}},
            {"holds the job", QString(), Outcome{true, true, 8, QStringLiteral("held by a stopped printer")}, {"error P"}, 1, {1}, {2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_events.clear();
        m_errors.clear();
        m_queues.clear();
        FakePrintQueue *queue = addQueue(QStringLiteral("P"), 2);
        queue->toPrinter = true;
        queue->problem = c.problem;
        queue->outcome = c.outcome;
        printAll(int(c.events.size()));
        EXPECT_EQ(m_events, c.events);
        EXPECT_EQ(queue->submitted.size(), c.pagesSent);
        for (const QByteArray &page : std::as_const(queue->submitted)) {
            EXPECT_TRUE(page.startsWith("%PDF-"));
            EXPECT_TRUE(page.right(64).contains("%%EOF"));
        }
        // A page handed over counts as printed only in the page notice (the queue's handler).
        EXPECT_EQ(queue->completed, c.completed);
        if (c.events.contains(QStringLiteral("error P"))) {
            ASSERT_EQ(m_errors.size(), 1);
            EXPECT_EQ(m_errors[0], c.problem.isEmpty() ? c.outcome.message : c.problem);
            EXPECT_EQ(queue->stops, 1);
            EXPECT_EQ(queue->waitingNumbers(), c.waiting);
        }
        EXPECT_FALSE(m_controller->painting());
        EXPECT_FALSE(QFileInfo::exists(queue->outputFileName()));
        EXPECT_TRUE(waitUntil([&] { return !m_controller->isActive(); }));
    }
}

} // namespace
