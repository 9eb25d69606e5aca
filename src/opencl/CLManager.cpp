/*
 * Runs OpenCL for the process: it picks a platform and a device, lends the device's two command
 * queues to tasks and keeps a pool of equal-sized buffers. instance() makes the manager, whose
 * startUp() builds the context and queues when OpenCL is enabled. A task then acquires a queue,
 * enqueues commands and calls releaseAndBlock_p(), which gives the queue back and parks the task
 * until the runtime's callback reports the event. m_lock guards the lending state and is taken
 * before a wait list's lock; m_bufferLock guards the pool.
 */
#include "CLManager.h"

#include "CLApi.h"
#include "Globals.h"
#include "MAssert.h"
#include "MError.h"
#include "Prompter.h"
#include "TileSize.h"
#include "TMMangler.h"
#include "TMTask.h"
#include "TMWaitList.h"

#include <QApplication>
#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <functional>

namespace {

const char *const kEnabledKey = "/Preferences/OpenCL/Enabled";
const char *const kLowMemKey = "/Preferences/OpenCL/LowMem";
const char *const kUtilizationKey = "/Preferences/OpenCL/CLUtilization";
const char *const kPreferredPlatformKey = "/Preferences/OpenCL/PreferredPlatform";
const char *const kDeviceEnabledKey = "/Preferences/OpenCL/DeviceEnabled";

// Guards s_options and the making of the manager. The lock is held for the whole CLManager
// constructor, so code reached from there must not call instance(), options() or setOptions():
// std::mutex cannot be locked twice by one thread.
std::mutex s_instanceLock;
std::atomic<CLManager *> s_instance{nullptr};
CLManager::Options s_options;

CLNotifier s_defaultNotifier;
// Null stands for s_defaultNotifier. An installed notifier is not deleted here and must outlive
// its use.
std::atomic<CLNotifier *> s_notifier{nullptr};

// A text property of at most maxBytes bytes. The value is read whole and then cut, so that a
// long name is shortened rather than lost; a failed query gives an empty text.
QString infoText(const std::function<cl_int(size_t, void *, size_t *)> &query, int maxBytes)
{
    // The first call asks for the length alone and the second fills the bytes. The length OpenCL
    // reports includes the closing NUL, so a name of 4 letters gives size 5 and is cut back to 4
    // below.
    size_t size = 0;
    if (query(0, nullptr, &size) != CL_SUCCESS || size == 0)
        return QString();
    QByteArray bytes(qsizetype(size), '\0');
    if (query(size, bytes.data(), nullptr) != CL_SUCCESS)
        return QString();
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    if (bytes.size() > maxBytes)
        bytes.truncate(maxBytes);
    return QString::fromUtf8(bytes);
}

QString hexHandle(const void *handle)
{
    return QStringLiteral("%1").arg(quintptr(handle), 8, 16, QLatin1Char('0'));
}

} // namespace

// A wait list of the manager's own, on which tasks wait for a queue or for their commands. It
// knows its manager, so that a completion reported by the runtime finds its way back.
class CLWaitList : public TMWaitList
{
public:
    explicit CLWaitList(CLManager *manager) : m_manager(manager) {}
    CLManager *manager() const { return m_manager; }

private:
    CLManager *m_manager;
};

// ---------------------------------------------------------------------------------------------

CommandQueue::CommandQueue(const QString &name, cl_device_type type, cl_device_id device, cl_command_queue queue)
    : m_name(name), m_type(type), m_device(device), m_queue(queue)
{
}

// Written out because the atomic wait count has no copy constructor. A new field must be added
// both here and in operator=, or copies lose it. The OpenCL handles are copied without a retain,
// so copies share one reference, which the manager's destructor releases.
CommandQueue::CommandQueue(const CommandQueue &other)
    : m_name(other.m_name), m_type(other.m_type), m_device(other.m_device), m_queue(other.m_queue),
      m_waitCount(other.m_waitCount.load()), m_enabled(other.m_enabled), m_inUse(other.m_inUse),
      m_ldsSize(other.m_ldsSize), m_computeUnitCount(other.m_computeUnitCount), m_frequency(other.m_frequency),
      m_maxWorkItemCount(other.m_maxWorkItemCount), m_maxWorkItemSizes(other.m_maxWorkItemSizes),
      m_useDeviceMemory(other.m_useDeviceMemory), m_useZeroCopy(other.m_useZeroCopy)
{
}

CommandQueue &CommandQueue::operator=(const CommandQueue &other)
{
    if (this == &other)
        return *this;
    m_name = other.m_name;
    m_type = other.m_type;
    m_device = other.m_device;
    m_queue = other.m_queue;
    m_waitCount.store(other.m_waitCount.load());
    m_enabled = other.m_enabled;
    m_inUse = other.m_inUse;
    m_ldsSize = other.m_ldsSize;
    m_computeUnitCount = other.m_computeUnitCount;
    m_frequency = other.m_frequency;
    m_maxWorkItemCount = other.m_maxWorkItemCount;
    m_maxWorkItemSizes = other.m_maxWorkItemSizes;
    m_useDeviceMemory = other.m_useDeviceMemory;
    m_useZeroCopy = other.m_useZeroCopy;
    return *this;
}

