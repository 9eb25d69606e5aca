// The plug-in hub with the plug-in kit's fixture plug-in loaded from a temporary "Plugins"
// folder: where its filter lands in the main pipeline, what the hub refuses outside the
// registration windows, the filter developing the corpus DNG beside a NumPy model of it, the
// version properties and the views' asset scopes.

#include "PluginVersionTest.h"

#include "FilterTileTestSupport.h"
#include "HistogramTestSupport.h"
#include "ModelRenderSupport.h"
#include "OutputTestSupport.h"
#include "VersionTestSupport.h"

#include "Globals.h"
#include "MImage.h"
#include "PipeFilter.h"
#include "PluginFilter.h"
#include "PluginPipeFilter.h"
#include "PluginPipeSettingsTileMapper.h"
#include "PluginTileImpl.h"
#include "ThreadSharedAutoUser.h"
#include "TileMapper.h"

#include <QProcess>
#include <QTemporaryDir>

#include <atomic>

#include <gtest/gtest.h>

namespace {

using plugintest::kModeOption;
using plugintest::Snapshot;
using plugintest::world;
using PluginDevelopTest = plugintest::PluginVersionTest;

// A filter that answers every question plainly, for the hub to refuse.
class IdleFilter : public PluginFilter_0
{
public:
    QString name() const override { return QStringLiteral("IdleFilter"); }
    bool needsToRun(const PluginImageSettings_0 &, const PluginPipeSettings_0 &) const override { return false; }
    bool isSlow(const PluginImageSettings_0 &, const PluginPipeSettings_0 &) const override { return false; }
    bool isLargeRadius(const PluginImageSettings_0 &, const PluginPipeSettings_0 &) const override { return false; }
    bool isPixelSource(const PluginImageSettings_0 &, const PluginPipeSettings_0 &) const override { return false; }
    QTransform transform(const PluginImageSettings_0 &, const PluginPipeSettings_0 &, const QSize &) const override
    {
        return {};
    }
    QSize size(const PluginImageSettings_0 &, const PluginPipeSettings_0 &, const QSize &input) const override
    {
        return input;
    }
    QList<PluginDependency *> prerequisites(const PluginImageSettings_0 &, const PluginPipeSettings_0 &,
                                            PluginTile_0 &) const override
    {
        return {};
    }
    void run(const PluginImageSettings_0 &, const PluginPipeSettings_0 &, PluginTile_0 &) const override {}
};

int stepsNamed(const ImagePipeline &pipe, const QString &name)
{
    int count = 0;
    for (int step = 0; step < pipe.count(); ++step)
        count += pipe.filter(step)->name() == name ? 1 : 0;
    return count;
}

} // namespace

// The plug-in, loaded from the user's plug-in folder, adds its filter last while the main
// pipeline is built, which puts it right before the monitor conversion (so that the outputs,
// which copy the step before that conversion, have it); what it tried from init (a filter, an option) and a place before a filter
// that does not exist were refused and left nothing behind, as is a filter added now.
TEST(PluginHubTest, ThePluginsFilterIsTheLastStepAndNothingElseWasAdded)
{
    plugintest::PluginWorld &w = world();
    const ImagePipeline &pipe = Pipe::instance();
    ASSERT_EQ(pipe.filter(pipe.lastStep())->name(), QStringLiteral("WorkingToMonitor"));
    ASSERT_EQ(pipe.filter(pipe.lastStep() - 1)->name(), QStringLiteral("SdkFixture"));
    EXPECT_EQ(pipe.filter(pipe.lastStep() - 2)->name(), QStringLiteral("SdkFixtureLayer")) << "placed before it";
    EXPECT_EQ(stepsNamed(pipe, QStringLiteral("SdkFixture")), 1);
    const QStringList calls = w.calls();
    for (const char *line : {"hub 1", "addFilter in init 0", "addIntOption in init 0", "before unknown 0", "last 1",
                             "layer before 1", "option 1"})
        EXPECT_TRUE(calls.contains(QString::fromLatin1(line))) << line << " in " << calls.join(u'|').toStdString();

    PluginHubImpl &hub = PluginHubImpl::instance();
    IdleFilter late;
    const int steps = pipe.count();
    EXPECT_FALSE(hub.addFilter(&late, PluginHub_0::PlaceLast, QString()));
    EXPECT_EQ(pipe.count(), steps);
    EXPECT_FALSE(hub.addIntOption(7, QStringLiteral("late"), QString(), QString(), QString(), 1, 0, 0));
    EXPECT_EQ(hub.optionIdForName(QStringLiteral("late"), w.group), -1);

    EXPECT_EQ(hub.step(QStringLiteral("SdkFixture")), pipe.lastStep() - 1);
    EXPECT_EQ(hub.step(QStringLiteral("NoSuchFilter")), -1);
    EXPECT_EQ(hub.step(&late), -1) << "a plug-in filter the pipeline does not hold";
    EXPECT_EQ(hub.filterNameForStep(pipe.lastStep() - 1), QStringLiteral("SdkFixture"));
    EXPECT_TRUE(hub.filterNameForStep(pipe.lastStep() + 1).isNull());
    EXPECT_TRUE(hub.filterNameForStep(-1).isNull());
}

