#pragma once

// Doubles and helpers for the OpenCL manager's tests: a fake OpenCL layer with platforms and
// devices of the test's choosing, preference stores, a recording notifier, the process-wide
// manager on the machine's CPU device, and a capture of log lines.

#include "CLApi.h"
#include "CLManager.h"

#include <QByteArray>
#include <QMutex>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace cltest {

// Preferences in a file of their own.
class TestSettings
{
public:
    TestSettings(std::initializer_list<std::pair<const char *, QVariant>> values = {})
        : m_settings(std::make_unique<QSettings>(m_dir.filePath("prefs.ini"), QSettings::IniFormat))
    {
        for (const auto &[key, value] : values)
            m_settings->setValue(QLatin1String(key), value);
    }
    QSettings *get() const { return m_settings.get(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
};

// Records what the user would be told; installed for its lifetime.
class RecordingNotifier : public CLNotifier
{
public:
    RecordingNotifier() : m_previous(CLNotifier::install(this)) {}
    ~RecordingNotifier() override { CLNotifier::install(m_previous); }

    void initializationFailed(const QString &text) override
    {
        QMutexLocker lock(&m_mutex);
        m_failures << text;
    }
    void shutdownCL() override { ++shutdowns; }

    QStringList failures() const
    {
        QMutexLocker lock(&m_mutex);
        return m_failures;
    }
    std::atomic<int> shutdowns{0};

private:
    CLNotifier *m_previous;
    mutable QMutex m_mutex;
    QStringList m_failures;
};

// The log lines written while it lives.
class MessageCapture
{
public:
    MessageCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    bool contains(const QString &text) const
    {
        for (const QString &line : lines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (MessageCapture *capture = s_current) {
            QMutexLocker lock(&capture->m_mutex);
            capture->m_lines << message;
        }
    }
    static inline MessageCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

struct FakeDevice
{
    QByteArray name;
    cl_device_type type = CL_DEVICE_TYPE_GPU;
    // The limits that steps choose their kernel variants by.
    cl_ulong localMemory = 65536;
    size_t maxWorkGroup = 256;
};

struct FakePlatform
{
    QByteArray vendor;
    QByteArray version = "OpenCL 1.2 Fake";
    std::vector<FakeDevice> devices;
};

// An OpenCL layer with the platforms and devices of the test. Handles are the addresses of the
// fake records, so platforms must not change once a manager uses them. Queues, contexts and
// events are plain tokens; buffers are host memory.
class FakeCL : public CLApi
{
public:
    explicit FakeCL(std::vector<FakePlatform> platforms) : platforms(std::move(platforms)) {}

    std::vector<FakePlatform> platforms;
    bool failContext = false;
    bool failQueue = false;
    bool failMap = false;
    bool failDeviceQueries = false;
    // Completed events: the callback runs inside its registration, as some runtimes do.
    bool eventsCompleteAtOnce = false;

    // What the manager asked for.
    int platformQueries = 0;
    std::vector<cl_device_id> contextDevices;
    std::vector<cl_device_id> queueDevices;
    struct Callback
    {
        cl_event event;
        void(CL_CALLBACK *function)(cl_event, cl_int, void *);
        void *userData;
    };
    std::vector<Callback> callbacks;

    cl_platform_id platformId(size_t i) { return reinterpret_cast<cl_platform_id>(&platforms[i]); }
    cl_device_id deviceId(size_t p, size_t d) { return reinterpret_cast<cl_device_id>(&platforms[p].devices[d]); }
    cl_event event(int n) { return reinterpret_cast<cl_event>(&m_eventTokens.at(size_t(n))); }

    // Reports the completion of the index-th registered callback.
    void complete(size_t index, cl_int status = CL_COMPLETE)
    {
        const Callback c = callbacks.at(index);
        c.function(c.event, status, c.userData);
    }

    cl_int getPlatformIDs(cl_uint count, cl_platform_id *ids, cl_uint *found) override
    {
        ++platformQueries;
        if (found)
            *found = cl_uint(platforms.size());
        for (cl_uint i = 0; ids && i < count && i < platforms.size(); ++i)
            ids[i] = platformId(i);
        // The loader's answer when no platform is installed (CL_PLATFORM_NOT_FOUND_KHR).
        return platforms.empty() ? -1001 : CL_SUCCESS;
    }

    cl_int getPlatformInfo(cl_platform_id id, cl_platform_info name, size_t size, void *value, size_t *sizeRet) override
    {
        const FakePlatform *p = reinterpret_cast<const FakePlatform *>(id);
        if (name == CL_PLATFORM_VENDOR)
            return text(p->vendor, size, value, sizeRet);
        if (name == CL_PLATFORM_VERSION)
            return text(p->version, size, value, sizeRet);
        return CL_INVALID_VALUE;
    }

    cl_int getDeviceIDs(cl_platform_id id, cl_device_type type, cl_uint count, cl_device_id *ids, cl_uint *found) override
    {
        FakePlatform *p = reinterpret_cast<FakePlatform *>(id);
        cl_uint n = 0;
        for (FakeDevice &d : p->devices) {
            if (!(d.type & type))
                continue;
            if (ids && n < count)
                ids[n] = reinterpret_cast<cl_device_id>(&d);
            ++n;
        }
        if (found)
            *found = n;
        return n ? CL_SUCCESS : CL_DEVICE_NOT_FOUND;
    }

    cl_int getDeviceInfo(cl_device_id id, cl_device_info name, size_t size, void *value, size_t *sizeRet) override
    {
        const FakeDevice *d = reinterpret_cast<const FakeDevice *>(id);
        switch (name) {
        case CL_DEVICE_NAME:
            return text(d->name, size, value, sizeRet);
        case CL_DEVICE_TYPE:
            return scalar(d->type, size, value, sizeRet);
        case CL_DEVICE_VERSION:
            return text("OpenCL 1.2 Fake", size, value, sizeRet);
        case CL_DEVICE_OPENCL_C_VERSION:
            return text("OpenCL C 1.2 Fake", size, value, sizeRet);
        default:
            break;
        }
        if (failDeviceQueries)
            return CL_INVALID_VALUE;
        switch (name) {
        case CL_DEVICE_LOCAL_MEM_SIZE:
            return scalar(d->localMemory, size, value, sizeRet);
        case CL_DEVICE_MAX_COMPUTE_UNITS:
            return scalar(cl_uint(20), size, value, sizeRet);
        case CL_DEVICE_MAX_CLOCK_FREQUENCY:
            return scalar(cl_uint(1500), size, value, sizeRet);
        case CL_DEVICE_MAX_WORK_GROUP_SIZE:
            return scalar(d->maxWorkGroup, size, value, sizeRet);
        case CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS:
            return scalar(cl_uint(3), size, value, sizeRet);
        case CL_DEVICE_MAX_WORK_ITEM_SIZES: {
            const size_t sizes[3] = {1024, 512, 64};
            if (sizeRet)
                *sizeRet = sizeof sizes;
            if (value) {
                if (size < sizeof sizes)
                    return CL_INVALID_VALUE;
                std::memcpy(value, sizes, sizeof sizes);
            }
            return CL_SUCCESS;
        }
        default:
            return CL_INVALID_VALUE;
        }
    }

    cl_context createContext(const cl_context_properties *, cl_uint count, const cl_device_id *devices,
                             cl_int *status) override
    {
        contextDevices.assign(devices, devices + count);
        *status = failContext ? CL_OUT_OF_HOST_MEMORY : CL_SUCCESS;
        return failContext ? nullptr : reinterpret_cast<cl_context>(&m_context);
    }

    cl_command_queue createCommandQueue(cl_context, cl_device_id device, cl_command_queue_properties,
                                        cl_int *status) override
    {
        queueDevices.push_back(device);
        *status = failQueue ? CL_OUT_OF_RESOURCES : CL_SUCCESS;
        if (failQueue)
            return nullptr;
        m_queueTokens.push_back(0);
        return reinterpret_cast<cl_command_queue>(&m_queueTokens.back());
    }

    cl_mem createBuffer(cl_context, cl_mem_flags, size_t size, cl_int *status) override
    {
        m_buffers.emplace_back(size);
        *status = CL_SUCCESS;
        return reinterpret_cast<cl_mem>(&m_buffers.back());
    }

    void *enqueueMapBuffer(cl_command_queue, cl_mem buffer, cl_bool, cl_map_flags, size_t, size_t, cl_uint,
                           const cl_event *, cl_event *event, cl_int *status) override
    {
        if (event)
            *event = nullptr;
        *status = failMap ? CL_MAP_FAILURE : CL_SUCCESS;
        return failMap ? nullptr : reinterpret_cast<std::vector<char> *>(buffer)->data();
    }

    // Transfers between the host blocks behind buffers, done at once; the events are tokens.
    cl_int enqueueCopyBuffer(cl_command_queue, cl_mem source, cl_mem destination, size_t sourceOffset,
                             size_t destinationOffset, size_t size, cl_uint, const cl_event *, cl_event *event) override
    {
        std::memcpy(bytes(destination) + destinationOffset, bytes(source) + sourceOffset, size);
        return token(event);
    }
    cl_int enqueueReadBuffer(cl_command_queue, cl_mem buffer, cl_bool, size_t offset, size_t size, void *destination,
                             cl_uint, const cl_event *, cl_event *event) override
    {
        std::memcpy(destination, bytes(buffer) + offset, size);
        return token(event);
    }
    cl_int enqueueWriteBuffer(cl_command_queue, cl_mem buffer, cl_bool, size_t offset, size_t size, const void *source,
                              cl_uint, const cl_event *, cl_event *event) override
    {
        std::memcpy(bytes(buffer) + offset, source, size);
        return token(event);
    }
    cl_int waitForEvents(cl_uint, const cl_event *) override { return CL_SUCCESS; }
    cl_program createProgramWithSource(cl_context, cl_uint, const char **, const size_t *, cl_int *status) override
    {
        *status = CL_INVALID_OPERATION;
        return nullptr;
    }
    cl_int buildProgram(cl_program, cl_uint, const cl_device_id *, const char *) override { return CL_INVALID_PROGRAM; }
    cl_int getProgramBuildInfo(cl_program, cl_device_id, cl_program_build_info, size_t, void *, size_t *) override
    {
        return CL_INVALID_PROGRAM;
    }

    cl_int setEventCallback(cl_event event, cl_int, void(CL_CALLBACK *function)(cl_event, cl_int, void *),
                            void *userData) override
    {
        callbacks.push_back({event, function, userData});
        if (eventsCompleteAtOnce)
            function(event, CL_COMPLETE, userData);
        return CL_SUCCESS;
    }

    cl_int flush(cl_command_queue) override { return CL_SUCCESS; }
    cl_int releaseEvent(cl_event) override { return CL_SUCCESS; }
    cl_int releaseMemObject(cl_mem) override { return CL_SUCCESS; }
    cl_int releaseCommandQueue(cl_command_queue) override { return CL_SUCCESS; }
    cl_int releaseContext(cl_context) override { return CL_SUCCESS; }

private:
    static char *bytes(cl_mem buffer) { return reinterpret_cast<std::vector<char> *>(buffer)->data(); }
    cl_int token(cl_event *event)
    {
        if (event)
            *event = this->event(0);
        return CL_SUCCESS;
    }
    static cl_int text(const QByteArray &bytes, size_t size, void *value, size_t *sizeRet)
    {
        const size_t needed = size_t(bytes.size()) + 1;
        if (sizeRet)
            *sizeRet = needed;
        if (value) {
            if (size < needed)
                return CL_INVALID_VALUE;
            std::memcpy(value, bytes.constData(), needed);
        }
        return CL_SUCCESS;
    }
    template<typename T>
    static cl_int scalar(T v, size_t size, void *value, size_t *sizeRet)
    {
        if (sizeRet)
            *sizeRet = sizeof v;
        if (value) {
            if (size < sizeof v)
                return CL_INVALID_VALUE;
            std::memcpy(value, &v, sizeof v);
        }
        return CL_SUCCESS;
    }

    char m_context = 0;
    std::array<char, 16> m_eventTokens = {};
    std::deque<char> m_queueTokens;
    std::deque<std::vector<char>> m_buffers;
};

// Whether an earlier test of this process made the process-wide manager with the program's own
// options (OpenCL off, no CPU devices), so that processManager cannot give the tests' options.
inline bool &managerMadeElsewhere()
{
    static bool elsewhere = false;
    return elsewhere;
}

// The process-wide manager, on the machine's OpenCL with CPU devices allowed and OpenCL switched
// on, for the tiles of 512 x 512 pixels with a pad of 4. Made once per test program; when an
// earlier test of the program made it already (building the main pipeline does), that one is
// answered and the OpenCL tests skip with noDeviceReason().
inline CLManager *processManager()
{
    static CLManager *const s_manager = []() -> CLManager * {
        if (CLManager *made = CLManager::existing()) {
            managerMadeElsewhere() = true;
            return made;
        }
        // The store outlives the manager, which lives as long as the process.
        static QTemporaryDir s_dir;
        auto *settings = new QSettings(s_dir.filePath("opencl.ini"), QSettings::IniFormat);
        settings->setValue("/Preferences/OpenCL/Enabled", true);
        CLManager::Options options;
        options.allowCpu = true;
        options.settings = settings;
        options.tileWidth = 512;
        options.tilePad = 4;
        CLManager::setOptions(options);
        return CLManager::instance();
    }();
    return s_manager;
}

// Why an OpenCL test skips: no device, or a manager made earlier without the tests' options
// (scripts/sanitize.sh runs such tests again in a process of their own).
inline const char *noDeviceReason()
{
    return managerMadeElsewhere() ? "the OpenCL manager was made earlier in this process without OpenCL; run alone"
                                  : "no OpenCL device";
}

// Options for a manager on the machine's OpenCL with CPU devices allowed.
inline CLManager::Options machineOptions(QSettings *settings)
{
    CLManager::Options options;
    options.allowCpu = true;
    options.settings = settings;
    options.tileWidth = 256;
    options.tilePad = 4;
    return options;
}

} // namespace cltest
