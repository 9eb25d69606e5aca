/*
 * Builds old-layout Master tables in a scratch database, runs single upgrade steps of MasterTable
 * on them, and compares the rows, the schema and the logged lines with what is expected. The rows
 * go in as SQL text through cli, the step runs over the fixture's own connection, and cli then
 * reads the outcome back, so the results are not judged through the table class under test. A
 * MessageCapture has to exist before the step runs for its log lines to be seen. Step 2 is tested
 * with camera-properties packets, step 13 with stored sizes, and step 10 by the index it makes.
 */
#include "CatalogTestSupport.h"
#include "MessageCapture.h"
#include "XmpTestSupport.h"

#include "CatalogTables.h"
#include "MSqlQuery.h"
#include "MasterTable.h"

#include <gtest/gtest.h>

using lumoratest::cli;
using lumoratest::cliLines;

namespace {

// The Master table before step 2, with its camera-properties column.
const QString kOldMaster = QStringLiteral(
    "CREATE TABLE Master (id INTEGER PRIMARY KEY, exifID INTEGER, thumbID INTEGER, iptcID INTEGER, previewID INTEGER, "
    "fileWidth INTEGER, fileHeight INTEGER, camera TEXT, cameraProperties TEXT, masterVersionHID INTEGER, "
    "reference INT, dirty INTEGER, date TEXT, remove INTEGER);");

// A camera-properties packet with the properties given (a null text leaves one out).
QString packet(const char *clip, const QString &model)
{
    QString attributes;
    // A null clip leaves the attribute out altogether, which is a different case from a rectangle
    // that is present but unreadable.
    if (clip)
        attributes += QStringLiteral(" cprops:rawClipRect=\"%1\"").arg(QLatin1String(clip));
    // Tests for null, not empty: QString() drops the attribute, while an empty non-null text would
    // still write one with an empty value.
    if (!model.isNull())
        attributes += QStringLiteral(" cprops:MakeAndModelString=\"%1\"").arg(model);
    // The attributes land inside the rdf:Description tag, right after a closing quote, so each one
    // above starts with its own space.
    return QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                          "xmlns:cprops=\"http://ns.lumora-pro.org/PrivateCameraProperties/1.0/\"%1/></rdf:RDF>"
                          "</x:xmpmeta>")
        .arg(attributes);
}

// Makes an SQL string literal, doubling single quotes: it's becomes 'it''s'. The copy is needed
// because replace() changes the string in place. A null text comes out as '', so such a row holds
// an empty string and not NULL.
QString sqlText(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// An old row: id, camera, properties, stored width and height, remove.
QString oldRow(int id, const char *camera, const QString &properties, int width, int height, int remove = 0)
{
    // The values go in by position and must follow kOldMaster's column order. The fixed ones
    // mostly differ from each other, so swapped id columns would show after the copy. %5 has no
    // quotes here because sqlText already adds them. The last arg() fills the lowest marker left,
    // so a properties text containing a percent sign and a digit would take the remove value.
    return QStringLiteral("INSERT INTO Master VALUES (%1, 7, 8, 9, 10, %2, %3, '%4', %5, 4321, 1, 0, 'd', %6);")
        .arg(id)
        .arg(width)
        .arg(height)
        .arg(QLatin1String(camera), sqlText(properties))
        .arg(remove);
}

// Holds a fresh scratch database per test, on which the steps run one at a time.
class MasterTableUpgradeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LUMORA_REQUIRE_SQLITE3();
        xmptest::ensureToolkit();
        ASSERT_TRUE(m_old.isOpen());
    }
    // Runs one step and returns its answer. The 5 is the database number that appears in the log
    // lines as "DB 5". The query lives only for this call, so it is gone before cli next reads the
    // file.
    bool upgrade(unsigned step)
    {
        MSqlQuery query(m_old.connection(), true);
        return m_masters.upgrade(step, 5, query);
    }
    // Gives the size as one text such as 3000x2000. In SQL a NULL on either side makes the whole
    // text NULL, so a lost width or height cannot pass for a number.
    QString size(int id) const
    {
        return cli(m_old.file(), QStringLiteral("SELECT fileWidth || 'x' || fileHeight FROM Master WHERE id = %1;").arg(id));
    }

    lumoratest::ScratchDatabase m_old;
    // The table object is the shared one from CatalogTables; the scratch database reaches it only
    // through the query passed to upgrade().
    MasterTable &m_masters = *CatalogTables::instance().masterTable();
};

} // namespace

