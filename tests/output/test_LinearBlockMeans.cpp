// The means of blocks of 8-bit samples in linear light, against the curves' own formulas (IEC
// 61966-2-1, the power curves' exponents, CIE L*) computed here in double precision; the code
// means of a profile whose curves cannot be read, against integer rounding.

#include "LinearBlockMeans.h"

#include "ColourTestSupport.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

double srgbDecode(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double srgbEncode(double v)
{
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// CIE L* over 0..1: the lightness a hundredth, and back.
double lstarDecode(double v)
{
    const double l = v * 100.0;
    return l > 8.0 ? std::pow((l + 16.0) / 116.0, 3.0) : l * 27.0 / 24389.0;
}

double lstarEncode(double y)
{
    return (y > 216.0 / 24389.0 ? 116.0 * std::cbrt(y) - 16.0 : y * 24389.0 / 27.0) / 100.0;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray profileBytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    QByteArray bytes;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

// A block of 2^shift x 2^shift RGB pixels: each channel's codes spread about a base.
struct Block {
    int shift;
    std::vector<unsigned char> pixels;
};

std::vector<Block> randomBlocks(std::mt19937 &random)
{
    std::vector<Block> blocks;
    for (int shift = 1; shift <= 4; ++shift)
        for (int n = 0; n < 3000; ++n) {
            const int side = 1 << shift;
            Block block{shift, std::vector<unsigned char>(std::size_t(side * side * 3))};
            // Dark blocks a third of the time, where the curves differ most from straight lines.
            const int top = n % 3 == 0 ? 24 : 255;
            int base[3], spread[3];
            for (int c = 0; c < 3; ++c) {
                base[c] = int(random() % unsigned(top + 1));
                spread[c] = int(random() % 60u);
            }
            for (std::size_t i = 0; i < block.pixels.size(); ++i) {
                const int c = int(i % 3);
                const int offset = spread[c] ? int(random() % unsigned(2 * spread[c] + 1)) - spread[c] : 0;
                block.pixels[i] = static_cast<unsigned char>(std::clamp(base[c] + offset, 0, 255));
            }
            blocks.push_back(std::move(block));
        }
    return blocks;
}

// The three codes the means give for the block, its lines added one by one as a line of one
// block each.
std::array<int, 3> meansOf(const LinearBlockMeans &means, const Block &block)
{
    const int side = 1 << block.shift;
    std::uint32_t sums[3] = {};
    for (int y = 0; y < side; ++y)
        means.addLine(block.pixels.data() + std::size_t(y * side * 3), sums, 1, block.shift);
    return {means.code(0, sums[0], 2 * block.shift), means.code(1, sums[1], 2 * block.shift),
            means.code(2, sums[2], 2 * block.shift)};
}

} // namespace

// Every flat block gives its code back; a block of codes gives the code nearest to its linear
// mean encoded, by the curve's formula: exactly, except near a half-way point (within a hundredth
// of a code, three for a tabulated curve), and within one code there. sRGB's formula stands for an untagged picture and for srgb.icm's 1024-entry table.
TEST(LinearBlockMeansTest, BlocksAverageInLinearLight)
{
    struct Case {
        const char *profile; // a shipped profile, or none
        std::function<double(double)> decode, encode;
        // How near a half-way point, in codes, the code may go either way: a 1024-entry table of
        // 16-bit values lies up to 0.02 of a code from its formula in the shadows.
        double margin;
    };
    const double adobe = 563.0 / 256.0; // the curve's u8.8 exponent
    const Case cases[] = {
        {nullptr, srgbDecode, srgbEncode, 0.01},
        {"srgb.icm", srgbDecode, srgbEncode, 0.03},
        {"Adobe.icm", [=](double v) { return std::pow(v, adobe); }, [=](double v) { return std::pow(v, 1.0 / adobe); }, 0.01},
        {"Lumora Linear RGB.icc", [](double v) { return v; }, [](double v) { return v; }, 0.01},
        {"LStar-RGB.icc", lstarDecode, lstarEncode, 0.03},
    };
    std::mt19937 random(199);
    const std::vector<Block> blocks = randomBlocks(random);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile ? c.profile : "no profile");
        const QByteArray icc = c.profile ? fileBytes(colourtest::shippedProfile(QString::fromLatin1(c.profile))) : QByteArray();
        if (c.profile) {
            ASSERT_FALSE(icc.isEmpty()) << "missing shipped profile";
        }
        LinearBlockMeans means;
        ASSERT_TRUE(means.init(icc));
        EXPECT_TRUE(means.isLinear());
        for (int shift = 1; shift <= 4; ++shift)
            for (int k = 0; k < 256; ++k) {
                const Block flat{shift, std::vector<unsigned char>(std::size_t(3 << (2 * shift)), static_cast<unsigned char>(k))};
                const std::array<int, 3> got = meansOf(means, flat);
                ASSERT_EQ(got, (std::array<int, 3>{k, k, k})) << "flat block of code " << k << ", shift " << shift;
            }
        int exact = 0, near = 0;
        for (const Block &block : blocks) {
            const std::array<int, 3> got = meansOf(means, block);
            for (int ch = 0; ch < 3; ++ch) {
                double sum = 0;
                int count = 0;
                for (std::size_t i = std::size_t(ch); i < block.pixels.size(); i += 3, ++count)
                    sum += c.decode(block.pixels[i] / 255.0);
                const double encoded = c.encode(sum / count) * 255.0;
                const int expected = int(std::floor(encoded + 0.5));
                ASSERT_LE(std::abs(got[std::size_t(ch)] - expected), 1) << "encoded mean " << encoded;
                if (std::abs(encoded - std::floor(encoded) - 0.5) > c.margin) {
                    ASSERT_EQ(got[std::size_t(ch)], expected) << "encoded mean " << encoded << ", shift " << block.shift;
                    ++exact;
                } else {
                    ++near;
                }
            }
        }
        // The margin leaves most codes to be checked exactly (ties of the linear curve among them).
        EXPECT_GT(exact, 3 * near);
    }
}