// The plug-ins' tool files are gathered once, absolute against their bundle's "ui" folder, and
// kept by bundle identifier; an identifier no bundle has gets an empty list.
TEST(PluginHubTest, ToolFilesAreAbsoluteAndKeptByIdentifier)
{
    plugintest::PluginWorld &w = world();
    PluginHubImpl &hub = PluginHubImpl::instance();
    const QString form = w.bundle + QStringLiteral("/ui/SdkFixture.ui");
    EXPECT_EQ(hub.toolFiles(QStringLiteral("com.example.sdkfixture")), QList<QString>{form});
    EXPECT_TRUE(hub.toolFiles().contains(form));
    EXPECT_TRUE(hub.toolFiles(QStringLiteral("no.such.bundle")).isEmpty());
    EXPECT_TRUE(hub.toolWidgets(QStringLiteral("no.such.bundle")).isEmpty());
    EXPECT_TRUE(hub.toolWidgets().isEmpty());
}

// The option the plug-in registered is in the factory table under its group, with the group's
// name as its section; by name it is found in that group only.
TEST(PluginHubTest, ThePluginsOptionIsInItsGroup)
{
    plugintest::PluginWorld &w = world();
    ASSERT_GT(w.group, 0);
    PluginHubImpl &hub = PluginHubImpl::instance();
    EXPECT_EQ(hub.optionIdForName(QStringLiteral("fixtureMode"), w.group), kModeOption);
    EXPECT_EQ(hub.optionIdForName(QStringLiteral("fixtureMode"), 0), -1);
    ASSERT_NE(OptionList::s_table, nullptr);
    EXPECT_TRUE(OptionList::s_table->defaultList()->contains(kModeOption, w.group));
}

