// Stack tiles on OpenCL (the machine's CPU device, PoCL in CI): moves between host and OpenCL
// images, chained and released events, borrowed queues given back, and the lending rules that send
// later steps to the host.

#include "CImage.h"
#include "CLApi.h"
#include "CLManager.h"
#include "TileRunTestSupport.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <mutex>
#include <vector>

using namespace pipetest;

namespace {

// The system's OpenCL, counting the events the tiles' commands make and release and recording,
// for each transfer, the event it waited for and the one it made.
class CountingCL : public CLApi
{
public:
    struct Transfer {
        cl_event waitedFor;
        cl_event made;
    };

    void noteMade(const cl_event *waitList, cl_uint waitCount, cl_event event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_made;
        m_transfers.push_back({waitCount ? waitList[waitCount - 1] : nullptr, event});
    }
    void reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_made = m_released = 0;
        m_transfers.clear();
    }
    int made()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_made;
    }
    int released()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_released;
    }
    std::vector<Transfer> transfers()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_transfers;
    }

    cl_int getPlatformIDs(cl_uint count, cl_platform_id *platforms, cl_uint *found) override
    {
        return system()->getPlatformIDs(count, platforms, found);
    }
    cl_int getPlatformInfo(cl_platform_id p, cl_platform_info name, size_t size, void *value, size_t *ret) override
    {
        return system()->getPlatformInfo(p, name, size, value, ret);
    }
    cl_int getDeviceIDs(cl_platform_id p, cl_device_type type, cl_uint count, cl_device_id *devices,
                        cl_uint *found) override
    {
        return system()->getDeviceIDs(p, type, count, devices, found);
    }
    cl_int getDeviceInfo(cl_device_id d, cl_device_info name, size_t size, void *value, size_t *ret) override
    {
        return system()->getDeviceInfo(d, name, size, value, ret);
    }
    cl_context createContext(const cl_context_properties *properties, cl_uint count, const cl_device_id *devices,
                             cl_int *status) override
    {
        return system()->createContext(properties, count, devices, status);
    }
    cl_command_queue createCommandQueue(cl_context context, cl_device_id device, cl_command_queue_properties properties,
                                        cl_int *status) override
    {
        return system()->createCommandQueue(context, device, properties, status);
    }
    cl_mem createBuffer(cl_context context, cl_mem_flags flags, size_t size, cl_int *status) override
    {
        return system()->createBuffer(context, flags, size, status);
    }
    void *enqueueMapBuffer(cl_command_queue q, cl_mem buffer, cl_bool blocking, cl_map_flags flags, size_t offset,
                           size_t size, cl_uint waitCount, const cl_event *waitList, cl_event *event,
                           cl_int *status) override
    {
        void *data = system()->enqueueMapBuffer(q, buffer, blocking, flags, offset, size, waitCount, waitList, event,
                                                status);
        // The pool maps its host buffers once and releases the event at once.
        if (event && *event) {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_made;
        }
        return data;
    }
    cl_int enqueueCopyBuffer(cl_command_queue q, cl_mem source, cl_mem destination, size_t sourceOffset,
                             size_t destinationOffset, size_t size, cl_uint waitCount, const cl_event *waitList,
                             cl_event *event) override
    {
        const cl_int status = system()->enqueueCopyBuffer(q, source, destination, sourceOffset, destinationOffset, size,
                                                          waitCount, waitList, event);
        noteMade(waitList, waitCount, *event);
        return status;
    }
    cl_int enqueueReadBuffer(cl_command_queue q, cl_mem buffer, cl_bool blocking, size_t offset, size_t size,
                             void *destination, cl_uint waitCount, const cl_event *waitList, cl_event *event) override
    {
        const cl_int status =
            system()->enqueueReadBuffer(q, buffer, blocking, offset, size, destination, waitCount, waitList, event);
        noteMade(waitList, waitCount, *event);
        return status;
    }
    cl_int enqueueWriteBuffer(cl_command_queue q, cl_mem buffer, cl_bool blocking, size_t offset, size_t size,
                              const void *source, cl_uint waitCount, const cl_event *waitList, cl_event *event) override
    {
        const cl_int status =
            system()->enqueueWriteBuffer(q, buffer, blocking, offset, size, source, waitCount, waitList, event);
        noteMade(waitList, waitCount, *event);
        return status;
    }
    cl_int waitForEvents(cl_uint count, const cl_event *events) override
    {
        return system()->waitForEvents(count, events);
    }
    cl_program createProgramWithSource(cl_context context, cl_uint count, const char **strings, const size_t *lengths,
                                       cl_int *status) override
    {
        return system()->createProgramWithSource(context, count, strings, lengths, status);
    }
    cl_int buildProgram(cl_program program, cl_uint count, const cl_device_id *devices, const char *options) override
    {
        return system()->buildProgram(program, count, devices, options);
    }
    cl_int getProgramBuildInfo(cl_program program, cl_device_id device, cl_program_build_info name, size_t size,
                               void *value, size_t *ret) override
    {
        return system()->getProgramBuildInfo(program, device, name, size, value, ret);
    }
    cl_int setEventCallback(cl_event event, cl_int status, void(CL_CALLBACK *callback)(cl_event, cl_int, void *),
                            void *userData) override
    {
        return system()->setEventCallback(event, status, callback, userData);
    }
    cl_int flush(cl_command_queue q) override { return system()->flush(q); }
    cl_int releaseEvent(cl_event event) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_released;
        }
        return system()->releaseEvent(event);
    }
    cl_int releaseMemObject(cl_mem buffer) override { return system()->releaseMemObject(buffer); }
    cl_int releaseCommandQueue(cl_command_queue q) override { return system()->releaseCommandQueue(q); }
    cl_int releaseContext(cl_context context) override { return system()->releaseContext(context); }

