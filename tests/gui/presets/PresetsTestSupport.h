#pragma once

// A user home for the presets tests: a temporary folder with its settings file, installed as the
// globals' user and system home while the fixture lives, and small helpers to lay out a presets
// folder and to make settings for preset files.

#include "GlobalsTestSupport.h"
#include "TestSupport.h"

#include "FactoryTables.h"
#include "OptionList.h"
#include "Settings.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace presetstest {

class PresetsHomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        static const bool started = [] {
            if (!SXMPMeta::Initialize())
                return false;
            SXMPMeta meta;
            return registerXMP(meta);
        }();
        ASSERT_TRUE(started);
        m_home = m_tmp.filePath(QStringLiteral("user"));
        ASSERT_TRUE(QDir().mkpath(m_home + QStringLiteral("/Presets")));
        ASSERT_TRUE(QDir().mkpath(m_tmp.filePath(QStringLiteral("system/Profiles"))));
        m_globals->setFolders(MString(m_home), MString(m_tmp.filePath(QStringLiteral("system"))));
    }

    QString presets() const { return m_home + QStringLiteral("/Presets"); }
    void makeFolder(const QString &relative) { ASSERT_TRUE(QDir().mkpath(presets() + u'/' + relative)); }
    void makeFile(const QString &relative, const QByteArray &bytes = "x")
    {
        lumoratest::writeBytes(presets() + u'/' + relative, bytes);
    }
    QSettings &store() const { return *m_globals->appSettings(); }

    FactoryTables m_tables;
    QTemporaryDir m_tmp;
    lumoratest::ScopedGlobals m_globals{m_tmp.filePath(QStringLiteral("settings.ini"))};
    QString m_home;
};

// Settings whose main layer holds the integer options.
inline Settings *mainSettings(const QList<std::pair<const char *, int>> &options)
{
    auto *settings = new Settings(true);
    for (const auto &[name, value] : options)
        settings->mainLayer()->options()->setInt(QLatin1String(name), 0, value);
    return settings;
}

} // namespace presetstest
