#pragma once

#include <QRect>
#include <QRectF>
#include <QString>

// One cell of a page layout: a rectangle that shows one of the page's images or prints the
// caption of one of them. Its rectangle is in millimetres from the top-left corner of the
// printable area (absolute), or in thousandths of the printable area's width and height
// (relative: the full page is 1000). A plain value; whoever makes a cell sets every member.
struct PrintCell
{
    enum ScaleMode { Crop = 0, Reduce = 1 };

    // A caption cell prints the caption of image m_image; an image cell shows that image.
    bool m_isCaption = false;
    bool m_absolute = true;
    // The image's index on the page, 0 for the page's first image.
    int m_image = 0;
    QRect m_rect;
    // The same place in exact millimetres, for an absolute cell whose sides are not whole
    // millimetres (a print of 4 x 6 in is 101.6 x 152.4 mm); null when m_rect says it all. The
    // page is drawn from it when it is set; m_rect then holds it cut to whole millimetres.
    QRectF m_exactRect;
    // Turn the image a quarter turn when that matches its orientation to the cell's (image cells).
    bool m_bestFit = false;
    // Crop: the image fills the cell and is cropped; Reduce: it fits inside the cell whole.
    int m_scaleMode = Reduce;
    // The caption's template in the renamer's syntax; empty prints no caption.
    QString m_renameString;
    // The caption's font family; empty keeps the painter's.
    QString m_fontName;
    // The caption's size in points; 0 or less sizes the text to fill the cell.
    int m_fontSize = -1;

    // Image cells before caption cells; within a kind, by image index. Cells of one kind and
    // index compare equal.
    bool operator<(const PrintCell &other) const
    {
        if (m_isCaption != other.m_isCaption)
            return !m_isCaption;
        return m_image < other.m_image;
    }
};
