/*
 * Turns the dependencies a plug-in declares into the assets to wait for, and picks the plug-in
 * data back out of such a list by key.
 */
#include "PluginDependencies.h"

#include "PluginData.h"
#include "PluginDataAsset.h"
#include "PluginTileImpl.h"
#include "StackTile.h"
#include "TileStack.h"

namespace plugindependencies {

QList<BaseAssetPtr> assetsOf(const PipeSettings &pipe, const QList<PluginDependency *> &dependencies)
{
    QList<BaseAssetPtr> assets;
    QList<BaseAssetPtr> stacks;
    for (PluginDependency *dependency : dependencies) {
        // An entry that is neither a tile view nor plug-in data, a null one included, adds
        // nothing.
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
    // Two tiles of one stack and one data object give tile, tile, wrapper, stack.
    return assets + stacks;
}

QMap<QString, PluginData_0 *> declaredData(const QList<BaseAssetPtr> &assets)
{
    QMap<QString, PluginData_0 *> data;
    // Tiles and stacks fail the cast and are passed over. The map's pointers stay owned by the
    // wrappers, so they are good only as long as those live.
    for (const BaseAssetPtr &asset : assets)
        if (auto *wrapper = dynamic_cast<PluginDataWrapperAsset *>(asset.asset()))
            data.insert(wrapper->name(), wrapper->data());
    return data;
}

} // namespace plugindependencies
