#pragma once

#include "PayloadTable.h"

#include <QString>

// The metadata blocks of a catalog's masters: each block one text (the XMP form of a master's
// EXIF, TIFF, GPS and IPTC fields), stored as text. Block ids are the table's own row numbers,
// never given out twice in a catalog, even after a row was deleted.
class ExifTable : public PayloadTable
{
public:
    ExifTable() : PayloadTable("Exif", "exif") {}

    // The live block's text; empty for a null id, a missing or removed row, or a failed read.
    QString getExif(DbID id);
    bool isExifValid(DbID id);
    // Stores the text as a new block and answers its id; an empty text is refused (null id)
    // before any statement, as is a failed insert.
    DbID addExif(const QString &text, DbIndex db);
    // Replaces a live block's text; false for a null id, an empty text or no live row.
    bool updateExif(DbID id, const QString &text);
    // Deletes a live row outright; false for a null id or no live row.
    bool removeExif(DbID id);
};
