#pragma once

#include <cstddef>

class MString;

// The digest text of a file: the MD5 digest of all its bytes, each of the 16 digest bytes written
// as an unpadded lowercase base-32 number (0-9, a-v) and the pieces joined without separator.
// The text is 16 to 32 characters long and only meant for comparison with texts made here; stored
// digests depend on this exact layout. A file that cannot be read counts as empty.
void Hash(const MString &path, MString &digest);
void HashMDF(const MString &path, MString &digest);

// True when a well-formed TIFF image file directory starts at `directory` inside the buffer of
// `length` bytes at `buffer`: its entry count, its entries and the next-directory link lie inside
// the buffer with at least one byte to spare, and every entry has a TIFF 6.0 field type (1..12).
// `swap` is true when the directory's byte order is not the host's. Tags, value counts and value
// offsets are not looked at: offsets count from the start of the TIFF file, which the buffer need
// not hold, so the reader that follows them checks them itself.
bool validateTIFFDirectory(const unsigned char *buffer, std::ptrdiff_t length, const unsigned char *directory,
                           bool swap);
