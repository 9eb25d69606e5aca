#pragma once

#include "PreferencesPage.h"
#include "ui_GeneralPreferencesWidget.h"

// The General page: language, the user and catalog folders (used from the next start), the click
// tools' sample size, sidecars for catalog photos, the update check and hovering over collapsed
// panels, and two immediate actions (warnings shown again, default files installed again).
//
// The folder fields show the stored folder keys, not the folders in use, so a second "OK" in one
// run keeps the user's choice. A changed language is loaded at once and the user is asked to
// restart or take it back; a restart waits until the dialog's saving has ended. GUI thread.
class GeneralPreferencesWidget : public PreferencesPage, public Ui::GeneralPreferencesWidget
{
    Q_OBJECT

public:
    GeneralPreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags);

    void loadSettings() override;
    void saveSettings() override;

public slots:
    virtual void enableWarningDialogs();
    virtual void browseForUserFolder();
    virtual void browseForCatalogFolder();
    virtual void on_resetDefaultFilesButton_clicked();

private:
    void browse(QLineEdit *edit, const QString &caption);
};
