#pragma once

// The SQLite library's process-wide settings, which it takes only before its first connection
// opens (sqlite3_config before sqlite3_initialize).
struct sqlite3;

namespace sqliteprocess {

// Turns SQLite's count of its own memory off: with the count on, every allocation and free of
// every connection takes one mutex of the library's, so a browse's import pass, its catalog
// readers, the thumbnails' commits and the settings writer, each on a connection of its own,
// queued for that mutex (a thousand sleeps on it in 1.5 s of a browse with two IO threads). The
// program reads none of the counts (no soft heap limit, no sqlite3_memory_used). Called before
// every connection the catalog layer opens; once the library is initialised a call changes
// nothing. True when the count is off.
bool configure();

// Sets a connection's defences against the schema of a file from elsewhere: SQLite's defensive
// mode (no writable schema, no journal turned off, no writes to its own pages or to a virtual
// table's shadow tables) and an untrusted schema (the triggers, views and indexes of a file run no
// function that has effects beyond its result, and no virtual table not made safe for it). Called
// on every connection the program opens, before its first statement. False, logged, when SQLite
// refuses either: the connection is then not to be used.
bool defend(sqlite3 *connection);

} // namespace sqliteprocess
