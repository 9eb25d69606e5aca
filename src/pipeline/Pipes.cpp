#include "Pipes.h"

#include "CLManager.h"
#include "Globals.h"
#include "ImagePipeline.h"
#include "MAssert.h"
#include "StandInFilter.h"

#include <QHash>

#include <mutex>

namespace {

enum class When { Always, ProfilerOnly, NotProfiler };

// The name is both the key of the maker lookup and the name the made filter must answer. A row's
// position in its table decides the step's place in the pipeline.
struct PipeRow {
    const char *name;
    bool hasOpenCLVariant;
    When when;
};

// The main pipeline's steps in order. In the profiler mode the crop comes right after the
// pre-scaling, followed by the equalizer, and there is no crop after the mirror. The
// camera-to-working-space step of rendered files converts them before any adjustment; the one of
// raw files converts camera data after white balance, exposure and fill light.
constexpr PipeRow kMainRows[] = {
    {"UncompressedRawData", true, When::Always},
    {"RawNoise", true, When::Always},
    {"Demosaic", true, When::Always},
    {"TiffSrc", false, When::Always},
    {"JpegSrc", false, When::Always},
    {"Mip", false, When::Always},
    {"PreScalingFilter", false, When::Always},
    {"Crop", false, When::ProfilerOnly},
    {"Equalizer", false, When::ProfilerOnly},
    {"CameraRgbToWorkingspace_Rendered", false, When::Always},
    {"CloneLayer", false, When::Always},
    {"HealRendererFilter", false, When::Always},
    {"Highlights", true, When::Always},
    {"Quietrix", false, When::Always},
    {"SpatialDistortion", false, When::Always},
    {"Positive Vignette", false, When::Always},
    {"Mirror", false, When::Always},
    {"Crop", false, When::NotProfiler},
    {"WhiteBalance", false, When::Always},
    {"AutoLevel", false, When::Always},
    {"Exposure", false, When::Always},
    {"FillLight", false, When::Always},
    {"CameraRgbToWorkingspace_Raw", true, When::Always},
    {"Sharpen", true, When::Always},
    {"Invert", false, When::Always},
    {"Claravix", false, When::Always},
    {"Color", false, When::Always},
    {"SelectiveColor", false, When::Always},
    {"RgbToLab", false, When::Always},
    {"LabToRgb", false, When::Always},
    {"Curves", false, When::Always},
    {"Negative Vignette", false, When::Always},
    {"WorkingToMonitor", true, When::Always},
};

constexpr PipeRow kPostRows[] = {
    {"VersionStackSrc", false, When::Always},
    {"PostImage", false, When::Always},
};

constexpr PipeRow kSimpleJpegRows[] = {
    {"JpegSrc", false, When::Always},
    {"Mip", false, When::Always},
    {"WorkingToMonitor", false, When::Always},
};

struct MakerRegistry {
    std::mutex lock;
    QHash<QString, PipeFilterMakers::Maker> makers;
};

// Filled by registration objects of any library during static initialisation, so built on
// first use; never destroyed.
MakerRegistry &makerRegistry()
{
    // The pointer is never deleted, so the registry stays usable for code that runs during static
    // destruction.
    static MakerRegistry *const s_registry = new MakerRegistry;
    return *s_registry;
}

// Holds the one current hook; the lock covers replacing and copying it, not calling it.
struct HookSlot {
    std::mutex lock;
    Pipe::PluginHook hook;
};

HookSlot &pluginHookSlot()
{
    static HookSlot *const s_slot = new HookSlot;
    return *s_slot;
}

template<std::size_t N>
std::unique_ptr<ImagePipeline> buildPipe(const PipeRow (&rows)[N], bool openCL, bool profilerMode)
{
    auto pipe = std::make_unique<ImagePipeline>();
    for (const PipeRow &row : rows) {
        // Of the 33 main rows, 32 pass in profiler mode and 31 otherwise; either way exactly one
        // of the two Crop rows passes, which keeps step names unique.
        if ((row.when == When::ProfilerOnly && !profilerMode) || (row.when == When::NotProfiler && profilerMode))
            continue;
        const QString name = QString::fromLatin1(row.name);
        // OpenCL needs both the caller's wish and the row's flag: with openCL true, Demosaic is
        // made as OpenCL and Mip still as host.
        pipe->addFilter(PipeFilterMakers::make(name, openCL && row.hasOpenCLVariant), ImagePipeline::Last, QString());
    }
    return pipe;
}

// The small pipelines take no plug-ins and no OpenCL variants.
template<std::size_t N>
std::unique_ptr<ImagePipeline> buildSmallPipe(const PipeRow (&rows)[N])
{
    std::unique_ptr<ImagePipeline> pipe = buildPipe(rows, false, false);
    // Has to follow the last addFilter, since the base filter's answers depend on the step number.
    pipe->numberSteps();
    return pipe;
}

} // namespace

