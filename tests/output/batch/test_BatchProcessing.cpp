// Processing of batch items: the scale, post-stack and viewer-argument rules as tables, then
// items written for real on a temporary catalog (pattern files and corpus files) and read back
// with identify, tiffinfo and exiftool.

#include "BatchProcessingSupport.h"

#include "ChartPatches.h"
#include "FullDisk.h"
#include "ICCManager.h"
#include "ICCProfile.h"
#include "LockedFolder.h"
#include "MessageCapture.h"
#include "OutputTestSupport.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "PresetsHome.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestSupport.h"
#include "TileStack.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <lcms2.h>

namespace {

using namespace batchtest;

TEST(BatchProcessingRules, OutputScale)
{
    const struct {
        int mode;
        QSize stack, target;
        int autorotate;
        bool dontEnlarge;
        double scale;
    } cases[] = {
        {1, {4000, 3000}, {800, 600}, 0, false, 0.2},
        // An odd autorotation swaps the stack's sides before the fit.
        {1, {4000, 3000}, {800, 600}, 1, false, 0.15},
        {1, {4000, 3000}, {800, 600}, 2, false, 0.2},
        // Long side to the first limit, short side to the second, however the picture stands
        // and whatever the rotation.
        {2, {4000, 3000}, {800, 600}, 0, false, 0.2},
        {2, {3000, 4000}, {800, 600}, 0, false, 0.2},
        {2, {3000, 4000}, {800, 600}, 1, false, 0.2},
        {2, {4000, 3000}, {800, 300}, 0, false, 0.1},
        {2, {3000, 4000}, {800, 300}, 0, false, 0.1},
        {2, {600, 400}, {600, 400}, 0, false, 1.0},
        {2, {400, 600}, {600, 400}, 0, false, 1.0},
        {2, {400, 600}, {0, 200}, 0, false, 0.5},
        {1, {400, 300}, {800, 600}, 0, true, 1.0},
        {1, {400, 300}, {800, 600}, 0, false, 2.0},
        {2, {400, 300}, {800, 600}, 0, true, 1.0},
        {0, {4000, 3000}, {800, 600}, 0, false, 1.0},
        // A side of 0 or less sets no limit; with neither, nothing is scaled.
        {1, {4000, 3000}, {0, 600}, 0, false, 0.2},
        {1, {4000, 3000}, {800, -1}, 0, false, 0.2},
        {1, {4000, 3000}, {-1, -1}, 0, false, 1.0},
        {2, {4000, 3000}, {0, 0}, 0, false, 1.0},
        // An empty stack is not divided by.
        {1, {0, 0}, {800, 600}, 0, false, 1.0},
        {2, {4000, 0}, {800, 600}, 0, false, 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", stack " << c.stack.width() << "x" << c.stack.height()
                                        << ", target " << c.target.width() << "x" << c.target.height() << ", rotation "
                                        << c.autorotate << (c.dontEnlarge ? ", don't enlarge" : ""));
        EXPECT_NEAR(BatchAsset::outputScale(c.mode, c.stack, c.target, c.autorotate, c.dontEnlarge), c.scale, 1e-12);
    }
}

TEST(BatchProcessingRules, PostStackOnlyWhenNeeded)
{
    FileOutputFormat plain;
    EXPECT_FALSE(BatchAsset::needsPostStack(1.0, plain));
    EXPECT_TRUE(BatchAsset::needsPostStack(0.5, plain));
    FileOutputFormat profiled;
    profiled.m_outputProfilePath = MString(QStringLiteral("srgb.icm"));
    EXPECT_TRUE(BatchAsset::needsPostStack(1.0, profiled));
    FileOutputFormat sharpened;
    sharpened.m_outputSharpOn = true;
    EXPECT_TRUE(BatchAsset::needsPostStack(1.0, sharpened));
}

TEST(BatchProcessingRules, ViewerArguments)
{
    const QString file = QStringLiteral("/out/a b.jpg");
    const struct {
        const char *pattern;
        QStringList arguments;
    } cases[] = {
        {"%1", {"/out/a b.jpg"}},
        {"-f %1 --fit", {"-f", "/out/a b.jpg", "--fit"}},
        {"--open=%1", {"--open=/out/a b.jpg"}},
        {"\"%1\"", {"/out/a b.jpg"}},
        {"\"two words\" %1", {"two words", "/out/a b.jpg"}},
        {"", {}},
        {"--new-window", {"--new-window"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BatchAsset::viewerArguments(QString::fromLatin1(c.pattern), file), c.arguments) << c.pattern;
    // A name holding a marker or shell characters stays one argument as it is.
    EXPECT_EQ(BatchAsset::viewerArguments(QStringLiteral("%1"), QStringLiteral("/out/$(rm -rf) %1;.jpg")),
              QStringList{QStringLiteral("/out/$(rm -rf) %1;.jpg")});
}

// identify's "W H" of a file.
QSize identified(const QString &path)
{
    const lumoratest::ToolResult result = lumoratest::spawnTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), path});
    const QStringList parts = QString::fromLatin1(result.out).split(u' ');
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

QJsonObject exifOf(const QString &path)
{
    const QByteArray json = lumoratest::spawnTool(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-G"), path}).out;
    return QJsonDocument::fromJson(json).array().at(0).toObject();
}

QString profileDescription(const QString &profile)
{
    return exifOf(profile).value(QStringLiteral("ICC_Profile:ProfileDescription")).toString();
}

bool haveTools()
{
    for (const char *tool : {"identify", "tiffinfo", "exiftool", "djpeg"})
        if (!lumoratest::haveTool(QString::fromLatin1(tool)))
            return false;
    return true;
}

class BatchProcessingTest : public BatchRunTest
{
protected:
    void SetUp() override
    {
        BatchRunTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!haveTools())
            GTEST_SKIP() << "identify, tiffinfo, exiftool or djpeg not installed";
    }
    QString out() const { return pathOf(QStringLiteral("out")); }

    // A preset below the presets folder that sets the main layer's int options.
    void writePreset(const QString &name, const std::vector<std::pair<QString, int>> &options)
    {
        writeSettingsPreset(QFileInfo(presetsHome()).absolutePath() + u'/' + name + QStringLiteral(".xmp"), [&](OptionList &list) {
            for (const auto &[option, value] : options)
                list.setInt(option, 0, value);
        });
    }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
};

// Two files in list order; the second output asset is made only after the first file is
// written, so when the last output says it is almost done the first file is in place. Almost
// done and done are each told once.
TEST_F(BatchProcessingTest, OutputsInOrderAlmostDoneOnce)
{
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("shot.tif"), 120, 80);
    BatchItem *item = newItem(version, out());
    addOutput<FileOutputFormat>(item, QStringLiteral("first"));
    addOutput<FileOutputFormat>(item, QStringLiteral("second"), OutputFormat::Tiff16)->m_tiffDpi = 240;
    ReportRecorder reports;
    bool firstWasThere = false;
    reports.onAlmostDone = [&] { firstWasThere = QFileInfo::exists(out() + QStringLiteral("/first.jpg")); };

