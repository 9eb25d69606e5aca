#pragma once

#include "PluginImageSettings.h"

class Settings;

// The plug-in view of one settings object. Every settings object creates its view and deletes it
// with itself; the view only refers to the object.
class PluginImageSettingsImpl : public PluginImageSettings_0
{
public:
    explicit PluginImageSettingsImpl(Settings *settings) : m_settings(settings) {}
    ~PluginImageSettingsImpl() override;

    int count() const override;
    PluginOptionList *options(int position) const override;
    int currentLayer() const override;

    Settings *settings() const { return m_settings; }

private:
    Settings *m_settings;
};
