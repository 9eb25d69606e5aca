// The OpenCL camera-to-working-space and working-to-monitor steps on the machine's OpenCL (PoCL in
// CI): the matrix kernel against a host float reference of its own arithmetic and against the CPU
// steps, its edges and bounds, and the gates that send tiles to the CPU path.

#include "CImage.h"
#include "CLApi.h"
#include "CLKernelStep.h"
#include "CLStepTestSupport.h"
#include "CLTestSupport.h"
#include "CameraToWsCL.h"
#include "CameraToneCurve.h"
#include "ColourStepTestSupport.h"
#include "ICCProfile.h"
#include "MatrixKernelCL.h"
#include "OptionIds.h"
#include "Pipes.h"
#include "TonnixConversion.h"
#include "TonnixParam.h"
#include "WorkingToMonitorCL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

using namespace filtertest;

namespace colourcltest {

constexpr float kCanary = -7.25f;

// A float tile of three planes (padded 264 or 520 wide) with samples in -0.2 .. 1.5, so that both
// clamps are met; the samples past the image, inside the pooled buffer, hold a canary.
std::unique_ptr<CImage> floatTile(int side, unsigned seed)
{
    auto image = std::make_unique<CImage>(side, side, 3, 4, true, Host);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> sample(-0.2f, 1.5f);
    for (uint32_t i = 0; i < image->pixelSize(); ++i)
        image->data<float>()[i] = sample(rng);
    return image;
}

void fillCanaries(const CImage &image)
{
    auto *bytes = image.data<unsigned char>();
    const uint32_t end = image.clBuffer()->size();
    for (uint32_t at = image.size(); at + sizeof(float) <= end; at += sizeof(float))
        std::memcpy(bytes + at, &kCanary, sizeof(float));
}

bool canariesIntact(const CImage &image)
{
    const auto *bytes = image.data<unsigned char>();
    const uint32_t end = image.clBuffer()->size();
    for (uint32_t at = image.size(); at + sizeof(float) <= end; at += sizeof(float)) {
        float value;
        std::memcpy(&value, bytes + at, sizeof value);
        if (value != kCanary)
            return false;
    }
    return true;
}

FMatrixType sampleMatrix()
{
    FMatrixType m{};
    const float values[3][3] = {{1.62f, -0.41f, -0.21f}, {-0.17f, 1.35f, -0.18f}, {0.02f, -0.33f, 1.31f}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = values[r][c];
    return m;
}

// Three tone tables of different gammas, one after the other.
std::vector<uint16_t> toneTables()
{
    std::vector<uint16_t> tables(3 * 65536);
    const double gammas[3] = {1 / 2.2, 1 / 1.8, 1.4};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 65536; ++i)
            tables[size_t(k) * 65536 + size_t(i)] = uint16_t(std::lround(std::pow(i / 65535.0, gammas[k]) * 65535.0));
    return tables;
}

// The kernel's arithmetic on the host, in the same order of operations.
std::array<float, 3> reference(const std::array<float, 3> &in, const FMatrixType &m, int curves,
                               const uint16_t *tables)
{
    std::array<float, 3> x, o;
    for (int k = 0; k < 3; ++k)
        x[size_t(k)] = std::clamp(in[size_t(k)], 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i)
        o[size_t(i)] = std::clamp((m.m[i][0] * x[0] + m.m[i][1] * x[1]) + m.m[i][2] * x[2], 0.0f, 1.0f);
    if (curves == 1 || curves == 3) {
        for (int k = 0; k < 3; ++k) {
            const auto code = std::min(uint32_t(std::nearbyint(o[size_t(k)] * 65535.0f)), 65535u);
            o[size_t(k)] = float(tables[(curves == 3 ? size_t(k) * 65536 : 0) + code]) * (1.0f / 65535.0f);
        }
    }
    return o;
}

class MatrixKernelTest : public filtertest::KernelTest
{
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        if (IsSkipped())
            return;
        m_step = std::make_unique<CLKernelStep>(QString::fromLatin1(matrixcl::kSource), matrixcl::kKernel,
                                                QStringLiteral("test build"));
        ASSERT_TRUE(m_step->ready());
    }
    void TearDown() override
    {
        if (m_tables)
            clReleaseMemObject(m_tables);
    }