// ---------------------------------------------------------------------------------------------

CLBuffer::CLBuffer(CLManager &manager, size_t size, BufferLocation location)
    : m_manager(manager), m_size(0), m_location(location)
{
    // Rounds up to whole 4096-byte steps: 5000 becomes 8192, while 8192 stays as it is. The result
    // is checked before the cut to 32 bits.
    const size_t rounded = (size + 4095) & ~size_t(4095);
    M_ASSERT(rounded <= 0xffffffffu, "Sorry no buffers that big");
    m_size = uint32_t(rounded);
    // Host buffers ask the runtime for host memory that the device reaches; device buffers are
    // plain read-write device memory.
    const cl_mem_flags flags = location == Host ? CL_MEM_ALLOC_HOST_PTR : 0;
    cl_int status = CL_SUCCESS;
    m_buffer = manager.api()->createBuffer(manager.context_p(), flags, m_size, &status);
    if (status != CL_SUCCESS || !m_buffer)
        qFatal("Could not allocate a buffer");
}

CLBuffer::~CLBuffer()
{
    if (m_buffer)
        m_manager.api()->releaseMemObject(m_buffer);
}

// Maps the whole buffer, waiting for event first when one is given. On failure the buffer stays
// unmapped, clFatal() switches the stored preference off, and false leaves the clean-up to the
// caller, as in getBuffer_p().
bool CLBuffer::map(cl_command_queue queue, cl_event event, cl_map_flags flags)
{
    M_ASSERT(queue != nullptr, "need a command queue to make the magic happen");
    M_ASSERT(m_location == Host, "Please don't map device buffers");
    M_ASSERT(!m_mapped, "No remapping");
    cl_int status = CL_SUCCESS;
    cl_event mapped = nullptr;
    void *data = m_manager.api()->enqueueMapBuffer(queue, m_buffer, CL_TRUE, flags, 0, m_size, event ? 1 : 0,
                                                   event ? &event : nullptr, &mapped, &status);
    if (mapped)
        m_manager.api()->releaseEvent(mapped);
    if (status != CL_SUCCESS || !data) {
        m_manager.clFatal(status, QStringLiteral("map failed"));
        return false;
    }
    m_data = data;
    m_mapped = true;
    return true;
}

// ---------------------------------------------------------------------------------------------

CLNotifier::~CLNotifier() = default;

void CLNotifier::initializationFailed(const QString &text)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    // Shown from the event loop rather than here: start-up holds the manager's creation lock,
    // and a modal box would run other work inside it.
    QMetaObject::invokeMethod(
        app,
        [text] {
            // Through the prompter: over the window the user works in, readable, and logged where
            // nobody can be asked.
            Prompter::current()->tellCritical(QCoreApplication::translate("CLManager", "OpenCL Initialization Failed"),
                                              text);
        },
        Qt::QueuedConnection);
}

void CLNotifier::shutdownCL()
{
    qWarning("OpenCL has been switched off after a failure; it stays off from the next start");
}

CLNotifier *CLNotifier::current()
{
    CLNotifier *notifier = s_notifier.load(std::memory_order_acquire);
    return notifier ? notifier : &s_defaultNotifier;
}

