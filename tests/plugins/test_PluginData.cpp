// The built-in plug-in's data and the hub's requests of the hot version: which keys make data,
// the metadata list already computed answering before the request returns, the histogram at a
// filter's step, data dropped by a change at or before its step, and a settings change of the
// hot version as one undo step.

#include "PluginVersionTest.h"

#include "BuiltinPlugin.h"
#include "BuiltinPluginData.h"
#include "Commander.h"
#include "FilterTileTestSupport.h"
#include "ImagePipeline.h"
#include "PipeFilter.h"
#include "PluginDataAsset.h"
#include "SettingsAsset.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>

#include <numeric>

namespace {

using plugintest::kModeOption;
using plugintest::world;

// Lets the GUI thread's notices run until the condition holds or ten seconds passed.
bool spinUntil(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class PluginDataTest : public plugintest::PluginVersionTest
{
protected:
    void TearDown() override
    {
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        plugintest::PluginVersionTest::TearDown();
    }

    AssetPtr<VersionAsset> hotDng(const QString &name)
    {
        const AssetPtr<VersionAsset> version = versionOf(
                name, lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng"));
        if (version)
            Commander::the()->setHotness(version);
        return version;
    }
};

} // namespace

// The data names the built-in plug-in makes data for, exactly as written; a new histogram object
// reads zeros and tables of 256 zeros.
TEST(BuiltinPluginTest, MakesDataForItsTwoKindsOfNameOnly)
{
    world();
    BuiltinPlugin plugin;
    struct Case
    {
        const char *name;
        enum { None, Histogram, Exif } kind;
    } const cases[] = {
        {"histogram_Sharpen", Case::Histogram}, {"histogram_", Case::None},      {"histogram_NoSuchFilter", Case::None},
        {"Histogram_Sharpen", Case::None},      {"exiflist", Case::Exif},        {"Exiflist", Case::None},
        {"exiflist ", Case::None},              {"", Case::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PluginDependency> made(plugin.createDependency(QString::fromLatin1(c.name)));
        EXPECT_EQ(made != nullptr, c.kind != Case::None);
        if (c.kind == Case::Histogram) {
            auto *histogram = dynamic_cast<HistogramData *>(made.get());
            ASSERT_NE(histogram, nullptr);
            EXPECT_EQ(histogram->filterName(), QStringLiteral("Sharpen"));
            EXPECT_FALSE(histogram->requiresDisk());
            for (const QVector<unsigned int> *bins :
                 {&histogram->redBins(), &histogram->greenBins(), &histogram->blueBins(), &histogram->lumaBins()}) {
                EXPECT_EQ(bins->size(), 256);
                EXPECT_EQ(std::accumulate(bins->begin(), bins->end(), 0u), 0u);
            }
            EXPECT_EQ(histogram->totalSamples(), 0);
            EXPECT_EQ(histogram->maxLuma(), 0);
            EXPECT_EQ(histogram->minRedValue(), 0);
            EXPECT_EQ(histogram->maxBlueValue(), 0);
        }
        if (c.kind == Case::Exif) {
            auto *exif = dynamic_cast<ExifData *>(made.get());
            ASSERT_NE(exif, nullptr);
            EXPECT_TRUE(exif->requiresDisk());
            EXPECT_TRUE(exif->filterName().isNull());
            EXPECT_EQ(exif->exif(), nullptr) << "nothing read yet";
        }
    }
}

// Keys of the hot version: without a colon, a library, or data, false; the metadata list is
// computed and announced, and asked again once it is valid it is announced before the request
// returns; without a hot version nothing is asked.
TEST_F(PluginDataTest, TheHotVersionsMetadataIsAnnouncedOnceValid)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    PluginHubImpl &hub = PluginHubImpl::instance();
    QSignalSpy complete(&hub, &PluginHub_0::pluginDataComplete);
    EXPECT_FALSE(hub.startPluginData(QStringLiteral("MarletBuiltin:exiflist"))) << "no hot version";
    const AssetPtr<VersionAsset> version = hotDng(QStringLiteral("exif.dng"));
    ASSERT_FALSE(version.isNull());
    for (const char *key : {"exiflist", "MarletBuiltin:histogram_", "NoSuchPlugin:exiflist", "MarletBuiltin:Exiflist",
                            "SdkFixture:exiflist"})
        EXPECT_FALSE(hub.startPluginData(QString::fromLatin1(key))) << key;

    ASSERT_TRUE(hub.startPluginData(QStringLiteral("MarletBuiltin:exiflist")));
    ASSERT_TRUE(spinUntil([&] { return complete.count() >= 1; }));
    EXPECT_EQ(complete.count(), 1);
    EXPECT_EQ(complete.at(0).at(0).toString(), QStringLiteral("MarletBuiltin:exiflist"));
    const PluginDataWrapperAsset *wrapper = PluginDataAsset::of(version)->wrapper(QStringLiteral("MarletBuiltin:exiflist")).get();
    ASSERT_NE(wrapper, nullptr);
    auto *exif = dynamic_cast<ExifData *>(wrapper->data());
    ASSERT_NE(exif, nullptr);
    EXPECT_NE(exif->exif(), nullptr) << "the metadata list once read";

    ASSERT_TRUE(hub.startPluginData(QStringLiteral("MarletBuiltin:exiflist")));
    EXPECT_EQ(complete.count(), 2) << "announced before the request returned";
}

// The histogram at the step of "Sharpen", counted at the smallest mip level: its bins add up to
// its samples, one a pixel of that step's picture, and its highest counts are those of the bins.
// A change at or before that step drops it and says so once; the metadata list, taken at no
// step, stays.
TEST_F(PluginDataTest, TheHistogramAtAStepIsCountedAndDroppedByAChangeBeforeIt)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    PluginHubImpl &hub = PluginHubImpl::instance();
    QSignalSpy complete(&hub, &PluginHub_0::pluginDataComplete);
    QSignalSpy invalid(&hub, &PluginHub_0::pluginDataInvalid);
    const AssetPtr<VersionAsset> version = hotDng(QStringLiteral("histogram.dng"));
    ASSERT_FALSE(version.isNull());
    const QString key = QStringLiteral("MarletBuiltin:histogram_Sharpen");
    ASSERT_TRUE(hub.startPluginData(key));
    ASSERT_TRUE(hub.startPluginData(QStringLiteral("MarletBuiltin:exiflist")));
    ASSERT_TRUE(spinUntil([&] { return complete.count() >= 2; }));

    const AssetPtr<PluginDataAsset> data = PluginDataAsset::of(version);
    auto *histogram = dynamic_cast<HistogramData *>(data->wrapper(key)->data());
    ASSERT_NE(histogram, nullptr);
    const AssetPtr<TileStack> smallest = version->tileStack(4, true);
    const QSize size = smallest->size(Pipe::instance().filter(QStringLiteral("Sharpen"))->step());
    EXPECT_EQ(histogram->totalSamples(), size.width() * size.height());
    const QVector<unsigned int> *bins[4] = {&histogram->redBins(), &histogram->greenBins(), &histogram->blueBins(),
                                            &histogram->lumaBins()};
    const int highest[4] = {histogram->maxRed(), histogram->maxGreen(), histogram->maxBlue(), histogram->maxLuma()};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(int(std::accumulate(bins[c]->begin(), bins[c]->end(), 0u)), histogram->totalSamples());
        EXPECT_EQ(int(*std::max_element(bins[c]->begin(), bins[c]->end())), highest[c]);
    }
    EXPECT_LE(histogram->minRedValue(), histogram->maxRedValue());

