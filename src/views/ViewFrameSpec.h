#pragma once

#include "AssetPtr.h"

#include <QSize>
#include <QTransform>

class TileStack;

// The key of a view frame and of a view tile list: which mip level of the version is shown, at
// which zoom and quarter turn, for which revision of the view image. Mip 4 stands for the view
// image's alternative image (the version's preview).
class ViewFrameSpec
{
public:
    ViewFrameSpec() = default;
    ViewFrameSpec(int mip, int orientation, double zoom, unsigned int revision, int quality, bool unity)
        : m_mip(mip), m_orientation(orientation), m_zoom(zoom), m_revision(revision), m_quality(quality),
          m_unity(unity)
    {
    }

    // Quality does not take part: a list set up for one quality step serves every other one. The
    // zoom is compared exactly, so a NaN zoom never matches.
    bool operator==(const ViewFrameSpec &other) const
    {
        if (m_mip != other.m_mip || m_revision != other.m_revision || m_unity != other.m_unity)
            return false;
        return m_unity || (m_zoom == other.m_zoom && m_orientation == other.m_orientation);
    }
    bool operator!=(const ViewFrameSpec &other) const { return !(*this == other); }

    int m_mip = 0;
    int m_orientation = 0;
    // The displayed size divided by the mip-0 size.
    double m_zoom = 1.0;
    unsigned int m_revision = 0;
    // How many mip levels above the best level for the zoom (negative: finer, in animation mode).
    int m_quality = 0;
    // A frame at the source stack's own resolution; nothing in the program asks for one.
    bool m_unity = false;
};

// The layout of a tile list: the source stack, the displayed size after the quarter turn, the grid
// of 256-pixel view tiles over it, and the association transform from displayed pixels to source
// pixels.
class ViewFrameInfo
{
public:
    AssetPtr<TileStack> m_source;
    QSize m_size;
    double m_scale = 1.0;
    int m_orientation = 0;
    int m_rowTiles = 0;
    int m_colTiles = 0;
    int m_tileSize = 0;
    QTransform m_association;
};
