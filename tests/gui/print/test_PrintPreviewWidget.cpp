// The print preview: the sheet scaled into the widget, the items each page shows, the folding of
// rebuilds during a render, and a widget closed while its page asset still draws.

#include "PrintPreviewWidget.h"

#include "FixedSizePrintFormat.h"
#include "GridPrintFormat.h"
#include "PrintItem.h"
#include "PrintPageAsset.h"
#include "PrintProgressDialog.h"
#include "PrintPagesTestSupport.h"
#include "PrintRunSupport.h"
#include "ResourceManager.h"
#include "Screenshot.h"
#include "TMMangler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <functional>

using printtest::PrintHome;

namespace {

// A listed A4 portrait queue of rows by columns pictures a page at 100 dpi, printing into a PDF
// file, with the waiting and active items given (versions that do not exist: the page asset
// skips their cells).
PrintQueue *a4Queue(int rows, int cols, int waiting = 0, int active = 0)
{
    pagetest::ensureResources();
    auto *queue = new PrintQueue(MString("Sheet"));
    queue->setName(MString("Sheet"));
    queue->setPaperSize(QSizeF(210 / 25.4, 297 / 25.4));
    queue->setPageSize(PrintQueue::storedPageSizeId(QPageSize(QPageSize::A4)));
    queue->setMargins(0.5, 0.5, 0.5, 0.5);
    queue->setOrientation(QPageLayout::Portrait);
    queue->setdpi(100);
    auto *grid = static_cast<GridPrintFormat *>(queue->nxmFormat());
    grid->m_rows = rows;
    grid->m_cols = cols;
    queue->changeFormat(PrintQueue::NxMFormat);
    queue->rebuildPrinter(true);
    queue->enablePrintingToFile(true);
    queue->regenLayout();
    globals->addPrintQueue(queue);
    QList<PrintItem *> items;
    for (int i = 0; i < waiting + active; ++i) {
        auto *item = new PrintItem(MString(QStringLiteral("item %1").arg(i)), DbID(), HID(), 1);
        queue->queueItem(item);
        items << item;
    }
    for (int i = 0; i < active; ++i)
        queue->makeActiveItem(items.at(i));
    return queue;
}

// Turns the GUI resource and the event loop until the widget's page asset has completed.
bool settle(PrintPreviewWidget &widget)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        TMMangler::instance().processTasks(ResourceManager::gui(), 20);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (!widget.rendering())
            return true;
    }
    return false;
}

QStringList names(const QList<PrintItem *> &items)
{
    QStringList list;
    for (const PrintItem *item : items)
        list << item->m_name.qstring();
    return list;
}

} // namespace

// The sheet fits inside the widget less 4 pixels: an A4 portrait sheet in a square or a wide
// widget is limited by the height, in a tall narrow one by the width; the other side keeps the
// paper's 210 : 297 (a pixel either way for the printer's rounding of the paper).
TEST(PrintPreviewWidget, TheSheetFitsTheWidget)
{
    PrintHome home;
    PrintQueue *queue = a4Queue(1, 1);
    struct Case
    {
        QSize widget;
        QSize picture;
    };
    const QList<Case> cases = {
            {{400, 400}, {396 * 210 / 297, 396}},
            {{800, 300}, {296 * 210 / 297, 296}},
            {{300, 800}, {296, 296 * 297 / 210}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.widget.width()).arg(c.widget.height()).toStdString());
        PrintPreviewWidget widget;
        widget.setQueue(queue);
        widget.resize(c.widget);
        widget.regenPreview();
        EXPECT_NEAR(widget.pictureSize().width(), c.picture.width(), 1);
        EXPECT_NEAR(widget.pictureSize().height(), c.picture.height(), 1);
        if (c.widget.width() < c.widget.height()) {
            EXPECT_EQ(widget.pictureSize().width(), c.picture.width());
        } else {
            EXPECT_EQ(widget.pictureSize().height(), c.picture.height());
        }
        ASSERT_TRUE(settle(widget));
    }
}

