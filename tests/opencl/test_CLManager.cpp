// The OpenCL manager: platform and device choice, switches and start-up failures on a fake layer
// and on the machine's OpenCL, the run-time fallback, the buffer pool, and programs that build
// and run.

#include "CImage.h"
#include "CLTestSupport.h"
#include "MError.h"
#include "TMTestSupport.h"
#include "TileSize.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <set>

using namespace cltest;

namespace {

// Drives the manager first against a scripted OpenCL layer, where platforms, devices and failures
// are chosen per case, then against the real runtime. Preferences go in through a settings object
// made for each manager, and results come back through its getters, a captured log and a recorder
// of user notices. Order matters: settings, notifier and log capture are set up before the
// manager, because with OpenCL on its constructor already starts up and may report failures. The
// pool and program tests instead share the process-wide manager, so they must give back what they
// take.
const char *const kEnabled = "/Preferences/OpenCL/Enabled";

// The options carry plain pointers to the fake layer and the settings, so both must outlive the
// manager; the tests declare them before it. A tile of 512 with a pad of 4 leads to the pool size
// of 3362816 bytes checked further down.
CLManager::Options fakeOptions(FakeCL &fake, QSettings *settings, bool allowCpu = false)
{
    CLManager::Options options;
    options.api = &fake;
    options.settings = settings;
    options.allowCpu = allowCpu;
    options.tileWidth = 512;
    options.tilePad = 4;
    return options;
}

} // namespace

TEST(CLManager, BufferSizeHoldsOnePaddedFloatTileWithRoomToSpare)
{
    // The padded tile is 512 + 2*4 = 520 wide, so three float channels need 520 * 520 * 12 =
    // 3244800 bytes and the rest is spare. The result is also a whole number of 4096-byte blocks,
    // 821 here and 221 for the 256 tile.
    EXPECT_EQ(CLManager::bufferSizeFor(512, 4), 3362816u);
    EXPECT_EQ(CLManager::bufferSizeFor(256, 4), 905216u);
    EXPECT_EQ(CLManager::bufferSizeFor(256, 0) % 4096, 0u);
}

// Platforms are kept in a map sorted by vendor name, and without a usable preference its first key
// wins. With Zeta given before Alpha, the choice is therefore index 1 of the input, though Alpha
// is listed first.
TEST(CLManager, ChoosesThePreferredPlatformElseTheFirstVendorByName)
{
    struct Case
    {
        const char *preferred; // null: not set
        std::vector<FakePlatform> platforms;
        int chosen; // index into platforms
        QStringList listed;
    };
    const FakeDevice gpu{"GPU", CL_DEVICE_TYPE_GPU};
    const std::vector<Case> cases = {
        {nullptr, {{"Zeta", "OpenCL 1.2", {gpu}}, {"Alpha", "OpenCL 1.2", {gpu}}}, 1, {"Alpha", "Zeta"}},
        {"Zeta", {{"Zeta", "OpenCL 1.2", {gpu}}, {"Alpha", "OpenCL 1.2", {gpu}}}, 0, {"Alpha", "Zeta"}},
        {"Nobody", {{"Zeta", "OpenCL 1.2", {gpu}}, {"Alpha", "OpenCL 1.2", {gpu}}}, 1, {"Alpha", "Zeta"}},
        // Upper case sorts before lower case: UTF-16 code units, not a locale.
        {nullptr, {{"amd", "OpenCL 2.0", {gpu}}, {"Zed", "OpenCL 2.0", {gpu}}}, 1, {"Zed", "amd"}},
        // An OpenCL 1.0 platform is never chosen, not even when preferred.
        {"Old", {{"Old", "OpenCL 1.0 Vendor", {gpu}}, {"New", "OpenCL 1.1", {gpu}}}, 1, {"New"}},
        // The same vendor twice: the later platform replaces the earlier.
        {"Same", {{"Same", "OpenCL 1.2", {gpu}}, {"Same", "OpenCL 2.0", {gpu}}}, 1, {"Same"}},
    };
    for (const Case &c : cases) {
        FakeCL fake(c.platforms);
        TestSettings settings({{kEnabled, true}});
        if (c.preferred)
            settings.get()->setValue("/Preferences/OpenCL/PreferredPlatform", c.preferred);
        RecordingNotifier notifier;
        CLManager manager(fakeOptions(fake, settings.get()));
        SCOPED_TRACE(c.preferred ? c.preferred : "(none)");
        EXPECT_TRUE(manager.initialized());
        // Comparing ids rather than names tells the two platforms called Same apart; only the
        // later one, index 1, passes.
        EXPECT_EQ(manager.platform(), fake.platformId(size_t(c.chosen)));
        EXPECT_EQ(manager.platforms().keys(), c.listed);
        EXPECT_TRUE(notifier.failures().isEmpty());
    }
}

