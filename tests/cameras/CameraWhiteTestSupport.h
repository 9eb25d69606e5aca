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
};

// Matrices: exiftool's ColorMatrix1 and ColorMatrix2 (standard light A, 2856 K; D65, 6504 K),
// raw-identify -v's "XYZ->CamRGB" for the CR2. As shot: exiftool's AsShotNeutral inverted, and
// the CR2's WB_RGGBLevelsAsShot (2226 1024 1024 1485).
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
     {1.0 / 0.592408, 1.0, 1.0 / 0.501692}},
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

// The corpus file's reader, set up as the program sets one up; null without the corpus.
inline std::unique_ptr<CameraReader> openCorpusReader(const CorpusCamera &camera)
{
    const MString path(lumoratest::testImagesDir() + u'/' + QLatin1String(camera.file));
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
}

} // namespace camerawhitetest
