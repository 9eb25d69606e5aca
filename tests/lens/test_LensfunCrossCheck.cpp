// The database against lensfun: its ptlens calibrations converted into profiles (by
// tests/fixtures/lens_reference.py) must give the coefficients lensfun's own correction uses.
// The lensfun database in the shared test images is CC-BY-SA and serves the tests only; the
// library (liblensfun-dev) is used for this comparison and nothing else.

#include "LensDB.h"
#include "LensTestSupport.h"

#include "ExifList.h"
#include "FactoryTables.h"
#include "MetadataTestSupport.h"
#include "OptionIds.h"
#include "OptionList.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#ifdef LUMORA_HAVE_LENSFUN
#include <lensfun.h>
#endif

namespace {

// The pixel grid of a 3001 x 2001 image: the span of its pixel centres has the calibrations'
// aspect ratio 3:2, so that lensfun's normalisation (through the diagonal and the calibration's
// aspect ratio) and ours (half the shorter side) are the same length, 1000 pixels.
constexpr int kWidth = 3001;
constexpr int kHeight = 2001;
constexpr double kHalfShorterSide = (kHeight - 1) / 2.0;
constexpr int kGridStep = 50;
// lensfun works in 32-bit floats on coordinates up to 3000: a few ulps of those.
constexpr double kPixelTolerance = 0.002;

QString lensfunFile()
{
    return lumoratest::testImagesDir() + QStringLiteral("/lensfun/version_1/slr-canon.xml");
}

class LensfunCrossCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LUMORA_REQUIRE_TEST_IMAGES();
        if (!QFileInfo::exists(lensfunFile()))
            GTEST_SKIP() << "the lensfun database is not among the shared test images";
        if (lumoratest::python3().isEmpty())
            GTEST_SKIP() << "python3 not found: the profiles cannot be converted";
        lumoratest::runReferenceScript(QStringLiteral("lens_reference.py"),
                                       {QStringLiteral("lensfun"), lensfunFile(), m_dir.path()}, {});
        ASSERT_EQ(m_db.LoadLensProfiles(MString(lumoratest::profileFolder(m_dir))), 0);
    }

    QTemporaryDir m_dir;
    LensDB m_db;
};

// Runs exiftool on a file; the first object of its JSON output, or an empty one.
QJsonObject exiftoolJson(const QString &file, const QStringList &tags)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), QStringList{QStringLiteral("-j"), QStringLiteral("-n")} + tags + QStringList{file});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "exiftool failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array().first().toObject();
}

TEST_F(LensfunCrossCheck, TheCorpusRawGetsItsCameraLensAndCoefficients)
{
    const QString raw = lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2");
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool not found: the raw's EXIF values cannot be read";
    // What the EXIF reader gives: texts, millimetres, APEX apertures (exiftool's -n gives the
    // aperture as an f-number) and the maker data's lens type as the lens identifier.
    const QJsonObject values = exiftoolJson(raw, {QStringLiteral("-Make"), QStringLiteral("-Model"), QStringLiteral("-FocalLength"),
                                                  QStringLiteral("-MinFocalLength"), QStringLiteral("-MaxFocalLength"),
                                                  QStringLiteral("-ApertureValue"), QStringLiteral("-LensType")});
    ASSERT_EQ(values.value(QStringLiteral("FocalLength")).toDouble(), 22.0);
    FactoryTables optionTables;
    lumoratest::ExifTables exifTable;
    ExifList exif;
    exif.setString(0, 0, values.value(QStringLiteral("Make")).toString(), false);
    exif.setString(1, 0, values.value(QStringLiteral("Model")).toString(), false);
    exif.setDouble(21, 0, values.value(QStringLiteral("FocalLength")).toDouble(), false);
    exif.setDouble(47, 0, values.value(QStringLiteral("MinFocalLength")).toDouble(), false);
    exif.setDouble(46, 0, values.value(QStringLiteral("MaxFocalLength")).toDouble(), false);
    exif.setDouble(18, 0, 2.0 * std::log2(values.value(QStringLiteral("ApertureValue")).toDouble()), false);
    exif.setString(154, 0, QString::number(values.value(QStringLiteral("LensType")).toInt()), false);

    OptionList options;
    m_db.getSettingsFromEXIF(&exif, &options, true);
    bool held = false;
    EXPECT_EQ(options.getString(optionid::profilemake, 0, held).qstring(), QStringLiteral("Canon SLR"));
    EXPECT_EQ(options.getString(optionid::profilemodel, 0, held).qstring(), QStringLiteral("EOS 30D"));
    // Of the two lenses of the recorded range, the first in name order.
    EXPECT_EQ(options.getString(optionid::profilelens, 0, held).qstring(), QStringLiteral("Canon EF-S 18-55mm f/3.5-5.6"));

    const QStringList expected = lumoratest::runReferenceScript(
        QStringLiteral("lens_reference.py"),
        {QStringLiteral("interpolate"), lensfunFile(), QStringLiteral("Canon EF-S 18-55mm f/3.5-5.6"), QStringLiteral("22")}, {});
    ASSERT_EQ(expected.size(), 1);
    const QStringList abc = expected.first().split(u' ');
    ASSERT_EQ(abc.size(), 3);
    EXPECT_NEAR(options.getDouble(optionid::warpa, 0, held), abc[0].toDouble(), 1e-9);
    EXPECT_NEAR(options.getDouble(optionid::warpb, 0, held), abc[1].toDouble(), 1e-9);
    EXPECT_NEAR(options.getDouble(optionid::warpc, 0, held), abc[2].toDouble(), 1e-9);
}

