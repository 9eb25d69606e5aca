#include "TonnixMatrixKernels.h"

#include "ColourTestSupport.h"
#include "MImage.h"
#include "MImageKernels.h"
#include "TonnixConversion.h"

#include <QImage>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs the scalar twins of the planar kernels while it lives.
class ScalarTwins
{
public:
    ScalarTwins() : m_saved(CTonnixConversion::s_nSIMDVersion) { CTonnixConversion::s_nSIMDVersion = 0; }
    ~ScalarTwins() { CTonnixConversion::s_nSIMDVersion = m_saved; }

private:
    int m_saved;
};

// Runs the function once with each form of the planar kernels: the AVX2 twins (where the
// processor has AVX2), the SSE forms and the scalar ones.
void withBothForms(const std::function<void(const char *)> &run)
{
    if (Tonnix::hasAvx2())
        run("AVX2");
    Tonnix::setAvx2Allowed(false);
    run("SSE");
    {
        ScalarTwins scalar;
        run("scalar");
    }
    Tonnix::setAvx2Allowed(true);
}

FMatrixType matrixOf(std::initializer_list<float> nine)
{
    FMatrixType m{};
    auto it = nine.begin();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = *it++;
    return m;
}

const FMatrixType kIdentity = matrixOf({1, 0, 0, 0, 1, 0, 0, 0, 1});

using colourtest::randomPicture;
using colourtest::sample;

// The seven members through the wrappers that reach them.
using PlanarMember = std::function<void(MImage *, const FMatrixType &, const uint16_t *, const uint16_t *, int, int, int, int)>;
struct NamedMember
{
    const char *name;
    PlanarMember run;
};

std::vector<NamedMember> planarMembers()
{
    using C = CTonnixConversion;
    return {
        {"(0,0)", [](MImage *i, const FMatrixType &m, const uint16_t *, const uint16_t *, int a, int b, int w, int h) { C::matrixLinearRgbToRgb_P16(i, m, nullptr, a, b, w, h); }},
        {"(0,1)", [](MImage *i, const FMatrixType &m, const uint16_t *, const uint16_t *o, int a, int b, int w, int h) { C::matrixLinearRgbToRgb_P16(i, m, o, a, b, w, h); }},
        {"(0,3)", [](MImage *i, const FMatrixType &m, const uint16_t *, const uint16_t *o, int a, int b, int w, int h) { C::matrixLinearRgbToRgbGamma3_P16(i, m, o, a, b, w, h); }},
        {"(1,1)", C::matrixRgbToRgb_P16},
        {"(3,1)", C::matrixRgbGamma3ToRgb_P16},
        {"(1,3)", C::matrixRgbToRgbGamma3_P16},
        {"(3,3)", C::matrixRgbGamma3ToRgbGamma3_P16},
    };
}

// The two forms give the same bits, over every sample of the buffer, for random images, tables
// and matrices with results beyond both ends, on pads, odd widths and partial regions.
TEST(TonnixMatrixKernelsTest, SseAndScalarGiveTheSameBits)
{
    const struct
    {
        int width, height, pad, nWidth, nHeight;
    } geometries[] = {
        {37, 11, 0, 0, 0}, {64, 8, 4, 0, 0}, {29, 13, 3, 17, 5}, {5, 6, 2, 5, 3}, {1, 1, 0, 0, 0}, {30, 4, 1, -3, -1},
    };
    const int maxima[][2] = {{65535, 65535}, {16383, 65535}, {4095, 60000}, {0, -5}};
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> coefficient(-0.6f, 1.6f);
    std::vector<uint16_t> tables(3 * 65536);
    for (uint16_t &t : tables)
        t = uint16_t(generator());
    std::vector<uint16_t> outTables(3 * 65536);
    for (uint16_t &t : outTables)
        t = uint16_t(generator());

    uint32_t seed = 1;
    for (const NamedMember &member : planarMembers()) {
        for (const auto &g : geometries) {
            for (const auto &m : maxima) {
                SCOPED_TRACE(testing::Message() << member.name << " " << g.width << "x" << g.height << " pad " << g.pad
                                                << " region " << g.nWidth << "x" << g.nHeight << " max " << m[0] << "/" << m[1]);
                FMatrixType matrix{};
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c)
                        matrix.m[r][c] = c < 3 ? coefficient(generator) : 0.0f;
                MImage vector(1, g.width, g.height, 4, 2, true, g.pad);
                MImage scalar(1, g.width, g.height, 4, 2, true, g.pad);
                colourtest::fillRandom(vector, ++seed);
                std::memcpy(scalar.data8(), vector.data8(), size_t(vector.totalBytes()));

                member.run(&vector, matrix, tables.data(), outTables.data(), m[0], m[1], g.nWidth, g.nHeight);
                {
                    ScalarTwins twins;
                    member.run(&scalar, matrix, tables.data(), outTables.data(), m[0], m[1], g.nWidth, g.nHeight);
                }
                ASSERT_EQ(std::memcmp(vector.data8(), scalar.data8(), size_t(vector.totalBytes())), 0);
            }
        }
    }
}

