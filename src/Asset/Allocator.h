#pragma once

#include <QString>

class Asset;

// The interface between an asset and the allocator of its kind. Every asset names one allocator
// when it is built; the allocator decides which of its assets keep their computed data and what
// happens to an asset whose last counted reference went. The memory manager owns one allocator
// per registered kind and hands them out by caption().
//
// The order of the operations is the order of the virtual table and stays as it is.
class Allocator
{
public:
    virtual ~Allocator() = default;

    // The allocator's name; the memory manager keys its allocators by it.
    virtual QString caption() = 0;
    // A one-line diagnostic text of the allocator's state.
    virtual QString status() = 0;
    // The memory manager's size or cache factor changed.
    virtual void sizeFactorChanged() = 0;
    // A new asset of this allocator exists / is being destroyed.
    virtual void registerAsset(Asset *asset) = 0;
    virtual void unregisterAsset(Asset *asset) = 0;
    // True: an asset whose last reference went is simply deleted.
    virtual bool easyDelete() = 0;
    // Asked, when easyDelete() is false, whether the asset whose last reference went goes.
    virtual bool preDelete(Asset *asset) = 0;
    // Deletes such an asset when easyDelete() is false.
    virtual void doDelete(Asset *asset) = 0;
    // A use of the asset began.
    virtual void touchAsset(Asset *asset) = 0;
    // A counted pointer to the asset is being released.
    virtual void untouchAsset(Asset *asset) = 0;
    // The asset's data came back (false) or went (true) by other means than this allocator.
    virtual void purgedChanged(Asset *asset, bool purged) = 0;
    // Whether a parent that is still referenced keeps a child of this allocator that only the
    // parent holds.
    virtual bool lightweightAssets() = 0;
};
