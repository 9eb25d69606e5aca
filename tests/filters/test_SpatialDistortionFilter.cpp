// The distortion step: when it runs, its coefficients, its sizes, and its pixels against NumPy
// written from its formulas and against ImageMagick's distortions.

#include "GeometryStackSupport.h"

#include "CorpusMosaic.h"
#include "LensDB.h"
#include "LensRecords.h"
#include "MessageCapture.h"
#include "SpatialDistortionFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace {

using geometrytest::GeometryStack;
using geometrytest::StackSetup;

class DistortionTest : public geometrytest::GeometryTest
{
};

// The options of one distortion: rotation in degrees, the lens terms with their switches, the CA
// shifts with theirs. A NaN leaves an option out.
struct Warp {
    double angle = NAN;
    double warpOn = NAN, a = NAN, b = NAN, c = NAN, resize = NAN;
    double caOn = NAN, red = NAN, blue = NAN;
};

filtertest::LayeredSettings::Setter warpSetter(const Warp &w)
{
    return [w](OptionList &options) {
        const std::pair<int, double> values[] = {{63, w.angle}, {107, w.warpOn}, {197, w.a},    {198, w.b}, {199, w.c},
                                                 {112, w.resize}, {200, w.caOn}, {201, w.red}, {202, w.blue}};
        for (const auto &[id, value] : values)
            if (!std::isnan(value)) {
                EXPECT_TRUE(options.setDouble(id, 0, value, false)) << id;
            }
    };
}

StackSetup warpSetup(QSize source, const Warp &warp, const char *camera = "GenericTiff")
{
    StackSetup setup;
    setup.source = source;
    setup.camera = camera;
    setup.steps = [] { return std::vector<PipeFilter *>{new SpatialDistortionFilter}; };
    setup.options = warpSetter(warp);
    return setup;
}

QString number(double value)
{
    return std::isnan(value) ? QStringLiteral("0") : QString::number(value, 'g', 17);
}

QString flag(double value)
{
    return !std::isnan(value) && value != 0 ? QStringLiteral("1") : QStringLiteral("0");
}

// NumPy's output for the warp over a source of the size, at our output size.
geometrytest::Planes reference(QSize source, const Warp &w, int fill, const geometrytest::Planes &ours)
{
    return geometrytest::referencePlanes({"distortion", QString::number(source.width()),
                                          QString::number(source.height()), number(w.angle), flag(w.warpOn),
                                          number(w.a), number(w.b), number(w.c), flag(w.resize), flag(w.caOn),
                                          number(w.red), number(w.blue), QString::number(fill),
                                          QString::number(ours.width), QString::number(ours.height), "4"},
                                         ours.width, ours.height, 4);
}

// Whether the lens or CA correction does something: switched on with terms that are not all 0.
TEST_F(DistortionTest, IsWarpOnTable)
{
    const struct {
        const char *name;
        Warp warp;
        bool warpOn;
        bool runs;
    } cases[] = {
        {"nothing", {}, false, false},
        {"rotation only", {.angle = 3}, false, true},
        {"lens on, terms 0", {.warpOn = 1, .a = 0, .b = 0, .c = 0}, false, false},
        {"lens on, terms absent", {.warpOn = 1}, false, false},
        {"lens on", {.warpOn = 1, .b = 0.02}, true, true},
        {"lens off", {.warpOn = 0, .a = 0.1}, false, false},
        {"CA on, shifts 0", {.caOn = 1, .red = 0, .blue = 0}, false, false},
        {"CA red", {.caOn = 1, .red = 10}, true, true},
        {"CA blue", {.caOn = 1, .blue = -4}, true, true},
        {"lens on with 0 terms, CA on", {.warpOn = 1, .caOn = 1, .red = 2}, true, true},
    };
    const SpatialDistortionFilter filter;
    const PipeSettings pipe(0, true, QSize(256, 256), 4, BaseAssetPtr(), MString(QStringLiteral("GenericTiff")), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const filtertest::LayeredSettings settings({warpSetter(c.warp)});
        const OptionList *options = settings.layer(0)->options();
        EXPECT_EQ(SpatialDistortionFilter::isWarpOn(options), c.warpOn);
        EXPECT_EQ(filter.needsToRun(*settings.settings, pipe), c.runs);
        EXPECT_EQ(filter.isLargeRadius(*settings.settings, pipe), c.warpOn);
    }
    for (const auto &call : {std::function<void()>([] { SpatialDistortionFilter::isWarpOn(nullptr); }),
                             std::function<void()>([] { SpatialDistortionFilter::rotateAngleRadians(nullptr); })}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const MError &error) {
            EXPECT_EQ(int(error.type()), 1002);
        }
    }
}

