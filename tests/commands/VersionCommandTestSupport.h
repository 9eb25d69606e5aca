#pragma once

// Helpers of the new-version and remove-version tests: a folder of copies of the corpus JPEG in
// a test catalogue, each master with a principal version whose settings, import settings,
// thumbnail and date are rows sqlite3 wrote, placed in the folder's container or in a stack of
// it; the catalogue's live rows as sqlite3 reads them; and a selection over the placements.

#include "UndoDataTestSupport.h"

#include "FileMoveTestSupport.h"
#include "MetaTreeTestSupport.h"

#include "CatalogTables.h"
#include "Commander.h"
#include "IDTable.h"
#include "ImageMasterAsset.h"
#include "MetaCountingAsset.h"
#include "MetaDataAsset.h"
#include "MetaDataPathCache.h"
#include "MetaDataTable.h"
#include "MetaTableItem.h"
#include "MasterTable.h"
#include "NContainerAsset.h"
#include "RefinementStrings.h"
#include "SelectionList.h"
#include "ThumbTable.h"
#include "VersionAsset.h"
#include "VersionTable.h"
#include "VersionTableItem.h"

#include <QFile>
#include <QRegularExpression>

namespace versioncmdtest {

// A placement of a version: the version and its container row.
struct Placed
{
    AssetPtr<VersionAsset> version;
    HID hid;
    DbID container;
};

// A counting asset over every catalogue, counting the values under "Keywords;Places", on a clock
// the test moves.
struct PlacesCounting
{
    qint64 now = 0;
    AssetPtr<MetaCountingAsset> asset{new MetaCountingAsset};
    const QString key = MetaDataPathCache::keyOf(QStringLiteral("Root of All Meta;Keywords;Places"));

    PlacesCounting()
    {
        AssetPtr<NContainerAsset> world(new NContainerAsset);
        world->initialize(RefinementStrings(), QList<quint64>());
        asset->setClock([this] { return now; });
        asset->setContainer(world);
        for (const QString &expanded : {QString(), QStringLiteral(";Keywords"), key})
            asset->addPath(expanded);
    }
    // The counts under the key once the asset settled.
    QMap<QString, int> counts()
    {
        metatest::settle(asset, now);
        return metatest::countsUnder(asset->results().counts, key);
    }
};

class VersionCommandTest : public undotest::UndoDataTest
{
public:
    void SetUp() override
    {
        UndoDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LUMORA_REQUIRE_TEST_IMAGES();
        ContainerItem folderItem;
        // The folder node exists once a file of it was looked up.
        copyInto(librarytest::corpusJpeg(), QStringLiteral("seed.jpg"));
        ASSERT_FALSE(folderNode().isNull());
        folderItem.setPathID(folderNode()->id());
        folderItem.setParentItemID(m_top);
        ASSERT_TRUE(infoTable().addItem(folderItem, db()));
        m_folder = folderItem.getID();
        Commander::the()->clear();
        // A second catalogue, mounted beside the first, holding a master of the same file with a
        // counted value: the commands' work on the first must leave it as it is.
        ASSERT_TRUE(m_second.isValid());
        m_mountedBefore = metatest::mountAlone({db(), second()});
        const DbID node = filemovetest::folderNode(second(), folder());
        ASSERT_TRUE(node.isValid());
        m_secondMaster = filemovetest::catalogue(second(), node, folder(), QStringLiteral("seed.jpg"));
        ASSERT_TRUE(m_secondMaster.isValid());
        m_countedNode = keywordNode(second());
        const DbID version = CatalogTables::instance().idTable()->addID(IDTable::VersionType, second());
        lumoratest::cli(m_second.file("meta"), QStringLiteral("INSERT INTO Browse (id, childID, value, private, implied, master, "
                                                              "remove) VALUES (%1, %2, 'Paris', 0, 0, %3, 0);")
                                                   .arg(m_countedNode.id())
                                                   .arg(version.id())
                                                   .arg(m_secondMaster.id()));
    }
    void TearDown() override
    {
        Commander::the()->clear();
        if (!m_mountedBefore.isEmpty()) {
            metatest::deliver();
            metatest::mountAlone(m_mountedBefore);
        }
        UndoDataTest::TearDown();
    }

