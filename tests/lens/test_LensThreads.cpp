/*
 * Checks that one loaded LensDB gives the same answers to eight concurrent readers as to a single
 * caller. A helper runs a fixed set of queries through a const reference and flattens the results
 * into one list of texts, so two runs compare with a plain equality. The test loads the fixture
 * once, records the list on its own thread, then has the workers repeat the queries against the
 * same object.
 */
#include "LensDB.h"
#include "LensTestSupport.h"

#include "ExifList.h"
#include "FactoryTables.h"
#include "MetadataTestSupport.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "ThreadedAnswers.h"

#include <gtest/gtest.h>

#include <vector>

using lumoratest::calibrationRow;
using lumoratest::makeCamera;
using lumoratest::makeLens;

namespace {

// Everything the settings panels, the import and the filter ask of the database, as texts.
QStringList askEverything(const LensDB &db)
{
    QStringList out;
    MString make;
    MString model;
    for (const auto &[exifMake, exifModel] : {std::pair{"Canon", "Canon EOS 30D"}, std::pair{"NIKON CORPORATION", "NIKON D70"},
                                              std::pair{"SONY", "DSLR-A700"}, std::pair{"Nobody", "X"}}) {
        // Operands of << are evaluated left to right, so make and model are read only after the
        // call has had its chance to set them.
        out << QString::number(db.getMenuMakeModel(MString(exifMake), MString(exifModel), make, model)) << make << model;
    }
    // Streaming a QStringList appends its entries singly, so out stays flat.
    QStringList list;
    db.getMakers(list);
    out << list;
    db.getModels(list, MString("Nikon SLR"));
    out << list;
    db.getLensesForCamera(list, MString("Canon SLR"), MString("EOS 30D"));
    out << list;

    // The fixture must hold this camera and its lens "Unordered", as both results are dereferenced
    // directly.
    const std::unique_ptr<CameraNode_tag> camera = db.getCamera(MString("Canon SLR"), MString("EOS 30D"));
    LensMap lenses;
    db.getLensesForCamera(lenses, *camera, false);
    out << QString::number(lenses.size());
    const std::unique_ptr<LensNode_tag> lens = db.getLens(camera.get(), MString("Unordered"));
    out << QString::fromLatin1(lens->menuLens);
    out << QString::number(db.LensLookUp(MString("12"), camera.get(), list)) << list;

    // Numbers become text with six significant digits, so smaller differences between threads
    // would not show.
    for (const float focal : {18.0f, 20.0f, 36.5f, 55.0f, 70.0f}) {
        Coefficients_tag coefficients;
        bool calibrated = false;
        const int result = db.getCoefficients(MString("Canon SLR"), MString("EOS 30D"), MString("Unordered"), focal, coefficients, calibrated);
        out << QStringLiteral("%1 %2 %3 %4").arg(result).arg(coefficients.a).arg(coefficients.b).arg(coefficients.c);
    }
    warpCoeff_tag warp;
    warp.b = -0.02;
    warp.c = 0.06;
    LensDB::calcResizeRadius(warp, 3000, 2000);
    out << QString::number(warp.dRed);

    // Ids 47 and 46 bound the lens's range, 18 to 55 mm, and 21 is the focal length used. Id 18 is
    // an APEX aperture: 5 means f/5.66, as 2 * log2(5.66) = 5.
    ExifList exif;
    exif.setString(0, 0, QStringLiteral("Canon"), false);
    exif.setString(1, 0, QStringLiteral("Canon EOS 30D"), false);
    exif.setDouble(21, 0, 35.0, false);
    exif.setDouble(47, 0, 18.0, false);
    exif.setDouble(46, 0, 55.0, false);
    exif.setDouble(18, 0, 5.0, false);
    OptionList options;
    db.getSettingsFromEXIF(&exif, &options, true);
    bool held = false;
    out << options.getString(optionid::profilelens, 0, held) << QString::number(options.getDouble(optionid::warpa, 0, held));
    return out;
}

} // namespace

// Eight threads share one loaded database, as the settings panels, import tasks and the filter do,
// and each gets the answers a single thread gets.
TEST(LensThreads, EightThreadsShareOneDatabase)
{
    FactoryTables optionTables;
    lumoratest::ExifTables exifTable;
    LensDB db;
    ASSERT_EQ(db.LoadLensProfiles(MString(lumoratest::lensFixtureFolder())), 0);
    const QStringList expected = askEverything(db);

    constexpr int kThreads = 8;
    const std::vector<QStringList> answers = lumoratest::answersOnThreads(kThreads, 20, expected, [&] { return askEverything(db); });
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(answers[size_t(t)], expected) << "thread " << t;
}
