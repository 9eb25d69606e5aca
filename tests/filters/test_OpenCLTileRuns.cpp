// Tile runs of the main pipeline with OpenCL steps (PoCL in CI) over the corpus DNG, beside the
// same version's tiles through the CPU pipeline: the colour steps on the device in the middle of
// real runs, their 16-bit results read by a host step after them, launches that fail in the middle
// of a run, tiles that get no queue, and the whole pipeline built with OpenCL on.

#include "CLStepTestSupport.h"
#include "CameraToWsCL.h"
#include "DemosaicCLFilter.h"
#include "HighlightFilterCL.h"
#include "ICCManager.h"
#include "ImagePipeline.h"
#include "OptionIds.h"
#include "PipeFilter.h"
#include "Pipes.h"
#include "RawNoiseCLFilter.h"
#include "RendererTestSupport.h"
#include "SettingsAsset.h"
#include "SharpenFilterCL.h"
#include "StackPlan.h"
#include "TileStack.h"
#include "VersionTestSupport.h"
#include "WorkingToMonitorCL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace cltilerun {

// The bound in working-space codes (white 65535) between the OpenCL and the CPU pipeline after
// the sharpening, away from the outer 2-pixel ring of a tile's computed area (whose neighbours the
// kernel and the host take differently at the buffer's edge). The camera conversion differs by at
// most 1; the unsharp mask at the default amount (gain 1) changes its correction by at most twice
// the difference of its input (the pixel's and the blur's) and its kernel stays within 4 of the
// host's SSE form for the same input: 1 + 2 + 4. Highlight recovery adds nothing: below white it
// copies, and over white the camera conversion clamps both to white.
constexpr int kWorkingBound = 7;
// After the conversion to a monitor whose profile is the working space's: one more code.
constexpr int kMonitorBound = kWorkingBound + 1;

// The whole OpenCL pipeline beside the CPU's, per tile in dB (peak 65535): the device demosaic
// alone is 57.6 dB from the CPU's on this file, the camera matrix and the sharpening enlarge its
// differences; the tiles measured 53.4 to 64 dB, and this stays 3 dB under the lowest.
constexpr double kWholePipelinePsnr = 50.0;

const char kDng[] = "/raw/MagicLantern_Canon550D_colorchart.dng";

// Main-layer options as a settings change (a double, or a bool where the value is a flag), and
// a further layer with an exposure of its own when asked for.
Settings optionsChange(std::initializer_list<std::pair<int, double>> options, bool furtherLayer)
{
    Settings change(false);
    SettingsLayer *layer = librarytest::changeLayer(0);
    for (const auto &[id, value] : options) {
        if (id == optionid::bInvertOn) {
            EXPECT_TRUE(layer->options()->setBool(id, 0, value != 0, false));
        } else {
            EXPECT_TRUE(layer->options()->setDouble(id, 0, value, false)) << id;
        }
    }
    change.addLayer(layer);
    if (furtherLayer) {
        SettingsLayer *further = librarytest::changeLayer(1);
        EXPECT_TRUE(further->options()->setDouble(optionid::exposureval, 0, 1.0, false));
        change.addLayer(further);
    }
    return change;
}

// Calls f with each difference between two tiles' 16-bit images over the tile's computed area (the
// active area and the pads around it) without its outer 2-pixel ring.
template<typename F>
void forEachDifference(const StackTile &a, const StackTile &b, F f)
{
    const MImage *x = a.image(), *y = b.image();
    const int pad = x->pad();
    const int width = a.activeSize().width() + 2 * pad, height = a.activeSize().height() + 2 * pad;
    for (int c = 0; c < 3; ++c)
        for (int row = 2; row < height - 2; ++row)
            for (int column = 2; column < width - 2; ++column) {
                const std::ptrdiff_t at = c * x->planeWords() + std::ptrdiff_t(row) * x->rowWords() + column;
                f(int(x->data16()[at]) - int(y->data16()[at]));
            }
}

// The largest difference between two tiles' images over the area forEachDifference visits.
int worstDifference(const StackTile &a, const StackTile &b)
{
    const MImage *x = a.image(), *y = b.image();
    EXPECT_TRUE(x && y);
    if (!x || !y)
        return 65535;
    EXPECT_TRUE(x->isFormat(1, y->width(), y->height(), 3, 2, true, y->pad()));
    int worst = 0;
    forEachDifference(a, b, [&worst](int d) { worst = std::max(worst, std::abs(d)); });
    return worst;
}

