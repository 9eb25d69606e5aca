// Denoises 16-bit RGB TIFFs with the engine, for bench/noise_quality.py:
//
//   quietrix_denoise --patches CHART.tif RECTS.txt [options] IN.tif OUT.tif [IN.tif OUT.tif ...]
//   quietrix_denoise --auto CHART.tif | --auto-photo PHOTO.tif [options] IN.tif OUT.tif ...
//
// The profile comes from flat patches of CHART.tif (RECTS.txt: one "left top right bottom" a
// line), each measured as the automatic profiler measures a window: its mean L*a*b* colour and,
// per channel, the mean absolute value of five wavelet detail bands / 0.6875. --auto and
// --auto-photo let the automatic profiler pick the windows itself, in a test chart or in a
// photograph. Options:
// --threads N (0: the calling thread alone), --scalar, --no-turbo, --levels 4|5, --repeat K.
// Prints one line per image (seconds and megapixels a second, the best of K runs) and the peak
// resident memory before and after denoising.
#include "JAutoSampler.h"
#include "JCPUInfo.h"
#include "JDenoise.h"
#include "JImageAdapter.h"
#include "JNoiseFilterSettings.h"
#include "JNoiseProfile.h"

#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<JPixel> pixels;
};

Image readTiff(const std::string &path)
{
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        throw std::runtime_error("cannot open " + path);
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (bits != 16 || samples < 3 || planar != PLANARCONFIG_CONTIG) {
        TIFFClose(tif);
        throw std::runtime_error(path + ": not 16-bit contiguous RGB");
    }
    Image image{int(width), int(height), std::vector<JPixel>(std::size_t(width) * height)};
    std::vector<uint16_t> row(std::size_t(width) * samples);
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
            TIFFClose(tif);
            throw std::runtime_error(path + ": unreadable row");
        }
        for (uint32_t x = 0; x < width; ++x)
            image.pixels[std::size_t(y) * width + x] = {row[x * samples], row[x * samples + 1], row[x * samples + 2], 65535};
    }
    TIFFClose(tif);
    return image;
}

void writeTiff(const std::string &path, const Image &image)
{
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        throw std::runtime_error("cannot write " + path);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint16_t> row(std::size_t(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const JPixel &p = image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
            row[std::size_t(x) * 3] = p.r;
            row[std::size_t(x) * 3 + 1] = p.g;
            row[std::size_t(x) * 3 + 2] = p.b;
        }
        if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0) {
            TIFFClose(tif);
            throw std::runtime_error(path + ": write failed");
        }
    }
    TIFFClose(tif);
}

// Reads `source`, writes `output`: the original pixels stay readable throughout the call.
class MemoryAdapter : public JImageAdapter
{
public:
    MemoryAdapter(const Image &source, Image &output) : m_source(source), m_output(output) {}
    int width() override { return m_source.width; }
    int height() override { return m_source.height; }
    void getRow(int y, int leftX, int rightX, JPixel *pixels) override
    {
        std::memcpy(pixels, &m_source.pixels[std::size_t(y) * std::size_t(m_source.width) + std::size_t(leftX)],
                    std::size_t(rightX - leftX + 1) * sizeof(JPixel));
    }
    void putRow(int y, int leftX, int rightX, JPixel *pixels) override
    {
        std::memcpy(&m_output.pixels[std::size_t(y) * std::size_t(m_output.width) + std::size_t(leftX)], pixels,
                    std::size_t(rightX - leftX + 1) * sizeof(JPixel));
    }

private:
    const Image &m_source;
    Image &m_output;
};

// One patch measured as the automatic profiler measures its windows.
JNoiseSample measurePatch(const Image &chart, const JRect<int> &rect)
{
    Image unused;
    MemoryAdapter image(chart, unused);
    JNoiseSample sample;
    sample.analyze(&image, rect);
    return sample;
}

