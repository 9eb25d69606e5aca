#pragma once

#include <algorithm>

// Ids of the metadata fields and settings options whose values the XMP conversions treat by
// rule, in the numbering that the metadata field table and the value converter share.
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
// Settings options: the IPTC creation date and the colour label.
inline constexpr int kIptcDateCreated = 126;
inline constexpr int kColourLabel = 226;

} // namespace metadatafield

// Ids of a version's metadata options in the factory option table, for the operations that
// read, write and copy them by rule.
namespace metadataoption {

inline constexpr int kPick = 2;
inline constexpr int kDateCreated = 126;
inline constexpr int kDigitizedDate = 127;
inline constexpr int kTitle = 128;
inline constexpr int kCategory = 130;
inline constexpr int kSupplementalCategories = 131;
inline constexpr int kRights = 134;
inline constexpr int kCaption = 136;
inline constexpr int kSource = 145;
inline constexpr int kKeywords = 170;
inline constexpr int kRating = 171;
inline constexpr int kLens = 207;
inline constexpr int kLabel = 226;
inline constexpr int kGpsVersion = 1100;
inline constexpr int kGpsLatitude = 1102;
inline constexpr int kGpsLongitude = 1104;
inline constexpr int kGpsAltitudeRef = 1105;
inline constexpr int kGpsAltitude = 1106;
inline constexpr int kGpsTimeStamp = 1107;

// The marks as the tool bar sets them: 0 to 5 stars, the labels 0 (none) to 5 (purple), the flag
// 0 (none), 1 (pick) or 2 (reject). A mark read from a file (a sidecar, a packet, a preset) is
// brought into its range, so that no version holds one the controls cannot show or set; other
// options' values pass as they are.
inline int withinMarkRange(int id, int value)
{
    const int top = id == kRating || id == kLabel ? 5 : id == kPick ? 2 : -1;
    return top < 0 ? value : std::clamp(value, 0, top);
}

} // namespace metadataoption