TEST(TonnixMatrixKernelsTest, CodesOfThePlanarKernels)
{
    const struct
    {
        const char *name;
        FMatrixType matrix;
        int nMaxIn, nMaxOut;
        uint16_t in, out;
    } cases[] = {
        {"identity keeps every code", kIdentity, 65535, 65535, 12345, 12345},
        {"identity keeps the top", kIdentity, 65535, 65535, 65535, 65535},
        {"14-bit scaling, exactly halfway, to even", kIdentity, 16383, 65535, 2726, 10904},
        {"14-bit white", kIdentity, 16383, 65535, 16383, 65535},
        {"above the 14-bit white", kIdentity, 16383, 65535, 20000, 65535},
        {"half, to even", matrixOf({0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f}), 65535, 65535, 65535, 32768},
        {"below 0", matrixOf({-1, 0, 0, 0, -1, 0, 0, 0, -1}), 65535, 65535, 40000, 0},
        {"above 1", matrixOf({3, 0, 0, 0, 3, 0, 0, 0, 3}), 65535, 65535, 40000, 65535},
        {"above 1 with a smaller range", matrixOf({3, 0, 0, 0, 3, 0, 0, 0, 3}), 65535, 1000, 40000, 1000},
        {"ranges of 0 or less act as 65535", kIdentity, 0, -1, 4242, 4242},
    };
    withBothForms([&](const char *form) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << form << ": " << c.name);
            MImage image(1, 8, 1, 3, 2, true, 0);
            image.clear(c.in, c.in, c.in);
            CTonnixConversion::matrixLinearRgbToRgb_P16(&image, c.matrix, nullptr, c.nMaxIn, c.nMaxOut, 0, 0);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(sample(image, k, 3, 0), c.out) << k;
        }
    });
}

// One table serves all planes; of three, plane k reads table k (65536 entries further on).
TEST(TonnixMatrixKernelsTest, TableKinds)
{
    std::vector<uint16_t> inputs(3 * 65536), outputs(3 * 65536);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 65536; ++i) {
            inputs[size_t(k * 65536 + i)] = uint16_t(10000 * (k + 1)); // decodes anything to a constant
            outputs[size_t(k * 65536 + i)] = uint16_t(i ^ (k + 1));
        }
    const struct
    {
        const char *name;
        std::function<void(MImage *)> run;
        uint16_t expected[3];
    } cases[] = {
        {"one in, one out", [&](MImage *i) { CTonnixConversion::matrixRgbToRgb_P16(i, kIdentity, inputs.data(), outputs.data(), 65535, 65535, 0, 0); },
         {10000 ^ 1, 10000 ^ 1, 10000 ^ 1}},
        {"three in, one out", [&](MImage *i) { CTonnixConversion::matrixRgbGamma3ToRgb_P16(i, kIdentity, inputs.data(), outputs.data(), 65535, 65535, 0, 0); },
         {10000 ^ 1, 20000 ^ 1, 30000 ^ 1}},
        {"one in, three out", [&](MImage *i) { CTonnixConversion::matrixRgbToRgbGamma3_P16(i, kIdentity, inputs.data(), outputs.data(), 65535, 65535, 0, 0); },
         {10000 ^ 1, 10000 ^ 2, 10000 ^ 3}},
        {"three in, three out", [&](MImage *i) { CTonnixConversion::matrixRgbGamma3ToRgbGamma3_P16(i, kIdentity, inputs.data(), outputs.data(), 65535, 65535, 0, 0); },
         {10000 ^ 1, 20000 ^ 2, 30000 ^ 3}},
        {"none in, three out", [&](MImage *i) { CTonnixConversion::matrixLinearRgbToRgbGamma3_P16(i, kIdentity, outputs.data(), 65535, 65535, 0, 0); },
         {500 ^ 1, 500 ^ 2, 500 ^ 3}},
    };
    withBothForms([&](const char *form) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << form << ": " << c.name);
            MImage image(1, 11, 3, 4, 2, true, 1);
            image.clear(500, 500, 500);
            for (int y = 0; y < image.paddedHeight(); ++y)
                for (int x = 0; x < image.paddedWidth(); ++x)
                    sample(image, 3, x, y) = 777;
            c.run(&image);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(sample(image, k, 5, 2), c.expected[k]) << k;
            EXPECT_EQ(sample(image, 3, 5, 2), 777); // further planes are left alone
        }
    });
}

