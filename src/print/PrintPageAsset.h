#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "PrintCell.h"
#include "TileStack.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QTransform>

class MImage;
class PrintControllerAsset;
class PrintQueue;
class ProxyVersionAsset;
class QPainter;
class Settings;

// Draws one page of a print queue: every cell of the queue's current layout, the image cells
// developed through the post pipeline (scaled, cropped and converted to the output profile) and
// drawn tile by tile, then the caption cells with their text from the renamer. It paints with a
// painter its creator has begun: on the queue's printer for a printed page (no target image; the
// items are the queue's active ones and the controller hears of the finished page), or on a
// target image for the preview (the queue's preview items).
//
// A task of the GUI resource: each run does one step of the page and asks to run again, and
// waits for versions, settings and tiles by answering a wait on their lists, never by blocking,
// so the event loop keeps turning while a page develops. Everything it touches is touched on the
// GUI thread only. Its tiles borrow its priority, so whoever asks for a page asks at a priority
// like the print controller's (PrintControllerAsset::kBasePriority), as every requestor of
// pipeline tiles does.
class PrintPageAsset : public Asset
{
public:
    // The page's steps, one per run.
    enum Step { PageSetup = 0, NextCell = 1, PrepareCell = 2, PlaceCell = 3, Draw = 4, Finish = 5, Done = 6 };
    // The post pipeline develops at most this many halvings below the full image.
    static constexpr int kMaxLevel = 4;

    // A printed page (no target) reports to the controller given, or to the program's one when
    // none is given.
    PrintPageAsset(PrintQueue *queue, QPainter *painter, QImage *target, PrintControllerAsset *controller = nullptr);
    ~PrintPageAsset() override;

    TMResource *resource() const override;
    TMReturnStatus run() override;
    // A page is drawn once and is never a finished result to keep.
    bool valid() override;
    // Ends the page at its next run without drawing or reading the queue again: for a preview
    // whose widget (and perhaps queue) went while the page was still waiting or drawing. GUI
    // thread, as the runs are.
    void stop() { m_stopped = true; }

    // How an image area fits a cell (calculateFitment).
    struct Fitment
    {
        // The area to develop, in source pixels, upright (before the rotation), cropped to the
        // cell's shape in crop mode.
        QRect rect;
        // Target pixels per source pixel.
        double scale = 1.0;
        // Where the image lies inside the cell, in target pixels.
        QPoint offset;
        // Quarter turns, 0 to 3; a best fit may have turned the image once more.
        int rotation = 0;
    };
    // Fits the upright image area to a cell of the given size in target pixels, turned by the
    // rotation given. Crop fills the cell and shrinks the area equally on both sides to the
    // cell's shape; reduce fits the whole area inside the cell, centred.
    static Fitment calculateFitment(const PrintCell &cell, const QSize &cellSize, const QRect &rect, int rotation);
    // The level the post pipeline develops at: halvings while the scale stays below a half, at
    // most kMaxLevel; the scale doubles and the area's numbers shift down with each.
    static int developLevel(double &scale, QRect &rect);
    // The tile's planar 16-bit RGB samples, pads included, as a 32-bit RGB picture of their high
    // bytes; a null picture for any other kind of buffer.
    static QImage convertBImage(const MImage *image);
    // Merges the queue's presets into the settings, in the order the queue lists them: each a
    // path below the user home without ".xmp". A name that leaves the user home, a missing or
    // unreadable file and one without settings are skipped with a log line.
    void addPresets(Settings *settings) const;

    // --- inspection (tests) ---
    int step() const { return m_state; }
    double dpi() const { return m_dpi; }
    QRectF pageRect() const { return m_pageRect; }
    // The cells drawn so far, in target pixels, in drawing order: image cells as the image lies
    // in its cell (before rotation), captions as their cells.
    const QList<QRect> &drawnRects() const { return m_drawnRects; }

private:
    TMReturnStatus nextStep(int state);
    void setUpPage();
    void takeNextCell();
    void prepareCell(AutoUser &user);
    void placeCell(AutoUser &user);
    // Draws the next tile; false once the cell has no tile left.
    bool drawTile(AutoUser &user);
    void drawCaption();
    void finishCell();
    // Waits for the asset: false (a wait thrown) never returns, true once it is valid; an asset
    // that ended without a result answers false, and the cell is then skipped.
    bool await(const BaseAssetPtr &asset, AutoUser &user);

    bool m_stopped = false;
    PrintQueue *m_queue;
    QPainter *m_painter;
    QImage *m_targetImage;
    PrintControllerAsset *m_controller;

    QMultiMap<PrintCell, bool> m_cellMap;
    QMultiMap<PrintCell, bool>::iterator m_currentCell;
    QList<DbID> m_versions;
    AssetPtr<ProxyVersionAsset> m_proxy;
    AssetPtr<TileStack> m_tileStack;
    QList<AssetPtr<StackTile>> m_tiles;
    QRect m_imageRect;
    QPoint m_offset;
    int m_rotation = 0;
    QTransform m_transform;
    int m_state = PageSetup;
    double m_dpi = 100.0;
    QRectF m_pageRect;
    QRect m_cellRect;
    QList<QRect> m_drawnRects;
};