private:
    std::mutex m_mutex;
    int m_made = 0;
    int m_released = 0;
    std::vector<Transfer> m_transfers;
};

CountingCL &counting()
{
    static CountingCL *const s_api = lumoratest::keepForProcess(new CountingCL);
    return *s_api;
}

// The process-wide manager on the machine's OpenCL, CPU devices allowed, through the counting
// layer, with buffers for 256-pixel tiles.
CLManager *tileManager()
{
    static CLManager *const s_manager = [] {
        static QTemporaryDir s_dir;
        auto *settings = new QSettings(s_dir.filePath(QStringLiteral("opencl.ini")), QSettings::IniFormat);
        settings->setValue(QStringLiteral("/Preferences/OpenCL/Enabled"), true);
        CLManager::Options options;
        options.allowCpu = true;
        options.settings = settings;
        options.api = &counting();
        options.tileWidth = 256;
        options.tilePad = 4;
        CLManager::setOptions(options);
        return CLManager::instance();
    }();
    return s_manager;
}

// A step's answers for its OpenCL variant.
StandInFilter::Answers openCLStep()
{
    StandInFilter::Answers answers = running();
    answers.openCL = true;
    answers.pixelFormat = StackTile::OpenCLImage;
    return answers;
}

// Enqueues a marker after the tile's newest event and makes it the newest.
void pushMarker(StackTile &tile)
{
    cl_event marker = nullptr;
    ASSERT_EQ(clEnqueueMarkerWithWaitList(tile.commandQueue()->queue(), tile.lastEventCount(), tile.lastEvent(), &marker),
              CL_SUCCESS);
    counting().noteMade(tile.lastEvent(), tile.lastEventCount(), marker);
    tile.pushEvent(marker);
}

// What an OpenCL double found when it ran.
struct Seen {
    bool openCL = false;
    int trips = 0;
};

class StackTileOpenCLTest : public StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        ensureWorkers();
        m_manager = tileManager();
        if (!m_manager->useOpenCL_p() || m_manager->queueCount() == 0)
            GTEST_SKIP() << "no OpenCL device";
        m_manager->setUtilization(3, false);
        counting().reset();
    }
    void TearDown() override
    {
        if (!m_manager || !m_manager->useOpenCL_p() || m_manager->queueCount() == 0)
            return;
        for (int i = 0; i < m_manager->queueCount(); ++i) {
            EXPECT_FALSE(m_manager->queue(i)->inUse()) << "queue " << i << " was given back";
            m_manager->queue(i)->setUseDeviceMemory(false);
            m_manager->queue(i)->setUseZeroCopy(false);
        }
        EXPECT_EQ(m_manager->waiterCount(), 0);
        EXPECT_EQ(m_manager->pendingCompletions(), 0);
        EXPECT_EQ(counting().made(), counting().released()) << "every event was released";
        m_manager->setUtilization(3, false);
    }

    void setQueues(bool deviceMemory, bool zeroCopy)
    {
        for (int i = 0; i < m_manager->queueCount(); ++i) {
            m_manager->queue(i)->setUseDeviceMemory(deviceMemory);
            m_manager->queue(i)->setUseZeroCopy(zeroCopy);
        }
    }

    // Each transfer waited for the event made just before it.
    static void expectChained()
    {
        const std::vector<CountingCL::Transfer> transfers = counting().transfers();
        for (size_t i = 1; i < transfers.size(); ++i)
            EXPECT_EQ(transfers[i].waitedFor, transfers[i - 1].made) << "transfer " << i;
    }

    CLManager *m_manager = nullptr;
};

} // namespace