// A positive width converts the left pad, the width and as many columns again, in whole blocks
// of eight; rows likewise, without the rounding.
TEST(TonnixMatrixKernelsTest, PartialRegions)
{
    withBothForms([&](const char *form) {
        SCOPED_TRACE(form);
        MImage image(1, 20, 10, 3, 2, true, 2);
        image.clear(30000, 30000, 30000);
        CTonnixConversion::matrixLinearRgbToRgb_P16(&image, matrixOf({0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f}), nullptr, 65535, 65535, 5, 3);
        for (int y = 0; y < image.paddedHeight(); ++y)
            for (int x = 0; x < image.paddedWidth(); ++x) {
                const bool converted = x < 16 && y < 3 + 2 * 2;
                ASSERT_EQ(sample(image, 1, x, y), converted ? 15000 : 30000) << x << "," << y;
            }
    });
}

// An 8-bit source converted in one pass gives the bits of widening it (c as 257 c) and
// converting that with the planar kernel of the same tables, in every form, over every sample of
// the padded buffer, for random tables, matrices with results beyond both ends and odd widths;
// further target planes are left alone. A linear destination's table that gives every code back
// is left out by the (1, 0) and (3, 0) members with the same bits.
TEST(TonnixMatrixKernelsTest, EightBitSourcesInOnePass)
{
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> coefficient(-0.6f, 1.6f);
    std::vector<uint16_t> inTables(3 * 65536), outTables(3 * 65536), identity(65536);
    for (uint16_t &t : inTables)
        t = uint16_t(generator());
    for (uint16_t &t : outTables)
        t = uint16_t(generator());
    for (int i = 0; i < 65536; ++i)
        identity[size_t(i)] = uint16_t(i);
    using Planar = void (*)(MImage *, const FMatrixType &, const uint16_t *, const uint16_t *, int, int, int, int);
    using Linear = void (*)(const uint16_t *, float (&)[3][256]);
    using OnePass = void (*)(const MImage *, MImage *, const FMatrixType &, const float (&)[3][256], const uint16_t *, int, int,
                             int);
    const struct
    {
        const char *name;
        Linear linear;
        OnePass onePass;
        Planar planar;
        const uint16_t *out;
    } members[] = {
        {"(0,0)", Tonnix::linearOf8BitCodes<0>, Tonnix::matrixRgb8ToRgbPlanar16<0>, Tonnix::matrixRgbToRgbPlanar16<0, 0>, nullptr},
        {"(0,1)", Tonnix::linearOf8BitCodes<0>, Tonnix::matrixRgb8ToRgbPlanar16<1>, Tonnix::matrixRgbToRgbPlanar16<0, 1>, outTables.data()},
        {"(1,1)", Tonnix::linearOf8BitCodes<1>, Tonnix::matrixRgb8ToRgbPlanar16<1>, Tonnix::matrixRgbToRgbPlanar16<1, 1>, outTables.data()},
        {"(3,1)", Tonnix::linearOf8BitCodes<3>, Tonnix::matrixRgb8ToRgbPlanar16<1>, Tonnix::matrixRgbToRgbPlanar16<3, 1>, outTables.data()},
        {"(1,3)", Tonnix::linearOf8BitCodes<1>, Tonnix::matrixRgb8ToRgbPlanar16<3>, Tonnix::matrixRgbToRgbPlanar16<1, 3>, outTables.data()},
        {"(3,3)", Tonnix::linearOf8BitCodes<3>, Tonnix::matrixRgb8ToRgbPlanar16<3>, Tonnix::matrixRgbToRgbPlanar16<3, 3>, outTables.data()},
        {"(1,0)", Tonnix::linearOf8BitCodes<1>, Tonnix::matrixRgb8ToRgbPlanar16<0>, Tonnix::matrixRgbToRgbPlanar16<1, 1>, identity.data()},
        {"(3,0)", Tonnix::linearOf8BitCodes<3>, Tonnix::matrixRgb8ToRgbPlanar16<0>, Tonnix::matrixRgbToRgbPlanar16<3, 1>, identity.data()},
    };
    const int geometries[][3] = {{37, 11, 0}, {64, 8, 4}, {29, 13, 3}, {1, 1, 0}};
    withBothForms([&](const char *form) {
        uint32_t seed = 1;
        for (const auto &member : members) {
            for (const auto &g : geometries) {
                SCOPED_TRACE(testing::Message() << form << " " << member.name << " " << g[0] << "x" << g[1] << " pad " << g[2]);
                FMatrixType matrix{};
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        matrix.m[r][c] = coefficient(generator);
                MImage eight(1, g[0], g[1], 3, 1, true, g[2]);
                std::mt19937 bytes(++seed);
                for (std::ptrdiff_t b = 0; b < eight.totalBytes(); ++b)
                    eight.data8()[b] = uint8_t(bytes());
                MImage widened(1, g[0], g[1], 3, 2, true, g[2]);
                ASSERT_TRUE(widened.copy(&eight));
                member.planar(&widened, matrix, inTables.data(), member.out, 65535, 65535, -1, -1);
                float linear[3][256];
                member.linear(inTables.data(), linear);
                MImage onePass(1, g[0], g[1], 4, 2, true, g[2]);
                onePass.clear(0, 0, 0);
                for (int y = 0; y < onePass.paddedHeight(); ++y)
                    for (int x = 0; x < onePass.paddedWidth(); ++x)
                        sample(onePass, 3, x, y) = 777;
                member.onePass(&eight, &onePass, matrix, linear, member.out == identity.data() ? nullptr : member.out, 65535, -1, -1);
                for (int y = 0; y < onePass.paddedHeight(); ++y)
                    for (int x = 0; x < onePass.paddedWidth(); ++x) {
                        for (int k = 0; k < 3; ++k)
                            ASSERT_EQ(sample(onePass, k, x, y), sample(widened, k, x, y)) << x << "," << y << " " << k;
                        ASSERT_EQ(sample(onePass, 3, x, y), 777);
                    }
                if (member.out == identity.data()) {
                    MImage left(1, g[0], g[1], 3, 2, true, g[2]);
                    ASSERT_TRUE(left.copy(&eight));
                    const bool three = std::string(member.name) == "(3,0)";
                    (three ? Tonnix::matrixRgbToRgbPlanar16<3, 0> : Tonnix::matrixRgbToRgbPlanar16<1, 0>)(
                        &left, matrix, inTables.data(), nullptr, 65535, 65535, -1, -1);
                    for (int y = 0; y < left.paddedHeight(); ++y)
                        for (int x = 0; x < left.paddedWidth(); ++x)
                            for (int k = 0; k < 3; ++k)
                                ASSERT_EQ(sample(left, k, x, y), sample(widened, k, x, y)) << x << "," << y << " " << k;
                }
            }
        }
    });
}