// The constant terms: 1 - (a + b + c), rescaled by the lens database's rule when option 112 is on,
// and the CA steps of 0.005 per unit on red and blue.
TEST_F(DistortionTest, Coefficients)
{
    const QSize source(3000, 2000);
    const auto coefficients = [&](const Warp &w) {
        const filtertest::LayeredSettings settings({warpSetter(w)});
        return SpatialDistortionFilter::coefficients(*settings.layer(0)->options(), source);
    };
    warpCoeff_tag k = coefficients({.warpOn = 1, .a = 0.01, .b = -0.04, .c = 0.02, .resize = 0});
    EXPECT_DOUBLE_EQ(k.dGreen, 1 - (0.01 - 0.04 + 0.02));
    EXPECT_EQ(k.dRed, k.dGreen);
    EXPECT_EQ(coefficients({.warpOn = 1, .a = 0.01, .b = -0.04, .c = 0.02}).dGreen, k.dGreen) << "112 absent";
    warpCoeff_tag resized;
    resized.a = 0.01;
    resized.b = -0.04;
    resized.c = 0.02;
    LensDB::calcResizeRadius(resized, 3000, 2000);
    k = coefficients({.warpOn = 1, .a = 0.01, .b = -0.04, .c = 0.02, .resize = 1});
    EXPECT_EQ(k.dBlue, resized.dBlue);
    EXPECT_NE(k.dBlue, 1 - (0.01 - 0.04 + 0.02));
    k = coefficients({.caOn = 1, .red = 10});
    EXPECT_DOUBLE_EQ(k.dRed, 1.05);
    EXPECT_EQ(k.dGreen, 1.0);
    EXPECT_EQ(k.dBlue, 1.0);
}

// 90 degrees swaps the sides; 45 degrees on a square of side S gives about S x sqrt(2) with the
// corners at the fill value: 3507 for a raw file, 32768 otherwise. Both equal NumPy within one
// level.
TEST_F(DistortionTest, RotationSizesFillAndNumPy)
{
    const struct {
        double angle;
        QSize source, size;
        const char *camera;
        int fill;
    } cases[] = {
        {90, {300, 200}, {200, 300}, "GenericTiff", 32768},
        {45, {200, 200}, {283, 283}, "", 3507},
        {45, {200, 200}, {283, 283}, "GenericJpeg", 32768},
        {-12.5, {300, 200}, {336, 260}, "GenericTiff", 32768},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " " << c.camera);
        const Warp warp{.angle = c.angle};
        GeometryStack stack(warpSetup(c.source, warp, c.camera), 64);
        ASSERT_EQ(stack.size(), c.size);
        const geometrytest::Planes ours = stack.render();
        if (c.angle == 90) { // a quarter turn clockwise moves whole pixels: column X shows row H - 1 - X
            for (int k = 0; k < 3; ++k)
                for (int y = 0; y < c.size.height(); ++y)
                    for (int x = 0; x < c.size.width(); ++x)
                        ASSERT_EQ(ours.at(x, y, k), geometrytest::ramp(y, c.source.height() - 1 - x, k)) << x << ", " << y;
        }
        if (c.angle == 45)
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(ours.at(0, 0, k), c.fill);
                EXPECT_EQ(ours.at(c.size.width() - 1, c.size.height() - 1, k), c.fill);
            }
        int largest = 0;
        EXPECT_EQ(geometrytest::countBeyond(ours, reference(c.source, warp, c.fill, ours), 1, largest), 0)
            << "largest difference " << largest;
    }
}

