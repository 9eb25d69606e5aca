/*
 * Hands the tool box tab bar a function that returns the main window's toggle action for the side
 * asked about.
 */
#include "PanelToggleActions.h"

#include "Globals.h"
#include "MToolBoxTabBar.h"
#include "MarletMainWindow.h"
#include "StartupSteps.h"

void installPanelToggleActions()
{
    startupStep("MToolBoxTabBar::setPanelToggleActions");
    MToolBoxTabBar::setPanelToggleActions([](bool leftSide) -> QAction * {
        MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
        // Before the main window exists the caller gets null.
        if (!window)
            return nullptr;
        return window->getAction(leftSide ? MarletMainWindow::eToggleLeftPanel : MarletMainWindow::eToggleRightPanel);
    });
}
