#pragma once

#include "JColor.h"
#include "JImageLib.h"
#include "JRect.h"

class JImageAdapter;

// One measured patch of an image: where it lies, its mean colour in three spaces, and its noise
// per channel (Y, Cr, Cb) and wavelet level (0 finest .. 4). A noise value below 0 means the
// level was not measured, 0 means no noise. The lab colour is what a profile stores; ycrcb and
// rgb are derived from it. The constructor leaves lab and noise for whoever fills the sample.
struct JNoiseSample {
    JNoiseSample() : region{0, 0, 0, 0}, ycrcb{0, 0, 0}, rgb{0, 0, 0} {}

    // Measures rect of image: its mean colour, and per channel the mean absolute value of five
    // wavelet detail bands over 0.6875 (the noise sigma of Gaussian noise). Bands coarser than
    // the window can hold stay -1: a 32-pixel window measures levels 0 .. 2.
    void analyze(JImageAdapter *image, const JRect<int> &rect);
    // One channel's five bands of the whole of region.
    void analyzeFreqs(JImageAdapter *region, JImageLib::YCrCbIndex channel);

    // Not stored and not tested by the engine.
    bool used = true;
    int state = 0;
    // 0, 0, 0, 0 for a sample read from a profile.
    JRect<int> region;
    float ycrcb[3];
    float rgb[3];
    JLabCoord lab;
    float noise[3][5];
};
