#include "PluginImageSettingsImpl.h"

#include "Settings.h"
#include "OptionList.h"
#include "PluginOptionListImpl.h"

PluginImageSettingsImpl::~PluginImageSettingsImpl() = default;

int PluginImageSettingsImpl::count() const
{
    return m_settings->numLayers();
}

PluginOptionList *PluginImageSettingsImpl::options(int position) const
{
    const SettingsLayer *layer = m_settings->layerByPos(position);
    if (!layer || !layer->options())
        return nullptr;
    return layer->options()->proxy();
}

int PluginImageSettingsImpl::currentLayer() const
{
    const SettingsLayer *layer = m_settings->layerByID(m_settings->currentLayer());
    return layer ? layer->layerPos() : -1;
}
