/*
 * Checks what LensDB answers once it holds data: which cameras it finds, which lenses fit a
 * camera, and which names a lens identifier stands for. Camera and lens records are inserted
 * straight into a database, while identifier tables are written as files to a temporary folder and
 * then loaded, so filling comes before asking. Queries return an owned record or fill a list or
 * map passed in. Several of those lists start with the entry "stale", which must be gone
 * afterwards.
 */
#include "LensDB.h"
#include "LensTestSupport.h"

#include "MarkingTranslator.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using lumoratest::calibrationRow;
using lumoratest::makeCamera;
using lumoratest::makeLens;

namespace {

// Gives "group/name" for each lens in the map's own iteration order, so a comparison with the
// result checks the order too. The group comes from the lens record, not from the map key.
QStringList lensNames(const LensMap &lenses)
{
    QStringList names;
    for (const auto &[group, lens] : lenses)
        names << QString::fromLatin1(lens.group + "/" + lens.menuLens);
    return names;
}

// All nine pairs of three makes and three models are stored, placeholders included. A refused
// "Manufacturer" or "Model" therefore shows that getCamera turns the text down itself, not that
// the record is absent. "canon" fails for another reason: the make is compared with its letter
// case.
TEST(LensLookup, CameraPlaceholdersAndEmptyNames)
{
    LensDB db;
    for (const char *make : {"Manufacturer", "T:Manufacturer", "Canon"})
        for (const char *model : {"Model", "T:Model", "EOS 30D"})
            ASSERT_TRUE(db.insertCamera(makeCamera(make, model, 1.0f, {"canon"})));

    struct Case
    {
        const char *make;
        const char *model;
        bool found;
    };
    const Case cases[] = {
        {"Canon", "EOS 30D", true},   {"Manufacturer", "EOS 30D", false}, {"Canon", "Model", false},
        {"", "EOS 30D", false},       {"Canon", "", false},              {"canon", "EOS 30D", false},
        // Without a translation the marked texts are ordinary names.
        {"T:Manufacturer", "EOS 30D", true},
    };
    // Under a translation both the stored and the shown placeholders are refused.
    const Case translated[] = {
        {"T:Manufacturer", "EOS 30D", false}, {"Canon", "T:Model", false}, {"Manufacturer", "EOS 30D", false},
        {"Canon", "EOS 30D", true},
    };
    const auto check = [&](const Case &c) {
        SCOPED_TRACE(std::string(c.make) + " / " + c.model);
        const std::unique_ptr<CameraNode_tag> camera = db.getCamera(MString(c.make), MString(c.model));
        EXPECT_EQ(camera != nullptr, c.found);
        if (camera) {
            EXPECT_EQ(camera->menuMake, c.make);
            EXPECT_EQ(camera->menuModel, c.model);
        }
    };
    for (const Case &c : cases)
        check(c);
    lumoratest::MarkingTranslator marking;
    // The database is not refilled, so the "T:Manufacturer" camera found a moment ago is now
    // refused. The placeholder test thus depends on the translation in force at the time of the
    // call.
    QCoreApplication::installTranslator(&marking);
    for (const Case &c : translated)
        check(c);
    QCoreApplication::removeTranslator(&marking);
}

// Group names are compared in two ways. groupMatches accepts "canon" for a camera of group
// "Canon", but getLensesForCamera needs an exact match to start from, so that same camera gets no
// lens at all.
TEST(LensLookup, GroupsAreFoundExactlyAndFollowedLoosely)
{
    LensDB db;
    LensNode_tag exact = makeLens("canon", "EF 50mm", 1.0f, {});
    ASSERT_TRUE(db.insertLens(exact));
    const CameraNode_tag camera = makeCamera("Canon", "EOS", 1.6f, {"Canon"});
    EXPECT_TRUE(LensDB::groupMatches(&camera, "canon"));
    LensMap fitting;
    db.getLensesForCamera(fitting, camera, false);
    EXPECT_TRUE(fitting.empty());
    // A group that only matches loosely is taken when it follows one found exactly.
    LensNode_tag spaced = makeLens("canon ", "EF 85mm", 1.0f, {});
    ASSERT_TRUE(db.insertLens(spaced));
    // The map is still empty from the first query, so what it holds now comes from this call
    // alone.
    db.getLensesForCamera(fitting, makeCamera("Canon", "EOS", 1.6f, {"canon"}), false);
    EXPECT_EQ(lensNames(fitting), QStringList({"canon/EF 50mm", "canon /EF 85mm"}));
}

// Both lenses have the same name, and the result keeps at most one of them. With the filter, a
// camera of 1.5 first takes the lens of 1.0 and then replaces it by the one of 1.5, which is
// larger but not above its own.
TEST(LensLookup, MultiplierFilterAndTies)
{
    struct Case
    {
        const char *name;
        float cameraMultiplier;
        float first;  // multiplier of the lens in the camera's first group
        float second; // multiplier of the lens of the same name in its second group
        bool filter;
        const char *expected; // group of the lens kept, "" for none
    };
    const Case cases[] = {
        {"a lens fits a camera of its own multiplier", 1.6f, 1.6f, 9.0f, true, "first"},
        {"but not one of a smaller multiplier", 1.5f, 1.6f, 9.0f, true, ""},
        {"the larger multiplier not above the camera's wins", 1.5f, 1.0f, 1.5f, true, "second"},
        {"on equal multipliers the earlier group's stays", 1.5f, 1.0f, 1.0f, true, "first"},
        {"without the filter the later group's wins", 1.5f, 1.0f, 1.5f, false, "second"},
        {"without the filter a larger multiplier is no bar", 1.5f, 1.0f, 9.0f, false, "second"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh database for each case, since the lenses are called "Same" in all of them and
        // would otherwise pile up.
        LensDB db;
        LensNode_tag first = makeLens("first", "Same", c.first, {});
        LensNode_tag second = makeLens("second", "Same", c.second, {});
        ASSERT_TRUE(db.insertLens(first));
        ASSERT_TRUE(db.insertLens(second));
        LensMap fitting;
        db.getLensesForCamera(fitting, makeCamera("M", "C", c.cameraMultiplier, {"first", "second"}), c.filter);
        if (*c.expected == '\0') {
            EXPECT_TRUE(fitting.empty());
            continue;
        }
        ASSERT_EQ(fitting.size(), 1u);
        // Key and record are checked separately: when the second lens replaces the first, the map
        // key has to change along with the record.
        EXPECT_EQ(fitting.begin()->first, c.expected);
        EXPECT_EQ(fitting.begin()->second.group, c.expected);
    }
}

class LensLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_db.insertCamera(makeCamera("Canon SLR", "EOS 30D", 1.6f, {"canon", "genericSLR"})));
        ASSERT_TRUE(m_db.insertCamera(makeCamera("Canon SLR", "EOS 5D", 1.0f, {"canon"})));
        // G9 goes in before G10 and A10, so that a sorted model list can be told from one in order
        // of insertion.
        ASSERT_TRUE(m_db.insertCamera(makeCamera("Canon", "G9", 4.7f, {"canonG9"})));
        ASSERT_TRUE(m_db.insertCamera(makeCamera("Canon", "G10", 4.7f, {"canonG10"})));
        ASSERT_TRUE(m_db.insertCamera(makeCamera("Canon", "A10", 6.0f, {"canonA10"})));
        ASSERT_TRUE(m_db.insertCamera(makeCamera("Nikon SLR", "D70", 1.5f, {"nikon"})));
        // Each lens is copied into the loop variable because insertLens may change the record it
        // is given, and the elements of an initializer list are const.
        for (LensNode_tag lens : {makeLens("canon", "Zeta", 1.0f, {}), makeLens("canon", "alpha", 1.6f, {}),
                                  makeLens("genericSLR", "Beta", 1.0f, {}), makeLens("canon", "EF 50mm", 1.0f, {}),
                                  makeLens("canon", "Crop only", 1.6f, {})})
            EXPECT_TRUE(m_db.insertLens(lens));
    }

    LensDB m_db;
};

