#include "PluginHubImpl.h"

#include "ImagePipeline.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "PipeVersion.h"
#include "PluginDataAsset.h"
#include "PluginManager.h"
#include "PluginPipeSettingsImpl.h"
#include "PluginTileImpl.h"
#include "StackTile.h"
#include "ThreadSharedAutoUser.h"
#include "TileStack.h"
#include "VersionAsset.h"

namespace {

// The version's stack of the look-up's mip (-1: the settings' own) and crop flag, held in the
// thread's shared asset user; null without a version or for a step outside its pipeline.
AssetPtr<TileStack> lookupStack(const PipeSettings &settings, int step, int mip)
{
    PipeVersion *version = settings.pipeVersion();
    if (!version)
        return {};
    const AssetPtr<TileStack> stack = version->tileStack(mip == -1 ? settings.mip() : mip, settings.crop());
    if (!stack || step < 0 || step >= stack->pipe().count())
        return {};
    ThreadSharedAutoUser::use(BaseAssetPtr(stack.get()));
    return stack;
}

PluginTile_0 *used(const AssetPtr<StackTile> &tile)
{
    if (!tile)
        return nullptr;
    ThreadSharedAutoUser::use(BaseAssetPtr(tile.get()));
    return tile->proxy();
}

// Tiles and plug-in data outside a plug-in's run; each look-up opens its own (nested) scope, so
// what it touched stays in use until the outermost scope of the host's call ends.
class Lookups : public PluginPipeLookups
{
public:
    PluginData_0 *dependency(const PipeSettings &settings, const QString &key) override
    {
        ThreadSharedAutoUser scope;
        auto *version = dynamic_cast<VersionAsset *>(settings.pipeVersion());
        if (!version)
            return nullptr;
        const AssetPtr<PluginDataAsset> data = PluginDataAsset::of(AssetPtr<VersionAsset>(version));
        if (!data)
            return nullptr;
        ThreadSharedAutoUser::use(BaseAssetPtr(data.get()));
        const AssetPtr<PluginDataWrapperAsset> wrapper = data->wrapper(key);
        if (!wrapper)
            return nullptr;
        ThreadSharedAutoUser::use(BaseAssetPtr(wrapper.get()));
        return wrapper->data();
    }

    PluginTile_0 *tileAt(const PipeSettings &settings, int column, int row, int step, int mip) override
    {
        ThreadSharedAutoUser scope;
        const AssetPtr<TileStack> stack = lookupStack(settings, step, mip);
        if (!stack || column < 0 || row < 0)
            return nullptr;
        return used(stack->tileAt(column, row, step));
    }

    PluginTile_0 *tileAtXY(const PipeSettings &settings, int x, int y, int step, int mip) override
    {
        ThreadSharedAutoUser scope;
        const AssetPtr<TileStack> stack = lookupStack(settings, step, mip);
        // The stack's own division would put pixels just left of or above the picture into the
        // first tile.
        if (!stack || x < 0 || y < 0)
            return nullptr;
        const QSize size = stack->size(step);
        if (x >= size.width() || y >= size.height())
            return nullptr;
        return used(stack->tileAtXY(x, y, step));
    }

    QList<PluginDependency *> tilesIn(const PipeSettings &settings, const QRect &rect, int step, int mip) override
    {
        ThreadSharedAutoUser scope;
        QList<PluginDependency *> tiles;
        const AssetPtr<TileStack> stack = lookupStack(settings, step, mip);
        if (!stack || rect.isEmpty())
            return tiles;
        for (const AssetPtr<StackTile> &tile : stack->tilesIn(rect, step))
            if (PluginTile_0 *view = used(tile))
                tiles << view;
        return tiles;
    }
};

} // namespace

void PluginHubImpl::installSeams(PluginManager &manager)
{
    static Lookups s_lookups;
    PluginPipeLookups::install(&s_lookups);
    VersionChildMakers &makers = VersionChildMakers::installed();
    makers.pluginData = [](const AssetPtr<VersionAsset> &version) -> Asset * { return new PluginDataAsset(version); };
    makers.invalidatePluginData = [](Asset *data, int firstChangedStep) {
        if (auto *asset = dynamic_cast<PluginDataAsset *>(data))
            asset->invalidate(firstChangedStep);
    };
    OptionList::setPluginOptionRegistration(&PluginHubImpl::registerPluginOptions);
    manager.setHub(&instance());
}
