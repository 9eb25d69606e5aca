// JPEG streams from files and embedded previews, through the memory decoder the program uses
// (MImage::loadJpegMemory, in the forms chosen by the last byte) and through the QFile source
// manager over a file holding the same bytes; and through the quick thumbnail's transcode.
#include "FuzzSupport.h"
#include "JpegErrorManager.h"
#include "MImage.h"
#include "jqfilesrc.h"

#include <QTemporaryFile>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// libjpeg's progress calls: more scans than any encoder writes end the decode, as in the
// program's decoder.
void limitScans(j_common_ptr common)
{
    if (reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > 500)
        (*common->err->error_exit)(common);
}

struct FileDecode {
    jpeg_decompress_struct cinfo{};
    my_error_mgr jerr{};
    jpeg_progress_mgr progress{};
    std::vector<JSAMPLE> row;
};

void decodeThroughFile(FileDecode &job, QFile *file)
{
    jpeg_decompress_struct &cinfo = job.cinfo;
    cinfo.err = jpeg_std_error(&job.jerr.pub);
    job.jerr.pub.error_exit = my_error_exit;
    job.jerr.pub.emit_message = [](j_common_ptr, int) {};
    if (setjmp(job.jerr.setjmp_buffer)) {
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_qfile_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_denom = 4;
    jpeg_calc_output_dimensions(&cinfo);
    // The harness's own bound: a quarter-size frame of at most 16 megapixels, and 256 MB for
    // libjpeg's arrays.
    if (double(cinfo.output_width) * cinfo.output_height > 16e6) {
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    cinfo.mem->max_memory_to_use = 256L << 20;
    job.progress.progress_monitor = limitScans;
    cinfo.progress = &job.progress;
    jpeg_start_decompress(&cinfo);
    job.row.resize(std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components));
    JSAMPROW rows[1] = {job.row.data()};
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, rows, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A decode may take half of this: frames of up to 256 MB keep a run quick under ASan.
    setenv("MEMORY", "512", 1);
    lumorafuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > (1u << 22))
        return 0;
    // Bytes after the end of an image are ignored by libjpeg, so the last one may choose.
    const uint8_t choice = data[size - 1];
    const int bits = choice & 1 ? 16 : 8;
    const int denominator = (choice >> 1) & 3 ? 1 << ((choice >> 1) & 3) : 0;
    const bool planar = choice & 8;
    const int strips = choice & 16 ? 3 : 1;
    std::unique_ptr<MImage> image(
        MImage::loadJpegMemory(data, int(size), bits, denominator, strips, planar, nullptr));
    // The quick thumbnail's transcode, decode and encode line by line, at the same scale.
    int transcodedLength = 0;
    std::unique_ptr<unsigned char[]> transcoded(
        MImage::transcodeJpegMemory(data, int(size), denominator, choice & 32 ? 90 : 75, transcodedLength));

    static QTemporaryFile file;
    if (!file.isOpen() && !file.open())
        return 0;
    file.resize(0);
    file.seek(0);
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.flush();
    file.seek(0);
    FileDecode job;
    decodeThroughFile(job, &file);
    return 0;
}
