// The post image step: its sizes, transform and kernel, scale 1 passing the tile through,
// resampling against a NumPy model of its formulas and against ImageMagick, late prerequisites,
// the colour conversion against transicc, and the unsharp mask across tile seams against NumPy.

#include "ColourStepTestSupport.h"
#include "CorpusMosaic.h"
#include "MImageKernels.h"
#include "PostStackTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>

namespace {

using namespace posttest;

PostImageExtraPipeSettings *postSettings(double scale, QRect crop = QRect())
{
    auto *settings = new PostImageExtraPipeSettings;
    settings->setScale(scale);
    settings->setCropRect(crop);
    return settings;
}

std::unique_ptr<PipeSettings> pipeWith(ExtraPipeSettings *extra)
{
    static const BaseAssetPtr s_noVersion;
    return std::make_unique<PipeSettings>(0, false, QSize(64, 64), 4, s_noVersion, MString(), extra);
}

// Texture for the models: a hash of the position, pads included.
quint16 texture(int x, int y, int c)
{
    unsigned h = unsigned(x + 1000) * 2654435761u ^ unsigned(y + 1000) * 40503u ^ unsigned(c) * 97u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return quint16(h & 0xffff);
}

// A smooth image, for comparisons with a resampler of another sampling convention.
quint16 smooth(int x, int y, int c)
{
    return quint16(32768 + 20000 * std::sin(x / 19.0 + c) * std::cos(y / 23.0 - c));
}

class PostImageTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        pipetest::ensureWorkers();
    }
    pipetest::ScopedTileSize m_smallTiles{64, 64, 4};
};