CLNotifier *CLNotifier::install(CLNotifier *notifier)
{
    return s_notifier.exchange(notifier, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------------------------------------

void CLManager::setOptions(const Options &options)
{
    std::lock_guard<std::mutex> lock(s_instanceLock);
    M_ASSERT(s_instance.load() == nullptr, "The OpenCL manager's options are set before it is made");
    s_options = options;
}

QString clPlatformText(CLApi &api, cl_platform_id platform, cl_platform_info name, int maxBytes)
{
    return infoText([&](size_t size, void *value, size_t *sizeRet) { return api.getPlatformInfo(platform, name, size, value, sizeRet); },
                    maxBytes);
}

QString clDeviceText(CLApi &api, cl_device_id device, cl_device_info name, int maxBytes)
{
    return infoText([&](size_t size, void *value, size_t *sizeRet) { return api.getDeviceInfo(device, name, size, value, sizeRet); },
                    maxBytes);
}

CLManager::Options CLManager::options()
{
    std::lock_guard<std::mutex> lock(s_instanceLock);
    return s_options;
}

CLManager *CLManager::existing()
{
    return s_instance.load(std::memory_order_acquire);
}

CLManager *CLManager::instance()
{
    // Once the manager exists, calls end here without the lock. The acquire pairs with the release
    // store below, so a thread that sees the pointer also sees the finished object. The second
    // look under the lock keeps two first callers from each making one.
    CLManager *manager = s_instance.load(std::memory_order_acquire);
    if (manager)
        return manager;
    std::lock_guard<std::mutex> lock(s_instanceLock);
    manager = s_instance.load(std::memory_order_relaxed);
    if (!manager) {
        manager = new CLManager(s_options);
        s_instance.store(manager, std::memory_order_release);
    }
    return manager;
}

CLManager::CLManager(const Options &options) : m_options(options), m_api(options.api ? options.api : CLApi::system())
{
    qDebug("****\tMaking CLManager");
    readPreferences();
    m_requestor.setBasePriority(kBoostPriority);
    // Switched on, the devices start at once: the pipelines ask useOpenCL() as they are built and
    // must hear whether the device works. Switched off, nothing asks the system's OpenCL layer
    // until someone asks for its platforms or devices, so no platform library (with its compiler)
    // is loaded into a process that never uses one.
    if (m_useOpenCL)
        listDevices();
}

void CLManager::listDevices() const
{
    // Runs startUp() for the first caller while others wait. startUp() and what it calls must use
    // the members directly: initialized(), platform(), platforms() and devices() come back here
    // and would wait for themselves.
    std::call_once(m_listed, [this] {
        auto *self = const_cast<CLManager *>(this);
        self->m_initialized = self->startUp();
        if (!m_initialized)
            qDebug("****\tCLManager not initialized");
    });
}

bool CLManager::initialized() const
{
    // True does not imply a context or queues: with OpenCL switched off, startUp() succeeds once
    // it has listed the devices.
    listDevices();
    return m_initialized;
}

cl_platform_id CLManager::platform() const
{
    listDevices();
    return m_platform;
}

const QMap<QString, cl_platform_id> &CLManager::platforms() const
{
    listDevices();
    return m_platforms;
}

const QMap<QString, cl_device_id> &CLManager::devices() const
{
    listDevices();
    return m_devices;
}

CLManager::~CLManager()
{
    std::lock_guard<TMMutex> lock(m_lock);
    M_ASSERT(m_waiters.empty() && m_pending.empty(), "Destroying an OpenCL manager that tasks still wait on");
    for (CLWaitList *list : m_spareWaitLists)
        delete list;
    // Buffers go first, then the queues, then the context they belong to. m_locations holds lent
    // buffers as well as free ones, so a CImage that outlived the manager would point to a deleted
    // buffer.
    for (const auto &entry : m_locations)
        delete entry.first;
    for (const CommandQueue &queue : m_queues)
        m_api->releaseCommandQueue(queue.queue());
    if (m_context)
        m_api->releaseContext(m_context);
}

QSettings *CLManager::settings() const
{
    // Settings given in the options win over the program's own. The result is null when there are
    // neither options settings nor globals; readers then take their fallbacks and
    // writeEnabledOff() does nothing.
    if (m_options.settings)
        return m_options.settings;
    return globals ? globals->appSettings() : nullptr;
}

// One size serves the whole pool. For a width of 256 and a pad of 16 the side is 256 + 4 * 16 =
// 320; 12 * 320 * 320 is 1228800, already a multiple of 4096, and the added 16384 gives 1245184. A
// negative pad counts as 0. The result is a multiple of 4096, so the rounding in CLBuffer leaves
// it alone.
uint32_t CLManager::bufferSizeFor(uint32_t tileWidth, int tilePad)
{
    const uint64_t side = uint64_t(tileWidth) + 4 * uint64_t(std::max(tilePad, 0));
    const uint64_t tile = ((12 * side * side + 4095) & ~uint64_t(4095)) + 16384;
    M_ASSERT(tile <= 0xfffff000u, "Tile geometry too large for OpenCL buffers");
    return uint32_t(tile);
}

// Returns false so that startUp() can report and leave in one statement. The user is told only if
// OpenCL was switched on; the switch then goes off for this run.
bool CLManager::fail(const QString &text)
{
    qDebug().noquote() << text;
    // The stored preference stays as it is: the user may fix the driver and keep the setting.
    // Switched off, the switch is left untouched: a late listing runs while others read it.
    if (m_useOpenCL) {
        CLNotifier::current()->initializationFailed(text);
        m_useOpenCL = false;
    }
    return false;
}

// Utilization 0 gives one trip with m_onlyFirstTwo and m_minimumUtilization set; 1 clears the
// minimum; 2 clears m_onlyFirstTwo as well; 3 and above raise the trips to 10.
void CLManager::setUtilization(int utilization, bool lowMemory)
{
    m_cardIsGhetto = lowMemory;
    m_maxTrips = utilization > 2 ? 10 : 1;
    m_onlyFirstTwo = utilization < 2;
    m_minimumUtilization = utilization == 0;
}

void CLManager::readPreferences()
{
    QSettings *store = settings();
    const auto read = [store](const char *key, const QVariant &fallback) {
        return store ? store->value(QLatin1String(key), fallback) : fallback;
    };
    m_useOpenCL = read(kEnabledKey, false).toBool();
    setUtilization(read(kUtilizationKey, 0).toInt(), read(kLowMemKey, true).toBool());
}

bool CLManager::startUp()
{
    QSettings *store = settings();
    const auto read = [store](const char *key, const QVariant &fallback) {
        return store ? store->value(QLatin1String(key), fallback) : fallback;
    };

    cl_uint platformCount = 0;
    if (m_api->getPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS)
        platformCount = 0;
    qDebug("Got %u platforms", platformCount);
    qDebug("OpenCL is %s %s", m_useOpenCL ? "enabled" : "disabled",
           m_cardIsGhetto ? "in low mem mode" : "in hi mem mode");

    if (platformCount > 0) {
        std::vector<cl_platform_id> ids(platformCount);
        cl_uint listed = 0;
        if (m_api->getPlatformIDs(platformCount, ids.data(), &listed) != CL_SUCCESS)
            listed = 0;
        // The number may change between the two calls. The smaller count keeps unfilled entries
        // out and stays inside the array.
        ids.resize(std::min(listed, platformCount));
        for (cl_platform_id id : ids) {
            const auto platformInfo = [this, id](cl_platform_info name) {
                return [this, id, name](size_t size, void *value, size_t *sizeRet) {
                    return m_api->getPlatformInfo(id, name, size, value, sizeRet);
                };
            };
            const QString vendor = infoText(platformInfo(CL_PLATFORM_VENDOR), 100);
            const QString version = infoText(platformInfo(CL_PLATFORM_VERSION), 1024);
            qDebug().noquote() << "platform" << hexHandle(id) << vendor << "OpenCL Version:" << version;
            if (version.contains(QLatin1String("OpenCL 1.0"))) {
                qDebug("\tOpenCL 1.0 is not supported");
                continue;
            }
            // Keyed by vendor, so of two platforms with the same vendor text the later one
            // remains.
            m_platforms.insert(vendor, id);
        }
        const QString preferred = read(kPreferredPlatformKey, QStringLiteral("no_platform")).toString();
        // An unknown or unset preference falls to the first vendor in the map's key order, not in
        // the order OpenCL listed them.
        if (m_platforms.contains(preferred))
            m_platform = m_platforms.value(preferred);
        else if (m_platforms.isEmpty())
            return fail(QStringLiteral("No OpenCL platforms available"));
        else
            m_platform = m_platforms.first();
    }
    if (!m_platform)
        return fail(QStringLiteral("Could not select an OpenCL platform"));

    // GPUs only: the program's kernels are tuned for them. Accelerators are never used.
    const cl_device_type types = CL_DEVICE_TYPE_GPU | (m_options.allowCpu ? CL_DEVICE_TYPE_CPU : 0);
    std::vector<cl_device_id> listed;
    cl_uint deviceCount = 0;
    if (m_api->getDeviceIDs(m_platform, types, 0, nullptr, &deviceCount) == CL_SUCCESS && deviceCount > 0) {
        listed.resize(deviceCount);
        cl_uint found = 0;
        if (m_api->getDeviceIDs(m_platform, types, deviceCount, listed.data(), &found) != CL_SUCCESS)
            found = 0;
        listed.resize(std::min(found, deviceCount));
    }
    for (cl_device_id device : listed) {
        const QString name = infoText(
            [this, device](size_t size, void *value, size_t *sizeRet) {
                return m_api->getDeviceInfo(device, CL_DEVICE_NAME, size, value, sizeRet);
            },
            100);
        m_devices.insert(name, device);
        qDebug().noquote() << "device:" << hexHandle(device) << name;
    }
    if (m_devices.isEmpty())
        return fail(QStringLiteral("Could not locate any OpenCL devices"));

    // Switched off, nothing is made on the devices: a driver that made the user switch OpenCL
    // off cannot hurt the program then.
    if (!m_useOpenCL)
        return true;

    const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM, cl_context_properties(m_platform), 0};
    cl_int status = CL_SUCCESS;
    m_context = m_api->createContext(properties, cl_uint(listed.size()), listed.data(), &status);
    if (status != CL_SUCCESS || !m_context) {
        if (m_context)
            m_api->releaseContext(m_context);
        m_context = nullptr;
        return fail(QStringLiteral("Could not create context.  Error %1").arg(status));
    }

    const QString wanted = read(kDeviceEnabledKey, QString()).toString();
    // The stored name decides; an unset or vanished one falls to the first device in name order.
    // m_devices is not empty here, as that case returned above, so there is an entry to read.
    auto chosen = m_devices.constFind(wanted);
    if (chosen == m_devices.constEnd())
        chosen = m_devices.constBegin();
    const QString deviceName = chosen.key();
    const cl_device_id device = chosen.value();

    // The type of fallback sets how many bytes are asked for, so a call must pass the type OpenCL
    // defines for the property, such as cl_ulong for the local memory size and size_t for the
    // work-group size. After a failed query the fallback is put back, whatever was written.
    const auto deviceValue = [this, device](cl_device_info name, auto fallback) {
        decltype(fallback) value = fallback;
        if (m_api->getDeviceInfo(device, name, sizeof value, &value, nullptr) != CL_SUCCESS)
            value = fallback;
        return value;
    };
    const auto deviceText = [this, device](cl_device_info name) {
        return infoText(
            [this, device, name](size_t size, void *value, size_t *sizeRet) {
                return m_api->getDeviceInfo(device, name, size, value, sizeRet);
            },
            1024);
    };

    // Two queues on the chosen device, so that one task can fill a queue while the device
    // works through the other's commands.
    for (int pass = 0; pass < 2; ++pass) {
        const cl_device_type type = deviceValue(CL_DEVICE_TYPE, cl_device_type(0));
        cl_command_queue queue = m_api->createCommandQueue(m_context, device, 0, &status);
        if (status != CL_SUCCESS || !queue) {
            if (queue)
                m_api->releaseCommandQueue(queue);
            return fail(QStringLiteral("Failed to create command queue for device %1").arg(hexHandle(device)));
        }
        m_queues.emplace_back(deviceName, type, device, queue);
        CommandQueue &q = m_queues.back();
        q.setEnabled(true);
        qDebug().noquote() << "****** Device " << deviceName << "enabled";

        q.setLdsSize(deviceValue(CL_DEVICE_LOCAL_MEM_SIZE, cl_ulong(0)));
        q.setComputeUnitCount(deviceValue(CL_DEVICE_MAX_COMPUTE_UNITS, cl_uint(1)));
        q.setFrequency(deviceValue(CL_DEVICE_MAX_CLOCK_FREQUENCY, cl_uint(1)));
        q.setMaxWorkItemCount(uint32_t(deviceValue(CL_DEVICE_MAX_WORK_GROUP_SIZE, size_t(1))));
        const cl_uint dimensions = deviceValue(CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS, cl_uint(0));
        // OpenCL writes one size_t per dimension, so the array must have as many entries as the
        // device reports, though only the first three are kept. With fewer than three, or a failed
        // query, the queue keeps its initial sizes.
        if (dimensions >= 3) {
            std::vector<size_t> sizes(dimensions, 1);
            if (m_api->getDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_SIZES, sizes.size() * sizeof(size_t),
                                     sizes.data(), nullptr) == CL_SUCCESS)
                q.setMaxWorkItemSizes({uint32_t(sizes[0]), uint32_t(sizes[1]), uint32_t(sizes[2])});
        }
        qDebug("\tLDS size %llu", static_cast<unsigned long long>(q.ldsSize()));
        qDebug("\tCompute units: %u", q.computeUnitCount());
        qDebug("\tFreqency: %u", q.frequency());
        qDebug("\tMax work items: %u", q.maxWorkItemCount());
        qDebug("\tMax work item sizes: %u %u %u", q.maxWorkItemSizes()[0], q.maxWorkItemSizes()[1],
               q.maxWorkItemSizes()[2]);
        qDebug().noquote() << "\tDevice OpenCL Version:" << deviceText(CL_DEVICE_VERSION);
        qDebug().noquote() << "\tDevice OpenCL C Version:" << deviceText(CL_DEVICE_OPENCL_C_VERSION);

        q.setUseZeroCopy(m_useZeroCopy);
        q.setUseDeviceMemory(type == CL_DEVICE_TYPE_GPU);
        qDebug("\tDevice Memory: %d", int(q.useDeviceMemory()));
        qDebug("\tZero Copy: %d", int(q.useZeroCopy()));
        qDebug("**************");
    }

    // A tile width of 0 and a negative pad mean the program's own tile geometry; a pad of 0 is a
    // real setting. The size must be known before the first getBuffer_p(), which checks requests
    // against it.
    const uint32_t width = m_options.tileWidth ? m_options.tileWidth : TileSize::width();
    const int pad = m_options.tilePad >= 0 ? m_options.tilePad : int(TileSize::pad());
    m_bufferSize = bufferSizeFor(width, pad);
    return true;
}

