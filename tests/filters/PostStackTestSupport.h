#pragma once

// Post image stacks over a source step whose pixels (pads included) come from a function of the
// image position, their whole rendered images, and the NumPy model of the post image step.

#include "PostImageExtraPipeSettings.h"
#include "PostImageFilter.h"
#include "RendererTestSupport.h"
#include "TestSupport.h"

#include <functional>
#include <memory>
#include <vector>

namespace posttest {

using SampleFunction = std::function<quint16(int x, int y, int c)>;

// Three planes of width x height, row by row.
struct Planes {
    int width = 0;
    int height = 0;
    std::vector<quint16> samples;

    quint16 &at(int x, int y, int c) { return samples[(std::size_t(c) * height + y) * width + x]; }
    quint16 at(int x, int y, int c) const { return samples[(std::size_t(c) * height + y) * width + x]; }
};

inline Planes planesOf(int width, int height, int margin, const SampleFunction &f)
{
    Planes planes{width + 2 * margin, height + 2 * margin, {}};
    planes.samples.resize(std::size_t(planes.width) * planes.height * 3);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < planes.height; ++y)
            for (int x = 0; x < planes.width; ++x)
                planes.at(x, y, c) = f(x - margin, y - margin, c);
    return planes;
}

// A pipeline of a source step of the given size drawing the function, then "PostImage", and a
// stack over it with the settings; the source step is named as the post pipeline's first is not,
// so that these tests need no version.
struct PostStack {
    PostStack(QSize sourceSize, SampleFunction f, PostImageExtraPipeSettings *settings)
        : pipe(std::make_unique<ImagePipeline>()), function(std::move(f))
    {
        source = new pipetest::DoubleFilter(QStringLiteral("Src"), pipetest::source(sourceSize));
        source->onRun = [this](StackTile &tile) { pipetest::fillTile(tile, function); };
        pipe->addFilter(source, ImagePipeline::Last, QString());
        post = new PostImageFilter;
        pipe->addFilter(post, ImagePipeline::Last, QString());
        pipe->numberSteps();
        stack = AssetPtr<TileStack>(new TileStack(*pipe, settings, BaseAssetPtr(), 0, false));
    }

    // Every tile of the last step run, their active areas joined.
    Planes render() const
    {
        const QSize size = stack->size();
        Planes planes{size.width(), size.height(), {}};
        planes.samples.resize(std::size_t(size.width()) * size.height() * 3);
        const QSize tileSize = stack->pipeSettings().tileSize();
        for (int row = 0; row * tileSize.height() < size.height(); ++row)
            for (int column = 0; column * tileSize.width() < size.width(); ++column) {
                AssetPtr<StackTile> tile = stack->tileAt(column, row, -1);
                EXPECT_EQ(rendertest::requestTile(tile), 0);
                if (!tile->image())
                    return {};
                const QSize active = tile->activeSize();
                for (int c = 0; c < 3; ++c)
                    for (int y = 0; y < active.height(); ++y)
                        for (int x = 0; x < active.width(); ++x)
                            planes.at(tile->x() + x, tile->y() + y, c) =
                                quint16(rendertest::tileSample(*tile->image(), x, y, c));
            }
        return planes;
    }

    std::unique_ptr<ImagePipeline> pipe;
    SampleFunction function;
    pipetest::DoubleFilter *source = nullptr; // owned by the pipeline
    PostImageFilter *post = nullptr;          // owned by the pipeline
    AssetPtr<TileStack> stack;
};

// The NumPy model's answer for a header line and input planes; empty when NumPy is missing.
inline Planes numpyModel(const QString &header, const Planes &input, int outWidth, int outHeight)
{
    QByteArray bytes = header.toLatin1() + '\n';
    bytes.append(reinterpret_cast<const char *>(input.samples.data()), qsizetype(input.samples.size() * 2));
    const QStringList lines = lumoratest::numpyScriptLines(QStringLiteral("post_image_reference.py"), bytes);
    if (lines.isEmpty())
        return {};
    Planes planes{outWidth, outHeight, {}};
    for (const QString &line : lines)
        for (const QString &word : line.split(' ', Qt::SkipEmptyParts))
            planes.samples.push_back(quint16(word.toUInt()));
    EXPECT_EQ(planes.samples.size(), std::size_t(outWidth) * outHeight * 3);
    return planes;
}

// The largest difference between two images of one size, reported with its place.
inline int largestDifference(const Planes &got, const Planes &want)
{
    if (got.width != want.width || got.height != want.height || got.samples.size() != want.samples.size()) {
        ADD_FAILURE() << "sizes differ: " << got.width << "x" << got.height << " and " << want.width << "x" << want.height;
        return 65535;
    }
    int largest = 0;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < got.height; ++y)
            for (int x = 0; x < got.width; ++x) {
                const int d = std::abs(int(got.at(x, y, c)) - int(want.at(x, y, c)));
                if (d > largest) {
                    largest = d;
                    if (d > 1)
                        ADD_FAILURE() << "differs by " << d << " at " << x << "," << y << "," << c << ": "
                                      << got.at(x, y, c) << " against " << want.at(x, y, c);
                }
            }
    return largest;
}

} // namespace posttest
