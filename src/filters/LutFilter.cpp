/*
 * Maps a tile's 16-bit samples through a table, in place. run passes the tile to the concrete
 * step's runLut, which can hand its table to applyLut, and a false result from either becomes the
 * exception that fails the tile.
 */
#include "LutFilter.h"

#include "MError.h"
#include "MImage.h"
#include "PipeSettings.h"
#include "StackTile.h"

QString LutFilter::name() const
{
    return QStringLiteral("LUT");
}

bool LutFilter::needsToRun(const ProcessingSettings &, const PipeSettings &pipe) const
{
    return pipe.fileType() == PipeSettings::JpegFile || pipe.fileType() == PipeSettings::TiffFile;
}

bool LutFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    return false;
}

QSize LutFilter::size(const ProcessingSettings &, const PipeSettings &, const QSize &input) const
{
    return input;
}

void LutFilter::run(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile) const
{
    // A failing table is a fault of the concrete step; the tile fails rather than the program.
    if (!runLut(pipe, tile))
        THROW_MERROR(QStringLiteral("LUT step without table or image"), StackTile::kFailed);
}

bool LutFilter::applyLut(const PipeSettings &, StackTile &tile, const quint16 *table)
{
    MImage *image = tile.image();
    // All checks come before the first write, so a refused tile keeps its samples.
    if (!table || !image || image->bytesPerChannel() != 2)
        return false;
    // A chunky image is one plane whose rows hold every channel.
    const int planes = image->planer() ? image->numChannels() : 1;
    // Three channels at a padded width of 100 make 3 planes of 100 samples, or 1 chunky plane of
    // 300.
    const int samples = image->paddedWidth() * (image->planer() ? 1 : image->numChannels());
    for (int c = 0; c < planes; ++c) {
        // Both strides count 16-bit words, not bytes.
        quint16 *row = image->data16() + c * image->planeWords();
        for (int y = 0; y < image->paddedHeight(); ++y, row += image->rowWords())
            for (int x = 0; x < samples; ++x)
                row[x] = table[row[x]];
    }
    return true;
}