// ---------------------------------------------------------------------------------------------

void CLManager::writeEnabledOff()
{
    QSettings *store = settings();
    if (!store)
        return;
    // Captures the store pointer and not the manager, because the queued call runs after this
    // function has returned. It is bound to the store, so Qt drops it if the store is deleted
    // first.
    const auto write = [store] {
        store->setValue(QLatin1String(kEnabledKey), false);
        // At once: the next start must find OpenCL off even if this run ends badly.
        store->sync();
    };
    // The settings object belongs to its thread (the GUI thread); other threads hand the write
    // over. It is queued before the notifier's restart, so it lands first.
    if (QThread::currentThread() == store->thread())
        write();
    else
        QMetaObject::invokeMethod(store, write, Qt::QueuedConnection);
}

// Each call logs and writes the preference, while the atomic exchange lets only the first one
// reach the notifier, whichever thread it comes from. m_useOpenCL is not changed here: what is
// switched off is the stored preference.
void CLManager::clFatal(int status, const QString &message)
{
    qDebug().noquote().nospace() << "clFatal: status = " << status << "  " << message;
    writeEnabledOff();
    // Every failing filter of the run ends up here; the user is told once.
    if (!m_fatalReported.exchange(true))
        CLNotifier::current()->shutdownCL();
}

