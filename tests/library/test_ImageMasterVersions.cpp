// The names and fields of the Version rows an image master writes.

#include "MasterTestSupport.h"

#include "CatalogTables.h"
#include "OptionList.h"
#include "Settings.h"
#include "VersionTable.h"
#include "VersionTableItem.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSet>

#include <thread>

using librarytest::MasterTest;

namespace {

class MasterVersionsTest : public MasterTest
{
protected:
    // A loaded master of a file that need not exist (its rows are made all the same).
    AssetPtr<ImageMasterAsset> masterNamed(const QString &name)
    {
        AssetPtr<ImageMasterAsset> master = masterOf(name);
        EXPECT_FALSE(master.isNull());
        if (!master.isNull()) {
            EXPECT_EQ(waitFor(master), 0);
        }
        return master;
    }
    // A Version row of the master with the name, in its list; removed when asked.
    DbID versionNamed(ImageMasterAsset &master, const QString &name, bool removed = false)
    {
        VersionTableItem row;
        row.setMasterID(master.getID());
        row.setName(MString(name));
        EXPECT_TRUE(CatalogTables::instance().versionTable()->addItem(row, db()));
        if (removed) {
            EXPECT_TRUE(CatalogTables::instance().versionTable()->removeID(row.getID()));
        }
        master.appendVersion(row.getID());
        return row.getID();
    }
    QString nameOf(const DbID &id)
    {
        return lumoratest::cli(m_catalog.file("base"), QStringLiteral("SELECT name FROM Version WHERE id = %1").arg(id.id()));
    }
};

} // namespace