// The main pipeline with the OpenCL forms of the colour steps only. The raw stage (raw source,
// raw noise, demosaic) stays on the host as in the CPU pipeline: the device demosaic differs from
// the CPU's by design on fine diagonal detail, by far more than the colour steps' bounds, so a
// comparison through it would not see the colour steps.
std::unique_ptr<ImagePipeline> colourStepsOnDevice(const ImagePipeline &cpu)
{
    const QStringList device{QStringLiteral("Highlights"), QStringLiteral("CameraRgbToWorkingspace_Raw"),
                             QStringLiteral("Sharpen"), QStringLiteral("WorkingToMonitor")};
    auto pipe = std::make_unique<ImagePipeline>();
    for (int step = 0; step < cpu.count(); ++step) {
        const QString name = cpu.filter(step)->name();
        pipe->addFilter(PipeFilterMakers::make(name, device.contains(name)), ImagePipeline::Last, QString());
    }
    pipe->numberSteps();
    return pipe;
}

// The PSNR (peak 65535) of b against a over the area worstDifference compares.
double psnr(const StackTile &a, const StackTile &b)
{
    if (!a.image() || !b.image())
        return 0;
    double squares = 0;
    long long samples = 0;
    forEachDifference(a, b, [&](int d) {
        squares += double(d) * double(d);
        ++samples;
    });
    return squares == 0 ? 200.0 : 10 * std::log10(65535.0 * 65535.0 * double(samples) / squares);
}

// The OpenCL colour steps of a pipeline, in pipeline order.
struct DeviceSteps {
    explicit DeviceSteps(const ImagePipeline &pipe)
        : highlights(dynamic_cast<HighlightFilterCL *>(pipe.filter(QStringLiteral("Highlights")))),
          camera(dynamic_cast<CameraToWsCL *>(pipe.filter(QStringLiteral("CameraRgbToWorkingspace_Raw")))),
          sharpen(dynamic_cast<SharpenFilterCL *>(pipe.filter(QStringLiteral("Sharpen")))),
          monitor(dynamic_cast<WorkingToMonitorCL *>(pipe.filter(QStringLiteral("WorkingToMonitor"))))
    {
    }
    std::vector<CLKernelStep *> kernels() const
    {
        return {&highlights->kernelStep(), &camera->kernelStep(), &sharpen->kernelStep(), &monitor->kernelStep()};
    }
    std::vector<const PipeFilter *> filters() const { return {highlights, camera, sharpen, monitor}; }

    HighlightFilterCL *highlights;
    CameraToWsCL *camera;
    SharpenFilterCL *sharpen;
    WorkingToMonitorCL *monitor;
};

class OpenCLTileRunTest : public librarytest::VersionOnImagesTest
{
protected:
    void SetUp() override
    {
        VersionOnImagesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_manager = cltest::processManager();
        if (!m_manager->useOpenCL_p() || m_manager->queueCount() == 0)
            GTEST_SKIP() << cltest::noDeviceReason();
        // Every OpenCL step may borrow a queue, up to ten times a run.
        m_manager->setUtilization(3, false);
        pipetest::ensureWorkers();
        // The working space as the monitor: the conversion is the identity, so the pipelines'
        // differences reach the monitor's codes neither amplified by a tone curve nor mixed.
        globals->setMonitorProfile(ICCManager::workingSpace(-1));
        m_cpu = Pipe::build(false, false);
        m_cl = colourStepsOnDevice(*m_cpu);
        m_device = std::make_unique<DeviceSteps>(*m_cl);
        for (const PipeFilter *filter : m_device->filters())
            ASSERT_NE(filter, nullptr) << "the OpenCL pipeline holds the OpenCL steps";
        for (CLKernelStep *kernel : m_device->kernels()) {
            ASSERT_TRUE(kernel->ready());
            kernel->setApi(&m_recorder);
        }
    }
    void TearDown() override
    {
        if (m_manager) {
            m_manager->setUtilization(0, true);
            for (int i = 0; i < m_manager->queueCount(); ++i)
                EXPECT_FALSE(m_manager->queue(i)->inUse()) << "queue " << i << " was given back";
        }
        WorkingToMonitor::setClipWarning(false);
        if (globals) {
            globals->setUseSoftProofing(false);
            globals->setMonitorProfile(MString());
        }
        VersionOnImagesTest::TearDown();
    }