// The version properties as the hub reads a version text.
TEST(PluginHubTest, VersionTextsGiveTheirParts)
{
    struct Case
    {
        const char *text;
        uint major, minor, sub;
        const char *revision;
    } const cases[] = {
        {"1.2.0.7", 1, 2, 0, ""},   {"2.5-beta.1", 2, 5, 0, "beta.1"}, {"x.3.4", 0, 3, 4, ""},
        {"1.2.3-", 1, 2, 3, ""},    {"7", 7, 0, 0, ""},                {"1..9-rc-2", 1, 0, 9, "rc-2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const PluginHubImpl::VersionParts parts = PluginHubImpl::versionParts(QString::fromLatin1(c.text));
        EXPECT_EQ(parts.major, c.major);
        EXPECT_EQ(parts.minor, c.minor);
        EXPECT_EQ(parts.sub, c.sub);
        EXPECT_EQ(parts.revision, QString::fromLatin1(c.revision));
    }
    const PluginHubImpl &hub = PluginHubImpl::instance();
    EXPECT_EQ(hub.property("marletMajorVersion").toUInt(), 1u);
    EXPECT_EQ(hub.property("marletMinorVersion").toUInt(), 2u);
    EXPECT_EQ(hub.property("marletSubVersion").toUInt(), 0u);
    EXPECT_EQ(hub.property("marletRevision").toString(), QString());
}

// Nested scopes on one thread share one asset user: the uses taken in the inner scope last until
// the outer one ends; another thread has its own.
TEST(PluginHubTest, NestedAssetScopesShareOneUser)
{
    const AssetPtr<filtertest::WorkerCall> asset(new filtertest::WorkerCall([] {}));
    const int before = asset->uses();
    {
        ThreadSharedAutoUser outer;
        AutoUser *shared = ThreadSharedAutoUser::current();
        {
            ThreadSharedAutoUser inner;
            EXPECT_EQ(ThreadSharedAutoUser::current(), shared);
            EXPECT_EQ(ThreadSharedAutoUser::depth(), 2);
            ThreadSharedAutoUser::use(BaseAssetPtr(asset.get()));
            ThreadSharedAutoUser::use(BaseAssetPtr());
        }
        EXPECT_EQ(asset->uses(), before + 1) << "the inner scope's use lasts";
        AutoUser *elsewhere = shared;
        std::thread([&] {
            ThreadSharedAutoUser own;
            elsewhere = ThreadSharedAutoUser::current();
        }).join();
        EXPECT_NE(elsewhere, shared);
    }
    EXPECT_EQ(asset->uses(), before);
    EXPECT_EQ(ThreadSharedAutoUser::depth(), 0);
    EXPECT_EQ(ThreadSharedAutoUser::current(), nullptr);
}

namespace {

int notesStartingWith(const QString &prefix)
{
    int count = 0;
    for (const QString &line : world().calls())
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

bool isWorkingFormat(const MImage *image, const PipeSettings &pipe)
{
    return image && image->isFormat(1, pipe.tileSize().width(), pipe.tileSize().height(), 3, 2, true, pipe.tilePad());
}

} // namespace

// The corpus DNG developed with the plug-in's filter on (mode 1) is, sample for sample, a NumPy
// model of the filter applied to the same DNG developed without it: each channel 65535 minus the
// opposite channel, in the samples the outputs take.
TEST_F(PluginDevelopTest, TheCorpusDngThroughThePluginsFilterEqualsTheModel)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!plugintest::haveNumPy())
        GTEST_SKIP() << "python3 with NumPy not installed";
    const QString dng = lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng");
    QTemporaryDir out;
    std::vector<std::vector<uint16_t>> renders[2];
    for (int mode = 0; mode < 2; ++mode) {
        const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("plugin%1.dng").arg(mode), dng);
        ASSERT_FALSE(version.isNull());
        setMode(version, mode);
        renders[mode] = plugintest::renderOutputSourceTo(version, out.filePath(QStringLiteral("render%1.raw").arg(mode)));
    }
    ASSERT_FALSE(renders[0].empty());
    ASSERT_EQ(renders[0].size(), renders[1].size());
    const std::optional<std::pair<int, int>> counts = plugintest::modelDifferences(
            QStringLiteral("65535 - plain[:, :, ::-1]"), out.filePath(QStringLiteral("render0.raw")),
            out.filePath(QStringLiteral("render1.raw")), int(renders[0].front().size() / 3), int(renders[0].size()));
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->first, 0) << "samples unlike the model";
    EXPECT_NE(counts->second, 0) << "the filter changed the picture";
}

// The tile image the plug-in gets: an 8-bit chunky one is replaced by the working format, one of
// the working format is kept as it is; a look-up of a tile the plug-in never declared ends the run
// with "Old tile list" (1032), the error of a tile computed from a stale list.
TEST_F(PluginDevelopTest, TheTileImageIsTheWorkingFormatAndAnUndeclaredLookupIsAStaleList)
{
    const int last = Pipe::instance().filter(QStringLiteral("SdkFixture"))->step();
    PluginPipeFilter &filter = fixtureFilter();
    {
        const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("format.jpg"), QSize(600, 300));
        ASSERT_FALSE(version.isNull());
        setMode(version, 1);
        const AssetPtr<TileStack> stack = version->tileStack(0);
        ASSERT_FALSE(stack.isNull());
        const PipeSettings &pipe = stack->pipeSettings();
        const Snapshot snapshot(version);
        const AssetPtr<StackTile> tile = stack->tileAt(0, 0, last);
        ASSERT_FALSE(tile.isNull());
        auto *eightBit = new MImage(1, pipe.tileSize().width(), pipe.tileSize().height(), 3, 1, false, 0);
        tile->setImage(eightBit, true);
        EXPECT_EQ(filtertest::runOnWorker([&] { filter.run(*snapshot.settings, pipe, *tile.get()); }), 0);
        EXPECT_TRUE(isWorkingFormat(tile->image(), pipe));
        MImage *working = tile->image();
        working->data16()[0] = 1000;
        const uint16_t blue = working->data16()[2 * working->planeWords()];
        EXPECT_EQ(filtertest::runOnWorker([&] { filter.run(*snapshot.settings, pipe, *tile.get()); }), 0);
        EXPECT_EQ(tile->image(), working) << "a working image is reused";
        EXPECT_EQ(working->data16()[0], 65535 - blue) << "red from blue";
        EXPECT_EQ(working->data16()[2 * working->planeWords()], 65535 - 1000) << "blue from red";
    }
    {
        const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("undeclared.jpg"), QSize(600, 300));
        ASSERT_FALSE(version.isNull());
        setMode(version, 2);
        const AssetPtr<TileStack> stack = version->tileStack(0);
        const PipeSettings &pipe = stack->pipeSettings();
        const Snapshot snapshot(version);
        const AssetPtr<StackTile> tile = stack->tileAt(0, 0, last);
        EXPECT_TRUE(filter.prerequisites(*snapshot.settings, pipe, *tile.get()).isEmpty());
        EXPECT_EQ(filtertest::runOnWorker([&] { filter.run(*snapshot.settings, pipe, *tile.get()); }), int(MError::eOldTile));
    }
}

