#pragma once

#include "PluginRecords.h"

#include <QString>

// What the pipeline needs of a routine plug-in: its name, its data block, its query routine and
// its pipe routine for each stage. The plug-in host's record of a loaded plug-in implements it.
class PipelinePlugin
{
public:
    virtual ~PipelinePlugin();
    // The name from the plug-in's data block; empty when it has none.
    virtual QString name() const = 0;
    virtual void *dataBlock() const = 0;
    // Null unless the plug-in stored one.
    virtual MPluginQueryRoutine queryRoutine() const = 0;
    // Null when the plug-in registered none for the stage.
    virtual MPluginPipeRoutine pipeRoutine(int stage) const = 0;
    // Calls a routine of the plug-in with the record; the plug-in host's record makes the
    // record's objects known to its host functions for the length of the call.
    virtual int runRoutine(MPluginPipeRoutine routine, MPluginPipeData &record) const
    {
        return routine(dataBlock(), &record);
    }
    virtual int askNeedsToRun(MPluginQueryRoutine routine, MPluginPipeData &record, int &wants) const
    {
        return routine(dataBlock(), &record, &wants);
    }
};
