// The journaled file mover: groups of files recorded before they move, settled at the next start
// by the catalogue's rows when a run was killed half way.

#include "FileMover.h"

#include "CatalogTestSupport.h"
#include "ChildProcess.h"
#include "CopyMoveDRUdozuze.h"
#include "Database.h"
#include "FileMoveTestSupport.h"
#include "MSqlQuery.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"
#include "PartFile.h"
#include "SyncedCommit.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <csignal>
#include <cstdio>

using namespace filemovetest;

namespace {

const QUuid kCatalogue = QUuid::fromString(QStringLiteral("{5b0e8c2a-6d61-4f7e-9a41-3c1d2e7f9b10}"));

QStringList groupOf(const QString &master)
{
    const QString base = QFileInfo(master).completeBaseName();
    return {master, base + QStringLiteral(".xmp"), base + QStringLiteral(".THM"), master + QStringLiteral(".xmp")};
}

// Writes the master's row to name its file in the folder, in a commit on the disk.
bool writeRow(const DbID &master, const DbID &node, const QString &fileName)
{
    MasterFileTableItem row = CatalogTables::instance().masterFileTable()->getItem(master);
    if (!row.id().isValid())
        return false;
    MSqlQuery query(master.database(), true);
    SyncedCommit synced(query);
    row.setPathID(node, true);
    row.setFilename(MString(fileName));
    return synced.ok() && CatalogTables::instance().masterFileTable()->updateItem(row) && synced.restore();
}

} // namespace

// Arguments: a home folder, the catalogue's folder and a plan file of lines "master<TAB>from
// folder<TAB>to folder". With "setup" after them: makes the catalogue and catalogues each plan's
// master in its first folder. Otherwise: settles what a killed run left, then moves each master
// whose live row still names its first folder to the second with its group, its row following in
// a synced commit before the group's journal row goes, printing "moved <name>"; "done" at the end.
LUMORA_TEST_CHILD(groupMover)
{
    lumoratest::CatalogHome home(arguments.value(0));
    lumoratest::ReportingPrompter prompter;
    DbManager::instance();
    const QString catalogFolder = arguments.value(1);
    const bool setup = arguments.value(3) == QLatin1String("setup");
    QString error;
    if (setup && !Database::createCatalogFiles(catalogFolder, &error))
        return 2;
    const DbIndex db = DbManagerTestAccess::openCatalog(catalogFolder, QStringLiteral("Test"), kCatalogue);
    if (db == 0 || (setup && !AssetDB::initializeDb(db, DbManager::instance()->spec(db))))
        return 2;
    QFile planFile(arguments.value(2));
    if (!planFile.open(QIODevice::ReadOnly))
        return 2;
    QList<QStringList> plan;
    QMap<QString, DbID> nodes;
    for (const QByteArray &line : planFile.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        plan << QString::fromUtf8(line).split(u'\t');
        for (const QString &folder : {plan.last()[1], plan.last()[2]}) {
            if (!nodes.contains(folder))
                nodes.insert(folder, folderNode(db, folder));
            if (nodes.value(folder).isNull())
                return 2;
        }
    }
    if (setup) {
        for (const QStringList &entry : std::as_const(plan)) {
            if (catalogue(db, nodes.value(entry[1]), entry[1], entry[0]).isNull())
                return 2;
        }
        return 0;
    }

    FileMover::settleLeft();
    for (const QStringList &entry : std::as_const(plan)) {
        MasterFileTableItem row(MString(entry[0]), nodes.value(entry[1]), MString(entry[1]));
        if (!CatalogTables::instance().masterFileTable()->getItem(row)
            || CatalogTables::instance().masterFileTable()->getItem(row.id()).pathID() != nodes.value(entry[1]))
            continue; // moved by an earlier run
        FileMover mover;
        MString from(entry[1] + u'/' + entry[0]);
        MString to(entry[2] + u'/' + entry[0]);
        CopyMoveDRUdozuze::MasterPlace place{&mover, row.id(), nodes.value(entry[1])};
        if (CopyMoveDRUdozuze::CopySimilarFiles(from, to, nullptr, &place) != 0)
            return 3;
        if (!writeRow(row.id(), nodes.value(entry[2]), QFileInfo(to.qstring()).fileName())) {
            mover.moveBack(place.group);
            return 4;
        }
        mover.finish(place.group);
        std::printf("moved %s\n", qPrintable(entry[0]));
        std::fflush(stdout);
    }
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}

namespace {

QString run(const QStringList &arguments, int killAfterMs, bool &finished)
{
    return runChild("groupMover", arguments, killAfterMs, finished);
}

} // namespace

