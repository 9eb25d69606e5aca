/*
 * Copies the grid settings between a format and a page's controls, and wires those controls to the
 * page. The struct only points at the widgets, so the page must have created them first. show sets
 * off the connected signals, so its callers raise the page's m_loading beforehand.
 */
#include "GridPageControls.h"

#include "GridPrintFormat.h"
#include "PrintFormatPage.h"

#include <QAbstractButton>
#include <QSpinBox>

void GridPageControls::show(const GridPrintFormat &format) const
{
    bestFit->setChecked(format.m_bestFit);
    rows->setValue(format.m_rows);
    cols->setValue(format.m_cols);
    insets->setValue(format.m_insets);
    // Checking one of the exclusive pair unchecks the other; unchecking one alone is refused.
    if (format.m_scaleMode == PrintCell::Crop)
        scaleCrop->setChecked(true);
    else
        scaleReduce->setChecked(true);
}

void GridPageControls::store(GridPrintFormat &format) const
{
    format.m_bestFit = bestFit->isChecked();
    format.m_rows = rows->value();
    format.m_cols = cols->value();
    format.m_insets = insets->value();
    format.m_scaleMode = scaleCrop->isChecked() ? PrintCell::Crop : PrintCell::Reduce;
}

void GridPageControls::connectTo(PrintFormatPage *page) const
{
    // saveConfig is virtual, so the connection reaches the override of the page passed in.
    for (QSpinBox *spin : {rows, cols, insets})
        QObject::connect(spin, &QSpinBox::valueChanged, page, &PrintFormatPage::saveConfig);
    for (QAbstractButton *button : {scaleCrop, scaleReduce})
        QObject::connect(button, &QAbstractButton::toggled, page, &PrintFormatPage::scaleModeToggle);
}