// sRGB's encoding of a linear value, from its formula in double precision.
double srgbEncoded(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// 16-bit linear samples into 8-bit sRGB codes in one pass, against the mathematics: each sample's
// matrix result in double precision, encoded by sRGB's formula and rounded to 8 bits. The kernel
// rounds the result once to a 16-bit index (half a linear code, plus single precision's error)
// and looks the index up in a table of its exact codes, here built from the formula too, so each
// code lies between the codes of the result less and more than that; nearly all are the exact
// one. Random matrices with results beyond both ends, random input tables, every padded sample of
// odd widths, the fourth plane untouched, every form with the same bits; and the codes are those
// of the 16-bit kernel through a 16-bit table of the same curve narrowed to its nearest 8-bit
// codes (65535 is 255 x 257, so a code rounded to 16 bits still rounds to the nearest 8-bit one).
TEST(TonnixMatrixKernelsTest, SixteenBitSamplesIntoEightBitCodes)
{
    std::vector<uint8_t> encode8(3 * 65536);
    std::vector<uint16_t> encode16(3 * 65536), inTables(3 * 65536);
    for (int i = 0; i < 65536; ++i) {
        const double exact = srgbEncoded(i / 65535.0);
        for (int k = 0; k < 3; ++k) {
            // Three curves: sRGB, and sRGB of the value scaled by 0.8 and 0.6, so that a kernel
            // that reads the wrong channel's table shows.
            const double e = k == 0 ? exact : srgbEncoded(i / 65535.0 * (1.0 - 0.2 * k));
            encode8[size_t(k * 65536 + i)] = uint8_t(std::lround(255.0 * e));
            encode16[size_t(k * 65536 + i)] = uint16_t(std::lround(65535.0 * e));
        }
    }
    std::mt19937 generator(23);
    for (uint16_t &t : inTables)
        t = uint16_t(generator());
    std::uniform_real_distribution<float> coefficient(-0.3f, 1.2f);
    using To8 = void (*)(const MImage *, MImage *, const FMatrixType &, const uint16_t *, const uint8_t *, int, int, int);
    using Planar = void (*)(MImage *, const FMatrixType &, const uint16_t *, const uint16_t *, int, int, int, int);
    const struct
    {
        const char *name;
        To8 to8;
        Planar planar;
        int in, out;
    } members[] = {
        {"(0,1)", Tonnix::matrixRgbPlanar16ToRgb8<0, 1>, Tonnix::matrixRgbToRgbPlanar16<0, 1>, 0, 1},
        {"(0,3)", Tonnix::matrixRgbPlanar16ToRgb8<0, 3>, Tonnix::matrixRgbToRgbPlanar16<0, 3>, 0, 3},
        {"(1,1)", Tonnix::matrixRgbPlanar16ToRgb8<1, 1>, Tonnix::matrixRgbToRgbPlanar16<1, 1>, 1, 1},
        {"(3,1)", Tonnix::matrixRgbPlanar16ToRgb8<3, 1>, Tonnix::matrixRgbToRgbPlanar16<3, 1>, 3, 1},
        {"(1,3)", Tonnix::matrixRgbPlanar16ToRgb8<1, 3>, Tonnix::matrixRgbToRgbPlanar16<1, 3>, 1, 3},
        {"(3,3)", Tonnix::matrixRgbPlanar16ToRgb8<3, 3>, Tonnix::matrixRgbToRgbPlanar16<3, 3>, 3, 3},
    };
    const int geometries[][3] = {{37, 11, 0}, {64, 8, 4}, {29, 13, 3}, {1, 1, 0}, {263, 5, 4}};
    std::map<std::string, std::vector<std::vector<uint8_t>>> codesOf;
    withBothForms([&](const char *form) {
        uint32_t seed = 1;
        for (const auto &member : members) {
            for (const auto &g : geometries) {
                SCOPED_TRACE(testing::Message() << form << " " << member.name << " " << g[0] << "x" << g[1] << " pad " << g[2]);
                FMatrixType matrix{};
                std::mt19937 matrices(seed * 7);
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        matrix.m[r][c] = coefficient(matrices);
                MImage source(1, g[0], g[1], 3, 2, true, g[2]);
                colourtest::fillRandom(source, ++seed);
                MImage target(1, g[0], g[1], 4, 1, true, g[2]);
                std::memset(target.data8(), 0x5a, size_t(target.totalBytes()));
                member.to8(&source, &target, matrix, inTables.data(), encode8.data(), 65535, -1, -1);

                MImage narrowed(1, g[0], g[1], 3, 2, true, g[2]);
                ASSERT_TRUE(narrowed.copy(&source));
                member.planar(&narrowed, matrix, inTables.data(), encode16.data(), 65535, 65535, -1, -1);

                std::vector<uint8_t> codes;
                size_t exact = 0, total = 0;
                for (int y = 0; y < target.paddedHeight(); ++y)
                    for (int x = 0; x < target.paddedWidth(); ++x) {
                        const auto at = [&](const MImage &image, int k) {
                            return image.data8()[std::ptrdiff_t(y) * image.rowBytes() + k * image.planeBytes() + x];
                        };
                        ASSERT_EQ(at(target, 3), 0x5a) << x << "," << y;
                        double linear[3];
                        for (int k = 0; k < 3; ++k) {
                            const uint16_t code = sample(source, k, x, y);
                            const uint16_t decoded = member.in == 0 ? code : inTables[size_t((member.in == 3 ? k : 0) * 65536 + code)];
                            linear[k] = decoded / 65535.0;
                        }
                        for (int i = 0; i < 3; ++i) {
                            const double o = double(matrix.m[i][0]) * linear[0] + double(matrix.m[i][1]) * linear[1]
                                             + double(matrix.m[i][2]) * linear[2];
                            const double scale = member.out == 3 ? 1.0 - 0.2 * i : 1.0;
                            const double slack = 0.5 / 65535.0 + 1e-6;
                            // The kernel limits the result to 0..1 before the table's curve.
                            const auto code = [&](double v) {
                                return std::lround(255.0 * srgbEncoded(std::clamp(v, 0.0, 1.0) * scale));
                            };
                            const long low = code(o - slack), high = code(o + slack);
                            const int got = at(target, i);
                            ASSERT_GE(got, low) << x << "," << y << " " << i << " result " << o;
                            ASSERT_LE(got, high) << x << "," << y << " " << i << " result " << o;
                            exact += got == code(o);
                            ++total;
                            ASSERT_EQ(got, mimagekernels::nearest8(sample(narrowed, i, x, y))) << x << "," << y << " " << i;
                            codes.push_back(uint8_t(got));
                        }
                    }
                EXPECT_GE(exact * 1000, total * 995);
                codesOf[form].push_back(codes);
            }
        }
    });
    for (const auto &[form, codes] : codesOf)
        EXPECT_TRUE(codes == codesOf["SSE"]) << form << " and SSE differ";
}

// A tile at the picture's right or bottom edge is converted in its active part alone: the
// one-pass kernels given an active width and height convert, in each plane, the columns from the
// left pad to the active width plus both pads rounded up to a whole block of eight and the rows to
// the active height plus both pads, as the whole image's conversion gives them, and set every
// other sample of planes 0 to 2 to 0 (the target starts with other bytes, a pooled block's); the
// fourth plane is left alone. An active size past the image, or of 0, converts all of it.
TEST(TonnixMatrixKernelsTest, OnePassKernelsConvertTheActiveRegion)
{
    std::vector<uint8_t> encode8(65536);
    for (int i = 0; i < 65536; ++i)
        encode8[size_t(i)] = uint8_t(std::lround(255.0 * srgbEncoded(i / 65535.0)));
    float linear[3][256];
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 256; ++c)
            linear[k][c] = float(c) / 255.0f;
    const FMatrixType matrix = matrixOf({0.8f, 0.15f, 0.05f, 0.1f, 0.85f, 0.05f, 0.02f, 0.08f, 0.9f});
    const struct
    {
        int width, height, pad;   // the image
        int active[2];            // the active size asked for
        int columns, rows;        // the padded columns and rows converted
    } cases[] = {
        {256, 256, 4, {100, 37}, 112, 45},  // 100 + 8 rounded up to 112; 37 + 8
        {256, 256, 4, {248, 256}, 256, 264}, // 248 + 8 is a whole block
        {29, 13, 3, {10, 7}, 16, 13},
        {29, 13, 3, {40, 20}, 40, 19},       // past the image: all of it (35 rounded up)
        {29, 13, 3, {0, 0}, 40, 19},
    };
    withBothForms([&](const char *form) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << form << " " << c.width << "x" << c.height << " pad " << c.pad << " active "
                                            << c.active[0] << "x" << c.active[1]);
            // 16-bit into 8-bit codes.
            MImage source(1, c.width, c.height, 3, 2, true, c.pad);
            colourtest::fillRandom(source, 5);
            MImage whole(1, c.width, c.height, 3, 1, true, c.pad), part(1, c.width, c.height, 4, 1, true, c.pad);
            Tonnix::matrixRgbPlanar16ToRgb8<0, 1>(&source, &whole, matrix, nullptr, encode8.data(), 65535, -1, -1);
            std::memset(part.data8(), 0x5a, size_t(part.totalBytes()));
            Tonnix::matrixRgbPlanar16ToRgb8<0, 1>(&source, &part, matrix, nullptr, encode8.data(), 65535, c.active[0],
                                                  c.active[1]);
            // 8-bit codes into 16-bit linear samples.
            MImage eight(1, c.width, c.height, 3, 1, true, c.pad);
            std::mt19937 bytes(9);
            for (std::ptrdiff_t b = 0; b < eight.totalBytes(); ++b)
                eight.data8()[b] = uint8_t(bytes());
            MImage wide(1, c.width, c.height, 3, 2, true, c.pad), widePart(1, c.width, c.height, 4, 2, true, c.pad);
            Tonnix::matrixRgb8ToRgbPlanar16<0>(&eight, &wide, matrix, linear, nullptr, 65535, -1, -1);
            widePart.clear(4242, 4242, 4242);
            for (int y = 0; y < widePart.paddedHeight(); ++y)
                for (int x = 0; x < widePart.paddedWidth(); ++x)
                    sample(widePart, 3, x, y) = 777;
            Tonnix::matrixRgb8ToRgbPlanar16<0>(&eight, &widePart, matrix, linear, nullptr, 65535, c.active[0], c.active[1]);
            for (int y = 0; y < part.paddedHeight(); ++y)
                for (int x = 0; x < part.paddedWidth(); ++x) {
                    const bool inside = x < c.columns && y < c.rows;
                    const auto at = [&](const MImage &image, int k) {
                        return image.data8()[std::ptrdiff_t(y) * image.rowBytes() + k * image.planeBytes() + x];
                    };
                    for (int k = 0; k < 3; ++k) {
                        ASSERT_EQ(at(part, k), inside ? at(whole, k) : 0) << x << "," << y << " " << k;
                        ASSERT_EQ(sample(widePart, k, x, y), inside ? sample(wide, k, x, y) : 0) << x << "," << y << " " << k;
                    }
                    ASSERT_EQ(at(part, 3), 0x5a) << x << "," << y;
                    ASSERT_EQ(sample(widePart, 3, x, y), 777) << x << "," << y;
                }
        }
    });
}