    ASSERT_EQ(run(item, reports), 0);
    EXPECT_EQ(reports.almostDone.load(), 1);
    EXPECT_EQ(reports.done.load(), 1);
    EXPECT_TRUE(firstWasThere);
    EXPECT_EQ(filesIn(out()), (QStringList{"first.jpg", "second.tif"}));
    EXPECT_EQ(identified(out() + QStringLiteral("/first.jpg")), QSize(120, 80));
    EXPECT_EQ(item->m_outputs[0]->m_lastFilename.qstring(), out() + QStringLiteral("/first.jpg"));
    const QString info = QString::fromLatin1(lumoratest::spawnTool(QStringLiteral("tiffinfo"), {out() + QStringLiteral("/second.tif")}).out);
    EXPECT_TRUE(info.contains(QLatin1String("Bits/Sample: 16"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QLatin1String("Resolution: 240, 240"))) << info.toStdString();
    EXPECT_TRUE(lastAsset()->valid());
}

// Without overwrite a taken name moves on to a counter; with it the file is replaced.
TEST_F(BatchProcessingTest, UniqueNamesOrOverwrite)
{
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("shot.tif"), 64, 48);
    QDir().mkpath(out());
    writeFile(out() + QStringLiteral("/shot.jpg"), "taken");
    BatchItem *unique = newItem(version, out());
    addOutput<FileOutputFormat>(unique, QStringLiteral("shot"));
    ReportRecorder reports;
    ASSERT_EQ(run(unique, reports), 0);
    EXPECT_EQ(filesIn(out()), (QStringList{"shot.jpg", "shot_1.jpg"}));
    QFile kept(out() + QStringLiteral("/shot.jpg"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("taken"));
    kept.close();

    BatchItem *replacing = newItem(version, out());
    addOutput<FileOutputFormat>(replacing, QStringLiteral("shot"))->m_allowOverwrite = true;
    ASSERT_EQ(run(replacing, reports), 0);
    EXPECT_EQ(filesIn(out()), (QStringList{"shot.jpg", "shot_1.jpg"}));
    EXPECT_EQ(identified(out() + QStringLiteral("/shot.jpg")), QSize(64, 48));
}

// PNG and metadata exports are not written: the item's other outputs are, and the item ends
// with an error and a log line each.
TEST_F(BatchProcessingTest, UnsupportedOutputsFailTheItemAfterTheOthers)
{
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("shot.tif"), 64, 48);
    BatchItem *item = newItem(version, out());
    addOutput<FileOutputFormat>(item, QStringLiteral("picture"), OutputFormat::Png16);
    addOutput<ExifOutputFormat>(item, QStringLiteral("meta"));
    addOutput<FileOutputFormat>(item, QStringLiteral("beside"));
    lumoratest::MessageCapture log;
    ReportRecorder reports;
    EXPECT_EQ(run(item, reports), 1);
    EXPECT_EQ(filesIn(out()), QStringList{"beside.jpg"});
    EXPECT_TRUE(log.contains(QStringLiteral("PNG output is not supported")));
    EXPECT_TRUE(log.contains(QStringLiteral("Metadata export is not supported")));
    EXPECT_TRUE(item->m_failed);
    EXPECT_EQ(reports.done.load(), 1);
    EXPECT_FALSE(lastAsset()->valid());
}