// A child moving 50 groups (half of them onto another file system where one is mounted), there
// and back three times, is killed at random moments and started again until it finishes: every group is
// then whole in one folder, its master's row names that folder, no temporary is left, the journal
// is empty and every file holds the bytes it had.
TEST(FileMoverKill, EveryGroupWholeAfterKills)
{
    if (!lumoratest::haveSqlite3())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    QTemporaryDir dir;
    ScratchMount mount;
    if (!mount.ok())
        std::printf("no second file system could be mounted: every group moves within one\n");
    const QString home = dir.path() + QStringLiteral("/home");
    const QString catalog = dir.path() + QStringLiteral("/catalog");
    const QString source = dir.path() + QStringLiteral("/source");
    const QStringList targets{dir.path() + QStringLiteral("/near"),
                              (mount.ok() ? mount.path() : dir.path()) + QStringLiteral("/far")};
    for (const QString &folder : {home, catalog, source, targets[0], targets[1]})
        ASSERT_TRUE(QDir().mkpath(folder));

    QRandomGenerator random(139);
    QMap<QString, QByteArray> before;
    for (int i = 0; i < 50; ++i) {
        const QString master = QStringLiteral("IMG_%1.CR2").arg(i, 4, 10, QLatin1Char('0'));
        for (const QString &name : groupOf(master)) {
            QByteArray bytes(name == master ? 200000 + int(random.bounded(200000)) : 2000, Qt::Uninitialized);
            for (char &c : bytes)
                c = char(random.bounded(256));
            writeFile(source + u'/' + name, bytes);
            before.insert(name, sha256(source + u'/' + name));
        }
    }
    const QString planPath = dir.path() + QStringLiteral("/plan");
    // Each campaign's plan: there (even campaigns) or back (odd ones).
    const auto writePlan = [&](bool back) {
        QString text;
        for (int i = 0; i < 50; ++i) {
            const QString master = QStringLiteral("IMG_%1.CR2").arg(i, 4, 10, QLatin1Char('0'));
            text += master + u'\t' + (back ? targets[i % 2] : source) + u'\t' + (back ? source : targets[i % 2]) + u'\n';
        }
        writeFile(planPath, text.toUtf8());
    };
    writePlan(false);

    bool finished = false;
    const QStringList arguments{home, catalog, planPath};
    const QString setupOutput = run(arguments + QStringList{QStringLiteral("setup")}, -1, finished);
    ASSERT_TRUE(finished) << setupOutput.toStdString();
    int kills = 0;
    int midway = 0;
    int settled = 0;
    int takenBack = 0;
    for (int campaign = 0; campaign < 6; ++campaign) {
        SCOPED_TRACE(campaign);
        const bool back = campaign % 2 == 1;
        writePlan(back);
        QString lastOutput;
        finished = false;
        for (int round = 0; round < 40 && !finished; ++round) {
            const int delay = round < 30 ? 80 + int(random.bounded(600)) : -1;
            const QString output = run(arguments, delay, finished);
            lastOutput = output;
            settled += int(output.count(QStringLiteral("left by process")));
            takenBack += int(output.count(QStringLiteral("taken back")));
            if (!finished) {
                ++kills;
                midway += output.contains(QStringLiteral("moved ")) ? 1 : 0;
            }
            ASSERT_FALSE(output.contains(QStringLiteral("critical:"))) << output.toStdString();
        }
        ASSERT_TRUE(finished) << "the movers never finished";
        ASSERT_TRUE(lastOutput.contains(QStringLiteral("done"))) << lastOutput.toStdString();

        // Every group whole in the folder of its row, no file twice, every byte kept, no
        // temporary left, the journal empty.
        QMap<QString, QByteArray> after;
        for (const QString &folder : {source, targets[0], targets[1]}) {
            for (const QString &name : namesIn(folder)) {
                EXPECT_FALSE(name.startsWith(u'.')) << "a temporary is left: " << name.toStdString();
                EXPECT_FALSE(after.contains(name)) << name.toStdString() << " is in two places";
                after.insert(name, sha256(folder + u'/' + name));
            }
        }
        EXPECT_EQ(after, before);
        QStringList expectedRows;
        for (int i = 0; i < 50; ++i) {
            const QString master = QStringLiteral("IMG_%1.CR2").arg(i, 4, 10, QLatin1Char('0'));
            for (const QString &name : groupOf(master))
                EXPECT_TRUE(QFile::exists((back ? source : targets[i % 2]) + u'/' + name)) << name.toStdString();
            expectedRows << master + u'|' + (back ? QStringLiteral("source") : i % 2 ? QStringLiteral("far") : QStringLiteral("near"));
        }
        EXPECT_EQ(lumoratest::cli(home + QStringLiteral("/rootdb"), QStringLiteral("SELECT count(*) FROM FileMove;")),
                  QStringLiteral("0"));
        EXPECT_EQ(lumoratest::cli(catalog + QStringLiteral("/base"),
                                  QStringLiteral("SELECT m.filename, p.nodeName FROM MasterFile m JOIN Paths p ON "
                                                 "p.id = m.pathID WHERE m.remove = 0 ORDER BY m.filename;")),
                  expectedRows.join(u'\n'));
    }
    std::printf("%d kills, %d of them after some groups had moved; %d left groups settled, %d of them taken back\n", kills, midway, settled,
                takenBack);
}

