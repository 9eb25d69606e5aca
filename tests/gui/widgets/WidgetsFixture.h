#pragma once

// A test with a globals object of its own: its settings in an INI file of a temporary folder,
// the build's system home with the authored images.

#include "GlobalsTestSupport.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <optional>

namespace widgetstest {

class GlobalsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_globals.emplace(m_dir.filePath(QStringLiteral("settings.ini")));
    }
    QSettings &settings() { return *(*m_globals)->appSettings(); }

    QTemporaryDir m_dir;
    std::optional<lumoratest::ScopedGlobals> m_globals;
};

} // namespace widgetstest
