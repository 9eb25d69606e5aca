#pragma once

#include "JColor.h"
#include "JRect.h"
#include "QtlessString.h"

// One measured patch of an image: where it lies, its mean colour in three spaces, and its noise
// per channel (Y, Cr, Cb) and wavelet level (0 finest .. 4). A noise value below 0 means the
// level was not measured, 0 means no noise. The lab colour is what a profile stores; ycrcb and
// rgb are derived from it. The constructor leaves lab and noise for whoever fills the sample.
struct JNoiseSample {
    JNoiseSample() : region{0, 0, 0, 0}, ycrcb{0, 0, 0}, rgb{0, 0, 0} {}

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

// A descriptive field of a profile header: a value and whether it is present. An absent field
// carries the type's empty value.
template <typename T>
struct JMetaField {
    T value{};
    bool present = false;

    void set(const T &v)
    {
        value = v;
        present = true;
    }
};

// The optional descriptive fields of a noise profile: the camera and the shot. Every field
// starts empty and absent; copies copy values and present flags alike.
struct JNoiseProfileHdr {
    JMetaField<qtless::QString> maker;
    JMetaField<qtless::QString> model;
    JMetaField<qtless::QString> film;
    JMetaField<int> iso;
    JMetaField<int> multisampling;
    JMetaField<float> shutterspeed;
    JMetaField<float> exposurecomp;
    JMetaField<int> megapixels;
    JMetaField<int> quality;
    JMetaField<int> sharpness;
    JMetaField<int> illuminant;
    JMetaField<int> contrast;
    JMetaField<int> saturation;
    JMetaField<float> temperature;
    JMetaField<qtless::QString> colorspace;
    JMetaField<qtless::QString> author;
    JMetaField<qtless::QString> comment;
};
