#pragma once

#include "AssetDB.h"

// The metadata tree of a catalog (meta file): keywords, ratings, EXIF and IPTC nodes.
class MetaDataTable : public AssetDB
{
public:
    MetaDataTable() : AssetDB("MetaData") {}
};
