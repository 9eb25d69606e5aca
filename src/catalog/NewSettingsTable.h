#pragma once

#include "AssetDB.h"

#include <QList>
#include <QMultiMap>

#include <shared_mutex>

class NewSettingsItem;

// The settings rows of a catalog's settings sets (NewSettings and NewSettingsMulti, settings file):
// one row per option value and layer; a list option (keywords) has one NewSettingsMulti row per
// value. The settings-level pseudo-rows have layer -1.
// SQLite compares table names ignoring case, so the name reaches the table whatever its spelling.
//
// Every write of several rows runs in one transaction, joining the caller's: all or none.
class NewSettingsTable : public AssetDB
{
public:
    NewSettingsTable() : AssetDB("NEWSETTINGS") {}

    // Serialises whole settings loads (readers) against writes of settings rows by the commands
    // (writers), across all catalogs. The table's own operations never take it.
    static std::shared_mutex &rwLock();

    // Stores a whole set of rows of one settings set (the items' settings id, all alike), by layer.
    // Single-valued rows the items do not repeat go; the values of the list options among the
    // items replace the stored ones, or with keepMulti join them; list options not among the
    // items keep their values. Nothing is stored when any statement fails. Rows are stored in the
    // order they were added to the map, so that getItems files them as the map held them (a list
    // option's elements keep their order).
    bool addOrUpdate(const QMultiMap<int, NewSettingsItem> &items, DbIndex db, bool keepMulti);
    // The same on the query's connection and open transaction (a connection to the settings file
    // alone, whose tables go unqualified); false at the first statement that fails, the caller
    // rolling back.
    static bool writeSet(MSqlQuery &query, const QMultiMap<int, NewSettingsItem> &items, bool keepMulti);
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

private:
    static bool setSetRemoved(DbID settingsID, bool removed);
    static bool copyRows(MSqlQuery &query, DbID source, DbID target);
    // Inserts (or replaces) the rows into the table on the query's open transaction, many a
    // statement; false at the first statement that fails.
    static bool insertRows(MSqlQuery &query, const QString &table, const QList<const NewSettingsItem *> &rows);
};