    cl_mem tablesOnDevice(const std::vector<uint16_t> &tables)
    {
        cl_int status = CL_SUCCESS;
        m_tables = clCreateBuffer(m_manager->context_p(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                  tables.size() * sizeof(uint16_t), const_cast<uint16_t *>(tables.data()), &status);
        EXPECT_EQ(status, CL_SUCCESS);
        return m_tables;
    }

    // Runs the kernel on the manager's first queue and waits for it.
    cl_int run(const CImage &destination, const CImage &source, const FMatrixType &matrix, int curves, cl_mem tables,
               float white)
    {
        return filtertest::launchAndWait(*m_step, matrixcl::workItems(source),
                                         matrixcl::arguments(destination, source, matrix, curves, tables, white));
    }

    std::unique_ptr<CLKernelStep> m_step;
    cl_mem m_tables = nullptr;
};

} // namespace colourcltest

using colourcltest::MatrixKernelTest;
using namespace colourcltest;

// Every sample of both tile sizes, padding included, equals the host's float arithmetic: without
// tables, with one shared table and with three; as floats and as 16-bit codes. A rerun gives the
// same bits and nothing past the destination is written.
TEST_F(MatrixKernelTest, EqualsHostFloatReferenceOnWholeTiles)
{
    const std::vector<uint16_t> tables = toneTables();
    const cl_mem device = tablesOnDevice(tables);
    const FMatrixType matrix = sampleMatrix();
    for (int side : {264, 520}) {
        const std::unique_ptr<CImage> source = floatTile(side, unsigned(side));
        for (int curves : {0, 1, 3}) {
            for (int bytes : {4, 2}) {
                SCOPED_TRACE(testing::Message() << side << " px, " << curves << " tables, " << bytes << " bytes");
                std::unique_ptr<CImage> out(CImage::create(source.get(), Host, bytes));
                fillCanaries(*out);
                ASSERT_EQ(run(*out, *source, matrix, curves, curves ? device : nullptr, 65535.0f), CL_SUCCESS);
                EXPECT_TRUE(canariesIntact(*out));
                const uint32_t plane = source->planePixels();
                int bad = 0;
                for (uint32_t i = 0; i < plane && bad < 5; ++i) {
                    const std::array<float, 3> want =
                        reference({source->data<float>()[i], source->data<float>()[i + plane],
                                   source->data<float>()[i + 2 * plane]},
                                  matrix, curves, tables.data());
                    for (int k = 0; k < 3; ++k) {
                        const uint32_t at = i + uint32_t(k) * out->planePixels();
                        if (bytes == 4) {
                            const float got = out->data<float>()[at];
                            if (std::fabs(got - want[size_t(k)]) > 1e-6f * std::max(1.0f, std::fabs(want[size_t(k)]))) {
                                ADD_FAILURE() << "sample " << i << " plane " << k << ": " << got << " != " << want[size_t(k)];
                                ++bad;
                            }
                        } else {
                            const auto expected = uint16_t(std::clamp(int(std::nearbyint(want[size_t(k)] * 65535.0f)), 0, 65535));
                            if (out->data<uint16_t>()[at] != expected) {
                                ADD_FAILURE() << "sample " << i << " plane " << k << ": " << out->data<uint16_t>()[at]
                                              << " != " << expected;
                                ++bad;
                            }
                        }
                    }
                }
                std::vector<unsigned char> first(out->data<unsigned char>(), out->data<unsigned char>() + out->size());
                ASSERT_EQ(run(*out, *source, matrix, curves, curves ? device : nullptr, 65535.0f), CL_SUCCESS);
                EXPECT_TRUE(std::equal(first.begin(), first.end(), out->data<unsigned char>())) << "rerun differs";
            }
        }
    }
}

