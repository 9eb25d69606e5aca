#include "LensDB.h"
#include "LensTestSupport.h"

#include "GlobalsTestSupport.h"
#include "MessageCapture.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <vector>

#include <gtest/gtest.h>

using lumoratest::calibrationRow;
using lumoratest::lensFixtureFolder;
using lumoratest::makeLens;
using lumoratest::MessageCapture;

namespace {

const LensNode_tag *storedLens(const LensDB &db, const char *name)
{
    for (const auto &[group, lens] : db.lensEntries())
        if (lens.menuLens == name)
            return &lens;
    return nullptr;
}

struct Row
{
    float focal, a, b, c;
};

class LensDBLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MessageCapture log;
        m_result = m_db.LoadLensProfiles(MString(lensFixtureFolder()));
        m_log = log.lines();
    }

    LensDB m_db;
    int m_result = -2;
    QStringList m_log;
};

TEST_F(LensDBLoad, LensQuirksOfTheFormat)
{
    EXPECT_EQ(m_result, 0);
    struct Case
    {
        const char *name;
        float multiplier;
        float aperture;
        qint32 converterDetected;
        bool calibrated;
        std::vector<Row> rows;
        float minFocal, maxFocal;
    };
    const Case cases[] = {
        // Key words in any letter case, blanks around them.
        {"Capitals", 1.6f, 2.8f, 0, true, {{20, 0.01f, 0.02f, 0.03f}}, 20, 20},
        // Numbers that do not read take their defaults; in a row only the unreadable one is 0.
        {"Not numbers", 1.0f, 0.0f, 0, true, {{24, 0, 0.02f, 0.03f}}, 24, 24},
        // A multiplier of 0 or below would divide to infinite coefficients: the default.
        {"Zero multiplier", 1.0f, 0.0f, 0, true, {{20, 0.01f, 0.02f, 0.03f}}, 20, 20},
        {"Negative multiplier", 1.0f, 0.0f, 0, true, {{20, 0.01f, 0.02f, 0.03f}}, 20, 20},
        {"Three numbers", 1.0f, 0.0f, 0, true, {{35, 0.01f, 0.02f, 0}}, 35, 35},
        // The converter factor scales the focal lengths once; a detected converter leaves them.
        {"Converter", 1.0f, 0.0f, 1, true, {{140, 0.01f, 0.02f, 0.03f}, {400, 0.04f, 0.05f, 0.06f}}, 140, 400},
        {"Converter detected", 1.0f, 0.0f, 1, true, {{70, 0.01f, 0.02f, 0.03f}, {200, 0.04f, 0.05f, 0.06f}}, 70, 200},
        {"Octal detected", 1.0f, 0.0f, 8, true, {{70, 0.01f, 0.02f, 0.03f}}, 70, 70},
        // A colon inside the name stays; the outer blanks go.
        {"Zoom: 70-200 f/4", 1.0f, 0.0f, 0, true, {}, 1000000.0f, 0.0f},
        // Inside a block a comment is no comment: it joins the name, or is a line of no key.
        {"Commented # inside a block this is no comment", 1.0f, 0.0f, 0, false, {{50, 0.001f, 0.002f, 0.003f}}, 50, 50},
        // Rows are stored in ascending focal order.
        {"Unordered", 1.0f, 0.0f, 0, true, {{18, 0.01f, 0.01f, 0.01f}, {35, 0.02f, 0.02f, 0.02f}, {55, 0.03f, 0.03f, 0.03f}}, 18, 55},
        // A block without "end" runs on into the next one, whose "begin" line is no key.
        {"Runs on", 1.0f, 0.0f, 0, true, {{28, 0.01f, 0.01f, 0.01f}, {40, 0.02f, 0.02f, 0.02f}}, 28, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LensNode_tag *lens = storedLens(m_db, c.name);
        ASSERT_NE(lens, nullptr);
        EXPECT_EQ(lens->group, "canon");
        EXPECT_FLOAT_EQ(lens->multiplier, c.multiplier);
        EXPECT_FLOAT_EQ(lens->aperture, c.aperture);
        EXPECT_EQ(lens->converterDetected, c.converterDetected);
        EXPECT_EQ(lens->calibrated, c.calibrated);
        EXPECT_FLOAT_EQ(lens->minFocal, c.minFocal);
        EXPECT_FLOAT_EQ(lens->maxFocal, c.maxFocal);
        ASSERT_EQ(lens->calAbc.size(), qsizetype(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_FLOAT_EQ(lens->calAbc[i].focal, c.rows[i].focal);
            EXPECT_FLOAT_EQ(lens->calAbc[i].a, c.rows[i].a);
            EXPECT_FLOAT_EQ(lens->calAbc[i].b, c.rows[i].b);
            EXPECT_FLOAT_EQ(lens->calAbc[i].c, c.rows[i].c);
        }
    }
    // Refused, commented out, or in a block the file ended.
    for (const char *absent : {"Without group", "Skipped", "Outside", "First half", "Unended"}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(storedLens(m_db, absent), nullptr);
    }
    EXPECT_EQ(m_log.count(QStringLiteral("LensDB - inserting lens failed")), 2);
}

TEST_F(LensDBLoad, ALongLineArrivesAsTwoLines)
{
    // 300 characters: the first 254 bytes end the name, the remaining 46 are a row of their own.
    const LensNode_tag *lens = nullptr;
    for (const auto &[group, entry] : m_db.lensEntries())
        if (entry.menuLens.startsWith("Long"))
            lens = &entry;
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->menuLens, "Long" + QByteArray(254 - 15, 'x'));
    ASSERT_EQ(lens->calAbc.size(), 1);
    EXPECT_FLOAT_EQ(lens->calAbc[0].focal, 24.0f);
    EXPECT_FLOAT_EQ(lens->calAbc[0].c, 0.3f);
}

TEST_F(LensDBLoad, CamerasAndTheFilesOfTheIndex)
{
    struct Case
    {
        const char *key;
        float multiplier;
        QList<QByteArray> groups;
    };
    const Case cases[] = {
        // The first of two cameras with one key stays.
        {"Canon SLREOS 30D", 1.6f, {"canon", "genericSLR"}},
        // A multiplier runs to the end of the line, so a comment after it makes it no number.
        {"Nikon SLRD70", 1.0f, {"nikon"}},
        {"Nikon SLRD80", 1.0f, {"nikon"}},
        // A multiplier of 0 or below takes the default.
        {"Nikon SLRD90", 1.0f, {"nikon"}},
        {"Nikon SLRD100", 1.0f, {"nikon"}},
    };
    const LensDB::CameraMap &cameras = m_db.cameraEntries();
    EXPECT_EQ(cameras.size(), std::size(cases));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const auto found = cameras.find(c.key);
        ASSERT_NE(found, cameras.end());
        EXPECT_FLOAT_EQ(found->second.multiplier, c.multiplier);
        EXPECT_EQ(found->second.groups, c.groups);
    }
    const QString folder = lensFixtureFolder();
    for (const QString &line : {QStringLiteral("LensDB  inserting camera Canon SLR EOS 30D failed"),
                                QStringLiteral("LensDB  inserting camera Skipped Camera failed"),
                                QStringLiteral("LensDB  inserting camera Without Group failed"),
                                QStringLiteral("LensDB : Problems opening file %1missing.txt").arg(folder)}) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(m_log.count(line), 1);
    }
    // Nothing is said of the "file" line without its colon, nor of the blocks the files ended.
    EXPECT_FALSE(m_log.join(u'\n').contains(QStringLiteral("ignored.txt")));
    EXPECT_FALSE(m_log.join(u'\n').contains(QStringLiteral("Unended")));
}

