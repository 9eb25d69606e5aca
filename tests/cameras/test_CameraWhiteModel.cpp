#include "CameraWhiteModel.h"

#include "CameraReader.h"
#include "CameraTestSupport.h"
#include "CameraWhiteTestSupport.h"
#include "LosslessTestSupport.h"

#include <QTemporaryDir>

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

struct Light
{
    double temperature, tint;
};

// Lights across the range, the steps of Ctrl+G from the Magic Lantern DNG's old as-shot among them.
std::vector<Light> lightsAcrossTheRange()
{
    std::vector<Light> lights;
    for (double t : {2600.0, 3200.0, 4300.0, 5300.0, 6439.0, 6489.0, 9000.0})
        for (double tint : {-25.0, 0.0, 33.0})
            lights.push_back({t, tint});
    return lights;
}

// The reference's answers for the lights and the as-shot balance of each camera, in order.
QByteArray referenceInput(const std::vector<CorpusCamera> &cameras, const std::vector<Light> &lights)
{
    QByteArray input;
    for (const CorpusCamera &camera : cameras) {
        for (const Light &light : lights)
            input += camerawhitetest::forwardLine(camera, light.temperature, light.tint);
        input += camerawhitetest::inverseLine(camera, camera.asShot);
    }
    return input;
}

// The reader's model gives the reference's multipliers for the lights and its as-shot white
// point, the as-shot white point gives the as-shot multipliers back, and its presets are white
// points of the same scale. row walks the reference's lines.
void expectReaderFollowsTheReference(CameraReader &reader, const CorpusCamera &camera, const std::vector<Light> &lights,
                                     const QStringList &reference, int &row)
{
    camerawhitetest::expectReaderMatrices(reader, camera);
    const CameraWhiteModel model = reader.whiteModel();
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
    EXPECT_NEAR(1e6 / reader.temp(), 1e6 / words[0].toDouble(), kMiredTolerance) << reader.temp();
    EXPECT_NEAR(reader.tint(), words[1].toDouble(), kTintTolerance);
    // It gives the as-shot multipliers back: before rounding within what getTemp's weight in
    // single precision leaves, after it within half a tint unit (a unit moves the multipliers
    // by 0.3 % to 0.7 %, the most the 350D's blue near 3600 K).
    double temperature = 0, tint = 0;
    ASSERT_TRUE(model.whitePointOf(camera.asShot, temperature, tint));
    CameraWhiteModel::Triple back;
    ASSERT_TRUE(model.multipliersOf(temperature, tint, back));
    for (int c : {0, 2})
        EXPECT_NEAR(back[std::size_t(c)] / camera.asShot[std::size_t(c)], 1.0, 1e-5);
    float r = 0, g = 0, b = 0;
    ASSERT_TRUE(reader.multipliersFor(reader.temp(), reader.tint(), r, g, b));
    EXPECT_NEAR(r / camera.asShot[0], 1.0, 4e-3);
    EXPECT_NEAR(b / camera.asShot[2], 1.0, 4e-3);
    // The reader's presets are white points of the same scale.
    for (const auto &[mode, values] : reader.createWbMap().asKeyValueRange()) {
        int kelvin = 0, presetTint = 99;
        ASSERT_TRUE(reader.calcTemp(values.red, values.green, values.blue, &kelvin, &presetTint));
        EXPECT_NEAR(kelvin, values.temperature, 1) << mode;
        EXPECT_EQ(presetTint, 0) << mode;
    }
}

class CameraWhiteModelTest : public ::testing::Test
{
protected:
    lumoratest::ExifTables m_tables;
    QTemporaryDir m_dir;
};

// Every corpus camera's multipliers for lights across the range, and its as-shot white point,
// are those of the black-body locus seen through its matrices, calibrations and analog balance
// (NumPy and SciPy), and the as-shot white point gives the as-shot multipliers back: the Magic
// Lantern DNG (one matrix), the CR2, the 350D's DNG (two matrices, a calibration) and Adobe's
// lossy DNG (two matrices, whose balance is in its AnalogBalance).
TEST_F(CameraWhiteModelTest, MultipliersAreTheLocusSeenThroughTheCamerasMatrices)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const std::vector<Light> lights = lightsAcrossTheRange();
    const std::vector<CorpusCamera> cameras(std::begin(kCorpusCameras), std::end(kCorpusCameras));
    const QStringList reference = camerawhitetest::reference(referenceInput(cameras, lights));
    if (reference.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy and SciPy not found";
    ASSERT_EQ(reference.size(), qsizetype(cameras.size() * (lights.size() + 1)));
    int row = 0;
    for (const CorpusCamera &camera : cameras) {
        SCOPED_TRACE(camera.file);
        const std::unique_ptr<CameraReader> reader = camerawhitetest::openCorpusReader(camera);
        ASSERT_TRUE(reader);
        expectReaderFollowsTheReference(*reader, camera, lights, reference, row);
    }
}