#ifdef LUMORA_HAVE_LENSFUN

const lfCamera *lensfunCamera(const lfDatabase &db, const char *model)
{
    for (const lfCamera *const *camera = db.GetCameras(); camera && *camera; ++camera)
        if (qstrcmp((*camera)->Model, model) == 0)
            return *camera;
    return nullptr;
}

const lfLens *lensfunLens(const lfDatabase &db, const QByteArray &model)
{
    for (const lfLens *const *lens = db.GetLenses(); lens && *lens; ++lens)
        if (model == (*lens)->Model)
            return *lens;
    return nullptr;
}

// The largest distance, in pixels, between where lensfun takes each grid point from and where
// p(r) + d does, in the camera's frame.
double largestDifference(const lfLens *lens, float lensfunCrop, float focal, const Coefficients_tag &ours, double d)
{
    lfModifier modifier(lens, lensfunCrop, kWidth, kHeight);
    EXPECT_NE(modifier.Initialize(lens, LF_PF_F32, focal, 8.0f, 1000.0f, 1.0f, LF_RECTILINEAR, LF_MODIFY_DISTORTION, false) &
                  LF_MODIFY_DISTORTION,
              0);
    const double cx = (kWidth - 1) / 2.0;
    const double cy = (kHeight - 1) / 2.0;
    double largest = 0.0;
    for (int y = 0; y < kHeight; y += kGridStep) {
        for (int x = 0; x < kWidth; x += kGridStep) {
            // One point at a time: runs of four and more go through lensfun's vector path, whose
            // approximate reciprocal square root moves points by up to 0.13 pixels here.
            alignas(16) float source[2];
            modifier.ApplyGeometryDistortion(float(x), float(y), 1, 1, source);
            const double u = (x - cx) / kHalfShorterSide;
            const double v = (y - cy) / kHalfShorterSide;
            const double r = std::hypot(u, v);
            const double scale = ((ours.a * r + ours.b) * r + ours.c) * r + d;
            largest = std::max(largest, std::hypot(source[0] - (cx + u * scale * kHalfShorterSide),
                                                   source[1] - (cy + v * scale * kHalfShorterSide)));
        }
    }
    return largest;
}

