#include "CameraWhiteModel.h"

#include "CameraReader.h"
#include "CameraTestSupport.h"
#include "CameraWhiteTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using camerawhitetest::kCorpusCameras;
using camerawhitetest::CorpusCamera;

// Kim's cubic and Robertson's table (the program's locus) lie up to 5e-4 apart in x and y near
// 2600 K and within 3.5e-4 from 3000 K up, which moves a multiplier by up to about 0.3 %, a
// temperature by up to a mired and a tint by up to one unit.
constexpr double kMultiplierTolerance = 0.006;
constexpr double kMiredTolerance = 1.2;
constexpr double kTintTolerance = 1.5;

double relative(double value, double reference)
{
    return std::fabs(value / reference - 1.0);
}

class CameraWhiteModelTest : public ::testing::Test
{
protected:
    lumoratest::ExifTables m_tables;
};

// Every corpus camera's multipliers for lights across the range, and its as-shot white point,
// are those of the black-body locus seen through its matrices (NumPy and SciPy), and the as-shot
// white point gives the as-shot multipliers back.
TEST_F(CameraWhiteModelTest, MultipliersAreTheLocusSeenThroughTheCamerasMatrices)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    struct Light
    {
        double temperature, tint;
    };
    std::vector<Light> lights;
    for (double t : {2600.0, 3200.0, 4300.0, 5300.0, 6439.0, 6489.0, 9000.0})
        for (double tint : {-25.0, 0.0, 33.0})
            lights.push_back({t, tint});
    QByteArray input;
    for (const CorpusCamera &camera : kCorpusCameras) {
        for (const Light &light : lights)
            input += camerawhitetest::forwardLine(camera, light.temperature, light.tint);
        input += camerawhitetest::inverseLine(camera, camera.asShot);
    }
    const QStringList reference = camerawhitetest::reference(input);
    if (reference.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy and SciPy not found";
    ASSERT_EQ(reference.size(), qsizetype(std::size(kCorpusCameras) * (lights.size() + 1)));

    int row = 0;
    for (const CorpusCamera &camera : kCorpusCameras) {
        SCOPED_TRACE(camera.file);
        const std::unique_ptr<CameraReader> reader = camerawhitetest::openCorpusReader(camera);
        ASSERT_TRUE(reader);
        camerawhitetest::expectReaderMatrices(*reader, camera);
        const CameraWhiteModel model = reader->whiteModel();
        for (const Light &light : lights) {
            SCOPED_TRACE(testing::Message() << light.temperature << " K, tint " << light.tint);
            const QStringList words = reference[row++].split(u' ');
            CameraWhiteModel::Triple multipliers;
            ASSERT_TRUE(model.multipliersOf(light.temperature, light.tint, multipliers));
            EXPECT_EQ(multipliers[1], 1.0);
            EXPECT_LT(relative(multipliers[0], words[0].toDouble()), kMultiplierTolerance) << multipliers[0];
            EXPECT_LT(relative(multipliers[2], words[2].toDouble()), kMultiplierTolerance) << multipliers[2];
        }
        // The as-shot white point, as the reader found it when it was set up.
        const QStringList words = reference[row++].split(u' ');
        EXPECT_NEAR(1e6 / reader->temp(), 1e6 / words[0].toDouble(), kMiredTolerance) << reader->temp();
        EXPECT_NEAR(reader->tint(), words[1].toDouble(), kTintTolerance);
        // It gives the as-shot multipliers back: before rounding within what getTemp's weight in
        // single precision leaves, after it within half a tint unit (a unit moves the
        // multipliers by about 0.3 %).
        double temperature = 0, tint = 0;
        ASSERT_TRUE(model.whitePointOf(camera.asShot, temperature, tint));
        CameraWhiteModel::Triple back;
        ASSERT_TRUE(model.multipliersOf(temperature, tint, back));
        for (int c : {0, 2})
            EXPECT_NEAR(back[std::size_t(c)] / camera.asShot[std::size_t(c)], 1.0, 1e-5);
        float r = 0, g = 0, b = 0;
        ASSERT_TRUE(reader->multipliersFor(reader->temp(), reader->tint(), r, g, b));
        EXPECT_NEAR(r / camera.asShot[0], 1.0, 2e-3);
        EXPECT_NEAR(b / camera.asShot[2], 1.0, 2e-3);
        // The reader's presets are white points of the same scale.
        for (const auto &[mode, values] : reader->createWbMap().asKeyValueRange()) {
            int kelvin = 0, presetTint = 99;
            ASSERT_TRUE(reader->calcTemp(values.red, values.green, values.blue, &kelvin, &presetTint));
            EXPECT_NEAR(kelvin, values.temperature, 1) << mode;
            EXPECT_EQ(presetTint, 0) << mode;
        }
    }
}