// A layout without image cells (a grid of no rows) shows "No Images Fit" in the middle of a
// blank sheet and starts no page asset, whatever waits.
TEST(PrintPreviewWidget, NoImagesFitStartsNoAsset)
{
    PrintHome home;
    PrintQueue *queue = a4Queue(0, 2, 3);
    PrintPreviewWidget widget;
    widget.setQueue(queue);
    widget.resize(300, 300);
    widget.regenPreview();
    EXPECT_EQ(widget.startedAssets(), 0);
    EXPECT_FALSE(widget.rendering());
    EXPECT_TRUE(queue->getPreviewList().isEmpty());
    const QImage picture = widget.picture();
    ASSERT_FALSE(picture.isNull());
    const auto darkIn = [&](const QRect &area) {
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(picture.pixel(x, y)) < 128;
        }
        return dark;
    };
    const QRect middle(0, picture.height() / 2 - 10, picture.width(), 20);
    EXPECT_GT(darkIn(middle), 20);
    EXPECT_EQ(darkIn(QRect(0, 0, picture.width(), picture.height() / 3)), 0);
    EXPECT_EQ(darkIn(QRect(0, picture.height() * 2 / 3, picture.width(), picture.height() / 3)), 0);

    widget.show();
    lumoratest::saveScreenshot(&widget, QStringLiteral("PrintPreviewWidget-NoImagesFit"));
}

