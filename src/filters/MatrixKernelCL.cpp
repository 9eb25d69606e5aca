/*
 * Launches the shared matrix kernel on one tile: the source's float planes and a destination in
 * the next step's format become a positional argument list, so the order of the add calls is part
 * of the contract with the kernel.
 */
#include "MatrixKernelCL.h"

#include "CImage.h"
#include "TonnixParam.h"

CLKernelArgs matrixcl::arguments(const CImage &destination, const CImage &source, const FMatrixType &matrix,
                                 int curves, cl_mem curveTables, float white)
{
    CLKernelArgs args;
    args.add(destination.buffer()).add(source.buffer());
    // The source's plane stride goes first here, although the destination's buffer does above.
    args.add(cl_uint(source.planePixels())).add(cl_uint(destination.planePixels()));
    args.add(cl_uint(uint32_t(source.width()) * uint32_t(source.height())));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            args.add(matrix.m[r][c]);
    args.add(cl_int(curveTables ? curves : 0)).add(curveTables);
    args.add(cl_uint(destination.bytesPerChannel() == 4 ? 0 : 1)).add(white);
    return args;
}

size_t matrixcl::workItems(const CImage &image)
{
    // Rounds up so that a remainder gets its own item: 10 samples make 3.
    return (size_t(image.width()) * size_t(image.height()) + 3) / 4;
}

void matrixcl::runOnTile(CLKernelStep &step, StackTile &tile, const FMatrixType &matrix, int curves,
                         cl_mem curveTables, const QString &failure)
{
    const CImage &source = CLKernelStep::floatPlanes(tile, failure);
    float white = 0;
    // This call sets white, so it must precede arguments.
    CImage *destination = CLKernelStep::nextStepImage(tile, source, white, failure);
    const CLKernelArgs args = arguments(*destination, source, matrix, curves, curveTables, white);
    step.runOnTile(tile, destination, workItems(source), args, failure);
}
