#pragma once

#include "DbSpec.h"

#include <QString>

// Turns a metadata browse key into the id of its MetaData row in a catalog, without a query on
// every use: the metadata browser's counting asset asks for the ids of every counted key in every
// mounted catalog on every pass, and the browser's refinement for every selected value.
//
// A key is a node's path less the leading "Root of All Meta": the root is the empty key, every
// other key starts with ";" ("Root of All Meta;Rating;3" has the key ";Rating;3"). Keys match
// exactly, letter case included, as the path column does.
//
// One cache serves the process and every catalog. A key's id in a catalog is looked up the first
// time it is asked for and kept, 0 included (the catalog has no such node), until something tells
// the cache otherwise:
//   - metaIdAdded, when a node is added: a kept key looks its id up again in that catalog. The
//     metadata table tells the cache of every node it adds (install()); code that writes MetaData
//     rows some other way calls it after adding them.
//   - dbMounted, when a catalog is mounted (again): the catalog's kept ids are forgotten and looked
//     up on their next use, since the catalog may have changed while it was away.
// Nothing else is ever forgotten; the cache grows with the distinct keys asked for.
//
// Every operation may be called from any thread. One mutex guards the map; the look-ups run
// outside it, so a look-up on one thread never holds up another thread's kept answers. A result
// is kept only when no add or mount of its catalog came while its query ran: the caller gets it
// either way, and a later ask looks again. The mutex is never held while anything else is called.
class MetaDataPathCache
{
public:
    // The row id of the key's node in the catalog, 0 when the catalog has none. A node flagged
    // removed still answers its id (its Browse rows are flagged with it, so it counts nothing). A
    // failed look-up answers 0 and keeps nothing.
    static quint64 metaId(DbIndex db, const QString &key);
    // A node was added in the catalog; path is its key or its full path ("Root of All Meta;...").
    // A key that was never asked for runs no query.
    static void metaIdAdded(const QString &path, DbIndex db);
    // The catalog was mounted: its kept ids are looked up again when next asked for.
    static void dbMounted(DbIndex db);

    // Hears of the metadata table's added nodes and of the catalog manager's mounts; start-up
    // installs it once, before the catalog manager starts.
    static void install();

    // The key of a full path (a path without the root's prefix is taken as a key), and back.
    static QString keyOf(const QString &path);
    static QString pathOf(const QString &key);

    // --- for tests and benchmarks ---
    // Forgets every key.
    static void clear();
    // How many look-up queries have run since the process started.
    static quint64 lookups();
};
