/*
 * Stores the lambdas through which the catalogue tree reaches the main window, the batch queueing
 * and the desktop, then sets the import dialog's catalogue picker. No dialog opens at install
 * time; the chooser runs when the picker is called.
 */
#include "CatalogueTreeSetup.h"

#include "BatchQueueing.h"
#include "CatalogueTreeHooks.h"
#include "DBDialog.h"
#include "DBView.h"
#include "ImportDialogServices.h"
#include "MarletMainWindow.h"
#include "MenuCommandNeighbours.h"
#include "StartupSteps.h"

#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QPointer>

void installCatalogueTree(MarletMainWindow &window)
{
    startupStep("CatalogueTreeHooks");
    // The lambdas keep this guarded pointer, which turns null when the window is destroyed; a
    // later call then gets a null action or an empty list, not a dead window.
    QPointer<MarletMainWindow> guarded(&window);
    CatalogueTreeHooks &hooks = CatalogueTreeHooks::installed();
    hooks.mainWindowAction = [guarded](int number) -> QAction * {
        // The number must be a value of MarletMainWindow::Actions, as the cast does not check it.
        return guarded ? guarded->getAction(static_cast<MarletMainWindow::Actions>(number)) : nullptr;
    };
    hooks.catalogueActions = [guarded]() -> QList<QAction *> {
        QActionGroup *group = guarded ? guarded->getActionGroup(MarletMainWindow::eCatalogGroup) : nullptr;
        return group ? group->actions() : QList<QAction *>();
    };
    hooks.sendToBatch = [](BatchQueue *queue, const QList<HID> &versions) {
        BatchQueueing::staticQueueItems(versions, queue, true);
    };
    // The desktop's file manager, through xdg-open.
    hooks.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    // The main menu's whole-catalogue XMP entries follow the tree's selection.
    MenuCommandNeighbours::installed().updateCatalogueActions = &DBView::updateCatalogueActions;
    installCatalogueChooser();
}

void installCatalogueChooser()
{
    ImportCataloguePicker::installed() = [](QWidget *parent, const QString &title,
                                            const DbID &start) -> std::optional<ImportCataloguePicker::Choice> {
        const std::optional<DBDialog::Choice> choice = DBDialog::choose(parent, title, start);
        // A dialog that returns no choice is passed on as no choice; otherwise folder and path are
        // carried over into the picker's own type.
        if (!choice)
            return std::nullopt;
        return ImportCataloguePicker::Choice{choice->folder, choice->path};
    };
}
