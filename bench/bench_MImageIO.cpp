#include "BenchSupport.h"
#include "MImage.h"

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

// Decoding the corpus's 24-megapixel camera JPEG (Sony A6400, 6000 x 4000) into a new buffer, in
// the two forms the program asks for (8-bit chunky for display, 16-bit planar for the batch
// output), beside djpeg decoding the same file (the process, its output thrown away) and beside
// the same libjpeg calls decoding into one row, which is all the decoding work djpeg does. Every
// run allocates its buffer afresh, as the program does, so the allocator's cost is part of it.
//
// The file comes from $LUMORA_TEST_IMAGES, else ../shared/testimages from the working folder or
// from the project folder above the build folder.
namespace {

const char *const kCameraJpeg = "jpeg/camera/Sony_A6400_DSC00007.JPG";

std::string corpusJpegPath()
{
    return lumorabench::testImage(kCameraJpeg);
}

const std::vector<unsigned char> &corpusJpeg()
{
    static const std::vector<unsigned char> bytes = [] {
        std::ifstream file(corpusJpegPath(), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
    }();
    return bytes;
}

void runDecode(benchmark::State &state, int bits, bool planar)
{
    const std::vector<unsigned char> &jpeg = corpusJpeg();
    if (jpeg.empty()) {
        state.SkipWithError("the corpus JPEG is missing (set LUMORA_TEST_IMAGES)");
        return;
    }
    for (auto _ : state) {
        MImage *image = MImage::loadJpegMemory(jpeg.data(), int(jpeg.size()), bits, 0, 1, planar, nullptr);
        if (!image) {
            state.SkipWithError("the corpus JPEG did not decode");
            return;
        }
        benchmark::DoNotOptimize(image->data8());
        delete image;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 6000 * 4000);
}

void BM_DecodeJpeg24_Chunky8(benchmark::State &state) { runDecode(state, 8, false); }
void BM_DecodeJpeg24_Planar16(benchmark::State &state) { runDecode(state, 16, true); }

struct PeerError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void peerErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<PeerError *>(cinfo->err)->jump, 1); }

// djpeg's decoding: libjpeg's defaults, one row at a time into one row buffer.
bool decodeRows(const std::vector<unsigned char> &jpeg)
{
    jpeg_decompress_struct cinfo{};
    PeerError err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = peerErrorExit;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * JDIMENSION(cinfo.output_components), 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        jpeg_read_scanlines(&cinfo, row, 1);
        benchmark::DoNotOptimize(row[0][0]);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

void BM_DecodeJpeg24_LibjpegRows(benchmark::State &state)
{
    const std::vector<unsigned char> &jpeg = corpusJpeg();
    if (jpeg.empty()) {
        state.SkipWithError("the corpus JPEG is missing (set LUMORA_TEST_IMAGES)");
        return;
    }
    for (auto _ : state)
        if (!decodeRows(jpeg)) {
            state.SkipWithError("the corpus JPEG did not decode");
            return;
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * 6000 * 4000);
}

void BM_DecodeJpeg24_Djpeg(benchmark::State &state)
{
    const std::string path = corpusJpegPath();
    if (path.empty()) {
        state.SkipWithError("the corpus JPEG is missing (set LUMORA_TEST_IMAGES)");
        return;
    }
    for (auto _ : state) {
        if (!lumorabench::runQuietly({"djpeg", "-outfile", "/dev/null", path})) {
            state.SkipWithError("djpeg did not run");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 6000 * 4000);
}

} // namespace

BENCHMARK(BM_DecodeJpeg24_Chunky8)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecodeJpeg24_Planar16)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecodeJpeg24_LibjpegRows)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecodeJpeg24_Djpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
