#pragma once

#include "OptionIds.h"

#include <algorithm>

// Ids of the metadata fields whose values the XMP conversions treat by rule. The value converter
// is asked with these for fields and with option ids (optionid::Date, optionid::label) for
// options.
namespace metadatafield {

// The EXIF dates and their sub-second fields.
inline constexpr int kDateTime = 4;
inline constexpr int kOriginalDateTime = 5;
inline constexpr int kDigitizedDateTime = 6;
inline constexpr int kSubSecTime = 98;
inline constexpr int kSubSecTimeOriginal = 99;
inline constexpr int kSubSecTimeDigitized = 131;
// The exposure bias as rational text.
inline constexpr int kExposureBiasRational = 143;

} // namespace metadatafield

// The rules the readers of a version's metadata options apply.
namespace metadataoption {

// The marks as the tool bar sets them: 0 to 5 stars, the labels 0 (none) to 5 (purple), the flag
// 0 (none), 1 (pick) or 2 (reject). A mark read from a file (a sidecar, a packet, a preset) is
// brought into its range, so that no version holds one the controls cannot show or set; other
// options' values pass as they are.
inline int withinMarkRange(int id, int value)
{
    const int top = id == optionid::rating || id == optionid::label ? 5 : id == optionid::tag ? 2 : -1;
    return top < 0 ? value : std::clamp(value, 0, top);
}

} // namespace metadataoption