    AssetPtr<VersionAsset> dngVersion(const QString &name, std::initializer_list<std::pair<int, double>> options = {},
                                      bool furtherLayer = false)
    {
        const AssetPtr<VersionAsset> version = versionOf(name, lumoratest::testImagesDir() + QLatin1String(kDng));
        EXPECT_FALSE(version.isNull());
        if (!version.isNull() && (options.size() > 0 || furtherLayer)) {
            const AssetPtr<SettingsAsset> settings = version->settingsAsset();
            AutoUser user;
            settings->waitBlock(user);
            Settings change = optionsChange(options, furtherLayer);
            settings->changeSettings(&change);
        }
        return version;
    }
    static AssetPtr<TileStack> stackOver(const ImagePipeline &pipe, const AssetPtr<VersionAsset> &version)
    {
        return AssetPtr<TileStack>(new TileStack(pipe, nullptr, BaseAssetPtr(version.get()), 0, false));
    }
    static int stepOf(const ImagePipeline &pipe, const char *name)
    {
        return pipe.filter(QString::fromLatin1(name))->step();
    }
    // Runs the tile and waits until its task has let go of it, so that the test may drop it.
    static int request(const AssetPtr<StackTile> &tile)
    {
        const int error = rendertest::requestTile(tile);
        while (tile->isActive())
            std::this_thread::yield();
        return error;
    }
    // Renders every tile of the step on both stacks and hands each pair that rendered to the check;
    // the number of tiles.
    static size_t forEveryTile(TileStack &cpu, TileStack &cl, int step,
                               const std::function<void(const StackTile &, const StackTile &)> &check)
    {
        size_t tiles = 0;
        const QSize size = cl.size(step), tile = cl.pipeSettings().tileSize();
        for (int row = 0; row * tile.height() < size.height(); ++row) {
            for (int column = 0; column * tile.width() < size.width(); ++column, ++tiles) {
                SCOPED_TRACE(testing::Message() << "tile " << column << ", " << row);
                const AssetPtr<StackTile> host = cpu.tileAt(column, row, step);
                const AssetPtr<StackTile> device = cl.tileAt(column, row, step);
                const int hostError = request(host), deviceError = request(device);
                EXPECT_EQ(hostError, 0);
                EXPECT_EQ(deviceError, 0);
                if (hostError == 0 && deviceError == 0)
                    check(*host.get(), *device.get());
            }
        }
        return tiles;
    }
    // The launches of each OpenCL step's kernel, in pipeline order.
    std::vector<size_t> launchCounts() const
    {
        std::vector<size_t> counts;
        for (CLKernelStep *kernel : m_device->kernels())
            counts.push_back(m_recorder.launches(kernel->kernel()).size());
        return counts;
    }

    CLManager *m_manager = nullptr;
    // Under the pipelines' kernel steps, which release their kernels through it.
    filtertest::LaunchRecorder m_recorder;
    std::unique_ptr<ImagePipeline> m_cpu;
    std::unique_ptr<ImagePipeline> m_cl;
    std::unique_ptr<DeviceSteps> m_device;
};

} // namespace cltilerun

using cltilerun::OpenCLTileRunTest;
using namespace cltilerun;

