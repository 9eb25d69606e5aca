// A child importing a keyword list is killed at random moments: after every kill the catalogue
// holds all of that list's keywords or none of them, as sqlite3 reads the meta file.

#include "ImportKeywordsCommand.h"

#include "CatalogTables.h"
#include "CatalogTestSupport.h"
#include "ChildProcess.h"
#include "Database.h"
#include "DbManager.h"
#include "MasterTestSupport.h"
#include "MetaDataAsset.h"
#include "MetaDataTable.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

constexpr int kKeywords = 400;
const QUuid kKeywordCatalogue = QUuid::fromString(QStringLiteral("{4f0c8a3e-91b2-4c7d-a5e6-0d1f2b3c4a59}"));

// The program's nodes, each made a little slowly, so that a kill lands inside the import.
class SlowNodes : public MetaNodeStore
{
public:
    bool load(const QString &path, DbIndex db, MetaTableItem &node) override { return m_nodes.load(path, db, node); }
    bool create(const MetaTableItem &parent, MetaTableItem &node) override
    {
        QThread::msleep(2);
        return m_nodes.create(parent, node);
    }
    bool addVersions(const MetaTableItem &node, QList<BrowseTableItem> &rows) override
    {
        return m_nodes.addVersions(node, rows);
    }

private:
    MetaDataNodes m_nodes;
};

} // namespace

// Arguments: a home folder, the catalogue's folder, a mode and a round. "setup" makes the
// catalogue; "run" imports the list "round<n>" with kKeywords keywords below it, printing
// "importing" before and "done" after.
LUMORA_TEST_CHILD(keywordImporter)
{
    lumoratest::CatalogHome home(arguments.value(0));
    lumoratest::ReportingPrompter prompter;
    DbManager::instance();
    const QString catalogFolder = arguments.value(1);
    const QString mode = arguments.value(2);
    QString error;
    if (mode == QLatin1String("setup") && !Database::createCatalogFiles(catalogFolder, &error))
        return 2;
    const DbIndex db = DbManagerTestAccess::openCatalog(catalogFolder, QStringLiteral("Test"), kKeywordCatalogue);
    if (db == 0 || (mode == QLatin1String("setup") && !AssetDB::initializeDb(db, DbManager::instance()->spec(db))))
        return 2;
    if (!librarytest::startCatalogObjects())
        return 2;
    if (mode == QLatin1String("setup"))
        return 0;
    QString text = QStringLiteral("round%1\n").arg(arguments.value(3));
    for (int i = 0; i < kKeywords; ++i)
        text += QStringLiteral("\tkeyword %1\n").arg(i);
    QTextStream stream(&text);
    SlowNodes nodes;
    std::printf("importing\n");
    std::fflush(stdout);
    const ImportKeywordsCommand command(stream, DbID(db, 0), &nodes);
    std::printf("done %d\n", command.importedCount());
    std::fflush(stdout);
    return 0;
}

namespace {

// Runs the child; with a delay, kills it that long after it began importing. Whether it ended
// by itself, and its output.
bool runImporter(const QStringList &arguments, int killAfterMs, QString &output)
{
    QProcess child;
    lumoratest::startChild(child, "keywordImporter", arguments);
    bool killed = false;
    if (killAfterMs >= 0) {
        QByteArray seen;
        QElapsedTimer clock;
        clock.start();
        while (!seen.contains("importing") && child.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
            child.waitForReadyRead(100);
            seen += child.readAllStandardOutput();
        }
        if (!child.waitForFinished(killAfterMs)) {
            ::kill(pid_t(child.processId()), SIGKILL);
            killed = true;
        }
        output = QString::fromUtf8(seen);
    }
    child.waitForFinished(120000);
    output += QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    return !killed && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace

TEST(ImportKeywordsKill, AKilledImportLeavesAllOrNoneOfItsKeywords)
{
    if (!lumoratest::haveSqlite3())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    QTemporaryDir dir;
    const QString home = dir.path() + QStringLiteral("/home");
    const QString catalog = dir.path() + QStringLiteral("/catalog");
    for (const QString &folder : {home, catalog})
        ASSERT_TRUE(QDir().mkpath(folder));
    QString output;
    ASSERT_TRUE(runImporter({home, catalog, QStringLiteral("setup")}, -1, output)) << output.toStdString();

    const auto keywordsOf = [&](int round) {
        return lumoratest::cli(catalog + QStringLiteral("/meta"),
                               QStringLiteral("SELECT count(*) FROM MetaData WHERE remove = 0 AND path LIKE "
                                              "'Root of All Meta;Keywords;round%1%';")
                                   .arg(round))
            .toInt();
    };
    QRandomGenerator random(4431);
    int killedMidway = 0;
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        // The import takes about a second: the kill lands in it, or just after it.
        const int delay = 50 + int(random.bounded(900));
        const bool finished = runImporter({home, catalog, QStringLiteral("run"), QString::number(round)}, delay, output);
        ASSERT_FALSE(output.contains(QStringLiteral("warning:"))) << output.toStdString();
        const int kept = keywordsOf(round);
        EXPECT_TRUE(kept == 0 || kept == kKeywords + 1) << kept << " of " << kKeywords + 1 << " keywords kept after "
                                                         << delay << " ms";
        if (finished)
            EXPECT_EQ(kept, kKeywords + 1) << output.toStdString();
        else if (kept == 0)
            ++killedMidway;
    }
    EXPECT_GT(killedMidway, 0) << "no kill landed inside an import";
    // Once not killed, the whole list goes in.
    ASSERT_TRUE(runImporter({home, catalog, QStringLiteral("run"), QStringLiteral("9")}, -1, output)) << output.toStdString();
    EXPECT_EQ(keywordsOf(9), kKeywords + 1);
    EXPECT_TRUE(output.contains(QStringLiteral("done %1").arg(kKeywords + 1))) << output.toStdString();
}
