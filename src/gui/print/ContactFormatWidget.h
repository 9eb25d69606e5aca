#pragma once

#include "GridPageControls.h"
#include "PrintFormatPage.h"
#include "ui_ContactFormatWidget.h"

class ContactPrintFormat;

// The contact sheet page: the grid of the N x M page, and each image's caption: its side, its
// share of the cell, its font size ("Auto" at 5) and its template, which "..." edits in the
// caption dialog. Best fit writes back on a click only.
class ContactFormatWidget : public PrintFormatPage, public Ui::ContactFormatWidget
{
    Q_OBJECT

public:
    explicit ContactFormatWidget(QWidget *parent = nullptr);

    void setQueue(PrintQueue *queue) override;

public slots:
    void setConfig() override;
    void saveConfig() override;
    // Runs the caption dialog on the caption field; an accepted change goes into the field, and
    // from there into the format.
    virtual void editCaption();

protected:
    GridPageControls controls() const;

    ContactPrintFormat *m_format = nullptr;
};