// Which items a page hands to the page asset, four a page: with active items page 1 shows them
// and page 2 on the waiting items from the first; without, page 1 the first four waiting. A page
// past the items starts no asset.
TEST(PrintPreviewWidget, ThePagesItems)
{
    struct Case
    {
        int waiting;
        int active;
        int page;
        QStringList shown;
    };
    const QList<Case> cases = {
            {6, 2, 1, {"item 0", "item 1"}},
            {6, 2, 2, {"item 2", "item 3", "item 4", "item 5"}},
            {6, 2, 3, {"item 6", "item 7"}},
            {6, 0, 1, {"item 0", "item 1", "item 2", "item 3"}},
            {6, 0, 2, {"item 4", "item 5"}},
            {6, 0, 3, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 waiting, %2 active, page %3").arg(c.waiting).arg(c.active).arg(c.page).toStdString());
        PrintHome home;
        PrintQueue *queue = a4Queue(2, 2, c.waiting, c.active);
        PrintPreviewWidget widget;
        widget.resize(200, 200);
        widget.setQueue(queue);
        widget.setPage(c.page);
        widget.regenPreview();
        EXPECT_EQ(names(queue->getPreviewList()), c.shown);
        EXPECT_EQ(widget.startedAssets(), c.shown.isEmpty() ? 0 : 1);
        ASSERT_TRUE(settle(widget));
    }
}

// Rebuilds asked for while the page asset draws, resizes among them, are folded into exactly one
// more page asset once it completes.
TEST(PrintPreviewWidget, ResizesDuringARenderGiveOneRebuild)
{
    PrintHome home;
    PrintQueue *queue = a4Queue(2, 2, 3);
    PrintPreviewWidget widget;
    widget.setQueue(queue);
    widget.resize(200, 200);
    widget.regenPreview();
    ASSERT_TRUE(widget.rendering());
    widget.resize(260, 260);
    widget.resize(320, 320);
    widget.regenPreview();
    EXPECT_EQ(widget.startedAssets(), 1);
    ASSERT_TRUE(settle(widget));
    EXPECT_EQ(widget.startedAssets(), 2);
    EXPECT_EQ(widget.pictureSize().height(), 316);
    ASSERT_TRUE(settle(widget));
    EXPECT_EQ(widget.startedAssets(), 2);

    widget.show();
    lumoratest::saveScreenshot(&widget, QStringLiteral("PrintPreviewWidget"));
}

// A widget closed while its page asset waits to draw stops it: the asset ends without drawing
// (the picture it holds is still there), the queue may go at once, and nothing is notified.
TEST(PrintPreviewWidget, ClosingMidRenderStopsTheAsset)
{
    PrintHome home;
    PrintQueue *queue = a4Queue(2, 2, 3);
    {
        auto widget = std::make_unique<PrintPreviewWidget>();
        widget->setQueue(queue);
        widget->resize(200, 200);
        widget->regenPreview();
        ASSERT_TRUE(widget->rendering());
    }
    globals->removePrintQueue(queue);
    delete queue;
    for (int i = 0; i < 20; ++i) {
        TMMangler::instance().processTasks(ResourceManager::gui(), 20);
        QCoreApplication::processEvents();
    }
}

// Closed while its page asset develops corpus pictures (after so many GUI slices: before the
// first cell, with tiles under way, with cells drawn) and the queue deleted at once: the page
// draws no further cell, and the tiles that finish later reach no freed painter, picture or
// queue (which the AddressSanitizer run of this program checks).
class PreviewDeveloping : public printtest::PrintRunTest
{
protected:
    void SetUp() override
    {
        PrintRunTest::SetUp();
        // The preview hears of its page's end through the asset hub, as in the program.
        pagetest::ensureResources();
    }

    // Shows the preview at each size in turn, its page started again at each and given a few
    // turns of the GUI's tasks, not its whole drawing; beforeLast runs before the last size (the
    // laid-out dialog's), as the user's change of the format while the page still draws.
    void resizeWhileDrawing(PrintPreviewWidget &widget, const QList<QSize> &sizes, const std::function<void()> &beforeLast)
    {
        for (qsizetype s = 0; s < sizes.size(); ++s) {
            if (s == sizes.size() - 1)
                beforeLast();
            widget.resize(sizes[s]);
            widget.regenPreview();
            for (int i = 0; i < 3; ++i) {
                TMMangler::instance().processTasks(ResourceManager::gui(), 5);
                QCoreApplication::processEvents();
            }
        }
    }

    // Lets the preview's page finish, keeps it as a screenshot, and checks each picture's drawn
    // box against its place on paper (at 100 pixels an inch), within 2 pixels each way.
    void expectPicturesIn(PrintPreviewWidget &widget, const QString &name, const QList<QRect> &regions)
    {
        QElapsedTimer timer;
        timer.start();
        while (widget.rendering() && timer.elapsed() < 120000) {
            TMMangler::instance().processTasks(ResourceManager::gui(), 20);
            QCoreApplication::processEvents();
        }
        ASSERT_FALSE(widget.rendering());
        ASSERT_EQ(widget.pictureSize(), QSize(850, 1100));
        const QString ppm = m_scratch.filePath(name + QStringLiteral(".ppm"));
        ASSERT_TRUE(widget.picture().save(ppm, "PPM"));
        QDir().mkpath(lumoratest::screenshotFolder());
        widget.picture().save(lumoratest::screenshotFolder() + QStringLiteral("/PrintPreviewWidget-%1.png").arg(name));
        const QList<printtest::CellMeasure> measured = measure(ppm, regions);
        ASSERT_EQ(measured.size(), regions.size());
        for (qsizetype k = 0; k < regions.size(); ++k) {
            SCOPED_TRACE(k);
            const QRect box = measured[k].box;
            EXPECT_LE(std::abs(box.left() - regions[k].left()), 2) << box.left() << " vs " << regions[k].left();
            EXPECT_LE(std::abs(box.top() - regions[k].top()), 2) << box.top() << " vs " << regions[k].top();
            EXPECT_LE(std::abs(box.right() - regions[k].right()), 2) << box.right() << " vs " << regions[k].right();
            EXPECT_LE(std::abs(box.bottom() - regions[k].bottom()), 2) << box.bottom() << " vs " << regions[k].bottom();
        }
    }
};

TEST_F(PreviewDeveloping, ClosingMidRenderReachesNothingFreed)
{
    const QList<AssetPtr<VersionAsset>> versions = corpusVersions(4);
    ASSERT_EQ(versions.size(), 4);
    for (int slices : {0, 3, 12, 40}) {
        SCOPED_TRACE(slices);
        PrintQueue *queue = letterQueue(QStringLiteral("Closing %1").arg(slices), 2, 2);
        queueVersions(queue, versions);
        auto widget = std::make_unique<PrintPreviewWidget>();
        widget->setQueue(queue);
        widget->resize(400, 400);
        widget->regenPreview();
        ASSERT_TRUE(widget->rendering());
        for (int i = 0; i < slices && widget->rendering(); ++i) {
            TMMangler::instance().processTasks(ResourceManager::gui(), 5);
            QCoreApplication::processEvents();
        }
        const bool midRender = widget->rendering();
        lumoratest::MessageCapture after;
        widget.reset();
        globals->removePrintQueue(queue);
        delete queue;
        // The tiles asked for finish on the workers; the stopped page runs once more and ends
        // there, drawing no further cell.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 2000) {
            TMMangler::instance().processTasks(ResourceManager::gui(), 20);
            QCoreApplication::processEvents();
        }
        if (midRender) {
            EXPECT_FALSE(after.contains(QStringLiteral("#### Done")));
            EXPECT_FALSE(after.contains(QStringLiteral("PrintPageAsset: preview at")));
        }
    }
}

