#pragma once

// The SQLite library's process-wide settings, which it takes only before its first connection
// opens (sqlite3_config before sqlite3_initialize).
namespace sqliteprocess {

// Turns SQLite's count of its own memory off: with the count on, every allocation and free of
// every connection takes one mutex of the library's, so a browse's import pass, its catalog
// readers, the thumbnails' commits and the settings writer, each on a connection of its own,
// queued for that mutex (a thousand sleeps on it in 1.5 s of a browse with two IO threads). The
// program reads none of the counts (no soft heap limit, no sqlite3_memory_used). Called before
// every connection the catalog layer opens; once the library is initialised a call changes
// nothing. True when the count is off.
bool configure();

} // namespace sqliteprocess
