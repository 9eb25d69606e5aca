// The page renderer: how an image fits its cell (the rules' cases, and a python3 model of the
// steps agreeing over random cells and areas), the tile picture, and pages printed for real from
// corpus versions into a PDF file and onto the test's CUPS printer, read back with pdfinfo,
// pdftoppm and pdftotext and measured by a python3 script; captions and presets.

#include "PrintRunSupport.h"

#include "FixedSizePrintFormat.h"
#include "FullDisk.h"
#include "ScriptedPrompter.h"

#include "MImage.h"
#include "PrintPageAsset.h"

#include <QPainter>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using namespace printtest;

PrintCell cellOf(int scaleMode, bool bestFit)
{
    PrintCell cell;
    cell.m_scaleMode = scaleMode;
    cell.m_bestFit = bestFit;
    return cell;
}

// The cases the page's rules spell out, each with the level the post pipeline develops at.
TEST(PrintFitment, CropReduceBestFitAndLevels)
{
    const struct {
        const char *name;
        int scaleMode;
        bool bestFit;
        QRect area;
        int rotation;
        QSize cell;
        QRect fitted;
        double scale;
        QPoint offset;
        int turned;
        int level;
        double levelScale;
        QRect developed;
    } cases[] = {
        {"crop fills a square cell", PrintCell::Crop, false, {0, 0, 3000, 2000}, 0, {1000, 1000},
         {500, 0, 2000, 2000}, 0.5, {0, 0}, 0, 0, 0.5, {500, 0, 2000, 2000}},
        {"reduce fits inside it, centred", PrintCell::Reduce, false, {0, 0, 3000, 2000}, 0, {1000, 1000},
         {0, 0, 3000, 2000}, 1.0 / 3.0, {0, 167}, 0, 1, 2.0 / 3.0, {0, 0, 1500, 1000}},
        {"best fit turns a wide image for a tall cell", PrintCell::Reduce, true, {0, 0, 3000, 2000}, 0, {400, 600},
         {0, 0, 3000, 2000}, 0.2, {0, 0}, 1, 2, 0.8, {0, 0, 750, 500}},
        {"best fit leaves a wide image in a wide cell", PrintCell::Reduce, true, {0, 0, 3000, 2000}, 0, {600, 400},
         {0, 0, 3000, 2000}, 0.2, {0, 0}, 0, 2, 0.8, {0, 0, 750, 500}},
        {"a turned image crops across its turn", PrintCell::Crop, false, {0, 0, 3000, 2000}, 1, {1000, 500},
         {1000, 0, 1000, 2000}, 0.5, {0, 0}, 1, 0, 0.5, {1000, 0, 1000, 2000}},
        {"below 1/32 stops at level 4", PrintCell::Reduce, false, {0, 0, 6400, 6400}, 0, {100, 100},
         {0, 0, 6400, 6400}, 1.0 / 64.0, {0, 0}, 0, 4, 0.25, {0, 0, 400, 400}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PrintPageAsset::Fitment fit = PrintPageAsset::calculateFitment(cellOf(c.scaleMode, c.bestFit), c.cell, c.area, c.rotation);
        EXPECT_EQ(fit.rect, c.fitted);
        EXPECT_NEAR(fit.scale, c.scale, 1e-6);
        EXPECT_EQ(fit.offset, c.offset);
        EXPECT_EQ(fit.rotation, c.turned);
        double scale = fit.scale;
        QRect rect = fit.rect;
        EXPECT_EQ(PrintPageAsset::developLevel(scale, rect), c.level);
        EXPECT_NEAR(scale, c.levelScale, 1e-6);
        EXPECT_EQ(rect, c.developed);
    }
}

// The fitting steps written once more, in python3 with single-precision arithmetic (each result
// rounded to a 32-bit float, which gives what float arithmetic gives), over random cases.
const char kFitmentModel[] = R"PY(
import json, math, struct, sys
def f32(x): return struct.unpack('f', struct.pack('f', x))[0]
out = []
for c in json.load(open(sys.argv[1])):
    x, y, w, h = c['area']; cw, ch = c['cell']; rot = c['rotation']
    if rot in (1, 3): x, y, w, h = y, x, h, w
    if c['bestFit'] and ((ch < cw) != (h < w)):
        rot = (rot + 1) % 4; x, y, w, h = y, x, h, w
    sx = f32(cw / w); sy = f32(ch / h)
    s = max(sx, sy) if c['mode'] == 0 else min(sx, sy)
    dx = f32((cw - f32(s * w)) / 2); dy = f32((ch - f32(s * h)) / 2)
    if c['mode'] == 0:
        off = [0, 0]
        rx = math.floor(f32(f32(dx / s) + 0.5)); ry = math.floor(f32(f32(dy / s) + 0.5))
        x, y, w, h = x - rx, y - ry, w + 2 * rx, h + 2 * ry
    else:
        off = [math.floor(f32(dx + 0.5)), math.floor(f32(dy + 0.5))]
    if rot in (1, 3): x, y, w, h = y, x, h, w
    n = 0
    scale = s
    while n < 4 and scale < 0.5: n += 1; scale *= 2
    dev = [x >> n, y >> n, w >> n, h >> n]
    out.append({'rect': [x, y, w, h], 'scale': s, 'offset': off, 'rotation': rot, 'level': n, 'developed': dev})
print(json.dumps(out))
)PY";

