#pragma once

#include "AssetDB.h"

// The EXIF blocks of a catalog's masters.
class ExifTable : public AssetDB
{
public:
    ExifTable() : AssetDB("Exif") {}
};
