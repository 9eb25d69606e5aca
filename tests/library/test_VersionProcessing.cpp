#include "StandInStepSupport.h"
#include "OptionIds.h"
#include "VersionTestSupport.h"

#include "CurveArrays.h"
#include "ImagePipeline.h"
#include "NewSettingsTable.h"
#include "OptionList.h"
#include "PipeFilter.h"
#include "Pipes.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "StandInFilter.h"
#include "TileStack.h"

#include <gtest/gtest.h>


#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

using namespace librarytest;

namespace {

// Main-layer options by id (double, or int for the crop style) as a settings change.
Settings optionsChange(std::initializer_list<std::pair<int, double>> options)
{
    Settings change(false);
    SettingsLayer *layer = changeLayer(0);
    for (const auto &[id, value] : options) {
        // Two ids need their own type: 104 is stored as an int and 67 as a bool, where a value
        // other than 0 means true. The rest go in as doubles, and an id the list refuses fails the
        // test with its number but does not stop the loop.
        if (id == 104)
            layer->options()->setInt(QStringLiteral("cropstyle"), 0, int(value));
        else if (id == 67)
            layer->options()->setBool(QStringLiteral("curveson"), 0, value != 0);
        else
            EXPECT_TRUE(layer->options()->setDouble(id, 0, value, false)) << id;
    }
    change.addLayer(layer);
    return change;
}

// Takes the base type, so it reads a snapshot as well as plain settings.
double exposureOf(const Settings &settings)
{
    bool found = false;
    return settings.mainLayer()->options()->getDouble(QStringLiteral("exposureval"), 0, found);
}

// The counter gives each version of a test its own file, v1.jpg, v2.jpg and so on, so one test can
// hold several versions side by side.
class VersionProcessingTest : public VersionOnImagesTest
{
protected:
    AssetPtr<VersionAsset> newVersion()
    {
        const QString name = QStringLiteral("v%1.jpg").arg(++m_files);
        return versionOf(name, corpusJpeg());
    }
    // The version's live settings changed as the tools change them, on this (the GUI) thread.
    static void change(const AssetPtr<VersionAsset> &version, Settings change)
    {
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        AutoUser user;
        // The change is applied to loaded settings, so the load has to finish first. The parameter
        // is a copy, which lets callers pass a temporary or move one in while changeSettings gets
        // an address that stays good for the call.
        settings->waitBlock(user);
        settings->changeSettings(&change);
    }

    int m_files = 0;
};

} // namespace

// Two acquisitions share one snapshot; releases bring its count to 0 and it stays current.
TEST_F(VersionProcessingTest, AcquisitionsShareTheSnapshot)
{
    const AssetPtr<VersionAsset> version = newVersion();
    ASSERT_FALSE(version.isNull());
    ProcessingSettings *first = version->processingSettingsAcquire();
    ProcessingSettings *second = version->processingSettingsAcquire();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->useCount(), 2);
    version->processingSettingsRelease(first);
    version->processingSettingsRelease(second);
    // Reading through the pointer after the last release is allowed here only because no change
    // has retired the snapshot. A retired one would be gone at this point.
    EXPECT_EQ(first->useCount(), 0);
    ProcessingSettings *again = version->processingSettingsAcquire();
    EXPECT_EQ(again, first);
    version->processingSettingsRelease(again);
    // Releasing null must be accepted.
    version->processingSettingsRelease(nullptr);
}