TEST(PrintFitment, AgreesWithAModelOverRandomCases)
{
    if (!lumoratest::haveTool(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 not installed";
    QRandomGenerator random(172);
    QJsonArray input;
    QList<PrintPageAsset::Fitment> fits;
    QList<std::pair<int, QRect>> levels;
    for (int k = 0; k < 2000; ++k) {
        const QRect area(random.bounded(2000), random.bounded(2000), 1 + random.bounded(9000), 1 + random.bounded(9000));
        const QSize cell(1 + random.bounded(3000), 1 + random.bounded(3000));
        const int rotation = random.bounded(4);
        const int mode = random.bounded(2);
        const bool bestFit = random.bounded(2) == 1;
        input.append(QJsonObject{{"area", QJsonArray{area.x(), area.y(), area.width(), area.height()}},
                                 {"cell", QJsonArray{cell.width(), cell.height()}},
                                 {"rotation", rotation},
                                 {"mode", mode},
                                 {"bestFit", bestFit}});
        const PrintPageAsset::Fitment fit = PrintPageAsset::calculateFitment(cellOf(mode, bestFit), cell, area, rotation);
        fits << fit;
        double scale = fit.scale;
        QRect rect = fit.rect;
        const int level = PrintPageAsset::developLevel(scale, rect);
        levels << std::make_pair(level, rect);
    }
    QTemporaryDir dir;
    const QString cases = dir.filePath(QStringLiteral("cases.json"));
    const QString model = dir.filePath(QStringLiteral("model.py"));
    lumoratest::writeBytes(cases, QJsonDocument(input).toJson());
    lumoratest::writeBytes(model, QByteArray(kFitmentModel));
    const lumoratest::ToolResult ran = lumoratest::spawnTool(QStringLiteral("python3"), {model, cases});
    ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    const QJsonArray expected = QJsonDocument::fromJson(ran.out).array();
    ASSERT_EQ(expected.size(), fits.size());
    int disagreements = 0;
    for (int k = 0; k < fits.size() && disagreements < 5; ++k) {
        const QJsonObject e = expected.at(k).toObject();
        const QJsonArray r = e.value("rect").toArray();
        const QJsonArray o = e.value("offset").toArray();
        const QJsonArray d = e.value("developed").toArray();
        const bool same = fits[k].rect == QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt())
                          && float(fits[k].scale) == float(e.value("scale").toDouble())
                          && fits[k].offset == QPoint(o[0].toInt(), o[1].toInt()) && fits[k].rotation == e.value("rotation").toInt()
                          && levels[k].first == e.value("level").toInt()
                          && levels[k].second == QRect(d[0].toInt(), d[1].toInt(), d[2].toInt(), d[3].toInt());
        if (!same) {
            ++disagreements;
            ADD_FAILURE() << "case " << k << ": " << QJsonDocument(input.at(k).toObject()).toJson(QJsonDocument::Compact).toStdString()
                          << " model " << QJsonDocument(e).toJson(QJsonDocument::Compact).toStdString();
        }
    }
}

// A tile's planar 16-bit samples, pads included, become the picture of their high bytes.
TEST(PrintPageAssetPicture, PlanarSixteenBitTileWithPads)
{
    MImage tile(1, 3, 2, 3, 2, true, 2);
    ASSERT_FALSE(tile.isNull());
    const int pad = tile.pad();
    for (int row = -pad; row < tile.height() + pad; ++row) {
        uint16_t *red = tile.fullScanLine16(0) + std::ptrdiff_t(row) * tile.rowWords();
        for (int column = 0; column < tile.paddedWidth(); ++column) {
            red[column] = uint16_t(((row + pad) * 16 + column) << 8 | 0x7f);
            red[column + tile.planeWords()] = uint16_t(0x1234);
            red[column + 2 * tile.planeWords()] = uint16_t(0xfe01);
        }
    }
    const QImage picture = PrintPageAsset::convertBImage(&tile);
    ASSERT_EQ(picture.size(), QSize(3 + 2 * pad, 2 + 2 * pad));
    EXPECT_EQ(picture.format(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_EQ(picture.pixel(x, y), qRgb(y * 16 + x, 0x12, 0xfe)) << x << "," << y;
    MImage chunky(1, 3, 2, 3, 2, false, 2);
    EXPECT_TRUE(PrintPageAsset::convertBImage(&chunky).isNull());
}

// Six corpus versions on a 2 x 2 Letter page at 150 dpi into a PDF: two pages of the paper's
// size named after the queue, each image where the margins, the cell and the fitment put it,
// the last page's other cells white, each image's colour as a batch export of it at that size.
TEST_F(PrintRunTest, SixVersionsIntoAPdf)
{
    const QList<AssetPtr<VersionAsset>> versions = corpusVersions(6);
    ASSERT_EQ(versions.size(), 6);
    PrintQueue *queue = letterQueue(QStringLiteral("Proofs"), 2, 2);
    queue->setOutputToFile(true);
    queue->setOutputFileName(pathOf(QStringLiteral("proofs.pdf")));
    queueVersions(queue, versions);
    printAll(queue, 6);

    const QString pdf = pathOf(QStringLiteral("proofs.pdf"));
    const QString info = pdfInfo(pdf);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+612 x 792 pts")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Proofs\\n")))) << info.toStdString();
    EXPECT_EQ(infoField(info, QStringLiteral("Creator")), (QStringLiteral("Lumora Pro ") + QCoreApplication::applicationVersion()).trimmed());
    checkPages(pdf, queue, versions, 2);
    EXPECT_EQ(queue->totalCount(), 0);
    EXPECT_EQ(queue->completedCount(), 6);
}

