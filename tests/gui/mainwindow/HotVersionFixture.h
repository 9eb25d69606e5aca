#pragma once

#include "CEHandler.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "Globals.h"
#include "MarletMainWindow.h"
#include "TestSupport.h"
#include "VersionTestSupport.h"

namespace mainwindowtest {

// A main window over versions of corpus files in a temporary catalog, with the command stack's
// hooks installed; the hot version is let go before the window.
class HotVersionWindowTest : public librarytest::VersionOnImagesTest
{
protected:
    void SetUp() override
    {
        VersionOnImagesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Commander::installHooks();
        m_window = new MarletMainWindow();
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    void TearDown() override
    {
        if (m_window) {
            Commander::the()->setHotness(AssetPtr<VersionAsset>());
            delete m_window;
            delete globals->getCEHandler();
            globals->setCEHandler(nullptr);
        }
        CommanderNeighbours::installed() = CommanderNeighbours();
        VersionOnImagesTest::TearDown();
    }

    QString corpus(const QString &path) const { return lumoratest::testImagesDir() + u'/' + path; }

    MarletMainWindow *m_window = nullptr;
};

} // namespace mainwindowtest
