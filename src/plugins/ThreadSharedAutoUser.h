#pragma once

#include "AssetPtr.h"

// A scope in which every asset that a plug-in touches through the host's views (tiles, their
// stacks, plug-in data) stays in use: nested scopes on one thread share one asset user, which
// lets go of everything when the outermost scope ends, after the host has turned what the
// plug-in answered into counted pointers of its own. Per thread; scopes live on the stack.
class ThreadSharedAutoUser
{
public:
    ThreadSharedAutoUser();
    ~ThreadSharedAutoUser();
    ThreadSharedAutoUser(const ThreadSharedAutoUser &) = delete;
    ThreadSharedAutoUser &operator=(const ThreadSharedAutoUser &) = delete;

    // The thread's asset user marks the asset as used; a null pointer is ignored. Outside every
    // scope nothing holds it, so the call is a programming error and only logged.
    static void use(const BaseAssetPtr &asset);
    // The number of nested scopes open on this thread, 0 outside them.
    static int depth();
    // The asset user the open scopes of this thread share; null outside them.
    static AutoUser *current();
};
