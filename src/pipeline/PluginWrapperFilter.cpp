/*
 * Adapts a plug-in's C-style routines to the layer-step interface, with one zeroed MPluginPipeData
 * as the only channel between them. The constructor's query settles whether the step's input image
 * is wanted, and runLayer relies on that stored answer. The per-layer query and the run build
 * their records through the same helper, so the plug-in decides on the same options and layer
 * position it later works with.
 */
#include "PluginWrapperFilter.h"

#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "PipeSettings.h"
#include "PipeVersion.h"
#include "PipelinePlugin.h"
#include "Settings.h"
#include "TileStack.h"

#include <cstring>

PipelinePlugin::~PipelinePlugin() = default;

namespace {

// The fields of a record that the query routine is told as well.
MPluginPipeData layerRecord(const ProcessingSettings &settings, const PipeSettings &pipe, SettingsLayer *layer)
{
    MPluginPipeData record;
    // Fields not filled below reach the plug-in as zero or null, so a query sees no tile, images
    // or stage.
    std::memset(&record, 0, sizeof record);
    const SettingsLayer *main = settings.mainLayer();
    record.mainOptions = main ? main->options() : nullptr;
    // The layer is dereferenced unchecked: both callers must reject a null one first.
    record.layerOptions = layer->options();
    record.layerPos = layer->layerPos();
    record.numLayers = settings.numLayers();
    record.mip = pipe.mip();
    record.crop = pipe.crop() ? 1 : 0;
    return record;
}

} // namespace

PluginWrapperFilter::PluginWrapperFilter(PipelinePlugin *plugin, int stage) : m_plugin(plugin), m_stage(stage)
{
    M_ASSERT(plugin != nullptr, "plugin != NULL");
    if (MPluginQueryRoutine query = m_plugin->queryRoutine()) {
        MPluginPipeData record;
        std::memset(&record, 0, sizeof record);
        int wants = 0;
        // Here the out-parameter carries the answer and the return value is ignored;
        // needsToRunLayer does the reverse.
        m_plugin->askNeedsToRun(query, record, wants);
        m_mainLayerCopy = wants != 0;
    }
}

QString PluginWrapperFilter::name() const
{
    M_ASSERT(m_plugin != nullptr, "m_plugin != NULL");
    return m_plugin->name() + QLatin1Char(':') + QString::number(m_stage);
}

bool PluginWrapperFilter::needsMainLayerCopy() const
{
    return m_mainLayerCopy;
}

bool PluginWrapperFilter::needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe,
                                          SettingsLayer *layer) const
{
    const MPluginQueryRoutine query = m_plugin->queryRoutine();
    if (!layer || !query)
        return false;
    MPluginPipeData record = layerRecord(settings, pipe, layer);
    int scratch = 0;
    // Only the lowest bit counts: an answer of 2 means no, 3 means yes.
    return (m_plugin->askNeedsToRun(query, record, scratch) & 1) != 0;
}

void PluginWrapperFilter::runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                                   SettingsLayer *layer) const
{
    // A plug-in is never handed an image it would read out of bounds.
    const MImage *image = tile.image();
    const QSize size = pipe.tileSize();
    // Padding lies on both sides: a 256-pixel tile with a pad of 8 must have a padded width of
    // 272.
    if (!image || image->isNull() || image->numChannels() != 3 || image->bytesPerChannel() != 2 || !image->planer()
        || image->width() != size.width() || image->height() != size.height()
        || image->paddedWidth() != size.width() + 2 * pipe.tilePad()
        || image->paddedHeight() != size.height() + 2 * pipe.tilePad())
        THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
    const MPluginPipeRoutine routine = m_plugin->pipeRoutine(m_stage);
    if (!routine)
        THROW_MERROR(QStringLiteral("The plugin doesn't have a function for this stage"), -1);
    if (!layer)
        THROW_MERROR(QStringLiteral("PluginWrapperFilter - settings layer is NULL"), MError::eNullLayer);

    MPluginPipeData record = layerRecord(settings, pipe, layer);
    record.tile = &tile;
    record.alphaImage = tile.alphaImage(layer->layerPos());
    record.tempImage = tile.tempImage();
    // mainLayerImage() asserts that the copy exists, so its presence is tested first; otherwise
    // the field stays null.
    if (m_mainLayerCopy && needsOriginalImage(settings, tile) && tile.hasMainLayerImage())
        record.mainLayerImage = tile.mainLayerImage();
    record.stage = m_stage;
    if (PipeVersion *version = pipe.pipeVersion())
        if (const AssetPtr<TileStack> full = version->tileStack(0, pipe.crop())) {
            // The size of this step's input, taken from the step before; it stays 0 by 0 without a
            // version or stack.
            const QSize before = full->size(step() - 1);
            record.imageWidth = before.width();
            record.imageHeight = before.height();
        }
    m_plugin->runRoutine(routine, record);
    // Set after every run, so no flag carries over from an earlier layer; a routine that leaves
    // alphaBlend untouched turns blending off.
    tile.setAlphaBlending((record.alphaBlend & 1) != 0);
}
