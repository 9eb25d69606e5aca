#pragma once

// Whole stacks for the geometry steps: a source step that draws a function of the position (its
// padding included) into every tile, followed by the steps under test, over a test version whose
// main layer holds the options a test sets. Every tile of the last step is run on the scheduler's
// workers and stitched into one padded image: the tiles' interiors, and their padding where it is
// the image's own. Rendered once with small tiles and once with one tile over everything, the two
// images must be equal bit for bit.

#include "FactoryTables.h"
#include "FilterTestSupport.h"
#include "MetadataTestSupport.h"
#include "RendererTestSupport.h"
#include "TileRunTestSupport.h"

#include "ImagePipeline.h"
#include "PipeFilter.h"
#include "TileStack.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace geometrytest {

using Sample = std::function<quint16(int x, int y, int c)>;

// A default source: distinct values in every plane, defined beyond the image too.
inline quint16 ramp(int x, int y, int c)
{
    return quint16(unsigned(x * 37 + y * 101 + c * 9001 + 70000) % 60000u);
}

// Three planes of an image of width x height with a ring of pad samples around it.
struct Planes {
    int width = 0, height = 0, pad = 0;
    std::vector<quint16> samples;

    Planes() = default;
    Planes(int w, int h, int p) : width(w), height(h), pad(p), samples(std::size_t(3) * (w + 2 * p) * (h + 2 * p), 0) {}
    quint16 &at(int x, int y, int c)
    {
        return samples[(std::size_t(c) * (height + 2 * pad) + (y + pad)) * (width + 2 * pad) + (x + pad)];
    }
    quint16 at(int x, int y, int c) const { return const_cast<Planes *>(this)->at(x, y, c); }
    bool operator==(const Planes &other) const
    {
        return width == other.width && height == other.height && pad == other.pad && samples == other.samples;
    }
};

// Where two stitched images first differ, for a failure message; empty when they are equal.
inline std::string firstDifference(const Planes &a, const Planes &b)
{
    if (a.width != b.width || a.height != b.height || a.pad != b.pad)
        return "sizes differ";
    for (int c = 0; c < 3; ++c)
        for (int y = -a.pad; y < a.height + a.pad; ++y)
            for (int x = -a.pad; x < a.width + a.pad; ++x)
                if (a.at(x, y, c) != b.at(x, y, c))
                    return "plane " + std::to_string(c) + " at " + std::to_string(x) + ", " + std::to_string(y) + ": "
                           + std::to_string(a.at(x, y, c)) + " against " + std::to_string(b.at(x, y, c));
    return std::string();
}

struct StackSetup {
    QSize source{300, 200};
    Sample sample = ramp;
    // Makes the steps after the source, in order; called once per stack (a pipeline owns them).
    std::function<std::vector<PipeFilter *>()> steps;
    filtertest::LayeredSettings::Setter options;
    int mip = 0;
    bool crop = true;
    const char *camera = "GenericTiff";
};

// One stack of the setup with tiles of the given size (padding 4).
class GeometryStack
{
public:
    GeometryStack(const StackSetup &setup, int tileSize, int pad = 4)
        : m_tileSize(unsigned(tileSize), unsigned(tileSize), unsigned(pad)), m_setup(setup)
    {
        pipetest::ensureWorkers();
        m_pipe = std::make_unique<ImagePipeline>();
        StandInFilter::Answers answers = pipetest::source(setup.source);
        answers.slow = true;
        m_source = new pipetest::DoubleFilter(QStringLiteral("Source"), answers);
        const Sample sample = setup.sample;
        m_source->onRun = [sample](StackTile &tile) { pipetest::fillTile(tile, sample); };
        m_pipe->addFilter(m_source, ImagePipeline::Last, QString());
        for (PipeFilter *step : setup.steps())
            m_pipe->addFilter(step, ImagePipeline::Last, QString());
        m_pipe->numberSteps();
        m_version = AssetPtr<pipetest::TestVersion>(new pipetest::TestVersion);
        m_version->camera = MString(QString::fromLatin1(setup.camera));
        const filtertest::LayeredSettings::Setter options = setup.options;
        m_version->settingsMaker = [options] { return filtertest::LayeredSettings({options}).settings.release(); };
        m_stack = AssetPtr<TileStack>(new TileStack(*m_pipe, nullptr, BaseAssetPtr(m_version.get()), setup.mip, setup.crop));
        m_version->stacks[{setup.mip, setup.crop}] = m_stack.get();
    }
    ~GeometryStack()
    {
        m_version->stacks.clear();
        m_stack = AssetPtr<TileStack>();
    }