// The settings dialog closed (its window hidden, as Close does) or deleted with its queue while
// its preview develops the first page, at several points of the page: either the page goes on
// into the hidden preview or it stops, and nothing freed is reached.
TEST_F(PreviewDeveloping, ClosingTheDialogMidRenderIsClean)
{
    const QList<AssetPtr<VersionAsset>> versions = corpusVersions(4);
    ASSERT_EQ(versions.size(), 4);
    PrintQueue::setDialogMaker(
            [](PrintQueue &queue) -> std::unique_ptr<PrintQueueView> { return std::make_unique<PrintProgressDialog>(&queue); });
    const auto turn = [](int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            TMMangler::instance().processTasks(ResourceManager::gui(), 5);
            QCoreApplication::processEvents();
        }
    };
    for (bool deleted : {false, true}) {
        for (int slices : {0, 3, 12}) {
            SCOPED_TRACE(QStringLiteral("%1 after %2 slices").arg(deleted ? "deleted" : "closed").arg(slices).toStdString());
            PrintQueue *queue = letterQueue(QStringLiteral("Dialog %1 %2").arg(int(deleted)).arg(slices), 2, 2);
            queueVersions(queue, versions);
            auto *dialog = dynamic_cast<PrintProgressDialog *>(queue->dialog());
            ASSERT_NE(dialog, nullptr);
            dialog->showDialog();
            auto *preview = dialog->findChild<PrintPreviewWidget *>();
            ASSERT_NE(preview, nullptr);
            preview->regenPreview();
            for (int i = 0; i < slices && preview->rendering(); ++i) {
                TMMangler::instance().processTasks(ResourceManager::gui(), 5);
                QCoreApplication::processEvents();
            }
            dialog->close();
            if (deleted) {
                globals->removePrintQueue(queue);
                delete queue;
            }
            turn(2000);
            if (!deleted) {
                // A hidden dialog's preview draws its page to the end, however long a busy
                // machine takes.
                QElapsedTimer timer;
                timer.start();
                while (preview->rendering() && timer.elapsed() < 60000)
                    turn(100);
                EXPECT_FALSE(preview->rendering());
                globals->removePrintQueue(queue);
                delete queue;
                turn(200);
            }
        }
    }
    PrintQueue::setDialogMaker({});
}

