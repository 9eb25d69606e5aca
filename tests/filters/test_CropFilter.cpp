// The crop step: its rectangle from the options, and its pixels through whole stacks.

#include "GeometryStackSupport.h"

#include "OptionIds.h"
#include "VersionTestSupport.h"

#include "CropFilter.h"
#include "PipeSettings.h"
#include "Pipes.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using geometrytest::GeometryStack;
using geometrytest::GeometryTest;
using geometrytest::StackSetup;

struct CropOptions {
    double style = -1, left = -2, top = -2, width = -2, height = -2, dpi = -2; // -2: not set
};

filtertest::LayeredSettings::Setter cropSetter(bool on, const CropOptions &o)
{
    return [on, o](OptionList &options) {
        options.setBool(optionid::cropon, 0, on, false);
        if (o.style >= 0)
            options.setInt(optionid::cropstyle, 0, int(o.style), false);
        for (const auto &[id, value] : {std::pair{102, o.left}, {103, o.top}, {100, o.width}, {101, o.height}, {105, o.dpi}})
            if (value != -2)
                options.setDouble(id, 0, value, false);
    };
}

PipeSettings pipeAt(int mip, bool crop)
{
    return PipeSettings(mip, crop, QSize(256, 256), 4, BaseAssetPtr(), MString(QStringLiteral("GenericTiff")), nullptr);
}

class CropTest : public GeometryTest
{
};

// The rectangle for a size at a mip level: centred by default, fitted, pulled back inside as far
// as the edge it crossed, rounded, and whole when off or for options that give no area.
TEST_F(CropTest, CropRectTable)
{
    struct Case {
        const char *name;
        bool on;
        bool stackCrops;
        CropOptions options;
        QSize input;
        int mip;
        QRectF expected;
    } cases[] = {
        {"3:2 default", true, true, {}, {6000, 4000}, 0, {0, 0, 6000, 4000}},
        {"4:3 default", true, true, {}, {4000, 3000}, 0, {0, 167, 4000, 2667}},
        {"pixels at mip 1", true, true, {1, 0.25, 0.25, 1000, 500}, {2000, 1500}, 1, {500, 375, 500, 250}},
        {"oversized, scaled down and moved in", true, true, {1, 0.1, 0.1, 8000, 2000}, {4000, 3000}, 0, {0, 300, 4000, 1000}},
        {"units at a given density", true, true, {0, 0.5, 0.5, 4, 3, 500}, {4000, 3000}, 0, {2000, 1500, 2000, 1500}},
        {"past the bottom right", true, true, {1, 0.9, 0.9, 1000, 1000}, {4000, 3000}, 0, {3000, 2000, 1000, 1000}},
        {"before the top left", true, true, {1, -0.5, -0.25, 100, 50}, {4000, 3000}, 0, {0, 0, 100, 50}},
        {"off", false, true, {1, 0.25, 0.25, 1000, 500}, {4000, 3000}, 0, {0, 0, 4000, 3000}},
        {"uncropped stack", true, false, {1, 0.25, 0.25, 1000, 500}, {4000, 3000}, 0, {0, 0, 4000, 3000}},
        {"no area", true, true, {1, 0.25, 0.25, 0, 500}, {4000, 3000}, 0, {0, 0, 4000, 3000}},
        {"units of no size", true, true, {0, -1, -1, 0, 2}, {4000, 3000}, 0, {0, 0, 4000, 3000}},
        {"a sliver rounds to a pixel", true, true, {1, 0.5, 0.5, 0.4, 1}, {400, 300}, 0, {200, 150, 1, 1}},
    };
    const CropFilter crop;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const filtertest::LayeredSettings settings({cropSetter(c.on, c.options)});
        const PipeSettings pipe = pipeAt(c.mip, c.stackCrops);
        const QRectF rect = crop.cropRect(*settings.settings, pipe, c.input);
        EXPECT_EQ(rect, c.expected);
        EXPECT_EQ(crop.needsToRun(*settings.settings, pipe), c.on && c.stackCrops);
        EXPECT_EQ(crop.size(*settings.settings, pipe, c.input), c.expected.size().toSize());
        EXPECT_EQ(crop.transform(*settings.settings, pipe, c.input),
                  QTransform::fromTranslate(-c.expected.left(), -c.expected.top()));
    }
    // Without a main layer, or one without options, the crop is off.
    const filtertest::LayeredSettings none({nullptr});
    EXPECT_FALSE(crop.needsToRun(*none.settings, pipeAt(0, true)));
    EXPECT_EQ(crop.cropRect(*none.settings, pipeAt(0, true), QSize(40, 30)), QRectF(0, 0, 40, 30));
}

// The expected output of a crop C of the source: source samples up to the padding beyond the crop,
// 0 further out.
quint16 cropped(const QRect &c, int X, int Y, int k, int pad = 4)
{
    const int sx = X + c.left(), sy = Y + c.top();
    if (sx < -pad || sy < -pad || sx > c.right() + pad || sy > c.bottom() + pad)
        return 0;
    return geometrytest::ramp(sx, sy, k);
}