// The scale's landmarks: 16383 in is 1.0, 1.5 clamps to white, 1.0 is 65535 and 0.5 is 32768 in
// 16-bit output; a negative sample is black.
TEST_F(MatrixKernelTest, ScaleLandmarks)
{
    FMatrixType identity{};
    for (int k = 0; k < 3; ++k)
        identity.m[k][k] = 1.0f;
    CImage source(8, 1, 3, 4, true, Host);
    const float samples[8] = {16383.0f * (1.0f / 16383.0f), 1.5f, 1.0f, 0.5f, -0.25f, 0.0f, 0.25f, 0.75f};
    for (int k = 0; k < 3; ++k)
        std::copy(std::begin(samples), std::end(samples), source.data<float>() + k * 8);
    std::unique_ptr<CImage> out(CImage::create(&source, Host, 2));
    ASSERT_EQ(run(*out, source, identity, 0, nullptr, 65535.0f), CL_SUCCESS);
    const uint16_t expected[8] = {65535, 65535, 65535, 32768, 0, 0, 16384, 49151};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out->data<uint16_t>()[k * 8 + i], expected[i]) << "plane " << k << " sample " << i;
}

// Raw camera codes (white 16383) through the kernel give the CPU step's 16-bit codes within one,
// with the camera's tone table as the step uses it.
TEST_F(MatrixKernelTest, MatchesTheCpuMatrixStepWithinOneCode)
{
    const FMatrixType matrix = sampleMatrix();
    const CameraToneCurve::CurveLut *curve = CameraToneCurve::instance()->curve(10);
    ASSERT_NE(curve, nullptr);
    std::vector<uint16_t> table(curve->lut(), curve->lut() + 65536);
    const cl_mem device = tablesOnDevice(table);
    for (const uint16_t *lut : {static_cast<const uint16_t *>(nullptr), curve->lut()}) {
        SCOPED_TRACE(lut ? "tone table" : "no table");
        MImage host(1, 256, 256, 3, 2, true, 4);
        fillRandom(host, 11);
        CImage source(host.paddedWidth(), host.paddedHeight(), 3, 4, true, Host);
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < host.paddedHeight(); ++y)
                for (int x = 0; x < host.paddedWidth(); ++x)
                    source.data<float>()[uint32_t(c) * source.planePixels() + uint32_t(y) * source.rowPixels() + uint32_t(x)] =
                        float(host.data16()[c * host.planeWords() + std::ptrdiff_t(y) * host.rowWords() + x]) * (1.0f / 16383.0f);
        std::unique_ptr<CImage> out(CImage::create(&source, Host, 2));
        ASSERT_EQ(run(*out, source, matrix, lut ? 1 : 0, lut ? device : nullptr, 65535.0f), CL_SUCCESS);
        CTonnixConversion::matrixLinearRgbToRgb_P16(&host, matrix, lut, 16383, 65535, 256, 256);
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            for (int y = 4; y < 260; ++y)
                for (int x = 4; x < 260; ++x) {
                    const int cpu = host.data16()[c * host.planeWords() + std::ptrdiff_t(y) * host.rowWords() + x];
                    const int cl = out->data<uint16_t>()[uint32_t(c) * out->planePixels() + uint32_t(y) * out->rowPixels() + uint32_t(x)];
                    worst = std::max(worst, std::abs(cpu - cl));
                }
        EXPECT_LE(worst, 1);
    }
}

