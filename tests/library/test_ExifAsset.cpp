// The metadata fields of an image master: read from the file once, kept in the catalog, filed
// for the metadata browser.

#include "MasterTestSupport.h"

#include "BrowseTableItem.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CatalogTables.h"
#include "ExifAsset.h"
#include "ExifList.h"
#include "MetaVersionList.h"
#include "VersionTable.h"
#include "VersionTableItem.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QJsonArray>

using librarytest::MasterTest;

namespace {

class ExifAssetTest : public MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LUMORA_REQUIRE_TEST_IMAGES();
        if (!lumoratest::haveTool(QStringLiteral("exiftool")))
            GTEST_SKIP() << "exiftool not installed";
        copyInto(librarytest::corpusJpeg(), m_name);
        m_master = masterOf(m_name);
        ASSERT_FALSE(m_master.isNull());
        ASSERT_EQ(waitFor(m_master), 0);
    }
    // A fresh EXIF asset of the master, loaded: the master lets go of the one before.
    AssetPtr<ExifAsset> loadExif(int expectedError = 0)
    {
        // Notices of earlier completions hold their assets until the GUI thread's loop runs
        // them; this thread has no loop, so they are delivered here before the purge.
        QCoreApplication::sendPostedEvents();
        m_master->purge();
        AssetPtr<ExifAsset> exif = m_master->exifAsset();
        EXPECT_EQ(waitFor(exif), expectedError);
        return exif;
    }
    // What exiftool reads of the file's EXIF directories, numerically (a maker note may say
    // otherwise: this file's Canon note has another metering mode).
    QJsonObject exiftool(const QString &file)
    {
        const QByteArray json = lumoratest::runTool(
            QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-EXIF:all"), QStringLiteral("-File:BitsPerSample"),
                                                    QStringLiteral("-File:ImageWidth"), QStringLiteral("-File:ImageHeight"), file});
        return QJsonDocument::fromJson(json).array().at(0).toObject();
    }
    QString cli(const QString &sql) { return lumoratest::cli(m_catalog.file("base"), sql); }

    const QString m_name = QStringLiteral("IMG_7946.JPG");
    AssetPtr<ImageMasterAsset> m_master;
};

} // namespace

// The first load reads the file, stores the list as an Exif row named by the Master row, and
// turns the reader as the list says; the fields agree with exiftool.
TEST_F(ExifAssetTest, FirstLoadStoresTheFieldsExiftoolReads)
{
    ASSERT_FALSE(m_master->getExifID().isValid());
    const AssetPtr<ExifAsset> exif = loadExif();
    ASSERT_TRUE(exif->valid());
    EXPECT_EQ(exif->caption(), QStringLiteral("Exif"));
    const DbID stored = m_master->getExifID();
    ASSERT_TRUE(stored.isValid());
    EXPECT_EQ(cli(QStringLiteral("SELECT exifID FROM Master WHERE id = %1").arg(m_master->getID().id())),
              QString::number(stored.id()));

    const QJsonObject expected = exiftool(pathOf(m_name));
    const ExifList &list = *exif->exifList();
    bool found = false;
    EXPECT_EQ(list.getString(0, 0, found).qstring(), expected.value(QLatin1String("Make")).toString());
    EXPECT_EQ(list.getString(1, 0, found).qstring(), expected.value(QLatin1String("Model")).toString());
    EXPECT_EQ(list.getInt(48, 0, found), expected.value(QLatin1String("ISO")).toInt());
    EXPECT_NEAR(list.getDouble(17, 0, found), expected.value(QLatin1String("FNumber")).toDouble(), 1e-6);
    EXPECT_EQ(list.getInt(QStringLiteral("TIFFTAG_ORIENTATION")), expected.value(QLatin1String("Orientation")).toInt());
    CameraReader *reader = m_master->cameraReaderAsset()->cameraReader();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->orientation(), 6);
    EXPECT_EQ(list.getInt(134, 0, found), reader->bitDepth());

    // The set-up reader's size and name go into the Master row.
    m_master->updateProperties();
    EXPECT_EQ(cli(QStringLiteral("SELECT fileWidth, fileHeight, camera FROM Master WHERE id = %1").arg(m_master->getID().id())),
              QStringLiteral("%1|%2|%3")
                  .arg(expected.value(QLatin1String("ImageWidth")).toInt())
                  .arg(expected.value(QLatin1String("ImageHeight")).toInt())
                  .arg(reader->qualName().qstring()));
}

