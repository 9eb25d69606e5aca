#include "DbSpec.h"

const DbSpec DbSpec::Invalid;

DbSpec::DbSpec(DbIndex connectionId, quint64 databaseId, const MString &localName, const MString &name,
               const QUuid &guid, const MString &url)
    : m_connectionId(connectionId), m_databaseId(databaseId), m_localName(localName), m_name(name), m_guid(guid),
      m_url(url)
{
}

bool DbSpec::operator==(const DbSpec &other) const
{
    return m_connectionId == other.m_connectionId && m_databaseId == other.m_databaseId
        && m_localName == other.m_localName && m_name == other.m_name && m_guid == other.m_guid
        && m_url == other.m_url;
}
