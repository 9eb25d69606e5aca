#pragma once

// The metadata counting asset on a clock the benchmark moves itself, so that its restart delays
// pass at once.

#include "Asset.h"
#include "AssetPtr.h"
#include "MetaCountingAsset.h"

#include <QCoreApplication>

namespace lumorabench {

// Lets the restart delays pass, waits for the pass and delivers its notices.
inline void settleCounting(const AssetPtr<MetaCountingAsset> &asset, qint64 &now)
{
    now += 250;
    asset->checkTimers();
    AutoUser user;
    asset->waitBlock(user);
    QCoreApplication::sendPostedEvents();
}

} // namespace lumorabench
