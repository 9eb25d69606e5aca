#pragma once

#include <CL/cl.h>

#include <QString>

#include <cstring>
#include <mutex>
#include <vector>

class CImage;
class CLApi;
class CLManager;
class CommandQueue;
class ProcessingSettings;
class SettingsLayer;
class StackTile;

// The arguments of one kernel launch, in order; each is copied by value.
class CLKernelArgs
{
public:
    template<typename T>
    CLKernelArgs &add(const T &value)
    {
        static_assert(sizeof(T) <= sizeof(Arg::bytes), "a scalar or a buffer handle");
        Arg arg;
        arg.size = sizeof(T);
        std::memcpy(arg.bytes, &value, sizeof(T));
        m_args.push_back(arg);
        return *this;
    }

private:
    friend class CLKernelStep;
    struct Arg
    {
        size_t size = 0;
        alignas(8) unsigned char bytes[8] = {};
    };
    std::vector<Arg> m_args;
};

// The work items of a launch: a count in one dimension, or width x height in two, with the work
// group's size when the kernel requires one (0: the runtime's choice).
struct CLRange
{
    CLRange(size_t count) : sizes{count, 1} {} // NOLINT: a count is a range
    CLRange(size_t width, size_t height, size_t groupWidth = 0, size_t groupHeight = 0)
        : sizes{width, height}, group{groupWidth, groupHeight}, dimensions(2)
    {
    }
    size_t sizes[2];
    size_t group[2] = {0, 0};
    cl_uint dimensions = 1;
};

// The one kernel of an OpenCL step, shared by all its tiles. It is built once, from a kernel source
// among the resources with the given definitions in front (a variant's "#define"s), then the
// kernels' plain indexing macros (AT, LOCAL_AT, CHECK_ARGS, CHECK_PASS) unless the definitions
// made them; a program that does not build or a kernel that cannot be made goes to
// clFatal, and the step then answers isOpenCL false so that its tiles take the CPU path.
//
// A launch sets the arguments and enqueues under the step's mutex, since the kernel object holds
// the arguments. On a tile the launch waits on the tile's last event and its event becomes the
// tile's; the destination becomes the tile's image only once the launch is enqueued. A launch that
// fails turns OpenCL off and throws MError (-1): the tile fails rather than going on with an
// unfilled or unconverted image.
class CLKernelStep
{
public:
    CLKernelStep(const QString &source, const char *kernelName, const QString &buildFailure,
                 const QString &definitions = QString());
    ~CLKernelStep();
    CLKernelStep(const CLKernelStep &) = delete;
    CLKernelStep &operator=(const CLKernelStep &) = delete;

    // Whether the kernel exists; false also while OpenCL is off.
    bool ready() const { return m_kernel != nullptr; }
    cl_kernel kernel() const { return m_kernel; }

    // Enqueues the kernel over the range; the status of the first call that failed, or CL_SUCCESS.
    cl_int enqueue(cl_command_queue queue, const CLRange &range, const CLKernelArgs &args, cl_uint waitCount,
                   const cl_event *waitList, cl_event *event);
    // Runs the kernel on the tile's queue and makes the destination (owned from here) the tile's
    // image; the failure message names the step in the log and the thrown MError.
    void runOnTile(StackTile &tile, CImage *destination, const CLRange &range, const CLKernelArgs &args,
                   const QString &failure);

    // Whether a tile runs on the device: the step's isOpenCL answer and a float image and a queue
    // on the tile. When not, the tile's pixels must be in its host image (requireHostImage).
    static bool onDevice(bool openCL, const StackTile &tile, const QString &failure);
    // The settings' main layer with its options: MError 1001 "Main layer is NULL." or 1002 "Option
    // list is NULL" without them.
    static SettingsLayer *mainLayerWithOptions(const ProcessingSettings &settings);

    // For a step that takes the CPU path: MError -1 when the tile's pixels are not in its host
    // image (on the device without a queue), so that stale pixels are never passed on.
    static void requireHostImage(const StackTile &tile, const QString &failure);
    // The tile's OpenCL image when it holds three float planes; MError -1 naming the failure
    // otherwise.
    static const CImage &floatPlanes(const StackTile &tile, const QString &failure);
    // A new image of the source's size in the format the next running step wants: floats when it
    // runs on the device, else 16-bit codes on white (the step's white point, 65535 without one).
    // MError -1 naming the failure when the run has no plan.
    static CImage *nextStepImage(const StackTile &tile, const CImage &source, float &white, const QString &failure);
    // The manager's first queue, whose device's limits choose a step's kernel variant; null while
    // OpenCL is off or without a queue.
    static const CommandQueue *firstQueue(CLManager &manager);

    // The OpenCL layer launches go through; the manager's by default. Tests put a layer that fails.
    void setApi(CLApi *api) { m_api = api; }

private:
    CLApi *m_api = nullptr;
    cl_program m_program = nullptr;
    cl_kernel m_kernel = nullptr;
    std::mutex m_lock;
};