// The same queue onto the CUPS printer: a print job a page, each named after the queue, each
// spooled PDF a Letter page with the images in place.
TEST_F(PrintRunTest, TwoPagesAreTwoCupsJobs)
{
    lumoratest::CupsServer *cups = lumoratest::CupsServer::start();
    if (!cups)
        GTEST_SKIP() << lumoratest::CupsServer::failure().toStdString();
    const QList<AssetPtr<VersionAsset>> versions = corpusVersions(6);
    ASSERT_EQ(versions.size(), 6);
    PrintQueue *queue = letterQueue(QStringLiteral("Contact prints"), 2, 2, QString::fromLatin1(lumoratest::CupsServer::kPrinter));
    ASSERT_EQ(queue->printer()->printerName(), QString::fromLatin1(lumoratest::CupsServer::kPrinter));
    queueVersions(queue, versions);
    printAll(queue, 6);

    const QList<lumoratest::CupsServer::Job> jobs = cups->waitForJobs(QStringLiteral("Contact prints"), 2);
    ASSERT_EQ(jobs.size(), 2);
    const QString completed = QString::fromUtf8(
            lumoratest::spawnTool(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o")}).out);
    for (const auto &job : jobs)
        EXPECT_TRUE(completed.contains(QStringLiteral("%1-%2 ").arg(QLatin1String(lumoratest::CupsServer::kPrinter)).arg(job.id)))
                << completed.toStdString();
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        const QString info = pdfInfo(jobs[page].document);
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+612 x 792 pts")))) << info.toStdString();
        checkPage(jobs[page].document, 1, queue, versions.mid(page * 4, 4), false);
    }
}

// Best fit turns a wide picture a quarter turn for a tall cell: it fills the cell as the turned
// picture would, with the colours it has unturned.
TEST_F(PrintRunTest, BestFitTurnsAWidePictureForATallCell)
{
    const QList<AssetPtr<VersionAsset>> versions = corpusVersions(2);
    ASSERT_EQ(versions.size(), 2);
    PrintQueue *queue = letterQueue(QStringLiteral("Tall"), 1, 2);
    queue->nxmFormat()->m_bestFit = true;
    queue->regenLayout();
    queue->setOutputToFile(true);
    queue->setOutputFileName(pathOf(QStringLiteral("tall.pdf")));
    queueVersions(queue, versions);
    printAll(queue, 2);
    const QList<QRect> regions = {expectedImageRect(queue, 0, versions[0], kDpi, true),
                                  expectedImageRect(queue, 1, versions[1], kDpi, true)};
    const QList<CellMeasure> measured = measurePage(pathOf(QStringLiteral("tall.pdf")), 1, regions);
    ASSERT_EQ(measured.size(), 2);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const QRect box = measured[k].box;
        EXPECT_GT(box.height(), box.width());
        EXPECT_LE(std::abs(box.left() - regions[k].left()), 2) << box.left() << " vs " << regions[k].left();
        EXPECT_LE(std::abs(box.top() - regions[k].top()), 2) << box.top() << " vs " << regions[k].top();
        EXPECT_LE(std::abs(box.right() - regions[k].right()), 2) << box.right() << " vs " << regions[k].right();
        EXPECT_LE(std::abs(box.bottom() - regions[k].bottom()), 2) << box.bottom() << " vs " << regions[k].bottom();
        const QColor reference = batchMean(versions[k], regions[k].size().transposed());
        EXPECT_NEAR(measured[k].mean.redF() * 255, reference.redF() * 255, 6.0);
        EXPECT_NEAR(measured[k].mean.greenF() * 255, reference.greenF() * 255, 6.0);
        EXPECT_NEAR(measured[k].mean.blueF() * 255, reference.blueF() * 255, 6.0);
    }
}