// ---------------------------------------------------------------------------------------------
// Lending

void CLManager::assertLocked() const
{
    M_ASSERT(m_lock.isHeldByCurrentThread(), "Must be locked to call this");
}

// Wait lists are recycled: a list goes back to m_spareWaitLists once its task has been woken.
// Completions find their pending entry by the list's address, so one list must not stand for two
// waits at once.
CLWaitList *CLManager::takeWaitList()
{
    assertLocked();
    if (m_spareWaitLists.empty())
        return new CLWaitList(this);
    CLWaitList *list = m_spareWaitLists.back();
    m_spareWaitLists.pop_back();
    return list;
}

// Adds the task to the boosting requestor at most once; m_boosted remembers it. A task may come
// here twice, first when releaseWaiter() wakes it and again when it gets the queue, and a single
// unboost() must undo both.
void CLManager::boost(TmTask *task)
{
    assertLocked();
    if (!task || std::find(m_boosted.begin(), m_boosted.end(), task) != m_boosted.end())
        return;
    m_boosted.push_back(task);
    m_requestor.addTask(task, 0);
}

void CLManager::unboost(TmTask *task)
{
    assertLocked();
    if (!task)
        return;
    const auto it = std::find(m_boosted.begin(), m_boosted.end(), task);
    if (it == m_boosted.end())
        return;
    m_boosted.erase(it);
    m_requestor.removeTask(task, true);
}

