#pragma once

class GridPrintFormat;
class PrintFormatPage;
class QAbstractButton;
class QSpinBox;

// The controls the N x M and contact sheet pages share for their grid: rows, columns, the gap
// between cells, best fit and the crop half of the scale pair. Both pages copy them the same way.
struct GridPageControls
{
    QSpinBox *rows;
    QSpinBox *cols;
    QSpinBox *insets;
    QAbstractButton *bestFit;
    QAbstractButton *scaleCrop;
    QAbstractButton *scaleReduce;

    // Shows the format; a value outside a spin box's range shows clamped (the format keeps its
    // own until the next write-back).
    void show(const GridPrintFormat &format) const;
    // Stores the controls; the scale mode is "reduce" whenever crop is not checked.
    void store(GridPrintFormat &format) const;
    // The spin boxes' changes write the page back, the scale pair's through scaleModeToggle. Best
    // fit is the page's own: the two pages take it on different signals.
    void connectTo(PrintFormatPage *page) const;
};