// Lens and CA passes equal NumPy within one level: barrel and pincushion terms with and without
// the resize rule, a rotation with them, and a source so small that its padding ring lies beyond
// twice the corner radius and gets the fill value.
TEST_F(DistortionTest, LensAndCaEqualNumPy)
{
    const struct {
        const char *name;
        QSize source;
        Warp warp;
    } cases[] = {
        {"barrel, resized", {300, 200}, {.warpOn = 1, .a = 0.01, .b = -0.05, .c = 0.02, .resize = 1}},
        {"pincushion", {300, 200}, {.warpOn = 1, .a = 0, .b = 0.04, .c = 0, .resize = 0}},
        {"CA both", {300, 200}, {.caOn = 1, .red = 6, .blue = -8}},
        {"everything turned", {260, 220}, {.angle = 7.5, .warpOn = 1, .a = -0.02, .b = 0.03, .c = 0, .resize = 1, .caOn = 1, .red = 4, .blue = 3}},
        {"beyond the limit", {6, 4}, {.warpOn = 1, .a = 0.001, .resize = 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const geometrytest::Planes ours = GeometryStack(warpSetup(c.source, c.warp), 64).render();
        int largest = 0;
        EXPECT_EQ(geometrytest::countBeyond(ours, reference(c.source, c.warp, 32768, ours), 1, largest), 0)
            << "largest difference " << largest;
    }
    // The limit: the outermost ring of the tiny source is filled.
    const geometrytest::Planes tiny = GeometryStack(warpSetup({6, 4}, cases[4].warp), 64).render();
    EXPECT_EQ(tiny.at(-4, -4, 1), 32768);
}

// CA red 10 alone: red takes the source at 1.05 times its distance from the centre; green and blue
// are exact copies inside the image (the ring beyond it has no source and is filled).
TEST_F(DistortionTest, RedShiftLeavesGreenAndBlueExact)
{
    const Warp warp{.caOn = 1, .red = 10};
    const geometrytest::Planes ours = GeometryStack(warpSetup({300, 200}, warp), 64).render();
    for (int k = 1; k < 3; ++k)
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                ASSERT_EQ(ours.at(x, y, k), geometrytest::ramp(x, y, k)) << x << ", " << y << " plane " << k;
    // Red at (250, 100), 100.5 and 0.5 pixels from the centre (149.5, 99.5), reads the source at
    // (255.025, 100.025): 29535 + 0.025 x 37 + 0.025 x 101 on the ramp.
    EXPECT_EQ(geometrytest::ramp(255, 100, 0), 29535);
    EXPECT_EQ(ours.at(250, 100, 0), 29538);
    int largest = 0;
    EXPECT_EQ(geometrytest::countBeyond(ours, reference({300, 200}, warp, 32768, ours), 1, largest), 0);
}

// Tiles of 256 and 512 pixels give one whole-image tile's samples bit for bit.
TEST_F(DistortionTest, TilesEqualOneTile)
{
    geometrytest::expectSeamless(warpSetup({700, 520}, {.angle = -4, .warpOn = 1, .a = 0.01, .b = -0.05, .c = 0.02,
                                                      .resize = 1, .caOn = 1, .red = 5, .blue = -5}),
                                 {256, 512});
    geometrytest::expectSeamless(warpSetup({700, 520}, {.angle = 30}), {256, 512});
}

// A warp that folds the image reads source tiles that the walk of the tile's border does not
// find: the run adds each as a late prerequisite, requeues, and completes with the samples one
// whole-image tile gives.
TEST_F(DistortionTest, StrongWarpAddsLatePrerequisites)
{
    // The fold's circle crosses the x axis inside a tile whose border reaches it only at angles
    // whose sources lie left of column 448; the tile's own row reaches past it.
    const QSize strongSource(580, 208);
    const Warp strongWarp{.warpOn = 1, .a = -2, .b = 0, .c = 0, .resize = 0};
    const StackSetup setup = warpSetup(strongSource, strongWarp);
    const geometrytest::Planes whole = GeometryStack(setup, 1024).render();
    lumoratest::MessageCapture messages;
    const geometrytest::Planes tiled = GeometryStack(setup, 64).render();
    EXPECT_EQ(geometrytest::firstDifference(tiled, whole), "");
    EXPECT_TRUE(messages.contains(QStringLiteral("Extreme Warping!")));
    int largest = 0;
    EXPECT_EQ(geometrytest::countBeyond(tiled, reference(strongSource, strongWarp, 32768, tiled), 1, largest), 0);
}

// --- against ImageMagick ----------------------------------------------------------------------

// A smooth image, so that the half-pixel difference between ImageMagick's pixel centres and ours
// costs little.
quint16 smoothSource(int x, int y, int c)
{
    return quint16(32768 + 12000 * std::sin(x / 13.0 + c) * std::cos(y / 17.0 - c));
}

// ImageMagick's distortion of the smooth source: point filter, bilinear interpolation, the fill
// colour beyond the source.
corpusmosaic::Pnm magickDistort(QSize source, const QStringList &distortion)
{
    QByteArray ppm = "P6\n" + QByteArray::number(source.width()) + " " + QByteArray::number(source.height()) + "\n65535\n";
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const quint16 v = smoothSource(x, y, c);
                ppm.append(char(v >> 8)).append(char(v & 0xff));
            }
    const QStringList common = {"ppm:-", "-filter", "point", "-interpolate", "bilinear", "-virtual-pixel",
                                "background", "-background", "#800080008000"};
    return corpusmosaic::parsePnm(
        lumoratest::runTool(QStringLiteral("convert"), common + distortion + QStringList{"-depth", "16", "ppm:-"}, ppm));
}

// The PSNR of our output against ImageMagick's of the same size over the samples that read the
// source at least two pixels inside its edges (beyond them ours takes the edge's own samples and
// ImageMagick the fill colour). where maps an output position to its source position.
double psnrAgainst(const geometrytest::Planes &ours, const corpusmosaic::Pnm &theirs, QSize source,
                   const std::function<QPointF(int, int)> &where)
{
    double squares = 0;
    long count = 0;
    for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x) {
            const QPointF p = where(x, y);
            if (p.x() < 2 || p.y() < 2 || p.x() > source.width() - 3 || p.y() > source.height() - 3)
                continue;
            for (int c = 0; c < 3; ++c) {
                const double d = double(ours.at(x, y, c)) - theirs.samples[(std::size_t(y) * theirs.width + x) * 3 + c];
                squares += d * d;
                ++count;
            }
        }
    EXPECT_GT(count, ours.width * ours.height);
    return squares == 0 ? 200 : 10 * std::log10(65535.0 * 65535.0 / (squares / double(count)));
}

