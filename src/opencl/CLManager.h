#pragma once

#include "CLCompletionListener.h"
#include "TMMutex.h"
#include "TMRequestor.h"

#include <CL/cl.h>

#include <QMap>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

class CLApi;
class CLManager;
class CLWaitList;
class QSettings;
class TmTask;

// Where a pooled OpenCL buffer lives.
enum BufferLocation : int {
    Host = 0,   // host memory that the device reaches; mapped once, for good
    Device = 1, // device memory, never mapped
};

// One OpenCL command queue and what is known of its device. The manager keeps these by value
// for the life of the process; copying copies every field, the pending count included.
class CommandQueue
{
public:
    CommandQueue(const QString &name, cl_device_type type, cl_device_id device, cl_command_queue queue);
    CommandQueue(const CommandQueue &other);
    CommandQueue &operator=(const CommandQueue &other);

    const QString &name() const { return m_name; }
    cl_device_type type() const { return m_type; }
    cl_device_id device() const { return m_device; }
    cl_command_queue queue() const { return m_queue; }
    // Completions still pending on this queue: tasks that gave it back and wait for their
    // commands to finish.
    std::atomic<int> &waitCount() { return m_waitCount; }
    const std::atomic<int> &waitCount() const { return m_waitCount; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool inUse() const { return m_inUse; }
    void setInUse(bool inUse) { m_inUse = inUse; }
    cl_ulong ldsSize() const { return m_ldsSize; }
    void setLdsSize(cl_ulong size) { m_ldsSize = size; }
    uint32_t computeUnitCount() const { return m_computeUnitCount; }
    void setComputeUnitCount(uint32_t count) { m_computeUnitCount = count; }
    uint32_t frequency() const { return m_frequency; }
    void setFrequency(uint32_t megahertz) { m_frequency = megahertz; }
    uint32_t maxWorkItemCount() const { return m_maxWorkItemCount; }
    void setMaxWorkItemCount(uint32_t count) { m_maxWorkItemCount = count; }
    const std::vector<uint32_t> &maxWorkItemSizes() const { return m_maxWorkItemSizes; }
    void setMaxWorkItemSizes(const std::vector<uint32_t> &sizes) { m_maxWorkItemSizes = sizes; }
    bool useZeroCopy() const { return m_useZeroCopy; }
    void setUseZeroCopy(bool use) { m_useZeroCopy = use; }
    // Whether tile images stay in device memory; the manager sets it for GPU devices.
    bool useDeviceMemory() const { return m_useDeviceMemory; }
    void setUseDeviceMemory(bool use) { m_useDeviceMemory = use; }

private:
    QString m_name;
    cl_device_type m_type;
    cl_device_id m_device;
    cl_command_queue m_queue;
    std::atomic<int> m_waitCount{0};
    bool m_enabled = true;
    bool m_inUse = false;
    cl_ulong m_ldsSize = 0;
    uint32_t m_computeUnitCount = 1;
    uint32_t m_frequency = 1;
    uint32_t m_maxWorkItemCount = 1;
    std::vector<uint32_t> m_maxWorkItemSizes{1, 1, 1};
    bool m_useDeviceMemory = false;
    bool m_useZeroCopy = false;
};

// One OpenCL memory object of the manager's buffer pool.
class CLBuffer
{
public:
    // Makes the memory object on the manager's context, its size rounded up to a multiple of
    // 4096. A runtime that cannot make it ends the program ("Could not allocate a buffer").
    CLBuffer(CLManager &manager, size_t size, BufferLocation location);
    // Pooled buffers live as long as the process; only a manager of its own (tests) deletes them.
    ~CLBuffer();
    CLBuffer(const CLBuffer &) = delete;
    CLBuffer &operator=(const CLBuffer &) = delete;

    // Maps a Host buffer once, blocking, after the event when one is given. A failure calls the
    // manager's clFatal with "map failed" and answers false; the buffer then stays unmapped.
    bool map(cl_command_queue queue, cl_event event, cl_map_flags flags);

    void *data() const { return m_data; }
    cl_mem buffer() const { return m_buffer; }
    BufferLocation location() const { return m_location; }
    uint32_t size() const { return m_size; }
    bool mapped() const { return m_mapped; }

private:
    CLManager &m_manager;
    uint32_t m_size;
    cl_mem m_buffer = nullptr;
    void *m_data = nullptr;
    BufferLocation m_location;
    bool m_mapped = false;
};

// What the user is told when OpenCL fails. The installed notifier answers for every manager;
// the main window installs its own, which restarts the program after a run-time failure, and
// tests install a recording one.
class CLNotifier
{
public:
    virtual ~CLNotifier();

    // Start-up failed while OpenCL was switched on. The default shows the critical message
    // box "OpenCL Initialization Failed" with the text, on the GUI thread once its event loop
    // runs; without a GUI application nothing is shown.
    virtual void initializationFailed(const QString &text);
    // An OpenCL call failed at run time; OpenCL is already off in the preferences. The main
    // window tells the user and restarts the program. The default only logs, since without the
    // main window there is nothing to restart.
    virtual void shutdownCL();