// A snapshot retired by a change lives until its last release; the next one has the change.
TEST_F(VersionProcessingTest, ARetiredSnapshotLivesUntilItsLastRelease)
{
    const AssetPtr<VersionAsset> version = newVersion();
    ASSERT_FALSE(version.isNull());
    ProcessingSettings *old = version->processingSettingsAcquire();
    const double before = exposureOf(*old);
    change(version, optionsChange({{46, before + 1.5}}));
    // The change retires the snapshot but leaves the holder's count alone, so it stays readable
    // until the release below.
    EXPECT_EQ(old->useCount(), 1);
    EXPECT_EQ(exposureOf(*old), before) << "a snapshot never changes";
    ProcessingSettings *fresh = version->processingSettingsAcquire();
    // Both snapshots are alive here, so different addresses prove different objects; after a
    // release the memory could have been used again.
    EXPECT_NE(fresh, old);
    EXPECT_EQ(exposureOf(*fresh), before + 1.5);
    version->processingSettingsRelease(old); // deletes it (the sanitizer builds check)
    version->processingSettingsRelease(fresh);
    EXPECT_EQ(fresh->useCount(), 0);
}

// Every build invalidates the histogram; after a curves change it also marks every curve table
// dirty; a second acquisition does neither.
TEST_F(VersionProcessingTest, ABuildInvalidatesAndMarksCurves)
{
    const AssetPtr<VersionAsset> version = newVersion();
    ASSERT_FALSE(version.isNull());
    // Held to the end of the test. Nothing reads the pointer; what counts is the invalidations
    // that the child log records.
    const BaseAssetPtr histogram = version->autoLevelHistogram();
    {
        // Writers of the dirty flags take this lock exclusively, readers take it shared. Layers 0
        // and 2 get an entry and layer 1 is left out on purpose, which the last check of the test
        // relies on.
        std::unique_lock<std::shared_mutex> lock(version->lutLock());
        version->setLutsDirty(0, false);
        version->setLutsDirty(2, false);
    }
    m_children.take();
    version->processingSettingsRelease(version->processingSettingsAcquire());
    EXPECT_EQ(m_children.count(QStringLiteral("invalidate histogram")), 1);
    // Empties the log again, because count() above only looked at it. Without this the first
    // build's invalidation would be counted for the second acquisition.
    m_children.take();
    version->processingSettingsRelease(version->processingSettingsAcquire());
    EXPECT_EQ(m_children.take().count(QStringLiteral("invalidate histogram")), 0);

    change(version, optionsChange({{67, 1}}));
    EXPECT_TRUE(version->curvesChanged());
    {
        // The block ends the shared lock before the next acquisition, whose build writes these
        // flags.
        std::shared_lock<std::shared_mutex> lock(version->lutLock());
        EXPECT_FALSE(version->lutsDirty(0)) << "marked only when the next snapshot is built";
    }
    m_children.take();
    version->processingSettingsRelease(version->processingSettingsAcquire());
    EXPECT_FALSE(version->curvesChanged());
    EXPECT_EQ(m_children.take().count(QStringLiteral("invalidate histogram")), 1);
    std::shared_lock<std::shared_mutex> lock(version->lutLock());
    EXPECT_TRUE(version->lutsDirty(0));
    EXPECT_TRUE(version->lutsDirty(2));
    EXPECT_FALSE(version->lutsDirty(1)) << "no entry is added";
}

// A change of one curve of a further layer alone (the green points of layer 2) marks the tables
// of every layer dirty at the next snapshot.
TEST_F(VersionProcessingTest, AFurtherLayersGreenCurveMarksEveryTable)
{
    const AssetPtr<VersionAsset> version = newVersion();
    ASSERT_FALSE(version.isNull());
    // Builds a snapshot first, so that a build still due from loading the settings cannot be what
    // marks the tables later.
    version->processingSettingsRelease(version->processingSettingsAcquire());
    {
        std::unique_lock<std::shared_mutex> lock(version->lutLock());
        for (int layer : {0, 1, 2})
            version->setLutsDirty(layer, false);
    }
    Settings curves(false);
    auto *layer = new SettingsLayer;
    layer->setLayerID(2);
    layer->setLayerPos(1);
    layer->setOptions(new OptionList(true));
    bool found = false;
    // Starts from the value the new list gives for the option, so the variant keeps the type and
    // shape of a real curve, and then alters a single entry.
    QVariant green = layer->options()->getVariant(optionid::curves_m_cy, 0, found);
    int2Array points = green.value<int2Array>();
    points.set(1, 2, 40000);
    ASSERT_TRUE(layer->options()->setVariant(optionid::curves_m_cy, 0, QVariant::fromValue(points), false));
    curves.addLayer(layer);
    change(version, std::move(curves));
    EXPECT_TRUE(version->curvesChanged());
    version->processingSettingsRelease(version->processingSettingsAcquire());
    std::shared_lock<std::shared_mutex> lock(version->lutLock());
    for (int id : {0, 1, 2})
        EXPECT_TRUE(version->lutsDirty(id)) << id;
}

