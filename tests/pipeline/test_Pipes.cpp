#include "FactoryTables.h"
#include "MessageCapture.h"
#include "OptionTable.h"
#include "PipelineTestSupport.h"
#include "Pipes.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

using namespace pipetest;

namespace {

// Every step is numbered by its place.
void expectNumbered(const ImagePipeline &pipe)
{
    for (int step = 0; step < pipe.count(); ++step)
        EXPECT_EQ(pipe.filter(step)->step(), step);
}

// The steps of the main pipeline without profiler mode and plug-ins, in the order they must run
// (each works on what the ones before it made). A new step may stand anywhere between them.
const QStringList kMainSteps = {
    "UncompressedRawData", "RawNoise", "Demosaic", "TiffSrc", "JpegSrc", "Mip", "PreScalingFilter",
    "CameraRgbToWorkingspace_Rendered", "CloneLayer", "HealRendererFilter", "Highlights", "Quietrix",
    "SpatialDistortion", "Positive Vignette", "Mirror", "Crop", "WhiteBalance", "AutoLevel", "Exposure", "FillLight",
    "CameraRgbToWorkingspace_Raw", "Sharpen", "Invert", "Claravix", "Color", "SelectiveColor", "RgbToLab", "LabToRgb",
    "Curves", "Negative Vignette", "WorkingToMonitor"};

// The steps with an OpenCL variant.
const QStringList kOpenCLSteps = {"UncompressedRawData", "RawNoise", "Demosaic", "Highlights", "CameraRgbToWorkingspace_Raw", "Sharpen",
                                  "WorkingToMonitor"};

// The pipe's steps, checked to appear once each, with those named in known kept in pipe order.
QStringList knownStepsOf(const ImagePipeline &pipe, const QStringList &known)
{
    const QStringList names = namesOf(pipe);
    QStringList once = names;
    EXPECT_EQ(once.removeDuplicates(), 0) << names.join(u',').toStdString();
    QStringList kept;
    for (const QString &name : names)
        if (known.contains(name))
            kept << name;
    return kept;
}

int stepOf(const ImagePipeline &pipe, const char *name)
{
    const PipeFilter *filter = pipe.filter(QString::fromLatin1(name));
    EXPECT_NE(filter, nullptr) << name;
    return filter ? filter->step() : -1;
}

StandInFilter::Variant variantOf(const ImagePipeline &pipe, const QString &name)
{
    auto *standIn = dynamic_cast<StandInFilter *>(pipe.filter(name));
    EXPECT_NE(standIn, nullptr) << name.toStdString();
    return standIn ? standIn->variant() : StandInFilter::Host;
}

// Installs a plug-in hook for the test's duration.
class ScopedPluginHook
{
public:
    explicit ScopedPluginHook(Pipe::PluginHook hook) { Pipe::setPluginHook(std::move(hook)); }
    ~ScopedPluginHook() { Pipe::setPluginHook(nullptr); }
};

} // namespace

TEST(Pipes, MainPipelineHasItsStepsInOrderWithAndWithoutOpenCL)
{
    for (bool openCL : {false, true}) {
        SCOPED_TRACE(openCL);
        const std::unique_ptr<ImagePipeline> pipe = Pipe::build(openCL, false);
        EXPECT_EQ(knownStepsOf(*pipe, kMainSteps), kMainSteps);
        expectNumbered(*pipe);
        // The monitor conversion ends it: every output is of the steps before it.
        EXPECT_EQ(pipe->filter(pipe->lastStep())->name(), "WorkingToMonitor");
        EXPECT_FALSE(pipe->hasFilter("Equalizer"));
        for (const QString &name : kMainSteps) {
            if (PipeFilterMakers::maker(name))
                continue; // registered by a test below
            const bool openCLVariant = openCL && kOpenCLSteps.contains(name);
            EXPECT_EQ(variantOf(*pipe, name), openCLVariant ? StandInFilter::OpenCL : StandInFilter::Host)
                << name.toStdString();
        }
    }
}

TEST(Pipes, ProfilerModeCropsRightAfterPreScalingAndEqualizes)
{
    for (bool openCL : {false, true}) {
        SCOPED_TRACE(openCL);
        const std::unique_ptr<ImagePipeline> plain = Pipe::build(openCL, false);
        const std::unique_ptr<ImagePipeline> pipe = Pipe::build(openCL, true);
        QStringList expected = kMainSteps;
        expected.removeAt(expected.indexOf("Crop"));
        expected.insert(expected.indexOf("PreScalingFilter") + 1, "Crop");
        expected.insert(expected.indexOf("Crop") + 1, "Equalizer");
        EXPECT_EQ(knownStepsOf(*pipe, expected), expected);
        expectNumbered(*pipe);
        // Crop moves and the equalizer joins right after it; nothing else changes.
        EXPECT_EQ(pipe->count(), plain->count() + 1);
        EXPECT_EQ(stepOf(*pipe, "Crop"), stepOf(*pipe, "PreScalingFilter") + 1);
        EXPECT_EQ(stepOf(*pipe, "Equalizer"), stepOf(*pipe, "Crop") + 1);
        EXPECT_EQ(pipe->filter(pipe->lastStep())->name(), "WorkingToMonitor");
    }
}

// Every option row that names a step names one of the main pipeline's (profiler mode's too): a
// change of the option re-renders from that step, and a name the pipeline lacks would re-render
// nothing.
TEST(Pipes, EveryStepAnOptionNamesIsAStepOfTheMainPipeline)
{
    FactoryTables tables(true);
    const OptionTable *options = tables.defaults();
    const std::unique_ptr<ImagePipeline> pipe = Pipe::build(false, true);
    for (int index = 0; index < options->nextID(); ++index) {
        const QString stage = options->stage(index);
        if (stage.isEmpty())
            continue;
        SCOPED_TRACE(options->nameFromId(index).toStdString());
        EXPECT_TRUE(pipe->hasFilter(stage)) << stage.toStdString();
    }
}