TEST_F(LensLists, LensNamesOfACamera)
{
    QStringList names{"stale"};
    // Capitals sort before small letters; the generic lenses come last.
    m_db.getLensesForCamera(names, MString("Canon SLR"), MString("EOS 30D"));
    EXPECT_EQ(names, QStringList({"Crop only", "EF 50mm", "Zeta", "alpha", "Beta"}));
    // The multiplier of 1.0 rules out "alpha" and "Crop only", both 1.6, and "Beta" is missing
    // because this camera does not list the group "genericSLR".
    m_db.getLensesForCamera(names, MString("Canon SLR"), MString("EOS 5D"));
    EXPECT_EQ(names, QStringList({"EF 50mm", "Zeta"}));
    // An empty or unknown model empties the list; the names of the previous camera must not
    // remain.
    for (const char *model : {"", "EOS 40D"}) {
        m_db.getLensesForCamera(names, MString("Canon SLR"), MString(model));
        EXPECT_TRUE(names.isEmpty()) << model;
    }
}

// A name is found whatever its letter case and outer blanks, but it must be complete: "EF 50" does
// not find "EF 50mm".
TEST_F(LensLists, OneLensByName)
{
    const std::unique_ptr<CameraNode_tag> camera = m_db.getCamera(MString("Canon SLR"), MString("EOS 30D"));
    ASSERT_NE(camera, nullptr);
    const std::unique_ptr<LensNode_tag> lens = m_db.getLens(camera.get(), MString("  ef 50MM "));
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->menuLens, "EF 50mm");
    // A copy: changing it changes nothing stored.
    lens->menuLens = "changed";
    EXPECT_NE(m_db.getLens(camera.get(), MString("EF 50mm")), nullptr);

    const std::unique_ptr<CameraNode_tag> fullFrame = m_db.getCamera(MString("Canon SLR"), MString("EOS 5D"));
    // The lens is in the camera's group, but its multiplier of 1.6 is above the camera's 1.0, so
    // the filter applies to a search by name as well.
    EXPECT_EQ(m_db.getLens(fullFrame.get(), MString("Crop only")), nullptr);
    EXPECT_EQ(m_db.getLens(camera.get(), MString("EF 50")), nullptr);
    EXPECT_EQ(m_db.getLens(nullptr, MString("EF 50mm")), nullptr);
}

