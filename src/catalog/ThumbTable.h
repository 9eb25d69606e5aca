#pragma once

#include "PayloadTable.h"

#include <QByteArray>

#include <vector>

// The thumbnails of a catalog (thumbs file): encoded image bytes (JPEG in practice). Thumbnail ids
// are the table's own row numbers, not ids of the ID table.
class ThumbTable : public PayloadTable
{
public:
    // A thumbnail's bytes, which the record owns (copies share them until one changes); empty
    // when there is none.
    class ThumbTableData
    {
    public:
        ThumbTableData() = default;
        explicit ThumbTableData(const QByteArray &bytes) : m_bytes(bytes) {}
        const char *data() const { return m_bytes.isEmpty() ? nullptr : m_bytes.constData(); }
        int length() const { return int(m_bytes.size()); }
        bool isEmpty() const { return m_bytes.isEmpty(); }
        const QByteArray &bytes() const { return m_bytes; }

    private:
        QByteArray m_bytes;
    };

    ThumbTable() : PayloadTable("Thumb", "thumb") {}

    // The live row's bytes; empty for a null id, a missing, removed or empty row, or a failed read.
    ThumbTableData getThumb(DbID id);
    bool isThumbValid(DbID id);
    // Stores the bytes as a new row and answers its id; an empty record is refused (null id)
    // before any statement, as is a failed insert.
    DbID addThumb(const ThumbTableData &thumb, DbIndex db);
    // Replaces the bytes of a live row; false for a null id, an empty record or no live row.
    bool updateThumb(DbID id, const ThumbTableData &thumb);
    // Deletes a live row outright; false for a null id or no live row.
    bool removeThumb(DbID id);
    // Deletes the live rows no Master or Version row names (flagged rows included, which may be
    // restored): quick thumbnails their masters let go of, and thumbnails whose owner's row was
    // never written because the program ended in between. At the catalog's open, before anything
    // of it runs, or, after sweepLater at the open, on any thread while the catalog is in use: a
    // row added since is unnamed until its owner's row is written, and stays. False when the
    // delete failed.
    bool deleteUnclaimed(DbIndex db);
    // Called at the catalog's open, before anything of it runs, in place of deleteUnclaimed: the
    // ids of the rows added from now until deleteUnclaimed has run are noted, and that sweep
    // leaves them. Any thread.
    static void sweepLater(DbIndex db);
    // Whether sweepLater was called for the catalog and its sweep has not run yet.
    static bool sweepPending(DbIndex db);
    // Deletes the live rows of the ids in one transaction (those already gone or flagged are no
    // failure); false when the delete failed.
    bool deleteRows(DbIndex db, const std::vector<qint64> &ids);
};
