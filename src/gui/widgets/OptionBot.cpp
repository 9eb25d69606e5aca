#include "OptionBot.h"

#include "MAssert.h"

int OptionTransformer::xformFromDisplay(int shown) const
{
    for (auto at = m_table.cbegin(); at != m_table.cend(); ++at)
        if (at.value() == shown)
            return at.key();
    return 0;
}

OptionBot &OptionBot::instance()
{
    static OptionBot bot;
    return bot;
}

OptionBot::OptionBot()
{
    // The tone-curve presets are stored in the order they were added over the years; the combo
    // box lists them by kind: the product curves, then portrait, then the rest.
    static constexpr int kStoredShown[][2] = {{8, 6}, {4, 0}, {1, 1}, {5, 2}, {6, 3}, {0, 4}, {7, 5}, {2, 7}, {3, 8}};
    QMap<int, int> tone;
    for (const auto &pair : kStoredShown)
        tone.insert(pair[0], pair[1]);
    const QString name = QStringLiteral("newTone");
    m_transformers.insert(name, OptionTransformer(name, tone));
}

const OptionTransformer *OptionBot::transformer(const QString &optionName) const
{
    const auto at = m_transformers.constFind(optionName);
    M_ASSERT(at != m_transformers.constEnd(), "OptionBot::transformer asked for an option it does not hold");
    return &at.value();
}

int OptionBot::toDisplay(const QString &optionName, int stored) const
{
    return contains(optionName) ? transformer(optionName)->xformFromOption(stored) : stored;
}

int OptionBot::fromDisplay(const QString &optionName, int shown) const
{
    return contains(optionName) ? transformer(optionName)->xformFromDisplay(shown) : shown;
}
