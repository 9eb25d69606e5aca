#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;
class Ui_SettingsLocationDialog;

// The first-run question where the settings folder (the user home) and the default catalog folder
// are to be: a path field and a browse button for each, OK and Cancel. The dialog only edits the
// two fields; the caller fills them, runs it with exec() and reads them when it was accepted. The
// browse buttons ask through the prompter, so tests answer the folder choosers.
class NewSettingsLocationDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NewSettingsLocationDialog(QWidget *parent);
    ~NewSettingsLocationDialog() override;

    QLineEdit *settingsEdit() const;
    QLineEdit *catalogEdit() const;

private slots:
    // Connected by name to the browse buttons.
    void on_m_settingsBrowse_clicked();
    void on_m_catalogBrowse_clicked();

private:
    std::unique_ptr<Ui_SettingsLocationDialog> m_ui;
};