TEST(CLManager, StartUpFailuresSwitchOpenCLOffAndTellTheUserOnlyWhenItWasOn)
{
    struct Case
    {
        const char *name;
        std::vector<FakePlatform> platforms;
        bool failContext;
        bool failQueue;
        // Matched as the start of the notice and as a part of a log line, because the device name
        // or other detail may follow.
        QString text;
    };
    const FakeDevice gpu{"GPU", CL_DEVICE_TYPE_GPU};
    const std::vector<Case> cases = {
        {"no platform", {}, false, false, "Could not select an OpenCL platform"},
        {"only OpenCL 1.0", {{"Old", "OpenCL 1.0", {gpu}}}, false, false, "No OpenCL platforms available"},
        {"no GPU", {{"Cpu", "OpenCL 1.2", {{"CPU", CL_DEVICE_TYPE_CPU}, {"Acc", CL_DEVICE_TYPE_ACCELERATOR}}}},
         false, false, "Could not locate any OpenCL devices"},
        {"context", {{"V", "OpenCL 1.2", {gpu}}}, true, false, "Could not create context.  Error -6"},
        {"queue", {{"V", "OpenCL 1.2", {gpu}}}, false, true, "Failed to create command queue for device "},
    };
    for (const Case &c : cases) {
        // Each failure is run with OpenCL on and off: the log must tell of it both times, the user
        // only when it was on.
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE(QString("%1, OpenCL %2").arg(c.name).arg(enabled ? "on" : "off").toStdString());
            FakeCL fake(c.platforms);
            fake.failContext = c.failContext;
            fake.failQueue = c.failQueue;
            TestSettings settings({{kEnabled, enabled}});
            RecordingNotifier notifier;
            MessageCapture log;
            CLManager manager(fakeOptions(fake, settings.get()));
            EXPECT_FALSE(manager.useOpenCL_p());
            EXPECT_EQ(manager.bufferSize(), 0u);
            // The stored preference is left alone: the user may fix the driver.
            EXPECT_EQ(settings.get()->value(kEnabled).toBool(), enabled);
            // Context and queues are made only when OpenCL is on, so these two failures cannot
            // occur in the switched-off pass; the listing failures can.
            const bool madeOnDevice = c.failContext || c.failQueue;
            if (madeOnDevice && !enabled) {
                // Switched off, nothing is made on the device, so nothing can fail.
                EXPECT_TRUE(manager.initialized());
                EXPECT_TRUE(fake.contextDevices.empty());
                EXPECT_TRUE(notifier.failures().isEmpty());
                continue;
            }
            // With OpenCL off, listing waits until a question needs it, so the log is examined
            // after this call and not straight after construction.
            EXPECT_FALSE(manager.initialized());
            EXPECT_TRUE(log.contains(c.text));
            EXPECT_TRUE(log.contains("CLManager not initialized"));
            if (enabled) {
                // Stops here on an empty list, since first() below needs at least one entry.
                ASSERT_EQ(notifier.failures().size(), 1);
                EXPECT_TRUE(notifier.failures().first().startsWith(c.text));
            } else {
                EXPECT_TRUE(notifier.failures().isEmpty());
            }
        }
    }
}

