#pragma once

// A harness for the tests and benchmarks of pipeline steps that work tile by tile: an image cut
// into tiles of any size (each with its padding taken from the image around it, as a tile stack
// fills it), one step run per tile, a seam check against one tile covering the whole image, and
// the step's throughput in megapixels a second on one core.
//
// A step is a function from the tile's input image to its output image (it may work in place and
// hand back its input, or make a new image of another format, as the demosaic step does). The
// whole image carries the padding a tile of its size would have; a tile cut from it at (x, y) takes
// its padding from the image, pads included, so tiles inside the image see exactly the samples
// the whole image's tile sees.

#include "MImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace filterharness {

using Step = std::function<std::unique_ptr<MImage>(std::unique_ptr<MImage> input, int x, int y)>;

inline uint16_t &sample(const MImage &image, int c, int x, int y)
{
    return image.data16()[c * image.planeWords() + std::ptrdiff_t(y) * image.rowWords() + x];
}

// An image of width x height (three or one planes, padded) whose every padded sample is
// f(c, x, y), with x, y in image coordinates (negative in the padding).
inline std::unique_ptr<MImage> makeImage(int width, int height, int channels, int pad,
                                         const std::function<uint16_t(int, int, int)> &f)
{
    auto image = std::make_unique<MImage>(1, width, height, channels, 2, true, pad);
    for (int c = 0; c < channels; ++c)
        for (int y = 0; y < image->paddedHeight(); ++y)
            for (int x = 0; x < image->paddedWidth(); ++x)
                sample(*image, c, x, y) = f(c, x - pad, y - pad);
    return image;
}

// The tile of size w x h at image position (x, y) with the given pad, cut from the whole image
// (whose pad must reach the tile's padding); positions past the whole image's padded area read
// its nearest padded sample.
inline std::unique_ptr<MImage> cutTile(const MImage &whole, int x, int y, int w, int h, int pad)
{
    auto tile = std::make_unique<MImage>(1, w, h, whole.numChannels(), 2, true, pad);
    for (int c = 0; c < whole.numChannels(); ++c)
        for (int i = 0; i < tile->paddedHeight(); ++i)
            for (int k = 0; k < tile->paddedWidth(); ++k) {
                const int sx = std::clamp(x - pad + k + whole.pad(), 0, whole.paddedWidth() - 1);
                const int sy = std::clamp(y - pad + i + whole.pad(), 0, whole.paddedHeight() - 1);
                sample(*tile, c, k, i) = sample(whole, c, sx, sy);
            }
    return tile;
}

// The step over one tile covering the image.
inline std::unique_ptr<MImage> runWhole(const MImage &whole, const Step &step)
{
    return step(cutTile(whole, 0, 0, whole.width(), whole.height(), whole.pad()), 0, 0);
}

// The step over tiles of tileSize, stitched into one image of the whole's size and the output's
// pad: each tile gives its interior, and its padding where that lies outside the image.
inline std::unique_ptr<MImage> runTiled(const MImage &whole, int tileSize, const Step &step)
{
    std::unique_ptr<MImage> stitched;
    for (int y = 0; y < whole.height(); y += tileSize)
        for (int x = 0; x < whole.width(); x += tileSize) {
            std::unique_ptr<MImage> out = step(cutTile(whole, x, y, tileSize, tileSize, whole.pad()), x, y);
            if (!stitched)
                stitched = std::make_unique<MImage>(1, whole.width(), whole.height(), out->numChannels(), 2, true,
                                                    out->pad());
            const int p = out->pad();
            for (int c = 0; c < out->numChannels(); ++c)
                for (int i = -p; i < tileSize + p; ++i)
                    for (int k = -p; k < tileSize + p; ++k) {
                        const int X = x + k, Y = y + i;
                        if (X < -p || Y < -p || X >= whole.width() + p || Y >= whole.height() + p)
                            continue;
                        // A tile's padding counts only where it is the image's own padding.
                        const bool inside = k >= 0 && k < tileSize && i >= 0 && i < tileSize;
                        const bool imagePad = X < 0 || Y < 0 || X >= whole.width() || Y >= whole.height();
                        if (!inside && !imagePad)
                            continue;
                        sample(*stitched, c, X + p, Y + p) = sample(*out, c, k + p, i + p);
                    }
        }
    return stitched;
}

// Tiles of tileSize give the one-tile image's samples at every position of the image and of its
// padding except the outermost skipRings rings. Reports the first difference per channel.
inline void expectSeamless(const MImage &whole, int tileSize, const Step &step, int skipRings = 0)
{
    SCOPED_TRACE(testing::Message() << "tiles of " << tileSize);
    const std::unique_ptr<MImage> one = runWhole(whole, step);
    const std::unique_ptr<MImage> tiled = runTiled(whole, tileSize, step);
    ASSERT_TRUE(one && tiled);
    ASSERT_EQ(one->pad(), tiled->pad());
    const int p = one->pad();
    for (int c = 0; c < one->numChannels(); ++c) {
        bool same = true;
        for (int y = skipRings; y < one->paddedHeight() - skipRings && same; ++y)
            for (int x = skipRings; x < one->paddedWidth() - skipRings && same; ++x)
                if (sample(*one, c, x, y) != sample(*tiled, c, x, y)) {
                    same = false;
                    ADD_FAILURE() << "channel " << c << " differs at " << x - p << ", " << y - p << ": "
                                  << sample(*tiled, c, x, y) << " tiled, " << sample(*one, c, x, y) << " whole";
                }
    }
}

// Megapixels a second of the step on one core: the image's tiles of tileSize run one after the
// other, repeated for at least minSeconds. Counts the tiles' interiors only.
inline double megapixelsPerSecond(const MImage &whole, int tileSize, const Step &step, double minSeconds = 0.5)
{
    std::vector<std::unique_ptr<MImage>> inputs;
    std::vector<std::pair<int, int>> places;
    for (int y = 0; y < whole.height(); y += tileSize)
        for (int x = 0; x < whole.width(); x += tileSize) {
            inputs.push_back(cutTile(whole, x, y, tileSize, tileSize, whole.pad()));
            places.emplace_back(x, y);
        }
    const auto start = std::chrono::steady_clock::now();
    double pixels = 0, seconds = 0;
    do {
        for (std::size_t t = 0; t < inputs.size(); ++t) {
            auto copy = std::make_unique<MImage>(1, tileSize, tileSize, inputs[t]->numChannels(), 2, true, inputs[t]->pad());
            std::copy(inputs[t]->data16(), inputs[t]->data16() + inputs[t]->totalBytes() / 2, copy->data16());
            step(std::move(copy), places[t].first, places[t].second);
            pixels += double(tileSize) * tileSize;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (seconds < minSeconds);
    return pixels / seconds / 1e6;
}

} // namespace filterharness