void expectCropped(const geometrytest::Planes &out, const QRect &c)
{
    ASSERT_EQ(QSize(out.width, out.height), c.size());
    for (int k = 0; k < 3; ++k)
        for (int y = -out.pad; y < out.height + out.pad; ++y)
            for (int x = -out.pad; x < out.width + out.pad; ++x)
                ASSERT_EQ(out.at(x, y, k), cropped(c, x, y, k)) << x << ", " << y << " plane " << k;
}

StackSetup cropSetup(QSize source, const CropOptions &options, bool on = true)
{
    StackSetup setup;
    setup.source = source;
    setup.steps = [] { return std::vector<PipeFilter *>{new CropFilter}; };
    setup.options = cropSetter(on, options);
    return setup;
}

// Tiles of 64 and 256 pixels give one whole-image tile's samples, and those are the source's
// samples under the crop, padding ring included.
TEST_F(CropTest, TilesCopyTheCropAndEqualOneTile)
{
    const StackSetup setup = cropSetup({300, 200}, {1, 0.2, 0.1, 150, 100});
    expectCropped(geometrytest::expectSeamless(setup, {64, 256}), QRect(60, 20, 150, 100));
}

// The default crop of a 3:2 source is the whole frame, not moved: the first row and column are
// the image's, and the ring beyond a source a whole number of tiles wide comes from the last
// tile's padding. A 4:3 source keeps its full width.
TEST_F(CropTest, DefaultCropsKeepTheFrame)
{
    expectCropped(GeometryStack(cropSetup({192, 128}, {}), 64).render(), QRect(0, 0, 192, 128));
    expectCropped(GeometryStack(cropSetup({400, 300}, {}), 64).render(), QRect(0, 17, 400, 267));
}

// A tile reaching past the crop holds zeros more than the padding beyond it.
TEST_F(CropTest, ZerosBeyondThePadding)
{
    GeometryStack stack(cropSetup({300, 200}, {1, 0.2, 0.1, 150, 100}), 64);
    ASSERT_EQ(stack.size(), QSize(150, 100));
    const AssetPtr<StackTile> corner = stack.tile(2, 1); // 128..191 x 64..127
    ASSERT_TRUE(corner && corner->image());
    const QRect c(60, 20, 150, 100);
    for (int k = 0; k < 3; ++k)
        for (int y = -4; y < 68; ++y)
            for (int x = -4; x < 68; ++x)
                ASSERT_EQ(rendertest::tileSample(*corner->image(), x, y, k), cropped(c, 128 + x, 64 + y, k))
                    << x << ", " << y;
}

// With the crop off, or in a stack that renders uncropped output, the image passes unchanged.
TEST_F(CropTest, OffKeepsSizeAndTransform)
{
    for (const bool stackCrops : {true, false}) {
        SCOPED_TRACE(stackCrops);
        StackSetup setup = cropSetup({300, 200}, {1, 0.2, 0.1, 150, 100}, !stackCrops);
        setup.crop = stackCrops;
        GeometryStack stack(setup, 64);
        EXPECT_EQ(stack.size(), QSize(300, 200));
        EXPECT_TRUE(stack.stack().transform(stack.lastStep()).isIdentity());
        EXPECT_FALSE(stack.stack().isRunStep(stack.lastStep()));
    }
}

// The version's crop rectangle is where the crop step of its cropped mip-0 stack cuts.
class VersionCropTest : public librarytest::VersionTest
{
protected:
    static void change(const AssetPtr<VersionAsset> &version, const filtertest::LayeredSettings::Setter &set)
    {
        librarytest::changeMainOptions(version, set);
    }
};

TEST_F(VersionCropTest, VersionCropRectAgrees)
{
    QTemporaryDir folder;
    const QString jpeg = folder.filePath(QStringLiteral("grey.jpg"));
    QImage grey(640, 480, QImage::Format_RGB32);
    grey.fill(Qt::gray);
    ASSERT_TRUE(grey.save(jpeg, "JPEG"));
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("crop.jpg"), jpeg);
    ASSERT_FALSE(version.isNull());
    const int step = VersionAsset::mainStep("Crop");
    ASSERT_NE(dynamic_cast<const CropFilter *>(Pipe::instance().filter(step)), nullptr);
    EXPECT_EQ(version->cropRect(), QRect(0, 0, 640, 480)) << "off";

    const struct {
        const char *name;
        CropOptions options;
        QRect expected;
    } cases[] = {
        {"4:3 default", {}, {0, 27, 640, 427}},
        {"pixels", {1, 0.25, 0.25, 200, 100}, {160, 120, 200, 100}},
        {"to the far edges", {1, 0.75, 0.5, 400, 300}, {240, 180, 400, 300}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        change(version, cropSetter(true, c.options));
        EXPECT_EQ(version->cropRect(), c.expected);
        ProcessingSettings *settings = version->processingSettingsAcquire();
        const AssetPtr<TileStack> stack = version->tileStack(0, true);
        ASSERT_FALSE(stack.isNull());
        EXPECT_EQ(CropFilter().cropRect(*settings, stack->pipeSettings(), stack->size(step - 1)).toRect(), c.expected);
        version->processingSettingsRelease(settings);
    }
}

} // namespace
