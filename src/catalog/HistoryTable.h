#pragma once

#include "AssetDB.h"

#include <QMultiMap>

class NewSettingsItem;

// The settings history rows of a catalog (settings file): per settings set and revision, each
// option the change touched with its new and old value and its layer. Rows are flagged removed
// and restored with their settings set.
// SQLite compares table names ignoring case, so the name reaches the table whatever its spelling.
class HistoryTable : public AssetDB
{
public:
    HistoryTable() : AssetDB("HISTORY") {}

    // Appends one row per item under the settings set (the items' own settings ids are not used),
    // in one transaction joining the caller's: all or none. Rows are stored in the order they were
    // added to the map, so that getHistory files them as the map held them.
    bool addHistory(const QMultiMap<int, NewSettingsItem> &rows, DbID settingsID);
    // Adds the set's live rows to the map under their revisions (the map is not emptied), in the
    // order they were stored: under one revision the map hands the last stored first.
    bool getHistory(QMultiMap<qint64, NewSettingsItem> &history, DbID settingsID);
};