TEST(CLManager, DevicesByNameTwoQueuesOnTheChosenOneAndTheContextOverAll)
{
    // Two GPUs of one name collapse into one entry, the later one; the CPU is not a GPU.
    FakeCL fake({{"V",
                  "OpenCL 1.2",
                  {{"Radeon", CL_DEVICE_TYPE_GPU},
                   {"GeForce", CL_DEVICE_TYPE_GPU},
                   {"Radeon", CL_DEVICE_TYPE_GPU},
                   {"Host", CL_DEVICE_TYPE_CPU}}}});
    struct Case
    {
        // An invalid variant leaves the key unset, while an empty string stores it empty; both
        // fall back to the first device by name, GeForce.
        QVariant wanted;
        cl_device_id device;
    };
    const Case cases[] = {
        {QVariant(), fake.deviceId(0, 1)},
        {"", fake.deviceId(0, 1)},
        {"radeon", fake.deviceId(0, 1)}, // names match case-sensitively
        {"Radeon", fake.deviceId(0, 2)},
        {"GeForce", fake.deviceId(0, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wanted.toString().toStdString());
        // The fake keeps adding to these records, so they are emptied before each manager is made;
        // otherwise the exact comparisons below would see earlier cases too.
        fake.contextDevices.clear();
        fake.queueDevices.clear();
        TestSettings settings({{kEnabled, true}});
        if (c.wanted.isValid())
            settings.get()->setValue("/Preferences/OpenCL/DeviceEnabled", c.wanted);
        CLManager manager(fakeOptions(fake, settings.get()));
        ASSERT_TRUE(manager.initialized());
        EXPECT_EQ(manager.devices().keys(), QStringList({"GeForce", "Radeon"}));
        // Index 0 is also a Radeon, but the map holds one device for each name and the later
        // insertion, index 2, replaced it.
        EXPECT_EQ(manager.devices().value("Radeon"), fake.deviceId(0, 2));
        // The context still spans all three GPUs, including the Radeon that lost its place in the
        // map; the CPU at index 3 is left out.
        EXPECT_EQ(fake.contextDevices,
                  std::vector<cl_device_id>({fake.deviceId(0, 0), fake.deviceId(0, 1), fake.deviceId(0, 2)}));
        // Both queues go to the one chosen device and are not spread over the GPUs.
        EXPECT_EQ(fake.queueDevices, std::vector<cl_device_id>({c.device, c.device}));
        ASSERT_EQ(manager.queueCount(), 2);
        EXPECT_NE(manager.queue(0)->queue(), nullptr);
        for (int i = 0; i < 2; ++i) {
            const CommandQueue *q = manager.queue(i);
            EXPECT_EQ(q->device(), c.device);
            EXPECT_TRUE(q->enabled());
            EXPECT_FALSE(q->inUse());
            EXPECT_EQ(q->type(), cl_device_type(CL_DEVICE_TYPE_GPU));
            EXPECT_TRUE(q->useDeviceMemory());
            EXPECT_FALSE(q->useZeroCopy());
        }
    }
}

// The device facts are read while the manager starts, so the failing queries need a second
// manager. Failed queries are no start-up failure: the manager still initializes, with harmless
// defaults.
TEST(CLManager, DeviceFactsFromTheDeviceOrTheirDefaults)
{
    FakeCL fake({{"V", "OpenCL 1.2", {{"GPU", CL_DEVICE_TYPE_GPU}}}});
    TestSettings settings({{kEnabled, true}});
    {
        CLManager manager(fakeOptions(fake, settings.get()));
        const CommandQueue *q = manager.queue(0);
        EXPECT_EQ(q->ldsSize(), 65536u);
        EXPECT_EQ(q->computeUnitCount(), 20u);
        EXPECT_EQ(q->frequency(), 1500u);
        EXPECT_EQ(q->maxWorkItemCount(), 256u);
        EXPECT_EQ(q->maxWorkItemSizes(), std::vector<uint32_t>({1024, 512, 64}));
    }
    // Set only after the first manager is gone, so its readings above come from working queries.
    fake.failDeviceQueries = true;
    CLManager manager(fakeOptions(fake, settings.get()));
    ASSERT_TRUE(manager.initialized());
    const CommandQueue *q = manager.queue(1);
    // Local memory defaults to 0, meaning none is claimed, while the counts default to 1 so that
    // there is still one unit and one work item.
    EXPECT_EQ(q->ldsSize(), 0u);
    EXPECT_EQ(q->computeUnitCount(), 1u);
    EXPECT_EQ(q->frequency(), 1u);
    EXPECT_EQ(q->maxWorkItemCount(), 1u);
    // Three entries are kept even in the default, one for each work dimension.
    EXPECT_EQ(q->maxWorkItemSizes(), std::vector<uint32_t>({1, 1, 1}));
}

TEST(CLManager, SwitchesFollowThePreferences)
{
    struct Case
    {
        QVariant utilization;
        QVariant lowMem;
        int maxTrips;
        bool onlyFirstTwo;
        bool minimum;
        bool ghetto;
    };
    // An unset utilization acts like 0 and an unset LowMem like true. Minimum utilization holds at
    // 0 alone, the first-two limit at 0 and 1, and the trips rise from 1 to 10 only at 3.
    const Case cases[] = {
        {QVariant(), QVariant(), 1, true, true, true},
        {0, false, 1, true, true, false},
        {1, true, 1, true, false, true},
        {2, QVariant(), 1, false, false, true},
        {3, QVariant(), 10, false, false, true},
    };
    FakeCL fake({{"V", "OpenCL 1.2", {{"GPU", CL_DEVICE_TYPE_GPU}}}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.utilization.toString().toStdString());
        TestSettings settings({{kEnabled, true}});
        if (c.utilization.isValid())
            settings.get()->setValue("/Preferences/OpenCL/CLUtilization", c.utilization);
        if (c.lowMem.isValid())
            settings.get()->setValue("/Preferences/OpenCL/LowMem", c.lowMem);
        CLManager manager(fakeOptions(fake, settings.get()));
        EXPECT_TRUE(manager.useOpenCL_p());
        EXPECT_FALSE(manager.useZeroCopy_p());
        EXPECT_EQ(manager.maxTrips_p(), c.maxTrips);
        EXPECT_EQ(manager.onlyFirstTwo_p(), c.onlyFirstTwo);
        EXPECT_EQ(manager.minimumUtilization(), c.minimum);
        EXPECT_EQ(manager.cardIsGhetto_p(), c.ghetto);
        // The pool size depends on the tile geometry alone, so it stays the same in each case.
        EXPECT_EQ(manager.bufferSize(), 3362816u);
    }
}

// Switched off, the manager answers the pipelines' questions without touching the OpenCL layer
// (which would load every installed platform); the first question about platforms or devices
// lists them, once.
TEST(CLManager, SwitchedOffListsNothingUntilAskedForDevices)
{
    FakeCL fake({{"V", "OpenCL 1.2", {{"GPU", CL_DEVICE_TYPE_GPU}}}});
    // Utilization 3 differs from the default, so the 10 trips below prove that this preference is
    // read even while OpenCL is off.
    TestSettings settings({{kEnabled, false}, {"/Preferences/OpenCL/CLUtilization", 3}});
    CLManager manager(fakeOptions(fake, settings.get()));
    EXPECT_FALSE(manager.useOpenCL_p());
    EXPECT_EQ(manager.context_p(), nullptr);
    EXPECT_EQ(manager.maxTrips_p(), 10);
    EXPECT_EQ(manager.queueCount(), 0);
    // Must come before devices(), which is the call that triggers the listing.
    EXPECT_EQ(fake.platformQueries, 0);
    EXPECT_EQ(manager.devices().keys(), QStringList({"GPU"}));
    // One listing may take several queries, so the count is remembered and compared later instead
    // of being expected to be 1.
    const int queries = fake.platformQueries;
    EXPECT_GT(queries, 0);
    EXPECT_TRUE(manager.initialized());
    EXPECT_EQ(manager.platforms().keys(), QStringList({"V"}));
    EXPECT_EQ(manager.platform(), fake.platformId(0));
    EXPECT_EQ(fake.platformQueries, queries);
    // Listing devices must not create a context, and it does not switch OpenCL on either.
    EXPECT_TRUE(fake.contextDevices.empty());
    EXPECT_FALSE(manager.useOpenCL_p());

    // Switched on, start-up lists at once.
    TestSettings on({{kEnabled, true}});
    // A second fake starts its query counter at zero, so any count above that belongs to this
    // start-up.
    FakeCL other({{"V", "OpenCL 1.2", {{"GPU", CL_DEVICE_TYPE_GPU}}}});
    CLManager started(fakeOptions(other, on.get()));
    EXPECT_GT(other.platformQueries, 0);
    EXPECT_TRUE(started.useOpenCL_p());
}

// Without a tile geometry of its own the manager sizes its buffers for the program's tiles.
TEST(CLManager, BufferSizeFollowsTheProgramsTileSize)
{
    FakeCL fake({{"V", "OpenCL 1.2", {{"GPU", CL_DEVICE_TYPE_GPU}}}});
    TestSettings settings({{kEnabled, true}});
    CLManager::Options options = fakeOptions(fake, settings.get());
    // Width 0 and pad -1 mean that no geometry is given; a pad of 0 could not serve for that,
    // being a valid pad.
    options.tileWidth = 0;
    options.tilePad = -1;
    // The tile size is shared by the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    const QSize before = TileSize::size();
    const unsigned int padBefore = TileSize::pad();
    TileSize::setSize(256, 256, 4);
    {
        // The manager lives only while the 256 tile is in force and is gone before the old size
        // returns. The expected value equals bufferSizeFor(256, 4).
        CLManager manager(options);
        EXPECT_EQ(manager.bufferSize(), 905216u);
    }
    TileSize::setSize(unsigned(before.width()), unsigned(before.height()), padBefore);
}

TEST(CLManager, RunTimeFailureSwitchesOpenCLOffInThePreferencesAndTellsTheUserOnce)
{
    FakeCL fake({{"V", "OpenCL 1.2", {{"GPU", CL_DEVICE_TYPE_GPU}}}});
    TestSettings settings({{kEnabled, true}});
    RecordingNotifier notifier;
    CLManager manager(fakeOptions(fake, settings.get()));
    ASSERT_TRUE(manager.useOpenCL_p());

    MessageCapture log;
    manager.clFatal(-5, "kernel failed");
    EXPECT_TRUE(log.lines().contains("clFatal: status = -5  kernel failed"));
    // Unlike a start-up failure, which leaves the preference alone, a failure at run time stores
    // it as off, so the next start does without OpenCL.
    EXPECT_FALSE(settings.get()->value(kEnabled).toBool());
    EXPECT_EQ(notifier.shutdowns.load(), 1);
    // Work in progress goes on until the restart.
    EXPECT_TRUE(manager.useOpenCL_p());

    // Several filters may fail one after another; later failures must not raise the notice again.
    manager.clFatal(-5, "another filter failed");
    EXPECT_EQ(notifier.shutdowns.load(), 1);
}

TEST(CLManager, HostBufferThatCannotBeMappedFallsBackAndThrows)
{
    FakeCL fake({{"V", "OpenCL 1.2", {{"GPU", CL_DEVICE_TYPE_GPU}}}});
    TestSettings settings({{kEnabled, true}});
    RecordingNotifier notifier;
    CLManager manager(fakeOptions(fake, settings.get()));
    // Set after start-up, because host buffers are made and mapped on demand, at the first
    // request.
    fake.failMap = true;
    try {
        manager.getBuffer_p(Host, 100);
        // Reached only if no exception came; without it a silent success would pass the test.
        FAIL() << "no error";
    } catch (const MError &e) {
        EXPECT_EQ(e.type(), MError::eExternal);
        EXPECT_EQ(e.message(), "map failed");
    }
    EXPECT_FALSE(settings.get()->value(kEnabled).toBool());
    EXPECT_EQ(notifier.shutdowns.load(), 1);
    // The buffer whose mapping failed must not stay in the pool's count, or it could later be lent
    // out without a host pointer.
    EXPECT_EQ(manager.bufferCount(), 0u);
    // Device buffers are never mapped.
    CLBuffer *device = manager.getBuffer_p(Device, 100);
    // The fake still fails every mapping at this point, so getting a buffer at all shows that no
    // mapping was tried.
    EXPECT_FALSE(device->mapped());
    manager.freeBuffer_p(device);
}

TEST(CLManagerDeathTest, BufferPoolInvariants)
{
    FakeCL fake({{"V", "OpenCL 1.2", {{"GPU", CL_DEVICE_TYPE_GPU}}}});
    TestSettings settings({{kEnabled, true}});
    CLManager manager(fakeOptions(fake, settings.get()));
    // One byte over the pool size is the smallest request refused; the exact size is accepted, as
    // the pool test below shows.
    EXPECT_DEATH(manager.getBuffer_p(Host, manager.bufferSize() + 1), "Sorry no buffers that big");
    // Constructed directly rather than through getBuffer_p, so the pool has no record of it and
    // must refuse to take it in.
    CLBuffer stranger(manager, 10, Device);
    EXPECT_DEATH(manager.freeBuffer_p(&stranger), "unknown buffer");
    CLBuffer *buffer = manager.getBuffer_p(Device, 10);
    manager.freeBuffer_p(buffer);
    // The death statement runs in a child process, so the parent's pool keeps the buffer freed
    // just once and is torn down normally.
    EXPECT_DEATH(manager.freeBuffer_p(buffer), "buffer given back twice");
}

// --- on the machine's OpenCL ---

TEST(CLManagerOnMachine, StartsOnTheCpuDeviceWhenAllowed)
{
    TestSettings settings({{kEnabled, true}});
    RecordingNotifier notifier;
    CLManager manager(machineOptions(settings.get()));
    ASSERT_TRUE(manager.initialized()) << "no OpenCL platform with a CPU or GPU device";
    EXPECT_TRUE(manager.useOpenCL_p());
    EXPECT_NE(manager.platform(), nullptr);
    EXPECT_FALSE(manager.devices().isEmpty());
    EXPECT_NE(manager.context_p(), nullptr);
    ASSERT_EQ(manager.queueCount(), 2);
    // Two separate queues on one device: the handles must differ while the device is the same.
    EXPECT_NE(manager.queue(0)->queue(), manager.queue(1)->queue());
    EXPECT_EQ(manager.queue(0)->device(), manager.queue(1)->device());
    // Real hardware varies, so only lower bounds can be checked here, where the fake allowed exact
    // numbers.
    EXPECT_GE(manager.queue(0)->computeUnitCount(), 1u);
    EXPECT_GE(manager.queue(0)->maxWorkItemCount(), 1u);
    // The same number as bufferSizeFor(256, 4), so these options stand for a 256 tile padded by 4.
    EXPECT_EQ(manager.bufferSize(), 905216u);
    EXPECT_TRUE(notifier.failures().isEmpty());
}

TEST(CLManagerOnMachine, CpuDevicesAreNotUsedByDefault)
{
    // The settings pointer is left null here and filled in on each pass of the loop, before a
    // manager is built from the options.
    CLManager::Options options = machineOptions(nullptr);
    options.allowCpu = false;
    for (const bool enabled : {true, false}) {
        TestSettings settings({{kEnabled, enabled}});
        options.settings = settings.get();
        RecordingNotifier notifier;
        CLManager manager(options);
        // With CPU devices barred, a successful initialization means that a GPU was found, and the
        // expectations below would not hold. The skip leaves the whole test, not just this pass.
        if (manager.initialized())
            GTEST_SKIP() << "this machine has an OpenCL GPU";
        EXPECT_FALSE(manager.useOpenCL_p());
        EXPECT_EQ(manager.context_p(), nullptr);
        // Compared as a whole list, so a second notice would fail as well as a missing one.
        EXPECT_EQ(notifier.failures(), enabled ? QStringList({"Could not locate any OpenCL devices"}) : QStringList());
    }
}

TEST(CLManagerOnMachine, SwitchedOffListsDevicesButMakesNothing)
{
    TestSettings settings({{kEnabled, false}});
    RecordingNotifier notifier;
    CLManager manager(machineOptions(settings.get()));
    // Initialized means here that platforms and devices could be listed; it does not mean that
    // OpenCL is in use.
    EXPECT_TRUE(manager.initialized());
    EXPECT_FALSE(manager.useOpenCL_p());
    EXPECT_FALSE(manager.devices().isEmpty());
    EXPECT_EQ(manager.context_p(), nullptr);
    EXPECT_EQ(manager.queueCount(), 0);
    // No pool size is set until OpenCL starts, so every real request would be too big.
    EXPECT_EQ(manager.bufferSize(), 0u);
    EXPECT_TRUE(notifier.failures().isEmpty());
}

TEST(CLBufferPool, EveryBufferHasThePoolSizeAndHostBuffersAreMapped)
{
    CLManager *manager = processManager();
    ASSERT_TRUE(manager->useOpenCL_p());
    // Asking for 1 byte still yields a full-size buffer; the requested size serves only to check
    // the limit.
    CLBuffer *host = CLManager::getBuffer(Host, 1);
    // Exactly the limit, the largest request that must succeed.
    CLBuffer *device = CLManager::getBuffer(Device, manager->bufferSize());
    EXPECT_EQ(host->size(), manager->bufferSize());
    EXPECT_EQ(device->size(), manager->bufferSize());
    EXPECT_EQ(host->location(), Host);
    EXPECT_EQ(device->location(), Device);
    EXPECT_TRUE(host->mapped());
    // Checked fatally because the write below goes through this pointer.
    ASSERT_NE(host->data(), nullptr);
    // The whole buffer is reachable.
    static_cast<char *>(host->data())[host->size() - 1] = 7;
    EXPECT_FALSE(device->mapped());
    EXPECT_EQ(device->data(), nullptr);
    // The pool is shared with the other tests, so both buffers go back before this one ends.
    CLManager::freeBuffer(host);
    CLManager::freeBuffer(device);
}

TEST(CLBufferPool, MostRecentlyFreedFirstAndLocationsKeptApart)
{
    CLManager *manager = processManager();
    for (const BufferLocation location : {Host, Device}) {
        const BufferLocation other = location == Host ? Device : Host;
        CLBuffer *a = CLManager::getBuffer(location, 10);
        CLBuffer *b = CLManager::getBuffer(location, 10);
        // Freed in the order a, b, so the free list must hand out b first and a second.
        CLManager::freeBuffer(a);
        CLManager::freeBuffer(b);
        // Earlier tests may have left any number of free buffers here. With 1 free, three requests
        // recycle that one and make 2, so the total must grow by exactly 2; with 3 or more it must
        // not grow.
        const size_t otherFree = manager->freeBufferCount(other);
        const size_t made = manager->bufferCount();
        // Taken from the other pool many times over, never from this one.
        std::vector<CLBuffer *> others;
        // The three are held until the end, so that each request takes a different buffer instead
        // of getting the same one back.
        for (int i = 0; i < 3; ++i) {
            others.push_back(CLManager::getBuffer(other, 10));
            EXPECT_EQ(others.back()->location(), other);
            EXPECT_NE(others.back(), a);
            EXPECT_NE(others.back(), b);
        }
        EXPECT_EQ(CLManager::getBuffer(location, 10), b);
        EXPECT_EQ(CLManager::getBuffer(location, 10), a);
        // Recycled, not made: only the other pool grew, and only by what it lacked.
        EXPECT_EQ(manager->bufferCount(), made + (otherFree < 3 ? 3 - otherFree : 0));
        CLManager::freeBuffer(a);
        CLManager::freeBuffer(b);
        for (CLBuffer *buffer : others)
            CLManager::freeBuffer(buffer);
    }
}

// --- programs ---

namespace {

// A task that runs the scale kernel on a borrowed queue and waits for it without holding the
// queue.
class KernelTask : public tmtest::TestTask
{
public:
    KernelTask(TMResource *resource, cl_kernel kernel, size_t count)
        : TestTask(resource, [this](TestTask &) { return step(); }), m_kernel(kernel), m_count(count)
    {
    }

    // Written on a worker thread and read by the test's thread, hence atomic, as is the status.
    std::atomic<int> enqueued{0};
    std::atomic<cl_int> status{CL_SUCCESS};

private:
    // May run twice. If the kernel is still busy, releaseAndBlock does not return; the task is
    // suspended and later starts again from the top. If the kernel is already done, it returns and
    // the first run goes on to the end.
    TMReturnStatus step()
    {
        // Tells the second run that the launch has happened; without it the kernel would be
        // enqueued again after each wake-up.
        if (enqueued.load() == 0) {
            CommandQueue *queue = CLManager::aquireQueue(this);
            cl_event done = nullptr;
            status = clEnqueueNDRangeKernel(queue->queue(), m_kernel, 1, nullptr, &m_count, nullptr, 0, nullptr, &done);
            ++enqueued;
            if (status != CL_SUCCESS) {
                // A failed launch gives no event to wait for, so the queue is returned the plain
                // way and the task ends with code 1.
                CLManager::releaseQueue(queue, this);
                return complete(1);
            }
            // Kept in a member because the local variable is lost if the next call suspends the
            // task; the second run releases the event through it.
            m_event = done;
            // Suspends this task unless the kernel is done already.
            CLManager::releaseAndBlock(queue, done, this);
        }
        // Both paths meet here, and the event is released once, after its completion.
        clReleaseEvent(m_event);
        return complete();
    }

    cl_kernel m_kernel;
    size_t m_count;
    cl_event m_event = nullptr;
};

} // namespace

class CLProgramTest : public ::testing::Test
{
protected:
    // Building is slow on a software device: one program for every test here.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(processManager()->useOpenCL_p());
        // The prefix goes ahead of the file's text and supplies FACTOR, which is why the run test
        // expects every sample times 3.
        s_program = processManager()->createProgram(lumoratest::dataFile("opencl/scale.cl"),
                                                    QStringLiteral("#define FACTOR 3.0f\n"));
    }
    static void TearDownTestSuite()
    {
        // The handle stays null when the set-up stopped early or the program could not be made,
        // and then there is nothing to release.
        if (s_program)
            clReleaseProgram(s_program);
        s_program = nullptr;
    }
    static inline cl_program s_program = nullptr;
};