    static CLNotifier *current();
    // Installs a notifier (not owned) and returns the one installed before; null puts the
    // default back.
    static CLNotifier *install(CLNotifier *notifier);
};

// A platform's or a device's text property through the OpenCL layer, cut at maxBytes; empty when
// the query fails.
QString clPlatformText(CLApi &api, cl_platform_id platform, cl_platform_info name, int maxBytes);
QString clDeviceText(CLApi &api, cl_device_id device, cl_device_info name, int maxBytes);

// The one object through which the program uses OpenCL. At start-up it reads the preferences;
// switched on, it chooses a platform and a device, makes the context and two command queues on
// that device and works out which OpenCL switches are on. It lends the queues to tasks, one task per queue at a
// time, boosting the holder and suspending (never blocking) tasks that must wait for a queue or
// for their commands; it pools fixed-size buffers and builds programs.
//
// The static operations reach the process-wide manager through instance(); the operations
// ending in _p are the same on a given manager (tests make managers of their own).
class CLManager
{
public:
    struct Options
    {
        // CPU devices count as well as GPUs. The program uses GPUs only; tests set it so that
        // OpenCL runs on the CPU device of a software platform.
        bool allowCpu = false;
        // The preferences; null: the globals' application settings (none without globals).
        QSettings *settings = nullptr;
        // The OpenCL layer; null: the system's.
        CLApi *api = nullptr;
        // The tile geometry the pool's buffer size follows; 0 / negative: TileSize's.
        uint32_t tileWidth = 0;
        int tilePad = -1;
    };

    static constexpr int kBoostPriority = 1000000;

    // Options for the process-wide manager; only before the first instance().
    static void setOptions(const Options &options);
    // The options the process-wide manager is (or will be) made with; the preferences page lists
    // platforms and devices through the same OpenCL layer and device types.
    static Options options();
    // The process-wide manager, made and started by the first call from any thread.
    static CLManager *instance();
    // The process-wide manager when it was made already, else null; makes nothing.
    static CLManager *existing();

    // A manager of its own, started at once.
    explicit CLManager(const Options &options);
    // Only managers of their own are destroyed; nothing may use the manager any more.
    ~CLManager();
    CLManager(const CLManager &) = delete;
    CLManager &operator=(const CLManager &) = delete;

    static cl_context context() { return instance()->m_context; }
    static bool useOpenCL() { return instance()->m_useOpenCL; }
    static bool useZeroCopy() { return instance()->m_useZeroCopy; }
    static bool cardIsGhetto() { return instance()->m_cardIsGhetto; }
    static bool onlyFirstTwo() { return instance()->m_onlyFirstTwo; }
    static int maxTrips() { return instance()->m_maxTrips; }

    // The fallback after an OpenCL call failed at run time: logs, switches OpenCL off in the
    // preferences and has the notifier tell the user (once per manager). The manager's own
    // switch stays on, so work in progress goes on until the restart. Any thread.
    void clFatal(int status, const QString &message);

    // Lending. The task holds the queue from aquireQueue until it calls releaseQueue or
    // releaseAndBlock. When it must wait, for a queue or for its commands, it is suspended:
    // these throw the scheduler's wait status, and the scheduler runs the task again once it
    // is woken (it then asks again).
    static CommandQueue *aquireQueue(TmTask *task) { return instance()->aquireQueue_p(task, false); }
    // Null instead of waiting when the utilisation is minimal and at least four tasks wait.
    static CommandQueue *tryAquireQueue(TmTask *task) { return instance()->aquireQueue_p(task, true); }
    static void releaseQueue(CommandQueue *queue, TmTask *task) { instance()->releaseQueue_p(queue, task); }
    // Gives the queue back at once and suspends the task until the event completes; returns
    // normally when it already has.
    static void releaseAndBlock(CommandQueue *queue, cl_event event, TmTask *task)
    {
        instance()->releaseAndBlock_p(queue, event, task);
    }

    // Buffer pool. Every buffer has bufferSize() bytes; a Host buffer comes mapped. A Host
    // buffer that cannot be mapped calls clFatal and throws MError (kind -1, "map failed").
    static CLBuffer *getBuffer(BufferLocation location, size_t size) { return instance()->getBuffer_p(location, size); }
    static void freeBuffer(CLBuffer *buffer) { instance()->freeBuffer_p(buffer); }

    // Builds a program for the device of the queues from the prefix text (such as preprocessor
    // definitions) followed by the file (a resource path or a file path). A file that cannot be
    // opened throws MError (kind -1). A program that does not build is returned all the same
    // after its build logs were logged; its kernels then cannot be made. Any thread.
    cl_program createProgram(const QString &path, const QString &prefix);

