// The plain-C fixtures loaded, registered, placed into the main pipeline, developed through,
// told of settings changes and shut down, as the program does with routine plug-ins.

#include "RoutineWorld.h"

#include "ModelRenderSupport.h"
#include "PluginVersionTestBase.h"
#include "TileRunTestSupport.h"
#include "VersionTestSupport.h"

#include "JpegRenderer.h"
#include "MString.h"
#include "OptionTable.h"
#include "Plugin.h"
#include "PluginWrapperFilter.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "TileStack.h"
#include "VersionAsset.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using routinetest::LogCapture;
using routinetest::world;

constexpr int kStrength = 1;
constexpr int kEndStageOn = 1;

// Versions developed through the main pipeline with the fixtures' routines in it.
using RoutineVersionTest = plugintest::PluginVersionTestBase<routinetest::RoutineWorld, &world>;

int stepNamed(const ImagePipeline &pipe, const QString &name)
{
    for (int step = 0; step < pipe.count(); ++step)
        if (pipe.filter(step)->name() == name)
            return step;
    return -1;
}

} // namespace

// The version-6 and the refusing library log why and are gone; the first library that loads
// takes the id they would have had, and its block holds that id from then on.
TEST(RoutinePluginsTest, RefusedLibrariesLogTheirTextsAndTheNextLibraryTakesTheirId)
{
    world();
    const QStringList log = LogCapture::instance().lines();
    const QString old = world().bundles[0];
    const QString refusing = world().bundles[1];
    const qsizetype oldAt = log.indexOf(QStringLiteral("Error loading plugin: ") + old);
    ASSERT_GE(oldAt, 0) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.value(oldAt + 1), QStringLiteral("Plugin SDK version mismatch: 6 (expected 7)"));
    const qsizetype refusingAt = log.indexOf(QStringLiteral("Error loading plugin: ") + refusing);
    ASSERT_GE(refusingAt, 0);
    EXPECT_EQ(log.value(refusingAt + 1), QStringLiteral("Error registering plugin (RegisterPluginPtr)."));
    EXPECT_EQ(world().library("CRoutineOld"), nullptr);
    EXPECT_EQ(world().library("CRoutineRefusing"), nullptr);

    const struct {
        const char *name;
        int id;
    } kIds[] = {{"MarletBuiltin", 1}, {"CRoutineA", 2}, {"CRoutineB", 3}, {"CRoutineIdle", 4}, {"CEndStage", 5}};
    for (const auto &c : kIds) {
        PluginLibrary *library = world().library(c.name);
        ASSERT_NE(library, nullptr) << c.name;
        EXPECT_EQ(library->id(), c.id) << c.name;
        if (library->plugin()) {
            EXPECT_EQ(library->plugin()->block()->id, c.id) << c.name;
        }
    }
    EXPECT_TRUE(world().manager.bustedPluginsPresent());
}

// Options come from buildDefaults into both tables under the plug-in's group, the label and the
// description translated in the group's context; a plug-in id nobody has adds nothing, and a
// library without buildDefaults says so and has no options.
TEST(RoutinePluginsTest, BuildDefaultsAddsTranslatedOptionsUnderTheGroupAndItsAbsenceIsAnError)
{
    world();
    const int groupA = world().group("CRoutineA");
    for (OptionTable *table : {OptionList::s_table, OptionList::s_ZeroTable}) {
        ASSERT_EQ(table->idFromName(QStringLiteral("fixtureStrength"), groupA), kStrength);
        const int index = table->lookUp(kStrength, groupA);
        EXPECT_EQ(table->displayNameFromId(index), QStringLiteral("Stärke"));
        EXPECT_EQ(table->description(index), QStringLiteral("Wie stark es wirkt"));
        EXPECT_EQ(table->group(index), QStringLiteral("Fixture"));
        EXPECT_EQ(table->stage(index), QStringLiteral("Positive Vignette"));
        EXPECT_EQ(table->idFromName(QStringLiteral("fixtureStray"), groupA), -1);
    }
    bool found = false;
    EXPECT_EQ(OptionList::zeroList()->getInt(kStrength, groupA, found), 5);
    EXPECT_TRUE(LogCapture::instance().lines().contains(QStringLiteral("CRoutineA: unknown id adds -1")));
    EXPECT_TRUE(world().library("CRoutineA")->errorString().isEmpty());

    PluginLibrary *b = world().library("CRoutineB");
    EXPECT_EQ(b->errorString(), QStringLiteral("No buildDefaults function"));
    EXPECT_EQ(OptionList::s_table->idFromName(QStringLiteral("fixtureStrength"), b->groupId()), -1);
}

