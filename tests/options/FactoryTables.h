#pragma once

// Builds the program's factory option tables for one test and puts the previous tables back
// afterwards, so that tests can build them with and without profiler mode and plug-in options.

#include "OptionList.h"
#include "OptionTable.h"

#include <memory>

class FactoryTables
{
public:
    explicit FactoryTables(bool profilerMode = false,
                           OptionList::PluginOptionRegistration plugins = nullptr)
        : m_oldDefaults(OptionList::s_table), m_oldZero(OptionList::s_ZeroTable)
    {
        OptionList::setPluginOptionRegistration(plugins);
        OptionList::buildFactoryDefaults(profilerMode);
        OptionList::setPluginOptionRegistration(nullptr);
        take();
    }
    // Built as at start-up, with the profiler mode of the globals object.
    struct FromGlobals
    {
    };
    explicit FactoryTables(FromGlobals)
        : m_oldDefaults(OptionList::s_table), m_oldZero(OptionList::s_ZeroTable)
    {
        OptionList::buildFactoryDefaults();
        take();
    }
    ~FactoryTables()
    {
        OptionList::s_table = m_oldDefaults;
        OptionList::s_ZeroTable = m_oldZero;
    }
    FactoryTables(const FactoryTables &) = delete;
    FactoryTables &operator=(const FactoryTables &) = delete;

    OptionTable *defaults() const { return m_defaults.get(); }
    OptionTable *zero() const { return m_zero.get(); }

private:
    void take()
    {
        m_defaults.reset(OptionList::s_table);
        m_zero.reset(OptionList::s_ZeroTable);
    }

    OptionTable *m_oldDefaults;
    OptionTable *m_oldZero;
    std::unique_ptr<OptionTable> m_defaults;
    std::unique_ptr<OptionTable> m_zero;
};
