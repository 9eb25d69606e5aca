#pragma once

#include "PrintCell.h"

#include <QList>
#include <QRect>
#include <QSize>

class QPainter;
class QPrinter;

// The cells of one printed page, as a print format laid them out for the current printer page.
// The format owns its layout and keeps the same object across regenerations; each regeneration
// replaces the cells, so a reference to a cell lasts only until the next one. Page rendering
// copies the cells it needs when a page starts. GUI thread only.
//
// Layouts come from files (a ".layout", a ".queue's" numbers), so every cell is checked as it is
// added: a cell of no width or height, one far outside any page, one naming a negative or absurd
// image index, and cells beyond kMaxCells are dropped with a log line instead of reaching the
// page renderer.
class PrintLayout
{
public:
    // More cells than any page could show: the bound keeps a file's numbers from making a layout
    // that would take the program's memory or time.
    static constexpr int kMaxCells = 10000;
    // Coordinates beyond this many units (millimetres or thousandths) from the page's corner name
    // no place on a page; converted to device pixels they would overflow.
    static constexpr int kMaxCoordinate = 100000;

    const QList<PrintCell> &cells() const { return m_cells; }
    bool isEmpty() const { return m_cells.isEmpty(); }
    void clear()
    {
        m_cells.clear();
        m_reportedFull = false;
    }
    // Appends the cell when it is sound; false (logged) when it was dropped.
    bool addCell(const PrintCell &cell);
    // Whether kMaxCells cells are there: callers stop laying out.
    bool isFull() const { return m_cells.size() >= kMaxCells; }

    // The number of queue items one page takes: the highest image index of the cells, caption
    // cells included, plus one; 0 without cells. Not the number of image cells.
    int numImages() const;
    // Gives the image indices the ranks of their values (keeping the order and shared indices),
    // so that a page takes exactly as many items as its cells show: without it, indices skipped
    // by a cell limit would take items off the queue that were never printed.
    void renumberDensely();

    // The cell's rectangle in device pixels of a page of that resolution and pixel size: absolute
    // cells from millimetres (resolution / 25.4 pixels each), relative cells from thousandths of
    // the page; every value truncated.
    static QRect deviceRect(const PrintCell &cell, int resolution, const QSize &pagePixels);
    // Outlines the cell on a page of the printer: grey for a caption, blue for an image; the
    // painter's pen is kept. Nothing without a printer or on a page of no pixels.
    static void paintCell(QPainter *painter, QPrinter *printer, const PrintCell &cell);

private:
    QList<PrintCell> m_cells;
    // The limit is logged once a layout, not for every cell beyond it.
    bool m_reportedFull = false;
};