    DbIndex second() const { return m_second.index(); }
    // The counted keyword node ("Keywords;Places") of the catalogue, made when missing.
    DbID keywordNode(DbIndex catalogue)
    {
        MetaTableItem item;
        item.setPath(MString(QStringLiteral("Root of All Meta;Keywords;Places")));
        item.setType(MString(QStringLiteral("Keyword")));
        MetaDataNodes nodes;
        EXPECT_TRUE(CatalogTables::instance().metaDataTable()->addPath(item, catalogue, nodes, nullptr));
        return CatalogTables::instance().metaDataTable()->getIDForPath(item.getPath(), catalogue);
    }

    QString file(const char *name) const { return m_catalog.file(name); }

    // A stack in the folder: its container and its row in the folder.
    QPair<DbID, HID> stackInFolder(const DbID &folder)
    {
        ContainerItem stack;
        stack.setOpen(true);
        stack.setParentItemID(folder);
        EXPECT_TRUE(infoTable().addItem(stack, db()));
        ContainerChildItem row;
        row.setID(stack.getID());
        row.setType(4);
        row.setIsStack(true);
        ContainerItem parent;
        parent.setID(folder);
        EXPECT_TRUE(containerTable().addChildItem(parent, row, false));
        // The folder's asset, loaded by an earlier case, shows it as a command would.
        container(folder)->addChildrenRefs({row}, false);
        return {stack.getID(), row.hid()};
    }

    // A placement made by the test, shown by its container's asset as a command would show it.
    HID shownPlace(const DbID &container, const DbID &version, unsigned userOrder, const DbID &master)
    {
        ContainerChildItem row;
        row.setHid(place(container, version, userOrder, master));
        EXPECT_TRUE(containerTable().getItemByHid(row));
        this->container(container)->addChildrenRefs({row}, false);
        return row.hid();
    }

    // Gives the version settings rows ("name=value" of layer 0 after the layer's own), import
    // settings rows, a thumbnail of the bytes and the sort date, written by sqlite3, and loads its
    // row into the asset again.
    void fill(const AssetPtr<VersionAsset> &version, const QStringList &options, const QStringList &importOptions,
              const QByteArray &thumb, const QString &date)
    {
        const DbID id = version->getID();
        VersionTableItem row;
        row.setID(id);
        ASSERT_TRUE(CatalogTables::instance().versionTable()->getItem(row));
        const DbID import = CatalogTables::instance().idTable()->addID(IDTable::SettingsType, db());
        auto rowsOf = [](const DbID &set, const QStringList &list) {
            QString sql;
            for (const QString &entry : QStringList{"-layerID=0", "-layerPos=0", "-enabled=true"} + list)
                sql += QStringLiteral("INSERT INTO NewSettings VALUES (%1, 0, '%2', '%3', 0);")
                           .arg(set.id())
                           .arg(entry.section(u'=', 0, 0), entry.section(u'=', 1));
            return sql;
        };
        lumoratest::cli(file("settings"), QStringLiteral("INSERT INTO Settings VALUES (%1, -1, '2021-05-06 07:08:09.000', 0);")
                                                  .arg(import.id())
                                              + rowsOf(row.getSettingsID(), options) + rowsOf(import, importOptions));
        const DbID thumbId = CatalogTables::instance().thumbTable()->addThumb(ThumbTable::ThumbTableData(thumb), db());
        ASSERT_TRUE(thumbId.isValid());
        lumoratest::cli(file("base"), QStringLiteral("UPDATE Version SET importSettingID = %1, thumbID = %2, sortdate = '%3' "
                                                     "WHERE id = %4;")
                                          .arg(import.id())
                                          .arg(thumbId.id())
                                          .arg(date)
                                          .arg(id.id()));
        ASSERT_TRUE(CatalogTables::instance().versionTable()->getItem(row));
        version->setVTI(row);
    }

    // A copy of the corpus JPEG (or the given file) as a master whose principal version is placed
    // in the container, with filled rows.
    Placed principal(const QString &name, const DbID &container, const QString &source = QString())
    {
        const AssetPtr<VersionAsset> version = versionOf(name, source.isEmpty() ? librarytest::corpusJpeg() : source);
        EXPECT_FALSE(version.isNull());
        if (version.isNull())
            return {};
        fill(version, {QStringLiteral("rating=3"), QStringLiteral("sat=") + QString::number(++m_made)},
             {QStringLiteral("rating=1"), QStringLiteral("sat=-7")}, "thumb of " + name.toUtf8(),
             QStringLiteral("2020-01-0%1 10:00:00").arg(m_made % 10));
        // Made versions are appended by their maker, as an import does.
        if (!version->imageMaster()->versions().contains(version->getID()))
            version->imageMaster()->appendVersion(version->getID());
        const HID hid = shownPlace(container, version->getID(), 0, version->imageMaster()->getID());
        version->imageMaster()->setMasterVersionHID(hid);
        lumoratest::cli(file("base"), QStringLiteral("UPDATE Master SET masterVersionHID = %1 WHERE id = %2;")
                                          .arg(hid.id())
                                          .arg(version->imageMaster()->getID().id()));
        return {version, hid, container};
    }

