#pragma once

#include "PluginPipeSettings.h"

class PipeSettings;

// The plug-in view of one PipeSettings, created and deleted by the settings it shows.
//
// The plain values come from the settings; sizes, transforms and the version's name come from the
// version. Tile and data look-ups answer nothing yet: they need the tile mapper of the running
// plug-in step and the plug-in data, which the plug-in host supplies.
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
