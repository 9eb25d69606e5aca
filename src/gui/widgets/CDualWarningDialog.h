#pragma once

#include "CWarningDialog.h"

#include <QCheckBox>

// The warning box with a second, remembered yes-or-no choice handed back to the caller (whether
// the master files go to the trash with the versions, for instance). The choice's text is one or
// two lines: the check box's label, and an explanation shown below it. The choice is kept as
// "WarningDialog/<key>/<choice key>" (false until stored), written at every acceptance; the
// cancelling button is always "Cancel".
class CDualWarningDialog : public CWarningDialog
{
    Q_OBJECT

public:
    CDualWarningDialog(QString title, QString key, QString choiceText, QString choiceKey, QWidget *parent,
                       QString message, QString acceptText = QString());

    // As runWarning(); choice goes out as the remembered choice, or as the user left it when the
    // box was accepted. A skipped box answers true with the remembered choice, a cancelled one
    // false with it.
    virtual bool runWarning(bool &choice);
    using CWarningDialog::runWarning;

    QCheckBox *choiceBox() { return &m_choiceBox; }

private:
    QString choiceSettingKey() const;

    QCheckBox m_choiceBox;
    QString m_choiceKey;
};