    // A further version of the master placed in the container, with filled rows.
    Placed derived(const Placed &of, const DbID &container)
    {
        const AssetPtr<ImageMasterAsset> master = of.version->imageMaster();
        const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
        const DbID id = master->createVersion(settings, DbID());
        master->appendVersion(id);
        const AssetPtr<VersionAsset> version(dynamic_cast<VersionAsset *>(VersionAllocator::instance()->findAsset(id).asset()));
        EXPECT_FALSE(version.isNull());
        if (version.isNull())
            return {};
        fill(version, {QStringLiteral("rating=5"), QStringLiteral("sat=") + QString::number(++m_made)},
             {QStringLiteral("rating=2")}, "derived thumb", QStringLiteral("2019-03-04 05:06:07"));
        return {version, shownPlace(container, id, 1, master->getID()), container};
    }
    // Another placement of a version in a container.
    Placed alsoIn(const Placed &placed, const DbID &container)
    {
        return {placed.version, shownPlace(container, placed.version->getID(), 2, placed.version->imageMaster()->getID()),
                container};
    }

    // The selection list over the placements.
    static void select(SelectionList &list, const QList<Placed> &placements)
    {
        QList<SelectionRecord> records;
        for (const Placed &placed : placements) {
            SelectionRecord record(placed.hid, placed.container, placed.version->getID());
            record.setFlag(SelectionRecord::Visible, true);
            records << record;
        }
        list.beginChange();
        list.setList(records);
        list.endChange();
    }

    // The catalogue's live rows, as sqlite3 reads them: every table's rows that are not flagged
    // removed, sorted, but the ID table's (ids once given are never given back).
    // The live rows of both catalogues, each line led by its catalogue's number.
    QString liveRows() const
    {
        QStringList lines;
        for (const auto &[number, catalogue] : {std::pair{1, &m_catalog}, std::pair{2, &m_second}})
            for (const char *name : {"base", "settings", "meta", "thumbs"}) {
            const QString path = catalogue->file(name);
            for (const QString &table : lumoratest::cliLines(path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%';"))) {
                if (table.isEmpty() || table == QStringLiteral("ID"))
                    continue;
                // A flag never set (NULL) reads as present, as the tables read it.
                QStringList columns;
                for (const QString &name : lumoratest::cliLines(path, QStringLiteral("SELECT name FROM pragma_table_info('%1');").arg(table)))
                    if (!name.isEmpty())
                        columns << (name == QStringLiteral("remove") ? QStringLiteral("ifnull(remove, 0)") : u'"' + name + u'"');
                const bool flagged = columns.contains(QStringLiteral("ifnull(remove, 0)"));
                for (const QString &row : lumoratest::cliLines(path, QStringLiteral("SELECT %1 FROM \"%2\"%3;").arg(columns.join(u','), table, flagged ? QStringLiteral(" WHERE ifnull(remove, 0) = 0") : QString())))
                    lines << QString::number(number) + u':' + table + u'|' + row;
            }
        }
        lines.sort();
        return lines.join(u'\n');
    }

    // The settings rows of the set, "layer|name|value", sorted.
    QStringList settingsRows(const DbID &set) const
    {
        QStringList rows = lumoratest::cliLines(file("settings"), QStringLiteral("SELECT layer || '|' || name || '|' || value FROM NewSettings "
                                                                                 "WHERE settingsID = %1 AND ifnull(remove, 0) = 0;")
                                                                      .arg(set.id()));
        rows.removeAll(QString());
        rows.sort();
        return rows;
    }
    // One value of sqlite3's answer on a file.
    QString value(const char *name, const QString &sql) const { return lumoratest::cli(file(name), sql); }

    DbID m_folder;
    int m_made = 0;
    lumoratest::TestCatalog m_second;
    QList<DbIndex> m_mountedBefore;
    DbID m_secondMaster;
    DbID m_countedNode;
};

} // namespace versioncmdtest