// Stage 300's routines stand right before "Sharpen", the higher priority first; the stage-650
// routine is the last step before the monitor conversion. A tile runs the priority-2 routine before the priority-1 one, and the
// routine without a needs-to-run routine never runs.
TEST_F(RoutineVersionTest, Stage300RoutinesRunByPriorityRightBeforeSharpenAndTheIdleOneNever)
{
    const ImagePipeline &pipe = Pipe::instance();
    const int sharpen = stepNamed(pipe, QStringLiteral("Sharpen"));
    ASSERT_GE(sharpen, 3);
    EXPECT_EQ(pipe.filter(sharpen - 3)->name(), QStringLiteral("CRoutineIdle:300"));
    EXPECT_EQ(pipe.filter(sharpen - 2)->name(), QStringLiteral("CRoutineA:300"));
    EXPECT_EQ(pipe.filter(sharpen - 1)->name(), QStringLiteral("CRoutineB:300"));
    EXPECT_EQ(pipe.filter(pipe.lastStep())->name(), QStringLiteral("WorkingToMonitor"));
    EXPECT_EQ(pipe.filter(pipe.lastStep() - 1)->name(), QStringLiteral("CEndStage:650"));

    // The program's own renderer in place of the version tests' stand-in.
    VersionChildMakers::installed().jpegRenderer = [](const AssetPtr<TileStack> &stack) -> Asset * {
        return new JpegRenderer(stack);
    };
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("order.jpg"), QSize(96, 64));
    ASSERT_FALSE(version.isNull());
    const qsizetype from = LogCapture::instance().size();
    AssetPtr<outputtest::LineCapture> output(new outputtest::LineCapture);
    output->setImage(version->tileStack(0));
    output->set16Bit(true);
    ASSERT_EQ(histogramtest::waitOnThread(output), 0);
    QStringList routines = LogCapture::instance().linesFrom(from, QStringLiteral("CRoutine"));
    routines.removeAll(QString());
    ASSERT_GE(routines.size(), 2) << "the routines ran";
    const qsizetype a = routines.indexOf(QStringLiteral("CRoutineA: stage 300 tile 0,0"));
    const qsizetype b = routines.indexOf(QStringLiteral("CRoutineB: stage 300 tile 0,0"));
    ASSERT_GE(a, 0) << routines.join(u'\n').toStdString();
    EXPECT_GT(b, a);
    for (const QString &line : routines)
        EXPECT_FALSE(line.startsWith(QStringLiteral("CRoutineIdle: stage"))) << line.toStdString();
}

// The corpus DNG developed with the stage-650 routine on is, sample for sample, a NumPy model of
// the routine applied to the same DNG developed with it off: three quarters, rounded down, in the
// samples the outputs take (the routine runs before the monitor conversion, so that files get it,
// not the screen alone); the viewer's picture changes with it too.
TEST_F(RoutineVersionTest, TheCorpusDngThroughTheEndStageRoutineEqualsTheModel)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!plugintest::haveNumPy())
        GTEST_SKIP() << "python3 with NumPy not installed";
    const QString dng = lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng");
    const int group = world().group("CEndStage");
    QTemporaryDir out;
    std::vector<std::vector<uint16_t>> renders[2];
    std::vector<std::vector<uint16_t>> viewer[2];
    for (int on = 0; on < 2; ++on) {
        const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("end%1.dng").arg(on), dng);
        ASSERT_FALSE(version.isNull());
        librarytest::changeMainOptions(version,
                                       [&](OptionList &options) { options.setBool(kEndStageOn, group, on != 0, false); });
        renders[on] = plugintest::renderOutputSourceTo(version, out.filePath(QStringLiteral("render%1.raw").arg(on)));
        viewer[on] = plugintest::renderTo(version, out.filePath(QStringLiteral("viewer%1.raw").arg(on)));
    }
    EXPECT_FALSE(viewer[0].empty());
    EXPECT_NE(viewer[0], viewer[1]) << "the viewer shows the routine's effect";
    ASSERT_FALSE(renders[0].empty());
    ASSERT_EQ(renders[0].size(), renders[1].size());
    const int width = int(renders[0].front().size() / 3);
    const int height = int(renders[0].size());
    const std::optional<std::pair<int, int>> counts =
            plugintest::modelDifferences(QStringLiteral("plain * 3 // 4"), out.filePath(QStringLiteral("render0.raw")),
                                         out.filePath(QStringLiteral("render1.raw")), width, height);
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->first, 0) << "samples unlike the model";
    EXPECT_GT(counts->second, width * height) << "the routine changed the picture";
}

