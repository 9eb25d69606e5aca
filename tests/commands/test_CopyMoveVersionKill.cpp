// The move of versions killed at random moments: a child moving 30 versions with their masters'
// side files between two folders (one of them on a tmpfs where one can be mounted) is SIGKILLed
// and started again until it finishes; each time every master's files are whole in one folder,
// its row and its placement name that folder, and nothing temporary is left. Likewise a child
// copying them into a reference folder: each copy whole beside its untouched source, with a
// master and a placement of its own, or not there at all.

#include "CatalogTestSupport.h"
#include "ChildProcess.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "CopyMoveVersionCommand.h"
#include "Database.h"
#include "FileMoveTestSupport.h"
#include "FileMover.h"
#include "ImageMasterAllocator.h"
#include "ImageMasterAsset.h"
#include "MSqlQuery.h"
#include "MasterTestSupport.h"
#include "PathAllocator.h"
#include "SelectionList.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"
#include "WaitedAssets.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

using namespace filemovetest;

namespace {

const QUuid kKillCatalogue = QUuid::fromString(QStringLiteral("{0c8d1f52-37a4-4a9e-b1d6-6e2f4c9a7b31}"));
constexpr int kVersions = 30;

QString masterName(int i)
{
    return QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
}

QStringList filesOf(int i)
{
    const QString base = QStringLiteral("IMG_%1").arg(i, 4, 10, QLatin1Char('0'));
    return {masterName(i), masterName(i) + QStringLiteral(".xmp"), base + QStringLiteral(".xmp"), base + QStringLiteral(".thm")};
}

// The folder container of the folder, made when missing; with a reference node, a container
// referring to that folder instead. Found again by its rows alone, so that a kill anywhere leaves
// either the row, found by the next start, or nothing.
DbID folderContainer(DbIndex db, const DbID &node, const DbID &reference = DbID())
{
    {
        // The read ends before the row is written: a thread's writing query must be its outermost.
        MSqlQuery query(db, false);
        if (!query.run(QStringLiteral("SELECT id FROM ContainerInfo WHERE pathID = ? AND ifnull(reference, 0) = ? "
                                      "AND ifnull(remove, 0) = 0 ORDER BY id LIMIT 1"),
                       {QVariant(qint64(node.id())), QVariant(qint64(reference.isValid() ? reference.id() : 0))}))
            return DbID();
        if (query.next())
            return DbID(db, query.value(0).toULongLong());
    }
    ContainerItem item;
    item.setPathID(node);
    item.setReferenceID(reference);
    if (!CatalogTables::instance().containerInfoTable()->addItem(item, db))
        return DbID();
    return item.getID();
}

} // namespace

// Arguments: a home folder, the catalogue's folder, the folder the versions leave and the one
// they go to. With "setup" after them: makes the catalogue and, in the first folder, 30 small
// JPEG masters with three side files each, one version of each placed in the folder's container.
// Otherwise: settles what a killed run left, then moves every version placed in the first
// folder's container into the second's; with "copy", copies them into a container that refers to
// the second folder, unless that holds copies already; "done" at the end.
LUMORA_TEST_CHILD(versionMover)
{
    lumoratest::CatalogHome home(arguments.value(0));
    lumoratest::ReportingPrompter prompter;
    DbManager::instance();
    const QString catalogFolder = arguments.value(1);
    const QStringList folders{arguments.value(2), arguments.value(3)};
    const bool setup = arguments.value(4) == QLatin1String("setup");
    const bool copy = arguments.value(4) == QLatin1String("copy");
    QString error;
    if (setup && !Database::createCatalogFiles(catalogFolder, &error))
        return 2;
    const DbIndex db = DbManagerTestAccess::openCatalog(catalogFolder, QStringLiteral("Test"), kKillCatalogue);
    if (db == 0 || (setup && !AssetDB::initializeDb(db, DbManager::instance()->spec(db))) || !librarytest::startCatalogObjects())
        return 2;
    AutoUser user;
    QList<DbID> containers;
    QList<DbID> nodes;
    for (const QString &folder : folders) {
        const BaseAssetPtr node = PathAllocator::instance()->findAsset(MString(folder), db);
        if (node.isNull() || node->waitBlock(user) != 0)
            return 2;
        nodes << node->id();
        containers << folderContainer(db, node->id());
        if (!containers.last().isValid())
            return 2;
    }
    if (setup) {
        for (int i = 0; i < kVersions; ++i) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 12, 200, 200));
            if (!image.save(folders[0] + u'/' + masterName(i), "JPG"))
                return 2;
            for (const QString &side : filesOf(i).mid(1))
                writeFile(folders[0] + u'/' + side, "side file " + side.toUtf8() + QByteArray(3000, char('a' + i % 26)));
            const AssetPtr<ImageMasterAsset> master = ImageMasterAllocator::instance()->findAsset(MString(masterName(i)), nodes[0]);
            if (!commandassets::ready(master, user))
                return 2;
            const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db);
            const DbID version = master->createVersion(settings, DbID());
            master->appendVersion(version);
            ContainerChildItem child;
            child.setID(version);
            child.setType(2);
            child.setMaster(master->getID());
            ContainerItem folder;
            folder.setID(containers[0]);
            if (!CatalogTables::instance().containerTable()->addChildItem(folder, child, false))
                return 2;
            master->setMasterVersionHID(child.hid());
            if (!master->update(false))
                return 2;
        }
        return 0;
    }

    FileMover::settleLeft();
    const AssetPtr<ContainerAsset> source = commandassets::waited<ContainerAsset>(containers[0], user);
    if (source.isNull())
        return 2;
    DbID target = containers[1];
    if (copy) {
        // The reference folder's own path is a folder of its own beside the catalogue.
        const QString mirrorFolder = catalogFolder + QStringLiteral("/mirror-") + QFileInfo(folders[1]).fileName();
        if (!QDir().mkpath(mirrorFolder))
            return 2;
        const BaseAssetPtr mirror = PathAllocator::instance()->findAsset(MString(mirrorFolder), db);
        if (mirror.isNull() || mirror->waitBlock(user) != 0)
            return 2;
        target = folderContainer(db, mirror->id(), nodes[1]);
        const AssetPtr<ContainerAsset> copies = commandassets::waited<ContainerAsset>(target, user);
        if (copies.isNull())
            return 2;
        QMutexLocker<AssetMutex> locker(copies->assetMutex());
        if (!copies->childItemMap().isEmpty()) {
            std::printf("done\n");
            std::fflush(stdout);
            return 0;
        }
    }
    QList<SelectionRecord> records;
    {
        QMutexLocker<AssetMutex> locker(source->assetMutex());
        for (const ContainerChildItem &child : std::as_const(source->childItemMap())) {
            SelectionRecord record(child.hid(), containers[0], child.id());
            record.setFlag(SelectionRecord::Visible, true);
            records << record;
        }
    }
    if (!records.isEmpty()) {
        SelectionList live;
        live.beginChange();
        live.setList(records);
        live.endChange();
        try {
            CopyMoveVersionCommand command(live, target, true, !copy);
            command.finalize();
        } catch (int code) {
            std::printf("failed %d\n", code);
            return 3;
        }
    }
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}

