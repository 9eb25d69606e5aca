/*
 * Times two ways of turning one corpus camera JPEG into a small JPEG. The first calls CameraReader
 * in this process on bytes already in memory; the second starts two programs joined by a pipe and
 * hands the first of them the file's path. Both look the file up by the same name and skip with an
 * error when it is missing. The second is judged by wall time, because its work is done in child
 * processes.
 */
#include "BenchSupport.h"
#include "CameraReader.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A thumbnail JPEG made from the corpus's 24-megapixel camera JPEG in memory (decoded at 1/8 of
// its size, 750 x 500, and encoded again), beside the same work done by libjpeg's own tools:
// djpeg -scale 1/8 piped into cjpeg at the same quality, the processes included.
namespace {

const char *const kCameraJpeg = "jpeg/camera/Sony_A6400_DSC00007.JPG";

void BM_ThumbFromJpeg24_CreateThumbJpegFromJpegMem(benchmark::State &state)
{
    // Read once and kept, because the library may call this function several times while it
    // settles the number of iterations.
    static const std::vector<unsigned char> jpeg = [] {
        std::ifstream file(lumorabench::testImage(kCameraJpeg), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
    }();
    if (jpeg.empty()) {
        state.SkipWithError("the corpus JPEG is missing (set LUMORA_TEST_IMAGES)");
        return;
    }
    std::vector<unsigned char> input = jpeg;
    for (auto _ : state) {
        unsigned char *thumb = nullptr;
        unsigned int length = 0;
        if (!CameraReader::createThumbJpegFromJpegMem(&thumb, length, input.data(), unsigned(input.size()))) {
            state.SkipWithError("no thumbnail made");
            return;
        }
        benchmark::DoNotOptimize(thumb);
        // Each call hands over a new array that the caller owns, so it is freed in every pass.
        delete[] thumb;
    }
}

// One run of djpeg -scale 1/8 <file> | cjpeg -quality 85 > /dev/null.
bool runDjpegCjpeg(const std::string &path)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    std::string djpeg = "djpeg", scale = "-scale", eighth = "1/8", cjpeg = "cjpeg", quality = "-quality", q85 = "85";
    char *const djpegArguments[] = {djpeg.data(), scale.data(), eighth.data(), const_cast<char *>(path.c_str()), nullptr};
    char *const cjpegArguments[] = {cjpeg.data(), quality.data(), q85.data(), nullptr};
    posix_spawn_file_actions_t toPipe, fromPipe;
    posix_spawn_file_actions_init(&toPipe);
    posix_spawn_file_actions_adddup2(&toPipe, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&toPipe, pipeEnds[0]);
    posix_spawn_file_actions_init(&fromPipe);
    posix_spawn_file_actions_adddup2(&fromPipe, pipeEnds[0], STDIN_FILENO);
    // The encoder must not keep the pipe's writing end, or it would never see the end of its
    // input.
    posix_spawn_file_actions_addclose(&fromPipe, pipeEnds[1]);
    posix_spawn_file_actions_addopen(&fromPipe, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t decoder = 0, encoder = 0;
    // If the decoder does not start, the encoder is not tried and its pid stays 0, so no wait is
    // made for it.
    const bool started = posix_spawnp(&decoder, "djpeg", &toPipe, nullptr, djpegArguments, environ) == 0 &&
                         posix_spawnp(&encoder, "cjpeg", &fromPipe, nullptr, cjpegArguments, environ) == 0;
    // The parent lets go of both ends before waiting: an open writing end here would keep cjpeg
    // reading for ever.
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    posix_spawn_file_actions_destroy(&toPipe);
    posix_spawn_file_actions_destroy(&fromPipe);
    // A raw status of 1 does not count as a normal exit, so a process that was not waited for
    // reads as failed.
    int decoderStatus = 1, encoderStatus = 1;
    if (decoder > 0)
        waitpid(decoder, &decoderStatus, 0);
    if (encoder > 0)
        waitpid(encoder, &encoderStatus, 0);
    return started && WIFEXITED(decoderStatus) && WEXITSTATUS(decoderStatus) == 0 && WIFEXITED(encoderStatus) &&
           WEXITSTATUS(encoderStatus) == 0;
}

void BM_ThumbFromJpeg24_DjpegCjpeg(benchmark::State &state)
{
    const std::string path = lumorabench::testImage(kCameraJpeg);
    if (path.empty()) {
        state.SkipWithError("the corpus JPEG is missing (set LUMORA_TEST_IMAGES)");
        return;
    }
    for (auto _ : state)
        if (!runDjpegCjpeg(path)) {
            state.SkipWithError("djpeg | cjpeg did not run");
            return;
        }
}

} // namespace

BENCHMARK(BM_ThumbFromJpeg24_CreateThumbJpegFromJpegMem)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ThumbFromJpeg24_DjpegCjpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
