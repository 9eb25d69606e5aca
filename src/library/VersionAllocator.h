#pragma once

#include "DbidNamedAllocator.h"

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

    // The version of a live Version row (checked on every call), made when not in memory.
    BaseAssetPtr findAsset(const DbID &id);
    // The same without the row check: a version in memory whose row is marked removed too.
    BaseAssetPtr findDeadAsset(const DbID &id);

protected:
    Asset *create(const DbID &id) override;
};
