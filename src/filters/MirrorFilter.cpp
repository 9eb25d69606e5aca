/*
 * Builds left-right flipped tiles from the tiles of the step before, in two phases that must
 * agree. The prerequisites name the source tiles under the mirrored column range, and the run
 * waits for them, then copies their samples with the same mapping, X to width - 1 - X. Both take
 * the width from the stack's size at step() - 1. Rows keep their place, so a tile reads only from
 * its own tile row.
 */
#include "MirrorFilter.h"

#include "GeometryTiles.h"
#include "MImage.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "Pipes.h"
#include "TileMapper.h"
#include "TileStack.h"

#include <algorithm>

namespace {

const struct MirrorRegistration {
    MirrorRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("Mirror"), [](bool) -> PipeFilter * { return new MirrorFilter; });
    }
} s_mirrorRegistration;

// The image column that a padded column X shows: X inside the image, else reflected about the
// edge it lies beyond (-1 - k shows k, w + k shows w - 1 - k), as often as a narrow image needs.
int reflected(int x, int width)
{
    // One reflection may land beyond the other edge, hence the loop: with width 3, column 7
    // becomes -2 and then 1.
    while (x < 0 || x >= width)
        x = x < 0 ? -1 - x : 2 * width - 1 - x;
    return x;
}

} // namespace

QString MirrorFilter::name() const
{
    return QStringLiteral("Mirror");
}

bool MirrorFilter::needsToRun(const ProcessingSettings &settings, const PipeSettings &) const
{
    const OptionList *options = geometrytiles::mainOptions(settings);
    return options && geometrytiles::boolOption(*options, optionid::bMirrorOn, false);
}

bool MirrorFilter::isLargeRadius(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

bool MirrorFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    // The run only writes to the tile's own image; the samples come from the prerequisites.
    return true;
}

QSize MirrorFilter::size(const ProcessingSettings &, const PipeSettings &, const QSize &input) const
{
    return input;
}

QTransform MirrorFilter::transform(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &size) const
{
    if (!needsToRun(settings, pipe))
        return QTransform();
    // This maps pixel edges, so the offset is width, not width - 1: column X spans X to X + 1 and
    // lands on width - 1 - X to width - X.
    return QTransform(-1, 0, 0, 1, size.width(), 0);
}

QList<BaseAssetPtr> MirrorFilter::prerequisites(const ProcessingSettings &, const PipeSettings &pipe,
                                                StackTile &tile) const
{
    const int width = tile.stack()->size(step() - 1).width();
    const int pad = pipe.tilePad();
    const int span = pipe.paddedWidth();
    // The last padded column gives the leftmost source column. With width 1000, tile x 0, pad 10
    // and span 276, the range is 734 to 1009. Rows need no padding here, as the run takes them
    // from the source tiles' own pads.
    const QRect mirrored(width - (tile.x() - pad) - span, tile.y(), span, pipe.tileSize().height());
    return geometrytiles::sourceTiles(tile, step() - 1, mirrored);
}

void MirrorFilter::run(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile) const
{
    AutoUser user;
    geometrytiles::awaitPrerequisites(tile, user);
    MImage *image = geometrytiles::tileImage(tile, pipe);
    const TileMapper mapper(tile.prerequisites(), pipe.mip());

    const int sourceStep = step() - 1;
    const int width = tile.stack()->size(sourceStep).width();
    const int pad = pipe.tilePad();
    const int tileWidth = pipe.tileSize().width();
    const int rows = pipe.tileSize().height() + 2 * pad;
    // Columns more than the padding beyond the image's right edge have no source and stay as
    // they are.
    const int last = std::min(tile.x() + tileWidth + pad, width + pad) - 1;
    const std::ptrdiff_t planeWords = image->planeWords();
    for (int X = tile.x() - pad; X <= last;) {
        // A run of output columns whose sources lie in one source tile, walked right to left.
        const int sx = width - 1 - reflected(X, width);
        const int sourceCol = sx / tileWidth;
        const MImage *in = mapper.imageAt(sourceCol, tile.row(), sourceStep, -1);
        const std::ptrdiff_t inPlane = in->planeWords();
        const int column = X - (tile.x() - pad);
        int count = 1;
        while (X + count <= last) {
            const int next = width - 1 - reflected(X + count, width);
            // In the side padding the sources turn round and ascend (width 1000: X = -2, -1, 0
            // read 998, 999, 999), so runs there are one column long.
            if (next / tileWidth != sourceCol || next != sx - count)
                break;
            ++count;
        }
        const int ox = sx - sourceCol * tileWidth + in->pad();
        for (int row = 0; row < rows; ++row) {
            // The two images' pads may differ, so the row is rebased from one to the other.
            const quint16 *from = in->data16() + std::ptrdiff_t(row - pad + in->pad()) * in->rowWords() + ox;
            quint16 *to = image->data16() + std::ptrdiff_t(row) * image->rowWords() + column;
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < count; ++i)
                    to[k * planeWords + i] = from[k * inPlane - i];
        }
        X += count;
    }
}
