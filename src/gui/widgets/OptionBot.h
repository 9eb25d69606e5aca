#pragma once

#include <QMap>
#include <QString>

// A two-way table between the stored value of one option and the value its control shows (for
// a combo box, the item index), for options whose numbering differs from the order their
// control lists the choices in.
class OptionTransformer
{
public:
    OptionTransformer() = default;
    OptionTransformer(const QString &optionName, const QMap<int, int> &table)
        : m_optionName(optionName), m_table(table)
    {
    }

    const QString &optionName() const { return m_optionName; }
    // The shown value of a stored one; 0 for a value the table does not hold.
    int xformFromOption(int stored) const { return m_table.value(stored, 0); }
    // The stored value of a shown one: the lowest stored value shown so; 0 when none is.
    int xformFromDisplay(int shown) const;

private:
    QString m_optionName;
    QMap<int, int> m_table;
};

// The process-wide registry of option transformers by option name, asked by the tool panels'
// binding whenever a control's value goes into an option or an option's value into a control.
// GUI thread; made by the first instance().
class OptionBot
{
public:
    static OptionBot &instance();

    // Exact, case-sensitive option names: "newTone", never a control's object name.
    bool contains(const QString &optionName) const { return m_transformers.contains(optionName); }
    // The transformer of a registered name; asking for another is a programming error.
    const OptionTransformer *transformer(const QString &optionName) const;

    // The shown value of a stored one, and back, for any option: unchanged for an option with
    // no transformer.
    int toDisplay(const QString &optionName, int stored) const;
    int fromDisplay(const QString &optionName, int shown) const;

private:
    OptionBot();

    QMap<QString, OptionTransformer> m_transformers;
};
