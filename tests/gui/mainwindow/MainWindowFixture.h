#pragma once

#include "CEHandler.h"
#include "GlobalsTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>

namespace mainwindowtest {

// Globals on a temporary settings file, out of start-up; the custom-event handler that a main
// window makes goes with the test.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_globals.emplace(m_dir.filePath(QStringLiteral("settings.ini")));
        globals->setStartingUp(false);
    }
    void TearDown() override
    {
        delete globals->getCEHandler();
        globals->setCEHandler(nullptr);
    }

    QTemporaryDir m_dir;
    std::optional<lumoratest::ScopedGlobals> m_globals;
};

} // namespace mainwindowtest
