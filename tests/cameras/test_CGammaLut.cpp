#include "CGammaLut.h"

#include <lcms2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// IEC 61966-2-1, on 16-bit codes.
double srgbEncode(double linear)
{
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}
double srgbDecode(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

struct ProfileCloser
{
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

void expectSrgbTables(const CGammaLut &lut)
{
    ASSERT_TRUE(lut.isBuilt());
    int worstForward = 0, worstInverse = 0;
    for (int v = 0; v < 65536; ++v) {
        const int forward = int(std::lround(srgbEncode(v / 65535.0) * 65535.0));
        const int inverse = int(std::lround(srgbDecode(v / 65535.0) * 65535.0));
        worstForward = std::max(worstForward, std::abs(lut.gammaLut()[v] - forward));
        worstInverse = std::max(worstInverse, std::abs(lut.deGammaLut()[v] - inverse));
    }
    EXPECT_LE(worstForward, 1);
    EXPECT_LE(worstInverse, 1);
}

TEST(CGammaLut, AnSrgbProfileGivesTheStandardsCurveBothWays)
{
    const Profile srgb(cmsCreate_sRGBProfile());
    CGammaLut lut;
    ASSERT_TRUE(lut.init(srgb.get()));
    expectSrgbTables(lut);
    // Linear to encoded and back: within the inverse table's step at the brightest codes.
    for (int v = 0; v < 65536; v += 7) {
        SCOPED_TRACE(v);
        ASSERT_NEAR(lut.deGammaLut()[lut.gammaLut()[v]], v, 2);
    }
}

TEST(CGammaLut, AProfileWithoutCurvesGetsSrgbAndDisagreeingCurvesFail)
{
    const Profile lab(cmsCreateLab4Profile(nullptr));
    CGammaLut builtIn;
    ASSERT_TRUE(builtIn.init(lab.get()));
    expectSrgbTables(builtIn);

    cmsToneCurve *curves[3] = {cmsBuildGamma(nullptr, 2.2), cmsBuildGamma(nullptr, 1.8), cmsBuildGamma(nullptr, 2.2)};
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    const Profile mixed(cmsCreateRGBProfile(&white, &primaries, curves));
    for (cmsToneCurve *curve : curves)
        cmsFreeToneCurve(curve);
    CGammaLut lut;
    EXPECT_FALSE(lut.init(mixed.get()));
    EXPECT_FALSE(lut.isBuilt());
    EXPECT_EQ(lut.gammaLut(), nullptr);
    EXPECT_EQ(lut.deGammaLut(), nullptr);
    EXPECT_FALSE(lut.init(nullptr));
}

} // namespace