// A second maker for the same name replaces the first; filters already made stay as they are.
void PipeFilterMakers::registerMaker(const QString &name, Maker maker)
{
    MakerRegistry &registry = makerRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    registry.makers.insert(name, maker);
}

PipeFilterMakers::Maker PipeFilterMakers::maker(const QString &name)
{
    MakerRegistry &registry = makerRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    return registry.makers.value(name, nullptr);
}

PipeFilter *PipeFilterMakers::make(const QString &name, bool openCL)
{
    // maker() has released the registry lock by now, so a maker may itself use the registry
    // without deadlock.
    if (Maker made = maker(name)) {
        PipeFilter *filter = made(openCL);
        M_ASSERT(filter != nullptr && filter->name() == name, "A registered filter answers its step's name");
        return filter;
    }
    return new StandInFilter(name, openCL ? StandInFilter::OpenCL : StandInFilter::Host);
}

// Replaces the former hook; an empty one means no plug-in steps. Pipelines already built are not
// touched.
void Pipe::setPluginHook(PluginHook hook)
{
    HookSlot &slot = pluginHookSlot();
    std::lock_guard<std::mutex> lock(slot.lock);
    slot.hook = std::move(hook);
}

std::unique_ptr<ImagePipeline> Pipe::build(bool openCL, bool profilerMode)
{
    std::unique_ptr<ImagePipeline> pipe = buildPipe(kMainRows, openCL, profilerMode);
    // The hook is copied under the lock and called after it is released, so a slow hook blocks
    // nobody and may call setPluginHook itself.
    PluginHook hook;
    {
        HookSlot &slot = pluginHookSlot();
        std::lock_guard<std::mutex> lock(slot.lock);
        hook = slot.hook;
    }
    if (hook) {
        // Plug-ins are accepted just for the length of the hook call.
        pipe->setAcceptsPlugins(true);
        hook(*pipe);
        pipe->setAcceptsPlugins(false);
    }
    // Comes after the hook so that the steps it added are numbered along with the built-in ones.
    pipe->numberSteps();
    return pipe;
}

ImagePipeline &Pipe::instance()
{
    // Initialisation of the static runs once, and other threads wait for it. The OpenCL and
    // profiler choices are therefore fixed by the first call; with globals still null, that is the
    // normal mode. The hook runs inside this initialisation, so it must not call instance().
    static ImagePipeline *const s_pipe =
        build(CLManager::useOpenCL(), globals != nullptr && globals->profilerMode()).release();
    return *s_pipe;
}

std::unique_ptr<ImagePipeline> PostPipe::build()
{
    return buildSmallPipe(kPostRows);
}

ImagePipeline &PostPipe::instance()
{
    static ImagePipeline *const s_pipe = build().release();
    return *s_pipe;
}

std::unique_ptr<ImagePipeline> SimpleJpegPipe::build()
{
    return buildSmallPipe(kSimpleJpegRows);
}

ImagePipeline &SimpleJpegPipe::instance()
{
    static ImagePipeline *const s_pipe = build().release();
    return *s_pipe;
}