// A launch the runtime refuses reports its status and writes nothing; a kernel source that cannot
// be had leaves the step without a kernel after clFatal, so its filter answers isOpenCL false.
TEST_F(MatrixKernelTest, FailedLaunchOrBuildIsReported)
{
    FailingLaunch failing(CLApi::system());
    m_step->setApi(&failing);
    const std::unique_ptr<CImage> source = floatTile(264, 5);
    std::unique_ptr<CImage> out(CImage::create(source.get(), Host, 4));
    fillCanaries(*out);
    out->data<float>()[0] = kCanary;
    EXPECT_EQ(run(*out, *source, sampleMatrix(), 0, nullptr, 65535.0f), CL_OUT_OF_RESOURCES);
    EXPECT_EQ(out->data<float>()[0], kCanary);
    m_step->setApi(CLApi::system());

    cltest::MessageCapture log;
    const CLKernelStep missing(QStringLiteral(":/NoSuchKernels.cl"), matrixcl::kKernel, QStringLiteral("no such kernel"));
    EXPECT_FALSE(missing.ready());
    EXPECT_TRUE(log.contains(QStringLiteral("clFatal")));
    EXPECT_TRUE(log.contains(QStringLiteral("no such kernel")));
    const CLKernelStep wrongName(QString::fromLatin1(matrixcl::kSource), "noSuchKernel", QStringLiteral("wrong name"));
    EXPECT_FALSE(wrongName.ready());
    EXPECT_TRUE(log.contains(QStringLiteral("wrong name")));
}

namespace colourcltest {

// The colour steps' tiles and profiles with the process's OpenCL manager on the machine's device.
class ColourStepCLTest : public LabFilterTest
{
protected:
    void SetUp() override
    {
        m_manager = cltest::processManager();
        if (!m_manager->useOpenCL_p() || m_manager->queueCount() == 0)
            GTEST_SKIP() << cltest::noDeviceReason();
        LabFilterTest::SetUp();
        m_setUp = true;
        ASSERT_TRUE(m_folder.isValid());
    }
    void TearDown() override
    {
        // A skipped set-up saved no globals: restoring them would clear the ones in force.
        if (!m_setUp)
            return;
        WorkingToMonitor::setClipWarning(false);
        if (m_globals)
            m_globals->setUseSoftProofing(false);
        LabFilterTest::TearDown();
    }
    void useInputProfile(const QString &path)
    {
        options().setBool(optionid::enableInputProfile, 0, true, false);
        options().setString(optionid::inputProfile, 0, path, false);
    }

    CLManager *m_manager = nullptr;
    bool m_setUp = false;
    QTemporaryDir m_folder;
};

} // namespace colourcltest

using colourcltest::ColourStepCLTest;

// With OpenCL on, the raw conversion and the monitor conversion take their OpenCL forms; the
// rendered conversion stays on the host.
TEST_F(ColourStepCLTest, OpenClPipelineTakesTheDeviceForms)
{
    std::unique_ptr<PipeFilter> raw(PipeFilterMakers::make(QStringLiteral("CameraRgbToWorkingspace_Raw"), true));
    std::unique_ptr<PipeFilter> monitor(PipeFilterMakers::make(QStringLiteral("WorkingToMonitor"), true));
    EXPECT_NE(dynamic_cast<CameraToWsCL *>(raw.get()), nullptr);
    EXPECT_NE(dynamic_cast<WorkingToMonitorCL *>(monitor.get()), nullptr);
    std::unique_ptr<PipeFilter> hostRaw(PipeFilterMakers::make(QStringLiteral("CameraRgbToWorkingspace_Raw"), false));
    std::unique_ptr<PipeFilter> hostMonitor(PipeFilterMakers::make(QStringLiteral("WorkingToMonitor"), false));
    EXPECT_EQ(dynamic_cast<CameraToWsCL *>(hostRaw.get()), nullptr);
    EXPECT_EQ(dynamic_cast<WorkingToMonitorCL *>(hostMonitor.get()), nullptr);
}