// Host image -> OpenCL image -> host image gives the samples back exactly, whether the OpenCL image
// stays in host memory, goes to device memory, or comes back by a copy on the device.
TEST_F(StackTileOpenCLTest, TileMovesToOpenCLAndBackWithIdenticalSamples)
{
    struct Case {
        int white;
        bool deviceMemory, zeroCopy;
        int transfers;
    };
    const Case cases[] = {
        {16383, false, false, 0}, {65535, false, false, 0}, // host memory throughout
        {16383, true, false, 3},  {65535, true, false, 3},  // a write, the double's copy, a read
        {65535, false, true, 2},                           // the double's copy, a copy back
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "white " << c.white << (c.deviceMemory ? ", device memory" : "")
                                        << (c.zeroCopy ? ", zero copy" : ""));
        setQueues(c.deviceMemory, c.zeroCopy);
        counting().reset();
        StandInFilter::Answers source = patternSource(QSize(600, 300), quint16(c.white));
        DoublePipe pipe({source, openCLStep(), running()}, c.white);
        bool sawOpenCL = false;
        pipe[1].onRun = [&](StackTile &tile) {
            sawOpenCL = tile.buffer() != nullptr && tile.image() == nullptr;
            ASSERT_TRUE(sawOpenCL);
            ASSERT_NE(tile.commandQueue(), nullptr);
            const CImage &buffer = *tile.buffer();
            EXPECT_EQ(buffer.location(), c.deviceMemory ? Device : Host);
            EXPECT_TRUE(buffer.isFormat(264, 264, 3, 4, true, buffer.location()));
            if (buffer.location() == Host) {
                // Sample (0, 0) of plane 1: the pattern at (-4, -4) over the white point.
                EXPECT_EQ(buffer.data<float>()[buffer.planePixels()],
                          float(patternSample(-4, -4, 1, c.white)) * (1.0f / float(c.white)));
            }
            if (c.deviceMemory || c.zeroCopy) {
                // Work on the device: a copy into a new device image.
                CImage *moved = CImage::create(&buffer, Device);
                cl_event event = nullptr;
                ASSERT_EQ(counting().enqueueCopyBuffer(tile.commandQueue()->queue(), buffer.buffer(), moved->buffer(), 0,
                                                       0, buffer.size(), tile.lastEventCount(), tile.lastEvent(), &event),
                          CL_SUCCESS);
                tile.pushEvent(event);
                tile.setBuffer(moved);
            }
        };
        AssetPtr<TileStack> stack(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(), 0, false));
        const AssetPtr<StackTile> tile = stack->tileAt(0, 0, -1);
        ASSERT_EQ(runTile(tile), 0);
        EXPECT_TRUE(sawOpenCL);
        EXPECT_EQ(tile->buffer(), nullptr);
        EXPECT_EQ(tile->pendingEventCount(), 0);
        EXPECT_TRUE(holdsPattern(*tile.get(), c.white));
        EXPECT_EQ(int(counting().transfers().size()), c.transfers);
        EXPECT_EQ(counting().made(), counting().released());
        expectChained();
        EXPECT_FALSE(m_manager->isBoosted(tile.get()));
    }
}

// A one-channel OpenCL result comes back with a padding of 8, whatever the tile's.
TEST_F(StackTileOpenCLTest, OneChannelResultComesBackWithAPaddingOfEight)
{
    DoublePipe pipe({patternSource(QSize(600, 300)), openCLStep(), running()});
    constexpr int side = 256 + 16;
    pipe[1].onRun = [](StackTile &tile) {
        std::vector<float> values(size_t(side) * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                values[size_t(y * side + x)] = float(patternSample(tile.x() + x - 8, tile.y() + y - 8, 0, 65535)) / 65535.0f;
        auto *single = new CImage(side, side, 1, 4, true, Host);
        cl_event event = nullptr;
        ASSERT_EQ(counting().enqueueWriteBuffer(tile.commandQueue()->queue(), single->buffer(), CL_FALSE, 0,
                                                values.size() * sizeof(float), values.data(), tile.lastEventCount(),
                                                tile.lastEvent(), &event),
                  CL_SUCCESS);
        tile.pushEvent(event);
        // The values are read before the tile's image moves back; they must outlive the write.
        clWaitForEvents(1, &event);
        tile.setBuffer(single);
    };
    AssetPtr<TileStack> stack(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(), 0, false));
    const AssetPtr<StackTile> tile = stack->tileAt(1, 0, -1);
    ASSERT_EQ(runTile(tile), 0);
    const MImage *image = tile->image();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isFormat(1, 256, 256, 1, 2, true, 8));
    EXPECT_TRUE(holdsPattern(*tile.get(), 65535));
}

