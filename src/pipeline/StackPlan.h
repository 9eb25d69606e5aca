#pragma once

#include "StackTile.h"

#include <QSize>
#include <QTransform>

#include <vector>

// What a tile stack has worked out for one step from its filters' answers.
struct StepPlan {
    // The filter has work to do; a step that does not run passes its input on unchanged.
    bool run = false;
    // The step's tiles are kept in its grid and shared.
    bool buffered = false;
    // A tile walking back stops here and runs the step with inputs fetched as prerequisites.
    bool stop = false;
    bool pixelSource = false;
    bool openCL = false;
    // The sample value that stands for full scale in the step's output.
    quint16 whitePoint = 0;
    StackTile::PixelFormat pixelFormat = StackTile::OpenCLImage;
    // The pixel format of the nearest later step that runs; a host image when none does.
    StackTile::PixelFormat nextPixelFormat = StackTile::OpenCLImage;
    QSize size{0, 0};
    // The tile grid over the step's image.
    int columns = 0;
    int rows = 0;
    // From step-0 coordinates to the step's coordinates.
    QTransform transform;
};

// The plan of a tile stack under one settings revision. A settings change makes a new plan and
// never changes a published one, so a tile that reads a plan at the start of its run reads the
// same plan throughout, and its result is current only while the plan's revision is the stack's.
struct StackPlan {
    int revision = 0;
    std::vector<StepPlan> steps;

    int count() const { return int(steps.size()); }
    int lastStep() const { return count() - 1; }
};
