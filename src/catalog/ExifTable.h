#pragma once

#include "PayloadTable.h"

#include <QByteArray>
#include <QString>

// The metadata blocks of a catalog's masters: each block one text (the XMP form of a master's
// EXIF, TIFF, GPS and IPTC fields). Since schema 22 a block is stored packed (packText): its UTF-8
// bytes deflated against a dictionary of the text's own frame and field names, a fifth to a
// tenth of the text; a block stored before as text reads as it did, and step 22 packs them. Block
// ids are the table's own row numbers, never given out twice in a catalog, even after a row was
// deleted.
class ExifTable : public PayloadTable
{
public:
    ExifTable() : PayloadTable("Exif", "exif") {}

    // The live block's text; empty for a null id, a missing or removed row, a failed read or a
    // packed block that does not unpack (logged).
    QString getExif(DbID id);
    bool isExifValid(DbID id);
    // Stores the text as a new block and answers its id; an empty text is refused (null id)
    // before any statement, as is a failed insert.
    DbID addExif(const QString &text, DbIndex db);
    // Stores a text packed already (packText's result, made on another thread) as a new block;
    // an empty value is refused (null id) before any statement.
    DbID addPackedExif(const QByteArray &packed, DbIndex db);
    // Replaces a live block's text; false for a null id, an empty text or no live row.
    bool updateExif(DbID id, const QString &text);
    // Deletes a live row outright; false for a null id or no live row.
    bool removeExif(DbID id);

    // A block as stored: the four bytes 00 4C 58 01, then the text's UTF-8 bytes in zlib's format
    // (its Adler-32 check included), deflated against dictionary(). Empty when zlib fails.
    static QByteArray packText(const QString &text);
    // A stored value as text: a packed block unpacked (false in ok when it does not unpack), any
    // other value (text, or bytes the program stored before) as its text. A block that inflates
    // past 64 MiB does not unpack either.
    static QString unpackText(const QVariant &stored, bool *ok = nullptr);
    // The dictionary packed blocks are deflated against. Never changed: every block packed with it
    // reads through it.
    static QByteArray dictionary();

    // Step 22 packs the blocks stored as text.
    bool upgrade(unsigned step, DbIndex db, MSqlQuery &query) override;
    // Step 22's work follows the number of blocks, taken from the row ids.
    qint64 upgradeWork(unsigned step, DbIndex db, MSqlQuery &query) override;
};
