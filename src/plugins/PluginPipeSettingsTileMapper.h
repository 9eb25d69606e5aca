#pragma once

#include "PluginPipeSettingsImpl.h"

#include <QMap>
#include <QString>

class TileMapper;

// The pipe settings as a plug-in sees them while one of its filters or data objects runs: tiles
// come only from the tile mapper over the declared prerequisites and plug-in data only from the
// declared data, so a plug-in cannot read a tile that was never computed for this run. A missed
// tile look-up answers null and is recorded (rerun), and the caller then ends the run as computed
// from a stale tile list. Made on the stack for one run, on one thread.
class PluginPipeSettingsTileMapper : public PluginPipeSettingsImpl
{
public:
    // Neither the mapper nor the data is owned; the data is keyed by "<plug-in>:<data name>".
    PluginPipeSettingsTileMapper(const PipeSettings *settings, const TileMapper &mapper,
                                 QMap<QString, PluginData_0 *> declaredData = {});

    PluginData_0 *dependency(const QString &key) const override;
    PluginTile_0 *tileAt(int column, int row, int step, int mip) const override;
    PluginTile_0 *tileAtXY(int x, int y, int step, int mip) const override;
    // Refused while running (logged, empty): plug-ins declare the tiles of a region
    // among their prerequisites and look them up one by one.
    QList<PluginDependency *> tilesIn(const QRect &rect, int step, int mip) const override;

    // Whether a look-up missed.
    bool rerun() const { return m_rerun; }

private:
    // The view of the tile the mapper finds; null, and a miss recorded, when it has none there.
    template<typename Find>
    PluginTile_0 *mapped(Find find) const;

    const TileMapper &m_mapper;
    QMap<QString, PluginData_0 *> m_data;
    mutable bool m_rerun = false;
};
