// The plug-in hub with the plug-in kit's fixture plug-in loaded from a temporary "Plugins"
// folder: where its filter lands in the main pipeline, what the hub refuses outside the
// registration windows, the filter developing the corpus DNG beside a NumPy model of it, the
// version properties and the views' asset scopes.

#include "PluginWorld.h"

#include "FilterTileTestSupport.h"
#include "HistogramTestSupport.h"
#include "OutputTestSupport.h"
#include "VersionTestSupport.h"

#include "MImage.h"
#include "PipeFilter.h"
#include "PluginFilter.h"
#include "PluginPipeFilter.h"
#include "PluginPipeSettingsTileMapper.h"
#include "ThreadSharedAutoUser.h"
#include "TileMapper.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using plugintest::world;

constexpr int kModeOption = 1;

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
// pipeline is built; what it tried from init (a filter, an option) and a place before a filter
// that does not exist were refused and left nothing behind, as is a filter added now.
TEST(PluginHubTest, ThePluginsFilterIsTheLastStepAndNothingElseWasAdded)
{
    plugintest::PluginWorld &w = world();
    const ImagePipeline &pipe = Pipe::instance();
    ASSERT_EQ(pipe.filter(pipe.lastStep())->name(), QStringLiteral("SdkFixture"));
    EXPECT_EQ(stepsNamed(pipe, QStringLiteral("SdkFixture")), 1);
    const QStringList calls = w.calls();
    for (const char *line : {"hub 1", "addFilter in init 0", "addIntOption in init 0", "before unknown 0", "last 1",
                             "option 1"})
        EXPECT_TRUE(calls.contains(QString::fromLatin1(line))) << line << " in " << calls.join(u'|').toStdString();

    PluginHubImpl &hub = PluginHubImpl::instance();
    IdleFilter late;
    const int steps = pipe.count();
    EXPECT_FALSE(hub.addFilter(&late, PluginHub_0::PlaceLast, QString()));
    EXPECT_EQ(pipe.count(), steps);
    EXPECT_FALSE(hub.addIntOption(7, QStringLiteral("late"), QString(), QString(), QString(), 1, 0, 0));
    EXPECT_EQ(hub.optionIdForName(QStringLiteral("late"), w.group), -1);

    EXPECT_EQ(hub.step(QStringLiteral("SdkFixture")), pipe.lastStep());
    EXPECT_EQ(hub.step(QStringLiteral("NoSuchFilter")), -1);
    EXPECT_EQ(hub.step(&late), -1) << "a plug-in filter the pipeline does not hold";
    EXPECT_EQ(hub.filterNameForStep(pipe.lastStep()), QStringLiteral("SdkFixture"));
    EXPECT_TRUE(hub.filterNameForStep(pipe.lastStep() + 1).isNull());
    EXPECT_TRUE(hub.filterNameForStep(-1).isNull());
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
