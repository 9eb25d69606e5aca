#pragma once

#include "PluginPipeSettings.h"

class PipeSettings;

// The tile and plug-in data look-ups of the view, outside a plug-in's run. The plug-in host
// installs them: it keeps the versions' plug-in data and the per-thread asset user that holds
// what a plug-in touched until the host's call into it ends. Without them every look-up answers
// nothing.
class PluginPipeLookups
{
public:
    virtual ~PluginPipeLookups();
    virtual PluginData_0 *dependency(const PipeSettings &settings, const QString &key) = 0;
    virtual PluginTile_0 *tileAt(const PipeSettings &settings, int column, int row, int step, int mip) = 0;
    virtual PluginTile_0 *tileAtXY(const PipeSettings &settings, int x, int y, int step, int mip) = 0;
    virtual QList<PluginDependency *> tilesIn(const PipeSettings &settings, const QRect &rect, int step, int mip) = 0;

    // Not owned; null uninstalls.
    static void install(PluginPipeLookups *lookups);
    static PluginPipeLookups *installed();
};

// The plug-in view of one PipeSettings, created and deleted by the settings it shows.
//
// The plain values come from the settings; sizes, transforms and the version's name come from the
// version; tiles and plug-in data come through the installed look-ups. While a plug-in runs it
// sees a narrower view instead, which reaches only what it declared.
class PluginPipeSettingsImpl : public PluginPipeSettings_0
{
public:
    explicit PluginPipeSettingsImpl(const PipeSettings *settings) : m_settings(settings) {}
    ~PluginPipeSettingsImpl() override;

    int fileType() const override;
    int mip() const override;
    // Ask the version's stack for the mip (-1: the settings' own) and the settings' crop flag;
    // an invalid size and the identity without a version, a stack or a step in range.
    QSize size(int step, int mip) const override;
    QTransform transform(int step, int mip) const override;
    QSize tileSize() const override;
    int tilePad() const override;
    int paddedWidth() const override;
    int paddedHeight() const override;
    PluginData_0 *dependency(const QString &key) const override;
    PluginTile_0 *tileAt(int column, int row, int step, int mip) const override;
    PluginTile_0 *tileAtXY(int x, int y, int step, int mip) const override;
    QList<PluginDependency *> tilesIn(const QRect &rect, int step, int mip) const override;
    bool crop() const override;
    // Empty without a version.
    QString versionName() const override;

    const PipeSettings *settings() const { return m_settings; }

private:
    const PipeSettings *m_settings;
};
