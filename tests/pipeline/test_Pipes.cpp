#include "MessageCapture.h"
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

// The main pipeline without profiler mode and plug-ins, in step order.
const QStringList kMainSteps = {
    "UncompressedRawData", "RawNoise", "Demosaic", "TiffSrc", "JpegSrc", "Mip", "PreScalingFilter",
    "CameraRgbToWorkingspace_Rendered", "CloneLayer", "HealRendererFilter", "Highlights", "Quietrix",
    "SpatialDistortion", "Positive Vignette", "Mirror", "Crop", "WhiteBalance", "AutoLevel", "Exposure", "FillLight",
    "CameraRgbToWorkingspace_Raw", "Sharpen", "Invert", "Claravix", "Color", "SelectiveColor", "RgbToLab", "LabToRgb",
    "Curves", "Negative Vignette", "WorkingToMonitor"};

// The steps with an OpenCL variant.
const QStringList kOpenCLSteps = {"UncompressedRawData", "RawNoise", "Demosaic", "Highlights", "CameraRgbToWorkingspace_Raw", "Sharpen",
                                  "WorkingToMonitor"};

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
        EXPECT_EQ(namesOf(*pipe), kMainSteps);
        expectNumbered(*pipe);
        EXPECT_EQ(pipe->lastStep(), 30);
        EXPECT_EQ(pipe->filter("Crop")->step(), 15);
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
        const std::unique_ptr<ImagePipeline> pipe = Pipe::build(openCL, true);
        QStringList expected = kMainSteps;
        expected.removeAt(expected.indexOf("Crop"));
        expected.insert(expected.indexOf("PreScalingFilter") + 1, "Crop");
        expected.insert(expected.indexOf("Crop") + 1, "Equalizer");
        EXPECT_EQ(namesOf(*pipe), expected);
        expectNumbered(*pipe);
        EXPECT_EQ(pipe->count(), 32);
        EXPECT_EQ(pipe->filter("Crop")->step(), 7);
        EXPECT_EQ(pipe->filter("Equalizer")->step(), 8);
        EXPECT_EQ(pipe->filter("CameraRgbToWorkingspace_Rendered")->step(), 9);
        EXPECT_EQ(pipe->filter("WorkingToMonitor")->step(), 31);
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

    EXPECT_EQ(pipe->count(), 34);
    EXPECT_EQ(pipe->filter("Sharpen")->step(), 21);
    EXPECT_EQ(pipe->filter("After Sharpen")->step(), 22);
    EXPECT_EQ(pipe->filter("Invert")->step(), 23);
    EXPECT_EQ(pipe->filter("Negative Vignette")->step(), 30);
    EXPECT_EQ(pipe->filter("Last One")->step(), 31);
    EXPECT_EQ(pipe->filter("Last Two")->step(), 32);
    EXPECT_EQ(pipe->filter("WorkingToMonitor")->step(), 33);
    EXPECT_EQ(dynamic_cast<CountedFilter *>(pipe->filter("Curves")), nullptr) << "the built-in filter stays";

    // Once built, the pipeline takes no more.
    EXPECT_FALSE(pipe->addPluginFilter(std::make_unique<CountedFilter>("Late", &deleted), ImagePipeline::Last,
                                       QString()));
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(pipe->count(), 34);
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
    PipeFilterMakers::registerMaker("Mirror", [](bool openCL) -> PipeFilter * { return new Mirror(openCL); });
    EXPECT_NE(PipeFilterMakers::maker("Mirror"), nullptr);
    EXPECT_EQ(PipeFilterMakers::maker("Nothing"), nullptr);
    const std::unique_ptr<ImagePipeline> pipe = Pipe::build(true, false);
    auto *mirror = dynamic_cast<Mirror *>(pipe->filter("Mirror"));
    ASSERT_NE(mirror, nullptr);
    EXPECT_FALSE(mirror->openCL) << "the step has no OpenCL variant";
    EXPECT_EQ(mirror->step(), 14);
}
