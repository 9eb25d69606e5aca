#pragma once

#include "AssetDB.h"

// The thumbnails of a catalog (thumbs file).
class ThumbTable : public AssetDB
{
public:
    ThumbTable() : AssetDB("Thumb") {}
};
