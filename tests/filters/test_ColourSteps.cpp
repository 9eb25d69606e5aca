// The camera-to-working-space, working-to-monitor and Lab steps against Little CMS (its transforms
// and transicc): which source takes which path, the white scaling of raw data, the clipping
// warning and soft proofing, and the Lab section's switch and encoding.

#include "CMRgbToLabFilter.h"
#include "CameraRgbToWsFilter.h"
#include "CameraToneCurve.h"
#include "ColourStepTestSupport.h"
#include "ICCProfile.h"
#include "ImagePipeline.h"
#include "LabSteps.h"
#include "MError.h"
#include "OptionIds.h"
#include "Pipes.h"
#include "StandInFilter.h"
#include "WorkingToMonitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace filtertest;

namespace {

QString writeBytes(const QTemporaryDir &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Little CMS's double-precision answer (0 .. 1 per channel) for RGB in 0 .. 1, perceptual.
std::array<double, 3> littleCms(const QString &from, const QString &to, const std::array<double, 3> &rgb)
{
    cmsHPROFILE in = cmsOpenProfileFromFile(from.toLocal8Bit().constData(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile(to.toLocal8Bit().constData(), "r");
    std::array<double, 3> result{};
    if (in && out) {
        cmsHTRANSFORM transform = cmsCreateTransform(in, TYPE_RGB_DBL, out, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
        if (transform) {
            cmsDoTransform(transform, rgb.data(), result.data(), 1);
            cmsDeleteTransform(transform);
        }
    }
    if (in)
        cmsCloseProfile(in);
    if (out)
        cmsCloseProfile(out);
    return result;
}

class ColourStepTest : public LabFilterTest
{
protected:
    void SetUp() override
    {
        LabFilterTest::SetUp();
        ASSERT_TRUE(m_folder.isValid());
    }
    void TearDown() override
    {
        if (m_globals)
            m_globals->setProfilerMode(false);
        WorkingToMonitor::setClipWarning(false);
        LabFilterTest::TearDown();
    }
    // The custom input profile of the main layer.
    void useInputProfile(const QString &path)
    {
        options().setBool(optionid::enableInputProfile, 0, true, false);
        options().setString(optionid::inputProfile, 0, path, false);
    }
    QString working() const { return profilePath(QStringLiteral("Lumora Linear RGB.icc")); }

    QTemporaryDir m_folder;
};

const std::vector<std::array<quint16, 3>> kCameraSamples = {
    {16383, 16383, 16383}, {0, 0, 0}, {8000, 4000, 2000}, {1000, 12000, 15000}, {20000, 20000, 20000}, {300, 200, 100}};

} // namespace

TEST_F(ColourStepTest, EachInstanceRunsForItsFiles)
{
    const CameraRgbToWsFilter raw(CameraRgbToWsFilter::Raw), rendered(CameraRgbToWsFilter::Rendered);
    EXPECT_EQ(raw.name(), QStringLiteral("CameraRgbToWorkingspace_Raw"));
    EXPECT_EQ(rendered.name(), QStringLiteral("CameraRgbToWorkingspace_Rendered"));
    struct Case {
        const char *camera;
        bool raw, rendered;
    };
    for (const Case &c : {Case{"GenericJpeg", false, true}, Case{"GenericTiff", false, true}, Case{"Canon", true, false},
                          Case{"Other", false, false}}) {
        SCOPED_TRACE(c.camera);
        EXPECT_EQ(raw.needsToRun(*m_settings, *pipeFor(c.camera)), c.raw);
        EXPECT_EQ(rendered.needsToRun(*m_settings, *pipeFor(c.camera)), c.rendered);
    }
    options().setInt(optionid::colormode, 0, 0, false);
    EXPECT_FALSE(raw.needsToRun(*m_settings, *pipeFor("Canon")));
    options().clear(QStringLiteral("colormode"), 0);
    EXPECT_TRUE(raw.needsToRun(*m_settings, *pipeFor("Canon")));
    dropOptions(mainLayer());
    try {
        raw.needsToRun(*m_settings, *pipeFor("Canon"));
        ADD_FAILURE() << "no error";
    } catch (const MError &error) {
        EXPECT_EQ(error.type(), 1002);
    }
}

// Matrix profiles of gamma 0.9 to 1.1 take the matrix path; others and ERIMM profiles do not.
TEST_F(ColourStepTest, PathByGamma)
{
    struct Case {
        double gamma;
        bool matrix;
    };
    for (const Case &c : {Case{0.9, true}, Case{1.0, true}, Case{1.1, true}, Case{0.89, false}, Case{1.11, false},
                          Case{2.2, false}}) {
        SCOPED_TRACE(c.gamma);
        const QString path = gammaProfile(m_folder, QStringLiteral("g%1.icc").arg(c.gamma), c.gamma);
        const QSharedPointer<ICCProfile> profile = ICCManager::instance()->getProfile(MString(path), nullptr, kDefaultColorManager);
        ASSERT_TRUE(profile);
        EXPECT_EQ(CameraRgbToWsFilter::takesMatrixPath(*profile), c.matrix);
    }
    const QString erimm = writeBytes(m_folder, QStringLiteral("erimm.icc"), erimmProfileBytes());
    const QSharedPointer<ICCProfile> profile = ICCManager::instance()->getProfile(MString(erimm), nullptr, kDefaultColorManager);
    ASSERT_TRUE(profile && profile->isErimm());
    EXPECT_FALSE(CameraRgbToWsFilter::takesMatrixPath(*profile));
}

// A linear camera profile in profiler mode (no tone table, no bias): Little CMS's answer within one
// code, raw samples above 16383 clipped to it first. Outside profiler mode the reader's exposure
// bias scales the matrix and its tone curve encodes the result.
TEST_F(ColourStepTest, MatrixPathMatchesLittleCms)
{
    const QString camera = gammaProfile(m_folder, QStringLiteral("camera.icc"), 1.0);
    m_reader->cameraProfile = MString(camera);
    const CameraRgbToWsFilter step(CameraRgbToWsFilter::Raw);
    const CameraToneCurve::CurveLut *curve = CameraToneCurve::instance()->curve(m_reader->toneCurve());
    ASSERT_TRUE(curve);
    for (const bool profiling : {true, false}) {
        SCOPED_TRACE(profiling ? "profiler mode" : "rendering");
        m_globals->setProfilerMode(profiling);
        AssetPtr<StackTile> tile = tileOf(kCameraSamples);
        step.run(*m_settings, *pipeFor("Canon"), *tile.get());
        const double gain = profiling ? 1.0 : std::exp2(m_reader->exposureBias());
        for (size_t i = 0; i < kCameraSamples.size(); ++i) {
            std::array<double, 3> rgb;
            for (int c = 0; c < 3; ++c)
                rgb[c] = std::min<int>(kCameraSamples[i][c], 16383) / 16383.0;
            const std::array<double, 3> want = littleCms(camera, working(), rgb);
            for (int c = 0; c < 3; ++c) {
                const int linear = int(std::clamp(std::lround(want[c] * gain * 65535.0), 0L, 65535L));
                const int got = at(*tile->image(), int(i), 0, c);
                if (profiling) {
                    EXPECT_NEAR(got, linear, 1) << i << ", " << c;
                } else {
                    // One code before the table may move its entry by the curve's slope.
                    const int low = curve->lut()[std::max(linear - 1, 0)], high = curve->lut()[std::min(linear + 1, 65535)];
                    EXPECT_GE(got, low) << i << ", " << c;
                    EXPECT_LE(got, high) << i << ", " << c;
                }
            }
        }
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(at(*tile->image(), 4, 0, c), at(*tile->image(), 0, 0, c)) << "20000 is 16383";
    }
}

// A raw file's ICC path scales by 4 first, then Little CMS converts. An ERIMM source goes through
// its table (here the identity) and the neutral look into Lab, then into the working space: the
// look renders RIMM RGB, so the result lies near Little CMS's RIMM conversion (the look's grid and
// the 16-bit Lab between the two transforms part from it by a little).
TEST_F(ColourStepTest, IccPathScalesRawSamplesAndConvertsErimmInTwoSteps)
{
    const QString camera = gammaProfile(m_folder, QStringLiteral("camera22.icc"), 2.2);
    const QString erimm = writeBytes(m_folder, QStringLiteral("erimm.icc"), erimmProfileBytes());
    const QString rimm = profilePath(QStringLiteral("rimm.icm"));
    const CameraRgbToWsFilter step(CameraRgbToWsFilter::Raw);
    struct Case {
        QString profile, reference;
        double tolerance;
    };
    for (const Case &c : {Case{camera, camera, 1.0}, Case{erimm, rimm, 200.0}}) {
        SCOPED_TRACE(c.profile.toStdString());
        m_reader->cameraProfile = MString(c.profile);
        AssetPtr<StackTile> tile = tileOf(kCameraSamples);
        step.run(*m_settings, *pipeFor("Canon"), *tile.get());
        for (size_t i = 0; i < kCameraSamples.size(); ++i) {
            // 16-bit Lab holds a* and b* to +-128, short of RIMM's most saturated colours.
            if (c.profile == erimm && i == 3)
                continue;
            std::array<double, 3> rgb;
            for (int k = 0; k < 3; ++k)
                rgb[k] = std::min(kCameraSamples[i][k] * 4, 65535) / 65535.0;
            const std::array<double, 3> want = littleCms(c.reference, working(), rgb);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(at(*tile->image(), int(i), 0, k), want[k] * 65535.0, c.tolerance) << i << ", " << k;
        }
    }
}

// Without an input profile a raw tile is still brought to white 65535; a rendered one is left.
TEST_F(ColourStepTest, NoProfileScalesRawToWhite)
{
    m_reader->cameraProfile = MString();
    const CameraRgbToWsFilter raw(CameraRgbToWsFilter::Raw);
    EXPECT_EQ(raw.whitePoint(*m_settings, *pipeFor("Canon")), 65535);
    AssetPtr<StackTile> tile = tileOf(kCameraSamples);
    raw.run(*m_settings, *pipeFor("Canon"), *tile.get());
    for (size_t i = 0; i < kCameraSamples.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(at(*tile->image(), int(i), 0, c), std::min<int>(kCameraSamples[i][c], 16383) * 65535.0 / 16383.0, 1)
                << i << ", " << c;
    const CameraRgbToWsFilter rendered(CameraRgbToWsFilter::Rendered);
    m_reader->name = MString();
    m_reader->defaultName = MString();
    AssetPtr<StackTile> jpeg = tileOf(kCameraSamples);
    rendered.run(*m_settings, *pipeFor("GenericJpeg"), *jpeg.get());
    EXPECT_EQ(at(*jpeg->image(), 2, 0, 0), 8000);
}

// The monitor conversion equals transicc's within a code; the clipping warning marks the active
// area before it, never the padding; a proofing profile that cannot be built gives the plain
// conversion.
TEST_F(ColourStepTest, WorkingToMonitorWarnsAndConverts)
{
    const WorkingToMonitor step;
    ASSERT_TRUE(step.needsToRun(*m_settings, *pipeFor("Canon")));
    const std::vector<std::array<quint16, 3>> pixels = {
        {65535, 65535, 65535}, {65535, 30000, 30000}, {0, 0, 0}, {100, 30000, 30000}, {65100, 65100, 65100}, {20000, 8000, 40000}};
    const std::vector<std::array<quint16, 3>> marked = {
        {0, 0, 32768}, {0, 30000, 30000}, {32768, 0, 0}, {65280, 30000, 30000}, {65100, 65100, 65100}, {20000, 8000, 40000}};
    MString monitorName;
    ASSERT_TRUE(ICCManager::instance()->getMonitorProfile(monitorName, 0));
    const QString monitor = profilePath(monitorName.qstring());
    struct Case {
        bool warn;
        const char *proof;
    };
    for (const Case &c : {Case{false, ""}, Case{true, ""}, Case{false, "no-such-profile.icc"}}) {
        SCOPED_TRACE(testing::Message() << "warn " << c.warn << " proof " << c.proof);
        WorkingToMonitor::setClipWarning(c.warn);
        m_globals->setUseSoftProofing(*c.proof != 0);
        m_globals->setSoftProofingProfile(MString(c.proof));
        // The pixels in the first active row, and white in the padding.
        AssetPtr<StackTile> tile = tileWithImage(1, 1, 9);
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int k = 0; k < 3; ++k)
                at(*tile->image(), 4 + int(i), 4, k) = pixels[i][k];
        for (int k = 0; k < 3; ++k)
            at(*tile->image(), 263, 263, k) = 65535;
        step.run(*m_settings, *pipeFor("Canon"), *tile.get());
        std::vector<std::array<double, 3>> input;
        for (const auto &p : c.warn ? marked : pixels)
            input.push_back({p[0] * 255.0 / 65535.0, p[1] * 255.0 / 65535.0, p[2] * 255.0 / 65535.0});
        input.push_back({255.0, 255.0, 255.0});
        const auto want = transicc(working(), monitor, input);
        ASSERT_EQ(want.size(), input.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(at(*tile->image(), 4 + int(i), 4, k), want[i][k] * 65535.0 / 255.0, 1.0) << i << ", " << k;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(at(*tile->image(), 263, 263, k), want.back()[k] * 65535.0 / 255.0, 1.0) << "padding";
    }
    m_globals->setUseSoftProofing(false);
}

// A tile in sRGB (a camera's embedded preview) on a monitor that converts as sRGB does, the
// generated default or the shipped sRGB chosen, is left as it is, pads and all; on an Adobe RGB
// monitor it is converted as transicc converts it.
TEST_F(ColourStepTest, WorkingToMonitorLeavesATileOnAMonitorOfItsOwnSpace)
{
    const WorkingToMonitor step;
    const std::vector<std::array<quint16, 3>> pixels = {
        {65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}, {32768, 32768, 32768}, {20000, 8000, 40000}, {65535, 65535, 65535}};
    const struct {
        const char *monitor;
        bool converts;
    } cases[] = {{"", false}, {"srgb.icm", false}, {"Adobe.icm", true}};
    int revision = 7;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.monitor);
        m_globals->setMonitorProfile(MString(c.monitor), false);
        AssetPtr<StackTile> tile = m_stack->tileAt(1, 1, -1);
        ASSERT_TRUE(tile);
        auto *image = new MImage(1, 256, 256, 3, 2, true, 4);
        fillRandom(*image, 17);
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int k = 0; k < 3; ++k)
                at(*image, 4 + int(i), 4, k) = pixels[i][k];
        MImage before(1, 256, 256, 3, 2, true, 4);
        ASSERT_TRUE(before.copy(image));
        // Working space 1 is sRGB ("srgb.icm"); each case a revision of its own, as a stored one
        // is not stored again.
        ASSERT_TRUE(tile->setCachedRevision(image, true, ++revision, 1));
        ASSERT_EQ(tile->workingSpace(), 1);
        step.run(*m_settings, *pipeFor("Canon"), *tile.get());
        const MImage &after = *tile->image();
        if (!c.converts) {
            EXPECT_EQ(std::memcmp(after.data8(), before.data8(), size_t(before.planeBytes()) * 3), 0);
            continue;
        }
        std::vector<std::array<double, 3>> input;
        for (const auto &p : pixels)
            input.push_back({p[0] * 255.0 / 65535.0, p[1] * 255.0 / 65535.0, p[2] * 255.0 / 65535.0});
        const auto want = transicc(profilePath(QStringLiteral("srgb.icm")), profilePath(QStringLiteral("Adobe.icm")), input);
        ASSERT_EQ(want.size(), input.size());
        // In linear light (Adobe RGB's gamma 563/256): on the curve's steep foot a code of the
        // engine's 16-bit tables is several of transicc's, and stands for almost nothing.
        auto linear = [](double code) { return std::pow(code / 65535.0, 563.0 / 256.0); };
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(linear(at(after, 4 + int(i), 4, k)), linear(want[i][k] * 65535.0 / 255.0), 2e-5)
                    << i << ", " << k;
        // sRGB's red is no longer full scale in Adobe RGB.
        EXPECT_LT(at(after, 4, 4, 0), 60000);
    }
    m_globals->setMonitorProfile(MString(), false);
}

namespace {

// A pipeline: a source, "RgbToLab", a step that runs or not, "LabToRgb".
struct LabPipe {
    explicit LabPipe(bool middleRuns) : pipe(std::make_unique<ImagePipeline>())
    {
        pipe->addFilter(new StandInFilter(QStringLiteral("S0"), pipetest::source(QSize(1000, 600))), ImagePipeline::Last,
                        QString());
        pipe->addFilter(toLab = new RgbToLabFilter(pipe.get()), ImagePipeline::Last, QString());
        pipe->addFilter(new StandInFilter(QStringLiteral("Between"), middleRuns ? pipetest::running() : pipetest::idle()),
                        ImagePipeline::Last, QString());
        pipe->addFilter(fromLab = new LabToRgbFilter(pipe.get()), ImagePipeline::Last, QString());
        pipe->numberSteps();
    }
    std::unique_ptr<ImagePipeline> pipe;
    RgbToLabFilter *toLab = nullptr;
    LabToRgbFilter *fromLab = nullptr;
};

} // namespace

// Adjacent in the main pipeline, the two steps stay idle; with a running step between them they
// convert to Lab (Little CMS's version 2 Lab of the working space within two codes, white at
// (65280, 32768, 32768)) and back within two codes.
TEST_F(ColourStepTest, LabSectionOpensOnlyAroundARunningStep)
{
    const ImagePipeline &main = Pipe::instance();
    ASSERT_TRUE(main.hasFilter(QStringLiteral("RgbToLab")) && main.hasFilter(QStringLiteral("LabToRgb")));
    EXPECT_FALSE(main.filter(QStringLiteral("RgbToLab"))->needsToRun(*m_settings, *pipeFor("Canon")));
    EXPECT_FALSE(main.filter(QStringLiteral("LabToRgb"))->needsToRun(*m_settings, *pipeFor("Canon")));

    const std::vector<std::array<quint16, 3>> pixels = {
        {65535, 65535, 65535}, {0, 0, 0}, {30000, 20000, 10000}, {5000, 40000, 60000}, {1200, 1300, 900}};
    for (const bool middleRuns : {false, true}) {
        SCOPED_TRACE(middleRuns ? "a step between runs" : "the step between is idle");
        LabPipe lab(middleRuns);
        EXPECT_TRUE(lab.toLab->needsToRun(*m_settings, *pipeFor("Canon")));
        EXPECT_TRUE(lab.fromLab->needsToRun(*m_settings, *pipeFor("Canon")));
        AssetPtr<TileStack> stack(new TileStack(*lab.pipe, nullptr, BaseAssetPtr(), 0, false));
        AssetPtr<StackTile> tile = stack->tileAt(1, 1, -1);
        auto *image = new MImage(1, 256, 256, 3, 2, true, 4);
        fillRandom(*image, 5);
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int c = 0; c < 3; ++c)
                at(*image, int(i), 0, c) = pixels[i][c];
        tile->setImage(image, true);
        const PipeSettings &pipe = stack->pipeSettings();
        lab.toLab->run(*m_settings, pipe, *tile.get());
        if (!middleRuns) {
            EXPECT_EQ(at(*image, 2, 0, 0), 30000) << "unconverted";
            continue;
        }
        EXPECT_EQ(at(*image, 0, 0, 0), 65280);
        EXPECT_EQ(at(*image, 0, 0, 1), 32768);
        EXPECT_EQ(at(*image, 0, 0, 2), 32768);
        cmsHPROFILE in = cmsOpenProfileFromFile(working().toLocal8Bit().constData(), "r");
        cmsHPROFILE labProfile = cmsCreateLab2Profile(cmsD50_xyY());
        cmsHTRANSFORM transform = cmsCreateTransform(in, TYPE_RGB_16, labProfile, TYPE_LabV2_16, INTENT_PERCEPTUAL, 0);
        ASSERT_TRUE(transform);
        for (size_t i = 0; i < pixels.size(); ++i) {
            quint16 want[3];
            cmsDoTransform(transform, pixels[i].data(), want, 1);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(at(*image, int(i), 0, c), want[c], 2) << i << ", " << c;
        }
        cmsDeleteTransform(transform);
        cmsCloseProfile(in);
        cmsCloseProfile(labProfile);
        lab.fromLab->run(*m_settings, pipe, *tile.get());
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(at(*image, int(i), 0, c), pixels[i][c], 2) << "round trip " << i << ", " << c;
    }
}

// A camera profile that no file holds but the reader carries as bytes under the same name (a
// DNG's colour-matrix profile) is the input profile; another name with those bytes is not.
TEST_F(ColourStepTest, ACameraProfileCarriedAsBytesIsTheInputProfile)
{
    QFile file(gammaProfile(m_folder, QStringLiteral("carried.icc"), 1.0));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    m_reader->bytes = file.readAll();
    m_reader->name = MString("Camera X (DNG colour matrix)");
    for (const auto &[camera, loads] : {std::pair{"Camera X (DNG colour matrix)", true}, {"Camera Y (DNG colour matrix)", false}}) {
        SCOPED_TRACE(camera);
        m_reader->cameraProfile = MString(camera);
        EXPECT_EQ(!CMRgbToLabFilter::getInputProfile(*m_settings, *pipeFor("Canon")).isNull(), loads);
    }
}
