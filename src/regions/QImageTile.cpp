/*
 * Keeps a sparse grid of images for brush dabs to be painted on. tilesUnder turns a dab into a
 * range of grid cells, packs each cell into a map key and has createTile make the tile when the
 * map has none. New tiles stay in the caller's map.
 */
#include "QImageTile.h"

#include <QImage>
#include <QPainter>

#include <cstring>

QImageTile::QImageTile(const QRect &rect, int column, int row)
    : m_image(new QImage(kImageSize, kImageSize, QImage::Format_ARGB32)),
      m_painter(nullptr),
      m_key(keyForXY(short(column), short(row))),
      m_rect(rect),
      m_column(column),
      m_row(row)
{
    fastZero(m_image);
    m_painter = new QPainter(m_image);
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_painter->translate(-rect.topLeft());
}

QImageTile::~QImageTile()
{
    // The painter must let go of the image before the image is deleted.
    m_painter->end();
    delete m_painter;
    delete m_image;
}

QImageTile *QImageTile::createTile(int key)
{
    const int column = xFromKey(key), row = yFromKey(key);
    return new QImageTile(QRect(column * kSize, row * kSize, kSize, kSize), column, row);
}

// Column -1 and row 2 pack to 0xFFFF0002; the 16-bit casts keep a negative row from spilling into
// the column bits.
int QImageTile::keyForXY(short column, short row)
{
    // In unsigned arithmetic: shifting a negative column left is not defined before C++20's
    // wording, and the result is the same bits.
    return int((uint32_t(uint16_t(column)) << 16) | uint32_t(uint16_t(row)));
}

int QImageTile::xFromKey(int key)
{
    return key >> 16;
}

int QImageTile::yFromKey(int key)
{
    return int(int16_t(uint16_t(uint32_t(key) & 0xFFFFu)));
}

// -1 and -256 give -1, -257 gives -2; adding 1 before negating also keeps the lowest int from
// overflowing.
int QImageTile::tileIndex(int coordinate)
{
    // Division truncates toward zero; the grid floors.
    return coordinate >= 0 ? coordinate / kSize : -((-(coordinate + 1)) / kSize) - 1;
}

void QImageTile::fastZero(QImage *image)
{
    if (image && !image->isNull())
        std::memset(image->bits(), 0, size_t(image->sizeInBytes()));
}

QList<QImageTile *> QImageTile::tilesUnder(QMap<int, QImageTile *> &tiles, const QPoint &point, const QSize &dab)
{
    // A dab 31 wide starts 15 left of point, one 32 wide starts 16 left.
    const QRect rect(point - QPoint(int((dab.width() + 0.5) * 0.5), int((dab.height() + 0.5) * 0.5)), dab);
    QList<QImageTile *> under;
    const int firstColumn = tileIndex(rect.left()), lastColumn = tileIndex(rect.right());
    const int firstRow = tileIndex(rect.top()), lastRow = tileIndex(rect.bottom());
    for (int column = firstColumn; column <= lastColumn; ++column)
        for (int row = firstRow; row <= lastRow; ++row) {
            const int key = keyForXY(short(column), short(row));
            // A reference to the map's slot: a new key starts as null, and the tile assigned
            // through it stays in the map.
            QImageTile *&tile = tiles[key];
            if (!tile)
                tile = createTile(key);
            under.append(tile);
        }
    return under;
}
