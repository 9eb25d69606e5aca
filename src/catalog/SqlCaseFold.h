#pragma once

#include <QString>

struct sqlite3;

// The case fold that the catalogs' text searches compare by. SQLite's LIKE ignores the letter
// case of ASCII only, so "athens" found "Athens" while "αθήνα" missed "Αθήνα": a search compares
// kCaseFoldFunction(text) LIKE kCaseFoldFunction(pattern), which folds every script as LIKE folds
// ASCII. The function is registered on every catalog connection (DbManager::setupConnection).
namespace sqlcasefold {

// The SQL name of the one-argument fold function.
inline constexpr char kCaseFoldFunction[] = "casefold";

// The Unicode case fold of the text (QString::toCaseFolded); what the SQL function answers.
QString folded(const QString &text);

// Registers the function on the connection: deterministic, and callable only from the program's
// own statements, not from a view or trigger a catalog from elsewhere carries. False when SQLite
// refused it.
bool registerOn(sqlite3 *connection);

} // namespace sqlcasefold