TEST_F(CLProgramTest, BuildsFromAFileWithThePrefixAndRunsOnALentQueue)
{
    ASSERT_NE(s_program, nullptr);
    cl_int status = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(s_program, "scale", &status);
    ASSERT_EQ(status, CL_SUCCESS);

    const int width = 37;
    const int height = 5;
    CImage in(width, height, 3, 2, false, Host);
    CImage out(width, height, 3, 4, false, Host);
    // 37 * 5 * 3 = 555 samples. Input and output differ in depth but share this count, because
    // pixelSize() counts samples and not bytes.
    const cl_int count = cl_int(in.pixelSize());
    for (cl_int i = 0; i < count; ++i)
        in.data<uint16_t>()[i] = uint16_t(i * 7);
    // Past the image, inside the buffer: the kernel must leave it alone.
    out.data<float>()[count] = -1.0f;

    // clSetKernelArg takes the address of the handle, so each handle needs a named variable.
    const cl_mem inBuffer = in.buffer();
    const cl_mem outBuffer = out.buffer();
    ASSERT_EQ(clSetKernelArg(kernel, 0, sizeof inBuffer, &inBuffer), CL_SUCCESS);
    ASSERT_EQ(clSetKernelArg(kernel, 1, sizeof outBuffer, &outBuffer), CL_SUCCESS);
    // The kernel is told the true count, since the launch below has 555 + 64 = 619 work items and
    // the surplus must write nothing.
    ASSERT_EQ(clSetKernelArg(kernel, 2, sizeof count, &count), CL_SUCCESS);

    TMResource *resource = tmtest::workerResource(1, 0);
    // More work items than samples, as a rounded-up launch has.
    KernelTask task(resource, kernel, size_t(count) + 64);
    task.start();
    // The task lives on this stack frame, so the test must wait until the scheduler has let go of
    // it; only then are the results complete.
    task.waitDequeued();
    EXPECT_EQ(task.status.load(), CL_SUCCESS);
    EXPECT_EQ(task.enqueued.load(), 1);
    // The largest input is 554 * 7 = 3878 and its triple 11634; both are exact in a float, so
    // plain equality is enough.
    for (cl_int i = 0; i < count; ++i)
        ASSERT_EQ(out.data<float>()[i], float(i * 7) * 3.0f) << i;
    EXPECT_EQ(out.data<float>()[count], -1.0f);
    // The completion was counted off and the boost given with the queue taken back, so the shared
    // manager is left idle for the next test.
    EXPECT_EQ(processManager()->pendingCompletions(), 0);
    EXPECT_FALSE(processManager()->isBoosted(&task));
    clReleaseKernel(kernel);
}