TEST_F(LensfunCrossCheck, DistortionAtCalibratedFocalLengthsMatchesLensfun)
{
    lfDatabase lensfun;
    ASSERT_EQ(lensfun.Load(lensfunFile().toLocal8Bit().constData()), LF_NO_ERROR);
    int compared = 0;
    double largest = 0.0;
    double largestScale = 0.0;
    for (const auto &[lensfunModel, menuModel] : {std::pair{"Canon EOS 30D", "EOS 30D"}, std::pair{"Canon EOS 5D", "EOS 5D"}}) {
        const std::unique_ptr<CameraNode_tag> camera = m_db.getCamera(MString("Canon SLR"), MString(menuModel));
        ASSERT_NE(camera, nullptr);
        ASSERT_NE(lensfunCamera(lensfun, lensfunModel), nullptr);
        for (const auto &[group, stored] : m_db.lensEntries()) {
            const std::unique_ptr<LensNode_tag> lens = m_db.getLens(camera.get(), MString(QString::fromLatin1(stored.menuLens)));
            if (!lens)
                continue; // calibrated on a smaller sensor than the camera's
            const lfLens *reference = lensfunLens(lensfun, lens->menuLens);
            ASSERT_NE(reference, nullptr);
            // The profiles round crop factors to one decimal; lensfun gets the camera crop whose
            // ratio to its lens's crop is the profiles' ratio.
            const float ratio = lens->multiplier / camera->multiplier;
            const float lensfunCrop = reference->CropFactor / ratio;
            for (const Coefficients_tag &row : lens->calAbc) {
                SCOPED_TRACE(testing::Message() << menuModel << ", " << lens->menuLens.constData() << " at " << row.focal << " mm");
                Coefficients_tag ours;
                bool calibrated = false;
                ASSERT_EQ(m_db.getCoefficients(MString("Canon SLR"), MString(menuModel), MString(QString::fromLatin1(lens->menuLens)),
                                               row.focal, ours, calibrated),
                          0);
                // lensfun keeps the constant term of the calibration's frame; the distortion
                // filter takes 1 - (a + b + c) of the camera's. Where the two frames differ the
                // filter's image is therefore larger by that difference, uniformly, which the
                // resize then takes out.
                const double lensFrameD = 1.0 - (ours.a / (ratio * ratio * ratio) + ours.b / (ratio * ratio) + ours.c / ratio);
                const double difference = largestDifference(reference, lensfunCrop, row.focal, ours, lensFrameD);
                EXPECT_LT(difference, kPixelTolerance);
                largest = std::max(largest, difference);
                largestScale = std::max(largestScale, std::fabs((1.0 - (ours.a + ours.b + ours.c)) - lensFrameD));
                ++compared;
            }
        }
    }
    // 30D: both 18-55s, the 17-40 (a full-frame lens on the crop body) and the 70-300; 5D: the 17-40.
    EXPECT_EQ(compared, 12 + 7 + 11 + 5 + 11);
    std::cout << "Largest difference from lensfun at the calibrated focal lengths: " << largest
              << " pixels; the filter's own constant term scales the 17-40 on the 30D by up to " << largestScale << '\n';
}

TEST_F(LensfunCrossCheck, BetweenRowsLensfunInterpolatesOtherwise)
{
    // lensfun interpolates the calibrations along the focal length with a spline, the database
    // linearly; at 22 mm, between the 18-55's rows at 21 and 24 mm, the two corrections of a
    // 3000 x 2000 image part by 0.60 pixels at most.
    lfDatabase lensfun;
    ASSERT_EQ(lensfun.Load(lensfunFile().toLocal8Bit().constData()), LF_NO_ERROR);
    const lfLens *reference = lensfunLens(lensfun, "Canon EF-S 18-55mm f/3.5-5.6");
    ASSERT_NE(reference, nullptr);
    Coefficients_tag ours;
    bool calibrated = false;
    ASSERT_EQ(m_db.getCoefficients(MString("Canon SLR"), MString("EOS 30D"), MString("Canon EF-S 18-55mm f/3.5-5.6"), 22.0f, ours,
                                   calibrated),
              0);
    const double difference = largestDifference(reference, reference->CropFactor, 22.0f, ours, 1.0 - (ours.a + ours.b + ours.c));
    std::cout << "At 22 mm the linear and lensfun's interpolation differ by up to " << difference << " pixels\n";
    EXPECT_GT(difference, 0.5);
    EXPECT_LT(difference, 0.7);
}

