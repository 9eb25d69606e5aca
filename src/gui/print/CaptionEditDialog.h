#pragma once

#include "ui_CaptionEditDialog.h"

#include <QDialog>

// The contact sheet's caption in a multi-line editor: the caller puts the caption into m_edit,
// runs the dialog and takes m_edit's text back when it was accepted. The editor is plain text, so
// the caption comes back exactly as typed, every line of it. Escape, Cancel or the window's close
// reject it. It reads and writes nothing itself. GUI thread.
class CaptionEditDialog : public QDialog, public Ui::CaptionEditDialog
{
    Q_OBJECT

public:
    explicit CaptionEditDialog(QWidget *parent = nullptr);

protected slots:
    virtual void languageChange();
};