namespace {

class SettleTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        lumoratest::CatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_from = m_dir.path() + QStringLiteral("/from");
        m_to = m_dir.path() + QStringLiteral("/to");
        QDir().mkpath(m_from);
        QDir().mkpath(m_to);
        m_fromNode = folderNode(db(), m_from);
        m_toNode = folderNode(db(), m_to);
        ASSERT_TRUE(m_fromNode.isValid() && m_toNode.isValid());
    }
    // Makes the journal's rows look left by an ended process.
    void endTheMover() const
    {
        lumoratest::cli(DbManager::rootDb().path(), QStringLiteral("UPDATE FileMove SET process = 0;"));
    }

    QTemporaryDir m_dir;
    QString m_from;
    QString m_to;
    DbID m_fromNode;
    DbID m_toNode;
};

} // namespace

// A left group is brought whole to the place its master's row names, or, when the row names
// neither, to where the master's file is; stale temporaries beside the files go, and a file is
// removed only beside identical bytes.
TEST_F(SettleTest, LeftGroupsFollowTheMastersRow)
{
    struct Case
    {
        const char *name;
        QStringList atFrom;  // files where the group was
        QStringList atTo;    // files where it went
        const char *rowNames; // "from", "to" or "none"
        bool expectTo;
    };
    const QList<Case> cases = {
        {"moved, row committed", {}, {"IMG.CR2", "IMG.xmp"}, "to", true},
        {"moved, row not committed", {}, {"IMG.CR2", "IMG.xmp"}, "from", false},
        {"half moved, row not committed", {"IMG.xmp"}, {"IMG.CR2"}, "from", false},
        {"half moved, row committed", {"IMG.xmp"}, {"IMG.CR2"}, "to", true},
        {"a copy made whole, the source not yet gone", {"IMG.CR2", "IMG.xmp"}, {"IMG.CR2"}, "to", true},
        {"the row gone, the master moved", {"IMG.xmp"}, {"IMG.CR2"}, "none", true},
        {"the row gone, the master not moved", {"IMG.CR2", "IMG.xmp"}, {}, "none", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &folder : {m_from, m_to})
            for (const QString &name : namesIn(folder))
                QFile::remove(folder + u'/' + name);
        for (const QString &name : c.atFrom)
            writeFile(m_from + u'/' + name, name.toUtf8());
        for (const QString &name : c.atTo)
            writeFile(m_to + u'/' + name, name.toUtf8());
        writeFile(m_to + QStringLiteral("/.IMG.xmp.999999999-0123456789ab.part"), "half");
        const DbID master = catalogue(db(), QLatin1String(c.rowNames) == QLatin1String("to") ? m_toNode : m_fromNode,
                                      QLatin1String(c.rowNames) == QLatin1String("to") ? m_to : m_from,
                                      QStringLiteral("IMG.CR2"));
        ASSERT_TRUE(master.isValid());
        const DbID subject = QLatin1String(c.rowNames) == QLatin1String("none") ? DbID(db(), 999999) : master;
        {
            FileMover mover;
            const int group = mover.addMasterGroup(db(), subject, 0,
                                                   {{m_from + QStringLiteral("/IMG.CR2"), m_to + QStringLiteral("/IMG.CR2")},
                                                    {m_from + QStringLiteral("/IMG.xmp"), m_to + QStringLiteral("/IMG.xmp")}});
            ASSERT_TRUE(mover.record());
            ASSERT_TRUE(mover.recorded(group));
        }
        EXPECT_EQ(FileMover::settleLeft(), 0) << "the rows of a live mover stay";
        endTheMover();
        EXPECT_EQ(FileMover::settleLeft(), 1);
        const QStringList whole{"IMG.CR2", "IMG.xmp"};
        EXPECT_EQ(namesIn(m_to), c.expectTo ? whole : QStringList());
        EXPECT_EQ(namesIn(m_from), c.expectTo ? QStringList() : whole);
        EXPECT_EQ(lumoratest::cli(DbManager::rootDb().path(), QStringLiteral("SELECT count(*) FROM FileMove;")),
                  QStringLiteral("0"));
        // The master's row moves on for the next case.
        lumoratest::cli(m_catalog.file("base"), QStringLiteral("UPDATE MasterFile SET remove = 1;"));
    }
}
