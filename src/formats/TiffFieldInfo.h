#pragma once

#include <tiffio.h>

#include <cstdint>

// The program's extra libtiff field definitions: the EXIF, GPS, DNG and colour-filter tags that
// the TIFF writers (the EXIF and GPS blocks' output files, the DNG writer, the TIFF image writer)
// set on their handles. Every row is a custom field that may be changed while writing; tags
// libtiff already knows keep libtiff's own definition when the table is merged
// (TIFFMergeFieldInfo adds only the tags it does not know).
//
// Tag 41990 has two rows ("TIFFTAG_SCENECAPTURETYPE" and "TIFFTAG_CAPT"); libtiff finds the
// first, and a directory holds the tag once.
inline constexpr uint32_t kXtiffFieldCount = 105;
extern const TIFFFieldInfo xtiffFieldInfo[kXtiffFieldCount];
