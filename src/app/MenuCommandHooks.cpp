/*
 * Supplies the menu bar and tool panels with dialogs through function objects in shared hook
 * structures, so their code need not know the dialog classes. The import dialog is reached through
 * an adapter that implements the FolderImportDialog interface, while the help, update and noise
 * profile callbacks create or fetch what they need when called. Installing only stores the
 * callbacks; nothing is shown until a command runs.
 */
#include "MenuCommandHooks.h"

#include "CheckForUpdate.h"
#include "GenerateNoiseProfileDialog.h"
#include "GetHelp.h"
#include "Globals.h"
#include "ImportDialog.h"
#include "MarletMainWindow.h"
#include "MenuCommandNeighbours.h"
#include "SystemInfoDialog.h"
#include "ToolPanelHooks.h"

#include <QPointer>

namespace {

// The import dialog behind the folder import command.
class ImportDialogRun : public FolderImportDialog
{
public:
    // The real dialog is a member, so it is built with the adapter and destroyed with it; results
    // must be read while the adapter lives.
    ImportDialogRun(QWidget *parent, const QString &folder) : m_dialog(parent, folder) {}

    void setPath(const QString &folder) override { m_dialog.setPath(folder); }
    int exec() override { return m_dialog.exec(); }
    // Read straight from the dialog's field at the time of the call, so a caller wanting the
    // user's final choice asks after exec returns.
    DbID targetCatalogue() const override { return m_dialog.m_libraryId; }
    ImportSettings importSettings() const override { return m_dialog.importSettings(); }

private:
    ImportDialog m_dialog;
};

} // namespace

void installMenuCommandHooks()
{
    MenuCommandNeighbours::installed().makeImportDialog = [](QWidget *parent, const QString &folder) {
        // The caller owns the adapter, and gets a new one with each call, so no choices carry over
        // through it.
        return std::unique_ptr<FolderImportDialog>(new ImportDialogRun(parent, folder));
    };
}

void installHelpAndUpdates(MarletMainWindow &window)
{
    // The system information callback holds this guarded pointer, which turns null if the window
    // is destroyed first.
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
        // Lives on the stack for one question; its path and chart choice are copied into the
        // request before it goes.
        GenerateNoiseProfileDialog dialog(parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return NoiseProfileRequest{dialog.profilePath(), dialog.fromChart()};
    };
}

void startUpdateCheck()
{
    // Without globals there are no preferences to ask, and no check is made.
    if (globals && globals->preferences().checkForUpdatesOnStartup)
        CheckForUpdate::instance()->Check(false);
}