// Only a linear matrix camera profile converts on the device: gamma 1.02 keeps the host's matrix
// path and an ERIMM profile the host's ICC path; the pixel format follows.
TEST_F(ColourStepCLTest, CameraProfileGates)
{
    const CameraToWsCL step(CameraRgbToWsFilter::Raw);
    struct Case {
        QString path;
        bool device;
    };
    const Case cases[] = {
        {gammaProfile(m_folder, QStringLiteral("linear.icc"), 1.0), true},
        {gammaProfile(m_folder, QStringLiteral("g102.icc"), 1.02), false},
        {gammaProfile(m_folder, QStringLiteral("g22.icc"), 2.2), false},
        {[&] {
             const QString path = m_folder.filePath(QStringLiteral("erimm.icc"));
             QFile file(path);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(erimmProfileBytes());
             return path;
         }(),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        useInputProfile(c.path);
        EXPECT_EQ(step.isOpenCL(*m_settings, *pipeFor("Canon")), c.device);
        EXPECT_EQ(step.pixelFormat(*m_settings, *pipeFor("Canon")),
                  c.device ? StackTile::OpenCLImage : StackTile::HostImage);
    }
}

// The monitor conversion runs on the device for a matrix monitor profile unless the clipping
// warning or soft proofing is on; then every tile takes the host path with 16-bit images.
TEST_F(ColourStepCLTest, MonitorGates)
{
    const WorkingToMonitorCL step;
    const auto pipe = pipeFor("Canon");
    MString name;
    const QSharedPointer<ICCProfile> monitor = ICCManager::instance()->getMonitorProfile(name, 0);
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(monitor->isMatrixOnly()) << "the default monitor profile is a matrix profile";
    EXPECT_TRUE(step.isOpenCL(*m_settings, *pipe));
    EXPECT_EQ(step.pixelFormat(*m_settings, *pipe), StackTile::OpenCLImage);
    WorkingToMonitor::setClipWarning(true);
    EXPECT_FALSE(step.isOpenCL(*m_settings, *pipe));
    EXPECT_EQ(step.pixelFormat(*m_settings, *pipe), StackTile::HostImage);
    WorkingToMonitor::setClipWarning(false);
    m_globals->setUseSoftProofing(true);
    EXPECT_FALSE(step.isOpenCL(*m_settings, *pipe));
    EXPECT_EQ(step.pixelFormat(*m_settings, *pipe), StackTile::HostImage);
}

// The kernel with the monitor's matrix and tone tables gives the host step's Little CMS answer
// within one code over a whole tile.
TEST_F(ColourStepCLTest, MonitorKernelMatchesTheHostStepWithinOneCode)
{
    MString name;
    const QSharedPointer<ICCProfile> monitor = ICCManager::instance()->getMonitorProfile(name, 0);
    const QSharedPointer<ICCProfile> working =
        ICCManager::instance()->getProfile(ICCManager::workingSpace(-1), nullptr, kDefaultColorManager);
    ASSERT_TRUE(monitor && working && monitor->isMatrixOnly());
    const STonnixParam *output = monitor->rgbToXyzParam();
    ASSERT_TRUE(output);
    const cl_mem tables = output->nGammaLuts ? output->gammaLutCL() : nullptr;
    FMatrixType matrix;
    CTonnixConversion::CreateRgbToRgbMatrix(matrix, working->rgbToXyzParam(), output);

    AssetPtr<StackTile> tile = tileWithImage(1, 1, 21);
    const MImage &host = *tile->image();
    CImage source(host.paddedWidth(), host.paddedHeight(), 3, 4, true, Host);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < host.paddedHeight(); ++y)
            for (int x = 0; x < host.paddedWidth(); ++x)
                source.data<float>()[uint32_t(c) * source.planePixels() + uint32_t(y) * source.rowPixels() + uint32_t(x)] =
                    float(at(host, x, y, c)) * (1.0f / 65535.0f);
    std::unique_ptr<CImage> out(CImage::create(&source, Host, 2));
    CLKernelStep kernel(QString::fromLatin1(matrixcl::kSource), matrixcl::kKernel, QStringLiteral("test build"));
    ASSERT_EQ(filtertest::launchAndWait(kernel, matrixcl::workItems(source),
                                        matrixcl::arguments(*out, source, matrix, output->nGammaLuts, tables, 65535.0f)),
              CL_SUCCESS);

    WorkingToMonitor().run(*m_settings, *pipeFor("Canon"), *tile.get());
    int worst = 0;
    for (int c = 0; c < 3; ++c)
        for (int y = 4; y < 260; ++y)
            for (int x = 4; x < 260; ++x)
                worst = std::max(worst, std::abs(int(at(*tile->image(), x, y, c))
                                                 - int(out->data<uint16_t>()[uint32_t(c) * out->planePixels()
                                                                            + uint32_t(y) * out->rowPixels() + uint32_t(x)])));
    EXPECT_LE(worst, 1);
}