TEST(TonnixMatrixKernelsDeathTest, MissingArguments)
{
    MImage image(1, 8, 2, 3, 2, true, 0);
    QImage picture(4, 2, QImage::Format_ARGB32);
    const uint16_t table16[65536] = {};
    const uint8_t table8[3 * 256] = {};
    EXPECT_DEATH(CTonnixConversion::matrixRgbToRgb_P16(nullptr, kIdentity, table16, table16, 65535, 65535, 0, 0), "pImg should not be NULL");
    EXPECT_DEATH(CTonnixConversion::matrixRgbToRgb_P16(&image, kIdentity, nullptr, table16, 65535, 65535, 0, 0),
                 "pGammaIn must not be NULL if nNumGammaIn is non-zero");
    EXPECT_DEATH(CTonnixConversion::matrixLinearRgbToRgbGamma3_P16(&image, kIdentity, nullptr, 65535, 65535, 0, 0),
                 "pGammaOut must not be NULL if nNumGammaOut is non-zero");
    EXPECT_DEATH(CTonnixConversion::matrixRgbGamma3ToRgb_C8(&picture, kIdentity, nullptr, table8, 255, 255, 0, 0),
                 "pGammaIn must not be NULL if nNumGammaIn is non-zero");
    EXPECT_DEATH(CTonnixConversion::matrixRgbToRgbGamma3_C8(&picture, kIdentity, table8, nullptr, 255, 255, 0, 0),
                 "pGammaOut must not be NULL if nNumGammaOut is non-zero");
    EXPECT_DEATH(CTonnixConversion::matrixRgbToRgb_C8(nullptr, kIdentity, table8, table8, 255, 255, 0, 0), "pImg should not be NULL");
}