TEST(PostImageFilter, SizesTransformAndWhenItRuns)
{
    const PostImageFilter step;
    const ProcessingSettings settings(nullptr);
    struct Case {
        double scale;
        QRect crop;
        QSize input, output;
    };
    const Case cases[] = {
        {0.5, QRect(), QSize(1001, 1001), QSize(501, 501)},
        {0.3333, QRect(), QSize(1000, 10), QSize(333, 3)},
        {2.0, QRect(10, 20, 300, 100), QSize(1000, 600), QSize(600, 200)},
        {1.0, QRect(0, 0, 50, 40), QSize(1000, 600), QSize(50, 40)},
        {0.0, QRect(), QSize(1000, 600), QSize(0, 0)},
        {-1.0, QRect(), QSize(1000, 600), QSize(0, 0)},
        {65.536, QRect(), QSize(1000, 600), QSize(0, 0)},
        {1e12, QRect(), QSize(1000, 600), QSize(0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.input.width());
        const auto pipe = pipeWith(postSettings(c.scale, c.crop));
        EXPECT_TRUE(step.needsToRun(settings, *pipe));
        EXPECT_EQ(step.size(settings, *pipe, c.input), c.output);
        QTransform want;
        if (!c.crop.isNull())
            want.translate(c.crop.left(), c.crop.top());
        want.scale(c.scale, c.scale);
        EXPECT_EQ(step.transform(settings, *pipe, c.input), want);
    }
    EXPECT_FALSE(step.needsToRun(settings, *pipeWith(nullptr)));
    EXPECT_FALSE(step.needsToRun(settings, *pipeWith(new SimpleJpegExtraPipeSettings)));
}

// cubic with a = -1, and the enlarging weights at f = 0.5.
TEST(PostImageFilter, Kernel)
{
    const std::pair<float, float> values[] = {{0, 1},     {1, 0},      {2, 0},      {-1, 0},  {0.5f, 0.625f},
                                              {1.5f, -0.125f}, {-0.5f, 0.625f}, {2.5f, 0}, {0.25f, 0.890625f}};
    for (const auto &[x, want] : values)
        EXPECT_FLOAT_EQ(PostImageFilter::cubic(x), want) << x;
    const float f = 0.5f;
    EXPECT_FLOAT_EQ(PostImageFilter::cubic(1 + f), -0.125f);
    EXPECT_FLOAT_EQ(PostImageFilter::cubic(f), 0.625f);
    EXPECT_FLOAT_EQ(PostImageFilter::cubic(1 - f), 0.625f);
    EXPECT_FLOAT_EQ(PostImageFilter::cubic(2 - f), -0.125f);
}

// Scale 1 without a crop offset names no prerequisites and leaves the tile's image as it is; a
// crop at (0, 0) does the same at the crop's size. Only the colour conversion could change it.
TEST_F(PostImageTest, ScaleOneWithoutOffsetPassesTheTileThrough)
{
    for (const QRect crop : {QRect(), QRect(0, 0, 100, 70)}) {
        SCOPED_TRACE(crop.width());
        PostStack post(QSize(150, 130), texture, postSettings(1.0, crop));
        EXPECT_EQ(post.stack->size(), crop.isNull() ? QSize(150, 130) : crop.size());
        AssetPtr<StackTile> tile = post.stack->tileAt(1, 1, -1);
        EXPECT_TRUE(post.post->prerequisites(ProcessingSettings(nullptr), post.stack->pipeSettings(), *tile.get()).isEmpty());
        ASSERT_EQ(rendertest::requestTile(tile), 0);
        const MImage &image = *tile->image();
        for (int c = 0; c < 3; ++c)
            for (int y = -4; y < 68; ++y)
                for (int x = -4; x < 68; ++x)
                    ASSERT_EQ(rendertest::tileSample(image, x, y, c), texture(64 + x, 64 + y, c)) << x << "," << y;

        // Run directly, the step keeps the image object and its samples.
        MImage *before = tile->image();
        const auto copy = filtertest::copyOf(*before);
        EXPECT_EQ(filtertest::runOnWorker([&] {
                      post.post->run(ProcessingSettings(nullptr), post.stack->pipeSettings(), *tile.get());
                  }),
                  0);
        EXPECT_EQ(tile->image(), before);
        EXPECT_TRUE(std::equal(copy->data16(), copy->data16() + copy->totalBytes() / 2, before->data16()));
    }
}

// Enlarging by 2 lands every even output position exactly on a source sample.
TEST_F(PostImageTest, IntegralPositionsReproduceTheSource)
{
    PostStack post(QSize(100, 70), texture, postSettings(2.0));
    const Planes out = post.render();
    ASSERT_EQ(out.width, 200);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ(out.at(2 * x, 2 * y, c), texture(x, y, c)) << x << "," << y << "," << c;
}

// Tiled resampling equals the NumPy model of the formulas on the whole image, with and without a
// crop, enlarging and reducing.
TEST_F(PostImageTest, ResamplingEqualsTheModel)
{
    struct Case {
        double scale;
        QRect crop;
    };
    const QSize source(150, 110);
    for (const Case &c : {Case{2.0, QRect()}, Case{2.0, QRect(37, 21, 70, 50)}, Case{0.5, QRect()},
                          Case{0.5, QRect(13, 9, 120, 90)}, Case{0.25, QRect(3, 5, 140, 100)}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " crop " << c.crop.x());
        PostStack post(source, texture, postSettings(c.scale, c.crop));
        const Planes got = post.render();
        const QPoint offset = c.crop.isNull() ? QPoint() : c.crop.topLeft();
        const Planes want = numpyModel(QStringLiteral("resample %1 %2 %3 %4 %5 %6 %7")
                                           .arg(source.width())
                                           .arg(source.height())
                                           .arg(c.scale)
                                           .arg(offset.x())
                                           .arg(offset.y())
                                           .arg(got.width)
                                           .arg(got.height),
                                       planesOf(source.width(), source.height(), 0, texture), got.width, got.height);
        if (want.samples.empty())
            GTEST_SKIP() << "/usr/bin/python3 with NumPy not installed";
        EXPECT_LE(largestDifference(got, want), 1);
    }
}

// Writes three planes as a 16-bit binary PPM.
QByteArray ppmOf(const Planes &planes)
{
    QByteArray bytes = QStringLiteral("P6\n%1 %2\n65535\n").arg(planes.width).arg(planes.height).toLatin1();
    for (int y = 0; y < planes.height; ++y)
        for (int x = 0; x < planes.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const quint16 v = planes.at(x, y, c);
                bytes.append(char(v >> 8)).append(char(v & 0xff));
            }
    return bytes;
}

// The planes of a 16-bit binary PPM; empty when it is not one.
Planes planesOfPpm(const QByteArray &ppm)
{
    const corpusmosaic::Pnm pnm = corpusmosaic::parsePnm(ppm);
    if (pnm.channels != 3)
        return Planes();
    Planes planes{pnm.width, pnm.height, {}};
    planes.samples.resize(pnm.samples.size());
    for (int y = 0; y < planes.height; ++y)
        for (int x = 0; x < planes.width; ++x)
            for (int c = 0; c < 3; ++c)
                planes.at(x, y, c) = pnm.samples[(std::size_t(y) * planes.width + x) * 3 + c];
    return planes;
}

// ImageMagick's cubic with b = 0, c = 1 is the same kernel; it samples at pixel centres, so the
// images agree closely (not exactly) on a smooth image.
TEST_F(PostImageTest, ResamplingMatchesImageMagick)
{
    if (!lumoratest::haveTool(QStringLiteral("convert")))
        GTEST_SKIP() << "ImageMagick's convert not installed";
    const QSize source(160, 120);
    const Planes input = planesOf(source.width(), source.height(), 0, smooth);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString in = dir.filePath(QStringLiteral("in.ppm"));
    lumoratest::writeBytes(in, ppmOf(input));
    for (const double scale : {2.0, 0.5}) {
        SCOPED_TRACE(scale);
        PostStack post(source, smooth, postSettings(scale));
        const Planes got = post.render();
        const QString out = dir.filePath(QStringLiteral("out.ppm"));
        lumoratest::runTool(QStringLiteral("convert"),
                            {in, QStringLiteral("-filter"), QStringLiteral("Cubic"), QStringLiteral("-define"),
                             QStringLiteral("filter:b=0"), QStringLiteral("-define"), QStringLiteral("filter:c=1"),
                             QStringLiteral("-resize"), QStringLiteral("%1%").arg(scale * 100), out});
        const Planes want = planesOfPpm(rendertest::readFile(out));
        ASSERT_EQ(want.width, got.width);
        ASSERT_EQ(want.height, got.height);
        double squares = 0;
        for (std::size_t i = 0; i < got.samples.size(); ++i) {
            const double d = double(got.samples[i]) - double(want.samples[i]);
            squares += d * d;
        }
        const double psnr = 10 * std::log10(65535.0 * 65535.0 / (squares / double(got.samples.size())));
        RecordProperty("psnr", QByteArray::number(psnr).toStdString());
        EXPECT_GT(psnr, 40.0);
    }
}

// A source tile the step needs and did not name is added to the tile's prerequisites, and the run
// goes back into the queue without keeping anything.
TEST_F(PostImageTest, AMissingSourceTileRequeuesAsALatePrerequisite)
{
    PostStack post(QSize(150, 110), texture, postSettings(2.0));
    AssetPtr<StackTile> tile = post.stack->tileAt(1, 1, -1);
    const ProcessingSettings settings(nullptr);
    QList<BaseAssetPtr> &prerequisites = tile->prerequisites();
    prerequisites = post.post->prerequisites(settings, post.stack->pipeSettings(), *tile.get());
    ASSERT_GT(prerequisites.size(), 1);
    for (const BaseAssetPtr &asset : prerequisites)
        ASSERT_EQ(rendertest::requestTile(AssetPtr<StackTile>(asset)), 0);
    const int named = int(prerequisites.size());
    prerequisites.removeLast();
    int action = -1;
    EXPECT_EQ(filtertest::runOnWorker([&] {
                  try {
                      post.post->run(settings, post.stack->pipeSettings(), *tile.get());
                  } catch (const TMReturnStatus &status) {
                      action = status.action();
                      EXPECT_EQ(status.waitList(), nullptr);
                  }
              }),
              0);
    EXPECT_EQ(action, TmTask::Requeue);
    EXPECT_EQ(prerequisites.size(), named);
    tile->clearPrereqs();
}

// A tile image of another format is replaced, never reused; at scale 1 the new image then takes
// the source's pixels through a late prerequisite.
TEST_F(PostImageTest, AnImageOfAnotherFormatIsReplaced)
{
    PostStack post(QSize(150, 110), texture, postSettings(1.0));
    AssetPtr<StackTile> tile = post.stack->tileAt(1, 0, -1);
    auto *eight = new MImage(1, 64, 64, 3, 1, true, 4);
    eight->clear(7, 7, 7);
    tile->setImage(eight, true);
    const ProcessingSettings settings(nullptr);
    int action = -1;
    const auto runStep = [&] {
        try {
            post.post->run(settings, post.stack->pipeSettings(), *tile.get());
        } catch (const TMReturnStatus &status) {
            action = status.action();
        }
    };
    EXPECT_EQ(filtertest::runOnWorker(runStep), 0);
    EXPECT_EQ(action, TmTask::Requeue);
    ASSERT_NE(tile->image(), eight);
    EXPECT_EQ(tile->image()->bytesPerChannel(), 2);
    // Each pass names the next source tile it lacks: the tile's own place and its neighbours.
    for (int pass = 0; pass < 9 && action == TmTask::Requeue; ++pass) {
        ASSERT_EQ(tile->prerequisites().size(), pass + 1);
        ASSERT_EQ(rendertest::requestTile(AssetPtr<StackTile>(tile->prerequisites().last())), 0);
        action = -1;
        EXPECT_EQ(filtertest::runOnWorker(runStep), 0);
    }
    EXPECT_EQ(action, -1);
    for (int c = 0; c < 3; ++c)
        for (int y = -4; y < 68; ++y)
            for (int x = -4; x < 68; ++x)
                ASSERT_EQ(rendertest::tileSample(*tile->image(), x, y, c), texture(64 + x, y, c)) << x << "," << y;
    tile->clearPrereqs();
}

// The conversion runs only between two different, non-empty profiles, and then equals transicc.
class PostColourTest : public filtertest::LabFilterTest
{
};

TEST_F(PostColourTest, ConvertsOnlyBetweenTwoDifferentProfiles)
{
    pipetest::ensureWorkers();
    pipetest::ScopedTileSize tiles(64, 64, 4);
    const MString working(QStringLiteral("Lumora Linear RGB.icc"));
    const MString output = ICCManager::workingSpace(0);
    ASSERT_TRUE(QFile::exists(profilePath(output.qstring())));
    struct Case {
        MString from, to;
        bool converts;
    };
    for (const Case &c : {Case{working, output, true}, Case{working, working, false}, Case{MString(), output, false},
                          Case{working, MString(), false}}) {
        SCOPED_TRACE(testing::Message() << c.from.qstring().toStdString() << " -> " << c.to.qstring().toStdString());
        auto *settings = postSettings(1.0);
        settings->setWProfile(c.from);
        settings->setProfile(c.to);
        PostStack post(QSize(100, 80), texture, settings);
        AssetPtr<StackTile> tile = post.stack->tileAt(0, 0, -1);
        ASSERT_EQ(rendertest::requestTile(tile), 0);
        std::vector<std::array<double, 3>> input;
        for (int x = 0; x < 20; ++x)
            input.push_back({texture(x, 3, 0) * 255.0 / 65535.0, texture(x, 3, 1) * 255.0 / 65535.0,
                             texture(x, 3, 2) * 255.0 / 65535.0});
        const auto want = filtertest::transicc(profilePath(working.qstring()), profilePath(output.qstring()), input);
        ASSERT_EQ(want.size(), input.size());
        for (int x = 0; x < 20; ++x)
            for (int k = 0; k < 3; ++k) {
                const int got = rendertest::tileSample(*tile->image(), x, 3, k);
                if (c.converts) {
                    EXPECT_NEAR(got, std::clamp(want[std::size_t(x)][std::size_t(k)] * 65535.0 / 255.0, 0.0, 65535.0), 1.0)
                        << x << ", " << k;
                } else {
                    EXPECT_EQ(got, texture(x, 3, k)) << x << ", " << k;
                }
            }
    }
}

// An 8-bit output's tiles are converted straight into 8-bit codes: transicc's result within a
// level, and the nearest 8-bit codes of the 16-bit conversion (65535 is 255 x 257, so one rounding
// to 16 bits and one to 8 give the codes of one rounding to 8), over the picture's part of the
// tile and its pads; a tile at the picture's edge has the rest, past the columns rounded up to a
// block of eight, set to 0. With sharpening the tile stays 16-bit, as it does without a
// conversion.
TEST_F(PostColourTest, AnEightBitOutputConvertsStraightIntoEightBits)
{
    pipetest::ensureWorkers();
    pipetest::ScopedTileSize tiles(64, 64, 4);
    const MString working(QStringLiteral("Lumora Linear RGB.icc"));
    const MString output(QStringLiteral("srgb.icm"));
    ASSERT_TRUE(QFile::exists(profilePath(output.qstring())));
    const auto settingsFor = [&](bool eightBit, const MString &to) {
        auto *settings = postSettings(1.0);
        settings->setWProfile(working);
        settings->setProfile(to);
        settings->setEightBitOutput(eightBit);
        return settings;
    };
    PostStack narrow(QSize(100, 80), texture, settingsFor(true, output));
    PostStack wide(QSize(100, 80), texture, settingsFor(false, output));
    std::vector<std::array<double, 3>> input;
    for (int x = 0; x < 20; ++x)
        input.push_back({texture(64 + x, 3, 0) * 255.0 / 65535.0, texture(64 + x, 3, 1) * 255.0 / 65535.0,
                         texture(64 + x, 3, 2) * 255.0 / 65535.0});
    const auto want = filtertest::transicc(profilePath(working.qstring()), profilePath(output.qstring()), input);
    ASSERT_EQ(want.size(), input.size());
    // A tile at the image's edge too, whose pads repeat the source's.
    for (const QPoint place : {QPoint(1, 0), QPoint(1, 1)}) {
        AssetPtr<StackTile> eight = narrow.stack->tileAt(place.x(), place.y(), -1);
        AssetPtr<StackTile> sixteen = wide.stack->tileAt(place.x(), place.y(), -1);
        ASSERT_EQ(rendertest::requestTile(eight), 0);
        ASSERT_EQ(rendertest::requestTile(sixteen), 0);
        const MImage &image = *eight->image();
        ASSERT_EQ(image.bytesPerChannel(), 1);
        ASSERT_TRUE(image.planer());
        ASSERT_EQ(image.pad(), 4);
        ASSERT_EQ(sixteen->image()->bytesPerChannel(), 2);
        // The picture's part of the tile: 36 x 64 at (1, 0), 36 x 16 at (1, 1).
        const int activeWidth = std::min(64, 100 - 64 * place.x()), activeHeight = std::min(64, 80 - 64 * place.y());
        const int convertedColumns = (activeWidth + 8 + 7) / 8 * 8;
        for (int k = 0; k < 3; ++k)
            for (int y = -4; y < 68; ++y)
                for (int x = -4; x < 68; ++x) {
                    const int got = rendertest::tileSample(image, x, y, k);
                    if (x < activeWidth + 4 && y < activeHeight + 4) {
                        ASSERT_EQ(got, mimagekernels::nearest8(quint16(rendertest::tileSample(*sixteen->image(), x, y, k))))
                            << x << "," << y << " " << k;
                    } else if (x + 4 >= convertedColumns || y >= activeHeight + 4) {
                        ASSERT_EQ(got, 0) << x << "," << y << " " << k;
                    }
                }
        if (place.y() != 0)
            continue;
        for (int x = 0; x < 20; ++x) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(rendertest::tileSample(image, x, 3, k), want[std::size_t(x)][std::size_t(k)], 1.0)
                    << x << ", " << k;
            }
        }
    }

    auto *sharpening = settingsFor(true, output);
    sharpening->setEnabled(true);
    sharpening->setRadius(1.0);
    PostStack sharpened(QSize(100, 80), texture, sharpening);
    PostStack unconverted(QSize(100, 80), texture, settingsFor(true, working));
    for (PostStack *post : {&sharpened, &unconverted}) {
        AssetPtr<StackTile> tile = post->stack->tileAt(0, 0, -1);
        ASSERT_EQ(rendertest::requestTile(tile), 0);
        EXPECT_EQ(tile->image()->bytesPerChannel(), 2);
    }
}

