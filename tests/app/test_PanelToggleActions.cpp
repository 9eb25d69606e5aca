// The tool boxes' disclose buttons as the start-up installs them: they carry the main window's
// "Toggle Left Panel" and "Toggle Right Panel", whose keys then open and close the boxes.

#include "CEHandler.h"
#include "GlobalsTestSupport.h"
#include "MToolBox.h"
#include "MToolBoxTabBar.h"
#include "MarletMainWindow.h"
#include "PanelToggleActions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

TEST(PanelToggleActions, TheBoxesCarryTheWindowsPanelActions)
{
    QTemporaryDir dir;
    lumoratest::ScopedGlobals scoped(dir.filePath(QStringLiteral("settings.ini")));
    installPanelToggleActions();
    ASSERT_TRUE(MToolBoxTabBar::panelToggleActions());
    EXPECT_EQ(MToolBoxTabBar::panelToggleActions()(false), nullptr) << "no main window yet";
    {
        MarletMainWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QAction *left = window.getAction(MarletMainWindow::eToggleLeftPanel);
        QAction *right = window.getAction(MarletMainWindow::eToggleRightPanel);
        ASSERT_TRUE(left && right);
        EXPECT_EQ(left->shortcut(), QKeySequence(QStringLiteral("L")));
        EXPECT_EQ(right->shortcut(), QKeySequence(QStringLiteral("R")));
        MToolBox leftBox(true, nullptr, "Organize");
        MToolBox rightBox(false, nullptr, "Tools");
        EXPECT_EQ(leftBox.tabStrip()->discloseButton()->defaultAction(), left);
        EXPECT_EQ(rightBox.tabStrip()->discloseButton()->defaultAction(), right);
        right->trigger();
        EXPECT_FALSE(rightBox.isDisclosed());
        EXPECT_TRUE(leftBox.isDisclosed());
        right->trigger();
        EXPECT_TRUE(rightBox.isDisclosed());
        // A box at the window's left whose tabs face the pictures (the organize box) carries the
        // left side's action, and only that one opens and closes it.
        MToolBox organize(false, nullptr, "Library");
        organize.tabStrip()->setWindowSide(true);
        EXPECT_EQ(organize.tabStrip()->discloseButton()->defaultAction(), left);
        right->trigger();
        EXPECT_TRUE(organize.isDisclosed());
        left->trigger();
        EXPECT_FALSE(organize.isDisclosed());
        left->trigger();
        EXPECT_TRUE(organize.isDisclosed());
    }
    MToolBoxTabBar::setPanelToggleActions({});
    delete globals->getCEHandler();
    globals->setCEHandler(nullptr);
}

} // namespace