    TileStack &stack() { return *m_stack.get(); }
    int lastStep() const { return m_pipe->count() - 1; }
    QSize size() const { return m_stack->size(lastStep()); }
    // The tile of the last step, run; fails the test when its run fails.
    AssetPtr<StackTile> tile(int column, int row)
    {
        AssetPtr<StackTile> tile = m_stack->tileAt(column, row, lastStep());
        EXPECT_FALSE(tile.isNull()) << column << ", " << row;
        if (tile) {
            EXPECT_EQ(rendertest::requestTile(tile), 0) << "tile " << column << ", " << row;
        }
        return tile;
    }
    // Every tile of the last step, stitched.
    Planes render()
    {
        const QSize out = size();
        const int tile = int(TileSize::width());
        const int pad = int(TileSize::pad());
        Planes planes(out.width(), out.height(), pad);
        for (int row = 0; row * tile < out.height(); ++row)
            for (int column = 0; column * tile < out.width(); ++column) {
                const AssetPtr<StackTile> done = this->tile(column, row);
                if (!done || !done->image())
                    return Planes();
                const MImage &image = *done->image();
                for (int c = 0; c < 3; ++c)
                    for (int ty = -pad; ty < tile + pad; ++ty)
                        for (int tx = -pad; tx < tile + pad; ++tx) {
                            const int X = column * tile + tx, Y = row * tile + ty;
                            if (X < -pad || Y < -pad || X >= out.width() + pad || Y >= out.height() + pad)
                                continue;
                            const bool inside = tx >= 0 && tx < tile && ty >= 0 && ty < tile;
                            const bool imagePad = X < 0 || Y < 0 || X >= out.width() || Y >= out.height();
                            if (inside || imagePad)
                                planes.at(X, Y, c) = quint16(rendertest::tileSample(image, tx, ty, c));
                        }
            }
        return planes;
    }
    pipetest::DoubleFilter &source() { return *m_source; }

private:
    pipetest::ScopedTileSize m_tileSize;
    StackSetup m_setup;
    std::unique_ptr<ImagePipeline> m_pipe;
    pipetest::DoubleFilter *m_source = nullptr; // owned by the pipeline
    AssetPtr<pipetest::TestVersion> m_version;
    AssetPtr<TileStack> m_stack;
};

// The setup rendered with tiles of each size and with one tile over everything: all equal.
inline Planes expectSeamless(const StackSetup &setup, std::initializer_list<int> tileSizes, int wholeTile = 1024)
{
    Planes whole = GeometryStack(setup, wholeTile).render();
    EXPECT_FALSE(whole.samples.empty());
    for (const int size : tileSizes) {
        SCOPED_TRACE(testing::Message() << "tiles of " << size);
        const Planes tiled = GeometryStack(setup, size).render();
        EXPECT_EQ(firstDifference(tiled, whole), "");
    }
    return whole;
}

// The planes tests/fixtures/geometry_reference.py prints for the arguments, as an image of
// width x height with the pad; empty (with a failure) when the script fails.
inline Planes referencePlanes(const QStringList &arguments, int width, int height, int pad)
{
    const QStringList lines = lumoratest::runReferenceScript(QStringLiteral("geometry_reference.py"), arguments, {});
    if (lines.size() != 3 * (height + 2 * pad)) {
        ADD_FAILURE() << "the reference printed " << lines.size() << " lines";
        return Planes();
    }
    Planes planes(width, height, pad);
    for (int c = 0; c < 3; ++c)
        for (int y = -pad; y < height + pad; ++y) {
            const QStringList words = lines[c * (height + 2 * pad) + y + pad].split(u' ');
            if (words.size() != width + 2 * pad) {
                ADD_FAILURE() << "a reference row holds " << words.size() << " samples";
                return Planes();
            }
            for (int x = -pad; x < width + pad; ++x)
                planes.at(x, y, c) = quint16(words[x + pad].toInt());
        }
    return planes;
}

// How many samples of two images of one size differ by more than the tolerance; the largest
// difference in largest.
inline int countBeyond(const Planes &a, const Planes &b, int tolerance, int &largest)
{
    largest = 0;
    int count = 0;
    for (std::size_t i = 0; i < a.samples.size() && i < b.samples.size(); ++i) {
        const int difference = std::abs(int(a.samples[i]) - int(b.samples[i]));
        largest = std::max(largest, difference);
        count += difference > tolerance;
    }
    return count;
}

// The fixture: uncached stacks, the factory option tables.
class GeometryTest : public pipetest::StackTest
{
protected:
    FactoryTables m_tables{true};
};

} // namespace geometrytest
