#pragma once

#include "CLKernelStep.h"

struct FMatrixType;

// The launch of "matrixLinearRgbToRgb_Planar" (":/TonnixKernels.cl"), shared by the OpenCL
// camera-to-working-space and working-to-monitor steps: three float planes in which 1.0 is white,
// clamped, through the matrix, clamped, through none, one or three 16-bit tone tables, into floats
// or 16-bit codes on the scale white.
namespace matrixcl {

inline constexpr const char *kSource = ":/TonnixKernels.cl";
inline constexpr const char *kKernel = "matrixLinearRgbToRgb_Planar";

// The arguments for source and destination images of the same size; curves without a table
// buffer count as none.
CLKernelArgs arguments(const CImage &destination, const CImage &source, const FMatrixType &matrix, int curves,
                       cl_mem curveTables, float white);
// The work items for an image: one per four samples of a plane.
size_t workItems(const CImage &image);

// Converts the tile's float image into a new one of the format the next running step wants
// (floats, else 16-bit codes on the step's white), on the tile's queue.
void runOnTile(CLKernelStep &step, StackTile &tile, const FMatrixType &matrix, int curves, cl_mem curveTables,
               const QString &failure);

} // namespace matrixcl
