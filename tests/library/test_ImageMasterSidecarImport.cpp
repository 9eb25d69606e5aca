// The own sidecar read back at import: versions, settings rows, placement and principal version,
// all or nothing.

#include "SidecarTestSupport.h"

#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "MSqlQuery.h"
#include "XMPNamespaces.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using librarytest::SidecarTest;

namespace {

// Tests reading versions back from an XMP sidecar by writing one from a master in the fixture's
// catalog, opening a second, empty catalog on the same folder and importing there. A typical test
// calls writeSidecar, openFresh and then readOnWorker, in that order, since the read needs both
// the file on disk and a folder container to place its result in. Results are checked mostly by
// SQL on the fresh catalog's database files, so what counts is what was stored, not just what the
// assets hold in memory. Row counts taken before and after a read show that a refused import left
// nothing behind.
class SidecarImportTest : public SidecarTest
{
protected:
    // Writes the own sidecar of a master with that many versions (a master of its own each time)
    // as IMG.CR2.xmp, its items after the first named IMG_v2, IMG_v3, ..., then changes it item by
    // item: the software of the items listed, and a settings version no reader knows in the items
    // listed.
    void writeSidecar(int versions, std::initializer_list<int> otherSoftware = {},
                      std::initializer_list<int> unreadableSettings = {})
    {
        // Gives W1.CR2, W2.CR2 and so on, so a second call in one test builds new versions instead
        // of adding to the master of the call before.
        const QString writer = QStringLiteral("W%1.CR2").arg(++m_writers);
        const AssetPtr<ImageMasterAsset> master = masterWithVersions(writer, versions);
        ASSERT_FALSE(master.isNull());
        ASSERT_TRUE(writeOnWorker(master));
        const QString path = pathOf(QStringLiteral("IMG.CR2.xmp"));
        // The text comes from the writer's own sidecar, W1.CR2.xmp for the first call, while the
        // changed copy goes to IMG.CR2.xmp, the one the reads look for.
        QByteArray text = contentOf(pathOf(writer + QStringLiteral(".xmp")));
        SXMPMeta meta;
        meta.ParseFromBuffer(text.constData(), XMP_StringLen(text.size()));
        // XMP arrays count from 1, so item 1 is the first version and keeps the name it was
        // written with. With one version the loop does nothing.
        for (int n = 2; n <= versions; ++n) {
            meta.SetStructField(kXMP_NS_MasterFile, QStringLiteral("dmf:versions[%1]").arg(n).toUtf8().constData(),
                                kXMP_NS_MasterFileVersion, "versionName", QStringLiteral("IMG_v%1").arg(n));
        }
        for (const int n : otherSoftware) {
            meta.SetStructField(kXMP_NS_MasterFile, QStringLiteral("dmf:versions[%1]").arg(n).toUtf8().constData(),
                                kXMP_NS_MasterFileVersion, "software", "another program");
        }
        // The path steps from the array item into its nested settings structure; n = 2 gives
        // dmf:versions[2]/dmfversion:settings/mset:settingsVersion. Only that field changes, the
        // rest of the item stays as written.
        for (const int n : unreadableSettings) {
            meta.SetProperty(kXMP_NS_MasterFile,
                             QStringLiteral("dmf:versions[%1]/dmfversion:settings/mset:settingsVersion")
                                 .arg(n)
                                 .toUtf8()
                                 .constData(),
                             "12");
        }
        XQString out;
        // The compact format writes simple properties as XML attributes. Tests that edit the text
        // afterwards search for forms like dmf:versionCount="2" and would not find them in the
        // element form.
        meta.SerializeToBuffer(&out, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is flushed and closed when it goes out of scope at the end of this method, so a
        // read after the call sees the whole text.
        file.write(out.toUtf8());
    }
    // Lives as long as the fixture object, which is new for each test, so numbering starts again
    // at W1 in every test and runs on through the cases of a loop.
    int m_writers = 0;

    // A master of the same file in a fresh catalog, and a folder container for it there.
    struct Fresh
    {
        // Declared first so that it is destroyed last: the master and the folder item go before
        // the catalog they belong to.
        lumoratest::TestCatalog catalog;
        AssetPtr<ImageMasterAsset> master;
        ContainerItem folder;
    };
    // Fills a struct passed by reference instead of returning one, because the ASSERT macros can
    // only be used in functions returning void. The steps depend on each other: the path node's ID
    // is needed both to find the master by name and to tie the folder container to the same
    // directory.
    void openFresh(Fresh &fresh, const QString &name = QStringLiteral("IMG.CR2"))
    {
        ASSERT_TRUE(fresh.catalog.isValid());
        const BaseAssetPtr node = PathAllocator::instance()->findAsset(MString(folder()), fresh.catalog.index());
        ASSERT_FALSE(node.isNull());
        fresh.master = ImageMasterAllocator::instance()->findAsset(MString(name), node->id());
        ASSERT_FALSE(fresh.master.isNull());
        // The master has to be loaded before a test asks for its version count or reads into it; 0
        // is the result of a load that worked.
        ASSERT_EQ(waitFor(BaseAssetPtr(fresh.master.get())), 0);
        fresh.folder.setPathID(node->id());
        // The tests use the folder's ID as the parent of what they import, so the row is added
        // here before any of them asks for it.
        ASSERT_TRUE(CatalogTables::instance().containerInfoTable()->addItem(fresh.folder, fresh.catalog.index()));
    }
    // Returns the ID of what was placed in the folder: the version itself if there is one, the
    // stack if there are several, or an invalid ID if nothing was imported. An empty name means
    // the caller gives none. The image's path is passed, not the sidecar's. The lambda writes to a
    // local by reference, so the method relies on onWorker returning only after the lambda has
    // run.
    DbID readOnWorker(Fresh &fresh, const QString &name = QString(), const QString &image = QStringLiteral("IMG.CR2"))
    {
        DbID result;
        onWorker([&] { result = fresh.master->read(QFileInfo(pathOf(image)), fresh.folder.getID(), name); });
        return result;
    }
    // Each row comes back as one string with its columns joined by '|', which is why callers split
    // the result or take sections of it.
    static QStringList lines(const Fresh &fresh, const char *file, const QString &sql)
    {
        return lumoratest::cliLines(fresh.catalog.file(file), sql);
    }
    // Row counts of every table the import writes.
    static QStringList counts(const Fresh &fresh)
    {
        // The order of the entries is relied on by AFailedItemLeavesTheCatalogAsItWas: index 0 is
        // ID and index 3 is ContainerInfo. A new table belongs at the end, or those indexes have
        // to move with it.
        QStringList all;
        for (const char *table : {"ID", "Version", "Container", "ContainerInfo"})
            all << lines(fresh, "base", QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
        for (const char *table : {"Settings", "NewSettings", "NewSettingsMulti"})
            all << lines(fresh, "settings", QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
        return all;
    }
    // Looks at layer 0 only and returns the value as text, so callers compare with "1" and not
    // with a number.
    static QString rating(const Fresh &fresh, const QString &settingsID)
    {
        return lumoratest::cli(fresh.catalog.file("settings"),
                               QStringLiteral("SELECT value FROM NewSettings WHERE settingsID = %1 AND layer = 0 "
                                              "AND name = 'rating'")
                                   .arg(settingsID));
    }
};

TEST_F(SidecarImportTest, WrittenVersionsComeBackInAFreshCatalog)
{
    const AssetPtr<ImageMasterAsset> written = masterWithVersions(QStringLiteral("IMG.CR2"), 2);
    ASSERT_FALSE(written.isNull());
    ASSERT_TRUE(writeOnWorker(written));
    Fresh fresh;
    openFresh(fresh);
    const DbID stack = readOnWorker(fresh);
    ASSERT_TRUE(stack.isValid());
    ASSERT_EQ(fresh.master->numVersions(), 2);

    // Columns after the split are 0 id, 1 name, 2 settingID and 3 importSettingID. Ordering by id
    // puts the version made from the first item first.
    const QStringList versions = lines(fresh, "base",
                                       QStringLiteral("SELECT id, name, settingID, importSettingID FROM Version "
                                                      "WHERE masterID = %1 ORDER BY id")
                                           .arg(fresh.master->getID().id()));
    ASSERT_EQ(versions.size(), 2);
    const QStringList first = versions.at(0).split(u'|');
    const QStringList second = versions.at(1).split(u'|');
    EXPECT_EQ(first.at(1), QStringLiteral("IMG.CR2"));
    EXPECT_EQ(second.at(1), QStringLiteral("IMG_v2"));
    // The two versions were written with different ratings, 1 and 2, so settings attached to the
    // wrong version would show here.
    EXPECT_EQ(rating(fresh, first.at(2)), QStringLiteral("1"));
    EXPECT_EQ(rating(fresh, second.at(2)), QStringLiteral("2"));
    // The import settings carry the same rows.
    for (const QStringList &version : {first, second}) {
        // Sorting by layer and name makes the comparison independent of the order in which the
        // rows were inserted.
        EXPECT_EQ(lines(fresh, "settings",
                        QStringLiteral("SELECT layer, name, value FROM NewSettings WHERE settingsID = %1 ORDER BY 1, 2")
                            .arg(version.at(2))),
                  lines(fresh, "settings",
                        QStringLiteral("SELECT layer, name, value FROM NewSettings WHERE settingsID = %1 ORDER BY 1, 2")
                            .arg(version.at(3))));
    }
    // One open stack in the folder holding both versions; the first is the principal one.
    EXPECT_EQ(lumoratest::cli(fresh.catalog.file("base"),
                              QStringLiteral("SELECT open, parentID FROM ContainerInfo WHERE id = %1").arg(stack.id())),
              QStringLiteral("1|%1").arg(fresh.folder.getID().id()));
    const QStringList children = lines(
        fresh, "base", QStringLiteral("SELECT hid, childID, type FROM Container WHERE id = %1 ORDER BY hid").arg(stack.id()));
    ASSERT_EQ(children.size(), 2);
    // Taking the sections from 1 on drops the hid, which is not known beforehand: a row "7|42|2"
    // is compared as "42|2", the version's ID and its type.
    EXPECT_EQ(children.at(0).section(u'|', 1), first.at(0) + QStringLiteral("|2"));
    EXPECT_EQ(children.at(1).section(u'|', 1), second.at(0) + QStringLiteral("|2"));
    // The principal version is held as the hid of its place in the stack, not as a version ID, so
    // it is compared with the column dropped above.
    EXPECT_EQ(QString::number(fresh.master->masterVersionHID().id()), children.at(0).section(u'|', 0, 0));
}

TEST_F(SidecarImportTest, NamesPlacesAndResults)
{
    // A given name replaces the stem and keeps the suffix: IMG_0007.CR2 turns IMG_v3 into
    // IMG_0007_v3. Skipping an item of another program does not renumber the rest, so item 2 stays
    // _v2 even when it is the only one left. A stack is expected only when more than one version
    // is imported, not when the sidecar merely lists several.
    const struct {
        const char *what;
        int versions;
        std::initializer_list<int> other;
        const char *name;
        QStringList names;
        bool stacked;
    } cases[] = {
        {"one version in the folder", 1, {}, "", {"IMG.CR2"}, false},
        {"a given name numbers the others", 3, {}, "IMG_0007.CR2", {"IMG_0007.CR2", "IMG_0007_v2", "IMG_0007_v3"}, true},
        {"a name without a dot", 2, {}, "scan", {"scan", "scan_v2"}, true},
        {"another program's first item", 2, {1}, "", {"IMG_v2"}, false},
        {"its number stays with a given name", 2, {1}, "IMG_0007.CR2", {"IMG_0007_v2"}, false},
        {"no own item", 2, {1, 2}, "", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // If writing the next sidecar stopped early, the read would otherwise find the one of the
        // previous case.
        QFile::remove(pathOf(QStringLiteral("IMG.CR2.xmp")));
        writeSidecar(c.versions, c.other);
        Fresh fresh;
        openFresh(fresh);
        // Taken after openFresh, which adds rows of its own for the folder.
        const QStringList before = counts(fresh);
        const DbID result = readOnWorker(fresh, QLatin1String(c.name));
        const QStringList names = lines(fresh, "base",
                                        QStringLiteral("SELECT name FROM Version WHERE masterID = %1 ORDER BY id")
                                            .arg(fresh.master->getID().id()));
        EXPECT_EQ(names, c.names);
        if (c.names.isEmpty()) {
            EXPECT_FALSE(result.isValid());
            EXPECT_EQ(counts(fresh), before);
            continue;
        }
        ASSERT_TRUE(result.isValid());
        // Lists the container of each placed version. Two versions in stack 40 give "40,40", so
        // the check covers both their number and their place; a single version gives the folder's
        // ID once.
        const QString placed = lumoratest::cli(
            fresh.catalog.file("base"),
            QStringLiteral("SELECT group_concat(id) FROM Container WHERE type = 2 AND master = %1").arg(fresh.master->getID().id()));
        if (c.stacked) {
            EXPECT_EQ(placed, QStringList(c.names.size(), QString::number(result.id())).join(u','));
        } else {
            EXPECT_EQ(placed, QString::number(fresh.folder.getID().id()));
            // Without a stack the returned ID is that of the version.
            EXPECT_EQ(result, fresh.master->versionAt(0));
        }
    }
}

// Marks another program or a hand edit put into the sidecar come in within the tool bar's ranges
// (0 to 5 stars, labels 0 to 5, the flag 0 to 2), in the version's rows and its import settings.
TEST_F(SidecarImportTest, MarksOutsideTheirRangesAreBroughtIn)
{
    // The first two cases cross each limit in turn, for example rating 9 becomes 5 and tag -3
    // becomes 0. The third lies inside the ranges and has to come through unchanged. The rows are
    // listed by name because the query sorts them so.
    const struct {
        const char *rating, *label, *tag;
        QStringList rows; // label, rating, tag
    } cases[] = {
        {"9", "8", "-3", {"label|5", "rating|5", "tag|0"}},
        {"-1", "-2", "7", {"label|0", "rating|0", "tag|2"}},
        {"4", "3", "1", {"label|3", "rating|4", "tag|1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rating);
        QFile::remove(pathOf(QStringLiteral("IMG.CR2.xmp")));
        writeSidecar(1);
        const QString path = pathOf(QStringLiteral("IMG.CR2.xmp"));
        QString text = QString::fromUtf8(contentOf(path));
        for (const auto &[name, value] : {std::pair{"rating", c.rating}, {"label", c.label}, {"tag", c.tag}}) {
            // Matches the attribute whatever value was written, so the test does not depend on the
            // defaults. The check that it is there keeps a case from passing with an unedited
            // sidecar.
            const QRegularExpression held(QStringLiteral("mopt:%1=\"[^\"]*\"").arg(QLatin1String(name)));
            ASSERT_TRUE(text.contains(held)) << name;
            text.replace(held, QStringLiteral("mopt:%1=\"%2\"").arg(QLatin1String(name), QLatin1String(value)));
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        // The object is still alive during the read below, so the buffered text has to be put on
        // disk here.
        file.close();
        Fresh fresh;
        openFresh(fresh);
        ASSERT_TRUE(readOnWorker(fresh).isValid());
        // If no version was imported, value(0) is an empty string and the split gives one element,
        // so the size check fails before anything is compared.
        const QStringList version = lines(fresh, "base",
                                          QStringLiteral("SELECT settingID, importSettingID FROM Version WHERE masterID = %1")
                                              .arg(fresh.master->getID().id()))
                                        .value(0)
                                        .split(u'|');
        ASSERT_EQ(version.size(), 2);
        for (const QString &settings : version) {
            EXPECT_EQ(lines(fresh, "settings",
                            QStringLiteral("SELECT name, value FROM NewSettings WHERE settingsID = %1 AND layer = 0 AND "
                                           "name IN ('rating', 'label', 'tag') ORDER BY name")
                                .arg(settings)),
                      c.rows);
        }
    }
}

// An item that cannot be read leaves no row and no version, also inside the folder import's
// transaction, which goes on.
TEST_F(SidecarImportTest, AFailedItemLeavesTheCatalogAsItWas)
{
    // The unreadable item is the second of three, with readable ones on both sides, so a partial
    // import would show in the row counts.
    writeSidecar(3, {}, {2});
    Fresh fresh;
    openFresh(fresh);
    const QStringList before = counts(fresh);
    const HID principal = fresh.master->masterVersionHID();
    // A failed read has to leave the keywords on the master; ImportKeywordsJoinTheStoredOnes shows
    // that a successful one uses them up.
    fresh.master->setImportKeywords(MString("trip"));
    EXPECT_FALSE(readOnWorker(fresh).isValid());
    EXPECT_EQ(counts(fresh), before);
    EXPECT_EQ(fresh.master->numVersions(), 0);
    EXPECT_EQ(fresh.master->masterVersionHID(), principal);
    EXPECT_EQ(fresh.master->importKeywords(), MString("trip"));

    onWorker([&] {
        MSqlTransaction transaction(fresh.catalog.index(), true);
        ASSERT_TRUE(transaction.transaction());
        ContainerItem other;
        // Stands for the work a folder import has already done in its open transaction. It must
        // survive the failed read that follows, and the commit must still succeed.
        ASSERT_TRUE(CatalogTables::instance().containerInfoTable()->addItem(other, fresh.catalog.index()));
        EXPECT_FALSE(fresh.master->read(QFileInfo(pathOf(QStringLiteral("IMG.CR2"))), fresh.folder.getID(), QString())
                         .isValid());
        EXPECT_TRUE(transaction.commit());
    });
    // The other container accounts for one new row in ID and one in ContainerInfo. Every other
    // count has to equal the one from before both failed reads.
    QStringList withOther = before;
    withOther[0] = QString::number(before.at(0).toInt() + 1);
    withOther[3] = QString::number(before.at(3).toInt() + 1);
    EXPECT_EQ(counts(fresh), withOther);
}

// The folder import's keywords join the stored ones of every version.
TEST_F(SidecarImportTest, ImportKeywordsJoinTheStoredOnes)
{
    // Built by hand because the keywords have to be in the version's settings before the sidecar
    // is written, which writeSidecar leaves no room for.
    const AssetPtr<ImageMasterAsset> written = masterWithVersions(QStringLiteral("W.CR2"), 2);
    ASSERT_FALSE(written.isNull());
    {
        const BaseAssetPtr found = VersionAllocator::instance()->findAsset(written->versionAt(0));
        const AssetPtr<SettingsAsset> settings = dynamic_cast<VersionAsset *>(found.asset())->settingsAsset();
        // The lock is held only for this block, so it is released before the worker writes the
        // same settings.
        QMutexLocker<AssetMutex> lock(settings->assetMutex());
        settings->settings()->mainLayer()->options()->setString(QStringLiteral("keywordlist"), 0,
                                                               QStringLiteral("beach,sea"));
    }
    ASSERT_TRUE(writeOnWorker(written));
    ASSERT_TRUE(QFile::copy(pathOf(QStringLiteral("W.CR2.xmp")), pathOf(QStringLiteral("IMG.CR2.xmp"))));
    Fresh fresh;
    openFresh(fresh);
    fresh.master->setImportKeywords(MString("trip"));
    ASSERT_TRUE(readOnWorker(fresh).isValid());
    EXPECT_TRUE(fresh.master->importKeywords().isEmpty());
    // The stored "beach,sea" comes back as one row per keyword, with the import's keyword after
    // them. The second version stored none and gets only "trip". Ordering by rowid checks the
    // sequence as well as the content.
    const QStringList expected[] = {{"beach", "sea", "trip"}, {"trip"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QString settingsID = lumoratest::cli(
            fresh.catalog.file("base"),
            QStringLiteral("SELECT settingID FROM Version WHERE id = %1").arg(fresh.master->versionAt(i).id()));
        EXPECT_EQ(lines(fresh, "settings",
                        QStringLiteral("SELECT value FROM NewSettingsMulti WHERE settingsID = %1 AND layer = 0 "
                                       "AND name = 'keywordlist' ORDER BY rowid")
                            .arg(settingsID)),
                  expected[i]);
    }
}

// A version count far beyond the array reads the items there are, at once.
TEST_F(SidecarImportTest, AVersionCountBeyondTheArray)
{
    writeSidecar(2);
    const QString path = pathOf(QStringLiteral("IMG.CR2.xmp"));
    QByteArray text = contentOf(path);
    // Without this check a change in how the count is written would make the replacement do
    // nothing, and the test would pass on an ordinary sidecar.
    ASSERT_TRUE(text.contains("dmf:versionCount=\"2\""));
    text.replace("dmf:versionCount=\"2\"", "dmf:versionCount=\"2000000000\"");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    Fresh fresh;
    openFresh(fresh);
    EXPECT_TRUE(readOnWorker(fresh).isValid());
    EXPECT_EQ(fresh.master->numVersions(), 2);
}

TEST_F(SidecarImportTest, AnUpperCaseSidecarIsRead)
{
    writeSidecar(1);
    // Only the suffix changes case; the image name passed to the read stays IMG.CR2.
    ASSERT_TRUE(QFile::rename(pathOf(QStringLiteral("IMG.CR2.xmp")), pathOf(QStringLiteral("IMG.CR2.XMP"))));
    Fresh fresh;
    openFresh(fresh);
    EXPECT_TRUE(readOnWorker(fresh).isValid());
    EXPECT_EQ(fresh.master->numVersions(), 1);
    // A master that has versions reads nothing.
    EXPECT_FALSE(readOnWorker(fresh).isValid());
    EXPECT_EQ(fresh.master->numVersions(), 1);
}

TEST_F(SidecarImportTest, LayerZeroOfTheFirstItem)
{
    const QFileInfo image(pathOf(QStringLiteral("IMG.CR2")));
    // Item 2 is still the program's own, yet the expected result is -1: only the first item counts
    // here, unlike in read, which goes on to later items.
    writeSidecar(2, {1});
    const AssetPtr<ImageMasterAsset> master = masterOf(QStringLiteral("IMG.CR2"));
    Settings settings(false);
    EXPECT_EQ(master->readLayerZeroSettings(image, &settings), -1);

    writeSidecar(2);
    Settings own(false);
    EXPECT_EQ(master->readLayerZeroSettings(image, &own), 0);
    ASSERT_NE(own.mainLayer(), nullptr);
    bool found = false;
    // Rating 1 belongs to the first version; 2 would mean the second item had been taken.
    EXPECT_EQ(own.mainLayer()->options()->getInt(QStringLiteral("rating"), 0, found), 1);

    writeSidecar(2, {}, {1});
    Settings unreadable(false);
    // A settings version that cannot be read still gives 0 here, whereas read refuses the whole
    // sidecar for it. So 0 says that the first item is the program's own, not that its settings
    // were filled in.
    EXPECT_EQ(master->readLayerZeroSettings(image, &unreadable), 0);

    QFile::remove(pathOf(QStringLiteral("IMG.CR2.xmp")));
    // A missing sidecar gives the same result as a first item from another program.
    EXPECT_EQ(master->readLayerZeroSettings(image, &settings), -1);
}

} // namespace
