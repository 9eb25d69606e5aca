#pragma once

#include "MString.h"

#include <QUuid>
#include <QtGlobal>

// The index of an open catalog in the catalog manager's table for this run: from 1 upwards in
// the order the catalogs were opened, 0 for no catalog. It is the database part of every DbID of
// a catalog object and is never stored on disk; the stable id of a catalog is its row in the root
// database's table DB (DbSpec::databaseId).
using DbIndex = quint64;

// The description of one catalog, a plain value.
class DbSpec
{
public:
    DbSpec() = default;
    DbSpec(DbIndex connectionId, quint64 databaseId, const MString &localName, const MString &name, const QUuid &guid,
           const MString &url);

    // The catalog's index in this run.
    DbIndex connectionId() const { return m_connectionId; }
    // The id of its row in the root database's table DB; 0 while it has none.
    quint64 databaseId() const { return m_databaseId; }
    // "cachedb" marks the cache catalog.
    const MString &localName() const { return m_localName; }
    const MString &name() const { return m_name; }
    const QUuid &guid() const { return m_guid; }
    // The catalog folder.
    const MString &url() const { return m_url; }
    void setUrl(const MString &url) { m_url = url; }

    bool operator==(const DbSpec &other) const;
    bool operator!=(const DbSpec &other) const { return !(*this == other); }

    // No catalog: what the lookups answer when there is none.
    static const DbSpec Invalid;

private:
    DbIndex m_connectionId = 0;
    quint64 m_databaseId = 0;
    MString m_localName;
    MString m_name;
    QUuid m_guid;
    MString m_url;
};
