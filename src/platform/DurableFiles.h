#pragma once

#include <QList>
#include <QString>

// Copies and moves that put a file under its name only once it is whole and on the disk, and that
// never replace what exists: for files the program is entrusted with (imported pictures, library
// masters), where a kill, a full disk or a read-only folder must leave the file in exactly one
// complete place.
//
// Each answers true when it worked; on failure errno tells why (EEXIST when the name is taken)
// and nothing of the attempt is left in the destination folder. Any thread may call them.
namespace marlet {

// Makes the folder's entries (names just created, renamed or removed) durable.
bool syncFolder(const QString &folder);

// Copies source to destination, at which nothing may exist: the bytes go to a hidden temporary
// file in the destination's folder (partfile's naming; the stale ones a killed run left for the
// destination are swept first), which is synced, renamed to the destination without replacing
// anything, and the folder synced.
bool copyFileDurably(const QString &source, const QString &destination);

// Moves source to destination, at which nothing may exist. On one file system it is a rename that
// never replaces, with both folders synced. Onto another file system it is a durable copy (as
// copyFileDurably), then the source is removed and its folder synced; when the source cannot be
// removed the copy is taken back, so the file is never in two places. A failure leaves the source
// as it was.
bool moveFileDurably(const QString &source, const QString &destination);

// One file of a batch of copies or moves: what goes where, and how it went.
struct DurableTransfer
{
    QString source;
    QString destination;
    bool done = false;
    int error = 0; // errno of one that failed
};

// Copies (or moves) each file of the batch as copyFileDurably (moveFileDurably) does, with the
// same guarantees for each, but side by side: the copies are written and synced on a few threads
// at once and every folder is synced once for the whole batch, since the syncs, not the bytes, are
// what a batch of small files waits for. It sweeps no stale temporaries (a sweep reads the whole
// folder, once for each file): a batch is for names just chosen free.
void transferDurably(QList<DurableTransfer> &transfers, bool move);

} // namespace marlet
