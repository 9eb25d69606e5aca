#pragma once

#include "AssetPtr.h"

#include <QSize>

class PipeFilter;
class PipeSettings;
class StackTile;
class TileStack;

// What the two rendered-file source steps ("TiffSrc", "JpegSrc") share. Neither decodes: the
// stack's renderer child of the given name fills the step's kept tiles, and a running tile copies
// its kept tile, or has the renderer queue it and waits on it.
namespace cachedtilesource {

// The run of a source step: a valid kept tile is copied into the running tile (not when it is the
// running tile itself); one not yet rendered is queued with the renderer, and the run waits on
// the kept tile's wait list (a thrown TMReturnStatus), whose lock it holds from the validity test
// until the scheduler has taken the wait. With offeredBytes (the samples' bytes, when the step
// knows them before the file is opened), a tile that queues its kept tile while the renderer is
// decoding already first warms blocks of the image pool and makes the image the renderer will cut
// the kept tile into, which it offers with the request (LineRingRenderer::offerImage).
void run(const PipeFilter &filter, StackTile &tile, const char *rendererName, int offeredBytes = 0);

// Tells the stack's renderer of that name that its kept tile was copied into the consumer, so that
// it can bound what it keeps (LineRingRenderer). Called with no wait-list lock and no use of the kept tile.
void noteCopy(TileStack &stack, const StackTile &consumer, const StackTile &kept, const char *rendererName);

// The renderer child of the tile's stack, or empty when the stack has none of that name.
BaseAssetPtr renderer(StackTile &tile, const char *rendererName);

// The image master's full size (mip 0) of the pipe settings' version; empty without a version.
QSize masterSize(const PipeSettings &pipe);

} // namespace cachedtilesource
