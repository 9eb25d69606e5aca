#pragma once

#include "AssetDB.h"

// The image masters of a catalog: size, camera, the thumbnail, EXIF and preview rows.
class MasterTable : public AssetDB
{
public:
    MasterTable() : AssetDB("Master") {}
};
