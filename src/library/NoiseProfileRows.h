#pragma once

#include "Quietrix.h"

#include <vector>

class MImage;

// The image a noise profile is built from: the tile images of one step of a tile stack, row by
// row (tilesPerRow to a row of tiles), each tileWidth x tileHeight but the last of a row or
// column, over an image of width x height. The images are planar with three channels of 8 or 16
// bits; a missing image reads as black.
struct NoiseProfileRows {
    std::vector<const MImage *> images;
    int tileWidth = 0;
    int tileHeight = 0;
    int tilesPerRow = 0;
    int width = 0;
    int height = 0;
};

// The noise library's row callback over NoiseProfileRows: columns leftX to rightX (both
// included) of row y, read across the tiles they cross; 8-bit samples are moved up to 16 bits
// (1 reads as 256) and the fourth value is 0. A request outside the image reads nothing.
void readNoiseProfileRow(void *rows, int y, int leftX, int rightX, _QxPixel *pixels);