// A preview its version's writer could not store (here the version is in no catalog folder, so
// the writer has nowhere to put the preview file and writes nothing) fails its item, so that
// the queue of previews keeps its row for the next start; the version stays to be written.
TEST_F(BatchProcessingTest, APreviewItsWriterDidNotStoreFailsTheItem)
{
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("shot.tif"), 64, 48);
    BatchItem *item = newItem(version, out());
    addOutput<FileOutputFormat>(item, QStringLiteral("preview"), OutputFormat::Preview);
    lumoratest::MessageCapture log;
    ReportRecorder reports;
    EXPECT_EQ(run(item, reports), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("VersionWriterAsset: no folder for")));
    EXPECT_TRUE(item->m_failed);
    EXPECT_TRUE(version->getDirty());
    EXPECT_EQ(reports.done.load(), 1);
    EXPECT_FALSE(lastAsset()->valid());
}

// Every readable preset of an output is merged, in order, for that output alone; a missing one
// is passed over silently, a damaged one logged. The catalog's rows do not change.
TEST_F(BatchProcessingTest, PresetsForOneOutput)
{
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("shot.tif"), 120, 80);
    writePreset(QStringLiteral("Presets/Turn"), {{QStringLiteral("autorotate"), 3}});
    writePreset(QStringLiteral("Presets/Back"), {{QStringLiteral("autorotate"), 1}});
    writeFile(QFileInfo(presetsHome()).absolutePath() + QStringLiteral("/Presets/Damaged.xmp"), "<x:xmpmeta><rdf:RDF");
    const QString rowsBefore = storedRows(version);

    BatchItem *item = newItem(version, out());
    auto *turned = addOutput<FileOutputFormat>(item, QStringLiteral("turned"));
    turned->m_presets = QStringList{"Presets/Gone", "Presets/Damaged", "Presets/Back", "Presets/Turn"};
    addOutput<FileOutputFormat>(item, QStringLiteral("plain"));
    lumoratest::MessageCapture log;
    ReportRecorder reports;
    ASSERT_EQ(run(item, reports), 0);
    // Turn came last: a quarter turn, then the next output is back on the version's settings.
    EXPECT_EQ(identified(out() + QStringLiteral("/turned.jpg")), QSize(80, 120));
    EXPECT_EQ(identified(out() + QStringLiteral("/plain.jpg")), QSize(120, 80));
    bool damagedLogged = false;
    for (const QString &line : log.lines())
        damagedLogged = damagedLogged || line.startsWith(QLatin1String("XMP Error "));
    EXPECT_TRUE(damagedLogged);
    EXPECT_FALSE(log.contains(QStringLiteral("Can't find preset: ") + QFileInfo(presetsHome()).absolutePath()
                              + QStringLiteral("/Presets/Gone.xmp")));
    EXPECT_EQ(storedRows(version), rowsBefore);
}

// A scaled output in an output profile renders through a post stack of its own. Long and short
// side fit landscape and portrait pictures alike: 150 x 100 and 100 x 150 into long 60 and short
// 40 are 60 x 40 and 40 x 60 (not 27 x 40).
TEST_F(BatchProcessingTest, ScaledThroughThePostStack)
{
    const struct {
        const char *name;
        QSize picture, target, written;
    } cases[] = {
        {"landscape", {150, 100}, {60, 40}, {60, 40}},
        {"portrait", {100, 150}, {60, 40}, {40, 60}},
        {"square box", {120, 80}, {60, 60}, {60, 40}},
        {"portrait, short side only", {80, 120}, {0, 40}, {40, 60}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name).replace(u' ', u'_').remove(u',');
        const AssetPtr<VersionAsset> version = tiffVersion(name + QStringLiteral(".tif"), c.picture.width(), c.picture.height());
        BatchItem *item = newItem(version, out());
        auto *small = addOutput<FileOutputFormat>(item, name);
        small->m_newScaleMode = 2;
        small->m_size = c.target;
        small->m_outputProfilePath = MString(colourtest::shippedProfile(QStringLiteral("srgb.icm")));
        ReportRecorder reports;
        ASSERT_EQ(run(item, reports), 0);
        EXPECT_EQ(identified(out() + u'/' + name + QStringLiteral(".jpg")), c.written);
    }
}