// The lending rules: how many queues a run may borrow and which steps may use OpenCL. A step that
// may not gets a host image; a refused queue counts 1000 trips and sends the later steps to the host.
TEST_F(StackTileOpenCLTest, LendingRulesSendLaterStepsToTheHost)
{
    struct Case {
        const char *name;
        int utilization;
        bool openCL1, openCL3;
        int trips;
    };
    const Case cases[] = {
        {"ten trips, every step", 3, true, true, 2},
        {"one trip", 2, true, false, 1},
        {"one trip, only the first two steps", 1, true, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_manager->setUtilization(c.utilization, false);
        counting().reset();
        DoublePipe pipe({patternSource(QSize(600, 300)), openCLStep(), running(), openCLStep(), running()});
        Seen seen[2];
        const auto record = [](Seen &into) {
            return [&into](StackTile &tile) {
                into.openCL = tile.buffer() != nullptr;
                into.trips = tile.trips();
                // A pending command, so that the move back to the host gives the queue back.
                if (tile.commandQueue())
                    pushMarker(tile);
            };
        };
        pipe[1].onRun = record(seen[0]);
        pipe[3].onRun = record(seen[1]);
        AssetPtr<TileStack> stack(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(), 0, false));
        const AssetPtr<StackTile> tile = stack->tileAt(0, 0, -1);
        ASSERT_EQ(runTile(tile), 0);
        EXPECT_EQ(seen[0].openCL, c.openCL1);
        EXPECT_EQ(seen[1].openCL, c.openCL3);
        EXPECT_EQ(tile->trips(), c.trips);
        EXPECT_TRUE(holdsPattern(*tile.get(), 65535));
    }
}

// With only the first two OpenCL steps allowed (utilisation below 2), step 2 is still one of them:
// it gets a queue along with its OpenCL image, in the low-memory order (queue first) or not.
TEST_F(StackTileOpenCLTest, StepTwoGetsAQueueWithOnlyTheFirstTwo)
{
    for (int utilization : {0, 1}) {
        for (bool lowMemory : {false, true}) {
            SCOPED_TRACE(testing::Message() << "utilisation " << utilization << (lowMemory ? ", low memory" : ""));
            m_manager->setUtilization(utilization, lowMemory);
            DoublePipe pipe({patternSource(QSize(600, 300)), running(), openCLStep(), running()});
            bool openCL = false, queue = false;
            pipe[2].onRun = [&](StackTile &tile) {
                openCL = tile.buffer() != nullptr;
                queue = tile.commandQueue() != nullptr;
                if (queue)
                    pushMarker(tile);
            };
            AssetPtr<TileStack> stack(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(), 0, false));
            const AssetPtr<StackTile> tile = stack->tileAt(0, 0, -1);
            ASSERT_EQ(runTile(tile), 0);
            EXPECT_TRUE(openCL);
            EXPECT_TRUE(queue);
            EXPECT_EQ(tile->trips(), 1);
            EXPECT_TRUE(holdsPattern(*tile.get(), 65535));
        }
    }
}