// A launch that cannot be made on a tile (here: the tile holds no queue) fails the tile with MError
// -1 after clFatal; the tile keeps its own image and never gets the unfilled destination.
TEST_F(ColourStepCLTest, FailedLaunchLeavesNoUnfilledImageOnTheTile)
{
    AssetPtr<StackTile> tile = tileWithImage(1, 1, 4);
    auto *source = new CImage(264, 264, 3, 4, true, Host);
    tile->setBuffer(source);
    CLKernelStep kernel(QString::fromLatin1(matrixcl::kSource), matrixcl::kKernel, QStringLiteral("test build"));
    ASSERT_TRUE(kernel.ready());
    CImage *destination = CImage::create(source, Host, 2);
    cltest::MessageCapture log;
    try {
        kernel.runOnTile(*tile.get(), destination,
                         matrixcl::workItems(*source),
                         matrixcl::arguments(*destination, *source, colourcltest::sampleMatrix(), 0, nullptr, 65535.0f),
                         QStringLiteral("CameraToWs kernel failure"));
        ADD_FAILURE() << "no error";
    } catch (const MError &error) {
        EXPECT_EQ(int(error.type()), -1);
        EXPECT_EQ(error.message(), QStringLiteral("CameraToWs kernel failure"));
    }
    EXPECT_EQ(tile->buffer(), source);
    EXPECT_TRUE(log.contains(QStringLiteral("clFatal")));
    tile->setBuffer(nullptr);
}

// A tile that holds no queue (its pixels in its host image) gets exactly the CPU step's result
// from each OpenCL form, even where the settings would send it to the device.
TEST_F(ColourStepCLTest, TileWithoutQueueTakesTheCpuResult)
{
    m_reader->cameraProfile = MString(gammaProfile(m_folder, QStringLiteral("camera.icc"), 1.0));
    const auto pipe = pipeFor("Canon");
    const CameraRgbToWsFilter hostCamera(CameraRgbToWsFilter::Raw);
    const CameraToWsCL deviceCamera(CameraRgbToWsFilter::Raw);
    ASSERT_TRUE(deviceCamera.isOpenCL(*m_settings, *pipe));
    const WorkingToMonitor hostMonitor;
    const WorkingToMonitorCL deviceMonitor;
    ASSERT_TRUE(deviceMonitor.isOpenCL(*m_settings, *pipe));
    struct Case {
        const char *name;
        const PipeFilter &host, &device;
    };
    for (const Case &c : {Case{"camera", hostCamera, deviceCamera}, Case{"monitor", hostMonitor, deviceMonitor}}) {
        SCOPED_TRACE(c.name);
        AssetPtr<StackTile> tile = tileWithImage(1, 1, 8);
        const std::vector<uint16_t> input(tile->image()->data16(), tile->image()->data16() + 3 * tile->image()->planeWords());
        c.host.run(*m_settings, *pipe, *tile.get());
        const std::vector<uint16_t> want(tile->image()->data16(), tile->image()->data16() + input.size());
        ASSERT_NE(want, input) << "the step changes the tile";
        tile = tileWithImage(1, 1, 8);
        ASSERT_TRUE(std::equal(input.begin(), input.end(), tile->image()->data16()));
        ASSERT_EQ(tile->commandQueue(), nullptr);
        c.device.run(*m_settings, *pipe, *tile.get());
        EXPECT_EQ(tile->buffer(), nullptr);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), tile->image()->data16()));
    }
}
