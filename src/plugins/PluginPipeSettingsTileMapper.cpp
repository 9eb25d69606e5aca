/*
 * Answers a running plug-in's look-ups from what was declared beforehand: data from a map keyed by
 * string, tiles from the mapper, both single-tile look-ups going through one helper that turns a
 * thrown stale-tile error into null plus a lasting flag.
 */
#include "PluginPipeSettingsTileMapper.h"

#include "MError.h"
#include "StackTile.h"
#include "TileMapper.h"

#include <QDebug>

PluginPipeSettingsTileMapper::PluginPipeSettingsTileMapper(const PipeSettings *settings, const TileMapper &mapper,
                                                           QMap<QString, PluginData_0 *> declaredData)
    : PluginPipeSettingsImpl(settings), m_mapper(mapper), m_data(std::move(declaredData))
{
}

PluginData_0 *PluginPipeSettingsTileMapper::dependency(const QString &key) const
{
    return m_data.value(key, nullptr);
}

template<typename Find>
PluginTile_0 *PluginPipeSettingsTileMapper::mapped(Find find) const
{
    // An MError thrown by the mapper does not reach the plug-in. Only eOldTile sets m_rerun, and
    // nothing clears it, so one miss marks the whole run even when later look-ups succeed.
    try {
        const AssetPtr<StackTile> tile = find();
        return tile ? tile->proxy() : nullptr;
    } catch (const MError &error) {
        if (error.type() == MError::eOldTile)
            m_rerun = true;
    }
    return nullptr;
}

PluginTile_0 *PluginPipeSettingsTileMapper::tileAt(int column, int row, int step, int mip) const
{
    return mapped([&] { return m_mapper.tileAt(column, row, step, mip); });
}

PluginTile_0 *PluginPipeSettingsTileMapper::tileAtXY(int x, int y, int step, int mip) const
{
    return mapped([&] { return m_mapper.tileAtXY(x, y, step, mip); });
}

QList<PluginDependency *> PluginPipeSettingsTileMapper::tilesIn(const QRect &, int, int) const
{
    // Not a miss: a rerun would find the same call again.
    qWarning() << "You are not allowed to look up tiles by ROI when running";
    return {};
}
