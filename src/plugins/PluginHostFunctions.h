#pragma once

#include "PluginRecords.h"

// The host functions of the routine plug-in interface: fills the nine tables of a data block
// (every spare slot stays zero) and gives the option-adding table of buildDefaults.
void fillHostFunctions(MarletPluginData &block);
MAddOptionFunctions addOptionFunctions();
