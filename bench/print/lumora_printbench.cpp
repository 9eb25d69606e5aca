// The print yardstick: image files opened in a temporary catalog, one version each with the
// default settings, printed as 4-up Letter pages (a 2 x 2 grid, half-inch margins, 10 mm gaps,
// reduced to fit) at 300 dpi into a PDF by the program's own print controller, page assets and
// notices, with the GUI resource served on this thread as the event loop serves it; then the same
// versions written by the batch controller as sRGB JPEGs of quality 90 fitted to the page's
// cells, the work the page does minus its drawing. It prints both runs' wall times, the page's
// number of GUI slices and its longest one (the page asset's longest run, and the longest serving
// of the GUI resource around it), so that bench/print.sh can set the page beside the batch.
//
//   lumora_printbench OUTPUT_FOLDER INPUT...
//
// A file that cannot be opened, a page or item that fails, or an output that cannot be written end
// it with a message and exit status 1; wrong arguments with status 2.

#include "BenchScheduler.h"
#include "BenchVersion.h"
#include "batch/BenchBatchRun.h"

#include "AssetHub.h"
#include "GridPrintFormat.h"
#include "PrintControllerAsset.h"
#include "PrintItem.h"
#include "PrintLayout.h"
#include "PrintNotices.h"
#include "PrintPageAsset.h"
#include "PrintQueue.h"
#include "Rename.h"
#include "ResourceManager.h"
#include "TMMangler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "lumora_printbench: %s\n", qPrintable(message));
    return 1;
}

// The page asset with each of its runs timed: one run is one slice of the GUI thread.
class TimedPage : public PrintPageAsset
{
public:
    using PrintPageAsset::PrintPageAsset;
    TMReturnStatus run() override
    {
        QElapsedTimer clock;
        clock.start();
        struct Timed
        {
            QElapsedTimer &clock;
            ~Timed()
            {
                const qint64 ns = clock.nsecsElapsed();
                ++s_runs;
                s_longest = std::max(s_longest, ns);
            }
        } timed{clock};
        return PrintPageAsset::run();
    }
    static inline int s_runs = 0;
    static inline qint64 s_longest = 0;
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: lumora_printbench OUTPUT_FOLDER INPUT...\n");
        return 2;
    }
    const QString output = QFileInfo(arguments.at(1)).absoluteFilePath();
    QString error;
    const MString srgb = benchbatch::startUp(output, error);
    if (srgb.isEmpty())
        return fail(error);

    benchcatalog::BenchCatalog catalog;
    const QList<AssetPtr<VersionAsset>> versions = benchbatch::versionsOf(arguments.mid(2), catalog.index, error);
    if (versions.isEmpty())
        return fail(error);

    // --- the page ---
    auto *queue = new PrintQueue(MString(QStringLiteral("Bench")));
    queue->setName(MString(QStringLiteral("Bench")));
    queue->setPaperSize(QSizeF(8.5, 11.0));
    queue->setPageSize(2);
    queue->setMargins(0.5, 0.5, 0.5, 0.5);
    queue->setdpi(300);
    queue->nxmFormat()->m_rows = 2;
    queue->nxmFormat()->m_cols = 2;
    queue->nxmFormat()->m_insets = 10;
    queue->nxmFormat()->m_bestFit = false;
    queue->nxmFormat()->m_scaleMode = PrintCell::Reduce;
    queue->changeFormat(PrintQueue::NxMFormat);
    queue->rebuildPrinter(true);
    const QString pdf = output + QStringLiteral("/page.pdf");
    QFile::remove(pdf);
    queue->setOutputToFile(true);
    queue->setOutputFileName(pdf);
    globals->addPrintQueue(queue);
    printrun::install();
    const AssetPtr<PrintControllerAsset> printer = PrintControllerAsset::instance();
    printer->setPageMaker([](PrintControllerQueue *target, QPainter *painter, PrintControllerAsset *owner) {
        return BaseAssetPtr(new TimedPage(static_cast<PrintQueue *>(target), painter, nullptr, owner));
    });

    const auto printStarted = std::chrono::steady_clock::now();
    const int job = queue->jobId();
    queue->incrementJobId();
    for (const AssetPtr<VersionAsset> &version : versions)
        queue->queueItem(new PrintItem(version->vti().getName(), version->getID(), HID(), job));
    queue->updateDialog();
    queue->hitPrintButton();
    queue->doPause();
    qint64 longestServing = 0;
    while (queue->completedCount() < versions.size() || printer->isActive() || printer->painting()) {
        QElapsedTimer serving;
        serving.start();
        // As the event loop grants them: 20 ms slices of the GUI resource, the notices between.
        TMMangler::instance().processTasks(ResourceManager::gui(), 20);
        QCoreApplication::sendPostedEvents(AssetHub::instance());
        longestServing = std::max(longestServing, serving.nsecsElapsed());
        if (seconds(printStarted) > 600)
            return fail(QStringLiteral("the page was not printed within 10 minutes"));
        QThread::usleep(500);
    }
    const double printWall = seconds(printStarted);
    if (!QFileInfo(pdf).isFile() || QFileInfo(pdf).size() == 0)
        return fail(QStringLiteral("no page was written into %1").arg(pdf));

    // --- the same images through the batch, at the size of their cells: copies of the files,
    // so that the batch develops them afresh rather than from what the page kept ---
    const QString copies = output + QStringLiteral("/batch-input");
    QDir(copies).removeRecursively();
    QDir().mkpath(copies);
    QStringList copied;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString copy = copies + QStringLiteral("/%1_").arg(i) + QFileInfo(arguments.at(i)).fileName();
        if (!QFile::copy(arguments.at(i), copy))
            return fail(QStringLiteral("cannot copy %1 into %2").arg(arguments.at(i), copies));
        copied << copy;
    }
    const QList<AssetPtr<VersionAsset>> batchVersions = benchbatch::versionsOf(copied, catalog.index, error);
    if (batchVersions.isEmpty())
        return fail(error);
    QSize cellSize;
    for (const PrintCell &cell : queue->layout()->cells())
        cellSize = PrintLayout::deviceRect(cell, 300, QSize(2250, 3000)).size();
    const QString folder = output + QStringLiteral("/batch");
    QDir(folder).removeRecursively();
    benchbatch::Output fitted;
    fitted.scaleMode = 1;
    fitted.size = cellSize;
    fitted.profile = srgb;
    const double batchWall = benchbatch::run(batchVersions, folder, 4, fitted);
    const qsizetype written = QDir(folder).entryList(QDir::Files).size();

    std::printf("%d images, 4-up Letter at 300 dpi, cells %d x %d px\n", int(versions.size()), cellSize.width(), cellSize.height());
    std::printf("page wall %.3f s, %d slices, longest page run %.2f ms, longest GUI serving %.2f ms\n", printWall,
                TimedPage::s_runs, double(TimedPage::s_longest) / 1e6, double(longestServing) / 1e6);
    std::printf("batch wall %.3f s (%lld JPEGs at the cells' size)\n", batchWall, static_cast<long long>(written));
    std::printf("page / batch %.2f\n", batchWall > 0 ? printWall / batchWall : 0.0);
    if (written != versions.size())
        return fail(QStringLiteral("%1 of %2 items were not written").arg(versions.size() - written).arg(versions.size()));
    return 0;
}