TEST_F(LensDBLoad, LensIdTable)
{
    const LensDB::LensIdMap expected = {
        {"12", "EF 50mm f/1.8 or Sigma 50mm"}, // the first name of a repeated id stays
        {"12.1", "Tamron 50mm"},
        {"12.3", "Other 50mm"},
        {"13", "A|B|C"},       // further bars belong to the name
        {"14", "Carriage"},    // a table saved with CR LF loses the carriage return
    };
    EXPECT_EQ(m_db.lensIdMap(LensDB::Canon), expected);
    EXPECT_EQ(m_log.count(QStringLiteral("duplicate canon lens table id 12")), 1);
    for (int table = LensDB::Nikon; table < LensDB::kLensIdTableCount; ++table)
        EXPECT_TRUE(m_db.lensIdMap(LensDB::LensIdTable(table)).empty()) << table;
}

TEST(LensDBLoadWithoutIndex, LoadsNothingButTheCameraNames)
{
    // A folder with a lens-ID table but no "profile.txt": not even the table is read.
    QTemporaryDir dir;
    const QString folder = lumoratest::profileFolder(dir);
    lumoratest::writeLensIdTable(folder, "nikon", "1|AF 50mm\n");
    LensDB db;
    MessageCapture log;
    EXPECT_EQ(db.LoadLensProfiles(MString(folder)), -1);
    EXPECT_TRUE(log.hasLine(QStringLiteral("LensDB - Problems opening %1profile.txt").arg(folder)));
    EXPECT_TRUE(db.cameraEntries().empty());
    EXPECT_TRUE(db.lensEntries().empty());
    for (int table = 0; table < LensDB::kLensIdTableCount; ++table)
        EXPECT_TRUE(db.lensIdMap(LensDB::LensIdTable(table)).empty()) << table;
    EXPECT_EQ(db.exifNames().size(), 525u);
}