TEST_F(LensLists, MakersAndModels)
{
    QStringList list{"stale"};
    // Six cameras give three makes: a make with several models is listed once.
    m_db.getMakers(list);
    EXPECT_EQ(list, QStringList({"Canon", "Canon SLR", "Nikon SLR"}));
    // The make matches loosely; the models of "Canon SLR" are another make's.
    m_db.getModels(list, MString(" canon "));
    // The order is that of text, not of numbers: "G10" comes before "G9" because "1" sorts before
    // "9".
    EXPECT_EQ(list, QStringList({"A10", "G10", "G9"}));
    m_db.getModels(list, MString("Pentax"));
    EXPECT_TRUE(list.isEmpty());
}

class LensIdLookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString folder = lumoratest::profileFolder(m_dir);
        lumoratest::writeLensIdTable(folder, "canon", "12|EF 50mm f/1.8 or Sigma 50mm\n12.1|Tamron 50mm or not\n12.3|Other 50mm\n");
        lumoratest::writeLensIdTable(folder, "minolta", "7|AF 50mm or 28mm\n7.1|AF 28mm\n");
        // Each table carries its maker's name in the lens text, so the name returned tells which
        // table was read.
        for (const char *maker : {"nikon", "pentax", "olympus", "panasonic", "sonyemount"})
            lumoratest::writeLensIdTable(folder, maker, QByteArray("12|") + maker + " 12 or 13\n");
        m_db.LoadLensIDMap(MString(folder));
    }

    QTemporaryDir m_dir;
    LensDB m_db;
};

// For " 12 " the blanks are dropped, entry 12 is cut to "EF 50mm f/1.8", and 12.1 is added uncut;
// the search ends at the missing 12.2. Asked for directly, 12.1 is itself the first name and is
// cut to "Tamron 50mm".
TEST_F(LensIdLookup, CanonIdsWithContinuations)
{
    const CameraNode_tag camera = makeCamera("Canon SLR", "EOS 30D", 1.6f, {"canonSLR"});
    struct Case
    {
        const char *id;
        bool found;
        QStringList names;
    };
    const Case cases[] = {
        // Only the first name is cut at " or "; 12.3 is never reached without 12.2.
        {" 12 ", true, {"EF 50mm f/1.8", "Tamron 50mm or not"}},
        {"12.1", true, {"Tamron 50mm"}},
        {"13", false, {}},
        {"", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        QStringList names{"stale"};
        EXPECT_EQ(m_db.LensLookUp(MString(c.id), &camera, names), c.found);
        EXPECT_EQ(names, c.names);
    }
    QStringList names{"stale"};
    EXPECT_FALSE(m_db.LensLookUp(MString("12"), nullptr, names));
    EXPECT_TRUE(names.isEmpty());
}

// The camera's first group selects the table, and for "micro43" the make decides between Olympus
// and Panasonic. Every camera here also lists "canon", whose table does hold a 12, yet the Leica
// finds nothing: the second group is not tried. The names come back whole, without a cut at " or
// ".
TEST_F(LensIdLookup, TheTableOfTheCamerasMaker)
{
    struct Case
    {
        const char *make;
        const char *firstGroup;
        bool found;
        QStringList names;
    };
    const Case cases[] = {
        {"Nikon SLR", "nikonSLR", true, {"nikon 12 or 13"}},
        {"Pentax SLR", "pentax", true, {"pentax 12 or 13"}},
        {"Konica Minolta SLR", "minolta", false, {}}, // its table has no 12
        {"Olympus SLR", "olympusSLR", true, {"olympus 12 or 13"}},
        {"Olympus Micro 4/3", "micro43", true, {"olympus 12 or 13"}},
        {"Panasonic Micro 4/3", "micro43", true, {"panasonic 12 or 13"}},
        {"Panasonic", "panasonicFZ", true, {"panasonic 12 or 13"}},
        {"Sony", "sonyemount", true, {"sonyemount 12 or 13"}},
        {"Leica", "micro43", false, {}},
        {"Nikon SLR", "Nikon", false, {}}, // the group test is case-sensitive
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.make) + " / " + c.firstGroup);
        const CameraNode_tag camera = makeCamera(c.make, "M", 1.0f, {c.firstGroup, "canon"});
        QStringList names{"stale"};
        EXPECT_EQ(m_db.LensLookUp(MString("12"), &camera, names), c.found);
        EXPECT_EQ(names, c.names);
    }
    QStringList names;
    // Minolta follows the Canon pattern: entry 7 is cut at " or " and its continuation 7.1 is
    // added.
    EXPECT_TRUE(m_db.LensMinoltaMapLookUp(MString("7"), names));
    EXPECT_EQ(names, QStringList({"AF 50mm", "AF 28mm"}));
}

} // namespace
