#include "Oner.h"

#include <QHash>

namespace {

// Not owning: an object leaves the registry when it goes.
QHash<QString, const Oner *> &ones()
{
    static QHash<QString, const Oner *> registry;
    return registry;
}

} // namespace

Oner::Oner(QString name) : m_name(std::move(name)) {}

Oner::~Oner()
{
    if (theOne())
        ones().remove(m_name);
}

void Oner::beOne()
{
    ones().insert(m_name, this);
}

bool Oner::theOne() const
{
    return ones().value(m_name, nullptr) == this;
}

bool Oner::anyOne() const
{
    return ones().contains(m_name);
}