namespace {

QString runMover(const QStringList &arguments, int killAfterMs, bool &finished)
{
    return runChild("versionMover", arguments, killAfterMs, finished);
}

} // namespace

TEST(CopyMoveVersionKill, EveryMasterWholeAndNamedAfterKills)
{
    if (!lumoratest::haveSqlite3())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    QTemporaryDir dir;
    ScratchMount mount;
    if (!mount.ok())
        std::printf("no second file system could be mounted: the versions move within one\n");
    const QString home = dir.path() + QStringLiteral("/home");
    const QString catalog = dir.path() + QStringLiteral("/catalog");
    const QStringList places{dir.path() + QStringLiteral("/near"), (mount.ok() ? mount.path() : dir.path()) + QStringLiteral("/far")};
    for (const QString &folder : {home, catalog, places[0], places[1]})
        ASSERT_TRUE(QDir().mkpath(folder));
    bool finished = false;
    const QString setupOutput = runMover({home, catalog, places[0], places[1], QStringLiteral("setup")}, -1, finished);
    ASSERT_TRUE(finished) << setupOutput.toStdString();
    QMap<QString, QByteArray> before;
    for (int i = 0; i < kVersions; ++i)
        for (const QString &name : filesOf(i))
            before.insert(name, sha256(places[0] + u'/' + name));

    QRandomGenerator random(142);
    int kills = 0;
    for (int campaign = 0; campaign < 6; ++campaign) {
        SCOPED_TRACE(campaign);
        const QString from = places[campaign % 2];
        const QString to = places[(campaign + 1) % 2];
        finished = false;
        QString lastOutput;
        for (int round = 0; round < 40 && !finished; ++round) {
            const int delay = round < 25 ? 20 + int(random.bounded(120)) : -1;
            lastOutput = runMover({home, catalog, from, to}, delay, finished);
            kills += finished ? 0 : 1;
            ASSERT_FALSE(lastOutput.contains(QStringLiteral("critical:"))) << lastOutput.toStdString();
            ASSERT_FALSE(lastOutput.contains(QStringLiteral("failed "))) << lastOutput.toStdString();
        }
        ASSERT_TRUE(finished) << lastOutput.toStdString();

        // Every file once, whole, in the folder its master's row and its version's placement name;
        // no temporary; the journal empty.
        QMap<QString, QByteArray> after;
        for (const QString &folder : places) {
            for (const QString &name : namesIn(folder)) {
                EXPECT_FALSE(name.startsWith(u'.')) << "a temporary is left: " << name.toStdString();
                EXPECT_FALSE(after.contains(name)) << name.toStdString() << " is in two places";
                after.insert(name, sha256(folder + u'/' + name));
            }
        }
        QStringList differing;
        for (const QString &name : before.keys() + after.keys())
            if (before.value(name) != after.value(name) && !differing.contains(name))
                differing << name;
        EXPECT_TRUE(differing.isEmpty()) << differing.join(u' ').toStdString();
        for (int i = 0; i < kVersions; ++i)
            for (const QString &name : filesOf(i))
                EXPECT_TRUE(QFile::exists(to + u'/' + name)) << name.toStdString();
        const QString folderName = QFileInfo(to).fileName();
        EXPECT_EQ(lumoratest::cli(catalog + QStringLiteral("/base"),
                                  QStringLiteral("SELECT count(*) FROM MasterFile m JOIN Paths p ON p.id = m.pathID "
                                                 "WHERE ifnull(m.remove, 0) = 0 AND p.nodeName = '%1';")
                                      .arg(folderName)),
                  QString::number(kVersions));
        EXPECT_EQ(lumoratest::cli(catalog + QStringLiteral("/base"),
                                  QStringLiteral("SELECT count(*) FROM Container c JOIN ContainerInfo i ON i.id = c.id "
                                                 "JOIN Paths p ON p.id = i.pathID WHERE c.type = 2 AND "
                                                 "ifnull(c.remove, 0) = 0 AND p.nodeName = '%1';")
                                      .arg(folderName)),
                  QString::number(kVersions));
        EXPECT_EQ(lumoratest::cli(home + QStringLiteral("/rootdb"), QStringLiteral("SELECT count(*) FROM FileMove;")),
                  QStringLiteral("0"));
    }
    std::printf("%d kills\n", kills);
}

