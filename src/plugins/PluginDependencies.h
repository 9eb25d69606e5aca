#pragma once

#include "AssetPtr.h"

#include <QList>
#include <QMap>
#include <QString>

class PipeSettings;
class PluginData_0;
class PluginDependency;

// What the plug-in filters and the plug-in data driver share in turning a plug-in's declared
// dependencies into the assets its run waits for, and back into the data its run may reach.
namespace plugindependencies {

// Each tile view's stack tile, then the data wrapper the pipe settings' version keeps for each
// data object (one it does not know is left out), then every stack of the tiles once.
QList<BaseAssetPtr> assetsOf(const PipeSettings &pipe, const QList<PluginDependency *> &dependencies);

// The data of the plug-in data wrappers among the assets, by key.
QMap<QString, PluginData_0 *> declaredData(const QList<BaseAssetPtr> &assets);

} // namespace plugindependencies
