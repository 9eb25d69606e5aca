#pragma once

#include <QString>

#include <functional>
#include <memory>

class ImagePipeline;
class PipeFilter;

// The filters of the pipelines' steps, made by name. Each filter registers its maker under its
// step's name while its library loads, with a static registration object; the pipelines ask for
// the maker of each step when they are built. A step whose filter is not registered gets a
// stand-in (StandInFilter) of that name, which does nothing.
class PipeFilterMakers
{
public:
    // The filter of the step, the OpenCL variant when asked for and the step has one.
    using Maker = PipeFilter *(*)(bool openCL);

    // A later registration of a name replaces an earlier one. Before the pipelines are built.
    static void registerMaker(const QString &name, Maker maker);
    // Null when none is registered.
    static Maker maker(const QString &name);
    // The registered filter, or a stand-in of that name; a registered filter must answer the
    // name it was registered under.
    static PipeFilter *make(const QString &name, bool openCL);
};

// The main pipeline, through which every version is developed. Its steps, in order, are the rows
// of one table (Pipes.cpp): the step's name, whether it has an OpenCL variant, and whether it is
// there always, only in the camera-profiler mode or only outside it. The OpenCL switch and the
// profiler mode are read once, while it is built; plug-ins insert their filters through the hook
// before the steps are numbered.
class Pipe
{
public:
    // Called once while the main pipeline is built, after the built-in filters and before the
    // steps are numbered; the pipeline accepts plug-in filters for the length of the call, and
    // never again. The plug-in host installs it at start-up, before the first instance().
    using PluginHook = std::function<void(ImagePipeline &)>;
    static void setPluginHook(PluginHook hook);

    // Built on the first call, from any thread, and never destroyed.
    static ImagePipeline &instance();
    // A main pipeline for the given switches, with the installed hook's plug-in filters.
    static std::unique_ptr<ImagePipeline> build(bool openCL, bool profilerMode);
};

// Takes a developed version and scales, crops and sharpens it for output: "VersionStackSrc",
// "PostImage".
class PostPipe
{
public:
    static ImagePipeline &instance();
    static std::unique_ptr<ImagePipeline> build();
};

// Brings a JPEG (a cached preview or thumbnail) to the wanted size and into the monitor's colour
// space: "JpegSrc", "Mip", "WorkingToMonitor" (always the host variant).
class SimpleJpegPipe
{
public:
    static ImagePipeline &instance();
    static std::unique_ptr<ImagePipeline> build();
};
