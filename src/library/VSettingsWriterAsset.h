#pragma once

#include "IoAsset.h"
#include "VersionWriteBack.h"

#include <atomic>

class VersionAsset;

// Writes a changed version's settings rows and, when its image master is dirty, the master's
// row and sidecar. A child of the version, made by VersionAsset::vSettingsWriterAsset and run on
// the IO resource by the settings requestor, which resets its valid flag and asks for a do-over
// before each start. A run waits for the version, its master and its settings asset (each wait
// runs it again from the start), and becomes valid at its end unless a do-over was asked for
// meanwhile, so that a change during a write is written once more.
//
// Errors: 1 without version, master or settings asset, or when the settings or the master could
// not be written (logged); the error of an asset it waited for that failed. Locks: the settings
// table's write lock, then the settings asset's mutex; the flags are atomic.
class VSettingsWriterAsset : public IoAsset, public SettingsWriter
{
public:
    explicit VSettingsWriterAsset(const AssetPtr<VersionAsset> &version);
    ~VSettingsWriterAsset() override;

    TMReturnStatus run() override;
    bool valid() override { return m_valid.load(std::memory_order_acquire); }
    QString caption() override { return QStringLiteral("VSettingsWriter"); }

    // The parent version; empty once it is gone.
    AssetPtr<VersionAsset> version() const;

    // --- SettingsWriter ---
    void setValid(bool valid) override { m_valid.store(valid, std::memory_order_release); }
    bool doOver() const override { return m_doOver.load(std::memory_order_acquire); }
    void setDoOver(bool doOver) override { m_doOver.store(doOver, std::memory_order_release); }
    BaseAssetPtr writtenVersion() override { return parent(); }

private:
    std::atomic<bool> m_valid{false};
    std::atomic<bool> m_doOver{false};
};