    CommandQueue *aquireQueue_p(TmTask *task, bool tryOnly);
    void releaseQueue_p(CommandQueue *queue, TmTask *task);
    void releaseAndBlock_p(CommandQueue *queue, cl_event event, TmTask *task);
    CLBuffer *getBuffer_p(BufferLocation location, size_t size);
    void freeBuffer_p(CLBuffer *buffer);

    // The lending rules of the utilisation preference (0 .. 3) and the low-memory switch, which
    // start-up reads: a task may take a queue 10 times per run above 2, else once; below 2 only the
    // first two steps use OpenCL; at 0 a task that only tries is refused while four others wait.
    // Tests set them on a running manager while nothing is lent.
    void setUtilization(int utilization, bool lowMemory);

    // --- inspection, for diagnostics and tests ---
    CLApi *api() const { return m_api; }
    cl_context context_p() const { return m_context; }
    bool useOpenCL_p() const { return m_useOpenCL; }
    bool useZeroCopy_p() const { return m_useZeroCopy; }
    bool cardIsGhetto_p() const { return m_cardIsGhetto; }
    bool onlyFirstTwo_p() const { return m_onlyFirstTwo; }
    int maxTrips_p() const { return m_maxTrips; }
    bool minimumUtilization() const { return m_minimumUtilization; }
    // Whether start-up completed (false: it failed, and OpenCL is off). With OpenCL switched off
    // the first of these four lists the platforms and devices; nothing else does.
    bool initialized() const;
    cl_platform_id platform() const;
    const QMap<QString, cl_platform_id> &platforms() const;
    const QMap<QString, cl_device_id> &devices() const;
    uint32_t bufferSize() const { return m_bufferSize; }
    int queueCount() const { return int(m_queues.size()); }
    CommandQueue *queue(int index) { return &m_queues.at(size_t(index)); }
    // The buffer size for a tile geometry: one padded tile of three float channels with room to
    // spare, 4096-aligned.
    static uint32_t bufferSizeFor(uint32_t tileWidth, int tilePad);

    int waiterCount();
    int pendingCompletions();
    bool isBoosted(TmTask *task);
    TMRequestor &requestor() { return m_requestor; }
    size_t freeBufferCount(BufferLocation location);
    size_t bufferCount();

private:
    struct Pending
    {
        CLWaitList *list;
        CommandQueue *queue;
        TmTask *task;
    };
    struct Waiter
    {
        CLWaitList *list;
        TmTask *task;
    };
    struct Deferred
    {
        cl_event event;
        cl_int status;
        CLWaitList *list;
    };
    struct BufferState
    {
        BufferLocation location;
        bool free;
    };

    void readPreferences();
    // Lists the platforms and devices once, and with OpenCL on makes the context and queues.
    void listDevices() const;
    bool startUp();
    bool fail(const QString &text);
    QSettings *settings() const;
    void writeEnabledOff();

    // The private steps of lending; the caller holds m_lock.
    void assertLocked() const;
    CLWaitList *takeWaitList();
    void boost(TmTask *task);
    void unboost(TmTask *task);
    void releaseLocked(CommandQueue *queue, TmTask *task);
    void releaseWaiter();
    void completeLocked(cl_event event, cl_int status, CLWaitList *list);
    void runDeferredCompletions();
    bool isPending(CLWaitList *list) const;

    static void CL_CALLBACK eventCompleted(cl_event event, cl_int status, void *userData);

    friend class CLBuffer;

    Options m_options;
    CLApi *m_api;

    TMMutex m_lock;
    cl_context m_context = nullptr;

    std::mutex m_bufferLock;
    std::map<CLBuffer *, BufferState> m_locations;
    std::vector<CLBuffer *> m_freeHost;   // most recently freed last
    std::vector<CLBuffer *> m_freeDevice; // most recently freed last

    bool m_useOpenCL = false;
    bool m_useZeroCopy = false;
    bool m_cardIsGhetto = true;
    bool m_onlyFirstTwo = false;
    bool m_minimumUtilization = false;
    int m_maxTrips = 1;
    uint32_t m_bufferSize = 0;
    bool m_initialized = false;
    mutable std::once_flag m_listed;
    std::atomic<bool> m_fatalReported{false};

    // Guarded by m_lock.
    std::vector<Waiter> m_waiters; // in order of arrival
    std::vector<CLWaitList *> m_spareWaitLists;
    std::vector<TmTask *> m_boosted;
    std::vector<Pending> m_pending;
    // Completions that the runtime reported on a thread that held m_lock at the time (inside
    // the callback registration); that thread handles them before it lets the lock go.
    std::vector<Deferred> m_deferred;
    TMRequestor m_requestor;

    QMap<QString, cl_platform_id> m_platforms;
    QMap<QString, cl_device_id> m_devices;
    // Filled at start-up and never changed afterwards, so pointers to its elements stay valid.
    std::deque<CommandQueue> m_queues;
    cl_platform_id m_platform = nullptr;
};
