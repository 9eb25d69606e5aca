#include "PluginPipeFilter.h"

#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "PluginData.h"
#include "PluginDependencies.h"
#include "PluginFilter.h"
#include "PluginImageSettingsImpl.h"
#include "PluginOptionListImpl.h"
#include "PluginPipeSettingsTileMapper.h"
#include "PluginTileImpl.h"
#include "Settings.h"
#include "StepAssetWait.h"
#include "ThreadSharedAutoUser.h"
#include "TileMapper.h"
#include "TileStack.h"
#include "TMMangler.h"

#include <algorithm>

namespace {

const PluginImageSettings_0 &imageView(const ProcessingSettings &settings)
{
    return *settings.proxy();
}

const PluginPipeSettings_0 &pipeView(const PipeSettings &pipe)
{
    return *pipe.proxy();
}

// The plug-in's declared dependencies as assets, asked inside a shared asset user, so that what
// its look-ups touched stays in use until the list holds it.
template<typename Ask>
QList<BaseAssetPtr> declaredAssets(const PipeSettings &pipe, Ask ask)
{
    ThreadSharedAutoUser scope;
    return plugindependencies::assetsOf(pipe, ask());
}

// Waits for every prerequisite of the tile, holding a use of each for the caller's scope.
void awaitDeclared(StackTile &tile, AutoUser &user)
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    for (const BaseAssetPtr &asset : tile.prerequisites())
        if (!stepwait::awaitAsset(asset, user))
            THROW_MERROR(QStringLiteral("A plug-in filter's prerequisite failed"), MError::eNullImage);
}

// The tile's image in the working format: the one it holds when it has it, else a new one the
// tile adopts (the old one goes).
void giveWorkingImage(StackTile &tile, const PipeSettings &pipe)
{
    const QSize size = pipe.tileSize();
    MImage *image = tile.image();
    if (image && image->isFormat(1, size.width(), size.height(), 3, 2, true, pipe.tilePad()))
        return;
    tile.setImage(new MImage(1, size.width(), size.height(), 3, 2, true, pipe.tilePad()), true);
    delete image;
}

// A plug-in's run of the tile: waits for the declared prerequisites, gives the tile the working
// image and calls the plug-in with the view that reaches only them; a look-up that missed ends
// the run as computed from a stale tile list.
template<typename Call>
void runPlugin(StackTile &tile, const PipeSettings &pipe, const QString &source, Call call)
{
    AutoUser user;
    awaitDeclared(tile, user);
    const TileMapper mapper(tile.prerequisites(), pipe.mip());
    const PluginPipeSettingsTileMapper view(&pipe, mapper, plugindependencies::declaredData(tile.prerequisites()));
    giveWorkingImage(tile, pipe);
    call(view);
    if (view.rerun())
        throw MError(QStringLiteral("Old tile list"), MError::eOldTile, source, __LINE__);
}

} // namespace

QString PluginPipeFilter::name() const
{
    return m_filter->name();
}

bool PluginPipeFilter::needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    return m_filter->needsToRun(imageView(settings), pipeView(pipe));
}

bool PluginPipeFilter::isSlow(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    return m_filter->isSlow(imageView(settings), pipeView(pipe));
}

bool PluginPipeFilter::isLargeRadius(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    return m_filter->isLargeRadius(imageView(settings), pipeView(pipe));
}

bool PluginPipeFilter::isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    return m_filter->isPixelSource(imageView(settings), pipeView(pipe));
}

QSize PluginPipeFilter::size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const
{
    return m_filter->size(imageView(settings), pipeView(pipe), input);
}

QTransform PluginPipeFilter::transform(const ProcessingSettings &settings, const PipeSettings &pipe,
                                       const QSize &size) const
{
    return m_filter->transform(imageView(settings), pipeView(pipe), size);
}

QList<BaseAssetPtr> PluginPipeFilter::prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                                    StackTile &tile) const
{
    return declaredAssets(pipe, [&] { return m_filter->prerequisites(imageView(settings), pipeView(pipe), *tile.proxy()); });
}

void PluginPipeFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    runPlugin(tile, pipe, QStringLiteral("src/Pipe/PluginPipeFilter"), [&](const PluginPipeSettings_0 &view) {
        m_filter->run(imageView(settings), view, *tile.proxy());
    });
}

QString PluginPipeLayerFilter::name() const
{
    return m_filter->name();
}

bool PluginPipeLayerFilter::isSlow(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    return m_filter->isSlow(imageView(settings), pipeView(pipe));
}

bool PluginPipeLayerFilter::isLargeRadius(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    return m_filter->isLargeRadius(imageView(settings), pipeView(pipe));
}

QList<BaseAssetPtr> PluginPipeLayerFilter::prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                                         StackTile &tile) const
{
    // The layers' own needs (alpha images, regions) come first, as for every layer step.
    return LayerFilter::prerequisites(settings, pipe, tile)
           + declaredAssets(pipe, [&] { return m_filter->prerequisites(imageView(settings), pipeView(pipe), *tile.proxy()); });
}

bool PluginPipeLayerFilter::needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe,
                                            SettingsLayer *layer) const
{
    if (!layer || !layer->options())
        return false;
    return m_filter->needsToRunLayer(imageView(settings), pipeView(pipe), *layer->options()->proxy());
}

void PluginPipeLayerFilter::runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                                     SettingsLayer *layer) const
{
    if (!layer || !layer->options())
        THROW_MERROR(QStringLiteral("PluginPipeLayerFilter - settings layer is NULL"), MError::eNullLayer);
    runPlugin(tile, pipe, QStringLiteral("src/Pipe/PluginPipeLayerFilter"), [&](const PluginPipeSettings_0 &view) {
        // The layer filter blends the result through the layer's alpha image.
        tile.setAlphaBlending(true);
        m_filter->runLayer(imageView(settings), view, *tile.proxy(), *layer->options()->proxy(), layer->layerPos());
    });
}
