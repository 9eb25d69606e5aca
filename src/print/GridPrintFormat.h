#pragma once

#include "PrintFormat.h"

#include <QString>

// A grid of rows and columns with gaps of m_insets millimetres between the cells (none around
// the page), cells starting at the printable area's top-left corner. Fewer than one row or
// column, or gaps that leave a cell no size, lay out no cells.
class GridPrintFormat : public PrintFormat
{
public:
    int m_rows = 4;
    int m_cols = 2;
    // The gap between neighbouring cells in millimetres; a negative gap counts as none.
    int m_insets = 10;
    bool m_bestFit = true;
    int m_scaleMode = PrintCell::Reduce;

protected:
    // One grid position: its place, column by column and top to bottom within a column, and
    // its rectangle.
    struct Position
    {
        int image;
        QRect rect;
    };
    // The grid's positions on the page; none when the grid has no cell of any size.
    QList<Position> positions(int pageWidthMm, int pageHeightMm, const char *formatName) const;
};

// Images in a grid: one image cell a position.
class NxMPrintFormat : public GridPrintFormat
{
public:
    void layOut(int pageWidthMm, int pageHeightMm) override;
    // Group "nxm".
    bool readConfig(const MSettingsHeading &file) override;
    void writeConfig(MSettingsHeading &file) const override;
};

// A contact sheet: every grid position split into an image and its caption.
class ContactPrintFormat : public GridPrintFormat
{
public:
    enum CaptionPosition { Above = 0, Below = 1, Left = 2, Right = 3 };

    ContactPrintFormat();

    void layOut(int pageWidthMm, int pageHeightMm) override;
    // Group "contact".
    bool readConfig(const MSettingsHeading &file) override;
    void writeConfig(MSettingsHeading &file) const override;

    // Where the caption sits; every value but Above, Below and Left acts as Right.
    int m_position = Below;
    // The caption's share of the position's height (above, below) or width (left, right), in
    // percent; taken within 0 to 100.
    int m_percentCaption = 20;
    // The caption template, in the renamer's syntax.
    QString m_caption = QStringLiteral("caption");
    // Points; 5 or less sizes the caption to fill its cell.
    int m_fontSize = 5;
};