// Adobe's converter wrote the lossy DNG's as-shot balance in its AnalogBalance, its AsShotNeutral
// near 1: the as-shot white point is the daylight its converter recorded beside it (6200 K, tint
// -1 in its crs:ColorTemperature and crs:Tint), not the 2125 K, tint -197 of the matrices alone.
TEST_F(CameraWhiteModelTest, TheLossyDngIsAsShotWhereItsConverterSaid)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not found";
    const CorpusCamera &camera = kCorpusCameras[3];
    ASSERT_STREQ(camera.file, "raw/ACR_lossy_Canon_EOS_6D.dng");
    const QString path = lumoratest::testImagesDir() + u'/' + QLatin1String(camera.file);
    const auto recorded = [&path](const char *tag) {
        return lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-n"), QLatin1String(tag), path})
            .trimmed()
            .toDouble();
    };
    const double temperature = recorded("-XMP-crs:ColorTemperature");
    const double tint = recorded("-XMP-crs:Tint");
    ASSERT_EQ(temperature, 6200.0);
    const std::unique_ptr<CameraReader> reader = camerawhitetest::openCorpusReader(camera);
    ASSERT_TRUE(reader);
    // The converter's locus and rounding are its own: within 2 mired and 3 tint units.
    EXPECT_NEAR(1e6 / reader->temp(), 1e6 / temperature, 2.0) << reader->temp();
    EXPECT_NEAR(reader->tint(), tint, 3.0);
}

// DNGs of the encoder with a unit's corrections: one matrix with a calibration that is not
// diagonal and an analog balance, and two matrices with a calibration of each light and an
// analog balance. The reader's model, as shot and for every light, is the reference's through
// AnalogBalance x CameraCalibration x ColorMatrix.
TEST_F(CameraWhiteModelTest, CalibrationsAndAnalogBalanceStandBetweenTheMatricesAndTheSamples)
{
    LUMORA_REQUIRE_ENCODER();
    struct Case
    {
        const char *name;
        QStringList keys;
        CorpusCamera camera;
    };
    const CameraWhiteModel::Matrix matrix550D = {0.6461, -0.1164, -0.0857, -0.3825, 1.1597, 0.2534, -0.0416, 0.1540, 0.6039};
    const CameraWhiteModel::Matrix a350D = {0.6159, -0.0945, -0.0745, -0.6846, 1.3563, 0.3684, -0.0802, 0.1086, 0.7555};
    const CameraWhiteModel::Matrix d65350D = {0.6018, -0.0617, -0.0965, -0.8645, 1.5881, 0.2975, -0.153, 0.1719, 0.7642};
    const Case cases[] = {
        {"one.dng",
         {QStringLiteral("calibration1=1.05,0.02,-0.01,0.01,0.97,0.015,-0.02,0.01,1.03"), QStringLiteral("analog=1.6,1,1.25"),
          QStringLiteral("neutral=0.55,1,0.7")},
         {"one.dng", matrix550D, 0, {}, 0, {1.0 / 0.55, 1.0, 1.0 / 0.7},
          {1.05, 0.02, -0.01, 0.01, 0.97, 0.015, -0.02, 0.01, 1.03}, CameraWhiteModel::kIdentity, {1.6, 1.0, 1.25}}},
        {"two.dng",
         {QStringLiteral("matrix1=0.6159,-0.0945,-0.0745,-0.6846,1.3563,0.3684,-0.0802,0.1086,0.7555"), QStringLiteral("illuminant1=17"),
          QStringLiteral("matrix2=0.6018,-0.0617,-0.0965,-0.8645,1.5881,0.2975,-0.153,0.1719,0.7642"), QStringLiteral("illuminant2=21"),
          QStringLiteral("calibration1=1.02,0,0.01,0,1,0,0.01,0,0.98"), QStringLiteral("calibration2=0.97,0.01,0,0,1,0,0,-0.01,1.04"),
          QStringLiteral("analog=1.1,1,0.9"), QStringLiteral("neutral=0.45,1,0.62")},
         {"two.dng", a350D, 2856, d65350D, 6504, {1.0 / 0.45, 1.0, 1.0 / 0.62}, {1.02, 0, 0.01, 0, 1, 0, 0.01, 0, 0.98},
          {0.97, 0.01, 0, 0, 1, 0, 0, -0.01, 1.04}, {1.1, 1.0, 0.9}}},
    };
    const std::vector<Light> lights = lightsAcrossTheRange();
    std::vector<CorpusCamera> cameras;
    for (const Case &c : cases)
        cameras.push_back(c.camera);
    const QStringList reference = camerawhitetest::reference(referenceInput(cameras, lights));
    if (reference.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy and SciPy not found";
    ASSERT_EQ(reference.size(), qsizetype(cameras.size() * (lights.size() + 1)));
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(lumoratest::encodeDng(path, QStringList{QStringLiteral("width=32"), QStringLiteral("height=16"),
                                                            QStringLiteral("bits=12")} + c.keys));
        const std::unique_ptr<CameraReader> reader = camerawhitetest::openSetUpReader(path);
        ASSERT_TRUE(reader);
        expectReaderFollowsTheReference(*reader, c.camera, lights, reference, row);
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