// A second load reads the row only: a file whose metadata changed meanwhile does not show
// through. A row that no longer decodes, an empty one and one marked removed are replaced by one
// read from the file.
TEST_F(ExifAssetTest, LaterLoadsReadTheRowAndReplaceABrokenOne)
{
    const DbID first = (loadExif(), m_master->getExifID());
    ASSERT_TRUE(first.isValid());
    lumoratest::runTool(QStringLiteral("exiftool"),
                        {QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Elsewhere"), pathOf(m_name)});
    {
        const AssetPtr<ExifAsset> exif = loadExif();
        bool found = false;
        EXPECT_EQ(exif->exifList()->getString(0, 0, found).qstring(), QStringLiteral("Canon"));
        EXPECT_EQ(m_master->getExifID(), first);
    }
    // Each: how the row is spoilt, and the rows that count as the catalog's copies after.
    const struct {
        const char *spoil;
        const char *copies;
    } cases[] = {
        {"UPDATE Exif SET exif = 'not a packet' WHERE id = %1", "SELECT count(*) FROM Exif"},
        {"UPDATE Exif SET exif = '' WHERE id = %1", "SELECT count(*) FROM Exif"},
        {"UPDATE Exif SET remove = 1 WHERE id = %1", "SELECT count(*) FROM Exif WHERE remove = 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spoil);
        const DbID before = m_master->getExifID();
        cli(QString::fromLatin1(c.spoil).arg(before.id()));
        const AssetPtr<ExifAsset> exif = loadExif();
        bool found = false;
        EXPECT_EQ(exif->exifList()->getString(0, 0, found).qstring(), QStringLiteral("Elsewhere"));
        const DbID now = m_master->getExifID();
        EXPECT_TRUE(now.isValid());
        EXPECT_NE(now, before);
        EXPECT_EQ(cli(QString::fromLatin1(c.copies)), QStringLiteral("1"));
        EXPECT_EQ(cli(QStringLiteral("SELECT exifID FROM Master WHERE id = %1").arg(m_master->getID().id())),
                  QString::number(now.id()));
    }
}

// A file without metadata keeps no Exif row: its list is the reader's bit depth and file type
// alone, made again at every load. A row a master named before its file lost its metadata goes.
// exiftool says what the stripped file holds.
TEST_F(ExifAssetTest, AFileWithoutMetadataKeepsNoRow)
{
    const DbID before = (loadExif(), m_master->getExifID());
    ASSERT_TRUE(before.isValid());
    lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-overwrite_original"), QStringLiteral("-all="), pathOf(m_name)});
    ASSERT_TRUE(exiftool(pathOf(m_name)).value(QLatin1String("Make")).isUndefined()) << "exiftool left EXIF in the file";
    cli(QStringLiteral("UPDATE Exif SET exif = '' WHERE id = %1").arg(before.id()));
    for (const char *load : {"the broken row's", "the next"}) {
        SCOPED_TRACE(load);
        const AssetPtr<ExifAsset> exif = loadExif();
        ASSERT_TRUE(exif->valid());
        bool found = false;
        exif->exifList()->getString(0, 0, found);
        EXPECT_FALSE(found) << "a maker from nowhere";
        EXPECT_EQ(exif->exifList()->getInt(134, 0, found), m_master->cameraReaderAsset()->cameraReader()->bitDepth());
        EXPECT_FALSE(m_master->getExifID().isValid());
        EXPECT_EQ(cli(QStringLiteral("SELECT count(*) FROM Exif")), QStringLiteral("0"));
        EXPECT_EQ(cli(QStringLiteral("SELECT ifnull(exifID, 0) FROM Master WHERE id = %1").arg(m_master->getID().id())),
                  QStringLiteral("0"));
    }
}

// The browse data of three versions: each of the thirteen fields the file has under its value,
// the model under its maker, "Unknown" for a blank maker.
TEST_F(ExifAssetTest, BrowseDataOfThreeVersions)
{
    QList<DbID> versions;
    for (int i = 0; i < 3; ++i) {
        VersionTableItem row;
        row.setMasterID(m_master->getID());
        ASSERT_TRUE(CatalogTables::instance().versionTable()->addItem(row, db()));
        m_master->appendVersion(row.getID());
        versions.append(row.getID());
    }
    const AssetPtr<ExifAsset> exif = loadExif();
    QHash<QString, MetaVersionList> browse;
    ASSERT_TRUE(exif->appendEXIF(browse));

    const QJsonObject tool = exiftool(pathOf(m_name));
    const MModulator &names = *globals->modulator();
    const QString base = QStringLiteral("Root of All Meta;EXIF;");
    // field id, exiftool's tag (empty: the value is given), the value when given
    const struct {
        int id;
        const char *tag;
        const char *value;
    } fields[] = {
        {10, "Flash", nullptr},         {48, "ISO", nullptr},          {20, "ExposureCompensation", nullptr},
        {15, "ExposureTime", nullptr},  {28, "WhiteBalance", nullptr}, {38, "MeteringMode", nullptr},
        {21, "FocalLength", nullptr},   {17, "FNumber", nullptr},      {134, "BitsPerSample", nullptr},
        {152, nullptr, "JPEG"},
    };
    for (const auto &field : fields) {
        const QString node = base + names.getName(field.id).qstring();
        SCOPED_TRACE(node.toStdString());
        ASSERT_TRUE(browse.contains(node));
        const QList<BrowseTableItem> &rows = browse[node].m_items;
        ASSERT_EQ(rows.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rows[i].id(), versions[i]);
            if (field.tag) {
                EXPECT_NEAR(rows[i].value().qstring().toDouble(), tool.value(QLatin1String(field.tag)).toDouble(), 1e-6);
            } else {
                EXPECT_EQ(rows[i].value().qstring(), QLatin1String(field.value));
            }
        }
    }
    const QString makeNode = base + names.getName(0).qstring() + QStringLiteral(";Canon");
    ASSERT_TRUE(browse.contains(makeNode));
    ASSERT_EQ(browse[makeNode].m_items.size(), 3);
    EXPECT_EQ(browse[makeNode].m_items[0].value().qstring(), tool.value(QLatin1String("Model")).toString());

    exif->exifList()->setString(0, 0, QStringLiteral("  "), false);
    QHash<QString, MetaVersionList> blankMaker;
    ASSERT_TRUE(exif->appendEXIF(blankMaker));
    EXPECT_TRUE(blankMaker.contains(base + names.getName(0).qstring() + QStringLiteral(";Unknown")));
}
