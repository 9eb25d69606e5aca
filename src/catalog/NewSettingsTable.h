#pragma once

#include "AssetDB.h"

#include <QByteArray>
#include <QList>
#include <QMultiMap>

#include <atomic>
#include <functional>
#include <memory>
#include <shared_mutex>

class NewSettingsItem;

// The settings rows of a catalog's settings sets (NewSettings and NewSettingsMulti, settings file):
// one row per option value and layer; a list option (keywords) has one NewSettingsMulti row per
// value. The settings-level pseudo-rows have layer -1.
// SQLite compares table names ignoring case, so the name reaches the table whatever its spelling.
//
// A set may be stored against a base: the whole single-valued rows of the defaults it was made
// from, kept once per catalog in SettingsBase and SettingsBaseRow (settings file) and never changed
// once stored. Such a set holds the row "-base" (layer -1, the base's id), its rows that differ
// from the base's and, for each base row it lacks, a row "-unset-" + name under the row's layer
// (the upgrade also marks a base row the set holds under another remove flag than its own: once
// the purge takes the row, the set lacks it). The thumbnails' marks (ownRowNames) are stored as
// every row is, only where they differ from the base's (schema 22; before, every set held them):
// the thumbnails' data reads a mark the set lacks from its base (marksStatement). Whoever reads
// the rows through this table gets the whole set as it was given; SQL that reads single-valued
// values of many sets goes through the view SettingsValue, and SQL that rewrites them expands the
// sets first (expandSets).
//
// Every write of several rows runs in one transaction, joining the caller's: all or none.
class NewSettingsTable : public AssetDB
{
public:
    NewSettingsTable() : AssetDB("NEWSETTINGS") {}

    // The whole rows of a set that others are stored against, as a set's rows are given to
    // addOrUpdate (the list rows are left out: a set keeps its own), with their digest.
    struct Base
    {
        QList<NewSettingsItem> rows;
        QByteArray digest;
    };
    static std::shared_ptr<const Base> makeBase(const QMultiMap<int, NewSettingsItem> &whole);
    // The layer -1 row that names a set's base, and the prefix of the rows that say it lacks one.
    static const QString &baseRowName();
    static const QString &unsetPrefix();

    // Serialises whole settings loads (readers) against writes of settings rows by the commands
    // (writers), across all catalogs. The table's own operations never take it.
    static std::shared_mutex &rwLock();

    // Stores a whole set of rows of one settings set (the items' settings id, all alike), by layer.
    // Single-valued rows the items do not repeat go; the values of the list options among the
    // items replace the stored ones, or with keepMulti join them; list options not among the
    // items keep their values. Nothing is stored when any statement fails. Rows are stored in the
    // order they were added to the map, so that getItems files them as the map held them (a list
    // option's elements keep their order).
    // With a base the set is stored against it; without one against the base it already names,
    // or whole when it names none.
    bool addOrUpdate(const QMultiMap<int, NewSettingsItem> &items, DbIndex db, bool keepMulti,
                     const Base *base = nullptr);
    // The same on the query's connection and open transaction (a connection to the settings file
    // alone, whose tables go unqualified); false at the first statement that fails, the caller
    // rolling back.
    static bool writeSet(MSqlQuery &query, const QMultiMap<int, NewSettingsItem> &items, bool keepMulti,
                         const Base *base = nullptr);
    // Gives the sets whose ids the SELECT answers (one column) every row of their base they do not
    // override, and drops their base: their rows are whole again, for statements that read and
    // rewrite rows of many sets. A set whose base holds no rows keeps it (logged), so that it goes
    // on refusing to read. On the query's open transaction; false when a statement failed. The
    // sets are listed once, in the temporary table expandedSets, while it works.
    static bool expandSets(MSqlQuery &query, const QString &selectIds);
    // Deletes the set's list-option rows (NewSettingsMulti), joining the caller's transaction.
    bool deleteListRows(DbID settingsID);
    // Adds the set's rows of the layer (-1: every layer) to the map under their layers (the map
    // is not emptied), in the order they were stored. False when either table could not be read.
    bool getItems(QMultiMap<int, NewSettingsItem> &items, DbID settingsID, int layer);
    // Copies every row of the source set (removed flags included) to the target, or with a null
    // target to a new settings id of the source's catalog (no Settings row is made). The id that
    // received the rows, or a null id with nothing copied.
    DbID duplicateSettings(DbID source, DbID target);
    // Deletes the set's rows, its history rows and their revision texts, all or none; the
    // Settings row and the id stay.
    bool deleteSettings(DbID settingsID);
    // Deletes the settings rows above the catalog's last id (Settings, NewSettings and
    // NewSettingsMulti): sets written for versions whose rows never reached the base file (a
    // writer stopped between the settings file's commit and its own). Writes only when it finds
    // some; false when they could not be read or deleted.
    bool deleteUnclaimedSets(DbIndex db);

