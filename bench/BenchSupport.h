#pragma once

// What the benchmarks share: the folder of the shared test images, running a peer program the
// way a user would (its output thrown away), and timing ImageMagick as a peer.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace lumorabench {

// The file at a path inside the shared test images, or empty when it cannot be found. The
// folder is $LUMORA_TEST_IMAGES, else ../shared/testimages from the working folder or from the
// project folder above the build folder.
inline std::string testImage(const std::string &relative)
{
    std::vector<std::string> roots;
    if (const char *env = std::getenv("LUMORA_TEST_IMAGES"))
        roots.emplace_back(env);
    roots.emplace_back("../shared/testimages");
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string folder(exe, std::size_t(n));
        folder.erase(folder.rfind('/'));
        roots.push_back(folder + "/../../../shared/testimages");
    }
    for (const std::string &root : roots) {
        const std::string path = root + '/' + relative;
        if (std::ifstream(path).good())
            return path;
    }
    return {};
}

// Runs the program (found on PATH) with the arguments, its standard output and error going to
// /dev/null, and waits for it; true when it ran and exited with status 0.
inline bool runQuietly(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int status = 0;
    const bool spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return spawned && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#ifdef LUMORA_BENCH_ENCODER
// A synthetic DNG written once into the build's bench folder by the tests' lossless JPEG encoder
// with the given keys ("width=6000", "layout=tiles", ...); its path, or empty when it cannot be
// written (the encoder needs a python3 with NumPy: Debian's first). It is written under another
// name and renamed when whole, so that a run cut short leaves no half file to be read later; the
// encoder's raster beside it is not needed here.
inline std::string encodedDng(const std::string &name, const std::vector<std::string> &keys)
{
    const std::string file = std::string(LUMORA_BENCH_DATA_DIR) + '/' + name;
    if (std::ifstream(file).good())
        return file;
    const std::string part = file + ".part";
    std::vector<std::string> arguments{std::ifstream("/usr/bin/python3").good() ? "/usr/bin/python3" : "python3",
                                       LUMORA_BENCH_ENCODER, "dng", part};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    const bool written = runQuietly(arguments) && std::rename(part.c_str(), file.c_str()) == 0;
    std::remove((part + ".u16").c_str());
    if (!written)
        std::remove(part.c_str());
    return written ? file : std::string();
}

// The 24-megapixel lossless DNG of the viewer benchmarks (6000 x 4000, 14 bits, tiles of 256 with
// two samples per tile row), or an empty path without the encoder.
inline std::string losslessDng24()
{
    return encodedDng("lossless24.dng",
                      {"width=6000", "height=4000", "bits=14", "layout=tiles", "tile=256", "tile_components=2"});
}
#endif

// Writes three planes of `plane` samples as one interleaved raw 16-bit RGB file (host order) in
// /tmp; answers its path, or empty when it cannot be written. The caller removes it.
inline std::string writeRawRgb16(const std::vector<uint16_t> &planes, std::size_t plane)
{
    std::vector<uint16_t> interleaved(3 * plane);
    for (std::size_t i = 0; i < plane; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            interleaved[3 * i + c] = planes[c * plane + i];
    char file[] = "/tmp/lumora-bench-tileXXXXXX";
    const int fd = mkstemp(file);
    const bool written =
        fd >= 0 && write(fd, interleaved.data(), interleaved.size() * 2) == ssize_t(interleaved.size() * 2);
    if (fd >= 0)
        close(fd);
    if (!written) {
        unlink(file);
        return {};
    }
    return file;
}

// Seconds per run of ImageMagick on a raw 16-bit RGB file, one thread, from its own -bench timing
// (so that starting the program is not counted); negative when it cannot be run.
inline double magickSecondsPerRun(const std::string &file, int size, const char *operators)
{
    const std::string command = "/usr/bin/convert -bench 10 -size " + std::to_string(size) + "x" + std::to_string(size)
                                + " -depth 16 -endian LSB rgb:" + file + " " + operators + " null: 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1.0;
    char line[256];
    double ips = -1.0;
    while (std::fgets(line, sizeof line, pipe)) {
        double value;
        if (std::sscanf(line, " Performance[1]: %*di %lfips", &value) == 1)
            ips = value;
    }
    const int status = pclose(pipe);
    return status == 0 && ips > 0.0 ? 1.0 / ips : -1.0;
}

// Seconds per run of ImageMagick's operators on one thread, less the time it takes to read the
// file alone; negative when it cannot be run.
inline double magickOperatorSeconds(const std::string &file, int size, const char *operators)
{
    const std::string limited = std::string("-limit thread 1 ") + operators;
    const double worked = magickSecondsPerRun(file, size, limited.c_str());
    const double read = magickSecondsPerRun(file, size, "-limit thread 1");
    if (worked < 0.0 || read < 0.0)
        return -1.0;
    return worked > read ? worked - read : worked;
}

// Times ImageMagick's operators on three planes of size x size samples as a benchmark's manual
// iteration time (less the time ImageMagick takes to read them), or skips with an error.
inline void timeMagickOperators(benchmark::State &state, const std::vector<uint16_t> &planes, int size,
                                const char *operators)
{
    const std::string file = writeRawRgb16(planes, std::size_t(size) * std::size_t(size));
    if (file.empty()) {
        state.SkipWithError("cannot write the samples for ImageMagick");
        return;
    }
    for (auto _ : state) {
        const double seconds = magickOperatorSeconds(file, size, operators);
        if (seconds < 0.0) {
            state.SkipWithError("/usr/bin/convert (imagemagick) did not run");
            break;
        }
        state.SetIterationTime(seconds);
    }
    unlink(file.c_str());
}

} // namespace lumorabench
