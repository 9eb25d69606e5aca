#pragma once

#include "StackTile.h"

// What the end of a wait on a tile (or on the decode or render behind it) means to the waiter.
namespace tilewait {

// A decode or render that stopped because nobody wanted it then, its task's priority having
// fallen below 0: a raw file's decode (MError::eDecompressCancelled, 1013), a JPEG pass
// (JpegRenderer::kAbortError, 1015), a TIFF pass (TiffRenderer::kAbortError, 1018). A waiter
// that is still wanted asks for the tile again; the codes are checked against their sources
// where those are in reach (OutputAsset.cpp).
inline bool stoppedUnwanted(int error)
{
    return error == 1013 || error == 1015 || error == 1018;
}

// A tile to ask for again rather than the tile's answer: one of an outdated revision
// (StackTile::kStale), or one stopped while the waiter is still wanted.
inline bool askAgainAfter(int error, bool stillWanted)
{
    return error == StackTile::kStale || (stillWanted && stoppedUnwanted(error));
}

} // namespace tilewait
