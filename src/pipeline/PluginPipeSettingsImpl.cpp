/*
 * Answers a plug-in's questions about pipe settings from three sources. Plain values are read
 * straight from the settings, while sizes and transforms go through viewStack, which picks the
 * version's stack and checks the step. Tile and data look-ups go to the one installed
 * PluginPipeLookups, which all views share through an atomic pointer. A missing source gives a
 * null pointer or a default-constructed value.
 */
#include "PluginPipeSettingsImpl.h"

#include "ImagePipeline.h"
#include "PipeSettings.h"
#include "PipeVersion.h"
#include "TileStack.h"

#include <atomic>

namespace {

// The version's stack for a mip level of the plug-in view (-1: the settings' own) with the
// settings' crop flag, when it has one and the step lies in its pipeline.
AssetPtr<TileStack> viewStack(const PipeSettings &settings, int step, int mip)
{
    PipeVersion *version = settings.pipeVersion();
    if (!version)
        return {};
    // Only -1 is replaced: with settings at mip 2, a mip of -1 asks for level 2 and a mip of 0 for
    // level 0.
    AssetPtr<TileStack> stack = version->tileStack(mip == -1 ? settings.mip() : mip, settings.crop());
    // The range check comes before any caller indexes the stack by step: with 12 steps, 0 to 11
    // pass, while -1 and 12 give null. A null stack falls through and is returned as it is.
    if (stack && (step < 0 || step >= stack->pipe().count()))
        return {};
    return stack;
}

} // namespace

namespace {
std::atomic<PluginPipeLookups *> s_lookups{nullptr};
}

PluginPipeLookups::~PluginPipeLookups()
{
    PluginPipeLookups *self = this;
    // Clears the slot only if it still holds this object, so destroying an old one after a new one
    // was installed leaves the new one in place. The local copy is needed because a failed
    // exchange overwrites its first argument.
    s_lookups.compare_exchange_strong(self, nullptr);
}

void PluginPipeLookups::install(PluginPipeLookups *lookups)
{
    s_lookups.store(lookups);
}

PluginPipeLookups *PluginPipeLookups::installed()
{
    return s_lookups.load();
}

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

PluginData_0 *PluginPipeSettingsImpl::dependency(const QString &key) const
{
    // Loaded once into a local, so the null test and the call use the same pointer even if another
    // thread installs or uninstalls in between.
    PluginPipeLookups *lookups = PluginPipeLookups::installed();
    return lookups ? lookups->dependency(*m_settings, key) : nullptr;
}

PluginTile_0 *PluginPipeSettingsImpl::tileAt(int column, int row, int step, int mip) const
{
    // A mip of -1 is passed on unresolved, and the step unchecked; both are left to the installed
    // object, unlike in size() and transform().
    PluginPipeLookups *lookups = PluginPipeLookups::installed();
    return lookups ? lookups->tileAt(*m_settings, column, row, step, mip) : nullptr;
}

PluginTile_0 *PluginPipeSettingsImpl::tileAtXY(int x, int y, int step, int mip) const
{
    PluginPipeLookups *lookups = PluginPipeLookups::installed();
    return lookups ? lookups->tileAtXY(*m_settings, x, y, step, mip) : nullptr;
}

QList<PluginDependency *> PluginPipeSettingsImpl::tilesIn(const QRect &rect, int step, int mip) const
{
    PluginPipeLookups *lookups = PluginPipeLookups::installed();
    return lookups ? lookups->tilesIn(*m_settings, rect, step, mip) : QList<PluginDependency *>();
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
