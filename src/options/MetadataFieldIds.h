#pragma once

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
