#pragma once

// The error manager record of every libjpeg codec the program runs. It lives apart from utils.h
// because jpeglib.h brings macros and typedefs (INT32, boolean, LOCAL, GLOBAL, ...) that should
// not reach every file that wants a colour conversion.
//
// Use:
//     my_error_mgr jerr;
//     cinfo.err = jpeg_std_error(&jerr.pub);
//     jerr.pub.error_exit = my_error_exit;
//     if (setjmp(jerr.setjmp_buffer)) { jpeg_destroy_decompress(&cinfo); ...report...; }
//     jpeg_create_decompress(&cinfo); ...
// Between setjmp and the libjpeg calls keep only objects without destructors that matter:
// longjmp skips them.

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

#include "utils.h"

struct my_error_mgr {
    jpeg_error_mgr pub;     // libjpeg's standard error manager; must come first
    std::jmp_buf setjmp_buffer; // where my_error_exit returns to
};
