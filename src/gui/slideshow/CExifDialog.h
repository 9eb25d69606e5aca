#pragma once

#include "ui_ExifDialog.h"

#include <QDialog>
#include <QMap>
#include <QStringList>

// The modal chooser of the metadata fields for the slides' text block: every field the metadata
// field display knows, labelled "group:name" (the field's own name where it has no display name)
// and sorted by character code, several selectable at once. It answers the field names behind
// the chosen rows; two fields with one label answer the later one. The settings panel makes one
// for each choice. GUI thread.
class CExifDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CExifDialog(QWidget *parent, Qt::WindowFlags flags = {});

    // Fills the list, runs the dialog and answers the chosen field names; none when cancelled.
    QStringList getExifProperties();
    // Fills the list without running the dialog; for tests, which then choose and call chosen().
    void fill();
    QStringList chosen() const;
    const Ui_ExifDialog &form() const { return m_form; }

private:
    Ui_ExifDialog m_form;
    QMap<QString, QString> m_fieldOfLabel;
};