// A step whose filter answers the host by the time the tile runs (a switch outside the settings
// flipped after the plan was made) gets the host image although the plan sent it to OpenCL; a
// step the plan keeps on the host stays there whatever its filter answers by then.
TEST_F(StackTileOpenCLTest, StepAnsweringTheHostAfterThePlanRunsOnTheHost)
{
    struct Case {
        const char *name;
        StackTile::PixelFormat planned, answered;
    };
    for (const Case &c : {Case{"planned OpenCL, now host", StackTile::OpenCLImage, StackTile::HostImage},
                          Case{"planned host, now OpenCL", StackTile::HostImage, StackTile::OpenCLImage}}) {
        SCOPED_TRACE(c.name);
        StandInFilter::Answers planned = openCLStep();
        planned.pixelFormat = c.planned;
        DoublePipe pipe({patternSource(QSize(600, 300)), openCLStep(), planned, running()});
        bool openCL1 = false, openCL2 = true, hostPattern = false;
        pipe[1].onRun = [&](StackTile &tile) {
            openCL1 = tile.buffer() != nullptr;
            if (tile.commandQueue())
                pushMarker(tile);
        };
        pipe[2].onRun = [&](StackTile &tile) {
            openCL2 = tile.buffer() != nullptr;
            hostPattern = holdsPattern(tile, 65535);
        };
        AssetPtr<TileStack> stack(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(), 0, false));
        StandInFilter::Answers answered = planned;
        answered.pixelFormat = c.answered;
        pipe[2].setAnswers(answered);
        const AssetPtr<StackTile> tile = stack->tileAt(0, 0, -1);
        ASSERT_EQ(runTile(tile), 0);
        EXPECT_TRUE(openCL1);
        EXPECT_FALSE(openCL2);
        EXPECT_TRUE(hostPattern);
        EXPECT_TRUE(holdsPattern(*tile.get(), 65535));
    }
}

namespace {

// A task that waits for a command queue, and gives it back once it has it.
class QueueWaiter : public TmTask
{
public:
    TMResource *resource() const override { return ResourceManager::cpu(); }
    int waitListPriority() override { return 0; }
    QList<TMWaitList *> waitLists() override { return {}; }
    TMReturnStatus run() override
    {
        CommandQueue *queue = CLManager::aquireQueue(this); // waits the first time
        CLManager::releaseQueue(queue, this);
        done.open();
        return TMReturnStatus(TmTask::Complete, nullptr);
    }
    assettest::Gate done;
};

} // namespace

TEST_F(StackTileOpenCLTest, RefusedQueueSendsTheLaterStepsToTheHost)
{
    // Minimal utilisation refuses a task that only tries while the queue is lent and four wait.
    m_manager->setUtilization(0, false);
    auto *holder = lumoratest::keepForProcess(new ListWaiter(0));
    CommandQueue *held = m_manager->aquireQueue_p(holder, false);
    ASSERT_NE(held, nullptr);
    std::vector<QueueWaiter *> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.push_back(lumoratest::keepForProcess(new QueueWaiter));
        TMMangler::instance().run(waiters.back(), true);
    }
    while (m_manager->waiterCount() < 4)
        std::this_thread::yield();

    DoublePipe pipe({patternSource(QSize(600, 300)), openCLStep(), openCLStep(), running()});
    Seen seen[2];
    bool hostPattern = false;
    pipe[1].onRun = [&seen, &hostPattern](StackTile &tile) {
        seen[0].openCL = tile.buffer() != nullptr;
        seen[0].trips = tile.trips();
        hostPattern = holdsPattern(tile, 65535);
        EXPECT_EQ(tile.commandQueue(), nullptr);
    };
    pipe[2].onRun = [&seen](StackTile &tile) { seen[1].openCL = tile.buffer() != nullptr; };
    AssetPtr<TileStack> stack(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(), 0, false));
    const AssetPtr<StackTile> tile = stack->tileAt(0, 0, -1);
    ASSERT_EQ(runTile(tile), 0);
    // The image had moved before the queue was refused; it came back, so the OpenCL step without a
    // queue found its input in the host image (its CPU path), and the next step stays on the host.
    EXPECT_FALSE(seen[0].openCL);
    EXPECT_TRUE(hostPattern);
    EXPECT_EQ(seen[0].trips, 1000);
    EXPECT_FALSE(seen[1].openCL);
    EXPECT_TRUE(holdsPattern(*tile.get(), 65535));

    m_manager->releaseQueue_p(held, holder);
    for (QueueWaiter *waiter : waiters)
        waiter->done.wait();
}

TEST_F(StackTileOpenCLTest, RunPushingFiveHundredEventsCompletes)
{
    DoublePipe pipe({patternSource(QSize(600, 300)), openCLStep(), running()});
    pipe[1].onRun = [](StackTile &tile) {
        for (int i = 0; i < 500; ++i)
            pushMarker(tile);
        EXPECT_EQ(tile.pendingEventCount(), 500);
    };
    AssetPtr<TileStack> stack(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(), 0, false));
    const AssetPtr<StackTile> tile = stack->tileAt(0, 0, -1);
    ASSERT_EQ(runTile(tile), 0);
    EXPECT_EQ(int(counting().transfers().size()), 500);
    EXPECT_EQ(counting().made(), counting().released());
    expectChained();
    EXPECT_TRUE(holdsPattern(*tile.get(), 65535));
}
