#pragma once

// Print queues run for real on a temporary catalog: corpus versions queued into a Letter queue
// and printed by the program's print controller, page assets and notices, served on the GUI
// resource; what came out is read back with poppler's tools and measured by a python3 script.

#include "BatchProcessingSupport.h"
#include "CupsServer.h"
#include "Screenshot.h"
#include "GridPrintFormat.h"
#include "MessageCapture.h"
#include "OptionList.h"
#include "PresetsHome.h"
#include "PrintControllerAsset.h"
#include "PrintItem.h"
#include "PrintLayout.h"
#include "PrintNotices.h"
#include "PrintQueue.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "SpawnedTool.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace printtest {

// Six corpus JPEGs that stand as stored (no turn in their EXIF), of several sizes and shapes.
inline const QStringList &corpusFiles()
{
    static const QStringList files = {
            QStringLiteral("jpeg/camera/Canon_PowerShot_G2_IMG_0308.JPG"),
            QStringLiteral("jpeg/camera/Kodak_DC280_KODAK_PC_DCIM_100DC280_DCP_4385.JPG"),
            QStringLiteral("jpeg/camera/Pentax_ist_DL_IMGP6668.JPG"),
            QStringLiteral("jpeg/camera/Canon_Rebel_XT_350D__MG_9382.JPG"),
            QStringLiteral("jpeg/camera/HP_Photosmart_M627_HPIM3424.JPG"),
            QStringLiteral("jpeg/camera/Nikon_D90_DSC_0011.JPG"),
    };
    return files;
}

inline QString corpusName(int index)
{
    return QFileInfo(corpusFiles().value(index)).fileName();
}

// Finds the bounding box of the non-white pixels of each region of a PPM picture and their mean
// colour inside it (3 pixels in from its edges); without regions, the whole picture's mean.
inline const char kMeasureScript[] = R"PY(
import json, sys
data = open(sys.argv[1], 'rb').read()
parts = []; i = 0
while len(parts) < 4:
    while data[i:i+1].isspace(): i += 1
    if data[i:i+1] == b'#':
        while data[i:i+1] != b'\n': i += 1
        continue
    j = i
    while not data[j:j+1].isspace(): j += 1
    parts.append(data[i:j]); i = j
i += 1
w, h = int(parts[1]), int(parts[2]); px = data[i:]
def at(x, y): k = 3 * (y * w + x); return px[k], px[k+1], px[k+2]
regions = json.load(open(sys.argv[2]))
if not regions: regions = [None]
out = []
for r in regions:
    if r is None: box = [0, 0, w, h]
    else:
        x0, y0 = max(0, r[0] - 8), max(0, r[1] - 8)
        x1, y1 = min(w, r[0] + r[2] + 8), min(h, r[1] + r[3] + 8)
        xs = []; ys = []
        for y in range(y0, y1):
            for x in range(x0, x1):
                if min(at(x, y)) < 250: xs.append(x); ys.append(y)
        if not xs: out.append({'box': None, 'mean': None}); continue
        box = [min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1]
    s = [0, 0, 0]; n = 0
    for y in range(box[1] + 3, box[1] + box[3] - 3):
        for x in range(box[0] + 3, box[0] + box[2] - 3):
            p = at(x, y); s[0] += p[0]; s[1] += p[1]; s[2] += p[2]; n += 1
    out.append({'box': box, 'mean': [v / max(n, 1) for v in s]})
print(json.dumps(out))
)PY";

struct CellMeasure
{
    // Null when the region held nothing but white.
    QRect box;
    QColor mean;
};

class PrintRunTest : public batchtest::BatchRunTest
{
protected:
    static constexpr int kDpi = 150;