TEST_F(CLProgramTest, MissingFileThrowsNamingIt)
{
    const QString path = lumoratest::dataFile("opencl/missing.cl");
    MessageCapture log;
    try {
        processManager()->createProgram(path, QString());
        FAIL() << "no error";
    } catch (const MError &e) {
        // The type is compared as a bare -1, whereas a failed mapping is reported as eExternal.
        EXPECT_EQ(int(e.type()), -1);
        EXPECT_EQ(e.message(), QString("could not open file \"%1\" to build program").arg(path));
    }
    // The same text must be logged as well as thrown, so the path can be found even if a caller
    // swallows the exception.
    EXPECT_TRUE(log.contains(QString("could not open file \"%1\" to build program").arg(path)));
}

TEST_F(CLProgramTest, ProgramThatDoesNotBuildIsReturnedWithItsBuildLogLogged)
{
    MessageCapture log;
    cl_program program = processManager()->createProgram(lumoratest::dataFile("opencl/broken.cl"), QString());
    // A failed build does not throw and does not yield null, so a caller cannot detect it from the
    // handle; the log and the kernel creation below reveal it.
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(log.contains("Build for device \"" + processManager()->queue(0)->name() + "\":"));
    // This identifier comes from the compiler's own message, which shows that the build log itself
    // was copied and not just its heading.
    EXPECT_TRUE(log.contains("undeclared_value"));
    cl_int status = CL_SUCCESS;
    // Without a successful build there is no executable to take a kernel from, so the call returns
    // null and sets an error status.
    EXPECT_EQ(clCreateKernel(program, "broken", &status), nullptr);
    EXPECT_NE(status, CL_SUCCESS);
    // The program object exists despite the failed build, and the caller owns it.
    clReleaseProgram(program);
}