TEST(TonnixMatrixKernelsTest, CodesOfTheChunkyKernels)
{
    using C = CTonnixConversion;
    // Identity at 255 / 255 and a null output table: every byte stays, alpha included.
    QImage picture = randomPicture(13, 5, 1);
    const QImage original = picture;
    C::matrixLinearRgbToRgb_C8(&picture, kIdentity, nullptr, 255, 255, 0, 0);
    EXPECT_EQ(picture, original);
    C::matrixLinearRgbToRgb_C8(&picture, kIdentity, nullptr, 0, -3, 0, 0);
    EXPECT_EQ(picture, original);

    // A region of 4 x 2 pixels: red and blue swapped there, every alpha and the rest as it was.
    const FMatrixType swap = matrixOf({0, 0, 1, 0, 1, 0, 1, 0, 0});
    C::matrixLinearRgbToRgb_C8(&picture, swap, nullptr, 255, 255, 4, 2);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const uint8_t *now = picture.constScanLine(y) + 4 * x, *was = original.constScanLine(y) + 4 * x;
            const bool inside = x < 4 && y < 2;
            EXPECT_EQ(now[0], inside ? was[2] : was[0]);
            EXPECT_EQ(now[1], was[1]);
            EXPECT_EQ(now[2], inside ? was[0] : was[2]);
            EXPECT_EQ(now[3], was[3]);
        }

    // Results below 0 and above 1 read the output tables' first and last entries; three tables
    // lie 256 bytes apart, red first (byte 2 of a pixel).
    uint8_t tables[3 * 256];
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 256; ++i)
            tables[k * 256 + i] = uint8_t(i == 0 ? 10 + k : i == 255 ? 200 + k : 100);
    QImage clipped(3, 1, QImage::Format_ARGB32);
    clipped.fill(qRgba(100, 100, 100, 77));
    C::matrixLinearRgbToRgbGamma3_C8(&clipped, matrixOf({-1, 0, 0, 0, 3, 0, 0, 0, -2}), tables, 255, 255, 0, 0);
    const uint8_t *p = clipped.constScanLine(0);
    EXPECT_EQ(p[2], 10);  // red below 0
    EXPECT_EQ(p[1], 201); // green above 1
    EXPECT_EQ(p[0], 12);  // blue below 0
    EXPECT_EQ(p[3], 77);

    // Input codes above nMaxIn act as nMaxIn, that is as 1.0.
    QImage bright(1, 1, QImage::Format_ARGB32);
    bright.fill(qRgba(250, 100, 60, 9));
    C::matrixLinearRgbToRgb_C8(&bright, kIdentity, nullptr, 100, 255, 0, 0);
    EXPECT_EQ(bright.pixel(0, 0), qRgba(255, 255, 153, 9));
}

