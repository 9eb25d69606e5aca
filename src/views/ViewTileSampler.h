#pragma once

#include <QPointF>
#include <QSize>
#include <QTransform>

#include <cstdint>

class MImage;
class QImage;

// The resampling of one view tile from the tiles of a source stack, in integer fixed point:
// nearest or bilinear with 7-bit weights and a 14-bit final shift, written as 8-bit RGB.
//
// The tile is walked in lines along which the source y stays fixed (output rows for orientations
// 0 and 2, output columns for 1 and 3). Source positions are single-precision floats accumulated
// step by step from the tile's first pixel. The positions along a line are the same for every
// line, so their tile columns, offsets and weights are worked out once per view tile; each line
// only adds its row.
class ViewTileSampler
{
public:
    // Where the sampler gets the source pixels: the planar image of the stack tile at a grid
    // position, held from acquire until release. Anything but Ready ends the sampling with that
    // answer (the tile has no image, or is being computed again).
    enum Access : int { Ready = 0, Missing = 1, Busy = 2 };
    class Source
    {
    public:
        virtual ~Source();
        virtual Access acquire(int column, int row, const MImage **image) = 0;
        virtual void release() = 0;
    };

    struct Geometry {
        QSize sourceSize;   // the source stack's size
        QSize stackTile;    // the source stack's tile size
        QTransform association;
        QPoint position;    // the view tile's first pixel, in displayed pixels
        int tileSize = 256; // the view tile's side
    };

    explicit ViewTileSampler(const Geometry &geometry);

    // Steps of the walk: along a line (a) and between lines (b), in source pixels.
    float stepAlong() const { return m_a; }
    float stepAcross() const { return m_b; }
    bool isBilinear() const { return m_bilinear; }
    // Whether the lines are output columns (orientations 1 and 3).
    bool linesAreColumns() const { return m_columns; }

    // Writes the tile into the image (tileSize square, RGB32). Black outside the source. On any
    // answer but Ready the image is partly written.
    Access sample(Source &source, QImage &image) const;

private:
    Geometry m_geometry;
    QPointF m_origin;
    float m_a = 0;
    float m_b = 0;
    bool m_columns = false;
    bool m_bilinear = false;
};
