#pragma once

// Fetching a catalogue object's asset and blocking on it, as the catalogue edit commands do
// before they open a transaction (nothing may wait for an asset while holding the writer).

#include "AssetManager.h"
#include "AssetPtr.h"
#include "DbID.h"

namespace commandassets {

// Whether the asset is there, has run and is valid; blocks under the user until it has run.
template <typename T>
bool ready(const AssetPtr<T> &asset, AutoUser &user)
{
    return !asset.isNull() && asset->waitBlock(user) == 0 && asset->valid();
}

// The asset of the id (dead: a retired one too), waited for; null when missing or not valid.
template <typename T>
AssetPtr<T> waited(const DbID &id, AutoUser &user, bool dead = false)
{
    AssetPtr<T> asset(AssetManager::instance().getAsset(id, "", dead));
    return ready(asset, user) ? asset : AssetPtr<T>();
}

} // namespace commandassets