// Every tile of the image through both pipelines, after the sharpening and after the monitor
// conversion, edge tiles included: within the bound of the CPU pipeline's result. With one layer
// the OpenCL steps (highlights, camera conversion, sharpening, monitor conversion) run on the
// device one after the other, handing floats on; with a further layer the highlights and the
// sharpening run on the host between the device's conversions, so the tile moves to and fro.
TEST_F(OpenCLTileRunTest, DeviceStepsInTileRunsMatchTheCpuPipeline)
{
    using Format = StackTile::PixelFormat;
    constexpr Format kDevice = StackTile::OpenCLImage, kHost = StackTile::HostImage;
    struct Case {
        const char *name;
        bool furtherLayer;
        std::vector<bool> onDevice;
        std::vector<Format> next;
        std::vector<size_t> launchesBeforeMonitor, launchesWithMonitor;
    };
    const Case cases[] = {
        {"one layer", false, {true, true, true, true}, {kDevice, kDevice, kDevice, kHost}, {1, 1, 1, 0}, {1, 1, 1, 1}},
        {"two layers", true, {false, true, false, true}, {kHost, kHost, kDevice, kHost}, {0, 1, 0, 0}, {0, 1, 0, 1}},
    };
    const int monitor = stepOf(*m_cl, "WorkingToMonitor");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AssetPtr<VersionAsset> version = dngVersion(QString::fromLatin1(c.name) + QStringLiteral(".dng"), {}, c.furtherLayer);
        ASSERT_FALSE(version.isNull());
        const AssetPtr<TileStack> cpu = stackOver(*m_cpu, version), cl = stackOver(*m_cl, version);
        const std::vector<const PipeFilter *> filters = m_device->filters();
        for (size_t k = 0; k < filters.size(); ++k) {
            SCOPED_TRACE(filters[k]->name().toStdString());
            EXPECT_TRUE(cl->isRunStep(filters[k]->step()));
            EXPECT_EQ(cl->isCLStep(filters[k]->step()), c.onDevice[k]);
            EXPECT_EQ(cl->nextPixelFormat(filters[k]->step()), c.next[k]);
        }
        for (const int step : {monitor - 1, monitor}) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            const std::vector<size_t> before = launchCounts();
            const size_t tiles = forEveryTile(*cpu.get(), *cl.get(), step, [&](const StackTile &host, const StackTile &device) {
                EXPECT_LE(worstDifference(host, device), step == monitor ? kMonitorBound : kWorkingBound);
            });
            const std::vector<size_t> after = launchCounts();
            const std::vector<size_t> &perTile = step == monitor ? c.launchesWithMonitor : c.launchesBeforeMonitor;
            for (size_t k = 0; k < after.size(); ++k)
                EXPECT_EQ(after[k] - before[k], perTile[k] * tiles) << "launches of " << filters[k]->name().toStdString();
        }
    }
}

// With the image inverted, a host step follows the sharpening: the sharpening then writes 16-bit
// codes on white (and the camera conversion before it still floats), and the inversion reads the
// right pixels from them.
TEST_F(OpenCLTileRunTest, HostStepAfterADeviceStepReadsItsSixteenBitResult)
{
    const AssetPtr<VersionAsset> version = dngVersion(QStringLiteral("inverted.dng"), {{optionid::bInvertOn, 1}});
    ASSERT_FALSE(version.isNull());
    const AssetPtr<TileStack> cpu = stackOver(*m_cpu, version), cl = stackOver(*m_cl, version);
    const int sharpen = m_device->sharpen->step(), invert = stepOf(*m_cl, "Invert");
    ASSERT_TRUE(cl->isRunStep(invert));
    EXPECT_EQ(cl->nextPixelFormat(sharpen), StackTile::HostImage);
    const int step = stepOf(*m_cl, "WorkingToMonitor") - 1;
    const QSize size = cl->size(step);
    // The centre, and the corner tile with its edges.
    for (const QPoint at : {QPoint(size.width() / 2, size.height() / 2), QPoint(size.width() - 1, size.height() - 1)}) {
        SCOPED_TRACE(testing::Message() << "tile at " << at.x() << ", " << at.y());
        const AssetPtr<StackTile> host = cpu->tileAtXY(at.x(), at.y(), step);
        const AssetPtr<StackTile> device = cl->tileAtXY(at.x(), at.y(), step);
        ASSERT_EQ(request(host), 0);
        ASSERT_EQ(request(device), 0);
        EXPECT_LE(worstDifference(*host.get(), *device.get()), kWorkingBound);
    }
    const std::vector<filtertest::LaunchRecorder::Launch> sharpened =
        m_recorder.launches(m_device->sharpen->kernelStep().kernel());
    const std::vector<filtertest::LaunchRecorder::Launch> converted =
        m_recorder.launches(m_device->camera->kernelStep().kernel());
    ASSERT_EQ(sharpened.size(), 2u);
    ASSERT_EQ(converted.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(sharpened[i].destFormat(), 1u) << "16-bit codes for the host step";
        EXPECT_EQ(converted[i].destFormat(), 0u) << "floats for the sharpening";
    }
}