// The preview paints the queue's preview items into an image of the paper, at the image's own
// resolution, through a transform to the printable area: an image lies inside the margins as it
// does on paper.
TEST_F(PrintRunTest, APreviewPaintsInsideTheMargins)
{
    const QList<AssetPtr<VersionAsset>> versions = corpusVersions(3);
    ASSERT_EQ(versions.size(), 3);
    PrintQueue *queue = letterQueue(QStringLiteral("Preview"), 2, 2);
    queueVersions(queue, versions);
    queue->setPreviewList(queue->getItemList());
    // 100 pixels an inch.
    QImage target(850, 1100, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        AssetPtr<PrintPageAsset> page(new PrintPageAsset(queue, &painter, &target));
        // As the preview asks for it: at the print controller's priority, which the pipeline's
        // tiles borrow.
        AssetRequestor requestor;
        requestor.setBasePriority(PrintControllerAsset::kBasePriority);
        requestor.addAsset(BaseAssetPtr(page.get()), 0);
        requestor.startAsset(BaseAssetPtr(page.get()));
        EXPECT_TRUE(batchtest::waitUntil([&] {
            TMMangler::instance().processTasks(ResourceManager::gui(), 20);
            return !page->isActive();
        }));
        requestor.removeAsset(BaseAssetPtr(page.get()));
        EXPECT_NEAR(page->dpi(), 100.0, 1e-9);
        EXPECT_EQ(page->pageRect(), QRectF(50, 50, 750, 1000));
        batchtest::releaseLast(page);
    }
    const QString ppm = m_scratch.filePath(QStringLiteral("preview.ppm"));
    ASSERT_TRUE(target.save(ppm, "PPM"));
    target.save(lumoratest::screenshotFolder() + QStringLiteral("/print-preview.png"));
    QList<QRect> regions;
    for (int k = 0; k < 4; ++k)
        regions << expectedImageRect(queue, k, versions.value(k, versions.first()), 100);
    const QList<CellMeasure> measured = measure(ppm, regions);
    ASSERT_EQ(measured.size(), 4);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_LE(std::abs(measured[k].box.left() - regions[k].left()), 2) << measured[k].box.left() << " vs " << regions[k].left();
        EXPECT_LE(std::abs(measured[k].box.top() - regions[k].top()), 2) << measured[k].box.top() << " vs " << regions[k].top();
        EXPECT_LE(std::abs(measured[k].box.right() - regions[k].right()), 2);
        EXPECT_LE(std::abs(measured[k].box.bottom() - regions[k].bottom()), 2);
    }
    EXPECT_TRUE(measured[3].box.isNull());
    // A preview reports to no controller: the queue took no page.
    EXPECT_EQ(queue->waitCount(), 3);
}

