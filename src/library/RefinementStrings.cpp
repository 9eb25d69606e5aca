/*
 * Joins condition texts catalog by catalog: both set operators share one merge and differ only in
 * its pattern, and the assigning forms build the joined set before replacing their own.
 */
#include "RefinementStrings.h"

// A catalog stored with an empty text counts as empty here, though hasCondition() still reports
// it.
bool RefinementStrings::isEmpty() const
{
    for (const QString &condition : m_conditions) {
        if (!condition.isEmpty())
            return false;
    }
    return true;
}

RefinementStrings RefinementStrings::combined(const RefinementStrings &other, const QString &pattern) const
{
    RefinementStrings result;
    // Starting from our own entries keeps the catalogs that other lacks.
    result.m_conditions = m_conditions;
    for (auto it = other.m_conditions.cbegin(); it != other.m_conditions.cend(); ++it) {
        const auto mine = m_conditions.constFind(it.key());
        // The multi-argument arg() substitutes both at once: a "%1" inside a text stays.
        result.m_conditions.insert(it.key(), mine == m_conditions.cend() ? it.value() : pattern.arg(mine.value(), it.value()));
    }
    return result;
}

RefinementStrings RefinementStrings::operator&(const RefinementStrings &other) const
{
    // The parentheses preserve precedence: "a or b" with "c" gives "(a or b) and (c)".
    return combined(other, QStringLiteral("(%1) and (%2)"));
}

RefinementStrings RefinementStrings::operator|(const RefinementStrings &other) const
{
    return combined(other, QStringLiteral("(%1) or (%2)"));
}

RefinementStrings RefinementStrings::operator&(const QString &condition) const
{
    RefinementStrings result;
    // Only catalogs already present are visited, so an empty set stays empty and the text is
    // dropped.
    for (auto it = m_conditions.cbegin(); it != m_conditions.cend(); ++it)
        result.m_conditions.insert(it.key(), QStringLiteral("(%1) and (%2)").arg(it.value(), condition));
    return result;
}

RefinementStrings &RefinementStrings::operator&=(const RefinementStrings &other)
{
    return *this = *this & other;
}

RefinementStrings &RefinementStrings::operator|=(const RefinementStrings &other)
{
    return *this = *this | other;
}

RefinementStrings &RefinementStrings::operator&=(const QString &condition)
{
    return *this = *this & condition;
}
