#pragma once

#include "AssetPtr.h"
#include "StackTile.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QTransform>

class Allocator;
class PipeSettings;
class ProcessingSettings;

// One step of a pipeline. One object serves every tile stack and every tile at once: it keeps
// nothing but its step number, and every answer depends only on the two arguments each call
// carries, the version's settings snapshot and the stack's pipe settings.
//
// A tile stack asks the questions (needsToRun to transform) whenever the version's settings
// change and works out its plan from the answers; a stack tile then calls prerequisites, run and
// tileTouched for one tile, on worker threads, for many tiles of a step at the same time.
//
// The order of the operations is the order of the virtual table and stays as it is.
class PipeFilter
{
public:
    PipeFilter() = default;
    virtual ~PipeFilter();
    PipeFilter(const PipeFilter &) = delete;
    PipeFilter &operator=(const PipeFilter &) = delete;

    // The filter's name, unique within its pipeline: other code finds the step by it.
    virtual QString name() const = 0;
    // Whether the step does anything for these settings; one that does not passes its input on.
    virtual bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const;
    // The step is expensive, so its output tiles are kept.
    virtual bool isSlow(const ProcessingSettings &settings, const PipeSettings &pipe) const;
    // The step reads beyond its own tile's padding, so it needs the neighbouring tiles of the
    // step before.
    virtual bool isLargeRadius(const ProcessingSettings &settings, const PipeSettings &pipe) const;
    // The step makes its pixels from a source instead of the step before. A filter that can stand
    // first in a pipeline answers this and size itself; the base answers only for later steps.
    virtual bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const;
    virtual bool isOpenCL(const ProcessingSettings &settings, const PipeSettings &pipe) const;
    // Where the step's output lives; a host image unless the filter says otherwise.
    virtual StackTile::PixelFormat pixelFormat(const ProcessingSettings &settings, const PipeSettings &pipe) const;
    // The sample value that stands for full scale in the output; 0: as the step before.
    virtual quint16 whitePoint(const ProcessingSettings &settings, const PipeSettings &pipe) const;
    // The size of the output for an input size; the first step is given 0 x 0.
    virtual QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const;
    // How the step maps input coordinates to output coordinates; the identity unless it moves
    // pixels.
    virtual QTransform transform(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &size) const;
    // The assets that must be complete before run may process the tile.
    virtual QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                              StackTile &tile) const;
    // Processes one tile.
    virtual void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const;
    // A tile of this step was run, or a kept tile of it is reused instead of being recomputed.
    virtual void tileTouched(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const;
    // The allocator of the step's tiles under the stack's pipe settings: "StackTile" unless the
    // filter makes its tiles through renderers of its own.
    virtual Allocator *tileAllocator(const PipeSettings &pipe) const;
    // The kept tile of this step was copied into a running tile of a later step (consumer, whose
    // step() says which), its use of the kept tile already ended: a source step may let go of
    // kept tiles copied before. Nothing by default.
    virtual void keptTileCopied(const PipeSettings &pipe, StackTile &kept, const StackTile &consumer) const;

    int step() const { return m_step; }
    // Set once, by the pipeline, when it numbers its steps.
    void setStep(int step) { m_step = step; }

private:
    int m_step = 0;
};
