/*
 * Follows getSettingsFromEXIF from the recorded data of a shot to the lens-correction settings it
 * writes. The fixture's load fills a database with two cameras and the lenses of a case, fill puts
 * the shot's values into an ExifList, and after the call expectOutcome reads back the option list
 * and the image's lens field, which the call may write as well. Each lens carries its own factor
 * in its coefficients, so the numbers written show which lens was chosen.
 */
#include "LensDB.h"
#include "LensTestSupport.h"

#include "ExifList.h"
#include "FactoryTables.h"
#include "MessageCapture.h"
#include "MetadataTestSupport.h"
#include "OptionList.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

using lumoratest::calibrationRow;
using lumoratest::makeCamera;
using lumoratest::makeLens;

namespace {

// Option ids of the lens-correction settings and EXIF field ids, as the option tables number them.
enum Option { kProfileMake = 108, kProfileModel = 109, kProfileLens = 110, kWarpFocal = 111, kWarpA = 197, kWarpB = 198, kWarpC = 199, kLens = 207 };
enum Field { kMake = 0, kModel = 1, kAperture = 18, kMaxAperture = 19, kFocal = 21, kFocalMax = 46, kFocalMin = 47, kExifLens = 49, kLensId = 154 };

// The APEX aperture value of an f-number.
double apex(double fNumber)
{
    // f/16 gives exactly 8 and f/3.5 about 3.61. The other way round, the value 3.6 used in the
    // cases is f/3.48, and 5.0 is f/5.66.
    return 2.0 * std::log2(fNumber);
}

// A lens calibrated from `from` to `to` mm whose row at 35 mm (when inside) holds k times
// (0.001, -0.002, 0.003), so that the coefficients written name the lens chosen.
LensNode_tag zoom(const char *group, const char *name, float aperture, float from, float to, float k, float multiplier = 1.6f)
{
    // The default multiplier of 1.6 equals that of the EOS 30D the fixture stores; lenses for the
    // D70 are given its 1.5 instead.
    LensNode_tag lens = makeLens(group, name, multiplier, {calibrationRow(from, 0, 0, 0), calibrationRow(to, 0, 0, 0)}, aperture);
    // Index 1 puts the row between the two end rows and keeps the focal lengths ascending. With
    // strict limits a lens from 35 to 35 mm gets no such row and keeps only zeros.
    if (from < 35.0f && 35.0f < to)
        lens.calAbc.insert(1, calibrationRow(35, 0.001f * k, -0.002f * k, 0.003f * k));
    return lens;
}

// An empty make or model means that the field is left out of the list. The numbers are written in
// any case, so a missing focal range is a pair of zeros.
struct Exif
{
    const char *make;
    const char *model;
    double focal, minFocal, maxFocal;
    double aperture, maxAperture; // APEX values
    const char *lensId;           // null: the list holds none
};

// The four texts are compared in every case. A null exifLens or an empty coefficientsOf demands
// that the value is not held at all, which is not the same as an empty text or a zero.
struct Expected
{
    const char *profileMake;
    const char *profileModel;
    const char *profileLens;
    const char *lens;
    const char *exifLens;           // null: not written
    std::optional<float> coefficientsOf; // the k of the lens whose coefficients are written; 0 for zeros
};

// The order of the lenses is part of a case: they are inserted in that order, and where several
// fit equally well it decides which is taken.
struct Case
{
    const char *name;
    std::vector<LensNode_tag> lenses;
    Exif exif;
    Expected expected;
};

// The recorded names differ from those of the profile: "Canon EOS 30D" by "Canon" has to lead to
// the "EOS 30D" of "Canon SLR".
const Exif k30DAt35 = {"Canon", "Canon EOS 30D", 35, 18, 55, apex(16), apex(3.5), nullptr};

// Changes a copy, so the shared base shot stays as it is. Make, model and focal length are kept,
// while the identifier is replaced even when none is given.
Exif with(Exif exif, double minFocal, double maxFocal, double aperture, double maxAperture, const char *lensId = nullptr)
{
    exif.minFocal = minFocal;
    exif.maxFocal = maxFocal;
    exif.aperture = aperture;
    exif.maxAperture = maxAperture;
    exif.lensId = lensId;
    return exif;
}

class LensSettingsFromExif : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Canon's lens-ID table: one name, several names, a name no profile has.
        m_folder = lumoratest::profileFolder(m_dir);
        // Identifier 146 stands for three lenses: its own entry is cut to "Zoom A", and the
        // continuations add "Zoom B" and "Zoom C".
        lumoratest::writeLensIdTable(m_folder, "canon", "145|Zoom B\n146|Zoom A or Zoom B\n146.1|Zoom B\n146.2|Zoom C\n147|Not here\n");
    }

    // A failed ASSERT leaves only this function, not the test that called it. No Pentax camera is
    // stored, which the case of a camera without a profile relies on.
    void load(LensDB &db, const std::vector<LensNode_tag> &lenses)
    {
        db.LoadLensIDMap(MString(m_folder));
        ASSERT_TRUE(db.insertCamera(makeCamera("Canon SLR", "EOS 30D", 1.6f, {"canon", "genericSLR"})));
        ASSERT_TRUE(db.insertCamera(makeCamera("Nikon SLR", "D70", 1.5f, {"nikon"})));
        for (LensNode_tag lens : lenses)
            ASSERT_TRUE(db.insertLens(lens));
    }

    static void fill(ExifList &exif, const Exif &values)
    {
        if (*values.make)
            exif.setString(kMake, 0, QString::fromLatin1(values.make), false);
        if (*values.model)
            exif.setString(kModel, 0, QString::fromLatin1(values.model), false);
        exif.setDouble(kFocal, 0, values.focal, false);
        exif.setDouble(kFocalMin, 0, values.minFocal, false);
        exif.setDouble(kFocalMax, 0, values.maxFocal, false);
        exif.setDouble(kAperture, 0, values.aperture, false);
        exif.setDouble(kMaxAperture, 0, values.maxAperture, false);
        // Without an identifier the field stays absent, and the lens is then guessed from focal
        // range and aperture.
        if (values.lensId)
            exif.setString(kLensId, 0, QString::fromLatin1(values.lensId), false);
    }

    static QString text(const BaseOptionList &list, int id, bool &held)
    {
        return list.getString(id, 0, held).qstring();
    }

    static void expectOutcome(const OptionList &options, const ExifList &exif, const Expected &e, double focal)
    {
        // Each read overwrites this flag. It is ignored for the option texts, so a default counts
        // the same as a stored text there; it is checked for the image's lens field and the
        // coefficients.
        bool held = false;
        EXPECT_EQ(text(options, kProfileMake, held), QString::fromLatin1(e.profileMake));
        EXPECT_EQ(text(options, kProfileModel, held), QString::fromLatin1(e.profileModel));
        EXPECT_EQ(text(options, kProfileLens, held), QString::fromLatin1(e.profileLens));
        EXPECT_EQ(text(options, kLens, held), QString::fromLatin1(e.lens));
        const QString exifLens = text(exif, kExifLens, held);
        EXPECT_EQ(held, e.exifLens != nullptr);
        if (e.exifLens) {
            EXPECT_EQ(exifLens, QString::fromLatin1(e.exifLens));
        }
        // The focal length is passed in separately because it is the shot's own when the settings
        // are written, but the one already in the list when they are kept.
        EXPECT_DOUBLE_EQ(options.getDouble(kWarpFocal, 0, held), focal);

        const std::array<int, 3> warp = {kWarpA, kWarpB, kWarpC};
        // Three different values, the middle one negative, so that coefficients written to the
        // wrong option would not pass.
        const std::array<double, 3> unit = {0.001, -0.002, 0.003};
        for (size_t i = 0; i < warp.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "coefficient " << i);
            const double value = options.getDouble(warp[i], 0, held);
            // Zeros that were written are held, and coefficients that were left alone are not;
            // comparing the values alone could not separate the two.
            EXPECT_EQ(held, e.coefficientsOf.has_value());
            if (e.coefficientsOf) {
                // The rows are built from float values, which near 0.006 are off by up to about
                // 2e-10, so an exact comparison with a double would fail.
                EXPECT_NEAR(value, unit[i] * *e.coefficientsOf, 1e-9);
            }
        }
    }

    FactoryTables m_options;
    lumoratest::ExifTables m_exifTable;
    // Owns the directory in which the table files are written and removes it with the fixture, so
    // it has to outlive each load.
    QTemporaryDir m_dir;
    QString m_folder;
};