namespace {

// A task on the IO resource that takes and gives back a snapshot; it records each wait.
class SnapshotConsumer : public IoAsset
{
public:
    explicit SnapshotConsumer(const AssetPtr<VersionAsset> &version)
        : IoAsset(BaseAssetPtr(), &assettest::lastingAllocator()), m_version(version)
    {
    }
    bool valid() override { return m_done; }
    // The wait status arrives as an exception from the acquisition. It is recorded and thrown on,
    // so that whoever runs the task sees it and can run the task again; swallowing it would end
    // the run without a snapshot. Only a run that gets past the acquisition sets m_done.
    TMReturnStatus run() override
    {
        ProcessingSettings *snapshot = nullptr;
        try {
            snapshot = m_version->processingSettingsAcquire();
        } catch (const TMReturnStatus &) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++waits;
                settingsValidAtWait = m_version->settingsAsset()->valid();
            }
            m_condition.notify_all();
            throw;
        }
        m_version->processingSettingsRelease(snapshot);
        m_done = true;
        return complete(0);
    }
    void awaitFirstWait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate also covers a wait recorded before this call, when the notification has
        // already gone by.
        m_condition.wait(lock, [this] { return waits > 0; });
    }

    int waits = 0;
    // Starts as true, so the test's check for false passes only if a wait really recorded it.
    bool settingsValidAtWait = true;

private:
    AssetPtr<VersionAsset> m_version;
    // Atomic because valid() may be asked on another thread than the one in run().
    std::atomic<bool> m_done{false};
    std::mutex m_mutex;
    std::condition_variable m_condition;
};

} // namespace

// A worker acquiring before the settings asset is valid gets the wait status and runs again
// once it is. The settings load is held up by a writer of the settings rows.
TEST_F(VersionProcessingTest, AWorkerWaitsForTheSettings)
{
    const AssetPtr<VersionAsset> version = newVersion();
    ASSERT_FALSE(version.isNull());
    // Has to hold the lock before the consumer starts. If the settings could load first, no wait
    // would be recorded and awaitFirstWait() would never return.
    assettest::LockHeldElsewhere writer([] { return std::unique_lock<std::shared_mutex>(NewSettingsTable::rwLock()); });
    AssetPtr<SnapshotConsumer> consumer(new SnapshotConsumer(version));
    int error = -1;
    // waitBlock() returns only when the consumer is done, and that needs the writer released, so
    // it runs on its own thread while this one does the releasing.
    std::thread waiter([&] {
        AutoUser user;
        error = consumer->waitBlock(user);
    });
    consumer->awaitFirstWait();
    EXPECT_FALSE(consumer->settingsValidAtWait);
    // Release comes before join; the other way round, both threads would wait for each other.
    writer.release();
    waiter.join();
    EXPECT_EQ(error, 0);
    // A lower bound, since a task may be run again and have to wait more than once.
    EXPECT_GE(consumer->waits, 1);
}