// A contact sheet with the original's name below each image: pdftotext finds every name inside
// its caption cell.
TEST_F(PrintRunTest, CaptionsInTheirCells)
{
    const QList<AssetPtr<VersionAsset>> versions = corpusVersions(4);
    ASSERT_EQ(versions.size(), 4);
    PrintQueue *queue = letterQueue(QStringLiteral("Sheet"), 2, 2, QString(), PrintQueue::ContactFormat);
    ContactPrintFormat *contact = queue->contactFormat();
    contact->m_caption = QStringLiteral("[oname]");
    contact->m_position = ContactPrintFormat::Below;
    contact->m_percentCaption = 15;
    queue->regenLayout();
    queue->setOutputToFile(true);
    queue->setOutputFileName(pathOf(QStringLiteral("sheet.pdf")));
    queueVersions(queue, versions);
    printAll(queue, 4);

    renderPage(pathOf(QStringLiteral("sheet.pdf")), 1);
    const QString html = QString::fromUtf8(lumoratest::spawnTool(QStringLiteral("pdftotext"),
                                                                 {QStringLiteral("-bbox"), pathOf(QStringLiteral("sheet.pdf")),
                                                                  QStringLiteral("-")}).out);
    const QRegularExpression word(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QHash<QString, QRectF> found;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        found.insert(m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())));
    }
    int captions = 0;
    for (const PrintCell &cell : queue->layout()->cells()) {
        if (!cell.m_isCaption)
            continue;
        ++captions;
        const QString name = QFileInfo(corpusName(cell.m_image)).completeBaseName();
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(found.contains(name)) << html.toStdString();
        // Points: the margin of half an inch, then the cell's millimetres.
        const double mm = 72.0 / 25.4;
        const QRectF box(36 + cell.m_rect.x() * mm - 1, 36 + cell.m_rect.y() * mm - 1, cell.m_rect.width() * mm + 2,
                         cell.m_rect.height() * mm + 2);
        EXPECT_TRUE(box.contains(found.value(name))) << "word " << found.value(name).x() << "," << found.value(name).y()
                                                     << " cell " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    }
    EXPECT_EQ(captions, 4);
}

// Stop while the first of four pages prints into a PDF: the run ends after that page, whose file
// holds it alone; the other three items stay queued, uncleared, and the user hears that the batch
// stopped; Print then prints them into a file of their own.
TEST_F(PrintRunTest, StopEndsTheRunAfterThePageBeingPrinted)
{
    const QList<AssetPtr<VersionAsset>> versions = corpusVersions(4);
    ASSERT_EQ(versions.size(), 4);
    lumoratest::ScriptedPrompter prompter;
    PrintQueue *queue = letterQueue(QStringLiteral("Stopped"), 1, 1);
    queue->setOutputToFile(true);
    queue->setOutputFileName(pathOf(QStringLiteral("stopped.pdf")));
    queueVersions(queue, versions);
    queue->hitPrintButton();
    queue->doPause();
    const AssetPtr<PrintControllerAsset> controller = PrintControllerAsset::instance();
    ASSERT_TRUE(batchtest::waitUntil([&] {
        TMMangler::instance().processTasks(ResourceManager::gui(), 1);
        return queue->activeCount() > 0;
    }));
    ASSERT_EQ(queue->printedCount(), 0) << "the first page was done before Stop could be pressed";
    queue->stopAfterPage();
    EXPECT_TRUE(batchtest::waitUntil([&] {
        TMMangler::instance().processTasks(ResourceManager::gui(), 20);
        return !prompter.transientMessages().isEmpty() && !controller->isActive() && !controller->painting();
    }));
    EXPECT_EQ(queue->completedCount(), 1);
    EXPECT_EQ(queue->waitCount(), 3);
    EXPECT_EQ(queue->clearedToPrintCount(), 0);
    EXPECT_TRUE(queue->paused());
    EXPECT_TRUE(infoField(pdfInfo(pathOf(QStringLiteral("stopped.pdf"))), QStringLiteral("Pages")) == QStringLiteral("1"));
    EXPECT_EQ(prompter.transientMessages(), QStringList{QStringLiteral("Print batch \"Stopped\" stopped; 3 item(s) stay queued. (2 s)")});
    EXPECT_TRUE(prompter.warnings().isEmpty()) << prompter.warnings().join(u'\n').toStdString();

    printAll(queue, 4);
    EXPECT_EQ(queue->totalCount(), 0);
    EXPECT_EQ(infoField(pdfInfo(pathOf(QStringLiteral("stopped_1.pdf"))), QStringLiteral("Pages")), QStringLiteral("3"));
    // The second run's file is another than the one chosen, which it did not write over: the
    // end names it.
    EXPECT_TRUE(batchtest::waitUntil([&] {
        TMMangler::instance().processTasks(ResourceManager::gui(), 20);
        return prompter.transientMessages().size() >= 2;
    }));
    EXPECT_EQ(prompter.transientMessages().value(1), QStringLiteral("Print batch \"Stopped\" complete: written to %1. (4 s)")
                                                             .arg(pathOf(QStringLiteral("stopped_1.pdf"))));
}

