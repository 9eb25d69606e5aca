#pragma once

#include "SettingsAsset.h"
#include "VersionAsset.h"

// A private version over a real one, through which batch output and print pages render: the same
// image master and a copy of the same Version row, but settings of its own that may be changed in
// memory and are never stored, and tile stacks of its own, so that nothing it renders reaches the
// catalog or the version on screen.
//
// The creator gives it a copy of the real version's row (setVTI) before it is used; its settings
// child, a ProxySettingsAsset, then loads the settings that row names. Changes go into that
// settings asset directly and reach the stacks through pushSettings(); clearSettingsAsset() goes
// back to the stored settings. Both run on scheduler workers only: they wait through the
// scheduler (a thrown wait status) and never block a thread.
class ProxyVersionAsset : public VersionAsset
{
public:
    // Over the real version's image master, on the heavy-asset allocator.
    explicit ProxyVersionAsset(const AssetPtr<VersionAsset> &real);
    ~ProxyVersionAsset() override;

    // A proxy is never stored: logged, false.
    bool write(const BaseAssetPtr &asset) override;
    // The proxy's row is read by the catalog readers, not the one IO thread (proxyLoadResource).
    TMResource *resource() const override;

    // Makes the stacks follow the current settings: waits (thrown) until the settings asset is
    // loaded, then retires the processing snapshot and has every stack recompute from the first
    // step. False, with nothing changed, when the settings could not be loaded. Worker threads
    // only.
    bool pushSettings();
    // Discards every change: a fresh settings child loads the stored settings again, and the
    // stacks follow it (pushSettings, which may throw its wait).
    bool clearSettingsAsset();

protected:
    // The settings child (settingsAsset() makes it on first use) is a ProxySettingsAsset.
    SettingsAsset *newSettingsChild() override;
};

// The settings of a proxy version: loaded from the catalog as every settings asset is, changed
// in memory only.
class ProxySettingsAsset : public SettingsAsset
{
public:
    explicit ProxySettingsAsset(const AssetPtr<ProxyVersionAsset> &version);
    ~ProxySettingsAsset() override;

    using SettingsAsset::write;
    // Never stores: logged, false.
    bool write() override;
    // Loaded by the catalog readers, not the one IO thread (proxyLoadResource).
    TMResource *resource() const override;
};

// Where a proxy version and its settings load: the catalog readers' resource (the processing
// resource when there is no manager). Their runs only read the catalog (a Version row, the
// settings' rows), on connections of their own that read beside the IO thread's, and they never
// store anything. On the one IO thread every batch item waited in turn for its row and its
// settings behind the others' and behind an import's batches: a browse's previews, sixteen items
// in flight, spent about half their time in that queue.
TMResource *proxyLoadResource();