TEST_F(LensSettingsFromExif, FromAnEmptyOptionList)
{
    // Both cover 18 to 55 mm, so only the aperture separates them. At f/3.48 the second is 0.02
    // away and gets rank 0; the first is 0.28 away and gets rank 1 at best.
    const std::vector<LensNode_tag> pair = {zoom("canon", "A f/3.2", 3.2f, 18, 55, 1), zoom("canon", "B f/3.5", 3.5f, 18, 55, 2)};
    // Identifier 146 also names "Zoom A", which is not stored here, so these two compete. A shot
    // at 60 mm lies outside the first one's range and leaves the second.
    const std::vector<LensNode_tag> idLenses = {zoom("canon", "Zoom B", 4.0f, 18, 55, 1), zoom("canon", "Zoom C", 3.5f, 24, 70, 2)};
    const Case cases[] = {
        {"no make or model", pair, {"", "", 35, 18, 55, apex(16), apex(3.5), nullptr}, {"Manufacturer", "Model", "Lens", "Lens", nullptr, {}}},
        {"a make the table does not know", pair, {"Hasselblad", "H3D", 35, 18, 55, apex(16), apex(3.5), nullptr},
         {"Manufacturer", "Model", "Lens", "Lens", nullptr, {}}},
        {"a known make with an unknown model", pair, {"Canon", "Canon EOS 99D", 35, 18, 55, apex(16), apex(3.5), nullptr},
         {"Canon SLR", "Model", "Lens", "Lens", nullptr, {}}},
        // Rank 0: the same range and the widest aperture within 0.1 (f/3.48 against 3.5).
        {"rank 0 beats an earlier rank 1", pair, with(k30DAt35, 18, 55, apex(16), 3.6),
         {"Canon SLR", "EOS 30D", "B f/3.5", "B f/3.5", "B f/3.5", 2.0f}},
        // Rank 1: the same range and a shot stopped down at least to the lens's widest aperture.
        {"the first rank 1 wins", {pair[0], zoom("canon", "B f/2.8", 2.8f, 18, 55, 2)}, with(k30DAt35, 18, 55, apex(16), 3.6),
         {"Canon SLR", "EOS 30D", "A f/3.2", "A f/3.2", "A f/3.2", 1.0f}},
        {"no rank for a shot wider than the lens", {pair[0], zoom("canon", "C", 3.5f, 24, 70, 2)}, with(k30DAt35, 18, 55, apex(2.8), 3.6),
         {"Canon SLR", "EOS 30D", "Lens", "Lens", nullptr, {}}},
        // Without a maximum aperture the shot's stands in: both f-numbers are 5.66.
        {"maximum aperture 0", {zoom("canon", "Zoom f/4", 4.0f, 18, 55, 1), zoom("canon", "Zoom f/5.6", 5.6f, 18, 55, 2)},
         with(k30DAt35, 18, 55, 5.0, 0.0), {"Canon SLR", "EOS 30D", "Zoom f/5.6", "Zoom f/5.6", "Zoom f/5.6", 2.0f}},
        // One candidate is taken whatever it covers; its coefficients then fail and are zeros.
        {"a single candidate", {zoom("nikon", "Nikkor 50", 1.8f, 50, 50, 1, 1.5f)},
         {"NIKON CORPORATION", "NIKON D70", 35, 18, 55, apex(8), apex(3.5), nullptr},
         {"Nikon SLR", "D70", "Nikkor 50", "Nikkor 50", "Nikkor 50", 0.0f}},
        {"no recorded range: only the standard lens", {zoom("nikon", "Zoom", 3.5f, 18, 55, 1, 1.5f), zoom("nikon", "standard", 3.5f, 10, 300, 2, 1.5f)},
         {"NIKON CORPORATION", "NIKON D70", 35, 0, 0, apex(8), apex(3.5), nullptr},
         {"Nikon SLR", "D70", "standard", "standard", "standard", 2.0f}},
        {"no recorded range and no standard lens", {zoom("nikon", "Zoom", 3.5f, 18, 55, 1, 1.5f), zoom("nikon", "Prime", 3.5f, 35, 35, 2, 1.5f)},
         {"NIKON CORPORATION", "NIKON D70", 35, 0, 0, apex(8), apex(3.5), nullptr}, {"Nikon SLR", "D70", "Lens", "Lens", nullptr, {}}},
        // A lens identifier of one name gives that name, profile or not.
        {"an identifier of one name", pair, with(k30DAt35, 18, 55, apex(16), 3.6, "147"),
         {"Canon SLR", "EOS 30D", "Not here", "Not here", "Not here", 0.0f}},
        {"an identifier the table does not hold", pair, with(k30DAt35, 18, 55, apex(16), 3.6, "999"),
         {"Canon SLR", "EOS 30D", "B f/3.5", "B f/3.5", "B f/3.5", 2.0f}},
        // Several names: only the lenses named compete, by rules of their own.
        {"identifier mode, widest aperture within 0.1", idLenses, with(k30DAt35, 0, 0, apex(16), apex(3.5), " 146 "),
         {"Canon SLR", "EOS 30D", "Zoom C", "Zoom C", "Zoom C", 2.0f}},
        // At 60 mm, 25/35 of the way from Zoom C's 35 mm row to its zero row at 70 mm.
        {"identifier mode, no widest aperture", idLenses, {"Canon", "Canon EOS 30D", 60, 0, 0, 0, 0, "146"},
         {"Canon SLR", "EOS 30D", "Zoom C", "Zoom C", "Zoom C", 2.0f * 10.0f / 35.0f}},
        {"identifier mode, the last lens wider than the shot's maximum", idLenses, with(k30DAt35, 0, 0, apex(16), apex(5.6), "146"),
         {"Canon SLR", "EOS 30D", "Zoom C", "Zoom C", "Zoom C", 2.0f}},
        {"identifier mode falls back to the first name held", idLenses, with(k30DAt35, 70, 200, apex(16), apex(3.5), "146"),
         {"Canon SLR", "EOS 30D", "Zoom B", "Zoom B", "Zoom B", 1.0f}},
        // The camera-name table knows the camera but no profile does: the identifier is the lens.
        {"a camera without a profile", pair, {"PENTAX Corporation", "PENTAX K10D", 35, 18, 55, apex(8), apex(3.5), "145"},
         {"Pentax SLR", "K10D", "145", "145", "145", 0.0f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The call writes to the Exif list as well as to the options, so every case starts with
        // new lists and a new database.
        LensDB db;
        load(db, c.lenses);
        ExifList exif;
        fill(exif, c.exif);
        OptionList options;
        // The result is false in all these cases, also where a lens was found, so it is no sign of
        // success. The settings are written although overwriting is off, because the list held
        // none.
        EXPECT_FALSE(db.getSettingsFromEXIF(&exif, &options, false));
        // The shot's focal length is expected even where no camera or lens was found.
        expectOutcome(options, exif, c.expected, c.exif.focal);
    }
}

TEST_F(LensSettingsFromExif, IdentifierModeNamesTheNamesItCannotFind)
{
    LensDB db;
    load(db, {zoom("canon", "Zoom B", 4.0f, 18, 55, 1)});
    ExifList exif;
    fill(exif, with(k30DAt35, 18, 55, apex(16), apex(4), "146"));
    OptionList options;
    // Capturing starts after the database is filled, so messages from loading are not among the
    // lines examined.
    lumoratest::MessageCapture log;
    db.getSettingsFromEXIF(&exif, &options, true);
    // Of the three names behind 146 only "Zoom B" is stored. The other two are reported in the
    // order of the table, and the filter leaves out unrelated debug messages.
    EXPECT_EQ(log.linesOfType(QtDebugMsg).filter(QStringLiteral("Could not find")),
              QStringList({QStringLiteral("LensDB:: Could not find lens in database: Zoom A"),
                           QStringLiteral("LensDB:: Could not find lens in database: Zoom C")}));
    bool held = false;
    EXPECT_EQ(options.getString(kProfileLens, 0, held).qstring(), QStringLiteral("Zoom B"));
}

// The guess is "B f/3.5" in each case, as 3.6 means f/3.48. Without overwriting, the held profile
// and focal length stay and no coefficients appear. The image's lens field is written only when
// the shown lens is still the placeholder "Lens" or when overwriting is on.
TEST_F(LensSettingsFromExif, WhatTheListHoldsStaysUnlessOverwritten)
{
    LensDB db;
    load(db, {zoom("canon", "A f/3.2", 3.2f, 18, 55, 1), zoom("canon", "B f/3.5", 3.5f, 18, 55, 2)});
    struct Case
    {
        const char *name;
        bool overwrite;
        const char *shownLens; // the "lens" option the list holds
        bool result;
        Expected expected;
        double warpFocal;
    };
    const Case cases[] = {
        // The settings stay; the shown lens follows the guess while it is the placeholder.
        {"kept", false, "Lens", true, {"Held make", "Held model", "Held lens", "B f/3.5", "B f/3.5", {}}, 99},
        {"kept, a lens named", false, "Named lens", true, {"Held make", "Held model", "Held lens", "Named lens", nullptr, {}}, 99},
        {"overwritten", true, "Named lens", true, {"Canon SLR", "EOS 30D", "B f/3.5", "B f/3.5", "B f/3.5", 2.0f}, 35},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExifList exif;
        fill(exif, with(k30DAt35, 18, 55, apex(16), 3.6));
        OptionList options;
        options.setString(kProfileMake, 0, QStringLiteral("Held make"), false);
        options.setString(kProfileModel, 0, QStringLiteral("Held model"), false);
        options.setString(kProfileLens, 0, QStringLiteral("Held lens"), false);
        // 99 differs from the shot's 35 mm, so the value read back tells whether the focal length
        // was replaced.
        options.setDouble(kWarpFocal, 0, 99.0, false);
        options.setString(kLens, 0, QString::fromLatin1(c.shownLens), false);
        EXPECT_EQ(db.getSettingsFromEXIF(&exif, &options, c.overwrite), c.result);
        expectOutcome(options, exif, c.expected, c.warpFocal);
    }
}

TEST_F(LensSettingsFromExif, AnEmptyGuessLeavesTheImagesLensField)
{
    // Several lenses and nothing to choose by: the guess is empty, and the lens the image's own
    // data named stays.
    LensDB db;
    load(db, {zoom("canon", "A", 3.5f, 18, 55, 1), zoom("canon", "B", 3.5f, 24, 70, 2)});
    ExifList exif;
    // Both focal limits are 0 and there is no identifier, so only a lens named "standard" could be
    // chosen, and neither lens is.
    fill(exif, with(k30DAt35, 0, 0, apex(16), apex(3.5)));
    exif.setString(kExifLens, 0, QStringLiteral("EF-S18-55mm f/3.5-5.6"), false);
    OptionList options;
    options.setString(kProfileLens, 0, QStringLiteral("Held lens"), false);
    db.getSettingsFromEXIF(&exif, &options, false);
    bool held = false;
    EXPECT_EQ(exif.getString(kExifLens, 0, held).qstring(), QStringLiteral("EF-S18-55mm f/3.5-5.6"));
    // With an empty guess the shown lens reads as the placeholder, not as an empty text.
    EXPECT_EQ(options.getString(kLens, 0, held).qstring(), QStringLiteral("Lens"));
    // Without an Exif list the call returns false, even with overwriting on and a list that holds
    // a profile lens.
    EXPECT_FALSE(db.getSettingsFromEXIF(nullptr, &options, true));
}

} // namespace
