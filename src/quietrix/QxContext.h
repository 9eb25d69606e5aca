#pragma once

#include "JImageAdapter.h"
#include "JStatus.h"

#include <memory>

// What the caller holds, as an untyped handle, between QxInit3 and QxCleanup3. The record owns
// everything it points to; QxCleanup3 releases the parts in the order they are declared.
struct QxContext {
    // The caller's row callbacks; every denoise replaces callerData and the image size.
    std::unique_ptr<QxImageAdapter> imageAdapter;
    // The caller's progress callback; every denoise replaces callerData.
    std::unique_ptr<QxStatusWrapper> statusWrapper;
    std::unique_ptr<JStatus> status;
    // The noise maps must be rebuilt before the next denoise; mapSmoothness holds the Y, Cr and
    // Cb smoothness (the caller's scale) they were last built with.
    bool mapsStale = true;
    float mapSmoothness[3] = {0.0f, 0.0f, 0.0f};
};
