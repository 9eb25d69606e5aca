// The queue's printer: on the process's own CUPS scheduler it takes the queue's printer and that
// printer's defaults, and falls back to the default printer for a name that is not installed
// (the jobs read back from the scheduler's spool and page log); without any printer a PDF keeps
// the queue's resolution, margins and custom paper (pdfinfo and pdftoppm read it); page sizes
// are stored by Qt's ids up to the custom one.

#include "PrintTestSupport.h"

#include "ChildProcess.h"
#include "SpawnedTool.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinterInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace {

using namespace printtest;

// Prints one page with a black square of an inch, from the printable area's corner, into the
// queue's printer under that document name.
bool printInchSquare(PrintQueue &queue, const QString &title)
{
    QPrinter *printer = queue.printer();
    printer->setDocName(title);
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    painter.fillRect(QRect(0, 0, queue.dpi(), queue.dpi()), Qt::black);
    return painter.end();
}

// pdfinfo's page size of the file in points, or an invalid size.
QSizeF pdfPageSize(const QString &file)
{
    const QString info = QString::fromUtf8(lumoratest::runTool(QStringLiteral("pdfinfo"), {file}));
    const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QSizeF();
}

bool havePoppler()
{
    return lumoratest::haveTool(QStringLiteral("pdfinfo")) && lumoratest::haveTool(QStringLiteral("pdftoppm"));
}

#define REQUIRE_CUPS(server)                                                                       \
    lumoratest::CupsServer *server = lumoratest::CupsServer::start();                              \
    if (!server)                                                                                   \
        GTEST_SKIP() << lumoratest::CupsServer::failure().toStdString();

// The scheduler the printer tests stand on: Qt lists its one printer, and a job of two pages
// lands in its spool as the two-page PDF Qt sent, named in its page log.
TEST(PrintQueuePrinter, ThePrivateSchedulerKeepsWhatQtSent)
{
    if (!havePoppler())
        GTEST_SKIP() << "pdfinfo or pdftoppm is missing (poppler-utils)";
    REQUIRE_CUPS(cups);
    EXPECT_EQ(QPrinterInfo::defaultPrinterName(), QString::fromLatin1(lumoratest::CupsServer::kPrinter));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(QString::fromLatin1(lumoratest::CupsServer::kPrinter));
    const QString title = QStringLiteral("two-pages-%1").arg(::getpid());
    printer.setDocName(title);
    QPainter painter;
    ASSERT_TRUE(painter.begin(&printer));
    painter.drawText(100, 100, QStringLiteral("one"));
    ASSERT_TRUE(printer.newPage());
    painter.drawText(100, 100, QStringLiteral("two"));
    ASSERT_TRUE(painter.end());
    const auto job = cups->waitForJob(title);
    ASSERT_TRUE(job);
    const QString info = QString::fromUtf8(lumoratest::runTool(QStringLiteral("pdfinfo"), {job->document}));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
}

TEST(PrintQueuePrinter, TakesTheQueuesPrinterAndItsDefaults)
{
    if (!havePoppler())
        GTEST_SKIP() << "pdfinfo or pdftoppm is missing (poppler-utils)";
    REQUIRE_CUPS(cups);
    PrintHome home;
    ASSERT_EQ(QPrinterInfo::availablePrinterNames(), QStringList{lumoratest::CupsServer::kPrinter});
    PrintQueue queue(MString("Defaults"));
    queue.setPrinterName(QString::fromLatin1(lumoratest::CupsServer::kPrinter));
    queue.setNeedsToShowPrintDialog(false);
    queue.rebuildPrinter(true);
    ASSERT_TRUE(queue.printer());
    EXPECT_EQ(queue.printer()->printerName(), QString::fromLatin1(lumoratest::CupsServer::kPrinter));
    EXPECT_EQ(queue.printerName(), QString::fromLatin1(lumoratest::CupsServer::kPrinter));
    EXPECT_TRUE(queue.needsToShowPrintDialog()) << "a new printer asks for the print dialog again";
    // The paper is the printer's own, as the scheduler received it.
    const QSizeF paper = queue.paperSize();
    ASSERT_TRUE(paper.isValid() && !paper.isEmpty());

    const QString title = QStringLiteral("defaults-%1").arg(::getpid());
    ASSERT_TRUE(printInchSquare(queue, title));
    const auto job = cups->waitForJob(title);
    ASSERT_TRUE(job) << "the scheduler logged no job " << title.toStdString();
    EXPECT_TRUE(job->pageLogLine.startsWith(QString::fromLatin1(lumoratest::CupsServer::kPrinter) + u' '))
            << job->pageLogLine.toStdString();
    const QSizeF points = pdfPageSize(job->document);
    EXPECT_NEAR(points.width(), paper.width() * 72, 1.0);
    EXPECT_NEAR(points.height(), paper.height() * 72, 1.0);
}

