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
#include <jerror.h>

#include "utils.h"

struct my_error_mgr {
    jpeg_error_mgr pub;     // libjpeg's standard error manager; must come first
    std::jmp_buf setjmp_buffer; // where my_error_exit returns to
};

// Whether a warning libjpeg emits (emit_message's level below 0) says a stream being decoded
// ended inside its picture data: the entropy decoder ran out of the bits of an MCU
// (JWRN_HIT_MARKER, which the fake end marker of a source at its end brings), or a progressive
// stream's source ended (its later scans are missing). libjpeg fills what is missing with grey
// and goes on. A stream without its end marker alone warns only of the source's end
// (JWRN_JPEG_EOF) and is whole.
inline bool jpegWarningMeansCut(j_common_ptr cinfo, int level)
{
    if (level >= 0 || !cinfo->is_decompressor)
        return false;
    const int code = cinfo->err->msg_code;
    return code == JWRN_HIT_MARKER
        || (code == JWRN_JPEG_EOF && reinterpret_cast<j_decompress_ptr>(cinfo)->progressive_mode);
}