// The profile the library builds by itself from the chart (as a test chart) or a photograph.
void buildAutomaticProfile(const Image &picture, bool chart, JNoiseProfile &profile)
{
    Image unused;
    MemoryAdapter image(picture, unused);
    JAutoSampler sampler;
    sampler.sample(&image, chart, nullptr);
    profile.reset();
    for (int i = 0; i < sampler.sampleCount(); ++i)
        if (sampler.getSample(i)->used) {
            JNoiseSample sample;
            sample.analyze(&image, sampler.getSample(i)->rect);
            profile.addSample(sample);
        }
    profile.buildProfile();
}

// The process's own peak (VmHWM): getrusage's maximum also counts the parent's, kept across
// exec.
long peakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key)
        if (key == "VmHWM:" && status >> value)
            return value;
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        std::string chartPath, rectsPath, autoPath;
        bool autoChart = true;
        int threads = 0, levels = 4, repeat = 1;
        bool turbo = true;
        std::vector<std::pair<std::string, std::string>> jobs;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--patches" && i + 2 < argc) {
                chartPath = argv[++i];
                rectsPath = argv[++i];
            } else if ((arg == "--auto" || arg == "--auto-photo") && i + 1 < argc) {
                autoPath = argv[++i];
                autoChart = arg == "--auto";
            } else if (arg == "--threads" && i + 1 < argc) {
                threads = std::atoi(argv[++i]);
            } else if (arg == "--levels" && i + 1 < argc) {
                levels = std::atoi(argv[++i]);
            } else if (arg == "--repeat" && i + 1 < argc) {
                repeat = std::max(1, std::atoi(argv[++i]));
            } else if (arg == "--scalar") {
                JCPUInfo::setVectorPathsForTesting(false);
            } else if (arg == "--no-turbo") {
                turbo = false;
            } else if (i + 1 < argc) {
                jobs.emplace_back(arg, argv[++i]);
            } else {
                throw std::runtime_error("usage: see the head of quietrix_denoise.cpp");
            }
        }
        if (chartPath.empty() == autoPath.empty())
            throw std::runtime_error("either --patches CHART.tif RECTS.txt or --auto[-photo] IMAGE.tif required");

        JNoiseProfile profile;
        if (!autoPath.empty()) {
            const auto start = std::chrono::steady_clock::now();
            buildAutomaticProfile(readTiff(autoPath), autoChart, profile);
            std::printf("automatic profile: %.3f seconds\n",
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        } else {
            const Image chart = readTiff(chartPath);
            std::ifstream rects(rectsPath);
            JRect<int> rect;
            while (rects >> rect.left >> rect.top >> rect.right >> rect.bottom)
                profile.addSample(measurePatch(chart, rect));
            profile.buildProfile();
        }
        std::printf("profile: %d samples, level-0 Y noise %.5f .. \n", profile.sampleCount(),
                    profile.sampleCount() ? profile.getSample(0).noise[0][0] : 0.0f);

        JNoiseFilterSettings settings;
        settings.setLowFreqFlag(levels == 5);
        settings.buildNoiseMaps(profile);
        JDenoise denoiser;
        denoiser.setProfile(&profile);
        denoiser.setFilterSettings(&settings);
        denoiser.setTurbo(turbo);
        denoiser.setNumThreads(threads);
        for (const auto &[in, out] : jobs) {
            const Image source = readTiff(in);
            Image output{source.width, source.height, std::vector<JPixel>(source.pixels.size())};
            MemoryAdapter adapter(source, output);
            const JRect<int> all{0, 0, source.width, source.height};
            const long before = peakKilobytes();
            double best = 1e30;
            for (int r = 0; r < repeat; ++r) {
                const auto start = std::chrono::steady_clock::now();
                denoiser.removeNoise(&adapter, &all, &adapter, nullptr);
                best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
            const double megapixels = double(source.width) * source.height / 1e6;
            std::printf("%s %dx%d seconds %.3f MP/s %.2f peak-before-KB %ld peak-after-KB %ld\n", in.c_str(),
                        source.width, source.height, best, megapixels / best, before, peakKilobytes());
            writeTiff(out, output);
        }
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quietrix_denoise: %s\n", e.what());
        return 1;
    }
}