// With overwrite allowed an output replaces what is at its name, but never the original it is
// made from (its own folder and name: a relative destination, "[oname]", a JPEG of a .jpg or a
// TIFF of a .tif master): that output fails with its reason and the original keeps its bytes.
TEST_F(BatchProcessingTest, AnOutputNeverReplacesItsOriginal)
{
    const AssetPtr<VersionAsset> jpeg = jpegVersion(QStringLiteral("shot.jpg"), 64, 48);
    const AssetPtr<VersionAsset> tiff = tiffVersion(QStringLiteral("scan.tif"), 64, 48);
    ASSERT_FALSE(jpeg.isNull());
    ASSERT_FALSE(tiff.isNull());
    QDir().mkpath(out());
    writeFile(out() + QStringLiteral("/stranger.jpg"), "a stranger's bytes");
    const struct {
        const char *what;
        bool ownFolder;
        const char *master;
        int format;
        QStringList names; // one output each, all with overwrite
        int error;
        QStringList written; // in the output folder
    } cases[] = {
        {"a JPEG over its .jpg original", true, "shot.jpg", OutputFormat::Jpeg, {"[oname]"}, 1, {}},
        {"a TIFF over its .tif original", true, "scan.tif", OutputFormat::Tiff8, {"[oname]"}, 1, {}},
        {"a stranger's file", false, "shot.jpg", OutputFormat::Jpeg, {"stranger"}, 0, {"stranger.jpg"}},
        {"another output of the run", false, "shot.jpg", OutputFormat::Jpeg, {"twice", "twice"}, 0, {"stranger.jpg", "twice.jpg"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString master = pathOf(QString::fromLatin1(c.master));
        const QByteArray before = lumoratest::sha256Of(master);
        const QStringList folderBefore = filesIn(folder());
        BatchItem *item = newItem(QLatin1String(c.master) == QLatin1String("shot.jpg") ? jpeg : tiff, c.ownFolder ? QString() : out());
        item->m_relativeDst = c.ownFolder;
        for (const QString &name : c.names)
            addOutput<FileOutputFormat>(item, name, c.format)->m_allowOverwrite = true;
        ReportRecorder reports;
        EXPECT_EQ(run(item, reports), c.error);
        EXPECT_EQ(lumoratest::sha256Of(master), before);
        EXPECT_EQ(filesIn(folder()), folderBefore) << "a file was left beside the original";
        if (c.error != 0) {
            EXPECT_TRUE(lastAsset()->failure().startsWith(master + QStringLiteral(": the output would replace its original")))
                << lastAsset()->failure().toStdString();
        } else {
            EXPECT_TRUE(lastAsset()->failure().isEmpty());
            EXPECT_EQ(filesIn(out()), c.written);
            EXPECT_EQ(identified(out() + u'/' + c.written.last()), QSize(64, 48));
        }
    }
}

// A gallery image, JPEG or TIFF, is read back as what it was written as: its thumbnail and
// preview keep its aspect ratio inside their boxes, "htmls" is made and the page writer is asked
// once per image.
TEST_F(BatchProcessingTest, GalleryImagesGetThumbnailAndPreview)
{
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("shot.tif"), 300, 200);
    std::atomic<int> pages{0};
    QStringList named;
    BatchAsset::setGalleryWriter([&](GalleryOutputFormat &gallery, const AssetPtr<VersionAsset> &, QString &) {
        ++pages;
        named << gallery.m_currentFileName.qstring();
        return true;
    });
    BatchItem *item = newItem(version, out());
    for (int format : {int(OutputFormat::Jpeg), int(OutputFormat::Tiff8)}) {
        auto *gallery = addOutput<GalleryOutputFormat>(item, QStringLiteral("web"), format);
        gallery->m_subDir = MString(QStringLiteral("gallery"));
        gallery->m_size = QSize(150, 150);
        gallery->m_thumbSize = QSize(60, 60);
        gallery->m_previewSize = QSize(120, 100);
    }
    ReportRecorder reports;
    const int error = run(item, reports);
    BatchAsset::setGalleryWriter({});
    ASSERT_EQ(error, 0);
    const QString gallery = out() + QStringLiteral("/gallery");
    EXPECT_EQ(identified(gallery + QStringLiteral("/web.jpg")), QSize(150, 100));
    EXPECT_EQ(identified(gallery + QStringLiteral("/web.tif")), QSize(150, 100));
    for (const char *name : {"web.jpg", "web.tif"}) {
        EXPECT_EQ(identified(gallery + QStringLiteral("/thumbs/thumb_") + QLatin1String(name)), QSize(60, 40)) << name;
        EXPECT_EQ(identified(gallery + QStringLiteral("/previews/preview_") + QLatin1String(name)), QSize(120, 80)) << name;
    }
    EXPECT_TRUE(QFileInfo(gallery + QStringLiteral("/htmls")).isDir());
    EXPECT_EQ(pages.load(), 2);
    EXPECT_EQ(named, (QStringList{"web.jpg", "web.tif"}));
}

// A batch asset that counts how many of its kind are alive.
class CountedBatch : public BatchAsset
{
public:
    explicit CountedBatch(BatchItem *item) : BatchAsset(item, BaseAssetPtr()) { ++alive; }
    ~CountedBatch() override { --alive; }
    static inline std::atomic<int> alive{0};
};

// Items whose files cannot be written, through the program's controller: a full disk, a
// destination that cannot be written and a folder below a plain file, for JPEG and 16-bit TIFF
// outputs alike. Every item ends with its error, the queue empties (so quitting has nothing to
// ask about), no batch asset stays alive, nothing is left in the destination, and the
// completion's details name each file with the system's reason.
TEST_F(BatchProcessingTest, UnwritableDestinationsEndEveryItem)
{
    QList<AssetPtr<VersionAsset>> versions;
    for (const char *name : {"one.tif", "two.tif"}) {
        versions << tiffVersion(QString::fromLatin1(name), 320, 200);
        ASSERT_FALSE(versions.last().isNull());
    }
    lumoratest::FullDisk disk(256);
    const QString locked = pathOf(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    lumoratest::LockedFolder lock(locked);
    const QString plain = pathOf(QStringLiteral("plain"));
    writeFile(plain, "a file, not a folder");
    const auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    const struct {
        const char *what;
        QString folder;
        bool usable;
        QString reason;
    } destinations[] = {
        {"a full disk", disk.path(), disk.mounted(), reason(ENOSPC)},
        {"a folder that cannot be written", locked, lock.locked(), reason(::geteuid() == 0 ? EPERM : EACCES)},
        {"a folder below a plain file", plain + QStringLiteral("/below"), true, reason(ENOTDIR)},
    };
    if (!disk.mounted())
        std::printf("no small file system can be mounted here (needs root): the full disk is left out\n");
    if (disk.mounted())
        disk.fill();

    lumoratest::ScriptedPrompter prompter;
    std::mutex messagesMutex;
    QStringList messages;
    CatalogHooks::setTransientMessage([&](const QString &text, double, bool errors) {
        std::lock_guard<std::mutex> guard(messagesMutex);
        messages << text + (errors ? QStringLiteral(" [errors]") : QString());
    });
    AssetPtr<BatchControllerAsset> controller(new BatchControllerAsset(2));
    controller->setBatchMaker([](BatchItem *item) { return AssetPtr<BatchAsset>(new CountedBatch(item)); });
    BatchControllerAsset *raw = controller.get();
    WorkieHub::setQueueWake([raw] { raw->queueChanged(); });
    auto *queue = new BatchQueue(MString(QStringLiteral("Failing")));
    globals->addBatchQueue(queue);

    for (const auto &d : destinations) {
        if (!d.usable)
            continue;
        for (int format : {int(OutputFormat::Jpeg), int(OutputFormat::Tiff16)}) {
            SCOPED_TRACE(testing::Message() << d.what << (format == OutputFormat::Jpeg ? ", JPEG" : ", TIFF"));
            const QStringList before = disk.mounted() && d.folder == disk.path() ? disk.entries() : filesIn(d.folder);
            const int detailsBefore = int(prompter.detailedWarnings().size());
            queue->setPaused(true);
            for (const AssetPtr<VersionAsset> &version : std::as_const(versions)) {
                auto *item = new BatchItem;
                item->m_versionId = version->getID();
                item->m_dstDir = MString(d.folder);
                item->m_queueName = MString(QStringLiteral("Failing"));
                item->m_queue = queue;
                auto *file = new FileOutputFormat;
                file->m_rename = MString(QStringLiteral("[oname]_out"));
                file->m_fileFormat = format;
                item->m_outputs << file;
                queue->queueItem(item);
            }
            queue->setPaused(false);
            controller->queueChanged();
            ASSERT_TRUE(waitUntil([&] {
                return queue->totalCount() + queue->activeCount() == 0 && !controller->isActive() && CountedBatch::alive == 0
                       && int(prompter.detailedWarnings().size()) > detailsBefore;
            })) << "still active: " << queue->activeCount() << ", batch assets alive: " << CountedBatch::alive.load();
            EXPECT_EQ(queue->activeCount(), 0);
            EXPECT_EQ(d.folder == disk.path() ? disk.entries() : filesIn(d.folder), before);
            const QString details = prompter.detailedWarnings().constLast();
            EXPECT_TRUE(details.contains(QStringLiteral(" (2 Errors)"))) << details.toStdString();
            const QString extension = format == OutputFormat::Jpeg ? QStringLiteral(".jpg") : QStringLiteral(".tif");
            for (const char *stem : {"one", "two"}) {
                const QString line = d.folder + u'/' + QLatin1String(stem) + QStringLiteral("_out") + extension + QStringLiteral(": ") + d.reason;
                EXPECT_TRUE(details.split(u'\n').contains(line)) << line.toStdString() << "\nin\n" << details.toStdString();
            }
            std::lock_guard<std::mutex> guard(messagesMutex);
            ASSERT_FALSE(messages.isEmpty());
            EXPECT_TRUE(messages.constLast().endsWith(QStringLiteral(" (2 Errors) [errors]"))) << messages.constLast().toStdString();
        }
    }
    WorkieHub::setQueueWake({});
    CatalogHooks::setTransientMessage({});
    globals->removeBatchQueue(queue);
    delete queue;
    releaseLast(controller);
}

// Corpus files written as a scaled sRGB JPEG and a full-size 16-bit TIFF in another profile
// without EXIF: sizes, depth and resolution, the embedded profile, the flags.
class BatchCorpusTest : public BatchProcessingTest
{
protected:
    void SetUp() override
    {
        BatchProcessingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LUMORA_REQUIRE_TEST_IMAGES();
    }
};

TEST_F(BatchCorpusTest, JpegAndTiffOfCameraFiles)
{
    const QString srgb = colourtest::shippedProfile(QStringLiteral("srgb.icm"));
    const QString adobe = colourtest::shippedProfile(QStringLiteral("Adobe.icm"));
    ASSERT_TRUE(QFileInfo::exists(srgb) && QFileInfo::exists(adobe));
    const QString images = lumoratest::testImagesDir();
    const QStringList corpus = {images + QStringLiteral("/jpeg/camera/Canon_PowerShot_S40_IMG_0108.JPG"),
                                images + QStringLiteral("/tiff/Olympus_D450Z_P3110005.TIF"),
                                images + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng")};
    for (const QString &source : corpus) {
        SCOPED_TRACE(source.toStdString());
        const QString name = QFileInfo(source).fileName();
        copyInto(source, name);
        const AssetPtr<VersionAsset> version = versionOf(name);
        ASSERT_FALSE(version.isNull());
        const QString rowsBefore = storedRows(version);
        const QString folder = out() + u'/' + QFileInfo(source).completeBaseName();
        BatchItem *item = newItem(version, folder);
        auto *jpeg = addOutput<FileOutputFormat>(item, QStringLiteral("small"));
        jpeg->m_newScaleMode = 1;
        jpeg->m_size = QSize(640, 640);
        jpeg->m_quality = 90;
        jpeg->m_outputProfilePath = MString(srgb);
        auto *tiff = addOutput<FileOutputFormat>(item, QStringLiteral("full"), OutputFormat::Tiff16);
        tiff->m_outputProfilePath = MString(adobe);
        tiff->m_tiffDpi = 300;
        tiff->m_embedExif = false;
        ReportRecorder reports;
        ASSERT_EQ(run(item, reports), 0);

        QSize full = lastAsset()->tileStack()->size();
        const QSize small = identified(folder + QStringLiteral("/small.jpg"));
        const QSize written = identified(folder + QStringLiteral("/full.tif"));
        // The picture stands as the camera held it, in both files alike.
        if (written != full)
            full.transpose();
        EXPECT_EQ(written, full);
        const double scale = std::min(640.0 / full.width(), 640.0 / full.height());
        EXPECT_NEAR(small.width(), full.width() * scale, 1.0);
        EXPECT_NEAR(small.height(), full.height() * scale, 1.0);
        EXPECT_EQ(std::max(small.width(), small.height()), 640);

        const QString info = QString::fromLatin1(lumoratest::spawnTool(QStringLiteral("tiffinfo"), {folder + QStringLiteral("/full.tif")}).out);
        EXPECT_TRUE(info.contains(QLatin1String("Bits/Sample: 16"))) << info.toStdString();
        EXPECT_TRUE(info.contains(QLatin1String("Resolution: 300, 300"))) << info.toStdString();
        const QJsonObject smallTags = exifOf(folder + QStringLiteral("/small.jpg"));
        const QJsonObject fullTags = exifOf(folder + QStringLiteral("/full.tif"));
        EXPECT_EQ(smallTags.value(QStringLiteral("ICC_Profile:ProfileDescription")).toString(), profileDescription(srgb));
        EXPECT_EQ(fullTags.value(QStringLiteral("ICC_Profile:ProfileDescription")).toString(), profileDescription(adobe));
        EXPECT_TRUE(smallTags.contains(QStringLiteral("EXIF:Model")));
        EXPECT_FALSE(fullTags.contains(QStringLiteral("EXIF:ExposureTime")));
        EXPECT_TRUE(lumoratest::spawnTool(QStringLiteral("djpeg"), {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), folder + QStringLiteral("/small.jpg")}).exitCode == 0);
        EXPECT_EQ(storedRows(version), rowsBefore);
    }
}

// The corpus DNG looks alike on every road out: its develop as the viewer shows it (the mip-0
// stack's monitor RGB), the thumbnail (mip 2) and the preview (mip 1) that the version's writer
// stores in working space 0, taken to sRGB by Little CMS, and a batch JPEG in sRGB: the mean of
// each chart patch within 2 levels of the develop's in every channel. A DNG's matrix profile is
// made in memory, and no road looks for it as a file.
TEST_F(BatchCorpusTest, TheCorpusDngLooksAlikeOnEveryRoadOut)
{
    for (const char *tool : {"djpeg", "sqlite3"})
        if (!lumoratest::haveTool(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " not found";
    const QString srgb = colourtest::shippedProfile(QStringLiteral("srgb.icm"));
    const QString space0 = colourtest::shippedProfile(ICCManager::workingSpace(0).qstring());
    ASSERT_TRUE(QFileInfo::exists(srgb) && QFileInfo::exists(space0));
    MString monitorName;
    const QSharedPointer<ICCProfile> monitor = ICCManager::instance()->getMonitorProfile(monitorName, 0);
    ASSERT_TRUE(monitor && ICCManager::isSrgbProfile(monitor->data())) << "the tests' monitor is sRGB";
    const lumoratest::MessageCapture messages;

    copyInto(lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng"), QStringLiteral("chart.dng"));
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("chart.dng"));
    ASSERT_FALSE(version.isNull());
    makePrincipal(*version->imageMaster().get(), version->getID());
    // The develop, 8-bit monitor RGB.
    AssetPtr<outputtest::LineCapture> develop(new outputtest::LineCapture);
    develop->setImage(version->tileStack(0));
    ASSERT_EQ(waitFor(BaseAssetPtr(develop.get())), 0);
    ASSERT_EQ(develop->lines.size(), 1156u);
    const auto developed = charttest::patchMeans(
        [&](int x, int y, int c) { return double(develop->lines[std::size_t(y)][std::size_t(x) * 3 + std::size_t(c)]); }, 0);

    // The thumbnail and the preview of the version's writer.
    version->setDirty(true);
    ASSERT_EQ(waitFor(version->versionWriterAsset()), 0);
    ASSERT_TRUE(version->getThumbID().isValid());
    const QString thumbFile = pathOf(QStringLiteral("thumb.jpg"));
    lumoratest::cli(m_catalog.file("thumbs"), QStringLiteral("SELECT writefile('%1', thumb) FROM Thumb WHERE id = %2;")
                                                  .arg(thumbFile)
                                                  .arg(version->getThumbID().id()));
    QString previewFile;
    {
        const AssetPtr<PathAsset> node(folderNode());
        ASSERT_EQ(waitFor(BaseAssetPtr(node.get())), 0);
        PathReadLocker read(PathAsset::rwLock());
        previewFile = version->getPreviewFileName(node).qstring();
    }

    // A batch JPEG of the whole picture in sRGB.
    BatchItem *item = newItem(version, out());
    auto *jpeg = addOutput<FileOutputFormat>(item, QStringLiteral("chart"));
    jpeg->m_quality = 95;
    jpeg->m_outputProfilePath = MString(srgb);
    ReportRecorder reports;
    ASSERT_EQ(run(item, reports), 0);

    // Working space 0 to sRGB, 8-bit levels.
    cmsHPROFILE from = cmsOpenProfileFromFile(space0.toLocal8Bit().constData(), "r");
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    cmsHTRANSFORM toSrgb = cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    ASSERT_NE(toSrgb, nullptr);
    struct Road {
        const char *name;
        QString file;
        int mip;
        bool inSpace0;
    };
    const Road roads[] = {{"thumbnail", thumbFile, 2, true}, {"preview", previewFile, 1, true},
                          {"batch JPEG", out() + QStringLiteral("/chart.jpg"), 0, false}};
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        const rendertest::RgbImage image = rendertest::djpegDecode(road.file);
        ASSERT_EQ(image.width, 1734 >> road.mip) << road.file.toStdString();
        const auto means = charttest::patchMeans(
            [&](int x, int y, int c) {
                if (!road.inSpace0)
                    return double(image.at(x, y, c));
                const uint8_t in[3] = {uint8_t(image.at(x, y, 0)), uint8_t(image.at(x, y, 1)), uint8_t(image.at(x, y, 2))};
                double out[3];
                cmsDoTransform(toSrgb, in, out, 1);
                // Shown on an sRGB screen, colours beyond its reach are clipped as the develop's.
                return std::clamp(out[c], 0.0, 1.0) * 255.0;
            },
            road.mip);
        double worst = 0;
        for (std::size_t b = 0; b < means.size(); ++b)
            for (int c = 0; c < 3; ++c) {
                const double difference = std::abs(means[b][std::size_t(c)] - developed[b][std::size_t(c)]);
                worst = std::max(worst, difference);
                EXPECT_LE(difference, 2.0) << "patch " << b << " channel " << c;
            }
        std::cout << "[ figures  ] " << road.name << " beside the develop: largest patch difference " << worst << " levels\n";
    }
    cmsDeleteTransform(toSrgb);
    for (const QString &line : messages.lines())
        EXPECT_FALSE(line.contains(QLatin1String("cannot be used"))) << line.toStdString();
}

// A gallery output whose parts are not all written fails its item with the reason, where the
// item counted as made: the page writer answering false (an index it could not read or write),
// and a thumbnail whose folder cannot be made (a file stands at its name), named with the system's
// reason. The image is written in both cases.
TEST_F(BatchProcessingTest, AGalleryPartNotWrittenFailsTheItem)
{
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("shot.tif"), 300, 200);
    const QString gallery = out() + QStringLiteral("/gallery");
    struct Case {
        const char *name;
        bool pageWritten;
        bool thumbsBlocked;
        QString reason;
    };
    const QList<Case> cases = {
            {"page", false, false,
             QStringLiteral("the gallery page of web.jpg was not added: %1/index.html: No space left on device").arg(gallery)},
            {"thumbnail", true, true,
             QStringLiteral("the gallery thumbnail %1/thumbs/thumb_web.jpg was not written: %2")
                     .arg(gallery, QString::fromLocal8Bit(std::strerror(ENOTDIR)))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(gallery).removeRecursively();
        QDir().mkpath(gallery);
        if (c.thumbsBlocked) {
            QFile blocker(gallery + QStringLiteral("/thumbs"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        BatchAsset::setGalleryWriter([written = c.pageWritten, gallery](GalleryOutputFormat &, const AssetPtr<VersionAsset> &,
                                                                         QString &failure) {
            if (!written)
                failure = gallery + QStringLiteral("/index.html: No space left on device");
            return written;
        });
        BatchItem *item = newItem(version, out());
        auto *output = addOutput<GalleryOutputFormat>(item, QStringLiteral("web"), int(OutputFormat::Jpeg));
        output->m_subDir = MString(QStringLiteral("gallery"));
        output->m_allowOverwrite = true;
        output->m_thumbSize = QSize(60, 60);
        output->m_previewSize = QSize(120, 100);
        ReportRecorder reports;
        const int error = run(item, reports);
        BatchAsset::setGalleryWriter({});
        EXPECT_EQ(error, 1);
        EXPECT_EQ(lastAsset()->failure(), pathOf(QStringLiteral("shot.tif")) + QStringLiteral(": ") + c.reason);
        EXPECT_TRUE(QFileInfo(gallery + QStringLiteral("/web.jpg")).isFile());
    }
}

} // namespace

namespace {

// A batch item of a raw its reader refuses (the corpus's lossy DNG) fails with the reader's
// reason, where it said only "the output could not be made (error 1)".
TEST_F(BatchProcessingTest, ARefusedRawsItemNamesTheReadersReason)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    copyInto(lumoratest::testImagesDir() + QStringLiteral("/raw/ACR_lossy_Canon_EOS_6D.dng"), QStringLiteral("lossy.dng"));
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("lossy.dng"));
    ASSERT_FALSE(version.isNull());
    const lumoratest::MessageCapture quiet;
    BatchItem *item = newItem(version, out());
    addOutput<FileOutputFormat>(item, QStringLiteral("lossy"));
    ReportRecorder reports;
    EXPECT_NE(run(item, reports), 0);
    EXPECT_EQ(lastAsset()->failure(), pathOf(QStringLiteral("lossy.dng")) +
                                          QStringLiteral(": the raw file cannot be developed: a DNG with compression "
                                                         "34892 (lossy JPEG), which is not developed"));
}

// A JPEG master cut short after it was catalogued decodes with the rest of its picture grey,
// which libjpeg (as djpeg says of the file) only warns of: its output fails the item, naming the
// master, and the grey picture is not left as an output. The whole file is put out as ever.
TEST_F(BatchProcessingTest, AJpegMasterCutShortFailsItsItemNamingTheFile)
{
    const struct
    {
        const char *name;
        double kept;
    } cases[] = {{"whole.jpg", 1.0}, {"cut.jpg", 1.0 / 3.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const AssetPtr<VersionAsset> version = jpegVersion(name, 480, 360);
        ASSERT_FALSE(version.isNull());
        QFile master(pathOf(name));
        ASSERT_TRUE(master.open(QIODevice::ReadWrite));
        ASSERT_TRUE(master.resize(qint64(master.size() * c.kept)));
        master.close();
        const lumoratest::ToolResult djpeg =
            lumoratest::spawnTool(QStringLiteral("djpeg"), {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), pathOf(name)});
        const bool cut = c.kept < 1.0;
        ASSERT_EQ(djpeg.err.contains("Premature end of JPEG file"), cut) << djpeg.err.toStdString();

        const QString folder = out() + u'/' + QFileInfo(name).completeBaseName();
        BatchItem *item = newItem(version, folder);
        addOutput<FileOutputFormat>(item, QStringLiteral("put"));
        const lumoratest::MessageCapture quiet;
        ReportRecorder reports;
        const int error = run(item, reports);
        if (!cut) {
            EXPECT_EQ(error, 0);
            EXPECT_EQ(identified(folder + QStringLiteral("/put.jpg")), QSize(480, 360));
            continue;
        }
        EXPECT_NE(error, 0);
        EXPECT_TRUE(item->m_failed);
        EXPECT_EQ(lastAsset()->failure(), pathOf(name) + QStringLiteral(": the JPEG file is cut short (its picture ends "
                                                                         "early): ") +
                                              folder + QStringLiteral("/put.jpg was not kept"));
        EXPECT_EQ(filesIn(folder), QStringList());
    }
}

} // namespace