// --- against Little CMS on the same profiles ---

using colourtest::Profile;

Profile shipped(const char *name)
{
    return colourtest::openProfile(colourtest::shippedProfile(QLatin1String(name)));
}

// Parameters with every table of the profile.
STonnixParam fullParams(void *profile)
{
    STonnixParam p;
    EXPECT_TRUE(p.Init(profile));
    EXPECT_TRUE(p.InitInverseGamma(profile));
    EXPECT_TRUE(p.Init8bitGamma(profile));
    return p;
}

// Profiles into sRGB, as the own transform converts them: the source's inverse gamma tables,
// the matrix between the spaces, sRGB's gamma tables. Within 2 codes of Little CMS, beyond
// two steps of the sRGB encoding where it is steep (the linear codes between the tables).
TEST(TonnixMatrixKernelsTest, NearLittleCms)
{
    Profile srgb = shipped("srgb.icm");
    const STonnixParam destination = fullParams(srgb.get());
    ASSERT_EQ(destination.nGammaLuts, 1);

    // A profile whose channels differ, for the three-table members.
    cmsToneCurve *curves[3] = {cmsBuildGamma(nullptr, 1.8), cmsBuildGamma(nullptr, 2.2), cmsBuildGamma(nullptr, 2.6)};
    const cmsCIExyYTRIPLE primaries{{0.67, 0.33, 1}, {0.21, 0.71, 1}, {0.14, 0.08, 1}};
    Profile threeGammas(cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves));
    for (cmsToneCurve *c : curves)
        cmsFreeToneCurve(c);

    const struct
    {
        const char *name;
        Profile source;
    } sources[] = {{"Adobe.icm", shipped("Adobe.icm")},
                   {"Lumora Linear RGB.icc", shipped("Lumora Linear RGB.icc")},
                   {"three gammas", std::move(threeGammas)}};
    for (const auto &s : sources) {
        SCOPED_TRACE(s.name);
        const STonnixParam source = fullParams(s.source.get());
        FMatrixType matrix;
        CTonnixConversion::CreateRgbToRgbMatrix(matrix, &source, &destination);

        // 16-bit planar.
        MImage image(1, 97, 31, 3, 2, true, 0);
        colourtest::fillRandom(image, 21);
        std::vector<uint16_t> in, out(size_t(97 * 31 * 3));
        for (int y = 0; y < 31; ++y)
            for (int x = 0; x < 97; ++x)
                for (int k = 0; k < 3; ++k)
                    in.push_back(sample(image, k, x, y));
        if (source.nGammaLuts == 3)
            CTonnixConversion::matrixRgbGamma3ToRgb_P16(&image, matrix, source.pInvGammaLut, destination.pGammaLut, 65535, 65535, -1, -1);
        else
            CTonnixConversion::matrixRgbToRgb_P16(&image, matrix, source.pInvGammaLut, destination.pGammaLut, 65535, 65535, -1, -1);
        cmsHTRANSFORM t16 = cmsCreateTransform(s.source.get(), TYPE_RGB_16, srgb.get(), TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
        ASSERT_TRUE(t16);
        cmsDoTransform(t16, in.data(), out.data(), cmsUInt32Number(97 * 31));
        cmsDeleteTransform(t16);
        int within2 = 0;
        for (int y = 0; y < 31; ++y)
            for (int x = 0; x < 97; ++x)
                for (int k = 0; k < 3; ++k) {
                    const int ours = sample(image, k, x, y), theirs = out[size_t((y * 97 + x) * 3 + k)];
                    within2 += std::abs(ours - theirs) <= 2;
                    ASSERT_LE(std::abs(ours - theirs), 2 + 2 * colourtest::srgbStep(theirs, 65535)) << x << "," << y << " " << k;
                }
        EXPECT_GT(within2, 97 * 31 * 3 * 8 / 10);

        // 8-bit QImage pixels.
        QImage picture = randomPicture(64, 16, 5);
        QImage expected(64, 16, QImage::Format_ARGB32);
        cmsHTRANSFORM t8 = cmsCreateTransform(s.source.get(), TYPE_BGRA_8, srgb.get(), TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC,
                                              cmsFLAGS_NOOPTIMIZE | cmsFLAGS_COPY_ALPHA);
        ASSERT_TRUE(t8);
        for (int y = 0; y < 16; ++y)
            cmsDoTransform(t8, picture.constScanLine(y), expected.scanLine(y), 64);
        cmsDeleteTransform(t8);
        if (source.nGammaLuts == 3)
            CTonnixConversion::matrixRgbGamma3ToRgb_C8(&picture, matrix, source.p8bitInvGammaLut, destination.p8bitGammaLut, 255, 255, -1, -1);
        else
            CTonnixConversion::matrixRgbToRgb_C8(&picture, matrix, source.p8bitInvGammaLut, destination.p8bitGammaLut, 255, 255, -1, -1);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x)
                for (int b = 0; b < 4; ++b) {
                    const int ours = picture.constScanLine(y)[4 * x + b], theirs = expected.constScanLine(y)[4 * x + b];
                    const int tolerance = b == 3 ? 0 : 2 + 2 * colourtest::srgbStep(theirs, 255);
                    ASSERT_LE(std::abs(ours - theirs), tolerance) << x << "," << y << " byte " << b;
                }
    }
}

} // namespace