// The profiles the build converts from the distribution's lensfun database: a corpus camera JPEG
// whose body and lens it lists gets that camera and lens, and lensfun's correction.
TEST(ShippedLensProfiles, ACorpusCameraJpegGetsItsCameraLensAndLensfunsCorrection)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QString profiles = QStringLiteral(LUMORA_LENS_PROFILES_DIR "/");
    const QString lensfunData = QStringLiteral(LUMORA_LENSFUN_DATA_DIR "/slr-canon.xml");
    if (!QFileInfo::exists(profiles + QStringLiteral("profile.txt")) || !QFileInfo::exists(lensfunData))
        GTEST_SKIP() << "the build found no lensfun database to convert";
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool not found: the picture's EXIF values cannot be read";
    LensDB db;
    ASSERT_EQ(db.LoadLensProfiles(MString(profiles)), 0);
    // Every converted body is one the camera-name table knows, under its menu names.
    EXPECT_GT(db.cameraEntries().size(), 300u);
    EXPECT_GT(db.lensEntries().size(), 1000u);

    const QString jpeg = lumoratest::testImagesDir() + QStringLiteral("/jpeg/camera/Canon_EOS5D-MIII__K6A7946.JPG");
    const QJsonObject values = exiftoolJson(jpeg, {QStringLiteral("-Make"), QStringLiteral("-Model"), QStringLiteral("-FocalLength"),
                                                   QStringLiteral("-MinFocalLength"), QStringLiteral("-MaxFocalLength"),
                                                   QStringLiteral("-ApertureValue"), QStringLiteral("-MaxApertureValue")});
    const double focal = values.value(QStringLiteral("FocalLength")).toDouble();
    ASSERT_EQ(focal, 135.0);
    FactoryTables optionTables;
    lumoratest::ExifTables exifTable;
    ExifList exif;
    exif.setString(0, 0, values.value(QStringLiteral("Make")).toString(), false);
    exif.setString(1, 0, values.value(QStringLiteral("Model")).toString(), false);
    exif.setDouble(21, 0, focal, false);
    exif.setDouble(47, 0, values.value(QStringLiteral("MinFocalLength")).toDouble(), false);
    exif.setDouble(46, 0, values.value(QStringLiteral("MaxFocalLength")).toDouble(), false);
    exif.setDouble(18, 0, 2.0 * std::log2(values.value(QStringLiteral("ApertureValue")).toDouble()), false);
    // A new version's options: every option at its default, the lens ones at the placeholders,
    // which the guess replaces; a lens a camera's defaults chose stays.
    OptionList options(false);
    ASSERT_TRUE(LensDB::holdsNoLensChoice(options));
    OptionList chosen(false);
    chosen.setString(optionid::profilelens, 0, MString("Canon EF 24-105mm f/4L IS USM"), false);
    EXPECT_FALSE(LensDB::holdsNoLensChoice(chosen));
    db.getSettingsFromEXIF(&exif, &options, LensDB::holdsNoLensChoice(options));
    bool held = false;
    EXPECT_EQ(options.getString(optionid::profilemake, 0, held).qstring(), QStringLiteral("Canon SLR"));
    EXPECT_EQ(options.getString(optionid::profilemodel, 0, held).qstring(), QStringLiteral("EOS 5D Mark III"));
    const QString lensName = options.getString(optionid::profilelens, 0, held).qstring();
    EXPECT_EQ(lensName, QStringLiteral("Canon EF 28-135mm f/3.5-5.6 IS USM"));

    lfDatabase lensfun;
    ASSERT_EQ(lensfun.Load(lensfunData.toLocal8Bit().constData()), LF_NO_ERROR);
    const lfLens *reference = lensfunLens(lensfun, lensName.toLatin1());
    ASSERT_NE(reference, nullptr);
    ASSERT_NE(lensfunCamera(lensfun, "Canon EOS 5D Mark III"), nullptr);
    Coefficients_tag ours;
    ours.a = float(options.getDouble(optionid::warpa, 0, held));
    ours.b = float(options.getDouble(optionid::warpb, 0, held));
    ours.c = float(options.getDouble(optionid::warpc, 0, held));
    EXPECT_NE(ours.b, 0.0f);
    // A full-frame body and a lens calibrated on full frame: one frame, one constant term.
    EXPECT_LT(largestDifference(reference, 1.0f, float(focal), ours, 1.0 - (ours.a + ours.b + ours.c)), kPixelTolerance);
}

#else

TEST_F(LensfunCrossCheck, DistortionAtCalibratedFocalLengthsMatchesLensfun)
{
    GTEST_SKIP() << "liblensfun-dev was not found when the tests were configured";
}

#endif

} // namespace
