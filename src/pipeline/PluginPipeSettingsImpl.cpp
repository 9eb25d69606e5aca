#include "PluginPipeSettingsImpl.h"

#include "ImagePipeline.h"
#include "PipeSettings.h"
#include "PipeVersion.h"
#include "TileStack.h"

namespace {

// The version's stack for a mip level of the plug-in view (-1: the settings' own) with the
// settings' crop flag, when it has one and the step lies in its pipeline.
AssetPtr<TileStack> viewStack(const PipeSettings &settings, int step, int mip)
{
    PipeVersion *version = settings.pipeVersion();
    if (!version)
        return {};
    AssetPtr<TileStack> stack = version->tileStack(mip == -1 ? settings.mip() : mip, settings.crop());
    if (stack && (step < 0 || step >= stack->pipe().count()))
        return {};
    return stack;
}

} // namespace

PluginPipeSettingsImpl::~PluginPipeSettingsImpl() = default;

int PluginPipeSettingsImpl::fileType() const
{
    return m_settings->fileType();
}

int PluginPipeSettingsImpl::mip() const
{
    return m_settings->mip();
}

QSize PluginPipeSettingsImpl::size(int step, int mip) const
{
    const AssetPtr<TileStack> stack = viewStack(*m_settings, step, mip);
    return stack ? stack->size(step) : QSize();
}

QTransform PluginPipeSettingsImpl::transform(int step, int mip) const
{
    const AssetPtr<TileStack> stack = viewStack(*m_settings, step, mip);
    return stack ? stack->transform(step) : QTransform();
}

QSize PluginPipeSettingsImpl::tileSize() const
{
    return m_settings->tileSize();
}

int PluginPipeSettingsImpl::tilePad() const
{
    return m_settings->tilePad();
}

int PluginPipeSettingsImpl::paddedWidth() const
{
    return m_settings->paddedWidth();
}

int PluginPipeSettingsImpl::paddedHeight() const
{
    return m_settings->paddedHeight();
}

PluginData_0 *PluginPipeSettingsImpl::dependency(const QString &) const
{
    return nullptr;
}

PluginTile_0 *PluginPipeSettingsImpl::tileAt(int, int, int, int) const
{
    return nullptr;
}

PluginTile_0 *PluginPipeSettingsImpl::tileAtXY(int, int, int, int) const
{
    return nullptr;
}

QList<PluginDependency *> PluginPipeSettingsImpl::tilesIn(const QRect &, int, int) const
{
    return {};
}

bool PluginPipeSettingsImpl::crop() const
{
    return m_settings->crop();
}

QString PluginPipeSettingsImpl::versionName() const
{
    PipeVersion *version = m_settings->pipeVersion();
    return version ? version->versionName() : QString();
}
