#pragma once

#include "PrintFormat.h"

// As many prints of one size as fit on the page, upright or crosswise, whichever holds more;
// what is left below (upright) or to the right (crosswise) takes prints the other way round.
class FixedSizePrintFormat : public PrintFormat
{
public:
    enum Units { Inches = 0, Millimetres = 1 };

    void layOut(int pageWidthMm, int pageHeightMm) override;
    // Group "fixed".
    bool readConfig(const MSettingsHeading &file) override;
    void writeConfig(MSettingsHeading &file) const override;

    // The print's size in m_units; each side is at least 13 mm on the page.
    double m_width = 5.0;
    double m_height = 7.0;
    // The most cells a page gets; 0 (or less) sets no limit.
    int m_picsPerPage = 0;
    // Every cell shows the page's first image, so one item fills the page.
    bool m_singleImage = false;
    // The user's own size, kept for the format page.
    double m_customWidth = 5.0;
    double m_customHeight = 7.0;
    // Millimetres for 1, inches for any other value.
    int m_units = Inches;
    int m_customUnits = Inches;
    // Copied into every cell; Reduce also lets a print too big for the page shrink to fit it.
    int m_scaleMode = PrintCell::Crop;
};
