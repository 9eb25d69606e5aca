#pragma once

// A stand-in for the layer filter's mask work over a synthetic stack: a source of the test's size
// and one step with the test's transform, at the test's mip level, tile size and pad. Every tile's
// alpha image is filled and rendered region by region as the layer filter does it, and the tiles
// are put together into one mask; the same mask can be rendered as one tile covering the image.

#include "FactoryTables.h"
#include "LayerMaskOptions.h"
#include "MImage.h"
#include "MString.h"
#include "MemoryManager.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "PipelineTestSupport.h"
#include "Settings.h"
#include "SettingsRegion.h"
#include "StackTile.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTransform>

#include <memory>
#include <vector>

namespace regiontest {

// A further layer (id 1, position 1) with options; regions are added by the caller.
inline std::unique_ptr<SettingsLayer> maskLayer(bool invert, double opacity = -1)
{
    std::unique_ptr<SettingsLayer> layer(pipetest::layerWithOptions(1, 1));
    layer->options()->setBool(optionid::invertRegions, 0, invert, false);
    if (opacity >= 0)
        layer->options()->setDouble(optionid::layerOpacity, 0, opacity, false);
    return layer;
}

// A mask with its pads: samples from (origin - pad) over the padded size, row-major.
struct Mask {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint16_t> samples;
    uint16_t at(int x, int y) const { return samples[size_t(y - top) * size_t(width) + size_t(x - left)]; }
};

// One case for a mask model script: the mask, its frame, the layer's fill and opacity, the step
// and its inverse, and the regions as the caller describes them.
inline QJsonObject modelCase(const QString &name, int mip, const Mask &mask, SettingsLayer &layer,
                             const QTransform &step, const QJsonArray &regions)
{
    const LayerMaskOptions options = layerMaskOptions(&layer);
    const QTransform inverse = step.inverted();
    QJsonArray samples;
    for (const uint16_t sample : mask.samples)
        samples.append(int(sample));
    return QJsonObject{
        {"name", name},
        {"mip", mip},
        {"left", mask.left},
        {"top", mask.top},
        {"width", mask.width},
        {"height", mask.height},
        {"fill", options.invertRegions ? int(65535.0 * options.opacity) : 0},
        {"opacity", options.opacity},
        {"invert", options.invertRegions},
        {"shift", step.type() <= QTransform::TxTranslate},
        {"matrix", QJsonArray{step.m11(), step.m12(), step.m21(), step.m22(), step.dx(), step.dy()}},
        {"inverse", QJsonArray{inverse.m11(), inverse.m12(), inverse.m21(), inverse.m22(), inverse.dx(), inverse.dy()}},
        {"regions", regions},
        {"samples", samples},
    };
}

class MaskHarness
{
public:
    MaskHarness(QSize imageSize, int tileSize, int pad, int mip, QTransform step)
        : m_tileSize(unsigned(tileSize), unsigned(tileSize), unsigned(pad)),
          m_pipe({pipetest::source(imageSize), transformed(step)})
    {
        m_stack = AssetPtr<TileStack>(new TileStack(*m_pipe.pipe, nullptr, BaseAssetPtr(), mip, false));
    }

    // Regions then read their images from the version: the stack's settings with that version.
    void setVersion(const BaseAssetPtr &version)
    {
        const PipeSettings &own = m_stack->pipeSettings();
        m_version = version;
        m_versionPipe = std::make_unique<PipeSettings>(own.mip(), own.crop(), own.tileSize(), own.tilePad(), m_version,
                                                       MString(), nullptr);
    }

    const PipeSettings &pipe() const { return m_versionPipe ? *m_versionPipe : m_stack->pipeSettings(); }
    QSize size() const { return m_stack->size(); }
    int columns() const { return (size().width() + pipe().tileSize().width() - 1) / pipe().tileSize().width(); }
    int rows() const { return (size().height() + pipe().tileSize().height() - 1) / pipe().tileSize().height(); }
    AssetPtr<StackTile> tile(int column, int row) { return m_stack->tileAt(column, row, 1); }

    // The layer filter's work for one tile: the fill, then each region in position order that
    // says it reaches the tile. renders counts the regions asked to render.
    Mask renderTile(int column, int row, SettingsLayer &layer, int *renders = nullptr)
    {
        AssetPtr<StackTile> t = tile(column, row);
        return renderTile(t, layer, renders);
    }