// Declared neighbour tiles (of the corpus DNG, whose tiles the raw source makes) become the tile's
// prerequisites, their one stack once and last; while
// they are not computed the run waits without calling the plug-in, and once they are it runs
// once and finds both.
TEST_F(PluginDevelopTest, DeclaredTilesArePrerequisitesWithTheirStackOnceAndLast)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const AssetPtr<VersionAsset> version = versionOf(
            QStringLiteral("neighbours.dng"),
            lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng"));
    ASSERT_FALSE(version.isNull());
    setMode(version, 3);
    const AssetPtr<TileStack> stack = version->tileStack(0);
    const PipeSettings &pipe = stack->pipeSettings();
    const int last = Pipe::instance().filter(QStringLiteral("SdkFixture"))->step();
    PluginPipeFilter &filter = fixtureFilter();
    const Snapshot snapshot(version);
    const AssetPtr<StackTile> tile = stack->tileAt(0, 0, last);
    const QList<BaseAssetPtr> prerequisites = filter.prerequisites(*snapshot.settings, pipe, *tile.get());
    ASSERT_EQ(prerequisites.size(), 3);
    for (int k = 0; k < 2; ++k) {
        auto *before = dynamic_cast<StackTile *>(prerequisites[k].asset());
        ASSERT_NE(before, nullptr);
        EXPECT_EQ(before->col(), k);
        EXPECT_EQ(before->step(), last - 1);
    }
    EXPECT_EQ(prerequisites[2].asset(), stack.get()) << "the stack, once, last";

    tile->prerequisites() = prerequisites;
    const int runs = notesStartingWith(QStringLiteral("run 3"));
    const int found = notesStartingWith(QStringLiteral("run 3 1"));
    EXPECT_EQ(filtertest::runOnWorker([&] { filter.run(*snapshot.settings, pipe, *tile.get()); }), -2) << "a wait";
    EXPECT_EQ(notesStartingWith(QStringLiteral("run 3")), runs) << "the plug-in was not called";
    for (int k = 0; k < 2; ++k)
        ASSERT_EQ(histogramtest::waitOnThread(prerequisites[k]), 0);
    EXPECT_EQ(filtertest::runOnWorker([&] { filter.run(*snapshot.settings, pipe, *tile.get()); }), 0);
    EXPECT_EQ(notesStartingWith(QStringLiteral("run 3")), runs + 1);
    EXPECT_EQ(notesStartingWith(QStringLiteral("run 3 1")), found + 1) << "both tiles found";
}

