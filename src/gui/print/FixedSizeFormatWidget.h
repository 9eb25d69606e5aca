#pragma once

#include "FixedSizeData.h"
#include "PrintFormatPage.h"
#include "ui_FixedSizeFormatWidget.h"

class FixedSizePrintFormat;

// The fixed size page: every image printed at one size. The size combo box offers "Custom", the
// size the user types (kept in the format's custom fields while a named size is in use), and the
// named sizes of the list file, which set the size and unit and lock those controls. Sizes are
// never converted between units. Building the page (setConfig) writes back once, so the queue
// takes the size the controls show (rounded to hundredths, within 0.5 to 999.99).
class FixedSizeFormatWidget : public PrintFormatPage, public Ui::FixedSizeFormatWidget
{
    Q_OBJECT

public:
    explicit FixedSizeFormatWidget(QWidget *parent = nullptr);

    void setQueue(PrintQueue *queue) override;
    const FixedSizeDataController &sizeList() const { return m_controller; }

public slots:
    // Shows the format, reads the size list into the size combo box, chooses the last named size
    // that equals the format's size and unit (else "Custom", which shows the custom size), and
    // writes back.
    void setConfig() override;
    void saveConfig() override;
    // A choice in the size combo box: a named size (found by its name, so of two of one name the
    // first) locks the size controls at its size; "Custom" unlocks them at the custom size.
    virtual void updateSizes(int index);

protected:
    // Reads the list and fills the size combo box; false, with the box empty, when there is no
    // list file to read.
    bool fillSizeCombo();
    void setSizeControls(double width, double height, int units);
    void lockSizeControls(bool locked);

    FixedSizeDataController m_controller;
    FixedSizePrintFormat *m_format = nullptr;
};
