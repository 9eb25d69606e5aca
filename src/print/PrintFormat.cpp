/*
 * Measures the printer's page for a format's own layOut(), keeps the one layout object it fills,
 * and translates scale modes to and from the queue file's words.
 */
#include "PrintFormat.h"

#include <QPrinter>

PrintFormat::~PrintFormat() = default;

bool PrintFormat::regenLayout(QPrinter *printer)
{
    // Emptied before the printer is checked, so a failed call leaves no earlier cells.
    startLayout();
    if (!printer || printer->width() == 0 || printer->height() == 0)
        return false;
    // The printable area, margins excluded, in whole millimetres.
    layOut(printer->widthMM(), printer->heightMM());
    return true;
}

PrintLayout &PrintFormat::startLayout()
{
    m_layout.clear();
    m_hasLayout = true;
    return m_layout;
}

QString PrintFormat::scaleModeWord(int mode)
{
    return mode == PrintCell::Crop ? QStringLiteral("crop") : QStringLiteral("reduce");
}

int PrintFormat::scaleModeFromWord(const QString &word)
{
    return word == QLatin1String("crop") ? PrintCell::Crop : PrintCell::Reduce;
}
