#pragma once

#include <QList>
#include <QMap>
#include <QRect>

class QImage;
class QPainter;

// One square of the fixed 256-pixel grid on which brush strokes are drawn for the viewer: a
// 257 x 257 ARGB image (one pixel more than the step, so that neighbours overlap by a pixel, and a
// dab's antialiased last column has somewhere to go) with a painter kept open on it for the
// tile's whole life. The painter is translated by minus the tile's top-left corner, so callers
// draw in global coordinates. A tile is keyed by its packed grid column and row.
//
// Threads: a tile belongs to the map that made it and is drawn by one thread at a time.
class QImageTile
{
public:
    static constexpr int kSize = 256;
    static constexpr int kImageSize = kSize + 1;

    // The tile of column and row covering rect (column x 256, row x 256, 256, 256).
    QImageTile(const QRect &rect, int column, int row);
    virtual ~QImageTile();
    QImageTile(const QImageTile &) = delete;
    QImageTile &operator=(const QImageTile &) = delete;

    // The tile for a packed key.
    static QImageTile *createTile(int key);
    // Column and row taken as signed 16-bit numbers: (column << 16) | (row & 0xFFFF).
    static int keyForXY(short column, short row);
    // The column (arithmetic shift) and the row (low 16 bits, sign-extended) of a key.
    static int xFromKey(int key);
    static int yFromKey(int key);
    // floor(coordinate / 256), for negative coordinates too.
    static int tileIndex(int coordinate);
    // Every byte of the image's pixel memory set to 0: a fresh QImage holds whatever the
    // allocator left there.
    static void fastZero(QImage *image);

    // The tiles of the map under a dab of the size whose centre lands at point, made when
    // missing, in column-then-row order.
    static QList<QImageTile *> tilesUnder(QMap<int, QImageTile *> &tiles, const QPoint &point, const QSize &dab);

    QPainter *painter() const { return m_painter; }
    QImage *image() const { return m_image; }
    int key() const { return m_key; }
    QRect bounds() const { return m_rect; }
    int column() const { return m_column; }
    int row() const { return m_row; }

private:
    QImage *m_image;     // owned
    QPainter *m_painter; // owned; open on m_image until destruction
    int m_key;
    QRect m_rect;
    int m_column;
    int m_row;
};
