#pragma once

// Test helpers of the metadata layer: a field table built for one test, and globals that own a
// modulator.

#include "ExifList.h"
#include "GlobalsTestSupport.h"
#include "MModulator.h"
#include "OptionTable.h"

#include "SpawnedTool.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace lumoratest {

// Builds the metadata field table for one test (under whatever translator is installed) and puts
// the table in force before back afterwards. Lists made over it must go before it does.
class ExifTables
{
public:
    ExifTables() : m_previous(ExifList::s_table)
    {
        ExifList::buildFactoryDefaults();
        m_table.reset(ExifList::s_table);
    }
    ~ExifTables() { ExifList::s_table = m_previous; }
    ExifTables(const ExifTables &) = delete;
    ExifTables &operator=(const ExifTables &) = delete;

    OptionTable *table() const { return m_table.get(); }

private:
    OptionTable *m_previous;
    std::unique_ptr<OptionTable> m_table;
};

// A globals object on a settings file in a temporary folder, owning a modulator made as the
// start-up makes it (installed as the XMP value converter while it lives).
class ModulatorGlobals
{
public:
    ModulatorGlobals() : m_globals(m_dir.filePath(QStringLiteral("settings.ini")))
    {
        m_modulator = MModulator::createForGlobals(*m_globals);
    }

    Globals *globals() const { return &*m_globals; }
    MModulator *modulator() const { return m_modulator; }

private:
    QTemporaryDir m_dir;
    ScopedGlobals m_globals;
    MModulator *m_modulator = nullptr;
};

// The Python interpreter that runs the reference scripts (standard library only), or empty when
// there is none (the test then skips with a message). Debian's own comes first.
inline QString python3()
{
    const QString debian = QStringLiteral("/usr/bin/python3");
    return QFileInfo(debian).isExecutable() ? debian : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Runs tests/fixtures/<script> with the arguments and the input on its standard input, and
// answers its output lines; a failure fails the current test.
inline QStringList runReferenceScript(const QString &script, const QStringList &arguments, const QByteArray &input)
{
    const ToolResult run = spawnTool(python3(), QStringList{fixtureFile(script)} + arguments, input, 60000);
    if (!run.finished || run.exitCode != 0) {
        ADD_FAILURE() << "reference script failed: " << run.err.toStdString();
        return {};
    }
    return QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace lumoratest
