#pragma once

#include "PluginOptionList.h"

// A version's settings as plug-ins see them: its layers by position (plug-ins address layers by
// position, not by id). Plug-ins call it through its virtual table, so the order of the
// operations is part of the plug-in interface and must not change.
class PluginImageSettings_0
{
public:
    virtual ~PluginImageSettings_0() = default;
    // The number of layers.
    virtual int count() const = 0;
    // The options of the layer at that position; null when there is no such layer or it has no
    // option list.
    virtual PluginOptionList *options(int position) const = 0;
    // The position of the current layer; -1 when there is none.
    virtual int currentLayer() const = 0;
};

// The current version of the interface.
typedef PluginImageSettings_0 PluginImageSettings;
