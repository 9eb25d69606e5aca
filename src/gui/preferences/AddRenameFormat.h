#pragma once

#include "ui_AddRenameFormat.h"

#include <QDialog>

// The "New Renaming Format" dialog of the Renaming page: a name and a template. It checks and
// stores nothing; the page reads the two fields after an accepted run and hands them to its
// RenameFormatModel, which refuses a blank name.
class AddRenameFormat : public QDialog, public Ui::AddRenameFormat
{
    Q_OBJECT

public:
    explicit AddRenameFormat(QWidget *parent = nullptr);

public slots:
    void languageChange();
};
