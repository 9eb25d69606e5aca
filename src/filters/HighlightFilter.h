#pragma once

#include "LayerFilter.h"

class SettingsLayer;

// The highlight-recovery step ("Highlights") of camera raw files: rebuilds every pixel with a
// channel above nominal white (16383) from its colour clipped at white and a brightness
// compressed towards white (highlightkernel). Only the main layer runs it.
class HighlightFilter : public LayerFilter
{
public:
    QString name() const override;

    // The per-layer operations of the layer filter.
    bool needsMainLayerCopy() const override { return true; }
    // True for the main layer of a camera raw file.
    bool needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe, SettingsLayer *layer) const override;
    // MError 1001 "Layer is NULL", 1002 "Options are NULL", "Bad tile format" for a tile image
    // that is not the pipeline's three-plane 16-bit tile.
    void runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                  SettingsLayer *layer) const override;

    static void RGBtoHSV_HR(double r, double g, double b, double range, double &h, double &s, double &v);

protected:
    // The recovery strength of the layer's option "highlightRange" (35 when absent).
    static double layerStrength(const SettingsLayer &layer);
};
