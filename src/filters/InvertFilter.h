#pragma once

#include "LayerFilter.h"

// The negative ("Invert"): each sample v becomes 65535 - v, for each layer whose own options turn
// it on.
class InvertFilter : public LayerFilter
{
public:
    QString name() const override;
    bool needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe,
                         SettingsLayer *layer) const override;
    void runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                  SettingsLayer *layer) const override;
};