// Two matrices mix by reciprocal temperature between their lights and stay at the nearer one
// beyond them; one matrix is used as it is.
TEST(CameraWhiteModel, TwoMatricesMixByReciprocalTemperature)
{
    CameraWhiteModel::Matrix a{}, b{};
    for (std::size_t i = 0; i < 9; ++i) {
        a[i] = i % 4 == 0 ? 1.0 : 0.1;
        b[i] = i % 4 == 0 ? 2.0 : -0.2;
    }
    const CameraWhiteModel two(a, 2000.0, b, 8000.0);
    // 2000, 4000 and 8000 K are 500, 250 and 125 mired: the first weighs (250 - 125) / 375 at 4000 K.
    const struct
    {
        double temperature, weightOfFirst;
    } cases[] = {{1000.0, 1.0}, {2000.0, 1.0}, {4000.0, 1.0 / 3.0}, {8000.0, 0.0}, {20000.0, 0.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.temperature);
        const CameraWhiteModel::Matrix m = two.xyzToCameraAt(c.temperature);
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_NEAR(m[i], c.weightOfFirst * a[i] + (1 - c.weightOfFirst) * b[i], 1e-12);
    }
    const CameraWhiteModel one(a);
    EXPECT_EQ(one.xyzToCameraAt(3000.0), a);
    // Lights of one temperature, or none, leave the first matrix.
    EXPECT_EQ(CameraWhiteModel(a, 5000.0, b, 5000.0).xyzToCameraAt(9000.0), a);
    EXPECT_EQ(CameraWhiteModel(a, 0.0, b, 6500.0).xyzToCameraAt(9000.0), a);
    EXPECT_NEAR(CameraWhiteModel::illuminantTemperature(17), 2856.0, 2.0);
    EXPECT_NEAR(CameraWhiteModel::illuminantTemperature(21), 6504.0, 2.0);
}

TEST(CameraWhiteModel, LightsTheCameraCannotSeeAsGreyHaveNoMultipliers)
{
    // A matrix that sees every white with a negative blue.
    const CameraWhiteModel model({1, 0, 0, 0, 1, 0, 0, 0, -1});
    CameraWhiteModel::Triple m{7, 7, 7};
    EXPECT_FALSE(model.multipliersOf(5000.0, 0.0, m));
    EXPECT_EQ(m[0], 7.0);
    EXPECT_FALSE(model.multipliersOf(0.0, 0.0, m));
    EXPECT_FALSE(model.multipliersOf(NAN, 0.0, m));
    double t = 1, tint = 1;
    const CameraWhiteModel plain({1, 0, 0, 0, 1, 0, 0, 0, 1});
    for (const CameraWhiteModel::Triple &bad :
         {CameraWhiteModel::Triple{0, 1, 1}, CameraWhiteModel::Triple{1, -1, 1}, CameraWhiteModel::Triple{1, 1, INFINITY}})
        EXPECT_FALSE(plain.whitePointOf(bad, t, tint));
    EXPECT_FALSE(CameraWhiteModel({0, 0, 0, 0, 0, 0, 0, 0, 0}).whitePointOf({1, 1, 1}, t, tint)) << "no inverse";
    EXPECT_EQ(t, 1.0);
}

} // namespace