// Lends a queue or parks the task. The wait leaves as a thrown TMReturnStatus, so callers must let
// it pass and be ready to ask again after the wake, as no queue is reserved for them.
CommandQueue *CLManager::aquireQueue_p(TmTask *task, bool tryOnly)
{
    std::unique_lock<TMMutex> lock(m_lock);
    // Only the least busy queue is considered: a task that finds it held waits even when
    // another queue is free, so that work spreads by pending completions.
    CommandQueue *best = nullptr;
    // Ties go to the earlier queue. If the first queue has 0 pending completions but is lent, and
    // the second has 1 and is free, the first is chosen and the task waits.
    for (CommandQueue &queue : m_queues) {
        if (queue.enabled() && (!best || queue.waitCount().load() < best->waitCount().load()))
            best = &queue;
    }
    if (!best)
        qFatal("Could not find a command queue to use.  Did you disable them all?");

    // At most two completions may be pending on a queue: with a count of 2 it is not lent, even if
    // nobody holds it.
    if (!best->inUse() && best->waitCount().load() < 2) {
        best->setInUse(true);
        boost(task);
        return best;
    }
    // tryOnly gives null only with minimum utilization on and at least 4 tasks waiting already;
    // otherwise the task waits like any other.
    if (tryOnly && m_minimumUtilization && m_waiters.size() >= 4)
        return nullptr;

    M_ASSERT(task != nullptr, "Only a task can wait for a command queue");
    CLWaitList *list = takeWaitList();
    m_waiters.push_back({list, task});
    // Taken while m_lock is still held. releaseWaiter() needs both locks to wake this task, so a
    // queue given back right after m_lock is freed cannot wake the list before the scheduler has
    // parked the task on it.
    list->lock()->lock();
    // m_lock is released as the status leaves; the scheduler parks the task on the list and
    // then unlocks it.
    throw TMReturnStatus(TmTask::Wait, list);
}

void CLManager::releaseQueue_p(CommandQueue *queue, TmTask *task)
{
    std::lock_guard<TMMutex> lock(m_lock);
    releaseLocked(queue, task);
}

void CLManager::releaseLocked(CommandQueue *queue, TmTask *task)
{
    assertLocked();
    M_ASSERT(queue != nullptr && queue->inUse(), "Giving back a command queue that is not lent");
    // The queue is marked free before a waiter is woken, so that the waiter can find it available.
    queue->setInUse(false);
    unboost(task);
    releaseWaiter();
}

void CLManager::releaseWaiter()
{
    assertLocked();
    if (m_waiters.empty())
        return;
    // The highest priority wins; among equals the latest arrival.
    size_t best = 0;
    // With priorities 5, 7 and 7 the loop settles on the third entry, because >= lets a later
    // equal one replace an earlier.
    int bestPriority = m_waiters[0].list->priority();
    for (size_t i = 1; i < m_waiters.size(); ++i) {
        const int p = m_waiters[i].list->priority();
        if (p >= bestPriority) {
            best = i;
            bestPriority = p;
        }
    }
    const Waiter waiter = m_waiters[best];
    m_waiters.erase(m_waiters.begin() + std::ptrdiff_t(best));
    // Boosted now, so that it runs soon and takes the queue before others ask.
    boost(waiter.task);
    waiter.list->lock()->lock();
    TMMangler::instance().wake(waiter.list);
    m_spareWaitLists.push_back(waiter.list);
}

