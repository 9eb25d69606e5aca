#pragma once

// What plug-ins are handed as a dependency of their work: a tile or a piece of plug-in data. It
// only gives the objects behind it a common base; plug-ins cast to the view they expect.
class PluginDependency
{
public:
    virtual ~PluginDependency() = default;
};
