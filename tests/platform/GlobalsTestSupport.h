#pragma once

#include "Globals.h"
#include "PluginHost.h"

#include <QDebug>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

namespace lumoratest {

// A globals object on an INI settings file of the test's choice, installed as `globals` while it
// lives; the one installed before comes back afterwards.
class ScopedGlobals
{
public:
    explicit ScopedGlobals(const QString &settingsFile)
        : m_globals(std::make_unique<Globals>(std::make_unique<QSettings>(settingsFile, QSettings::IniFormat))),
          m_previous(globals)
    {
        globals = m_globals.get();
    }
    ~ScopedGlobals() { reset(); }
    ScopedGlobals(const ScopedGlobals &) = delete;
    ScopedGlobals &operator=(const ScopedGlobals &) = delete;

    Globals *operator->() const { return m_globals.get(); }
    Globals &operator*() const { return *m_globals; }

    // Deletes the object now (its settings are written out) and puts the previous one back.
    void reset()
    {
        if (!m_globals)
            return;
        globals = m_previous;
        m_globals.reset();
    }

private:
    std::unique_ptr<Globals> m_globals;
    Globals *m_previous;
};

// A plug-in host that logs its start and clean-up, so that tests see them among the globals' own
// lines, and offers the locale files it was given.
class LoggingPluginHost : public PluginHost
{
public:
    explicit LoggingPluginHost(QStringList localeFiles = {}) : m_localeFiles(std::move(localeFiles)) {}
    void start() override { qDebug("plug-in host started"); }
    QStringList localeFiles() const override { return m_localeFiles; }
    void cleanup() override { qDebug("plug-in host cleaned up"); }
    bool bustedPluginsPresent() const override { return false; }

private:
    QStringList m_localeFiles;
};

} // namespace lumoratest