// A launch refused in the middle of a run (each OpenCL step in turn, the tile holding a queue and
// the events of the steps before) fails the tile: clFatal switches OpenCL off, no image is
// published and the queue is given back. Asked again with launches working, the tile gives the
// right pixels.
TEST_F(OpenCLTileRunTest, FailedLaunchFailsTheTileAndARetryRecovers)
{
    const AssetPtr<VersionAsset> version = dngVersion(QStringLiteral("failing.dng"));
    ASSERT_FALSE(version.isNull());
    const AssetPtr<TileStack> cpu = stackOver(*m_cpu, version), cl = stackOver(*m_cl, version);
    const int step = stepOf(*m_cl, "WorkingToMonitor");
    const QSize size = cl->size(step);
    const AssetPtr<StackTile> host = cpu->tileAtXY(size.width() / 2, size.height() / 2, step);
    ASSERT_EQ(request(host), 0);
    const AssetPtr<StackTile> device = cl->tileAtXY(size.width() / 2, size.height() / 2, step);
    const std::vector<CLKernelStep *> kernels = m_device->kernels();
    const QString failures[] = {QStringLiteral("HighlightFilterCL kernel failure"),
                                QStringLiteral("CameraToWs kernel failure"),
                                QStringLiteral("SharpenFilterCL kernel failure"),
                                QStringLiteral("WorkingToMonitor kernel failure")};
    for (size_t k = 0; k < kernels.size(); ++k) {
        SCOPED_TRACE(failures[k].toStdString());
        filtertest::FailingLaunch refusing;
        kernels[k]->setApi(&refusing);
        {
            cltest::MessageCapture log;
            EXPECT_EQ(request(device), StackTile::kFailed);
            EXPECT_FALSE(device->valid());
            EXPECT_EQ(device->image(), nullptr);
            EXPECT_TRUE(log.contains(QStringLiteral("clFatal")));
            EXPECT_TRUE(log.contains(failures[k]));
        }
        for (int i = 0; i < m_manager->queueCount(); ++i)
            EXPECT_FALSE(m_manager->queue(i)->inUse()) << "queue " << i << " was given back";
        kernels[k]->setApi(&m_recorder);
        ASSERT_EQ(request(device), 0);
        EXPECT_LE(worstDifference(*host.get(), *device.get()), kMonitorBound);
        // The next round fails a tile that holds a result again.
        cl->versionSettingsChanged(0);
    }
}

// A tile that gets no queue for its OpenCL steps runs their CPU path. With only the first two
// OpenCL steps allowed, none of the main pipeline's colour steps launches and the result is the CPU
// pipeline's, bit for bit. With one queue a run and an exposure step on the host after the
// highlights, the tile's one trip ends there: the later OpenCL steps run on the host.
TEST_F(OpenCLTileRunTest, TileWithoutAQueueTakesTheCpuPath)
{
    struct Case {
        const char *name;
        int utilization;
        double exposure;
        std::vector<size_t> launches;
        int bound;
    };
    const Case cases[] = {
        {"only the first two", 1, 0.0, {0, 0, 0, 0}, 0},
        {"one trip", 2, 0.5, {1, 0, 0, 0}, kMonitorBound},
    };
    int files = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_manager->setUtilization(c.utilization, false);
        const AssetPtr<VersionAsset> version =
            c.exposure != 0 ? dngVersion(QStringLiteral("queue%1.dng").arg(++files), {{optionid::exposureval, c.exposure}})
                            : dngVersion(QStringLiteral("queue%1.dng").arg(++files));
        ASSERT_FALSE(version.isNull());
        const AssetPtr<TileStack> cpu = stackOver(*m_cpu, version), cl = stackOver(*m_cl, version);
        const int step = stepOf(*m_cl, "WorkingToMonitor");
        const QSize size = cl->size(step);
        const std::vector<size_t> before = launchCounts();
        const AssetPtr<StackTile> host = cpu->tileAtXY(size.width() / 2, size.height() / 2, step);
        const AssetPtr<StackTile> device = cl->tileAtXY(size.width() / 2, size.height() / 2, step);
        ASSERT_EQ(request(host), 0);
        ASSERT_EQ(request(device), 0);
        EXPECT_LE(worstDifference(*host.get(), *device.get()), c.bound);
        const std::vector<size_t> after = launchCounts();
        for (size_t k = 0; k < after.size(); ++k)
            EXPECT_EQ(after[k] - before[k], c.launches[k]) << "launches of OpenCL step " << k;
    }
}