TEST(LensDBInsert, TheConverterFactorIsAppliedOnce)
{
    LensDB db;
    LensNode_tag lens = makeLens("g", "Zoom", 1.0f, {calibrationRow(70, 0, 0, 0), calibrationRow(200, 0, 0, 0)});
    lens.converterFactor = 2.0f;
    ASSERT_TRUE(db.insertLens(lens));
    // The caller's record carries the scaled rows and the mark, so storing it again scales nothing.
    EXPECT_EQ(lens.converterDetected, 1);
    EXPECT_FLOAT_EQ(lens.minFocal, 140.0f);
    ASSERT_TRUE(db.insertLens(lens));
    ASSERT_EQ(db.lensEntries().size(), 2u);
    for (const auto &[group, stored] : db.lensEntries()) {
        EXPECT_FLOAT_EQ(stored.calAbc[0].focal, 140.0f);
        EXPECT_FLOAT_EQ(stored.calAbc[1].focal, 400.0f);
        EXPECT_FLOAT_EQ(stored.maxFocal, 400.0f);
    }
}

TEST(LensDBInsert, ALensIdTableIsReadAfresh)
{
    QTemporaryDir dir;
    const QString folder = lumoratest::profileFolder(dir);
    lumoratest::writeLensIdTable(folder, "pentax", "3|FA 50mm\n4|FA 35mm\n");
    LensDB db;
    EXPECT_TRUE(db.LoadLensIDMap(MString(folder)));
    lumoratest::writeLensIdTable(folder, "pentax", "5|DA 40mm\n");
    EXPECT_TRUE(db.LoadLensIDMap(MString(folder)));
    EXPECT_EQ(db.lensIdMap(LensDB::Pentax), (LensDB::LensIdMap{{"5", "DA 40mm"}}));
}

TEST(LensDBForGlobals, LoadedFromTheSystemHomeOrDiscarded)
{
    for (const bool withIndex : {true, false}) {
        SCOPED_TRACE(withIndex);
        QTemporaryDir dir;
        lumoratest::ScopedGlobals globalsObject(dir.filePath(QStringLiteral("settings.ini")));
        const QString systemHome = dir.filePath(QStringLiteral("system"));
        if (withIndex)
            lumoratest::writeBytes(systemHome + QStringLiteral("/Profiles/LensProfiles/profile.txt"), "file: none.txt\n");
        else
            QDir().mkpath(systemHome);
        globalsObject->setFolders(MString(dir.filePath(QStringLiteral("user"))), MString(systemHome));

        LensDB *db = LensDB::createForGlobals(*globalsObject);
        EXPECT_EQ(globalsObject->lensDB(), db);
        EXPECT_EQ(db != nullptr, withIndex);
    }
}

} // namespace
