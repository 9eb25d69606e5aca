#pragma once

#include <QByteArray>

#include <cstdio>

#include <jpeglib.h>

// The metadata that JPEG files carry in application markers besides the EXIF block, written
// through libjpeg's compressor and found among the markers its decompressor has saved:
//
//   ICC profile   APP2, "ICC_PROFILE" NUL, sequence number, marker count, up to 65486 bytes
//                 (a profile spans up to 255 markers)
//   IPTC          APP13, "Photoshop 3.0" NUL, up to 65486 bytes of Photoshop image resources
//                 (a longer block spans several markers, each with its own signature)
//   XMP           APP1, the XMP namespace URI and a NUL (29 bytes), a packet of up to 65471 bytes
//   EXIF          APP1, "Exif" and two NULs, then a TIFF structure
//
// The write functions are called after jpeg_start_compress and before the first scan line; the
// read functions after jpeg_read_header, with APP1, APP2 and APP13 saved whole
// (jpeg_save_markers with the limit 0xFFFF). They keep no state. Pointers that the readers hand
// out point into the saved markers, which the decompressor owns until it is destroyed.

void write_icc_profile(j_compress_ptr cinfo, const JOCTET *icc_data_ptr, unsigned int icc_data_len);
// Asks libjpeg to save APP2 markers whole.
void setup_read_icc_profile(j_decompress_ptr cinfo);
// The profile joined from its markers in sequence order, in a buffer from malloc that the caller
// frees with free(); false (and nothing allocated) when no complete, consistent sequence is
// there.
bool read_icc_profile(j_decompress_ptr cinfo, JOCTET **icc_data_ptr, unsigned int *icc_data_len);

void write_iptc_profile(j_compress_ptr cinfo, const JOCTET *iptc_data_ptr, unsigned int iptc_data_len);
// The first IPTC marker's data from its signature on, joined with the data (after their
// signatures) of the IPTC markers that directly follow it, as write_iptc_profile splits a long
// block; false when there is none.
bool read_iptc_profile(j_decompress_ptr cinfo, QByteArray &iptc_data);

// False, writing nothing, for a packet too long for one marker (the caller reports it).
bool write_xmp_profile(j_compress_ptr cinfo, const JOCTET *xmp_data_ptr, unsigned int xmp_data_len);
// The packet of the first XMP marker (an EXIF or extended-XMP APP1 is not one); false when
// there is none or it is empty.
bool read_xmp_packet(j_decompress_ptr cinfo, const JOCTET **xmp_data_ptr, unsigned int *xmp_data_len);

// The TIFF structure of the first EXIF marker (after its six signature bytes); false when there
// is none.
bool read_exif_block(j_decompress_ptr cinfo, const JOCTET **exif_data_ptr, unsigned int *exif_data_len);
