#pragma once

#include "DbidNamedAllocator.h"

// The allocator of query-defined containers, found by catalog id or by hierarchy id. One id has
// one registered container at a time.
class NContainerAllocator : public UncachedDbidNamedAllocator
{
public:
    // The registered "NContainer" allocator, or null.
    static NContainerAllocator *instance();
    // The allocator slot of query-defined containers.
    static Allocator *s_allocator;

    NContainerAllocator(Allocator **slot, const QString &name, int purgeCount);

    using UncachedDbidNamedAllocator::findAsset;
    // The container of the Container row with that hierarchy id; null (logged) when there is none
    // or the query fails.
    BaseAssetPtr findAsset(const HID &hid);

protected:
    Asset *create(const DbID &id) override;
};