// Step 2: the Canon readers' rows take their size from the model name alone, every name of the
// table (an unknown one 0 by 0, logged); the other rows from their raw clip rectangle, or keep
// theirs without one. Every row is copied, removed ones too, every other column as it was.
TEST_F(MasterTableUpgradeTest, SizesFromCameraProperties)
{
    struct Canon {
        const char *model;
        int width;
        int height;
    };
    const Canon canons[] = {
        {"canon_canon_eos_10d", 3072, 2048},           {"canon_canon_eos_digital_rebel", 3072, 2048},
        {"canon_canon_eos_300d_digital", 3072, 2048},  {"canon_canon_eos_kiss_digital", 3072, 2048},
        {"canon_canon_eos_20d", 3504, 2336},           {"canon_canon_eos_30d", 3504, 2336},
        {"canon_canon_eos_1d_mark_ii", 3504, 2336},    {"canon_canon_eos_1d_mark_ii_n", 3504, 2336},
        {"canon_canon_eos_40d", 3888, 2592},           {"canon_canon_eos_digital_rebel_xti", 3888, 2592},
        {"canon_canon_eos_1d_mark_iii", 3888, 2592},   {"canon_canon_eos_400d_digital", 3888, 2592},
        {"canon_canon_eos_kiss_digital_x", 3888, 2592}, {"canon_eos_kiss_digital_x", 3888, 2592},
        {"canon_canon_eos_50d", 4752, 3168},           {"canon_canon_eos_5d", 4368, 2912},
        {"canon_canon_eos_5d_mark_ii", 5616, 3744},    {"canon_canon_eos_digital_rebel_xsi", 4272, 2848},
        {"canon_canon_eos_450d_digital", 4272, 2848},  {"canon_canon_eos_450d", 4272, 2848},
        {"canon_canon_eos_kiss_digital_xsi", 4272, 2848}, {"canon_canon_eos_kiss_x2", 4272, 2848},
        {"canon_eos_kiss_digital_xsi", 4272, 2848},    {"canon_canon_eos_digital_rebel_xt", 3456, 2304},
        {"canon_canon_eos_350d_digital", 3456, 2304},  {"canon_canon_eos_kiss_digital_n", 3456, 2304},
        {"canon_canon_eos_350d", 3456, 2304},          {"canon_canon_eos_1d", 2488, 1654},
        {"canon_canon_eos_1ds", 4074, 2710},           {"canon_canon_eos_1ds_mark_ii", 4992, 3328},
        {"canon_canon_eos_1ds_mark_iii", 5616, 3744},
    };
    // Guards the table against a lost or added entry; the total row count checked further down
    // depends on it.
    ASSERT_EQ(std::size(canons), 31u);
    QString sql = kOldMaster;
    int id = 1025;
    // Ids run from 1025 to 1055, odd ones as CanonCR2 and even ones as CanonCRW, so both readers
    // are covered. The clip size of 1x1 and the stored 5x5 match no expected size, so a right
    // answer can only come from the model name.
    for (const Canon &canon : canons) {
        // Stored in the camera's own spelling; the table's names are lower case.
        sql += oldRow(id, id % 2 ? "CanonCR2" : "CanonCRW", packet("0 0 1 1", QString::fromLatin1(canon.model).toUpper()),
                      5, 5);
        ++id;
    }
    // An unknown Canon model with a usable rectangle: expecting 0x0 shows that Canon rows do not
    // fall back on the clip.
    sql += oldRow(2000, "CanonCR2", packet("0 0 3000 2000", QStringLiteral("Canon_Canon_EOS_7D")), 5, 5);
    sql += oldRow(2001, "GenericTiff", packet("0 0 3000 2000", QString()), 5, 5);
    sql += oldRow(2002, "ARWReader", QString(), 1234, 567);
    // The offsets 10 and 20 tell two readings apart: the last two numbers are taken as width and
    // height, giving 640x480, and not as a far corner, which would give 630x460. This row is also
    // the removed one.
    sql += oldRow(2003, "PefReader", packet("10 20 640 480", QStringLiteral("Pentax")), 5, 5, 1);
    // Only the width is unreadable; it counts as 0 and the height is still taken, giving 0x2000.
    sql += oldRow(2004, "GenericJpeg", packet("0 0 x 2000", QString()), 5, 5);
    sql += oldRow(2005, "GenericJpeg", packet(nullptr, QStringLiteral("Nikon")), 800, 600);
    // A Canon row without properties has no model name, so it ends at 0x0, where the ARWReader row
    // without properties keeps its size.
    sql += oldRow(2006, "CanonCR2", QString(), 5, 5);
    cli(m_old.file(), sql);

    lumoratest::MessageCapture capture;
    ASSERT_TRUE(upgrade(2));
    EXPECT_TRUE(capture.hasLine(QStringLiteral("upgrade Master on DB 5 to version 2 was true")));
    // Restarts the ids so that this loop meets the rows in the order they were inserted.
    id = 1025;
    for (const Canon &canon : canons) {
        SCOPED_TRACE(canon.model);
        EXPECT_EQ(size(id++), QStringLiteral("%1x%2").arg(canon.width).arg(canon.height));
    }
    struct Other {
        int id;
        const char *size;
    };
    for (const Other &other : {Other{2000, "0x0"}, Other{2001, "3000x2000"}, Other{2002, "1234x567"},
                               Other{2003, "640x480"}, Other{2004, "0x2000"}, Other{2005, "800x600"}, Other{2006, "0x0"}}) {
        SCOPED_TRACE(other.id);
        EXPECT_EQ(size(other.id), other.size);
    }
    EXPECT_TRUE(capture.hasLine(QStringLiteral("failed to find Canon file: canon_canon_eos_7d")));
    // The empty name after the colon comes from row 2006.
    EXPECT_TRUE(capture.hasLine(QStringLiteral("failed to find Canon file: ")));
    EXPECT_TRUE(capture.hasLine(QStringLiteral("NEWSIZE canon_canon_eos_5d 4368 2912")));

    // 31 rows from the model table and the 7 single ones, ids 2000 to 2006.
    EXPECT_EQ(cli(m_old.file(), QStringLiteral("SELECT count(*) FROM Master;")), "38");
    EXPECT_EQ(cli(m_old.file(), QStringLiteral("SELECT id || '|' || exifID || '|' || thumbID || '|' || iptcID || '|' || "
                                               "previewID || '|' || camera || '|' || masterVersionHID || '|' || "
                                               "reference || '|' || dirty || '|' || date || '|' || remove FROM Master "
                                               "WHERE id = 2003;")),
              "2003|7|8|9|10|PefReader|4321|1|0|d|1");
    // The same columns in the same order as before, less cameraProperties.
    EXPECT_EQ(cliLines(m_old.file(), QStringLiteral("SELECT name FROM pragma_table_info('Master') ORDER BY cid;")),
              QStringList({"id", "exifID", "thumbID", "iptcID", "previewID", "fileWidth", "fileHeight", "camera",
                           "masterVersionHID", "reference", "dirty", "date", "remove"}));
    EXPECT_EQ(cli(m_old.file(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Master_old';")), "0");
}

// A packet that does not parse is logged and fails the step (and so the whole upgrade); the row
// goes on as one without properties.
TEST_F(MasterTableUpgradeTest, APacketThatDoesNotParseFailsTheStep)
{
    // The broken row comes first, so the right size on the second shows that the copy carries on
    // after the error.
    cli(m_old.file(), kOldMaster + oldRow(1025, "CanonCR2", QStringLiteral("<x:xmpmeta"), 5, 5)
                          + oldRow(1026, "GenericTiff", packet("0 0 300 200", QString()), 5, 5));
    lumoratest::MessageCapture capture;
    EXPECT_FALSE(upgrade(2));
    EXPECT_TRUE(capture.contains(QStringLiteral("MasterTable::upgrade:  XMP Error: ")));
    EXPECT_TRUE(capture.hasLine(QStringLiteral("upgrade Master on DB 5 to version 2 was false")));
    // Without a readable packet the Canon row has no model name, hence 0x0 and not its stored 5x5.
    EXPECT_EQ(size(1025), "0x0");
    EXPECT_EQ(size(1026), "300x200");
}

// Step 13 corrects the sizes of two readers, each case of the table, on live rows of that reader
// only; step 10 makes the remove index; the other steps do nothing.
TEST_F(MasterTableUpgradeTest, ReaderSizeCorrectionsAndIndex)
{
    struct Fix {
        const char *camera;
        const char *column;
        int stored;
        int corrected;
    };
    // Not every correction shrinks the size: 4552 goes up to 4672 and 3034 to 3104.
    const Fix fixes[] = {
        {"ARWReader", "fileHeight", 2600, 2592}, {"ARWReader", "fileHeight", 3064, 3056},
        {"ARWReader", "fileHeight", 4040, 4032}, {"ARWReader", "fileWidth", 4280, 4272},
        {"ARWReader", "fileWidth", 6072, 6048},  {"PefReader", "fileWidth", 3024, 3008},
        {"PefReader", "fileHeight", 2016, 2008}, {"PefReader", "fileWidth", 3888, 3872},
        {"PefReader", "fileWidth", 4552, 4672},  {"PefReader", "fileWidth", 4680, 4672},
        {"PefReader", "fileWidth", 4692, 4672},  {"PefReader", "fileHeight", 3034, 3104},
        {"PefReader", "fileHeight", 3120, 3104}, {"PefReader", "fileHeight", 3128, 3104},
    };
    // A cut-down Master with just the columns these steps are tested on.
    QString sql = QStringLiteral("CREATE TABLE Master (id INTEGER PRIMARY KEY, fileWidth INTEGER, fileHeight INTEGER, "
                                 "camera TEXT, remove INTEGER);");
    // Per case three rows: live of the reader, removed, and live of the other reader.
    int id = 1;
    // The case at index k takes ids 3k+1 to 3k+3, so the 14 cases fill ids 1 to 42.
    for (const Fix &fix : fixes) {
        const bool width = QLatin1String(fix.column) == QLatin1String("fileWidth");
        const char *other = QLatin1String(fix.camera) == QLatin1String("ARWReader") ? "PefReader" : "ARWReader";
        for (const auto &[camera, remove] : {std::pair{fix.camera, 0}, std::pair{fix.camera, 1}, std::pair{other, 0}}) {
            // The side not under test is 1, a value no case corrects, so a change to the wrong
            // column would show.
            sql += QStringLiteral("INSERT INTO Master VALUES (%1, %2, %3, '%4', %5);")
                       .arg(id++)
                       .arg(width ? fix.stored : 1)
                       .arg(width ? 1 : fix.stored)
                       .arg(QLatin1String(camera))
                       .arg(remove);
        }
    }
    cli(m_old.file(), sql);
    lumoratest::MessageCapture capture;
    ASSERT_TRUE(upgrade(13));
    EXPECT_TRUE(capture.hasLine(QStringLiteral("upgrade Master on DB 5 to version 13 was true")));
    id = 1;
    for (const Fix &fix : fixes) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(fix.camera, fix.column).arg(fix.stored).toStdString());
        const bool width = QLatin1String(fix.column) == QLatin1String("fileWidth");
        const auto expected = [width](int value) {
            return width ? QStringLiteral("%1x1").arg(value) : QStringLiteral("1x%1").arg(value);
        };
        // These three reads must keep the insertion order above, since only the running id ties a
        // row to its case.
        EXPECT_EQ(size(id++), expected(fix.corrected));
        EXPECT_EQ(size(id++), expected(fix.stored)) << "removed";
        EXPECT_EQ(size(id++), expected(fix.stored)) << "another reader";
    }

    ASSERT_TRUE(upgrade(10));
    EXPECT_EQ(cli(m_old.file(), QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE name = 'MASTERTABLE_Remove_Idx';")),
              "Master");
    // Taken after step 10, so the dump includes the new index and any later change to schema or
    // rows would show.
    const QString before = cli(m_old.file(), QStringLiteral(".dump"));
    // A step with no work for this table must still answer true, because a false fails the whole
    // upgrade.
    for (unsigned step : {1u, 3u, 6u, 11u, 14u, 20u})
        EXPECT_TRUE(upgrade(step));
    EXPECT_EQ(cli(m_old.file(), QStringLiteral(".dump")), before);
}
