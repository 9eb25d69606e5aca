#pragma once

#include "AssetDB.h"

// The versions of a catalog's masters: name, rating, label, settings and preview.
class VersionTable : public AssetDB
{
public:
    VersionTable() : AssetDB("Version") {}
};
