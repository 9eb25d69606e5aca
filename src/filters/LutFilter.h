#pragma once

#include "PipeFilter.h"

#include <QtGlobal>

// The base of steps ("LUT") that map every 16-bit sample of a rendered file's tile through a
// table of 65536 entries indexed by the sample. A concrete step makes its table and applies it in
// runLut, normally through applyLut. No pipeline lists such a step yet.
class LutFilter : public PipeFilter
{
public:
    QString name() const override;
    // For JPEG and TIFF sources only.
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const override;
    // runLut; a concrete step that cannot produce its table or finds no image fails the tile
    // (MError "LUT step without table or image", StackTile::kFailed).
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    // Maps every sample of the tile image, its pads included (a later step reading neighbours
    // sees mapped values). False, with nothing changed, without a table or an image.
    static bool applyLut(const PipeSettings &pipe, StackTile &tile, const quint16 *table);

protected:
    // Makes the step's table and applies it to the tile; false when it cannot.
    virtual bool runLut(const PipeSettings &pipe, StackTile &tile) const = 0;
};
