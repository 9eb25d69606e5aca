#include "CaptionEditDialog.h"

#include "LumoraStyle.h"

CaptionEditDialog::CaptionEditDialog(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    // Typing the caption is what the dialog is for; OK stays the default button, reached by Tab.
    m_edit->setFocus();
}

void CaptionEditDialog::languageChange()
{
    retranslateUi(this);
}
