// Loading plug-ins from bundle folders: the order and ids, every refusal with its log lines, the
// same name in two folders, the groups, the registration order inside the main pipeline's hook,
// the slow-tiles flag and shut-down. The plug-ins are the project's fixture libraries.
#include "PluginBundles.h"

#include "ImagePipeline.h"
#include "MessageCapture.h"
#include "PluginLibrary.h"
#include "PluginManager.h"
#include "Pipes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <utility>

using lumoratest::FixtureBundle;
using lumoratest::makeFixtureBundle;

namespace {

class ManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char *folder : {"user", "install", "system"})
            QDir().mkpath(folder_(folder));
    }
    QString folder_(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QStringList folders() const { return {folder_("user"), folder_("install"), folder_("system")}; }
    int count(const lumoratest::MessageCapture &capture, const QString &line) const
    {
        return int(std::count(capture.lines().begin(), capture.lines().end(), line));
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ManagerTest, NoBundlesLoadNothingNotEvenTheBuiltInPlugin)
{
    PluginManager manager;
    manager.init(folders());
    EXPECT_TRUE(manager.libs().isEmpty());
    EXPECT_FALSE(manager.bustedPluginsPresent());
    // The stage numbers plug-ins name, each with the step it places them before; a new step may
    // bring a stage of its own, but these never change.
    const std::pair<int, const char *> kStages[] = {
            {30, "Quietrix"},         {35, "SpatialDistortion"}, {40, "Positive Vignette"},
            {50, "Exposure"},         {100, "FillLight"},        {150, "WhiteBalance"},
            {200, "CameraRgbToWorkingspace_Raw"}, {225, "CameraRgbToWorkingspace_Raw"}, {250, "RgbToLab"},
            {300, "Sharpen"},         {350, "LabToRgb"},         {450, "SelectiveColor"},
            {500, "SelectiveColor"},  {510, "Color"},            {550, "Curves"},
            {600, "Negative Vignette"}, {610, "Negative Vignette"}, {650, "End"}};
    for (const auto &[stage, step] : kStages)
        EXPECT_EQ(manager.pipeStages().value(stage), QString::fromLatin1(step)) << stage;
    // A stage whose step the pipeline lacks would refuse every plug-in placed there; the last
    // stage goes before the monitor conversion by name of no step.
    for (const bool profiler : {false, true}) {
        const std::unique_ptr<ImagePipeline> pipe = Pipe::build(false, profiler);
        for (auto stage = manager.pipeStages().constBegin(); stage != manager.pipeStages().constEnd(); ++stage)
            if (stage.key() != 650) {
                EXPECT_TRUE(pipe->hasFilter(stage.value())) << stage.key() << " " << stage.value().toStdString();
            }
    }
}

TEST_F(ManagerTest, BuiltInFirstThenBundlesByNameWithoutCase)
{
    makeFixtureBundle(folder_("user"), FixtureBundle(QStringLiteral("b"), QStringLiteral("b"), QStringLiteral("org.b")));
    makeFixtureBundle(folder_("user"), FixtureBundle(QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("org.a")));
    lumoratest::MessageCapture capture;
    PluginManager manager;
    manager.init(folders());
    ASSERT_EQ(manager.libs().size(), 3);
    EXPECT_EQ(manager.lib(1)->bundlePath(), PluginLibrary::kBuiltinBundle);
    EXPECT_EQ(manager.lib(QStringLiteral("MarletBuiltin"))->id(), 1);
    EXPECT_EQ(manager.lib(QStringLiteral("A"))->id(), 2);
    EXPECT_EQ(manager.lib(QStringLiteral("b"))->id(), 3);
    EXPECT_EQ(manager.libWithIdentifier(QStringLiteral("org.b")), manager.lib(3));
    // Each plug-in's init got its ids and its bundle.
    EXPECT_EQ(QString::fromUtf8(lumoratest::readBytes(folder_("user") + QStringLiteral("/A.lmplugin/lib/calls.txt"))),
              QStringLiteral("init 2 2 %1/A.lmplugin\n").arg(folder_("user")));
    // Neither fixture is white-listed: one warning each, and small tiles.
    EXPECT_EQ(count(capture, QStringLiteral("Warning: slow tiles used because plugin is not white listed: A")), 1);
    EXPECT_EQ(count(capture, QStringLiteral("Warning: slow tiles used because plugin is not white listed: MarletBuiltin")), 0);
    EXPECT_TRUE(manager.bustedPluginsPresent());
}

TEST_F(ManagerTest, RefusedBundlesLogOnceAndLeaveNoTrace)
{
    const QString user = folder_("user");
    makeFixtureBundle(user, FixtureBundle(QStringLiteral("a1")).withLibrary(FixtureBundle::NoManifest));
    makeFixtureBundle(user, FixtureBundle(QStringLiteral("a2"), QStringLiteral("NoSyms"), QStringLiteral("n")).withLibrary(FixtureBundle::NoSymbols));
    makeFixtureBundle(user, FixtureBundle(QStringLiteral("a3"), QStringLiteral("Old"), QStringLiteral("o")).withGroup(QStringLiteral("OldGroup")).withVersion(4));
    makeFixtureBundle(user, FixtureBundle(QStringLiteral("a4"), QStringLiteral("Good"), QStringLiteral("same")));
    makeFixtureBundle(user, FixtureBundle(QStringLiteral("a5"), QStringLiteral("Twin"), QStringLiteral("same")).withGroup(QStringLiteral("TwinGroup")));
    makeFixtureBundle(user, FixtureBundle(QStringLiteral("a6"), QStringLiteral("Refuses"), QStringLiteral("r")).failingInit());
    makeFixtureBundle(user, FixtureBundle(QStringLiteral("a7"), QStringLiteral("Last"), QStringLiteral("l")));
    lumoratest::MessageCapture capture;
    PluginManager manager;
    manager.init(folders());

    const struct {
        const char *dir;
        QString message;
        bool scanLine; // the scan's own "Error loading plugin" line (not for failures of init)
    } refused[] = {
            {"a1", QStringLiteral("Error reading plugin manifest (Info.lmpxml)."), false},
            {"a2", QStringLiteral("Plugin library contained no recognizable symbols."), true},
            {"a3", QStringLiteral("Invalid plugin version number: 4. Plugin must be recompiled against the current SDK."), true},
            {"a5", QStringLiteral("Plugin identifier (same) is already in use."), true},
            {"a6", QStringLiteral("Plugin reported an initialization error."), true},
    };
    // The start tells the user of the same bundles, each once, with the same reasons.
    ASSERT_EQ(manager.refusals().size(), int(std::size(refused)));
    for (int i = 0; i < int(std::size(refused)); ++i) {
        EXPECT_EQ(manager.refusals()[i].bundle, user + u'/' + QLatin1String(refused[i].dir) + QStringLiteral(".lmplugin"));
        EXPECT_EQ(manager.refusals()[i].reason, refused[i].message) << refused[i].dir;
    }
    for (const auto &r : refused) {
        const QString path = user + u'/' + QLatin1String(r.dir) + QStringLiteral(".lmplugin");
        EXPECT_EQ(count(capture, r.message), 1) << r.dir;
        EXPECT_EQ(count(capture, QStringLiteral("Error loading plugin: ") + path), r.scanLine ? 1 : 0) << r.dir;
        EXPECT_EQ(count(capture, QStringLiteral("Error initializing plugin: ") + path), r.scanLine ? 0 : 1) << r.dir;
    }
    // The refused ones' ids went to the next that loaded; their names, identifiers and groups are gone.
    ASSERT_EQ(manager.libs().size(), 3);
    EXPECT_EQ(manager.lib(QStringLiteral("Good"))->id(), 2);
    EXPECT_EQ(manager.lib(QStringLiteral("Last"))->id(), 3);
    EXPECT_EQ(manager.lib(4), nullptr);
    for (const char *name : {"NoSyms", "Old", "Twin", "Refuses"})
        EXPECT_EQ(manager.lib(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(manager.libWithIdentifier(QStringLiteral("same")), manager.lib(2));
    EXPECT_EQ(manager.libWithIdentifier(QStringLiteral("o")), nullptr);
    EXPECT_EQ(manager.groupId(QStringLiteral("OldGroup")), -1);
    EXPECT_EQ(manager.groupId(QStringLiteral("TwinGroup")), -1);
    EXPECT_EQ(manager.groupName(4), QString());
}

TEST_F(ManagerTest, TheUsersCopyWinsAndGroupsAreSharedByName)
{
    makeFixtureBundle(folder_("user"), FixtureBundle(QStringLiteral("P"), QStringLiteral("P"), QStringLiteral("u.p")).withGroup(QStringLiteral("Shared")));
    makeFixtureBundle(folder_("system"), FixtureBundle(QStringLiteral("P"), QStringLiteral("P"), QStringLiteral("s.p")));
    makeFixtureBundle(folder_("system"), FixtureBundle(QStringLiteral("Q"), QStringLiteral("Q"), QStringLiteral("s.q")).withGroup(QStringLiteral("Shared")));
    lumoratest::MessageCapture capture;
    PluginManager manager;
    manager.init(folders());
    EXPECT_EQ(manager.lib(QStringLiteral("P"))->bundle()->identifier(), QStringLiteral("u.p"));
    EXPECT_EQ(count(capture, QStringLiteral("Error loading plugin: ") + folder_("system") + QStringLiteral("/P.lmplugin")), 1);
    EXPECT_EQ(count(capture, QStringLiteral("A plugin with the same name has already loaded.")), 1);
    // Q registers with id 3 and the group of P, the first to name it.
    EXPECT_EQ(manager.lib(QStringLiteral("Q"))->id(), 3);
    EXPECT_EQ(manager.lib(QStringLiteral("Q"))->groupId(), 2);
    EXPECT_EQ(manager.groupId(QStringLiteral("Shared")), 2);
    EXPECT_EQ(manager.groupName(2), QStringLiteral("Shared"));
    EXPECT_EQ(manager.groupId(QStringLiteral("MarletBuiltin")), 1);
    EXPECT_EQ(manager.groupId(QStringLiteral("Unknown")), -1);
    EXPECT_TRUE(manager.groupName(99).isNull());
}

TEST_F(ManagerTest, FixtureExportsTheFactory)
{
    if (!lumoratest::haveTool(QStringLiteral("nm")))
        GTEST_SKIP() << "nm is not installed";
    const QString symbols = QString::fromUtf8(
            lumoratest::runTool(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                                       QString::fromUtf8(LUMORA_FIXTURE_PLUGIN)}));
    EXPECT_TRUE(symbols.contains(QStringLiteral(" T m5plugin\n"))) << symbols.toStdString();
}

TEST_F(ManagerTest, FiltersRegisterByPriorityOnceInsideThePipelineHook)
{
    // Loaded in this order (by folder name); priorities 5, 1, 5.
    makeFixtureBundle(folder_("user"), FixtureBundle(QStringLiteral("p1"), QStringLiteral("First5"), QStringLiteral("1")).withPriority(5));
    makeFixtureBundle(folder_("user"), FixtureBundle(QStringLiteral("p2"), QStringLiteral("Low1"), QStringLiteral("2")).withPriority(1));
    makeFixtureBundle(folder_("user"), FixtureBundle(QStringLiteral("p3"), QStringLiteral("Second5"), QStringLiteral("3")).withPriority(5));
    PluginManager manager;
    manager.init(folders());
    ImagePipeline *seen = nullptr;
    bool accepting = false;
    Pipe::setPluginHook([&](ImagePipeline &pipeline) {
        manager.initializePlugins(&pipeline);
        seen = &pipeline;
        accepting = pipeline.acceptsPlugins();
    });
    lumoratest::MessageCapture capture;
    std::unique_ptr<ImagePipeline> pipe = Pipe::build(false, false);
    Pipe::setPluginHook({});
    EXPECT_EQ(seen, pipe.get());
    EXPECT_TRUE(accepting);
    QStringList order;
    for (const QString &line : capture.lines())
        if (line.startsWith(QStringLiteral("Registering Lumora plugin... ")))
            order << line.section(QStringLiteral("... "), 1);
    EXPECT_EQ(order, QStringList({QStringLiteral("MarletBuiltin"), QStringLiteral("Low1"), QStringLiteral("Second5"),
                                  QStringLiteral("First5")}));
    for (const char *dir : {"p1", "p2", "p3"}) {
        const QString calls = QString::fromUtf8(lumoratest::readBytes(
                folder_("user") + u'/' + QLatin1String(dir) + QStringLiteral(".lmplugin/lib/calls.txt")));
        EXPECT_TRUE(calls.endsWith(QStringLiteral("registerFilters\nfinish\n"))) << dir << calls.toStdString();
        EXPECT_EQ(calls.count(QStringLiteral("registerFilters")), 1) << dir;
    }
    EXPECT_EQ(manager.pipelineBeingBuilt(), nullptr);

    manager.cleanup();
    EXPECT_TRUE(manager.pipeStages().isEmpty());
    EXPECT_EQ(manager.libs().size(), 4) << "nothing is unloaded at shut-down";
}

TEST_F(ManagerTest, LocaleFilesAreTheLoadedBundlesOwn)
{
    lumoratest::writeBytes(m_dir.filePath(QStringLiteral("x_de.qm")), "qm");
    const QString bundle = makeFixtureBundle(folder_("user"), FixtureBundle(QStringLiteral("L"), QStringLiteral("L"), QStringLiteral("l")).withLocaleFiles(QStringList{m_dir.filePath(QStringLiteral("x_de.qm"))}));
    PluginManager manager;
    manager.init(folders());
    EXPECT_EQ(manager.localeFiles(), QStringList({bundle + QStringLiteral("/locale/x_de.qm")}));
}

// The bundle a start was loading when it died (the record left in the settings) is turned off at
// the next start and named among the refusals; the bundles beside it load. It stays off, and
// named, at the starts after until a fresh copy is installed. A start that ends its loading
// leaves no record behind.
TEST_F(ManagerTest, TheBundleALastStartDiedLoadingIsTurnedOffUntilInstalledAgain)
{
    const QString user = folder_("user");
    const QString bad = makeFixtureBundle(user, FixtureBundle(QStringLiteral("Bad"), QStringLiteral("Bad"), QStringLiteral("org.bad")));
    makeFixtureBundle(user, FixtureBundle(QStringLiteral("Good"), QStringLiteral("Good"), QStringLiteral("org.good")));
    QSettings settings(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    {
        PluginManager clean;
        clean.setStartSettings(&settings);
        clean.init(folders());
        EXPECT_TRUE(clean.refusals().isEmpty());
        EXPECT_NE(clean.lib(QStringLiteral("Bad")), nullptr);
    }
    EXPECT_FALSE(QSettings(settings.fileName(), QSettings::IniFormat).contains(QStringLiteral("Plugins/loading")));

    // As a start that died inside Bad's code leaves it.
    settings.setValue(QStringLiteral("Plugins/loading"), bad);
    settings.sync();
    const struct {
        const char *label;
        bool reinstall;
        bool badLoads;
        int refusals;
    } starts[] = {{"the next start", false, false, 1}, {"a later start", false, false, 1}, {"after a reinstall", true, true, 0}};
    for (const auto &start : starts) {
        SCOPED_TRACE(start.label);
        PluginManager manager;
        manager.setStartSettings(&settings);
        if (start.reinstall)
            manager.startRecord().enable(bad);
        manager.init(folders());
        EXPECT_EQ(manager.lib(QStringLiteral("Bad")) != nullptr, start.badLoads);
        EXPECT_NE(manager.lib(QStringLiteral("Good")), nullptr);
        ASSERT_EQ(manager.refusals().size(), start.refusals);
        if (start.refusals) {
            EXPECT_EQ(manager.refusals().first().bundle, bad);
            EXPECT_TRUE(manager.refusals().first().reason.contains(QStringLiteral("ended while this plug-in was starting")));
        }
        // On disk, for the process that comes next.
        const QSettings stored(settings.fileName(), QSettings::IniFormat);
        EXPECT_FALSE(stored.contains(QStringLiteral("Plugins/loading")));
        EXPECT_EQ(stored.value(QStringLiteral("Plugins/disabled")).toStringList(),
                  start.badLoads ? QStringList() : QStringList{bad});
    }
}

// Each bundle's library is tried first by the load probe, a program of its own: only a trial that
// does not end within the start's 4 s leaves the bundle out (refused as a slow start, nothing of
// it loaded); a trial that fails, dies or cannot be started leaves the decision to the manager's
// own loading, which loads a good library as before.
TEST_F(ManagerTest, OnlyALoadTrialThatDoesNotEndLeavesTheBundleOut)
{
    const struct {
        const char *label;
        const char *trial; // the probe's shell text for every library but Slow's; null: no probe file
        bool slowNeverEnds;
    } kCases[] = {
            {"a trial that ends at once", "exit 0", false},
            {"a trial that fails", "echo 'cannot open' >&2; exit 1", false},
            {"a trial that dies", "kill -SEGV $$", false},
            {"no probe program", nullptr, false},
            {"a trial of Slow's library that never ends", "exit 0", true},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString user = dir.filePath(QStringLiteral("user"));
        for (const char *name : {"A", "Slow", "Z"})
            makeFixtureBundle(user, FixtureBundle(QLatin1String(name), QLatin1String(name), QStringLiteral("org.") + QLatin1String(name)));
        const QString probe = dir.filePath(QStringLiteral("probe.sh"));
        if (c.trial) {
            const QByteArray script = QByteArray("#!/bin/sh\ncase \"$1\" in *Slow.lmplugin*) ") +
                                      (c.slowNeverEnds ? "exec sleep 60" : ":") + " ;; esac\n" + c.trial + "\n";
            lumoratest::writeBytes(probe, script);
            ASSERT_TRUE(QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        lumoratest::MessageCapture capture;
        PluginManager manager;
        manager.setLoadProbe(probe);
        manager.init({user});
        const QString slow = user + QStringLiteral("/Slow.lmplugin");
        EXPECT_NE(manager.lib(QStringLiteral("A")), nullptr);
        EXPECT_NE(manager.lib(QStringLiteral("Z")), nullptr);
        if (c.slowNeverEnds) {
            EXPECT_EQ(manager.lib(QStringLiteral("Slow")), nullptr);
            ASSERT_EQ(manager.refusals().size(), 1);
            EXPECT_EQ(manager.refusals()[0].bundle, slow);
            EXPECT_EQ(manager.refusals()[0].reason,
                      QStringLiteral("The plug-in did not finish starting within 4 seconds, so it was not loaded this time."));
            EXPECT_EQ(count(capture, QStringLiteral("Plugin still starting after 4000 ms, not loaded: ") + slow), 1);
        } else {
            EXPECT_NE(manager.lib(QStringLiteral("Slow")), nullptr);
            EXPECT_TRUE(manager.refusals().isEmpty());
        }
    }
}