// The unsharp mask over tiles of 64 with a reach of 6 beyond the pad of 4 equals the NumPy model
// on the whole image: with the threshold off, and with the ramp between 64t and 128t.
TEST_F(PostImageTest, SharpeningAcrossTileSeamsEqualsTheModel)
{
    // Gentle texture on a slope, so that differences fall below, inside and above the ramp.
    const SampleFunction image = [](int x, int y, int c) {
        return quint16(20000 + 60 * x + 30 * y + (texture(x, y, c) % 700));
    };
    const QSize source(150, 110);
    struct Case {
        double radius;
        int threshold, amount;
    };
    for (const Case &c : {Case{3.0, 0, 150}, Case{3.0, 2, 150}, Case{1.0, 1, 80}}) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " threshold " << c.threshold);
        auto *settings = postSettings(1.0);
        settings->setEnabled(true);
        settings->setRadius(c.radius);
        settings->setThreshold(c.threshold);
        settings->setAmount(c.amount);
        PostStack post(source, image, settings);
        const Planes got = post.render();
        const Planes want = numpyModel(QStringLiteral("sharpen %1 %2 4 %3 %4 %5")
                                           .arg(source.width())
                                           .arg(source.height())
                                           .arg(c.radius)
                                           .arg(c.threshold)
                                           .arg(c.amount),
                                       planesOf(source.width(), source.height(), 4, image), source.width(),
                                       source.height());
        if (want.samples.empty())
            GTEST_SKIP() << "/usr/bin/python3 with NumPy not installed";
        EXPECT_LE(largestDifference(got, want), 1);
    }
}

// Below 64t a difference is left alone: a flat image with a faint spike keeps its samples, a
// strong spike is sharpened.
TEST(PostImageFilter, ThresholdLeavesSmallDifferences)
{
    for (const int spike : {40, 4000}) {
        SCOPED_TRACE(spike);
        MImage image(1, 16, 16, 3, 2, true, 4);
        image.clear(10000, 10000, 10000);
        for (int c = 0; c < 3; ++c)
            filtertest::at(image, 12, 12, c) = quint16(10000 + spike);
        PostImageFilter::sharpen(image, 16, 16, 1.0, 1, 100);
        const int centre = filtertest::at(image, 12, 12, 0);
        if (spike < 64) {
            EXPECT_EQ(centre, 10000 + spike);
        } else {
            EXPECT_GT(centre, 10000 + spike);
        }
    }
}

} // namespace
