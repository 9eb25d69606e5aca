#pragma once

#include "Asset.h"
#include "AssetPtr.h"

#include <atomic>
#include <memory>
#include <vector>

class HealingRenderer;
class MImage;
class StackTile;

// One tile of a heal pass, run by the healing renderer. Its first run waits for the source tile
// (the step before the heal step) and copies its image; a context tile is done there. An active
// tile also renders the heal alpha (the largest alpha of the enabled heal regions) and then runs
// the iterations the renderer sets, one per dispatch: 0 to 99 relax every masked sample of the
// tile to the mean of the 16 samples on the border of its 5 x 5 window, (sum + 8) >> 4, and 100
// blends the relaxed values over the copy through the alpha with the exact blend.
//
// The relaxation is Jacobi-style (decision 504): iteration n reads every tile's values of iteration
// n - 1 from one buffer and writes the other, so no tile sees a neighbour's half-finished iteration
// and the result never depends on thread timing. Windows past the image read its edge samples;
// masked means alpha above 0. Samples of the tile's padding are taken from the tiles that own them.
//
// The renderer is the barrier: it dispatches an iteration on every active tile only after all of
// them finished the one before, and keeps the tiles (and so their buffers) for the pass. The
// result image is the renderer's to hand to the destination tile once the pass is over.
class HealTileAsset : public Asset
{
public:
    static constexpr int kLastIteration = 100;

    // The source and destination must not be null.
    HealTileAsset(HealingRenderer *renderer, const AssetPtr<StackTile> &source, const AssetPtr<StackTile> &destination,
                  bool context);
    ~HealTileAsset() override;

    TMReturnStatus run() override;
    bool valid() override { return m_valid.load(std::memory_order_acquire); }

    // The iteration the next run computes; the asset is not valid until it has.
    void setIteration(int iteration);
    int iteration() const { return m_iteration; }
    AssetPtr<StackTile> tile() const { return m_destination; }
    bool isContext() const { return m_context; }
    // The next run ends at once.
    void abort() { m_aborted.store(true, std::memory_order_release); }

    // The sample at pixel (x, y) of the step, inside this tile's area, as iteration n reads it:
    // the value after iteration n - 1 (the source before iteration 0, always for a context tile).
    uint16_t relaxedSample(int x, int y, int channel, int iteration) const;
    // The finished tile (pads included): the source for a context tile, the blend after iteration
    // 100 for an active one. Handed over once, when the pass is over (a context tile's samples
    // go with it); null before.
    std::unique_ptr<MImage> takeResult();

private:
    TMReturnStatus complete();
    // The first run's copy and alpha; throws the status of a region whose alpha is not ready.
    void setUp();
    void relax(int iteration);
    void blend();
    std::vector<uint16_t> &buffer(int index) { return m_values[index & 1]; }

    HealingRenderer *const m_renderer;
    const AssetPtr<StackTile> m_source;
    const AssetPtr<StackTile> m_destination;
    const bool m_context;
    int m_iteration = -1;
    bool m_setUp = false;
    std::atomic<bool> m_valid{false};
    std::atomic<bool> m_aborted{false};
    // The tile's place and the image's size in the step's pixels.
    int m_x = 0, m_y = 0, m_width = 0, m_height = 0, m_imageWidth = 0, m_imageHeight = 0, m_pad = 0;
    std::unique_ptr<MImage> m_original; // the source's copy, blended over into the result
    std::unique_ptr<MImage> m_alpha;    // one chunky plane over the padded tile
    std::unique_ptr<MImage> m_result;
    // The tile's own samples (width x height x 3, planar) after the iterations of each parity.
    std::vector<uint16_t> m_values[2];
    // The masked samples of the tile's area, as indices into a plane of the buffers.
    std::vector<int> m_masked;
};