    const int sharpen = Pipe::instance().filter(QStringLiteral("Sharpen"))->step();
    data->invalidate(sharpen + 1);
    EXPECT_EQ(invalid.count(), 0) << "a change after the step keeps it";
    data->invalidate(sharpen);
    ASSERT_EQ(invalid.count(), 1);
    EXPECT_EQ(invalid.at(0).at(0).toString(), key);
    EXPECT_TRUE(data->wrapper(histogram).isNull()) << "the dropped wrapper is forgotten";
    EXPECT_FALSE(data->wrapper(QStringLiteral("MarletBuiltin:exiflist")).isNull());
    data->invalidate(0);
    EXPECT_EQ(invalid.count(), 1) << "each name once";
}

// A plug-in's settings change of the hot version is one undo step that sets its values, undone
// with the rest; a second change cannot open while one is, closing none changes nothing, and a
// worker cannot open one.
TEST_F(PluginDataTest, ASettingsChangeIsOneUndoStep)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    PluginHubImpl &hub = PluginHubImpl::instance();
    const int group = world().group;
    EXPECT_EQ(hub.beginSettingsChange(QStringLiteral("No version")), nullptr);
    const AssetPtr<VersionAsset> version = hotDng(QStringLiteral("change.dng"));
    ASSERT_FALSE(version.isNull());
    Commander &commands = *Commander::the();
    // The stack's place: a push after an undo replaces the undone steps, so the count may not grow.
    const int steps = commands.index();

    PluginOptionList_0 *onWorker = reinterpret_cast<PluginOptionList_0 *>(&hub);
    EXPECT_EQ(filtertest::runOnWorker([&] { onWorker = hub.beginSettingsChange(QStringLiteral("From a worker")); }), 0);
    EXPECT_EQ(onWorker, nullptr);
    EXPECT_EQ(commands.index(), steps) << "nothing pushed from the worker";

    PluginOptionList_0 *change = hub.beginSettingsChange(QStringLiteral("Fixture mode"));
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(hub.beginSettingsChange(QStringLiteral("Second")), nullptr);
    EXPECT_TRUE(change->setInt(kModeOption, group, 1));
    hub.endSettingChange();
    ASSERT_EQ(commands.index(), steps + 1);
    EXPECT_EQ(commands.text(commands.index() - 1), QStringLiteral("Fixture mode"));
    hub.endSettingChange();
    EXPECT_EQ(commands.index(), steps + 1) << "closing no change pushes nothing";

    const auto storedMode = [&] {
        AutoUser user;
        version->settingsAsset()->waitBlock(user);
        bool found = false;
        return version->settingsAsset()->settings()->mainLayer()->options()->getInt(kModeOption, group, found);
    };
    // The catalog holds the plug-in's value under its persisted name, as sqlite3 reads it.
    const auto rows = [&] {
        return lumoratest::cliLines(m_catalog.file("settings"),
                                    QStringLiteral("SELECT layer || '|' || name || '|' || value FROM NewSettings "
                                                   "WHERE settingsID = %1 AND name LIKE '%%fixtureMode%%'")
                                            .arg(version->getSettingsID().id()))
                .join(u' ');
    };
    EXPECT_EQ(rows(), QStringLiteral("0|SdkFixture.fixtureMode|1"));
    ASSERT_TRUE(spinUntil([&] { return storedMode() == 1; }));
    commands.undo();
    EXPECT_TRUE(spinUntil([&] { return storedMode() == 0; })) << "undone";
    EXPECT_EQ(rows(), QString()) << "the row is gone with the undo";
}
