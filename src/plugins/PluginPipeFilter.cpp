#include "PluginPipeFilter.h"

#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "PluginData.h"
#include "PluginDataAsset.h"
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

// The plug-in's declared dependencies as assets: each tile, then the data wrapper the version
// keeps for each data object (one it does not know is left out), then every stack of the tiles
// once. The plug-in is asked inside a shared asset user, so what its look-ups touched stays in
// use until the list holds it.
template<typename Ask>
QList<BaseAssetPtr> declaredAssets(const PipeSettings &pipe, Ask ask)
{
    ThreadSharedAutoUser scope;
    const QList<PluginDependency *> dependencies = ask();
    QList<BaseAssetPtr> assets;
    QList<BaseAssetPtr> stacks;
    for (PluginDependency *dependency : dependencies) {
        if (auto *tile = dynamic_cast<PluginTileImpl *>(dependency)) {
            assets << BaseAssetPtr(tile->tile());
            const BaseAssetPtr stack(tile->tile()->stack().get());
            if (!stacks.contains(stack))
                stacks << stack;
        } else if (auto *data = dynamic_cast<PluginData_0 *>(dependency)) {
            if (const BaseAssetPtr wrapper = PluginDataAsset::wrapperOf(pipe, data))
                assets << wrapper;
        }
    }
    return assets + stacks;
}

// Waits for every prerequisite of the tile, holding a use of each for the caller's scope.
void awaitDeclared(StackTile &tile, AutoUser &user)
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    for (const BaseAssetPtr &asset : tile.prerequisites())
        if (!stepwait::awaitAsset(asset, user))
            THROW_MERROR(QStringLiteral("A plug-in filter's prerequisite failed"), MError::eNullImage);
}

// The plug-in data among the prerequisites, by key.
QMap<QString, PluginData_0 *> declaredData(StackTile &tile)
{
    QMap<QString, PluginData_0 *> data;
    for (const BaseAssetPtr &asset : tile.prerequisites())
        if (auto *wrapper = dynamic_cast<PluginDataWrapperAsset *>(asset.asset()))
            data.insert(wrapper->name(), wrapper->data());
    return data;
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
    AutoUser user;
    awaitDeclared(tile, user);
    const TileMapper mapper(tile.prerequisites(), pipe.mip());
    const PluginPipeSettingsTileMapper view(&pipe, mapper, declaredData(tile));
    giveWorkingImage(tile, pipe);
    m_filter->run(imageView(settings), view, *tile.proxy());
    if (view.rerun())
        throw MError(QStringLiteral("Old tile list"), MError::eOldTile, QStringLiteral("src/Pipe/PluginPipeFilter"), __LINE__);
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
    AutoUser user;
    awaitDeclared(tile, user);
    const TileMapper mapper(tile.prerequisites(), pipe.mip());
    const PluginPipeSettingsTileMapper view(&pipe, mapper, declaredData(tile));
    giveWorkingImage(tile, pipe);
    tile.setAlphaBlending(true);
    m_filter->runLayer(imageView(settings), view, *tile.proxy(), *layer->options()->proxy(), layer->layerPos());
    if (view.rerun())
        throw MError(QStringLiteral("Old tile list"), MError::eOldTile, QStringLiteral("src/Pipe/PluginPipeLayerFilter"),
                     __LINE__);
}