// The layer filter runs the plug-in for the layers whose options ask for it (none without
// options), and asks for the blend before every run, whatever the layer machinery set before.
TEST_F(PluginDevelopTest, TheLayerFilterAsksForTheBlendBeforeEveryLayer)
{
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("layers.jpg"), QSize(300, 200));
    ASSERT_FALSE(version.isNull());
    const AssetPtr<TileStack> stack = version->tileStack(0);
    const PipeSettings &pipe = stack->pipeSettings();
    auto &filter = *dynamic_cast<PluginPipeLayerFilter *>(Pipe::instance().filter(QStringLiteral("SdkFixtureLayer")));
    const Snapshot snapshot(version);
    const AssetPtr<StackTile> tile = stack->tileAt(0, 0, filter.step());
    ASSERT_FALSE(tile.isNull());

    SettingsLayer bare;
    EXPECT_FALSE(filter.needsToRunLayer(*snapshot.settings, pipe, &bare)) << "a layer without options";
    EXPECT_FALSE(filter.needsToRunLayer(*snapshot.settings, pipe, nullptr));
    std::vector<std::unique_ptr<SettingsLayer>> layers;
    for (int position : {0, 1, 2}) {
        auto layer = std::make_unique<SettingsLayer>();
        layer->setLayerID(position);
        layer->setLayerPos(position);
        layer->setOptions(new OptionList(true));
        layer->options()->setInt(kModeOption, world().group, position == 1 ? 0 : 4, false);
        layers.push_back(std::move(layer));
    }
    EXPECT_TRUE(filter.needsToRunLayer(*snapshot.settings, pipe, layers[0].get()));
    EXPECT_FALSE(filter.needsToRunLayer(*snapshot.settings, pipe, layers[1].get()));
    EXPECT_TRUE(filter.needsToRunLayer(*snapshot.settings, pipe, layers[2].get()));
    for (int position : {0, 2}) {
        SCOPED_TRACE(position);
        tile->setAlphaBlending(false);
        const QString note = QStringLiteral("layer %1 blend 1").arg(position);
        const int before = notesStartingWith(note);
        EXPECT_EQ(filtertest::runOnWorker([&] { filter.runLayer(*snapshot.settings, pipe, *tile.get(), layers[std::size_t(position)].get()); }), 0);
        EXPECT_EQ(notesStartingWith(note), before + 1);
    }
}

// The plug-ins' storage folder is made in the user home when it is missing, for the user alone.
TEST(PluginHubTest, TheStorageFolderIsMadeForTheUserAlone)
{
    world();
    ASSERT_NE(globals, nullptr);
    const QString folder = QDir(globals->getUserHome().qstring()).absoluteFilePath(QStringLiteral("PluginData"));
    QDir(folder).removeRecursively();
    EXPECT_EQ(PluginHubImpl::instance().property("pluginStorageHome").toString(), folder);
    const QFileInfo made(folder);
    ASSERT_TRUE(made.isDir());
    EXPECT_EQ(made.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                    | QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther),
              QFileDevice::Permissions());
}

// Tile look-ups through the pipe settings view from eight workers at once, each inside its own
// thread-shared scope: every worker gets the views of the tiles it asked for, each holding its
// tiles until its scope ends, and every use is given back.
TEST_F(PluginDevelopTest, TileLookupsFromEightWorkersAreTheirOwn)
{
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("eight.jpg"), QSize(1200, 900));
    ASSERT_FALSE(version.isNull());
    const AssetPtr<TileStack> stack = version->tileStack(0);
    ASSERT_FALSE(stack.isNull());
    const PluginPipeSettings_0 &view = *stack->pipeSettings().proxy();
    const int last = Pipe::instance().filter(QStringLiteral("SdkFixture"))->step();
    const QSize tile = stack->pipeSettings().tileSize();
    const int columns = (stack->size(last).width() + tile.width() - 1) / tile.width();
    std::atomic<int> found{0}, held{0};
    std::vector<AssetPtr<filtertest::WorkerCall>> calls;
    for (int worker = 0; worker < 8; ++worker)
        calls.emplace_back(new filtertest::WorkerCall([&, worker] {
            ThreadSharedAutoUser scope;
            for (int round = 0; round < 20; ++round) {
                PluginTile_0 *one = view.tileAt((worker + round) % columns, 0, last, -1);
                PluginTile_0 *pixel = view.tileAtXY(((worker + round) % columns) * tile.width(), 1, last, -1);
                found += (one ? 1 : 0) + (pixel ? 1 : 0);
                held += one && dynamic_cast<PluginTileImpl *>(one)->tile()->uses() > 0 ? 1 : 0;
            }
            EXPECT_EQ(view.tileAt(-1, 0, last, -1), nullptr);
            EXPECT_EQ(view.tileAtXY(-1, 0, last, -1), nullptr);
            EXPECT_GE(ThreadSharedAutoUser::current()->count(), 40);
        }));
    for (const AssetPtr<filtertest::WorkerCall> &call : calls)
        EXPECT_EQ(histogramtest::waitOnThread(BaseAssetPtr(call.get())), 0);
    EXPECT_EQ(found.load(), 8 * 20 * 2);
    EXPECT_EQ(held.load(), 8 * 20) << "each tile is in use while the scope holds it";
}