// createVersion numbers past the largest "_v<n>" of the live versions, or past their count.
TEST_F(MasterVersionsTest, CreateVersionNames)
{
    const struct {
        const char *file;
        std::vector<std::pair<const char *, bool>> versions; // name, removed
        const char *expected;
    } cases[] = {
        {"IMG_1234.CR2", {}, "IMG_1234.CR2"},
        {"IMG_1235.CR2", {{"IMG_1235.CR2", false}}, "IMG_1235_v2"},
        {"IMG_1236.CR2", {{"IMG_1236.CR2", false}, {"IMG_1236_v3", false}}, "IMG_1236_v4"},
        {"IMG_1237.CR2", {{"IMG_1237.CR2", false}, {"IMG_1237_v2", false}, {"IMG_1237_v7", true}}, "IMG_1237_v3"},
        {"a.jpg", {{"a.jpg", false}, {"copy", false}}, "a_v3"},
        {"IMG_1238.CR2", {{"IMG_1238.CR2", false}, {"IMG_1238_V5", false}}, "IMG_1238_v3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const AssetPtr<ImageMasterAsset> master = masterNamed(QLatin1String(c.file));
        ASSERT_FALSE(master.isNull());
        for (const auto &[name, removed] : c.versions)
            versionNamed(*master.get(), QLatin1String(name), removed);
        const int before = master->numVersions();
        const DbID made = master->createVersion(DbID(db(), 77), DbID(db(), 78));
        ASSERT_TRUE(made.isValid());
        EXPECT_EQ(nameOf(made), QLatin1String(c.expected));
        EXPECT_EQ(master->numVersions(), before) << "createVersion leaves the list alone";
    }
    EXPECT_EQ(lumoratest::cli(m_catalog.file("base"),
                              QStringLiteral("SELECT settingID, importSettingID, typeof(uuid), length(uuid) FROM Version "
                                             "WHERE name = 'a_v3'")),
              QStringLiteral("77|78|blob|16"))
        << "a new UUID is stored as its 16 bytes";
}

// Two threads creating versions of one master at once get distinct names.
TEST_F(MasterVersionsTest, ConcurrentCreateVersionNamesDiffer)
{
    const AssetPtr<ImageMasterAsset> master = masterNamed(QStringLiteral("IMG_2000.CR2"));
    ASSERT_FALSE(master.isNull());
    versionNamed(*master.get(), QStringLiteral("IMG_2000.CR2"));
    DbID made[2];
    std::thread first([&] {
        made[0] = master->createVersion(DbID(), DbID());
        master->appendVersion(made[0]);
    });
    std::thread second([&] {
        made[1] = master->createVersion(DbID(), DbID());
        master->appendVersion(made[1]);
    });
    first.join();
    second.join();
    ASSERT_TRUE(made[0].isValid() && made[1].isValid());
    EXPECT_EQ((QSet<QString>{nameOf(made[0]), nameOf(made[1])}),
              (QSet<QString>{QStringLiteral("IMG_2000_v2"), QStringLiteral("IMG_2000_v3")}));
}

// addVersion with the file numbers by the list's count, ignoring names, and keeps the part after
// the first dot; it takes rating, label and tag from layer 0 and appends the id.
TEST_F(MasterVersionsTest, AddVersionFromTheFile)
{
    const struct {
        const char *file;
        std::vector<const char *> versions;
        const char *expected;
    } cases[] = {
        {"IMG_3000.CR2", {}, "IMG_3000.CR2"},
        {"IMG_3001.CR2", {"IMG_3001.CR2"}, "IMG_3001_v2.CR2"},
        {"a.b.jpg", {"a.b.jpg", "x"}, "a_v3.b.jpg"},
        {"IMG_3002.CR2", {"IMG_3002.CR2", "IMG_3002_v5.CR2"}, "IMG_3002_v3.CR2"},
        {"IMG", {"IMG"}, "IMG_v2"},
    };
    Settings settings(true);
    OptionList *options = settings.mainLayer()->options();
    options->setInt(QStringLiteral("rating"), 0, 4);
    options->setInt(QStringLiteral("label"), 0, 2);
    options->setInt(QStringLiteral("tag"), 0, 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const AssetPtr<ImageMasterAsset> master = masterNamed(QLatin1String(c.file));
        ASSERT_FALSE(master.isNull());
        for (const char *name : c.versions)
            versionNamed(*master.get(), QLatin1String(name));
        const DbID made = master->addVersion(DbID(db(), 5), DbID(db(), 6), QFileInfo(pathOf(QLatin1String(c.file))),
                                             settings, QStringLiteral("2024-05-01 10:00:00.000"));
        ASSERT_TRUE(made.isValid());
        EXPECT_EQ(nameOf(made), QLatin1String(c.expected));
        EXPECT_EQ(master->versions().last(), made);
        EXPECT_EQ(lumoratest::cli(m_catalog.file("base"),
                                  QStringLiteral("SELECT rating, label, tag, sortdate, settingID FROM Version "
                                                 "WHERE id = %1")
                                      .arg(made.id())),
                  QStringLiteral("4|2|1|2024-05-01 10:00:00.000|5"));
    }
}

// addVersion with a name takes it as it stands, or the uuid when it is empty; settings without
// layer 0 give rating, label and tag 0.
TEST_F(MasterVersionsTest, AddVersionByName)
{
    const AssetPtr<ImageMasterAsset> master = masterNamed(QStringLiteral("IMG_4000.CR2"));
    ASSERT_FALSE(master.isNull());
    const Settings noLayers(false);
    const DbID named = master->addVersion(DbID(), DbID(), QStringLiteral("From sidecar"), noLayers, QString());
    const DbID unnamed = master->addVersion(DbID(), DbID(), QString(), noLayers, QString());
    ASSERT_TRUE(named.isValid() && unnamed.isValid());
    EXPECT_EQ(nameOf(named), QStringLiteral("From sidecar"));
    EXPECT_EQ(lumoratest::cli(m_catalog.file("base"),
                              QStringLiteral("SELECT replace(substr(name, 2, 36), '-', '') = lower(hex(uuid)) AND name LIKE '{%}', rating, "
                                             "label, tag FROM Version WHERE id = %1")
                                  .arg(unnamed.id())),
              QStringLiteral("1|0|0|0"));
    EXPECT_EQ(master->versions(), (QList<DbID>{named, unnamed}));
}