TEST(Pipes, PostAndSimpleJpegPipelines)
{
    const std::unique_ptr<ImagePipeline> post = PostPipe::build();
    EXPECT_EQ(namesOf(*post), QStringList({"VersionStackSrc", "PostImage"}));
    EXPECT_EQ(post->lastStep(), 1);
    const std::unique_ptr<ImagePipeline> jpeg = SimpleJpegPipe::build();
    EXPECT_EQ(namesOf(*jpeg), QStringList({"JpegSrc", "Mip", "WorkingToMonitor"}));
    EXPECT_EQ(jpeg->lastStep(), 2);
    EXPECT_EQ(variantOf(*jpeg, "WorkingToMonitor"), StandInFilter::Host);
    // The singletons are built once and are the same object on every call.
    EXPECT_EQ(&PostPipe::instance(), &PostPipe::instance());
    EXPECT_EQ(PostPipe::instance().lastStep(), 1);
    EXPECT_EQ(SimpleJpegPipe::instance().lastStep(), 2);
}

// Plug-ins add their filters through the hook while the main pipeline is built, and only then.
TEST(Pipes, PluginFiltersJoinThroughTheHookWhileTheMainPipelineIsBuilt)
{
    int deleted = 0;
    ImagePipeline *built = nullptr;
    QList<bool> answers;
    ScopedPluginHook hook([&](ImagePipeline &pipe) {
        built = &pipe;
        answers << pipe.addPluginFilter(std::make_unique<CountedFilter>("After Sharpen", &deleted),
                                        ImagePipeline::After, "Sharpen");
        answers << pipe.addPluginFilter(std::make_unique<CountedFilter>("Lost", &deleted), ImagePipeline::Before,
                                        "No Such Step");
        answers << pipe.addPluginFilter(std::make_unique<CountedFilter>("Curves", &deleted), ImagePipeline::Last,
                                        QString());
        // The last steps a plug-in adds still reach the outputs: before the monitor conversion,
        // in the order they came.
        answers << pipe.addPluginFilter(std::make_unique<CountedFilter>("Last One", &deleted), ImagePipeline::Last,
                                        QString());
        answers << pipe.addPluginFilter(std::make_unique<CountedFilter>("Last Two", &deleted), ImagePipeline::Last,
                                        QString());
    });
    lumoratest::MessageCapture log;
    std::unique_ptr<ImagePipeline> pipe = Pipe::build(false, false);
    EXPECT_EQ(built, pipe.get());
    EXPECT_EQ(answers, QList<bool>({true, false, false, true, true}));
    EXPECT_EQ(deleted, 2) << "refused filters are deleted";
    EXPECT_TRUE(log.contains("Plugin filter not added Lost"));
    EXPECT_TRUE(log.contains("Plugin filter not added Curves"));

    // The same pipeline without them: each added filter stands where it asked, the rest in order.
    std::unique_ptr<ImagePipeline> plain;
    {
        ScopedPluginHook none(nullptr);
        plain = Pipe::build(false, false);
    }
    const QStringList plainNames = namesOf(*plain);
    EXPECT_EQ(knownStepsOf(*pipe, plainNames), plainNames);
    expectNumbered(*pipe);
    EXPECT_EQ(pipe->count(), plain->count() + 3);
    const int sharpen = stepOf(*pipe, "Sharpen");
    EXPECT_EQ(stepOf(*pipe, "After Sharpen"), sharpen + 1);
    EXPECT_EQ(pipe->filter(sharpen + 2)->name(), plain->filter(plain->filter("Sharpen")->step() + 1)->name());
    const int monitor = stepOf(*pipe, "WorkingToMonitor");
    EXPECT_EQ(monitor, pipe->lastStep());
    EXPECT_EQ(stepOf(*pipe, "Last Two"), monitor - 1);
    EXPECT_EQ(stepOf(*pipe, "Last One"), monitor - 2);
    EXPECT_EQ(pipe->filter(monitor - 3)->name(), plain->filter(plain->lastStep() - 1)->name());
    EXPECT_EQ(dynamic_cast<CountedFilter *>(pipe->filter("Curves")), nullptr) << "the built-in filter stays";

    // Once built, the pipeline takes no more.
    EXPECT_FALSE(pipe->addPluginFilter(std::make_unique<CountedFilter>("Late", &deleted), ImagePipeline::Last,
                                       QString()));
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(pipe->count(), plain->count() + 3);
}

// A filter registered under a step's name takes the stand-in's place, variant by variant.
TEST(Pipes, RegisteredFiltersReplaceTheStandIns)
{
    class Mirror : public PipeFilter
    {
    public:
        explicit Mirror(bool openCL) : openCL(openCL) {}
        QString name() const override { return QStringLiteral("Mirror"); }
        const bool openCL;
    };
    const int standInStep = Pipe::build(true, false)->filter("Mirror")->step();
    PipeFilterMakers::registerMaker("Mirror", [](bool openCL) -> PipeFilter * { return new Mirror(openCL); });
    EXPECT_NE(PipeFilterMakers::maker("Mirror"), nullptr);
    EXPECT_EQ(PipeFilterMakers::maker("Nothing"), nullptr);
    const std::unique_ptr<ImagePipeline> pipe = Pipe::build(true, false);
    auto *mirror = dynamic_cast<Mirror *>(pipe->filter("Mirror"));
    ASSERT_NE(mirror, nullptr);
    EXPECT_FALSE(mirror->openCL) << "the step has no OpenCL variant";
    EXPECT_EQ(mirror->step(), standInStep);
}