// A 4 x 6 in print is 4 x 6 inches on the paper: at 150 dpi its picture, cropped to fill the
// cell, is 600 by 900 pixels (or 900 by 600), not the 596 by 897 of whole millimetres.
TEST_F(PrintRunTest, AFixedSizeInInchesPrintsAtThatSize)
{
    const QList<AssetPtr<VersionAsset>> versions = corpusVersions(1);
    ASSERT_EQ(versions.size(), 1);
    PrintQueue *queue = letterQueue(QStringLiteral("Four by six"), 1, 1, QString(), PrintQueue::FixedSizeFormat);
    FixedSizePrintFormat *fixed = queue->fixedSizeFormat();
    fixed->m_width = 4;
    fixed->m_height = 6;
    fixed->m_units = FixedSizePrintFormat::Inches;
    fixed->m_scaleMode = PrintCell::Crop;
    fixed->m_picsPerPage = 1;
    queue->regenLayout();
    queue->setOutputToFile(true);
    queue->setOutputFileName(pathOf(QStringLiteral("four-by-six.pdf")));
    queueVersions(queue, versions);
    printAll(queue, 1);
    // The whole page: the one print is its only ink.
    const QList<CellMeasure> measured = measurePage(pathOf(QStringLiteral("four-by-six.pdf")), 1, {QRect(0, 0, 1275, 1650)});
    ASSERT_EQ(measured.size(), 1);
    const QRect box = measured.first().box;
    const QSize upright(std::min(box.width(), box.height()), std::max(box.width(), box.height()));
    EXPECT_NEAR(upright.width(), 600, 1.5) << box.width() << " x " << box.height();
    EXPECT_NEAR(upright.height(), 900, 1.5) << box.width() << " x " << box.height();
}

// The ink of a caption cell of a page picture: its rows that hold dark pixels gathered into
// lines (a gap of three light rows or more parts two), as "<lines> <tallest line in pixels>".
const char kCaptionInkScript[] = R"PY(
import sys, numpy, imageio
page = numpy.asarray(imageio.imread(sys.argv[1]), dtype=float)
if page.ndim == 3: page = page[:, :, :3].mean(axis=2)
x, y, w, h = (int(v) for v in sys.argv[2:6])
rows = (page[y:y+h, x:x+w] < 128).any(axis=1)
lines = []; start = None; gap = 0
for i, dark in enumerate(rows):
    if dark:
        if start is None: start = i
        end = i; gap = 0
    elif start is not None:
        gap += 1
        if gap >= 3: lines.append(end - start + 1); start = None
if start is not None: lines.append(end - start + 1)
print(len(lines), max(lines) if lines else 0)
)PY";