// Workers take and give back snapshots while this (the GUI) thread applies changes; run under
// ThreadSanitizer by scripts/sanitize.sh tsan.
TEST_F(VersionProcessingTest, SnapshotsWhileSettingsChange)
{
    const AssetPtr<VersionAsset> version = newVersion();
    ASSERT_FALSE(version.isNull());
    // The workers are bare threads with no handler for the wait status. Thrown there it would
    // leave the thread function and end the process, so the settings are loaded before they start.
    version->processingSettingsRelease(version->processingSettingsAcquire()); // settings loaded
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                ProcessingSettings *snapshot = version->processingSettingsAcquire();
                const double exposure = exposureOf(*snapshot);
                EXPECT_TRUE(std::isfinite(exposure));
                version->processingSettingsRelease(snapshot);
                taken.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < 40; ++i) {
        change(version, optionsChange({{46, 0.1 * i}}));
        // Acquiring after each change forces a build per change. Otherwise several changes could
        // be folded into one snapshot and the workers would see fewer swaps.
        version->processingSettingsRelease(version->processingSettingsAcquire());
    }
    // Makes sure the workers did real work, even if all 40 changes were through before the threads
    // got going.
    while (taken.load() < 100)
        std::this_thread::yield();
    stop = true;
    for (std::thread &worker : workers)
        worker.join();
    ProcessingSettings *last = version->processingSettingsAcquire();
    // The last change has i = 39, so 0.1 * 39 = 3.9, compared with a tolerance for rounding.
    EXPECT_DOUBLE_EQ(exposureOf(*last), 3.9);
    version->processingSettingsRelease(last);
}

// --- the crop rules ---------------------------------------------------------------------------

namespace {

// The state before a rotation, plus the new angle. With style 0, w and h are a ratio that dpi
// scales to pixels: 3 by 2 at 400 is 1200 by 800. With style 1 they are pixels already, and
// stickyDpi holds the width to return to. A sticky value of -1 stands for nothing recorded yet.
struct CropCase {
    const char *name;
    int width, height;
    double oldAngle, newAngle;
    int style;
    double w, h, dpi, stickyDpi, stickyX, stickyY;
};

// The rotation angle is not in this table, so the angle a test puts into the change itself is not
// taken for something the rule wrote.
const std::pair<int, const char *> kWritten[] = {
    {97, "cropon"},         {100, "cropwidth"},     {101, "cropheight"},  {102, "cropleft"}, {103, "croptop"},
    {105, "cropdpi"},       {106, "croppercent"},   {240, "cropstickydpi"}, {241, "cropstickyx"},
    {242, "cropstickyy"},
};

// The options the rule added to the change, as the reference script writes them.
std::map<QString, double> writtenOptions(const OptionList &changes)
{
    std::map<QString, double> written;
    bool found = false;
    for (const auto &[id, name] : kWritten) {
        // Asking for presence first keeps an option the rule left alone apart from one it set to
        // its default.
        if (!changes.contains(id, 0))
            continue;
        written[QString::fromLatin1(name)] =
            id == 97 ? (changes.getBool(QStringLiteral("cropon"), 0, found) ? 1.0 : 0.0) : changes.getDouble(id, 0, found);
    }
    return written;
}

// The word "none" gives an empty map, meaning that the rule writes nothing. Otherwise
// "cropleft=0.1 croptop=0.2" gives two entries.
std::map<QString, double> parseReference(const QString &line)
{
    std::map<QString, double> written;
    if (line == QStringLiteral("none"))
        return written;
    for (const QString &word : line.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype equals = word.indexOf(u'=');
        written[word.left(equals)] = word.mid(equals + 1).toDouble();
    }
    return written;
}

} // namespace

