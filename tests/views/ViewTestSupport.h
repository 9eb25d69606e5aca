#pragma once

// Helpers of the view tests: stacks over a synthetic 16-bit image with a marked corner, a
// requestor that owns tile lists, and running a view tile to its end.

#include "MError.h"
#include "TMMangler.h"
#include "TileRunTestSupport.h"
#include "ViewTile.h"
#include "ViewTileList.h"

#include <QImage>

#include <atomic>
#include <memory>

namespace viewtest {

// The synthetic image: a ramp that wraps, with the top-left 16 x 16 pixels pure red, so that a
// turned view shows where the corner went. Pads hold the same function beyond the tile.
inline uint16_t markedSample(int x, int y, int c)
{
    if (x >= 0 && y >= 0 && x < 16 && y < 16)
        return c == 0 ? 65535 : 0;
    return uint16_t(unsigned(x * 7 + y * 131 + c * 1001 + 300000) % 65536u);
}

inline void paintMarked(StackTile &tile)
{
    pipetest::fillTile(tile, markedSample);
}

// A one-step pipeline drawing the marked image of the size; the test may make the step fail or
// wait first. Made with newMarkedPipe and kept for the process: tiles a test started may still run
// after it.
struct MarkedPipe {
    explicit MarkedPipe(QSize size) : pipe(std::make_unique<ImagePipeline>())
    {
        step = new pipetest::DoubleFilter(QStringLiteral("Marked"), pipetest::source(size));
        step->onRun = [this](StackTile &tile) {
            if (before)
                before(tile);
            if (failing.load())
                throw MError(QStringLiteral("broken on purpose"), MError::eNullImage, QString::fromLatin1(__FILE__), __LINE__);
            paintMarked(tile);
        };
        pipe->addFilter(step, ImagePipeline::Last, QString());
        pipe->numberSteps();
    }
    AssetPtr<TileStack> stack(int mip = 0) const
    {
        return AssetPtr<TileStack>(new TileStack(*pipe, nullptr, BaseAssetPtr(), mip, false));
    }

    std::unique_ptr<ImagePipeline> pipe;
    pipetest::DoubleFilter *step; // owned by the pipeline
    std::atomic<bool> failing{false};
    std::function<void(StackTile &)> before;
};

inline MarkedPipe &newMarkedPipe(QSize size)
{
    return *lumoratest::keepForProcess(new MarkedPipe(size));
}

// Owns lists as a view image does, at its base priority.
class ListOwner : public TMRequestor
{
public:
    ListOwner() { setBasePriority(120000); }
};

// Queues the tile as a frame does and waits until it ends; its error.
inline int runViewTile(ViewTile *tile)
{
    TMWaitList *list = tile->waitList();
    std::lock_guard<TMMutex> lock(*list->lock());
    if (tile->state() != ViewTile::Queued && tile->state() != ViewTile::Running)
        TMMangler::instance().run(tile, true);
    while (!list->isComplete())
        TMMangler::instance().waitFor(list);
    return list->error();
}

// The tile's pixels as RGB bytes, row by row.
inline QByteArray rgbBytes(const QImage &image)
{
    QByteArray bytes;
    bytes.reserve(image.width() * image.height() * 3);
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            bytes.append(char(qRed(line[x])));
            bytes.append(char(qGreen(line[x])));
            bytes.append(char(qBlue(line[x])));
        }
    }
    return bytes;
}

} // namespace viewtest