// ImageMagick's barrel distortion (r_src = r (a r^3 + b r^2 + c r + d), r over half the shorter
// side) is ours with d given. Its rotation is asked to turn about the source's centre and put it
// where ours lands, in a viewport of our size, so that the two sample the same positions.
TEST_F(DistortionTest, AgainstImageMagick)
{
    if (!lumoratest::haveTool(QStringLiteral("convert")))
        GTEST_SKIP() << "ImageMagick's convert not found";
    const QSize source(320, 240);
    const auto rotation = [&](double degrees) {
        const double w = source.width(), h = source.height(), alpha = degrees * M_PI / 180;
        const double diagonal = std::hypot(w, h), theta = std::atan2(h, w);
        const double width = diagonal * std::max(std::cos(theta - alpha), std::cos(-theta - alpha));
        const double height = diagonal * std::max(std::abs(std::sin(theta - alpha)), std::abs(std::sin(-theta - alpha)));
        // ImageMagick's pixel centres lie at +0.5: the source's middle is (w / 2, h / 2), and ours
        // lands at output position ((w - 1) / 2 + (width - w) / 2) + 0.5.
        return QStringList{"-define", QStringLiteral("distort:viewport=%1x%2+0+0").arg(std::lround(width)).arg(std::lround(height)),
                           "-distort", "SRT",
                           QStringLiteral("%1,%2 1 %3 %4,%5").arg(w / 2).arg(h / 2).arg(degrees)
                               .arg(width / 2, 0, 'g', 17).arg(height / 2, 0, 'g', 17)};
    };
    const struct {
        const char *name;
        Warp warp;
        QStringList distortion;
        double least; // dB
    } cases[] = {
        {"barrel", {.warpOn = 1, .a = 0.02, .b = -0.06, .c = 0.01, .resize = 0}, {"-distort", "Barrel", "0.02 -0.06 0.01 1.03"}, 90},
        {"pincushion", {.warpOn = 1, .a = 0, .b = 0.05, .c = 0, .resize = 0}, {"-distort", "Barrel", "0 0.05 0 0.95"}, 90},
        {"rotation 90", {.angle = 90}, rotation(90), 90},
        {"rotation 10", {.angle = 10}, rotation(10), 80},
        {"rotation -33", {.angle = -33}, rotation(-33), 80},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StackSetup setup = warpSetup(source, c.warp);
        setup.sample = smoothSource;
        GeometryStack stack(setup, 256);
        const geometrytest::Planes ours = stack.render();
        const corpusmosaic::Pnm theirs = magickDistort(source, c.distortion);
        ASSERT_EQ(QSize(theirs.width, theirs.height), stack.size());
        // Where a sample reads: the offset from the middle of the pixel positions, scaled by the
        // polynomial and turned back.
        const auto term = [](double value) { return std::isnan(value) ? 0.0 : value; };
        const double alpha = term(c.warp.angle) * M_PI / 180;
        const double a = term(c.warp.a), b = term(c.warp.b), k = term(c.warp.c), d = 1 - (a + b + k);
        const QPointF middle((source.width() - 1) / 2.0, (source.height() - 1) / 2.0);
        const QPointF out((ours.width - 1) / 2.0, (ours.height - 1) / 2.0);
        const auto where = [&](int x, int y) {
            const double u = x - out.x(), v = y - out.y();
            const double r = 2 * std::hypot(u, v) / std::min(source.width(), source.height());
            const double scale = ((a * r + b) * r + k) * r + d;
            return middle + scale * QPointF(u * std::cos(alpha) + v * std::sin(alpha), -u * std::sin(alpha) + v * std::cos(alpha));
        };
        const double psnr = psnrAgainst(ours, theirs, source, where);
        std::cout << c.name << ": PSNR " << psnr << " dB against ImageMagick\n";
        RecordProperty(c.name, std::to_string(psnr));
        EXPECT_GE(psnr, c.least);
    }
}

} // namespace