// The rule against an independent model of its geometry (tests/fixtures/crop_dependency_reference.py).
TEST_F(VersionProcessingTest, CropFollowsTheRotation)
{
    if (lumoratest::python3().isEmpty())
        GTEST_SKIP() << "python3 not found";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CropCase cases[] = {
        {"portrait swaps the factory crop", 2000, 3000, 0, 5, 0, 3, 2, -1, -1, -1, -1},
        {"landscape keeps it", 3000, 2000, 0, 5, 0, 3, 2, -1, -1, -1, -1},
        {"the centre is recorded on the first rotation", 3000, 2000, 5, 12, 0, 3, 2, 400, -1, -1, -1},
        {"a recorded centre is reused", 3000, 2000, 5, 12, 0, 3, 2, 400, -1, 1000, 700},
        {"a centre outside goes to the image centre", 3000, 2000, 5, 12, 0, 3, 2, 400, -1, 5000, 700},
        {"a shrink remembers the scale", 3000, 2000, 0, 20, 0, 3, 2, 900, -1, 1500, 1000},
        {"rotating back restores it", 3000, 2000, 20, 0, 0, 3, 2, 500, 900, 1500, 1000},
        {"0 degrees stays inside", 3000, 2000, 7, 0, 0, 4, 3, 700, -1, 1500, 1000},
        {"pixel crop shrinks", 3000, 2000, 0, 30, 1, 2800, 1800, 1, -1, 1500, 1000},
        {"pixel crop gets its width back", 3000, 2000, 30, 0, 1, 1500, 964, 1, 2800, 1500, 1000},
        {"a zero height changes nothing", 3000, 2000, 0, 5, 0, 3, 0, -1, -1, -1, -1},
        {"an angle that is no number changes nothing", 3000, 2000, 0, nan, 0, 3, 2, -1, -1, -1, -1},
    };
    QByteArray input;
    for (const CropCase &c : cases) {
        // Seventeen significant digits carry a double through text without loss, so the model
        // computes from exactly the same numbers. The order of the fields is the script's input
        // format.
        input += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11\n")
                     .arg(c.width)
                     .arg(c.height)
                     .arg(c.oldAngle, 0, 'g', 17)
                     .arg(c.newAngle, 0, 'g', 17)
                     .arg(c.style)
                     .arg(c.w, 0, 'g', 17)
                     .arg(c.h, 0, 'g', 17)
                     .arg(c.dpi, 0, 'g', 17)
                     .arg(c.stickyDpi, 0, 'g', 17)
                     .arg(c.stickyX, 0, 'g', 17)
                     .arg(c.stickyY, 0, 'g', 17)
                     .toUtf8();
    }
    const QStringList expected = lumoratest::runReferenceScript(QStringLiteral("crop_dependency_reference.py"), {}, input);
    // One answer line per case; the loop below indexes the answers by case number and depends on
    // it.
    ASSERT_EQ(expected.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CropCase &c = cases[i];
        SCOPED_TRACE(c.name);
        // Gives the pipeline the case's image size whatever the corpus file measures. It is in
        // place before the version exists, so the stack is built on it, and being declared first
        // it also outlives the version.
        StandInStep source("JpegSrc", sourceOf(QSize(c.width, c.height)));
        const AssetPtr<VersionAsset> version = newVersion();
        ASSERT_FALSE(version.isNull());
        change(version, optionsChange({{63, c.oldAngle},
                                       {104, c.style},
                                       {100, c.w},
                                       {101, c.h},
                                       {105, c.dpi},
                                       {240, c.stickyDpi},
                                       {241, c.stickyX},
                                       {242, c.stickyY}}));
        ASSERT_EQ(version->tileStack(0, false)->size(VersionAsset::mainStep("SpatialDistortion") - 1),
                  QSize(c.width, c.height));
        // No case switches "cropon" on, so the rectangle is still the whole image although a crop
        // size is set.
        EXPECT_EQ(version->cropRect(), QRect(0, 0, c.width, c.height));
        // The change holds the new angle alone, as a rotation would send it; doDependencies() adds
        // the crop options to the same list.
        OptionList changes(true);
        changes.setDouble(optionid::rotateangle, 0, c.newAngle, false);
        version->doDependencies(&changes);
        std::map<QString, double> ours = writtenOptions(changes);
        const std::map<QString, double> theirs = parseReference(expected[int(i)]);
        // Equal sizes, together with each expected name being found below, mean that both sides
        // wrote the same set of options.
        ASSERT_EQ(ours.size(), theirs.size()) << expected[int(i)].toStdString();
        for (const auto &[name, value] : theirs) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_EQ(ours.count(name), 1u);
            // Relative for large values and absolute for small ones: a width of 2800 may differ by
            // 2.8e-6, a fraction below 1 by 1e-9.
            EXPECT_NEAR(ours[name], value, 1e-9 * std::max(1.0, std::abs(value)));
        }
        if (c.newAngle == 0 && !theirs.empty()) {
            // The crop lies inside the image: its corners as fractions of the unrotated image.
            const double scale = ours.at(QStringLiteral("cropdpi"));
            // Brings both styles to a fraction of the image, the unit of cropleft and croptop. For
            // w = 3, a scale of 900 and a 3000 pixel image this is 2700 / 3000 = 0.9.
            const double width = (c.style == 0 ? c.w * scale : ours.at(QStringLiteral("cropwidth"))) / c.width;
            const double height = (c.style == 0 ? c.h * scale : ours.at(QStringLiteral("cropheight"))) / c.height;
            EXPECT_GE(ours.at(QStringLiteral("cropleft")), -1e-9);
            EXPECT_GE(ours.at(QStringLiteral("croptop")), -1e-9);
            EXPECT_LE(ours.at(QStringLiteral("cropleft")) + width, 1 + 1e-9);
            EXPECT_LE(ours.at(QStringLiteral("croptop")) + height, 1 + 1e-9);
        }
    }
}

