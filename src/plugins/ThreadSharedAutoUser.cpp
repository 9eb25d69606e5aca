/*
 * Counts the open scopes per thread and owns one AutoUser from the first to the last of them.
 */
#include "ThreadSharedAutoUser.h"

#include <QDebug>

#include <memory>

namespace {

struct ThreadShare
{
    int depth = 0;
    std::unique_ptr<AutoUser> user;
};

thread_local ThreadShare t_share;

} // namespace

ThreadSharedAutoUser::ThreadSharedAutoUser()
{
    if (t_share.depth++ == 0)
        t_share.user = std::make_unique<AutoUser>();
}

ThreadSharedAutoUser::~ThreadSharedAutoUser()
{
    // With two nested scopes the depth goes 2, 1, 0: the inner end leaves the shared user alone
    // and the outer one destroys it.
    if (--t_share.depth == 0)
        t_share.user.reset();
}

void ThreadSharedAutoUser::use(const BaseAssetPtr &asset)
{
    if (asset.isNull())
        return;
    if (!t_share.user) {
        qWarning() << "ThreadSharedAutoUser::use outside a scope";
        return;
    }
    t_share.user->use(asset);
}

int ThreadSharedAutoUser::depth()
{
    return t_share.depth;
}

AutoUser *ThreadSharedAutoUser::current()
{
    return t_share.user.get();
}