// Every mean on the linear scale, from black to white, gets the code nearest to it encoded by
// the curve's formula: the codes are looked for from a bucket of means, and a bucket's first code
// and the steps past it must hold for the shadows' steep rise (Adobe RGB's power curve, six codes
// in the lowest 1/4096 of linear light), a linear curve's codes lying evenly, and white. Means
// within a hundredth of a code of a half-way point (three for a tabulated curve) may go either
// way, by one code; the codes' own means, before init, against integer rounding of every mean.
// A line of sums encoded at once gives every mean the same code as the search for it alone.
TEST(LinearBlockMeansTest, EveryMeanGetsItsNearestCode)
{
    struct Case {
        const char *profile;
        std::function<double(double)> encode;
        double margin;
    };
    const double adobe = 563.0 / 256.0;
    const Case cases[] = {
        {nullptr, srgbEncode, 0.01},
        {"Adobe.icm", [=](double v) { return std::pow(v, 1.0 / adobe); }, 0.01},
        {"Lumora Linear RGB.icc", [](double v) { return v; }, 0.01},
        {"LStar-RGB.icc", lstarEncode, 0.03},
    };
    constexpr std::uint32_t kOne = LinearBlockMeans::kOne;
    // Every mean of the lowest 2^20 (the shadows, where the codes crowd), then every 61st, and the
    // last few up to white.
    std::vector<std::uint32_t> means;
    for (std::uint32_t m = 0; m < (1u << 20); ++m)
        means.push_back(m);
    for (std::uint32_t m = 1u << 20; m < kOne; m += 61)
        means.push_back(m);
    for (std::uint32_t m = kOne - 70; m <= kOne; ++m)
        means.push_back(m);
    // A line of every mean, each in all three channels' sums, encoded at once (eight columns at
    // a time where the processor has the vector form): every mean gets the code the search for
    // that one mean gives, which is held to the formula below, and the sums are cleared.
    const auto lineGivesEachCode = [&means](const LinearBlockMeans &lm) {
        std::vector<std::uint32_t> sums;
        for (const std::uint32_t m : means)
            sums.insert(sums.end(), {m, m, m});
        std::vector<unsigned char> codes(sums.size(), 0);
        lm.encodeLine(sums.data(), codes.data(), int(means.size()), 0);
        for (std::size_t k = 0; k < means.size(); ++k)
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(int(codes[3 * k + std::size_t(ch)]), int(lm.code(ch, means[k], 0)))
                    << "mean " << means[k] << ", channel " << ch << ", column " << k;
        EXPECT_TRUE(std::all_of(sums.begin(), sums.end(), [](std::uint32_t sum) { return sum == 0; }));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile ? c.profile : "no profile");
        const QByteArray icc = c.profile ? fileBytes(colourtest::shippedProfile(QString::fromLatin1(c.profile))) : QByteArray();
        LinearBlockMeans lm;
        ASSERT_TRUE(lm.init(icc));
        lineGivesEachCode(lm);
        for (const std::uint32_t m : means) {
            const double encoded = c.encode(double(m) / double(kOne)) * 255.0;
            const int expected = int(std::floor(encoded + 0.5));
            for (int ch = 0; ch < 3; ++ch) {
                const int got = lm.code(ch, m, 0);
                if (std::abs(encoded - std::floor(encoded) - 0.5) > c.margin)
                    ASSERT_EQ(got, expected) << "mean " << m << ", encoded " << encoded << ", channel " << ch;
                else
                    ASSERT_LE(std::abs(got - expected), 1) << "mean " << m << ", encoded " << encoded;
            }
        }
    }
    // The codes' means: a mean in units of 1/65536 of a code, rounded half up.
    const LinearBlockMeans codes;
    lineGivesEachCode(codes);
    for (const std::uint32_t m : means) {
        const int expected = std::min(255, int((m + 32768) >> 16));
        ASSERT_EQ(codes.code(1, m, 0), expected) << "mean " << m;
    }
}

