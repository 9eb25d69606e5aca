#pragma once

#include "CEHandler.h"
#include "GlobalsTestSupport.h"
#include "MarletMainWindow.h"
#include "WaitForShutDownDialog.h"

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

// A quit while work is recorded (an import job pending), whose quit wait halts the resources at
// its second try, polled every 10 ms; all put back when it goes.
class BusyQuit
{
public:
    BusyQuit()
    {
        MarletMainWindow::setImportJobsPending([] { return true; });
        WaitForShutDownDialog::setHaltFunction([this] { return ++halts >= 2; });
        WaitForShutDownDialog::setPollInterval(10);
    }
    ~BusyQuit()
    {
        MarletMainWindow::setImportJobsPending({});
        WaitForShutDownDialog::setHaltFunction({});
        WaitForShutDownDialog::setPollInterval(WaitForShutDownDialog::kPollIntervalMs);
    }
    BusyQuit(const BusyQuit &) = delete;
    BusyQuit &operator=(const BusyQuit &) = delete;

    int halts = 0;
};

// The same with a main window, kept when closed, deleted by the test.
class MainWindowTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_window = new MarletMainWindow();
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    void TearDown() override
    {
        delete m_window;
        WindowTest::TearDown();
    }
    QAction *action(MarletMainWindow::Actions id) const { return m_window->getAction(id); }

    MarletMainWindow *m_window = nullptr;
};

} // namespace mainwindowtest