// Copies into a reference folder killed at random moments: after each start every copy is whole
// beside its untouched source, or none is there; once finished, each master has one copy with a
// master row and a placement of its own, and nothing temporary or journaled is left.
TEST(CopyMoveVersionKill, CopiesWholeAndCataloguedOrNotThereAfterKills)
{
    if (!lumoratest::haveSqlite3())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    QTemporaryDir dir;
    const QString home = dir.path() + QStringLiteral("/home");
    const QString catalog = dir.path() + QStringLiteral("/catalog");
    const QString near = dir.path() + QStringLiteral("/near");
    for (const QString &folder : {home, catalog, near})
        ASSERT_TRUE(QDir().mkpath(folder));
    bool finished = false;
    const QString setupOutput = runMover({home, catalog, near, dir.path(), QStringLiteral("setup")}, -1, finished);
    ASSERT_TRUE(finished) << setupOutput.toStdString();
    const QMap<QString, QByteArray> before = hashes(near);
    ASSERT_EQ(before.size(), 4 * kVersions);

    // Each campaign copies the same versions into a referenced folder of its own.
    QRandomGenerator random(1422);
    int kills = 0;
    for (int campaign = 0; campaign < 4; ++campaign) {
        SCOPED_TRACE(campaign);
        const QString far = dir.path() + QStringLiteral("/far%1").arg(campaign);
        ASSERT_TRUE(QDir().mkpath(far));
        QString lastOutput;
        finished = false;
        for (int round = 0; round < 40 && !finished; ++round) {
            const int delay = round < 25 ? 20 + int(random.bounded(250)) : -1;
            lastOutput = runMover({home, catalog, near, far, QStringLiteral("copy")}, delay, finished);
            kills += finished ? 0 : 1;
            ASSERT_FALSE(lastOutput.contains(QStringLiteral("critical:"))) << lastOutput.toStdString();
            ASSERT_FALSE(lastOutput.contains(QStringLiteral("failed "))) << lastOutput.toStdString();
            ASSERT_TRUE(hashes(near) == before) << "the sources stay as they were";
        }
        ASSERT_TRUE(finished) << lastOutput.toStdString();
        // The finished copy: the same names and bytes in the referenced folder, nothing hidden;
        // a master and a placement of its own for each.
        const QMap<QString, QByteArray> copies = hashes(far);
        EXPECT_EQ(copies.keys(), before.keys());
        EXPECT_TRUE(copies == before) << "every copy has its source's bytes";
        const QString base = catalog + QStringLiteral("/base");
        const QString node = QFileInfo(far).fileName();
        EXPECT_EQ(lumoratest::cli(base, QStringLiteral("SELECT count(DISTINCT m.id) FROM MasterFile m JOIN Paths p ON p.id = m.pathID "
                                                       "WHERE ifnull(m.remove, 0) = 0 AND p.nodeName = '%1';").arg(node)),
                  QString::number(kVersions));
        EXPECT_EQ(lumoratest::cli(base, QStringLiteral("SELECT count(*) FROM Container c JOIN ContainerInfo i ON i.id = c.id "
                                                       "JOIN Version v ON v.id = c.childID JOIN MasterFile m ON m.id = v.masterID "
                                                       "JOIN Paths p ON p.id = m.pathID WHERE ifnull(i.reference, 0) != 0 "
                                                       "AND ifnull(c.remove, 0) = 0 AND p.nodeName = '%1';").arg(node)),
                  QString::number(kVersions));
        EXPECT_EQ(lumoratest::cli(home + QStringLiteral("/rootdb"), QStringLiteral("SELECT count(*) FROM FileMove;")),
                  QStringLiteral("0"));
    }
    std::printf("%d kills\n", kills);
}
