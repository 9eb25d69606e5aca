#pragma once

// The corpus cameras of the white-balance tests with their colour matrices and as-shot balances
// as the outside tools print them, and the NumPy reference of their multipliers
// (tests/fixtures/camera_white_reference.py).

#include "CameraReader.h"
#include "CameraReaderFactory.h"
#include "CameraWhiteModel.h"
#include "ExifList.h"
#include "TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace camerawhitetest {

struct CorpusCamera
{
    const char *file;
    // XYZ to camera, and the temperature of the light it was calibrated under (0: the only one).
    CameraWhiteModel::Matrix first;
    double firstTemperature;
    CameraWhiteModel::Matrix second;
    double secondTemperature;
    // The as-shot multipliers, green 1.
    CameraWhiteModel::Triple asShot;
    // CameraCalibration1 and 2 and AnalogBalance.
    CameraWhiteModel::Matrix firstCalibration = CameraWhiteModel::kIdentity;
    CameraWhiteModel::Matrix secondCalibration = CameraWhiteModel::kIdentity;
    CameraWhiteModel::Triple analogBalance{1.0, 1.0, 1.0};
};

// Matrices: exiftool's ColorMatrix1 and ColorMatrix2 (standard light A, 2856 K; D65, 6504 K),
// raw-identify -v's "XYZ->CamRGB" for the CR2. As shot: exiftool's AsShotNeutral inverted, and
// the CR2's WB_RGGBLevelsAsShot (2226 1024 1024 1485). Calibrations: exiftool's
// CameraCalibration1 and 2 and AnalogBalance (the lossy DNG's signatures are both "com.adobe").
inline const CorpusCamera kCorpusCameras[] = {
    {"raw/MagicLantern_Canon550D_colorchart.dng",
     {0.6461, -0.1164, -0.0857, -0.3825, 1.1597, 0.2534, -0.0416, 0.154, 0.6039},
     0,
     {},
     0,
     {2.477, 1.0, 2.477 / 1.462}},
    {"raw/Canon_EOS_30D_IMG_5952.CR2",
     {0.6257, -0.0303, -0.1000, -0.7880, 1.5621, 0.2396, -0.1714, 0.1904, 0.7046},
     0,
     {},
     0,
     {2226.0 / 1024.0, 1.0, 1485.0 / 1024.0}},
    {"raw/stripped/DNG.dng",
     {0.6159, -0.0945, -0.0745, -0.6846, 1.3563, 0.3684, -0.0802, 0.1086, 0.7555},
     2856,
     {0.6018, -0.0617, -0.0965, -0.8645, 1.5881, 0.2975, -0.153, 0.1719, 0.7642},
     6504,
     {1.0 / 0.592408, 1.0, 1.0 / 0.501692},
     {1.0069, 0, 0, 0, 1, 0, 0, 0, 1.0027},
     {1.0069, 0, 0, 0, 1, 0, 0, 0, 1.0027}},
    {"raw/ACR_lossy_Canon_EOS_6D.dng",
     {0.7546, -0.1435, -0.0929, -0.3846, 1.1488, 0.2692, -0.0332, 0.1209, 0.637},
     2856,
     {0.7034, -0.0804, -0.1014, -0.442, 1.2564, 0.2058, -0.0851, 0.1994, 0.5758},
     6504,
     {0.996616, 1.0, 0.996616 / 0.995727},
     {0.9883, 0, 0, 0, 1, 0, 0, 0, 1},
     {0.9883, 0, 0, 0, 1, 0, 0, 0, 1},
     {2.158672, 1.0, 1.414752}},
};

inline QByteArray matrixWords(const CorpusCamera &camera)
{
    QString line;
    const CameraWhiteModel::Matrix &second = camera.secondTemperature > 0 ? camera.second : camera.first;
    for (double v : camera.first)
        line += QString::number(v, 'g', 17) + u' ';
    line += QString::number(camera.firstTemperature) + u' ';
    for (double v : second)
        line += QString::number(v, 'g', 17) + u' ';
    line += QString::number(camera.secondTemperature) + u' ';
    for (const CameraWhiteModel::Matrix *calibration : {&camera.firstCalibration, &camera.secondCalibration})
        for (double v : *calibration)
            line += QString::number(v, 'g', 17) + u' ';
    for (double v : camera.analogBalance)
        line += QString::number(v, 'g', 17) + u' ';
    return line.toLatin1();
}

// "r g b" (green 1) of a light.
inline QByteArray forwardLine(const CorpusCamera &camera, double temperature, double tint)
{
    return "fwd " + matrixWords(camera) + QByteArray::number(temperature, 'g', 17) + ' ' +
           QByteArray::number(tint, 'g', 17) + '\n';
}

// "T tint" of multipliers.
inline QByteArray inverseLine(const CorpusCamera &camera, const CameraWhiteModel::Triple &multipliers)
{
    return "inv " + matrixWords(camera) + QByteArray::number(multipliers[0], 'g', 17) + ' ' +
           QByteArray::number(multipliers[1], 'g', 17) + ' ' + QByteArray::number(multipliers[2], 'g', 17) + '\n';
}

inline QStringList reference(const QByteArray &input)
{
    return lumoratest::numpyScriptLines(QStringLiteral("camera_white_reference.py"), input);
}

// The reader of a file, set up as the program sets one up; null when no reader takes it.
inline std::unique_ptr<CameraReader> openSetUpReader(const QString &file)
{
    const MString path(file);
    CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(path);
    if (!factory)
        return nullptr;
    std::unique_ptr<CameraReader> reader(factory->factory(path));
    if (!reader)
        return nullptr;
    const std::unique_ptr<ExifList> exif(reader->readExif());
    reader->setupFromExif(exif.get());
    return reader;
}

// The corpus file's reader, set up; null without the corpus.
inline std::unique_ptr<CameraReader> openCorpusReader(const CorpusCamera &camera)
{
    return openSetUpReader(lumoratest::testImagesDir() + u'/' + QLatin1String(camera.file));
}

// The reader holds the matrices the reference is given.
inline void expectReaderMatrices(CameraReader &reader, const CorpusCamera &camera)
{
    const tag_dngcamerainfo &info = reader.dngCameraInfo();
    ASSERT_EQ(info.colorMatrix1.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(info.colorMatrix1[i], camera.first[i], 5e-5) << i;
    if (camera.secondTemperature > 0) {
        ASSERT_EQ(info.colorMatrix2.size(), 9u);
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_NEAR(info.colorMatrix2[i], camera.second[i], 5e-5) << i;
    } else {
        EXPECT_TRUE(info.colorMatrix2.empty());
    }
    const auto expectCalibration = [](const std::vector<float> &values, const CameraWhiteModel::Matrix &expected) {
        if (expected == CameraWhiteModel::kIdentity && values.empty())
            return;
        ASSERT_EQ(values.size(), 9u);
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_NEAR(values[i], expected[i], 5e-5) << i;
    };
    expectCalibration(info.cameraCalibration1, camera.firstCalibration);
    if (camera.secondTemperature > 0)
        expectCalibration(info.cameraCalibration2, camera.secondCalibration);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(info.analogBalance[c], camera.analogBalance[c], 5e-6) << c;
}

} // namespace camerawhitetest
