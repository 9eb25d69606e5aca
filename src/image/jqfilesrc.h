#pragma once

#include <cstdio>

#include <jpeglib.h>

class QFile;

// A libjpeg source manager that reads compressed data from an open QFile in 4096-byte blocks.
// An empty file raises libjpeg's fatal "Empty input file"; a file that ends early gives the
// "Premature end of JPEG file" warning and an implied end-of-image marker, so that a truncated
// image still decodes as far as it goes. The file stays the caller's.
void jpeg_qfile_src(j_decompress_ptr cinfo, QFile *file);
