#pragma once

#include "DbID.h"
#include "ImportSettings.h"

#include <QString>

#include <functional>
#include <memory>

class BrowserWindow;
class QWidget;

// The import dialog as the folder import command runs it; the dialog's window layer makes it.
class FolderImportDialog
{
public:
    virtual ~FolderImportDialog() = default;
    // Sets the folder to import and enables the dialog's controls.
    virtual void setPath(const QString &folder) = 0;
    // Runs the dialog modally: 1 when the user accepted.
    virtual int exec() = 0;
    // The catalogue chosen in the dialog; invalid when none was.
    virtual DbID targetCatalogue() const = 0;
    // A copy of the import's settings, complete once the dialog was accepted.
    virtual ImportSettings importSettings() const = 0;
};

// What the menu bar's commands ask of the windows above the main window. Each neighbour installs
// its part at start-up; a command whose part is not installed is not available (greyed, see
// CommandAvailability): the print queue, the online help, the catalogue tree, the batch
// conversion and the update services come with their windows. Tests install doubles. GUI thread.
struct MenuCommandNeighbours
{
    // The import dialog over the parent, starting at the folder.
    std::function<std::unique_ptr<FolderImportDialog>(QWidget *parent, const QString &folder)> makeImportDialog;
    // Online help at the topic; the empty topic is its start page.
    std::function<void(const QString &topic)> openHelp;
    // The catalogue tree of the browser window's tool box updates which catalogue actions are
    // enabled; not installed while there is no catalogue tree.
    std::function<void()> updateCatalogueActions;
    // The built-in print queue takes the browser window's selected images and shows its dialog.
    std::function<void(BrowserWindow &browser)> printSelected;
    // The batch conversion dialog.
    std::function<void()> batchConvert;
    // Closes the catalogue the catalogue tree has selected.
    std::function<void()> closeCatalogue;
    // The update check and the system information dialog.
    std::function<void()> checkForUpdates;
    std::function<void()> showSystemInfo;

    static MenuCommandNeighbours &installed();
};