TEST(PrintQueuePrinter, AnUnknownPrinterFallsBackToTheDefault)
{
    if (!havePoppler())
        GTEST_SKIP() << "pdfinfo or pdftoppm is missing (poppler-utils)";
    REQUIRE_CUPS(cups);
    PrintHome home;
    PrintQueue queue(MString("Fallback"));
    queue.setPrinterName(QStringLiteral("no-such-printer"));
    queue.setPaperSize(QSizeF(8.5, 11));
    queue.setMargins(0.5, 0.5, 0.5, 0.5);
    queue.rebuildPrinter(true);
    ASSERT_TRUE(queue.printer());
    EXPECT_EQ(queue.printerName(), QString::fromLatin1(lumoratest::CupsServer::kPrinter));
    EXPECT_EQ(queue.printer()->printerName(), queue.printerName());
    // The stored paper goes to the printer, as the printed job shows.
    const QString title = QStringLiteral("fallback-%1").arg(::getpid());
    ASSERT_TRUE(printInchSquare(queue, title));
    const auto job = cups->waitForJob(title);
    ASSERT_TRUE(job);
    EXPECT_EQ(pdfPageSize(job->document), QSizeF(612, 792));
}

// The dark pixels' bounding box of the first page rendered at 72 pixels an inch.
QRect darkBox(const QString &pdf, const QString &prefix)
{
    lumoratest::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                                     QStringLiteral("-singlefile"), pdf, prefix});
    const QImage image(prefix + QStringLiteral(".png"));
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// In a process of its own, so that no scheduler of the test process lists a printer.
LUMORA_TEST_CHILD(pdfWithoutPrinters)
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        return 2;
    PrintQueue queue(MString("NoPrinters"));
    queue.setdpi(150);
    queue.setMargins(0.5, 1, 0.25, 0.75);
    queue.setPaperSize(QSizeF(5, 7));
    queue.setOutputToFile(true);
    queue.setOutputFileName(arguments.value(0));
    queue.rebuildPrinter(true);
    if (!queue.printer() || !queue.printerName().isEmpty())
        return 3;
    queue.enablePrintingToFile(true);
    if (queue.printer()->resolution() != 150 || queue.printer()->outputFileName() != arguments.value(0))
        return 4;
    return printInchSquare(queue, QStringLiteral("no printers")) ? 0 : 5;
}

TEST(PrintQueuePrinter, WithoutPrintersAPdfKeepsDpiMarginsAndPaper)
{
    if (!havePoppler())
        GTEST_SKIP() << "pdfinfo or pdftoppm is missing (poppler-utils)";
    PrintHome home;
    const QString pdf = home.path(QStringLiteral("out.pdf"));
    lumoratest::SpawnedChild child;
    ASSERT_TRUE(child.start("pdfWithoutPrinters", {pdf}));
    ASSERT_TRUE(child.waitForEnd(120000));
    ASSERT_EQ(child.exitCode(), 0) << child.error().toStdString();
    // 5 x 7 inches; the square of 150 device pixels is an inch at 150 dpi, half an inch from the
    // left and an inch from the top.
    EXPECT_EQ(pdfPageSize(pdf), QSizeF(360, 504));
    const QRect box = darkBox(pdf, home.path(QStringLiteral("page")));
    EXPECT_NEAR(box.left(), 36, 1);
    EXPECT_NEAR(box.top(), 72, 1);
    EXPECT_NEAR(box.width(), 72, 1);
    EXPECT_NEAR(box.height(), 72, 1);
}

// The stored numbers are the queue files' own, older than Qt 6's ids (Letter 0, A4 7).
TEST(PrintQueuePrinter, PageSizesAreStoredByTheFilesNumbers)
{
    PrintHome home;
    struct Case
    {
        QPageSize size;
        int stored;
        QSizeF portraitInches;
    };
    const QList<Case> cases = {
            {QPageSize(QPageSize::A4), 0, QSizeF(8.27, 11.69)},
            {QPageSize(QPageSize::B5), 1, QSizeF(6.93, 9.84)},
            {QPageSize(QPageSize::Letter), 2, QSizeF(8.5, 11)},
            {QPageSize(QPageSize::A5), 9, QSizeF(5.83, 8.27)},
            {QPageSize(QPageSize::B10), 16, QSizeF(1.22, 1.73)},
            {QPageSize(QPageSize::Tabloid), 29, QSizeF(11, 17)},
            // Sizes the files have no number for are custom: the size says what they are.
            {QPageSize(QPageSize::A10), 30, QSizeF(1.02, 1.46)},
            {QPageSize(QPageSize::A4Extra), 30, QSizeF(9.27, 12.69)},
            {QPageSize(QSizeF(3, 9), QPageSize::Inch), 30, QSizeF(3, 9)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size.name().toStdString());
        for (const auto orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
            PrintQueue queue(MString("Sizes"));
            queue.setOrientation(orientation);
            queue.setPaperFromPageSize(c.size);
            EXPECT_EQ(queue.pageSize(), c.stored);
            const QSizeF expected =
                    orientation == QPageLayout::Landscape ? c.portraitInches.transposed() : c.portraitInches;
            // Qt gives some metric sizes in inches to a tenth only (B5 as 6.9 x 9.8).
            EXPECT_NEAR(queue.paperSize().width(), expected.width(), 0.05);
            EXPECT_NEAR(queue.paperSize().height(), expected.height(), 0.05);
        }
        EXPECT_EQ(PrintQueue::pageSizeIdOf(c.stored), c.stored == 30 ? QPageSize::Custom : c.size.id());
    }
}

} // namespace
