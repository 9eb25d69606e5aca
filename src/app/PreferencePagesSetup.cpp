/*
 * Fills the hooks of the crop preferences and the external editor with functions that look up the
 * main window when they run, so they can be installed before it exists.
 */
#include "PreferencePagesSetup.h"

#include "CropPreferencesWidget.h"
#include "ExternalEditor.h"
#include "Globals.h"
#include "MarletMainWindow.h"
#include "MarletToolBar.h"
#include "PreferencesDialog.h"

#include <QDebug>

void installPreferencePages()
{
    CropPreferencesWidget::hooks().reloadCropTool = [] {
        MarletMainWindow *main = globals ? globals->getMainWindow() : nullptr;
        // Without a main window or a cursor tool bar there is nothing to reload.
        if (MarletToolBar *bar = main ? main->cursorToolBar() : nullptr)
            bar->cropReloadSizes();
    };
    CropPreferencesWidget::hooks().editPreset = &CropPreferencesWidget::editWithDialog;
    // The editor's "Preferences..." answer opens the dialog at the editor's page.
    ExternalEditor::hooks().openPreferences = [] {
        PreferencesDialog dialog(globals ? globals->getMainWindow() : nullptr, nullptr, false, {});
        // The page is chosen before exec, which blocks until the dialog closes.
        dialog.setCurrentPane(PreferencesDialog::eExternalEditorPane);
        dialog.exec();
    };
    qDebug("Preference page seams: reloadCropTool editPreset openPreferences");
}
