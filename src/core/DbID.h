#pragma once

#include "MAssert.h"

#include <QDebug>
#include <QtGlobal>

#include <cstddef>

// The identity of an object in a catalog database: the number of the database that holds the
// row, and the row number inside it. Valid only when both are non-zero. The database part can
// be set once after construction (an asset learns its catalog before its row).
class DbID
{
public:
    constexpr DbID() = default;
    constexpr DbID(quint64 database, quint64 id) : m_database(database), m_id(id) {}

    constexpr quint64 database() const { return m_database; }
    constexpr quint64 id() const { return m_id; }

    void setDatabase(quint64 database)
    {
        M_ASSERT(m_database == 0, "Trying to setdatabase on an asset that has one already");
        m_database = database;
    }

    constexpr bool isValid() const { return m_database != 0 && m_id != 0; }
    constexpr bool isNull() const { return !isValid(); }

    constexpr bool operator==(const DbID &other) const { return m_database == other.m_database && m_id == other.m_id; }
    constexpr bool operator!=(const DbID &other) const { return !(*this == other); }

private:
    quint64 m_database = 0;
    quint64 m_id = 0;
};

constexpr bool operator!(const DbID &id)
{
    return id.isNull();
}

// Database first, then row, both unsigned.
constexpr bool operator<(const DbID &a, const DbID &b)
{
    return a.database() != b.database() ? a.database() < b.database() : a.id() < b.id();
}

// The low 32 bits of the row number; identities of different databases with equal low row bits
// share a bucket and are told apart by ==.
inline size_t qHash(const DbID &id, size_t seed = 0) noexcept
{
    return static_cast<size_t>(static_cast<quint32>(id.id())) ^ seed;
}

inline QDebug operator<<(QDebug debug, const DbID &id)
{
    debug << "DbID(" << id.database() << ":" << id.id() << ")";
    return debug;
}

// The identity of an entry of the container hierarchy (a folder's child, a stack member), with
// the same two numbers. It is a key of ordered maps only: no hash, and no later database.
class HID
{
public:
    constexpr HID() = default;
    constexpr HID(quint64 database, quint64 id) : m_database(database), m_id(id) {}

    constexpr quint64 database() const { return m_database; }
    constexpr quint64 id() const { return m_id; }

    constexpr bool isValid() const { return m_database != 0 && m_id != 0; }
    constexpr bool isNull() const { return !isValid(); }

    constexpr bool operator==(const HID &other) const { return m_database == other.m_database && m_id == other.m_id; }
    constexpr bool operator!=(const HID &other) const { return !(*this == other); }

private:
    quint64 m_database = 0;
    quint64 m_id = 0;
};

constexpr bool operator!(const HID &id)
{
    return id.isNull();
}

constexpr bool operator<(const HID &a, const HID &b)
{
    return a.database() != b.database() ? a.database() < b.database() : a.id() < b.id();
}

inline size_t qHash(const HID &id, size_t seed = 0) noexcept
{
    return static_cast<size_t>(static_cast<quint32>(id.id())) ^ (static_cast<size_t>(id.database()) << 24) ^ seed;
}

inline QDebug operator<<(QDebug debug, const HID &id)
{
    debug << "HID(" << id.database() << ":" << id.id() << ")";
    return debug;
}
