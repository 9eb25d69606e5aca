#pragma once

class MImage;

// In-place median filters of one plane of a planar 16-bit image.
//
// Each filter replaces every image sample of plane `plane` by the median of a fixed window
// around it, in unsigned 16-bit order; the result always is one of the window's samples. The
// window reads the pads as they stand (fill them first, for instance with extendEdges), so the
// pad must be at least the window's reach; the filters never write the pads. Every source row is
// copied into a ring before its output row is written, so the result equals that of a filter
// reading one copy of the plane and writing another. An image cut into strips is filtered strip
// by strip, each seeing its own pad rows at its top and bottom.
//
// The second argument has no effect. `cancel` is read on entry (nothing is done or allocated when
// it is set) and after each output row: rows 0 to y are then filtered and the rest unchanged.
// An image that is not planar 16-bit, a plane it does not have or a pad below the reach leaves
// the image unchanged with a debug line. A failed allocation throws std::bad_alloc before any
// sample is written.
//
// Each filter has an SSE2 form (eight samples a step through a compare-exchange network) and a
// scalar twin that takes each median plainly; they give the same bits. The twin runs when
// MImage::m_snSIMDVersion is below 2 or mimagekernels::setVectorKernelsEnabled(false) switched
// the vector kernels off.

// 3 x 3 square: reach 1.
void medPlane3(MImage &image, int plane, int unused, volatile bool &cancel);
// Diamond of 25 samples, |dx| + |dy| <= 3: reach 3.
void medPlane5(MImage &image, int plane, int unused, volatile bool &cancel);
// Diamond of 13 samples, |dx| + |dy| <= 2: reach 2. `buffer` may lend the call its working
// memory, at least 7 x rowWords() 16-bit words that nothing else uses meanwhile (then the call
// allocates nothing; the buffer is overwritten, not freed); null lets the call allocate its own.
void medPlane13(MImage &image, int plane, int unused, volatile bool &cancel, short *buffer);

// The separable filters: the median, down the column, of the medians of N samples along each of
// N rows (N x N samples; not the exact two-dimensional median). Reach N / 2.
// Nine taps (9 x 9).
void medPlane7(MImage &image, int plane, int unused, volatile bool &cancel);
// Seven taps (7 x 7).
void medPlane7l(MImage &image, int plane, int unused, volatile bool &cancel);
// Five taps (5 x 5).
void medPlane5l(MImage &image, int plane, int unused, volatile bool &cancel);