// A line of many blocks side by side, added line by line and encoded at once, gives each block
// the codes it gives alone (the case above holds those to the curves' formulas), and leaves the
// sums cleared for the next line of blocks: the blocks' columns must not run into one another.
// The shared means of a profile's bytes are one object per profile, each reading its own curves:
// Adobe RGB's and sRGB's differ in the shadows, so means shared across profiles show.
TEST(LinearBlockMeansTest, LinesOfBlocksAndSharedMeans)
{
    const QByteArray adobe = fileBytes(colourtest::shippedProfile(QStringLiteral("Adobe.icm")));
    const QByteArray srgb = fileBytes(colourtest::shippedProfile(QStringLiteral("srgb.icm")));
    ASSERT_FALSE(adobe.isEmpty());
    ASSERT_FALSE(srgb.isEmpty());
    const std::shared_ptr<const LinearBlockMeans> sharedAdobe = LinearBlockMeans::forProfile(adobe);
    const std::shared_ptr<const LinearBlockMeans> sharedSrgb = LinearBlockMeans::forProfile(srgb);
    const std::shared_ptr<const LinearBlockMeans> none = LinearBlockMeans::forProfile(QByteArray(600, 'x'));
    ASSERT_TRUE(sharedAdobe && sharedSrgb && none);
    EXPECT_EQ(sharedAdobe, LinearBlockMeans::forProfile(adobe));
    EXPECT_NE(sharedAdobe, sharedSrgb);
    EXPECT_TRUE(sharedAdobe->isLinear());
    EXPECT_TRUE(sharedSrgb->isLinear());
    EXPECT_FALSE(none->isLinear());
    // Black and code 40 side by side: their linear mean encodes to 29.19 through Adobe RGB's
    // curve, to 26.45 through sRGB's, and the codes' own mean is 20.
    {
        const unsigned char pixels[] = {0, 0, 0, 40, 40, 40};
        const auto meanOfPair = [&](const LinearBlockMeans &means) {
            std::uint32_t sums[3] = {};
            means.addLine(pixels, sums, 1, 1);
            return int(means.code(0, sums[0], 1));
        };
        EXPECT_EQ(meanOfPair(*sharedAdobe), 29);
        EXPECT_EQ(meanOfPair(*sharedSrgb), 26);
        EXPECT_EQ(meanOfPair(*none), 20);
    }

    std::mt19937 random(1066);
    const std::vector<Block> blocks = randomBlocks(random);
    LinearBlockMeans own;
    ASSERT_TRUE(own.init(adobe));
    const LinearBlockMeans *const all[] = {sharedAdobe.get(), sharedSrgb.get(), none.get(), &own};
    for (const LinearBlockMeans *means : all) {
        for (int shift = 1; shift <= 4; ++shift) {
            std::vector<const Block *> line;
            for (const Block &block : blocks)
                if (block.shift == shift && line.size() < 37)
                    line.push_back(&block);
            const int columns = int(line.size());
            const int side = 1 << shift;
            std::vector<std::uint32_t> sums(std::size_t(columns) * 3, 0);
            std::vector<unsigned char> codes(std::size_t(columns) * 3, 0);
            for (int round = 0; round < 2; ++round) {
                for (int y = 0; y < side; ++y) {
                    std::vector<unsigned char> row;
                    for (const Block *block : line)
                        row.insert(row.end(), block->pixels.begin() + std::ptrdiff_t(y * side * 3),
                                   block->pixels.begin() + std::ptrdiff_t((y + 1) * side * 3));
                    means->addLine(row.data(), sums.data(), columns, shift);
                }
                means->encodeLine(sums.data(), codes.data(), columns, 2 * shift);
                ASSERT_TRUE(std::all_of(sums.begin(), sums.end(), [](std::uint32_t sum) { return sum == 0; }));
                for (int x = 0; x < columns; ++x) {
                    const std::array<int, 3> alone = meansOf(*means, *line[std::size_t(x)]);
                    const std::array<int, 3> got{codes[std::size_t(3 * x)], codes[std::size_t(3 * x + 1)],
                                                 codes[std::size_t(3 * x + 2)]};
                    ASSERT_EQ(got, alone) << "block " << x << " of a line, shift " << shift << ", round " << round;
                }
            }
        }
    }
}

