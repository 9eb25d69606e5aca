#pragma once

#include "Asset.h"
#include "AssetPtr.h"

#include <QColor>
#include <QImage>
#include <QPolygon>
#include <QRect>

#include <atomic>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

// The coverage of one brush stroke at one scale, made as the masks need it: cut into the cells of
// a grid of kCellSize pixels in the stroke's own coordinates (cell (i, j) covers i x kCellSize ..
// (i + 1) x kCellSize - 1 across), each cell's pixels an asset on the "BrushStrokeTile" allocator,
// which purges the least recently used beyond its limit; a purged cell is drawn again when next
// asked for. A stroke's whole image (up to 65535 px a side) was kept for as long as the stroke,
// for every stroke and at every level; the cells keep only what the tiles rendered lately need.
//
// A cell is drawn from the dabs that reach it, in the stroke's order, each at the integer place
// the whole stroke's drawing gives it: the painter's source-over of an image at an integer place
// depends only on the two pixels, so a cell holds exactly what the whole stroke's image held there.
// Cells no dab reaches hold nothing and are never made.
//
// Threads: any worker may ask for cells at once. The dab walk is made once under the mutex, and
// so are the cells' assets; each cell draws its pixels once under its own lock, and the caller
// holds a use of the cell while it reads them, so the allocator cannot purge them meanwhile.
class BrushStrokeCells
{
public:
    static constexpr int kCellSize = 256;

    // The stroke's content at this scale: its points, brush and the rectangle its drawing is cut
    // to (the stroke's bounding rectangle).
    BrushStrokeCells(const QPolygon &points, int brushSize, const QColor &colour, double intensity, const QRect &bounds);
    ~BrushStrokeCells();
    BrushStrokeCells(const BrushStrokeCells &) = delete;
    BrushStrokeCells &operator=(const BrushStrokeCells &) = delete;

    // Calls visit for each cell that meets the area and that a dab reaches, with the cell's
    // rectangle (within the bounds) and its pixels (Format_Alpha8, of the rectangle's size),
    // drawing them first when they are missing. The pixels are valid during the call only.
    void forEachCell(const QRect &area, const std::function<void(const QRect &rect, const QImage &pixels)> &visit);
    // The coverage over the area as one Format_Alpha8 image of its size, 0 where no dab reaches;
    // null for an empty area.
    QImage coverage(const QRect &area);

    // Cells drawn since the program started, on every thread; the cells whose pixels are kept now,
    // over all strokes, and their bytes.
    static qint64 cellBuilds();
    static qint64 keptCells();
    static qint64 keptBytes();

private:
    class Cell;
    // The dab walk and which dabs reach which cell; under m_mutex.
    void walkLocked();
    QImage drawCell(const QRect &rect, const std::vector<int> &dabs) const;
    static qint64 keyOf(int column, int row);

    const QPolygon m_points;
    const int m_brushSize;
    const QColor m_colour;
    const double m_intensity;
    const QRect m_bounds;
    std::mutex m_mutex;
    bool m_walked = false;
    QImage m_dab;                     // one dab, the same for every stamp
    std::vector<QPoint> m_dabCorners; // each dab's top-left corner, in stroke coordinates
    std::unordered_map<qint64, std::vector<int>> m_dabsOfCell;
    std::unordered_map<qint64, AssetPtr<Cell>> m_cells;
};
