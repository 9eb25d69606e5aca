#pragma once

#include <QMap>
#include <QString>

// The conditions of a query container: per catalog (the database part of its ids), one
// condition over the Container row named C, which the container compiles and adds to its
// statement on that catalog. A plain value; every walk goes by ascending catalog.
//
// Combining two sets works catalog by catalog over the union of their catalogs: where both have
// a condition, the two are joined by the pattern ("(A) and (B)", "(A) or (B)"); otherwise the one
// present is taken as it is. The texts are substituted in one pass, so a "%1" inside a condition
// is kept as written.
class RefinementStrings
{
public:
    RefinementStrings() = default;

    // True when no catalog has a condition of any length.
    bool isEmpty() const;
    bool hasCondition(quint64 database) const { return m_conditions.contains(database); }
    // The condition of the catalog; empty when it has none.
    QString condition(quint64 database) const { return m_conditions.value(database); }
    void setCondition(quint64 database, const QString &condition) { m_conditions.insert(database, condition); }
    const QMap<quint64, QString> &conditions() const { return m_conditions; }

    RefinementStrings operator&(const RefinementStrings &other) const;
    RefinementStrings operator|(const RefinementStrings &other) const;
    // The same catalogs, each condition joined with the text by "(A) and (B)".
    RefinementStrings operator&(const QString &condition) const;
    RefinementStrings &operator&=(const RefinementStrings &other);
    RefinementStrings &operator|=(const RefinementStrings &other);
    RefinementStrings &operator&=(const QString &condition);

    bool operator==(const RefinementStrings &other) const { return m_conditions == other.m_conditions; }
    bool operator!=(const RefinementStrings &other) const { return m_conditions != other.m_conditions; }

private:
    RefinementStrings combined(const RefinementStrings &other, const QString &pattern) const;

    QMap<quint64, QString> m_conditions;
};
