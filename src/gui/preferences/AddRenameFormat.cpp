/*
 * Wires the form's button box to the dialog's accept and reject, and sets the translated texts
 * again on request.
 */
#include "AddRenameFormat.h"

AddRenameFormat::AddRenameFormat(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void AddRenameFormat::languageChange()
{
    retranslateUi(this);
}
