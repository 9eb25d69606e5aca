#pragma once

#include <QSize>

// The tile geometry of the whole program: the width and height of a pipeline tile and the
// padding on each of its sides. The start-up sets it once, before the image pool is first used
// and before any tile stack exists: 512 x 512 when OpenCL processing is on and every loaded
// plug-in is approved for large tiles, otherwise 256 x 256, with a padding of 4 either way. The
// image pool sizes its blocks from it, the OpenCL manager its buffers, and each tile stack copies
// it when it is built, so a change reaches only stacks built afterwards.
//
// 512 x 512 with a padding of 4 until it is set, so that a pool made before then has room for
// either geometry.
class TileSize
{
public:
    TileSize() = delete;

    // A side of 0 counts as 1.
    static void setSize(unsigned int width, unsigned int height, unsigned int pad);

    static unsigned int width();
    static unsigned int height();
    static unsigned int pad();
    static QSize size() { return QSize(int(width()), int(height())); }
};