bool CLManager::isPending(CLWaitList *list) const
{
    return std::any_of(m_pending.begin(), m_pending.end(), [list](const Pending &p) { return p.list == list; });
}

// Gives the queue back and lets the task sleep until event completes. It returns normally if the
// completion was already handled here, in which case the task simply goes on; otherwise it leaves
// by throwing a wait status.
void CLManager::releaseAndBlock_p(CommandQueue *queue, cl_event event, TmTask *task)
{
    M_ASSERT(task != nullptr, "Only a task can wait for its OpenCL commands");
    std::unique_lock<TMMutex> lock(m_lock);
    CLWaitList *list = takeWaitList();
    // The count and the pending entry must exist before the callback is registered: a completion
    // for a list without an entry wakes nobody, and the task would then sleep for good.
    queue->waitCount().fetch_add(1);
    m_pending.push_back({list, queue, task});
    // A runtime may report a completed event inside the registration, on this thread; the
    // callback then sees that this thread holds m_lock and leaves the work to us.
    const cl_int status = m_api->setEventCallback(event, CL_COMPLETE, &CLManager::eventCompleted, list);
    M_ASSERT(status == CL_SUCCESS, "clSetEventCallback is not happy");
    // Without the flush the commands could stay unsent in the queue, and the event would not
    // complete.
    m_api->flush(queue->queue());
    releaseLocked(queue, task);
    // Handles a completion reported on this thread during the registration; its listener then runs
    // here, on the task's own thread. After that the list has no pending entry, and waiting on it
    // would mean waiting for a wake that has already happened.
    runDeferredCompletions();
    if (!isPending(list))
        return;
    list->lock()->lock();
    throw TMReturnStatus(TmTask::Wait, list);
}

void CL_CALLBACK CLManager::eventCompleted(cl_event event, cl_int status, void *userData)
{
    auto *list = static_cast<CLWaitList *>(userData);
    if (!list) {
        qDebug() << "Event: " << static_cast<void *>(event) << "Status: " << status << "Waitlist: " << userData;
        return;
    }
    CLManager *manager = list->manager();
    // This thread is inside a lending operation, so the state it works on must not change under
    // it. The push is covered by the lock it already holds, and runDeferredCompletions() works the
    // entry off.
    if (manager->m_lock.isHeldByCurrentThread()) {
        manager->m_deferred.push_back({event, status, list});
        return;
    }
    std::lock_guard<TMMutex> lock(manager->m_lock);
    manager->completeLocked(event, status, list);
    manager->runDeferredCompletions();
}

void CLManager::runDeferredCompletions()
{
    assertLocked();
    while (!m_deferred.empty()) {
        const Deferred deferred = m_deferred.front();
        m_deferred.erase(m_deferred.begin());
        completeLocked(deferred.event, deferred.status, deferred.list);
    }
}

// An error status, which OpenCL reports as a negative number, is logged and otherwise treated as a
// normal completion: the listener is called and the task woken, since nothing else would end its
// wait.
void CLManager::completeLocked(cl_event event, cl_int status, CLWaitList *list)
{
    assertLocked();
    if (status != CL_COMPLETE)
        qDebug() << "Event: " << static_cast<void *>(event) << "Status: " << status
                 << "Waitlist: " << static_cast<void *>(list);

    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [list](const Pending &p) { return p.list == list; });
    if (it == m_pending.end()) {
        // Reported twice, or for a list that is not waiting: waking it again would hand the
        // list out twice.
        qDebug() << "CLManager: completion for a wait list with no pending commands" << static_cast<void *>(list);
    } else {
        const Pending pending = *it;
        list->lock()->lock();
        // Called before the wake, so the listener has done its work when the task runs on. The
        // iterator stays valid because listeners must not call the lending operations, which could
        // change m_pending.
        if (auto *listener = dynamic_cast<CLCompletionListener *>(pending.task))
            listener->clCompleteCallback();
        m_pending.erase(it);
        // Lowered before releaseWaiter(), so that the woken waiter sees the reduced count when it
        // checks the limit of 2.
        pending.queue->waitCount().fetch_sub(1);
        TMMangler::instance().wake(list);
        m_spareWaitLists.push_back(list);
    }
    // One wait list at a time: the next waiter is woken after this list was let go.
    releaseWaiter();
}

int CLManager::waiterCount()
{
    std::lock_guard<TMMutex> lock(m_lock);
    return int(m_waiters.size());
}

int CLManager::pendingCompletions()
{
    std::lock_guard<TMMutex> lock(m_lock);
    return int(m_pending.size());
}

bool CLManager::isBoosted(TmTask *task)
{
    std::lock_guard<TMMutex> lock(m_lock);
    return std::find(m_boosted.begin(), m_boosted.end(), task) != m_boosted.end();
}

