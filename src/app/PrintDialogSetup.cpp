/*
 * Gives the print queue a function that makes its progress dialog.
 */
#include "PrintDialogSetup.h"

#include "Globals.h"
#include "MarletMainWindow.h"
#include "PrintProgressDialog.h"
#include "PrintQueue.h"
#include "StartupSteps.h"

void installPrintDialog()
{
    startupStep("PrintQueue::setDialogMaker");
    PrintQueue::setDialogMaker([](PrintQueue &queue) -> std::unique_ptr<PrintQueueView> {
        // Looked up when the dialog is made; null if there is no main window yet.
        QWidget *over = globals ? globals->getMainWindow() : nullptr;
        return std::make_unique<PrintProgressDialog>(&queue, over);
    });
}