// The codes' own mean, rounded half up as before, where the curves cannot be read: before init,
// and after init fails for a Lab profile, bytes that are no profile, an RGB profile without tone
// curves (A-to-B tables) and one whose curve falls; a failed init keeps the code means.
TEST(LinearBlockMeansTest, CodeMeansWithoutReadableCurves)
{
    cmsToneCurve *falling = [] {
        cmsUInt16Number values[16];
        for (int i = 0; i < 16; ++i)
            values[i] = cmsUInt16Number(i < 8 ? i * 8000 : (15 - i) * 8000);
        return cmsBuildTabulatedToneCurve16(nullptr, 16, values);
    }();
    cmsToneCurve *curves[3] = {falling, falling, falling};
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    const QByteArray fallingProfile = profileBytes(cmsCreateRGBProfile(&d65, &primaries, curves));
    cmsFreeToneCurve(falling);
    ASSERT_FALSE(fallingProfile.isEmpty());
    // sRGB as an A-to-B table only: an RGB profile with no tone-curve tags.
    const QByteArray lutProfile = [] {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE link = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_RGB_16, link, TYPE_Lab_16, INTENT_PERCEPTUAL, 0);
        cmsHPROFILE lut = cmsTransform2DeviceLink(transform, 4.3, 0);
        cmsDeleteTransform(transform);
        cmsCloseProfile(srgb);
        cmsCloseProfile(link);
        return profileBytes(lut);
    }();
    ASSERT_FALSE(lutProfile.isEmpty());

    struct Case {
        const char *name;
        QByteArray icc;
        bool init;
    };
    const Case cases[] = {
        {"no init", QByteArray(), false},
        {"Lab profile", profileBytes(cmsCreateLab4Profile(nullptr)), true},
        {"not a profile", QByteArray(600, 'x'), true},
        {"A-to-B tables only", lutProfile, true},
        {"falling curve", fallingProfile, true},
    };
    std::mt19937 random(3439);
    const std::vector<Block> blocks = randomBlocks(random);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LinearBlockMeans means;
        if (c.init) {
            EXPECT_FALSE(means.init(c.icc));
        }
        EXPECT_FALSE(means.isLinear());
        for (const Block &block : blocks) {
            const std::array<int, 3> got = meansOf(means, block);
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0, count = 0;
                for (std::size_t i = std::size_t(ch); i < block.pixels.size(); i += 3, ++count)
                    sum += block.pixels[i];
                ASSERT_EQ(got[std::size_t(ch)], (2 * sum + count) / (2 * count)) << "sum " << sum << " of " << count;
            }
        }
    }
}

// A tone curve tabulated in 16 bits holds 0 for its first few entries (a power curve's shadows
// round to nothing), so black and the point half-way to code 1 decode alike: a flat block still
// gives its own code back, black staying black, and a curve that never rises is refused.
TEST(LinearBlockMeansTest, FlatBlocksKeepTheirCodeThroughAFlatStart)
{
    std::vector<cmsUInt16Number> values(1024);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = cmsUInt16Number(std::lround(65535.0 * std::pow(double(i) / 1023.0, 2.2)));
    ASSERT_EQ(values[2], 0);
    const auto rgbProfile = [](const cmsUInt16Number *table, cmsUInt32Number entries) {
        cmsToneCurve *curve = cmsBuildTabulatedToneCurve16(nullptr, entries, table);
        cmsToneCurve *curves[3] = {curve, curve, curve};
        const cmsCIExyY d65{0.3127, 0.3290, 1.0};
        const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
        const QByteArray bytes = profileBytes(cmsCreateRGBProfile(&d65, &primaries, curves));
        cmsFreeToneCurve(curve);
        return bytes;
    };
    const QByteArray gamma = rgbProfile(values.data(), cmsUInt32Number(values.size()));
    ASSERT_FALSE(gamma.isEmpty());
    LinearBlockMeans means;
    ASSERT_TRUE(means.init(gamma));
    for (int shift = 1; shift <= 4; ++shift)
        for (int code = 0; code < 256; ++code) {
            const int side = 1 << shift;
            const Block block{shift, std::vector<unsigned char>(std::size_t(side * side * 3), static_cast<unsigned char>(code))};
            const std::array<int, 3> got = meansOf(means, block);
            ASSERT_EQ(got, (std::array<int, 3>{code, code, code})) << "shift " << shift;
        }

    const std::vector<cmsUInt16Number> flat(16, 30000);
    LinearBlockMeans constant;
    EXPECT_FALSE(constant.init(rgbProfile(flat.data(), cmsUInt32Number(flat.size()))));
    EXPECT_FALSE(constant.isLinear());
}
