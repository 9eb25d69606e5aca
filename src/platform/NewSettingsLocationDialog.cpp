/*
 * Builds the form and lets each browse button hand its own path field to one shared helper, which
 * asks for a folder and writes the answer back.
 */
#include "NewSettingsLocationDialog.h"

#include "Prompter.h"

#include "ui_NewSettingsLocationDialog.h"

namespace {

// A chosen folder replaces the field; a cancelled chooser leaves it as it was.
void chooseFolderInto(QLineEdit *edit, const QString &caption, QWidget *parent)
{
    // The chooser starts from whatever path the field holds now.
    const QString folder = Prompter::current()->askExistingFolder(caption, edit->text(), parent);
    if (!folder.isEmpty())
        edit->setText(folder);
}

} // namespace

NewSettingsLocationDialog::NewSettingsLocationDialog(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui_SettingsLocationDialog>())
{
    // Also connects the slots by object name, so renaming a button or its slot silently breaks the
    // link.
    m_ui->setupUi(this);
}

// Defaulted here because unique_ptr needs the form's complete type to delete it.
NewSettingsLocationDialog::~NewSettingsLocationDialog() = default;

QLineEdit *NewSettingsLocationDialog::settingsEdit() const
{
    return m_ui->m_settingsEdit;
}

QLineEdit *NewSettingsLocationDialog::catalogEdit() const
{
    return m_ui->m_catalogEdit;
}

void NewSettingsLocationDialog::on_m_settingsBrowse_clicked()
{
    chooseFolderInto(m_ui->m_settingsEdit, tr("Choose Lumora Pro settings location"), this);
}

void NewSettingsLocationDialog::on_m_catalogBrowse_clicked()
{
    chooseFolderInto(m_ui->m_catalogEdit, tr("Choose default catalog location"), this);
}