// ---------------------------------------------------------------------------------------------
// Buffer pool

CLBuffer *CLManager::getBuffer_p(BufferLocation location, size_t size)
{
    M_ASSERT(size <= m_bufferSize, "Sorry no buffers that big");
    CLBuffer *buffer = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_bufferLock);
        std::vector<CLBuffer *> &freeList = location == Device ? m_freeDevice : m_freeHost;
        // Free buffers of one location are interchangeable because they share m_bufferSize, and
        // the last one returned goes out first. Its old contents are left in place, and a host
        // buffer is still mapped, so it skips the mapping below.
        if (!freeList.empty()) {
            buffer = freeList.back();
            freeList.pop_back();
            m_locations[buffer].free = false;
            return buffer;
        }
        M_ASSERT(m_context != nullptr && !m_queues.empty(), "OpenCL buffers need a started OpenCL manager");
        buffer = new CLBuffer(*this, m_bufferSize, location);
        m_locations.emplace(buffer, BufferState{location, false});
    }
    // Mapped outside the lock: it waits for the device.
    if (location == Host && !buffer->map(m_queues.front().queue(), nullptr, CL_MAP_READ | CL_MAP_WRITE)) {
        {
            // The buffer was registered before the mapping, so it must leave m_locations before it
            // is deleted; otherwise the destructor would delete it again. map() has already called
            // clFatal() by now.
            std::lock_guard<std::mutex> lock(m_bufferLock);
            m_locations.erase(buffer);
        }
        delete buffer;
        THROW_MERROR(QStringLiteral("map failed"), MError::eExternal);
    }
    return buffer;
}

// Marks the buffer as free and keeps it for the next request of its location; the memory is
// released with the manager. The free flag catches a second return, which would put one buffer in
// two hands.
void CLManager::freeBuffer_p(CLBuffer *buffer)
{
    std::lock_guard<std::mutex> lock(m_bufferLock);
    const auto it = m_locations.find(buffer);
    M_ASSERT(it != m_locations.end(), "unknown buffer");
    M_ASSERT(!it->second.free, "buffer given back twice");
    it->second.free = true;
    (it->second.location == Device ? m_freeDevice : m_freeHost).push_back(buffer);
}

size_t CLManager::freeBufferCount(BufferLocation location)
{
    std::lock_guard<std::mutex> lock(m_bufferLock);
    return location == Device ? m_freeDevice.size() : m_freeHost.size();
}

size_t CLManager::bufferCount()
{
    std::lock_guard<std::mutex> lock(m_bufferLock);
    return m_locations.size();
}

// ---------------------------------------------------------------------------------------------
// Programs

cl_program CLManager::createProgram(const QString &path, const QString &prefix)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString message = QStringLiteral("could not open file \"%1\" to build program").arg(path);
        qDebug().noquote() << message;
        THROW_MERROR(message, MError::eExternal);
    }
    const QByteArray source = file.readAll();
    // The prefix is passed as the first of two source strings, which OpenCL joins, so definitions
    // in it hold for the file's text.
    const QByteArray head = prefix.toLocal8Bit();
    // Explicit lengths: a length of 0 would mean "up to the first NUL", which both texts have.
    const char *strings[2] = {head.constData(), source.constData()};
    const size_t lengths[2] = {size_t(head.size()), size_t(source.size())};
    cl_int status = CL_SUCCESS;
    cl_program program = m_api->createProgramWithSource(m_context, 2, strings, lengths, &status);
    if (status != CL_SUCCESS)
        qDebug().noquote() << "Could not make a program from" << path << "status" << status;

    std::vector<cl_device_id> devices;
    for (const CommandQueue &queue : m_queues) {
        if (queue.enabled() && std::find(devices.begin(), devices.end(), queue.device()) == devices.end())
            devices.push_back(queue.device());
    }
    status = m_api->buildProgram(program, cl_uint(devices.size()), devices.data(), nullptr);
    if (status != CL_SUCCESS) {
        for (cl_device_id device : devices) {
            size_t size = 0;
            // Asks for the length first, then for the text. A device whose log cannot be read is
            // skipped, and the others are still reported.
            cl_int infoStatus = m_api->getProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
            QByteArray log(qsizetype(size), '\0');
            if (infoStatus == CL_SUCCESS && size > 0)
                infoStatus = m_api->getProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
            if (infoStatus != CL_SUCCESS) {
                qDebug() << "Build info failure:" << infoStatus;
                continue;
            }
            const qsizetype end = log.indexOf('\0');
            if (end >= 0)
                log.truncate(end);
            QString name;
            for (const CommandQueue &queue : m_queues) {
                if (queue.device() == device) {
                    name = queue.name();
                    break;
                }
            }
            qDebug().noquote() << "Build for device \"" + name + "\":" << QString::fromLocal8Bit(log);
        }
    }
    return program;
}