// A 12 pt caption: pdftotext finds it on one line of the PDF, and the preview's picture of the
// page (50 pixels an inch, about what the dialog shows) has it as the PDF's page drawn at that
// resolution has it: as many lines, as tall.
TEST_F(PrintRunTest, APreviewCaptionIsTheSizeOfThePrintedOne)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (lumoratest::spawnTool(python, {QStringLiteral("-c"), QStringLiteral("import numpy, imageio")}).exitCode != 0)
        GTEST_SKIP() << "python3 with NumPy and imageio not installed (python3-numpy, python3-imageio)";
    const QList<AssetPtr<VersionAsset>> versions = corpusVersions(2);
    ASSERT_EQ(versions.size(), 2);
    PrintQueue *queue = letterQueue(QStringLiteral("Captioned"), 2, 1, QString(), PrintQueue::ContactFormat);
    ContactPrintFormat *contact = queue->contactFormat();
    contact->m_caption = QStringLiteral("Sheet of [oname]");
    contact->m_position = ContactPrintFormat::Below;
    contact->m_percentCaption = 15;
    contact->m_fontSize = 12;
    queue->regenLayout();
    queueVersions(queue, versions);

    // The preview first, while the items wait.
    queue->setPreviewList(queue->getItemList());
    QImage preview(425, 550, QImage::Format_RGB32);
    preview.fill(Qt::white);
    {
        QPainter painter(&preview);
        AssetPtr<PrintPageAsset> page(new PrintPageAsset(queue, &painter, &preview));
        AssetRequestor requestor;
        requestor.setBasePriority(PrintControllerAsset::kBasePriority);
        requestor.addAsset(BaseAssetPtr(page.get()), 0);
        requestor.startAsset(BaseAssetPtr(page.get()));
        EXPECT_TRUE(batchtest::waitUntil([&] {
            TMMangler::instance().processTasks(ResourceManager::gui(), 20);
            return !page->isActive();
        }));
        requestor.removeAsset(BaseAssetPtr(page.get()));
        batchtest::releaseLast(page);
    }
    const QString previewFile = m_scratch.filePath(QStringLiteral("caption-preview.png"));
    ASSERT_TRUE(preview.save(previewFile));
    preview.save(lumoratest::screenshotFolder() + QStringLiteral("/print-caption-preview.png"));

    const QString pdf = pathOf(QStringLiteral("captioned.pdf"));
    queue->setOutputToFile(true);
    queue->setOutputFileName(pdf);
    printAll(queue, 2);
    const QString prefix = m_scratch.filePath(QStringLiteral("caption-print"));
    ASSERT_EQ(lumoratest::spawnTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                                                                 QStringLiteral("-singlefile"), pdf, prefix})
                      .exitCode,
              0);
    QImage(prefix + QStringLiteral(".png")).save(lumoratest::screenshotFolder() + QStringLiteral("/print-caption-printed.png"));
    const QString text = QString::fromUtf8(lumoratest::spawnTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out);

    const QString script = m_scratch.filePath(QStringLiteral("ink.py"));
    lumoratest::writeBytes(script, QByteArray(kCaptionInkScript));
    int captions = 0;
    for (const PrintCell &cell : queue->layout()->cells()) {
        if (!cell.m_isCaption || cell.m_image >= versions.size())
            continue;
        ++captions;
        const QString caption = QStringLiteral("Sheet of ") + QFileInfo(corpusName(cell.m_image)).completeBaseName();
        SCOPED_TRACE(caption.toStdString());
        EXPECT_EQ(text.count(caption), 1) << "not on one line of the PDF:\n" << text.toStdString();
        // Pixels at 50 an inch: the half-inch margin, then the cell's millimetres, less three
        // rows at its top and bottom, where the image above may reach on either picture.
        const double f = 50 / 25.4;
        const QStringList box{QString::number(int(25 + cell.m_rect.x() * f)), QString::number(int(25 + cell.m_rect.y() * f) + 3),
                              QString::number(int(cell.m_rect.width() * f)), QString::number(int(cell.m_rect.height() * f) - 6)};
        const auto ink = [&](const QString &picture) {
            const lumoratest::ToolResult ran = lumoratest::spawnTool(python, QStringList{script, picture} + box);
            EXPECT_EQ(ran.exitCode, 0) << ran.err.toStdString();
            return QString::fromLatin1(ran.out).trimmed().split(u' ');
        };
        const QStringList printed = ink(prefix + QStringLiteral(".png"));
        const QStringList previewed = ink(previewFile);
        ASSERT_EQ(printed.size(), 2) << box.join(u' ').toStdString();
        ASSERT_EQ(previewed.size(), 2);
        EXPECT_EQ(printed[0], QStringLiteral("1")) << box.join(u' ').toStdString();
        EXPECT_EQ(previewed[0], printed[0]) << "lines in the preview";
        // As tall within a pixel of anti-aliasing (12 pt is about 8 pixels here).
        EXPECT_NEAR(previewed[1].toDouble(), printed[1].toDouble(), 1.0);
    }
    EXPECT_EQ(captions, 2);
}