// A contact sheet reduced to fit, previewed as the settings dialog shows it: first cropped to its
// cells at the size the widget has before its dialog is laid out, then, while that page still
// draws, switched to Scale reduce and shown at its laid-out size. Once the page is drawn, every
// image lies where the layout puts it on paper, reduced whole into its cell and centred
// (identify's sizes), the first cell as every other one.
TEST_F(PreviewDeveloping, EveryCellOfAReducedSheetLiesInItsPlace)
{
    const QList<AssetPtr<VersionAsset>> versions = corpusVersions(4);
    ASSERT_EQ(versions.size(), 4);
    PrintQueue *queue = letterQueue(QStringLiteral("Reduced sheet"), 2, 2, QString(), PrintQueue::ContactFormat);
    queueVersions(queue, versions);
    auto *sheet = static_cast<GridPrintFormat *>(queue->contactFormat());
    sheet->m_scaleMode = PrintCell::Crop;
    queue->changeFormat(PrintQueue::ContactFormat);
    PrintPreviewWidget widget;
    widget.setQueue(queue);
    // The sheet at 100 pixels an inch: 850 x 1100 inside the widget's 2 pixels each way.
    resizeWhileDrawing(widget, {QSize(640, 480), QSize(300, 300), QSize(854, 1104)}, [&] {
        sheet->m_scaleMode = PrintCell::Reduce;
        queue->changeFormat(PrintQueue::ContactFormat);
    });
    QList<QRect> regions;
    for (int k = 0; k < 4; ++k)
        regions << expectedImageRect(queue, k, versions[k], 100);
    expectPicturesIn(widget, QStringLiteral("ReducedSheet"), regions);
    globals->removePrintQueue(queue);
    delete queue;
}

// The default layout of the program's print queue, Fixed Size 5 x 7 in, switched to Scale reduce
// as a new user switches it, previewed as the dialog shows it (resized while the page draws): on
// Letter less half-inch margins two 7 x 5 in cells stand one above the other, and each picture
// (4:3, identify's size) lies reduced whole and centred in its cell's exact place on paper.
TEST_F(PreviewDeveloping, FixedSizeCellsReducedLieInTheirPlaces)
{
    const QList<AssetPtr<VersionAsset>> versions = corpusVersions(2);
    ASSERT_EQ(versions.size(), 2);
    PrintQueue *queue = letterQueue(QStringLiteral("Fixed reduced"), 1, 1, QString(), PrintQueue::FixedSizeFormat);
    FixedSizePrintFormat *fixed = queue->fixedSizeFormat();
    fixed->m_width = 5.0;
    fixed->m_height = 7.0;
    fixed->m_units = FixedSizePrintFormat::Inches;
    fixed->m_scaleMode = PrintCell::Crop;
    queue->changeFormat(PrintQueue::FixedSizeFormat);
    queueVersions(queue, versions);
    PrintPreviewWidget widget;
    widget.setQueue(queue);
    resizeWhileDrawing(widget, {QSize(640, 480), QSize(854, 1104)}, [&] {
        fixed->m_scaleMode = PrintCell::Reduce;
        queue->changeFormat(PrintQueue::FixedSizeFormat);
    });
    // At 100 pixels an inch, from the half-inch margin: 7 x 5 in cells at (0, 0) and (0, 5 in).
    QList<QRect> regions;
    for (int k = 0; k < 2; ++k) {
        const QSize picture = imageSize(versions[k]->imageMaster()->filePathName().qstring());
        const QRectF cell(50, 50 + k * 500, 700, 500);
        const double scale = std::min(cell.width() / picture.width(), cell.height() / picture.height());
        const double w = picture.width() * scale;
        const double h = picture.height() * scale;
        regions << QRect(int(std::lround(cell.x() + (cell.width() - w) / 2)), int(std::lround(cell.y() + (cell.height() - h) / 2)),
                         int(std::lround(w)), int(std::lround(h)));
    }
    expectPicturesIn(widget, QStringLiteral("FixedReduced"), regions);
    globals->removePrintQueue(queue);
    delete queue;
}