// A settings change of the hot version reaches every routine plug-in before it is merged
// (about-to-change) and after (settings-changed), with the change's list, the stored list of the
// changed layer and the stored main layer's list; a change of a layer the settings lack reaches
// nobody.
TEST_F(RoutineVersionTest, TheHotVersionsSettingsChangeReachesAboutToChangeThenSettingsChanged)
{
    const int groupA = world().group("CRoutineA");
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("relay.jpg"));
    ASSERT_FALSE(version.isNull());
    librarytest::changeMainOptions(version, [&](OptionList &options) { options.setInt(kStrength, groupA, 3, false); });
    PluginHubImpl &hub = PluginHubImpl::instance();
    hub.doHotnessChanged(version);

    Settings change(false);
    QMap<int, SettingsRegion *> noRegions;
    auto *layer = new SettingsLayer(new OptionList(true), noRegions);
    layer->setLayerID(0);
    layer->setLayerPos(0);
    layer->options()->setInt(kStrength, groupA, 7, false);
    change.addLayer(layer);
    change.setCurrentLayer(0);
    const qsizetype from = LogCapture::instance().size();
    hub.settingsChanged(version->settingsAsset(), version, &change, true);
    hub.settingsChanged(version->settingsAsset(), version, &change, false);
    EXPECT_EQ(LogCapture::instance().linesFrom(from, QStringLiteral("CRoutineA: ")),
              (QStringList{QStringLiteral("CRoutineA: about-to-change layer 0 change 7 current 3 main 3"),
                           QStringLiteral("CRoutineA: settings-changed layer 0 change 7 current 3 main 3")}));
    const QStringList b = LogCapture::instance().linesFrom(from, QStringLiteral("CRoutineB: "));
    EXPECT_EQ(b.size(), 2) << "every routine plug-in";

    Settings elsewhere(false);
    auto *other = new SettingsLayer(new OptionList(true), noRegions);
    other->setLayerID(5);
    elsewhere.addLayer(other);
    elsewhere.setCurrentLayer(5);
    const qsizetype later = LogCapture::instance().size();
    hub.settingsChanged(version->settingsAsset(), version, &elsewhere, true);
    EXPECT_TRUE(LogCapture::instance().linesFrom(later, QStringLiteral("CRoutine")).isEmpty());
    hub.doHotnessChanged(AssetPtr<VersionAsset>());
}

// A button callback works on a copy of the block: what it writes there does not reach the record.
TEST(RoutinePluginsTest, AButtonCallbackGetsACopyOfTheBlockAndItsName)
{
    Plugin *record = world().library("CRoutineA")->plugin();
    const std::optional<Plugin::Button> button = record->button(QStringLiteral("fixtureAction"));
    ASSERT_TRUE(button);
    MarletPluginData copy = *record->block();
    MString name(QStringLiteral("fixtureAction"));
    OptionData data{};
    data.layer = -1;
    data.name = &name;
    const qsizetype from = LogCapture::instance().size();
    record->callButton(button->callback, &copy, data);
    EXPECT_EQ(LogCapture::instance().linesFrom(from, QStringLiteral("CRoutineA: ")),
              QStringList{QStringLiteral("CRoutineA: button fixtureAction")});
    EXPECT_EQ(copy.version, 99);
    EXPECT_EQ(record->block()->version, 7);
}

// Shut-down calls "unRegisterPlugin" with the block (the fixture leaves a marker in the user
// home), and the block's name string is freed. A second manager of its own, so the world's
// plug-ins stay registered for the other tests.
TEST(RoutinePluginsTest, CleanupCallsUnregisterPluginWithTheBlock)
{
    world();
    const QString folder = world().home.filePath(QStringLiteral("Shutdown"));
    QDir().mkpath(folder);
    lumoratest::makeFixtureBundle(folder, lumoratest::FixtureBundle(QStringLiteral("shutdown"), QStringLiteral("CRoutineB"),
                                                                    QStringLiteral("com.example.shutdown"))
                                                  .withLibraryFile(QString::fromUtf8(LUMORA_C_ROUTINE_B)));
    const QString marker = world().home.filePath(QStringLiteral("CRoutineB.unregistered"));
    QFile::remove(marker);
    auto *second = new PluginManager; // kept: its libraries stay loaded, as the program's do
    second->init({folder});
    PluginLibrary *library = second->lib(QStringLiteral("CRoutineB"));
    ASSERT_NE(library, nullptr);
    const MHandle name = library->plugin()->block()->name;
    ASSERT_STREQ(library->plugin()->block()->string.MStringAscii(name), "CRoutineB");
    EXPECT_FALSE(QFile::exists(marker));
    second->cleanup();
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("unregistered\n"));
    EXPECT_EQ(library->plugin()->block()->string.MStringAscii(name), nullptr) << "the name string is freed";
}
