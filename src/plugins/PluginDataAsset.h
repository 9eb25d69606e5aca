#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "AssetRequestor.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class PipeSettings;
class PluginData_0;
class PluginDataWrapperAsset;
class VersionAsset;

// A version's plug-in data: one wrapper asset per key ("<plug-in name>:<data name>"), made on the
// first request from the named plug-in's createDependency and requested by this asset, which
// tells when one completes. A settings change drops the wrappers whose data is taken at or after
// the first changed step. A child of the version; GUI thread, besides wrapper look-ups from
// workers (under the asset mutex).
class PluginDataAsset : public QObject, public Asset, public AssetRequestor
{
    Q_OBJECT

public:
    explicit PluginDataAsset(const AssetPtr<VersionAsset> &version);
    ~PluginDataAsset() override;

    // The version's plug-in data asset, null when it has none.
    static AssetPtr<PluginDataAsset> of(const AssetPtr<VersionAsset> &version);
    // The wrapper that the pipe settings' version keeps for the data object; null when none.
    static BaseAssetPtr wrapperOf(const PipeSettings &pipe, PluginData_0 *data);

    // The wrapper of the key, made and requested on first use; null for a key without a colon,
    // a plug-in that is not loaded or has no object, or a data name it does not make.
    AssetPtr<PluginDataWrapperAsset> wrapper(const QString &key);
    AssetPtr<PluginDataWrapperAsset> wrapper(const PluginData_0 *data);
    // Drops every wrapper whose data's filter is a main-pipeline step at or after the step, and
    // announces their keys (none: no signal).
    void invalidate(int firstChangedStep);

    // It only keeps its wrappers: a run has nothing to compute.
    TMReturnStatus run() override;
    bool valid() override { return true; }
    QString caption() override { return QStringLiteral("PluginData"); }
    void assetComplete(const BaseAssetPtr &asset, int error) override;

signals:
    void pluginDataCompleted(const QString &name);
    void pluginDataDeleted(const QList<QString> &names);

private:
    QHash<QString, AssetPtr<PluginDataWrapperAsset>> m_byKey;           // guarded by the asset mutex
    QHash<const PluginData_0 *, AssetPtr<PluginDataWrapperAsset>> m_byData; // guarded by the asset mutex
};

// Drives one plug-in data object: takes a settings snapshot of the version, asks the data for its
// prerequisites over the smallest stack (mip 4), waits for them and runs it through the view that
// reaches only them. 1 completes it valid, 2 asks for the prerequisites again, anything else ends
// it with error 1033. It keeps the data object and deletes it with itself.
class PluginDataWrapperAsset : public Asset
{
public:
    static constexpr int kDataMip = 4;
    static constexpr int kFailed = 1033;

    // Adopts the data.
    PluginDataWrapperAsset(const AssetPtr<VersionAsset> &version, const QString &name, PluginData_0 *data);
    ~PluginDataWrapperAsset() override;

    QString name() const { return m_name; }
    PluginData_0 *data() const { return m_data; }

    TMResource *resource() const override;
    TMReturnStatus run() override;
    bool valid() override;
    QString caption() override { return m_name; }

private:
    TMReturnStatus finish(int error);

    const QString m_name;
    PluginData_0 *const m_data;
    bool m_valid = false; // guarded by the asset mutex
    // The run's own, kept across its waits.
    QList<BaseAssetPtr> m_prerequisites;
    bool m_asked = false;
};
