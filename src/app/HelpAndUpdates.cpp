/*
 * Connects the Help menu and the tool panels to the update, help and dialog classes by storing
 * callbacks in the two shared hook objects. The callbacks run later, when a command is used, so
 * installHelpAndUpdates only sets dialog parents and fills the hooks. startUpdateCheck is a
 * separate step and uses the same CheckForUpdate instance, so the parent set here applies to it if
 * installation came first.
 */
#include "HelpAndUpdates.h"

#include "CheckForUpdate.h"
#include "GenerateNoiseProfileDialog.h"
#include "GetHelp.h"
#include "Globals.h"
#include "MarletMainWindow.h"
#include "MenuCommandNeighbours.h"
#include "SystemInfoDialog.h"
#include "ToolPanelHooks.h"

#include <QPointer>

void installHelpAndUpdates(MarletMainWindow &window)
{
    // The stored callback can outlive the window; the guarded pointer then reads as null instead
    // of dangling.
    QPointer<MarletMainWindow> main(&window);
    CheckForUpdate::instance()->setDialogParent(&window);
    GetHelp::instance()->setDialogParent(&window);
    const auto help = [](const QString &topic) { GetHelp::instance()->Check(topic); };
    MenuCommandNeighbours &menu = MenuCommandNeighbours::installed();
    menu.openHelp = help;
    menu.checkForUpdates = [] { CheckForUpdate::instance()->Check(true); };
    menu.showSystemInfo = [main] {
        SystemInfoDialog dialog(main);
        dialog.exec();
    };
    ToolPanelHooks &tools = ToolPanelHooks::installed();
    tools.showHelp = help;
    tools.askNoiseProfile = [](QWidget *parent) -> std::optional<NoiseProfileRequest> {
        GenerateNoiseProfileDialog dialog(parent);
        // A dismissed dialog gives an empty optional, which keeps cancelling distinct from a
        // request with an empty path.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return NoiseProfileRequest{dialog.profilePath(), dialog.fromChart()};
    };
}

void startUpdateCheck()
{
    if (globals && globals->preferences().checkForUpdatesOnStartup)
        CheckForUpdate::instance()->Check(false);
}
