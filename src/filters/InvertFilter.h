#pragma once

#include "LayerStep.h"

// The negative ("Invert"): each sample v becomes 65535 - v, for each layer whose own options turn
// it on.
class InvertFilter : public LayerStep
{
public:
    QString name() const override;
    bool needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe,
                         const SettingsLayer *layer) const override;
    void runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                  const SettingsLayer *layer) const override;
};
