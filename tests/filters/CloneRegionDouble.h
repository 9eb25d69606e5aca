#pragma once

// A clone region of known shape for the tests of the clone and heal steps: a rectangle of the
// step's pixels (at the stack's mip level) covered with one alpha value, with an offset to its
// source in full-resolution pixels and a composition mode. Its alpha reaches a tile when the
// rectangle meets the tile's padded area; it can answer "not ready" the first times it renders.

#include "MImage.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "SettingsRegion.h"
#include "StackTile.h"
#include "TMTask.h"
#include "TileRunTestSupport.h"

#include <QRect>

#include <cmath>

#include <atomic>
#include <memory>
#include <thread>

namespace filtertest {

class CloneRegionDouble : public SettingsRegion, public ICloneRegion
{
public:
    CloneRegionDouble(int id, const QRect &area, uint16_t alpha, QPoint offset, int mode = 0, bool enabled = true)
        : SettingsRegion(CircleClone), area(area), alpha(alpha), m_offset(offset), m_mode(eCompositionMode(mode))
    {
        setRegionID(id);
        setRegionPos(id);
        setEnabled(enabled);
    }
    CloneRegionDouble(const CloneRegionDouble &other)
        : SettingsRegion(other), ICloneRegion(), area(other.area), alpha(other.alpha), gate(other.gate),
          m_offset(other.m_offset), m_mode(other.m_mode)
    {
    }

    SettingsRegion *duplicate() const override { return new CloneRegionDouble(*this); }
    int xmpVersion() const override { return 1; }
    QString toString() override { return QString(); }
    bool fromString(QString) override { return false; }
    bool operator==(const SettingsRegion &) const override { return false; }
    void applyTransform(const QTransform &) override {}

    // The alpha at pixel (x, y) of the step.
    uint16_t alphaAt(int x, int y) const { return area.contains(x, y) ? alpha : 0; }

    using SettingsRegion::alphaInTile;
    bool alphaInTile(StackTile &tile, SettingsLayer *, const PipeSettings &pipe) override
    {
        const int pad = pipe.tilePad();
        const QSize size = pipe.tileSize();
        return area.intersects(QRect(tile.x() - pad, tile.y() - pad, size.width() + 2 * pad, size.height() + 2 * pad));
    }
    TMReturnStatus renderAlpha(StackTile &tile, MImage *image, const PipeSettings &pipe, bool, SettingsLayer *) override
    {
        if (waitsLeft.fetch_sub(1) > 0)
            return TMReturnStatus(TmTask::Requeue, nullptr);
        if (gate) {
            // Holds the rendering worker until the test opens the gate.
            ++gate->waiting;
            while (!gate->open.load())
                std::this_thread::yield();
        }
        const int pad = pipe.tilePad();
        for (int y = 0; y < image->paddedHeight(); ++y)
            for (int x = 0; x < image->paddedWidth(); ++x)
                image->data16()[std::ptrdiff_t(y) * image->rowWords() + x] = alphaAt(tile.x() - pad + x, tile.y() - pad + y);
        return TMReturnStatus(TmTask::Complete, nullptr);
    }

    QPoint offset() const override { return m_offset; }
    void setOffset(QPoint offset) override { m_offset = offset; }
    eCompositionMode compositionMode() const override { return m_mode; }
    void setCompositionMode(eCompositionMode mode) override { m_mode = mode; }
    void swapOffset() override {}

    // Shared by a region's copies: renders wait until it opens.
    struct Gate {
        std::atomic<bool> open{false};
        std::atomic<int> waiting{0};
    };

    QRect area;
    uint16_t alpha;
    std::atomic<int> waitsLeft{0};
    std::shared_ptr<Gate> gate;

private:
    QPoint m_offset;
    eCompositionMode m_mode;
};

// Settings with an option-less main layer and the heal-and-clone layer holding copies of the
// regions.
inline ProcessingSettings *cloneSettings(const QList<const CloneRegionDouble *> &regions, bool layerEnabled = true)
{
    auto *settings = new ProcessingSettings(nullptr);
    auto *main = new SettingsLayer;
    main->setLayerID(0);
    main->setLayerPos(0);
    settings->addLayer(main);
    auto *layer = new SettingsLayer;
    layer->setLayerID(Settings::kCloneLayerID);
    layer->setLayerPos(1);
    layer->setEnabled(layerEnabled);
    for (const CloneRegionDouble *region : regions)
        layer->addRegion(region->duplicate());
    settings->addLayer(layer);
    return settings;
}

// The exact blend of d toward s by a / 65535, in rational arithmetic rounded to nearest: the model
// the clone tests hold the step's integer blend to.
inline uint16_t referenceBlend(int d, int s, int a)
{
    return uint16_t(std::floor((double(d) * (65535 - a) + double(s) * a) / 65535.0 + 0.5));
}

// Adds the first step of a retouch test's pipeline: a source of the given size that draws the
// full-range pattern (pipetest::patternSample) into its tiles, pads included.
inline void addPatternSource(ImagePipeline &pipe, QSize size)
{
    auto *source = new pipetest::DoubleFilter(QStringLiteral("D0"), pipetest::patternSource(size));
    source->onRun = [](StackTile &tile) { pipetest::makePattern(tile, 65535); };
    pipe.addFilter(source, ImagePipeline::Last, QString());
}

} // namespace filtertest