    // The same for a tile the caller holds; touches nothing of the harness but its settings, so
    // several threads may render tiles of one harness at once.
    Mask renderTile(const AssetPtr<StackTile> &t, SettingsLayer &layer, int *renders = nullptr) const
    {
        const PipeSettings &p = pipe();
        MImage alpha(1, p.tileSize().width(), p.tileSize().height(), 1, 2, false, p.tilePad());
        const LayerMaskOptions options = layerMaskOptions(&layer);
        const bool inverted = options.invertRegions || layer.regionsByID().isEmpty();
        const uint16_t fill = inverted ? uint16_t(65535.0 * options.opacity) : 0;
        std::fill(alpha.data16(), alpha.data16() + alpha.totalBytes() / 2, fill);
        for (SettingsRegion *region : layer.regionsByPos())
            if (region->alphaInTile(*t.get(), &layer, p)) {
                if (renders)
                    ++*renders;
                const TMReturnStatus status = region->renderAlpha(*t.get(), &alpha, p, inverted, &layer);
                EXPECT_EQ(status.action(), TmTask::Complete);
            }
        Mask mask{t->x() - p.tilePad(), t->y() - p.tilePad(), p.paddedWidth(), p.paddedHeight(), {}};
        mask.samples.resize(size_t(mask.width) * size_t(mask.height));
        for (int y = 0; y < mask.height; ++y)
            for (int x = 0; x < mask.width; ++x)
                mask.samples[size_t(y) * size_t(mask.width) + size_t(x)] = alpha.data16()[y * alpha.rowWords() + x];
        return mask;
    }

    // Every tile rendered; the image's mask is put together from the tiles' inner parts, and
    // each tile's pads are checked against the neighbours' samples where the image has them.
    // Answers the image's mask with a frame of the pad around it, taken from the edge tiles.
    Mask assemble(SettingsLayer &layer, bool *padsAgree = nullptr)
    {
        const int pad = pipe().tilePad();
        Mask whole{-pad, -pad, size().width() + 2 * pad, size().height() + 2 * pad, {}};
        whole.samples.assign(size_t(whole.width) * size_t(whole.height), 0);
        std::vector<Mask> tiles;
        for (int row = 0; row < rows(); ++row)
            for (int column = 0; column < columns(); ++column)
                tiles.push_back(renderTile(column, row, layer));
        // Inner parts first, then the frame from whichever tile's pad covers it.
        const auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < size().width() && y < size().height(); };
        for (const Mask &m : tiles)
            for (int y = m.top; y < m.top + m.height; ++y)
                for (int x = m.left; x < m.left + m.width; ++x) {
                    const bool inner = x >= m.left + pad && x < m.left + m.width - pad && y >= m.top + pad
                                       && y < m.top + m.height - pad;
                    if ((inner && inside(x, y)) || (!inside(x, y) && x >= whole.left && y >= whole.top
                                                    && x < whole.left + whole.width && y < whole.top + whole.height))
                        whole.samples[size_t(y - whole.top) * size_t(whole.width) + size_t(x - whole.left)] = m.at(x, y);
                }
        bool agree = true;
        for (const Mask &m : tiles)
            for (int y = m.top; y < m.top + m.height; ++y)
                for (int x = m.left; x < m.left + m.width; ++x)
                    if (x >= whole.left && y >= whole.top && x < whole.left + whole.width && y < whole.top + whole.height
                        && m.at(x, y) != whole.at(x, y))
                        agree = false;
        if (padsAgree)
            *padsAgree = agree;
        return whole;
    }

private:
    static StandInFilter::Answers transformed(const QTransform &step)
    {
        StandInFilter::Answers answers = pipetest::running();
        answers.transform = [step](const QSize &) { return step; };
        return answers;
    }

    pipetest::ScopedTileSize m_tileSize;
    pipetest::StandInPipe m_pipe;
    AssetPtr<TileStack> m_stack;
    BaseAssetPtr m_version;
    std::unique_ptr<PipeSettings> m_versionPipe;
};

// The fixture of mask tests: stacks of 256-pixel tiles, whose allocators come from the library's
// table (made on first use), and the option tables the layers' options need.
class MaskTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        MemoryManager::instance();
        pipetest::StackTest::SetUp();
    }

    FactoryTables m_tables;
};

} // namespace regiontest