// The display's switches (clipping warning, soft proofing) are no part of the settings, so a plan
// made while they were off may still send the monitor conversion to the device when a tile runs
// after one was switched on: the tile then converts on the host (no launch), as the CPU pipeline
// does, instead of failing.
TEST_F(OpenCLTileRunTest, DisplaySwitchAfterThePlanConvertsOnTheHost)
{
    const AssetPtr<VersionAsset> version = dngVersion(QStringLiteral("display.dng"));
    ASSERT_FALSE(version.isNull());
    const int step = stepOf(*m_cl, "WorkingToMonitor");
    struct Case {
        const char *name;
        bool clipWarning, softProofing;
    };
    for (const Case &c : {Case{"clipping warning", true, false}, Case{"soft proofing", false, true}}) {
        SCOPED_TRACE(c.name);
        const AssetPtr<TileStack> cpu = stackOver(*m_cpu, version), cl = stackOver(*m_cl, version);
        ASSERT_TRUE(cl->isCLStep(step));
        WorkingToMonitor::setClipWarning(c.clipWarning);
        globals->setUseSoftProofing(c.softProofing);
        const size_t before = launchCounts().back();
        const QSize size = cl->size(step);
        const AssetPtr<StackTile> host = cpu->tileAtXY(size.width() / 2, size.height() / 2, step);
        const AssetPtr<StackTile> device = cl->tileAtXY(size.width() / 2, size.height() / 2, step);
        ASSERT_EQ(request(host), 0);
        EXPECT_EQ(request(device), 0);
        EXPECT_LE(worstDifference(*host.get(), *device.get()), kMonitorBound);
        EXPECT_EQ(launchCounts().back(), before);
        WorkingToMonitor::setClipWarning(false);
        globals->setUseSoftProofing(false);
    }
}

// The main pipeline built with OpenCL on runs the raw stage on the device too (raw noise and
// demosaic kernels, then the colour steps), tile after tile of the whole image. The device
// demosaic differs from the CPU's on fine diagonal detail, so no code bound holds for every pixel;
// the result stays above kWholePipelinePsnr of the CPU pipeline's.
TEST_F(OpenCLTileRunTest, WholeOpenCLPipelineStaysCloseToTheCpuPipeline)
{
    const std::unique_ptr<ImagePipeline> full = Pipe::build(true, false);
    auto *rawNoise = dynamic_cast<RawNoiseCLFilter *>(full->filter(QStringLiteral("RawNoise")));
    auto *demosaic = dynamic_cast<DemosaicCLFilter *>(full->filter(QStringLiteral("Demosaic")));
    ASSERT_TRUE(rawNoise && demosaic && demosaic->kernelStep());
    const DeviceSteps colour(*full);
    std::vector<CLKernelStep *> kernels{&rawNoise->kernelStep(), demosaic->kernelStep()};
    for (CLKernelStep *kernel : colour.kernels())
        kernels.push_back(kernel);
    for (CLKernelStep *kernel : kernels)
        kernel->setApi(&m_recorder);

    const AssetPtr<VersionAsset> version = dngVersion(QStringLiteral("whole.dng"));
    ASSERT_FALSE(version.isNull());
    const AssetPtr<TileStack> cpu = stackOver(*m_cpu, version), cl = stackOver(*full, version);
    const int step = stepOf(*full, "WorkingToMonitor");
    const size_t tiles = forEveryTile(*cpu.get(), *cl.get(), step, [](const StackTile &host, const StackTile &device) {
        EXPECT_GE(psnr(host, device), kWholePipelinePsnr);
    });
    for (CLKernelStep *kernel : kernels)
        EXPECT_EQ(m_recorder.launches(kernel->kernel()).size(), tiles);
}
