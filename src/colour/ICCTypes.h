#pragma once

// The vocabulary that profiles, transforms and the ICC manager share: the colour engines a
// profile request names and the flags word that every transform request carries.

// The colour engines of a profile request. The manager refuses every other value.
enum color_managers : int {
    kLittleCMS = 1,
    // The manager's own engine, which is Little CMS.
    kDefaultColorManager = 4,
};

// A transform's kind, as its getType() reports it.
enum IccTransformKind : int {
    kLittleCMSTransform = 1,
    kOwnMatrixTransform = 5,
};

// The transform flags word: the rendering intent in the low three bits, then the sample layout.
namespace iccflags {

constexpr int kIntentMask = 0x7;
// Intent values of the low bits; any other value is perceptual (callers use 1).
constexpr int kPerceptual = 1;
constexpr int kAbsoluteColorimetric = 2;
constexpr int kRelativeColorimetric = 4;

constexpr int k8Bit = 0x10;
// Looked at only when k8Bit is not set.
constexpr int k16Bit = 0x20;
// One plane per channel.
constexpr int kPlanar = 0x80;
// With k8Bit: four bytes a pixel in the order blue, green, red, extra, the layout of a 32-bit
// QImage on this platform.
constexpr int kQtPixels = 0x100;

// Planar 16-bit, perceptual: the pipeline filters, the readers and the RGB read-out.
constexpr int kPipeline = kPlanar | k16Bit | kPerceptual;
// QImage pixels, perceptual: the validity checks.
constexpr int kQImage = kQtPixels | k8Bit | kPerceptual;

// The Little CMS intent (INTENT_*) of a flags word.
constexpr int lcmsIntent(int flags)
{
    switch (flags & kIntentMask) {
    case kRelativeColorimetric:
        return 1;
    case kAbsoluteColorimetric:
        return 3;
    default:
        return 0;
    }
}

} // namespace iccflags

// The private tag that marks the ERIMM profile: a 16-bit lookup table (lut16), which the
// manager's tag plug-in teaches Little CMS to read.
constexpr unsigned kErimmTag = 0x4B303633; // 'K063'

// Profiles of fixed roles, read by name from the system home's "Profiles" folder.
constexpr const char *kLabProfileName = "zovid.icm";
constexpr const char *kDefaultMonitorProfileName = "DefaultMonitor.icm";
constexpr const char *kLinearWorkingProfileName = "Lumora Linear RGB.icc";

// A profile chain holds at most this many profiles; a request by names, whose slots end with a
// null one, takes one fewer.
constexpr int kMaxChainProfiles = 7;