    // The remove flag of the rows that went with their whole set: removed (not 0) as every removed
    // row, but told apart from the rows removed before the set, which stay removed (1) when the
    // set comes back.
    static constexpr int kRemovedWithSet = 2;

    // Flags a whole settings set removed: its live rows in NewSettings, NewSettingsMulti and
    // History and its Settings row (kRemovedWithSet), in one transaction (the caller's, when it
    // holds one). A failed statement is logged and nothing is flagged; false then, and for a null
    // id.
    bool removeID(DbID settingsID) override;
    // Makes the set present again, the same way: the rows that went with it (rows whose flag was
    // NULL read 0 after).
    bool unRemoveID(DbID settingsID) override;

    bool upgrade(unsigned step, DbIndex db, MSqlQuery &query) override;
    // Steps 21, 22 and 25 read every row of NewSettings a few times over: their work follows their
    // number, taken from the row ids (a look-up of two keys, where count(*) would read them all
    // once more); a table keyed without row ids has had them.
    qint64 upgradeWork(unsigned step, DbIndex db, MSqlQuery &query) override;
    // Makes the tables of the bases, and stores the sets against one, when the settings file has
    // none: the upgrade's transaction commits the base file (which holds the schema version)
    // before the settings file, so a crash between the two leaves an upgraded catalog whose
    // settings are still all whole. The open runs it where the file has no bases, and then the
    // rest of the upgrade's work (its last step again, the compaction); false when it failed. The
    // progress, when given, is told as the upgrade's (DBUpdate::Progress) while the sets are
    // stored; it is told nothing when the file has its bases. A stop flag set meanwhile ends it rolled back, false.
    bool ensureBases(DbIndex db, const std::function<void(int value, int maximum)> &progress = {},
                     const std::atomic<bool> *stop = nullptr);
    // Whether the settings file has the tables of the bases (ensureBases has nothing to do);
    // false also when that cannot be read.
    static bool hasBases(DbIndex db);

    // The thumbnails' marks, read for many versions at once: sets stored against a base before
    // schema 22 held them whatever their base's values (schema step 21 keeps them so, step 22
    // lets go of those equal to their base's).
    static const QStringList &ownRowNames();
    // The statement that reads the marks of the versions whose Container rows the clause picks
    // (%1, "WHERE C.hid IN (...)"): hid, name and value of each mark a version's set holds, or
    // else its base's, a mark the set says it lacks left out, as getItems reads them.
    static QString marksStatement(const QString &clause);

private:
    // expandSets over sets the SELECT answers each once.
    static bool expandListedSets(MSqlQuery &query, const QString &selectIds);
    // The id of the base with these rows in the query's catalog, stored first when it has none
    // and stored again when it lost rows; 0 on failure.
    static qint64 storeBase(MSqlQuery &query, const Base &base);
    // The rows of the set that the query reads (settingsID bound), whole; false on failure or
    // when its base is missing.
    static bool readWhole(MSqlQuery &query, qint64 settingsID, QList<NewSettingsItem> &rows);
    // Converts the catalog's whole sets to sets stored against one base made of the values most
    // of them share (the schema step that brought bases in).
    static bool storeSetsAgainstBase(MSqlQuery &query);
    // The whole step on the query's transaction: the bases' tables, the sets stored against one,
    // then the view over them.
    static bool bringInBases(MSqlQuery &query);
    // Schema step 22: a set stored against a base lets go of the marks that hold the base's value.
    static bool dropMarksOfTheirBase(MSqlQuery &query);
    // Schema step 25: the single-valued rows into a table keyed by set, name and layer, without
    // row ids.
    static bool keyRows(MSqlQuery &query);
    static bool setSetRemoved(DbID settingsID, bool removed);
    static bool copyRows(MSqlQuery &query, DbID source, DbID target);
    // Inserts (or replaces) the rows into the table on the query's open transaction, many a
    // statement; false at the first statement that fails.
    static bool insertRows(MSqlQuery &query, const QString &table, const QList<const NewSettingsItem *> &rows);
};
