#pragma once

// Two catalogs with a small metadata tree (made in SetUp) and Browse rows written by the sqlite3
// program, mounted alone for the test's life, with sqlite3 as the oracle of the counts.

#include "MasterTestSupport.h"

#include "AssetHub.h"
#include "DbManager.h"
#include "MetaCountingAsset.h"
#include "MetaDataPathCache.h"
#include "MetaDataTable.h"
#include "MetaTableItem.h"

#include <QCoreApplication>
#include <QMap>
#include <QRandomGenerator>

namespace metatest {

// The nodes below the catalog's standard top level, by key, with their types. PlacesOld's key
// begins with the text of Places's.
inline const QList<std::pair<const char *, const char *>> &treeNodes()
{
    static const QList<std::pair<const char *, const char *>> s_nodes = {
        {";Keywords;Places", "KW"},    {";Keywords;Places;Paris", "KW"}, {";Keywords;PlacesOld", "KW"},
        {";Keywords;Animals", "KW"},   {";Keywords;O'Brien's", "KW"},
    };
    return s_nodes;
}

// The keywords a version may carry, each a path below Keywords.
inline const QStringList &keywords()
{
    static const QStringList s_keywords = {
        QStringLiteral("Places;Paris;Louvre"), QStringLiteral("Places;Rome"), QStringLiteral("Places;O'Hare"),
        QStringLiteral("PlacesOld;Berlin"),    QStringLiteral("PlacesOld;Vienna"), QStringLiteral("Animals;Dog"),
        QStringLiteral("Animals;Cat"),         QStringLiteral("O'Brien's;pub")};
    return s_keywords;
}

inline QString quoted(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

// The id of the node with the key, as sqlite3 reads it (an SQL expression).
inline QString nodeOf(const QString &key)
{
    return QStringLiteral("(SELECT id FROM MetaData WHERE path = %1)").arg(quoted(MetaDataPathCache::pathOf(key)));
}

// What sqlite3 counts under the key, as the counting asset counts: distinct versions per value of
// the node's live rows in each catalog's meta file (of the versions listed per catalog, when a
// scope is given), summed, keyed "key;value"; values counting nothing are left out. The node's
// implied rows, which are not stored, count as rows of the name of each node right below it for
// the versions with a live row under that node or under one whose path continues its own.
inline QMap<QString, int> counted(const QMap<DbIndex, QString> &metaFiles, const QString &key,
                                  const QMap<DbIndex, QString> *scope = nullptr)
{
    QMap<QString, int> counts;
    for (const auto &[catalog, file] : metaFiles.asKeyValueRange()) {
        QString where;
        if (scope) {
            if (!scope->contains(catalog))
                continue;
            where = QStringLiteral(" AND childID IN (%1)").arg(scope->value(catalog));
        }
        const QStringList lines = lumoratest::cliLines(
            file, QStringLiteral("SELECT value || '|' || count(DISTINCT childID) FROM (SELECT value, childID FROM Browse "
                                 "WHERE id = %1 AND remove = '0' UNION ALL SELECT c.value AS value, b.childID AS childID "
                                 "FROM MetaData c JOIN MetaData n ON n.id = c.id OR substr(n.path, 1, length(c.path) + 1) "
                                 "= c.path || ';' JOIN Browse b ON b.id = n.id AND b.remove = '0' WHERE c.parent = %1) "
                                 "WHERE 1%2 GROUP BY value;")
                      .arg(nodeOf(key), where));
        for (const QString &line : lines) {
            const qsizetype bar = line.lastIndexOf(QLatin1Char('|'));
            counts[key + QLatin1Char(';') + line.left(bar)] += line.mid(bar + 1).toInt();
        }
        // A rating, colour label or flag of 0 is stored as no row: a version filed (with a live
        // mark) without a live row under the node holds 0 there.
        if (key != QLatin1String(";Rating") && key != QLatin1String(";Color Label") && key != QLatin1String(";Tag"))
            continue;
        const int zeros = lumoratest::cli(file, QStringLiteral("SELECT count(*) FROM (SELECT id AS childID FROM BrowseFiled "
                                                               "WHERE remove = '0') r WHERE 1%2 AND NOT EXISTS (SELECT 1 "
                                                               "FROM Browse s WHERE s.childID = r.childID AND s.id = %1 AND "
                                                               "s.remove = '0');")
                                                    .arg(nodeOf(key), where))
                              .toInt();
        if (zeros > 0)
            counts[key + QStringLiteral(";0")] += zeros;
    }
    return counts;
}

// A counting asset's counts of the key's own values (keys of deeper nodes left out).
inline QMap<QString, int> countsUnder(const QMap<QString, int> &counts, const QString &key)
{
    QMap<QString, int> under;
    for (const auto &[candidate, count] : counts.asKeyValueRange()) {
        if (candidate.startsWith(key + QLatin1Char(';')) && !candidate.mid(key.size() + 1).contains(QLatin1Char(';')))
            under.insert(candidate, count);
    }
    return under;
}

// Runs the events of this thread: timers, the asset hub's notices, deferred deletions.
inline void deliver()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Lets a counting asset's restart delays pass on its test clock (now, which it reads) until no
// restart is left and it has counted.
inline void settle(const AssetPtr<MetaCountingAsset> &asset, qint64 &now)
{
    for (int round = 0; round < 20; ++round) {
        now += 250;
        asset->checkTimers();
        {
            AutoUser user;
            asset->waitBlock(user);
        }
        deliver();
        if (!asset->restartPending() && asset->valid())
            return;
    }
    ADD_FAILURE() << "the asset did not settle";
}

// Makes the catalogs the only mounted ones, with an empty path cache; answers those mounted before.
inline QList<DbIndex> mountAlone(const QList<DbIndex> &catalogs)
{
    const QList<DbIndex> before = DbManager::instance()->mountedDbs();
    for (const DbIndex db : before)
        DbManagerTestAccess::unmount(db);
    for (const DbIndex db : catalogs)
        DbManagerTestAccess::mount(db);
    MetaDataPathCache::clear();
    return before;
}

class TwoCatalogs : public librarytest::MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_second.isValid());
        AssetHub::instance();
        m_mountedBefore = mountAlone(catalogs());
        addTree();
    }
    void TearDown() override
    {
        deliver();
        mountAlone(m_mountedBefore);
        MasterTest::TearDown();
    }

    DbIndex second() const { return m_second.index(); }
    QList<DbIndex> catalogs() const { return {db(), second()}; }
    QString metaFile(DbIndex catalog) const
    {
        return (catalog == db() ? m_catalog : m_second).file("meta");
    }
    QString baseFile(DbIndex catalog) const
    {
        return (catalog == db() ? m_catalog : m_second).file("base");
    }
    QString sql(DbIndex catalog, const QString &statement) const
    {
        return lumoratest::cli(metaFile(catalog), statement);
    }
    // The node's id as sqlite3 reads it; 0 without one.
    quint64 idOf(DbIndex catalog, const QString &key) const
    {
        return sql(catalog, QStringLiteral("SELECT ifnull(%1, 0);").arg(nodeOf(key))).toULongLong();
    }

    // Adds the tree's nodes through the table, the second catalog after a node of its own, so that
    // its ids differ from the first's.
    void addTree()
    {
        for (const DbIndex catalog : catalogs()) {
            if (catalog == second())
                addNode(catalog, QStringLiteral(";Tag;first in the second catalog"), QStringLiteral("TAG"));
            for (const auto &[key, type] : treeNodes())
                addNode(catalog, QString::fromUtf8(key), QString::fromLatin1(type));
        }
    }
    DbID addNode(DbIndex catalog, const QString &key, const QString &type)
    {
        MetaTableItem item;
        item.setPath(MString(MetaDataPathCache::pathOf(key)));
        item.setType(MString(type));
        lumoratest::TableNodes nodes;
        EXPECT_TRUE(CatalogTables::instance().metaDataTable()->addPath(item, catalog, nodes, nullptr));
        return CatalogTables::instance().metaDataTable()->getIDForPath(item.getPath(), catalog);
    }

    // Browse rows of the versions first..last of the catalog, as the import files them: a rating
    // each, a few keywords (with the implied rows above them), some rows twice and some flagged
    // removed. The same seed gives the same rows.
    void fileVersions(DbIndex catalog, int first, int last, quint32 seed)
    {
        QRandomGenerator random(seed);
        QString script = QStringLiteral("BEGIN;\n");
        // A keyword's rows as an older writer filed them: each level above its value implied, all
        // of them flagged together (the program derives the implied ones from the value's row).
        const auto row = [&](const QString &key, int version, const QString &value, bool implied, int remove, int times) {
            for (int i = 0; i < times; ++i)
                script += QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
                                         "VALUES (%1, %2, %3, 0, 0, %5, %4);\n")
                              .arg(nodeOf(key))
                              .arg(version)
                              .arg(quoted(value))
                              .arg(remove)
                              .arg(implied ? 1 : 0);
        };
        const auto draw = [&random] {
            const int remove = random.bounded(10) == 0 ? 1 : 0;
            return std::pair(remove, random.bounded(8) == 0 ? 2 : 1);
        };
        for (int version = first; version <= last; ++version) {
            const QString rating = QString::number(random.bounded(6));
            const auto [remove, times] = draw();
            row(QStringLiteral(";Rating"), version, rating, false, remove, times);
            for (const QString &keyword : keywords()) {
                if (random.bounded(3) != 0)
                    continue;
                const auto [removed, copies] = draw();
                const QStringList names = keyword.split(QLatin1Char(';'));
                QString node = QStringLiteral(";Keywords");
                for (qsizetype level = 0; level < names.size(); ++level) {
                    row(node, version, names.at(level), level + 1 < names.size(), removed, copies);
                    node += QLatin1Char(';') + names.at(level);
                }
            }
        }
        sql(catalog, script + QStringLiteral("COMMIT;"));
    }

    // What sqlite3 counts under the key over every mounted catalog (see counted).
    QMap<QString, int> oracle(const QString &key, const QMap<DbIndex, QString> *scope = nullptr)
    {
        QMap<DbIndex, QString> files;
        for (const DbIndex catalog : DbManager::instance()->mountedDbs())
            files.insert(catalog, metaFile(catalog));
        return counted(files, key, scope);
    }
    static QMap<QString, int> countsUnder(const QMap<QString, int> &counts, const QString &key)
    {
        return metatest::countsUnder(counts, key);
    }

    static void deliver() { metatest::deliver(); }

    lumoratest::TestCatalog m_second;
    QList<DbIndex> m_mountedBefore;
};

} // namespace metatest