// Two presets apply in the queue's order, the later over the earlier, through the page's own
// settings (the version's stay as stored); a name that leaves the user home is skipped.
TEST_F(PrintRunTest, PresetsApplyInOrder)
{
    const QList<AssetPtr<VersionAsset>> versions = corpusVersions(1);
    ASSERT_EQ(versions.size(), 1);
    writeExposurePreset(QStringLiteral("Presets/Bright"), 1.5);
    writeExposurePreset(QStringLiteral("Presets/Dark"), -1.5);
    // Beside the user home, where no preset name may reach.
    const QString outside = QFileInfo(QFileInfo(presetsHome()).absolutePath()).absolutePath() + QStringLiteral("/x.xmp");
    writeExposurePresetAt(outside, 4.0);
    const QString rowsBefore = storedRows(versions.first());

    const struct {
        const char *name;
        const char *presets;
    } runs[] = {{"plain", ""}, {"bright then dark", "Presets/Bright,Presets/Dark"},
                {"dark then bright", "Presets/Dark,Presets/Bright"}, {"outside", "../x"}};
    QHash<QString, double> brightness;
    for (const auto &run : runs) {
        SCOPED_TRACE(run.name);
        const QString file = pathOf(QString::fromLatin1(run.name).replace(u' ', u'_') + QStringLiteral(".pdf"));
        PrintQueue *queue = letterQueue(QString::fromLatin1(run.name), 1, 1);
        queue->setPresets(QString::fromLatin1(run.presets));
        queue->setOutputToFile(true);
        queue->setOutputFileName(file);
        queueVersions(queue, versions);
        lumoratest::MessageCapture log;
        printAll(queue, 1);
        const QList<CellMeasure> measured = measurePage(file, 1, {expectedImageRect(queue, 0, versions.first())});
        ASSERT_EQ(measured.size(), 1);
        brightness.insert(QString::fromLatin1(run.name), measured.first().mean.lightnessF());
        if (QLatin1String(run.name) == QLatin1String("outside")) {
            EXPECT_TRUE(log.contains(QStringLiteral(" PrintPageAsset::addPresets() - no data in preset ")
                                     + QFileInfo(presetsHome()).absolutePath() + QStringLiteral("/../x.xmp")));
        }
    }
    EXPECT_LT(brightness.value("bright then dark"), brightness.value("plain") - 0.05);
    EXPECT_GT(brightness.value("dark then bright"), brightness.value("plain") + 0.05);
    EXPECT_NEAR(brightness.value("outside"), brightness.value("plain"), 0.01);
    EXPECT_EQ(storedRows(versions.first()), rowsBefore);
}

// Into a PDF on a full disk: the user is told, every item waits again, and neither the file nor
// a temporary one is left.
TEST_F(PrintRunTest, APdfOnAFullDiskKeepsEveryItemQueued)
{
    lumoratest::FullDisk disk(64);
    LUMORA_REQUIRE_FULL_DISK(disk);
    const QList<AssetPtr<VersionAsset>> versions = corpusVersions(3);
    ASSERT_EQ(versions.size(), 3);
    lumoratest::ScriptedPrompter prompter;
    PrintQueue *queue = letterQueue(QStringLiteral("Full"), 1, 1);
    queue->setOutputToFile(true);
    const QString file = disk.filePath(QStringLiteral("sheet.pdf"));
    queue->setOutputFileName(file);
    queueVersions(queue, versions);
    disk.fill();
    const QStringList warnings = printUntilWarned(queue, prompter);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("The PDF file %1 could not be written").arg(file))) << warnings[0].toStdString();
    EXPECT_EQ(queue->waitCount(), 3);
    EXPECT_EQ(queue->completedCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(disk.entries(), QStringList());
    EXPECT_TRUE(prompter.transientMessages().filter(QStringLiteral("complete")).isEmpty());
}

// A version whose file went after it was queued: the page is printed with that cell white and
// the other image in place, and the run ends, where every read of the file was started again
// and the page never finished.
TEST_F(PrintRunTest, AVersionWhoseFileIsGoneLeavesItsCellWhite)
{
    const QList<AssetPtr<VersionAsset>> versions = corpusVersions(2);
    ASSERT_EQ(versions.size(), 2);
    PrintQueue *queue = letterQueue(QStringLiteral("Gone"), 1, 2);
    queue->setOutputToFile(true);
    const QString pdf = pathOf(QStringLiteral("gone.pdf"));
    queue->setOutputFileName(pdf);
    const QList<QRect> cells = {expectedImageRect(queue, 0, versions[0]), expectedImageRect(queue, 1, versions[1])};
    queueVersions(queue, versions);
    ASSERT_TRUE(QFile::remove(versions[1]->imageMaster()->filePathName().qstring()));
    printAll(queue, 2);
    EXPECT_EQ(queue->completedCount(), 2);
    EXPECT_EQ(queue->totalCount(), 0);
    EXPECT_TRUE(pdfInfo(pdf).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
    const QList<CellMeasure> measured = measurePage(pdf, 1, cells);
    ASSERT_EQ(measured.size(), 2);
    EXPECT_LE(std::abs(measured[0].box.width() - cells[0].width()), 2) << measured[0].box.width();
    EXPECT_TRUE(measured[1].box.isNull());
}

} // namespace