// A change without the rotation passes unchanged.
TEST_F(VersionProcessingTest, OnlyARotationHasDependencies)
{
    const AssetPtr<VersionAsset> version = newVersion();
    ASSERT_FALSE(version.isNull());
    OptionList changes(true);
    changes.setDouble(optionid::exposureval, 0, 1.0, false);
    version->doDependencies(&changes);
    EXPECT_EQ(changes.count(), 1);
    // The settings asset is created on demand, so its absence shows that the call returned before
    // looking at the current crop.
    EXPECT_FALSE(version->hasSettingsAsset()) << "nothing was acquired";
}

// The crop rectangle is where the crop step's transform places it in the step's input.
TEST_F(VersionProcessingTest, CropRect)
{
    StandInStep source("JpegSrc", sourceOf(QSize(3000, 2000)));
    StandInFilter::Answers crop;
    crop.needsToRun = true;
    crop.size = [](const QSize &) { return QSize(1000, 800); };
    // The transform maps the step's input to its output, so the output's corner (0, 0) lies at
    // (200.7, 100.2) in the input. The expected corner (200, 100) shows that fractions are cut
    // off, as rounding would give 201.
    crop.transform = [](const QSize &) { return QTransform::fromTranslate(-200.7, -100.2); };
    StandInStep cropStep("Crop", crop);
    const AssetPtr<VersionAsset> version = newVersion();
    ASSERT_FALSE(version.isNull());
    EXPECT_EQ(version->cropRect(), QRect(200, 100, 1000, 800));
}

// Only settings with crop options wait, for the master, its reader and the settings asset.
TEST_F(VersionProcessingTest, ValidateOptions)
{
    const AssetPtr<VersionAsset> version = newVersion();
    ASSERT_FALSE(version.isNull());
    Settings none = optionsChange({{46, 1.0}});
    version->validateOptions(&none);
    Settings empty(false);
    version->validateOptions(&empty);
    EXPECT_FALSE(version->hasSettingsAsset());
    // Each of these ids must cause the wait by itself, so each is sent alone. A new version per id
    // is needed because a settings asset acquired for one id would hide a missing wait for the
    // next.
    for (const int id : {100, 101, 102, 103, 104, 105}) {
        SCOPED_TRACE(id);
        const AssetPtr<VersionAsset> fresh = newVersion();
        Settings crop = optionsChange({{id, 1.0}});
        fresh->validateOptions(&crop);
        ASSERT_TRUE(fresh->hasSettingsAsset());
        EXPECT_TRUE(fresh->settingsAsset()->valid());
        EXPECT_TRUE(fresh->imageMaster()->valid());
        EXPECT_TRUE(fresh->imageMaster()->cameraReaderAsset()->valid());
    }
}
