#pragma once

#include "AssetDB.h"

// The folders and stacks of a catalog: path, parent, description, view state.
class ContainerInfoTable : public AssetDB
{
public:
    ContainerInfoTable() : AssetDB("ContainerInfo") {}
};
