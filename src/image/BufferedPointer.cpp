#include "BufferedPointer.h"

#include "Allocator.h"
#include "MemoryManager.h"
#include "TilePinning.h"

namespace bufferedpointer {

namespace {
TilePinning *stackTiles()
{
    return dynamic_cast<TilePinning *>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("StackTile")));
}
} // namespace

void pinTiles(int count)
{
    if (count <= 0)
        return;
    if (TilePinning *tiles = stackTiles())
        tiles->pin(count);
}

void unpinTiles(int count)
{
    if (count <= 0)
        return;
    if (TilePinning *tiles = stackTiles())
        tiles->unpin(count);
}

} // namespace bufferedpointer

template class TBufferedPointer<unsigned char>;
template class TBufferedPointer<unsigned short>;
