#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

// Files of the shared test corpus for benchmarks: from $LUMORA_TEST_IMAGES, else
// ../shared/testimages from the working folder or from the project folder above the build folder.
namespace benchcorpus {

// The path of a corpus file ("/jpeg/camera/..."); empty when it is not found.
inline std::string corpusPath(const char *relative)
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
        const std::string path = root + relative;
        if (std::ifstream(path).good())
            return path;
    }
    return {};
}

inline std::vector<unsigned char> readFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}

// The corpus's 24-megapixel camera JPEG (Sony A6400, 6000 x 4000).
inline const char *const kCameraJpeg = "/jpeg/camera/Sony_A6400_DSC00007.JPG";

} // namespace benchcorpus