    void SetUp() override
    {
        BatchRunTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LUMORA_REQUIRE_TEST_IMAGES();
        for (const char *tool : {"pdfinfo", "pdftoppm", "pdftotext", "python3", "djpeg", "identify"})
            if (!lumoratest::haveTool(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " not installed";
        ASSERT_TRUE(m_scratch.isValid());
        printrun::install();
    }
    void TearDown() override
    {
        const AssetPtr<PrintControllerAsset> controller = PrintControllerAsset::instance();
        EXPECT_TRUE(batchtest::waitUntil([&] {
            TMMangler::instance().processTasks(ResourceManager::gui(), 20);
            return !controller->isActive();
        }));
        const QList<RegisteredQueue *> listed = globals->getPrintList();
        for (RegisteredQueue *registered : listed) {
            globals->removePrintQueue(registered);
            if (auto *queue = dynamic_cast<PrintQueue *>(registered); queue && queue->isOnHeap())
                delete queue;
        }
        PrintControllerAsset::notices() = PrintControllerAsset::Notices();
        BatchRunTest::TearDown();
    }

    // The first n corpus files as versions of the catalog.
    QList<AssetPtr<VersionAsset>> corpusVersions(int n)
    {
        QList<AssetPtr<VersionAsset>> versions;
        for (int k = 0; k < n && k < corpusFiles().size(); ++k) {
            copyInto(lumoratest::testImagesDir() + u'/' + corpusFiles()[k], corpusName(k));
            const AssetPtr<VersionAsset> version = versionOf(corpusName(k));
            if (version.isNull())
                break;
            versions << version;
        }
        return versions;
    }

    // A listed queue of Letter paper with half-inch margins at 150 dpi, laid out as a grid of
    // images (or a contact sheet), reduced to fit and never turned; on the printer named, or on
    // no printer (for files).
    PrintQueue *letterQueue(const QString &name, int rows, int cols, const QString &printerName = QString(),
                            int format = PrintQueue::NxMFormat)
    {
        auto *queue = new PrintQueue(MString(name));
        queue->setName(MString(name));
        queue->setPaperSize(QSizeF(8.5, 11.0));
        queue->setPageSize(2);
        queue->setMargins(0.5, 0.5, 0.5, 0.5);
        queue->setOrientation(QPageLayout::Portrait);
        queue->setdpi(kDpi);
        queue->setPrinterName(printerName);
        for (GridPrintFormat *grid : {static_cast<GridPrintFormat *>(queue->nxmFormat()),
                                      static_cast<GridPrintFormat *>(queue->contactFormat())}) {
            grid->m_rows = rows;
            grid->m_cols = cols;
            grid->m_insets = 10;
            grid->m_bestFit = false;
            grid->m_scaleMode = PrintCell::Reduce;
        }
        queue->changeFormat(format);
        queue->rebuildPrinter(true);
        globals->addPrintQueue(queue);
        return queue;
    }

    // The versions queued as one job, as the queue pane queues them.
    static void queueVersions(PrintQueue *queue, const QList<AssetPtr<VersionAsset>> &versions)
    {
        const int job = queue->jobId();
        queue->incrementJobId();
        if (queue->totalCount() == 0)
            queue->setPartialPages(!queue->continuousPrinting());
        for (const AssetPtr<VersionAsset> &version : versions)
            queue->queueItem(new PrintItem(version->vti().getName(), version->getID(), HID(), job));
        queue->updateDialog();
    }

    // Print, then resume: serves the GUI resource and the notices until the queue has printed
    // that many items and the controller has closed its document.
    static void printAll(PrintQueue *queue, int items)
    {
        queue->hitPrintButton();
        queue->doPause();
        const AssetPtr<PrintControllerAsset> controller = PrintControllerAsset::instance();
        EXPECT_TRUE(batchtest::waitUntil([&] {
            TMMangler::instance().processTasks(ResourceManager::gui(), 20);
            return queue->completedCount() >= items && !controller->isActive() && !controller->painting();
        })) << "completed " << queue->completedCount() << " of " << items;
    }

    // Print, then resume, until the user is warned; the warnings.
    static QStringList printUntilWarned(PrintQueue *queue, lumoratest::ScriptedPrompter &prompter)
    {
        queue->hitPrintButton();
        queue->doPause();
        const AssetPtr<PrintControllerAsset> controller = PrintControllerAsset::instance();
        EXPECT_TRUE(batchtest::waitUntil([&] {
            TMMangler::instance().processTasks(ResourceManager::gui(), 20);
            return !prompter.warnings().isEmpty() && !controller->isActive();
        }));
        return prompter.warnings();
    }

    static QString pdfInfo(const QString &file)
    {
        return QString::fromUtf8(lumoratest::spawnTool(QStringLiteral("pdfinfo"), {file}).out);
    }
    static QString infoField(const QString &info, const QString &field)
    {
        const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(field), QRegularExpression::MultilineOption);
        return line.match(info).captured(1).trimmed();
    }

    // identify's size of a file: what a version of it develops to, turned by nothing.
    static QSize imageSize(const QString &file)
    {
        const lumoratest::ToolResult result =
                lumoratest::spawnTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), file});
        const QStringList parts = QString::fromLatin1(result.out).split(u' ');
        return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
    }

    // Where the page's image of that index lies on the paper at 150 dpi: the margin, the cell's
    // millimetres at 150 / 25.4 pixels each (truncated), and the image reduced into it, centred.
    // With turned, the image lies across the cell a quarter turn from how it stands.
    QRect expectedImageRect(PrintQueue *queue, int image, const AssetPtr<VersionAsset> &version, int dpi = kDpi,
                            bool turned = false) const
    {
        const int margin = dpi / 2;
        QSize size = imageSize(version->imageMaster()->filePathName().qstring());
        if (turned)
            size.transpose();
        for (const PrintCell &cell : queue->layout()->cells()) {
            if (cell.m_isCaption || cell.m_image != image)
                continue;
            const double f = dpi / 25.4;
            const QRect pixels(int(cell.m_rect.x() * f), int(cell.m_rect.y() * f), int(cell.m_rect.width() * f),
                               int(cell.m_rect.height() * f));
            const double scale = std::min(double(pixels.width()) / size.width(), double(pixels.height()) / size.height());
            const double w = size.width() * scale;
            const double h = size.height() * scale;
            return QRect(margin + pixels.x() + int(std::lround((pixels.width() - w) / 2)),
                         margin + pixels.y() + int(std::lround((pixels.height() - h) / 2)), int(std::lround(w)),
                         int(std::lround(h)));
        }
        return QRect();
    }

    QList<CellMeasure> measure(const QString &ppm, const QList<QRect> &regions)
    {
        QJsonArray list;
        for (const QRect &r : regions)
            list.append(QJsonArray{r.x(), r.y(), r.width(), r.height()});
        const QString script = m_scratch.filePath(QStringLiteral("measure.py"));
        const QString json = m_scratch.filePath(QStringLiteral("regions.json"));
        lumoratest::writeBytes(script, QByteArray(kMeasureScript));
        lumoratest::writeBytes(json, QJsonDocument(list).toJson());
        const lumoratest::ToolResult ran = lumoratest::spawnTool(QStringLiteral("python3"), {script, ppm, json});
        EXPECT_EQ(ran.exitCode, 0) << ran.err.toStdString();
        QList<CellMeasure> measured;
        for (const QJsonValue &value : QJsonDocument::fromJson(ran.out).array()) {
            const QJsonObject o = value.toObject();
            CellMeasure m;
            if (o.value("box").isArray()) {
                const QJsonArray b = o.value("box").toArray();
                const QJsonArray c = o.value("mean").toArray();
                m.box = QRect(b[0].toInt(), b[1].toInt(), b[2].toInt(), b[3].toInt());
                m.mean = QColor::fromRgbF(float(c[0].toDouble() / 255), float(c[1].toDouble() / 255), float(c[2].toDouble() / 255));
            }
            measured << m;
        }
        return measured;
    }

    // One page of the PDF at 150 dpi as a PPM picture, also kept to look at as a PNG in the
    // screenshots folder; the PPM's path.
    QString renderPage(const QString &pdf, int page)
    {
        const QString prefix = m_scratch.filePath(QStringLiteral("page"));
        const QString number = QString::number(page);
        const lumoratest::ToolResult ran = lumoratest::spawnTool(
                QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-f"), number, QStringLiteral("-l"),
                                             number, QStringLiteral("-singlefile"), pdf, prefix});
        EXPECT_EQ(ran.exitCode, 0) << ran.err.toStdString();
        QDir().mkpath(lumoratest::screenshotFolder());
        QImage(prefix + QStringLiteral(".ppm"))
                .save(lumoratest::screenshotFolder() + QStringLiteral("/print-%1-page%2.png").arg(QFileInfo(pdf).completeBaseName()).arg(page));
        return prefix + QStringLiteral(".ppm");
    }
    // One page of the PDF at 150 dpi, measured in the regions.
    QList<CellMeasure> measurePage(const QString &pdf, int page, const QList<QRect> &regions)
    {
        return measure(renderPage(pdf, page), regions);
    }

    // The mean colour of a batch JPEG export of the version, fitted into that size in sRGB.
    QColor batchMean(const AssetPtr<VersionAsset> &version, const QSize &size)
    {
        const QString folder = m_scratch.filePath(QStringLiteral("export"));
        const QString stem = QStringLiteral("v%1").arg(version->getID().id());
        BatchItem *item = newItem(version, folder);
        auto *jpeg = addOutput<FileOutputFormat>(item, stem);
        jpeg->m_newScaleMode = 1;
        jpeg->m_size = size;
        jpeg->m_quality = 95;
        jpeg->m_allowOverwrite = true;
        jpeg->m_outputProfilePath = MString(colourtest::shippedProfile(QStringLiteral("srgb.icm")));
        batchtest::ReportRecorder reports;
        EXPECT_EQ(run(item, reports), 0);
        const QString ppm = folder + u'/' + stem + QStringLiteral(".ppm");
        lumoratest::spawnTool(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), QStringLiteral("-outfile"), ppm,
                                                        folder + u'/' + stem + QStringLiteral(".jpg")});
        const QList<CellMeasure> measured = measure(ppm, {});
        return measured.isEmpty() ? QColor() : measured.first().mean;
    }

    // One page: each of its versions' images where it belongs, every other cell white, and with
    // compareBatch each image's mean colour within 6 of 255 of a batch export of it.
    void checkPage(const QString &pdf, int page, PrintQueue *queue, const QList<AssetPtr<VersionAsset>> &onPage,
                   bool compareBatch = true)
    {
        QList<QRect> regions;
        const int perPage = queue->imagesPerPage();
        for (int k = 0; k < perPage; ++k)
            regions << expectedImageRect(queue, k, onPage.value(k, onPage.first()));
        const QList<CellMeasure> measured = measurePage(pdf, page, regions);
        ASSERT_EQ(measured.size(), perPage);
        for (int k = 0; k < perPage; ++k) {
            SCOPED_TRACE(k);
            if (k >= onPage.size()) {
                EXPECT_TRUE(measured[k].box.isNull()) << "cell " << k << " is not white";
                continue;
            }
            const QRect expected = regions[k];
            const QRect box = measured[k].box;
            EXPECT_LE(std::abs(box.left() - expected.left()), 2) << box.left() << " vs " << expected.left();
            EXPECT_LE(std::abs(box.top() - expected.top()), 2) << box.top() << " vs " << expected.top();
            EXPECT_LE(std::abs(box.right() - expected.right()), 2) << box.right() << " vs " << expected.right();
            EXPECT_LE(std::abs(box.bottom() - expected.bottom()), 2) << box.bottom() << " vs " << expected.bottom();
            if (!compareBatch)
                continue;
            const QColor reference = batchMean(onPage[k], expected.size());
            const QColor printed = measured[k].mean;
            for (const auto &[p, r] : {std::pair{printed.redF(), reference.redF()}, std::pair{printed.greenF(), reference.greenF()},
                                       std::pair{printed.blueF(), reference.blueF()}})
                EXPECT_NEAR(p * 255, r * 255, 6.0);
        }
    }
    void checkPages(const QString &pdf, PrintQueue *queue, const QList<AssetPtr<VersionAsset>> &versions, int pages)
    {
        const int perPage = queue->imagesPerPage();
        for (int page = 0; page < pages; ++page) {
            SCOPED_TRACE(page + 1);
            checkPage(pdf, page + 1, queue, versions.mid(page * perPage, perPage));
        }
    }

    // A preset that sets the main layer's exposure, at a path below the user home or anywhere.
    static void writeExposurePreset(const QString &name, double exposure)
    {
        writeExposurePresetAt(QFileInfo(presetsHome()).absolutePath() + u'/' + name + QStringLiteral(".xmp"), exposure);
    }
    static void writeExposurePresetAt(const QString &path, double exposure)
    {
        batchtest::writeSettingsPreset(path, [exposure](OptionList &list) { list.setDouble(QStringLiteral("exposureval"), 0, exposure); });
    }

    QTemporaryDir m_scratch;
};

} // namespace printtest
