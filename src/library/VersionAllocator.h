#pragma once

#include "DbidNamedAllocator.h"

#include <QList>

class Settings;

// The allocator of version assets: one asset per version, found by the id of its Version row and
// made from that row and its image master.
class VersionAllocator : public DbidNamedAllocator
{
public:
    // The registered "Version" allocator, or null.
    static VersionAllocator *instance();
    // The allocator slot of versions.
    static Allocator *s_allocator;

    VersionAllocator(Allocator **slot, const QString &name, unsigned int purgeCount, unsigned int cacheCount,
                     unsigned int cacheMinimum);

    // The version of a live Version row, made from the row when not in memory (the table gives
    // no removed row); one in memory is given only while its row is live (checked on every call).
    BaseAssetPtr findAsset(const DbID &id);
    // The same without the row check: a version in memory whose row is marked removed too.
    BaseAssetPtr findDeadAsset(const DbID &id);
    // The version of the id when it is in memory, else null: nothing is read or made.
    BaseAssetPtr findInMemory(const DbID &id);

    // --- bringing the versions in memory in line with the catalog; GUI thread ---
    // The find lock is held only to find each version; the work on it runs without, the version
    // kept by a use. Ids of versions not in memory are skipped.

    // Writes the dirty settings assets of the listed versions; with reload set, also makes those
    // versions and settings assets read the catalog again on their next use. Settings commands
    // call it before they change settings rows themselves.
    void writeSettings(bool reload, QList<DbID> ids);
    // Tells the listed versions that have a settings asset, and the requestors of that asset, that
    // their settings changed to the given ones, which the caller has already written.
    void fakeSettingsChange(const QList<DbID> &ids, Settings *settings);
    // The settings asset of a version in memory that has already made one, else null.
    BaseAssetPtr liveSettings(const DbID &id);
    // Every version in memory applies its pending settings change to its tile stacks.
    void doGuiSettingsChanged();

protected:
    Asset *create(const DbID &id) override;

private:
    // The version of the id when it is in memory, kept by a use of the user; else null.
    BaseAssetPtr inMemory(const DbID &id, AutoUser &user);
};
