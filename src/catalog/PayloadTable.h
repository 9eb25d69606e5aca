#pragma once

#include "AssetDB.h"

#include <QString>
#include <QVariant>

// The base of the tables that keep one payload each (thumbnail bytes, an EXIF block's text) under
// their own row numbers, in the columns id, remove, payload: they store, read, replace and delete
// it without looking into it. Reads see live rows only; rows are flagged removed and restored
// through the base. Writes begin at once and exclusively, and one that fails rolls its level back,
// so that a caller's enclosing commit answers false.
class PayloadTable : public AssetDB
{
protected:
    PayloadTable(const char *table, const char *column);

    // The live row's payload; an invalid QVariant for a null id, no live row or a failed read.
    QVariant payload(DbID id);
    bool isLive(DbID id);
    // Stores the payload as a new row and answers its id; a null id when the insert failed.
    DbID addPayload(const QVariant &value, DbIndex db);
    // Replaces a live row's payload; false for a null id or no live row.
    bool updatePayload(DbID id, const QVariant &value);
    // Deletes a live row outright; false for a null id or no live row.
    bool deleteLive(DbID id);

private:
    const QString m_select;
    const QString m_isLive;
    const QString m_insert;
    const QString m_update;
    const QString m_delete;
};
