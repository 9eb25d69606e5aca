/*
 * Checks that STonnixParam turns a colour profile into RGB/XYZ matrices and tone curve tables, and
 * that it refuses profiles that give no usable matrix. Profiles are built in memory from known
 * gammas or opened from files, and the results are held against transicc, pow() or a copy taken
 * earlier. The table tests call Init first and then InitInverseGamma and Init8bitGamma with the
 * same profile. 16-bit tables have 65536 entries a channel and 8-bit ones 256. The last test
 * follows the 16-bit gamma tables into an OpenCL buffer, which is made on demand and belongs to
 * one object.
 */
#include "TonnixParam.h"

#include "CLTestSupport.h"
#include "ColourTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

using colourtest::openProfile;
using colourtest::Profile;

// An sRGB-primaries profile whose channels have the given gammas, each its own curve object.
Profile gammaProfile(double red, double green, double blue)
{
    // Each call makes a new curve, so even equal gammas reach the profile as different objects.
    // Code that looks for shared curves has to compare their contents, not their pointers.
    cmsToneCurve *curves[3] = {cmsBuildGamma(nullptr, red), cmsBuildGamma(nullptr, green), cmsBuildGamma(nullptr, blue)};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    Profile profile(cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves));
    // The profile keeps its own copies of the curves, so these are freed here.
    for (cmsToneCurve *c : curves)
        cmsFreeToneCurve(c);
    return profile;
}

// D50 is the white of the ICC connection space, so it is expected of matrix and lookup table
// profiles alike.
void expectD50(const STonnixParam &p)
{
    EXPECT_FLOAT_EQ(p.whiteXYZ[0], 0.9642f);
    EXPECT_FLOAT_EQ(p.whiteXYZ[1], 1.0f);
    EXPECT_FLOAT_EQ(p.whiteXYZ[2], 0.8249f);
}

TEST(TonnixParamTest, MatricesMatchLittleCms)
{
    // The expected primaries come from this external program, so without it there is nothing to
    // compare and the test is skipped.
    if (colourtest::tool("transicc").isEmpty())
        GTEST_SKIP() << "transicc (liblcms2-utils) not installed";
    QStringList paths;
    for (const char *name : {"Adobe.icm", "srgb.icm", "ProPhotoRGB.icm", "LStar-RGB.icc", "NTSC.icm", "CIE.icm",
                             "rimm.icm", "Lumora Linear RGB.icc"})
        paths << colourtest::shippedProfile(QLatin1String(name));
    // The corpus is optional; without it the shipped profiles are still checked.
    if (!lumoratest::testImagesDir().isEmpty()) {
        for (const char *name : {"colord_sRGB.icc", "colord_AdobeRGB1998.icc", "rt_RTv2_sRGB.icc",
                                 "rt_RTv4_Large_ProPhoto.icc", "exiftool_ICC_Profile.icc"})
            paths << colourtest::corpusProfile(QLatin1String(name));
    }
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        STonnixParam p;
        ASSERT_TRUE(p.Init(path));
        expectD50(p);
        const auto expected = colourtest::transiccPrimaries(path);
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(p.matRGBToXYZ.m[r][k], expected[r][k], 1e-5) << r << "," << k;
            // Rows are four floats wide for three columns of data, and the fourth must be zero in
            // both matrices.
            EXPECT_EQ(p.matRGBToXYZ.m[r][3], 0.0f);
            EXPECT_EQ(p.matXYZToRGB.m[r][3], 0.0f);
        }
        // The two matrices are inverses.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // One entry of the product, summed in double so that the sum adds almost no
                // rounding of its own to that of the stored floats.
                double sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += double(p.matXYZToRGB.m[r][k]) * double(p.matRGBToXYZ.m[k][c]);
                EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-5);
            }
    }
}

TEST(TonnixParamTest, TableCountsAndChannels)
{
    const struct
    {
        const char *name;
        double gammas[3];
        // Either one table for all channels or three: two equal channels out of three still give
        // three tables.
        int tables;
    } cases[] = {
        {"equal curves as three objects", {2.2, 2.2, 2.2}, 1},
        {"three gammas", {1.8, 2.2, 2.6}, 3},
        {"two channels alike", {2.2, 2.2, 1.0}, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Profile profile = gammaProfile(c.gammas[0], c.gammas[1], c.gammas[2]);
        STonnixParam p;
        ASSERT_TRUE(p.Init(profile.get()));
        ASSERT_TRUE(p.InitInverseGamma(profile.get()));
        ASSERT_TRUE(p.Init8bitGamma(profile.get()));
        EXPECT_TRUE(p.bProfileLut);
        // A single gamma is kept even where the channels differ, and it is the red one: 1.8 for
        // the gammas 1.8, 2.2 and 2.6.
        EXPECT_NEAR(p.fGamma, c.gammas[0], 0.01);
        ASSERT_EQ(p.nGammaLuts, c.tables);
        if (c.tables == 1) {
            // With one shared table the channel pointers stay null, so readers have to go by
            // nGammaLuts and use the base pointer.
            for (const void *channel : {(const void *)p.pGammaLutR, (const void *)p.pGammaLutG, (const void *)p.pInvGammaLutB,
                                        (const void *)p.p8bitGammaLutG, (const void *)p.p8bitInvGammaLutB})
                EXPECT_EQ(channel, nullptr);
        } else {
            // The channel pointers point into one block, red first, then green and blue. Offsets
            // count entries: 65536 and 131072 in the 16-bit tables, 256 and 512 in the 8-bit ones.
            EXPECT_EQ(p.pGammaLutR, p.pGammaLut);
            EXPECT_EQ(p.pGammaLutG, p.pGammaLut + 65536);
            EXPECT_EQ(p.pGammaLutB, p.pGammaLut + 2 * 65536);
            EXPECT_EQ(p.pInvGammaLutB, p.pInvGammaLut + 2 * 65536);
            EXPECT_EQ(p.p8bitGammaLutG, p.p8bitGammaLut + 256);
            EXPECT_EQ(p.p8bitInvGammaLutB, p.p8bitInvGammaLut + 512);
        }
        // Every channel's tables against its gamma: 8-bit within one code, 16-bit within a few
        // codes (Little CMS samples a gamma curve at 4096 points), and the 8-bit entries are the
        // 16-bit curve at 257 j, rounded.
        for (int k = 0; k < c.tables; ++k) {
            SCOPED_TRACE(k);
            const double g = c.gammas[k];
            const uint16_t *inv16 = p.pInvGammaLut + k * 65536;
            const uint16_t *gamma16 = p.pGammaLut + k * 65536;
            const uint8_t *inv8 = p.p8bitInvGammaLut + k * 256;
            const uint8_t *gamma8 = p.p8bitGammaLut + k * 256;
            for (int j = 0; j < 256; ++j) {
                const double v = j / 255.0;
                // The inverse tables decode with v^g and the gamma tables encode with v^(1/g). For
                // g = 2.2 and j = 128, v is 0.502, so inv8 is about 56 and gamma8 about 186.
                EXPECT_NEAR(inv8[j], 255.0 * std::pow(v, g), 1.0) << j;
                EXPECT_NEAR(gamma8[j], 255.0 * std::pow(v, 1.0 / g), 1.0) << j;
                // 257 is 65535 / 255, so j = 255 lands on the last 16-bit entry. Adding 0.5 before
                // the cut to int rounds: 14386 / 257 is 55.98, which gives 56.
                EXPECT_EQ(inv8[j], int(inv16[257 * j] / 257.0 + 0.5)) << j;
            }
            // The stride samples each table 676 times and ends at 65475; the last inverse entry is
            // read by the loop above at j = 255.
            for (int i = 0; i < 65536; i += 97) {
                const double v = i / 65535.0;
                EXPECT_NEAR(inv16[i], 65535.0 * std::pow(v, g), 4.0) << i;
                // Where the encoding is steep the reversal is coarser: compare through the curve.
                EXPECT_NEAR(std::pow(gamma16[i] / 65535.0, g), v, 2e-4) << i;
            }
        }
    }
}

TEST(TonnixParamTest, LinearProfileTablesAreIdentity)
{
    Profile profile = openProfile(colourtest::shippedProfile(QStringLiteral("Lumora Linear RGB.icc")));
    STonnixParam p;
    ASSERT_TRUE(p.Init(profile.get()));
    ASSERT_TRUE(p.InitInverseGamma(profile.get()));
    ASSERT_TRUE(p.Init8bitGamma(profile.get()));
    EXPECT_EQ(p.nGammaLuts, 1);
    EXPECT_FLOAT_EQ(p.fGamma, 1.0f);
    for (int j = 0; j < 256; ++j) {
        EXPECT_EQ(p.p8bitGammaLut[j], j);
        EXPECT_EQ(p.p8bitInvGammaLut[j], j);
    }
    // 65535 is 257 * 255, so this stride visits both ends of the table.
    for (int i = 0; i < 65536; i += 255) {
        EXPECT_NEAR(p.pGammaLut[i], i, 1);
        EXPECT_NEAR(p.pInvGammaLut[i], i, 1);
    }
}

TEST(TonnixParamTest, ProfileWithoutToneCurves)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    // A camera input profile made of lookup tables.
    Profile profile = openProfile(colourtest::corpusProfile(QStringLiteral("rt_input_Canon_EOS_550D.icc")));
    ASSERT_TRUE(profile);
    STonnixParam p;
    // Success does not promise tables: the white is set, but nGammaLuts is 0 and the two later
    // steps refuse. Callers must check the count before they read a table.
    EXPECT_TRUE(p.Init(profile.get()));
    expectD50(p);
    EXPECT_EQ(p.nGammaLuts, 0);
    EXPECT_EQ(p.pGammaLut, nullptr);
    EXPECT_FALSE(p.InitInverseGamma(profile.get()));
    EXPECT_FALSE(p.Init8bitGamma(profile.get()));
    EXPECT_EQ(p.gammaLutCL(), nullptr);
}

TEST(TonnixParamTest, InitRefusals)
{
    STonnixParam p;
    // The cast picks the overload that takes a profile handle, not the one that takes a path.
    EXPECT_FALSE(p.Init(static_cast<void *>(nullptr)));
    EXPECT_FALSE(p.Init(QStringLiteral("/no/such/profile.icc")));
    EXPECT_FALSE(p.Init(lumoratest::dataFile(QStringLiteral("colour/not-a-profile.txt"))));
    // Not RGB: no matrix to take from it.
    EXPECT_FALSE(p.Init(colourtest::shippedProfile(QStringLiteral("zovid.icm"))));
    // Primaries on one line give a matrix without an inverse.
    cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve *curves[3] = {linear, linear, linear};
    // All three have y = 0.3, so their XYZ columns are linearly dependent and the determinant is
    // zero.
    const cmsCIExyYTRIPLE collinear{{0.6, 0.3, 1}, {0.4, 0.3, 1}, {0.2, 0.3, 1}};
    Profile flat(cmsCreateRGBProfile(cmsD50_xyY(), &collinear, curves));
    // One curve stands in all three places, so it is freed once.
    cmsFreeToneCurve(linear);
    // Little CMS may itself decline to build such a profile, and then there is nothing to hand to
    // Init.
    if (flat) {
        EXPECT_FALSE(p.Init(flat.get()));
    }
    // The same object went through all the refusals above, and none may leave a table behind.
    EXPECT_EQ(p.pGammaLut, nullptr);

    if (lumoratest::testImagesDir().isEmpty())
        return;
    EXPECT_FALSE(p.Init(colourtest::corpusProfile(QStringLiteral("iccfree_Gray.icc"))));
    EXPECT_FALSE(p.Init(colourtest::corpusProfile(QStringLiteral("iccfree_ITULab.icc"))));
    // A damaged profile does no harm, whatever it gives.
    STonnixParam damaged;
    damaged.Init(colourtest::corpusProfile(QStringLiteral("colordtests_corrupt-dict.icc")));
}

TEST(TonnixParamTest, CopiesAreDeep)
{
    Profile profile = gammaProfile(1.8, 2.2, 2.6);
    // Held by pointer so that it can be destroyed before the copies are looked at.
    auto source = std::make_unique<STonnixParam>();
    ASSERT_TRUE(source->Init(profile.get()));
    ASSERT_TRUE(source->InitInverseGamma(profile.get()));
    ASSERT_TRUE(source->Init8bitGamma(profile.get()));
    const std::vector<uint16_t> gamma(source->pGammaLut, source->pGammaLut + 3 * 65536);
    const std::vector<uint8_t> inv8(source->p8bitInvGammaLut, source->p8bitInvGammaLut + 3 * 256);

    STonnixParam copied(*source);
    STonnixParam assigned;
    Profile other = openProfile(colourtest::shippedProfile(QStringLiteral("srgb.icm")));
    // The target already has tables of another profile, so the assignment has to replace them and
    // not just fill an empty object.
    ASSERT_TRUE(assigned.Init(other.get()));
    assigned = *source;
    // Self-assignment must not release the tables before it reads them.
    assigned = assigned;
    // From here on, a copy that still pointed into the source's tables would read freed memory.
    source.reset();

    for (const STonnixParam *p : {&copied, &assigned}) {
        EXPECT_EQ(p->nGammaLuts, 3);
        EXPECT_FLOAT_EQ(p->fGamma, 1.8f);
        EXPECT_TRUE(p->bProfileLut);
        EXPECT_EQ(std::vector<uint16_t>(p->pGammaLut, p->pGammaLut + 3 * 65536), gamma);
        EXPECT_EQ(std::vector<uint8_t>(p->p8bitInvGammaLut, p->p8bitInvGammaLut + 3 * 256), inv8);
        // Channel pointers must be set anew from the copy's own block; taken over as they are,
        // they would point into the source.
        EXPECT_EQ(p->pGammaLutB, p->pGammaLut + 2 * 65536);
        EXPECT_EQ(p->p8bitGammaLutB, p->p8bitGammaLut + 512);
    }
    EXPECT_NE(copied.pGammaLut, assigned.pGammaLut);
    EXPECT_NE(copied.pInvGammaLut, assigned.pInvGammaLut);
}

TEST(TonnixParamTest, MatrixConversionsRoundTrip)
{
    const cmsMAT3 m{{{{0.1, -0.2, 0.3}}, {{1.5, 2.25, -3.125}}, {{1e-7, 0.999999, 42.0}}}};
    FMatrixType f;
    // Fills all 3 x 4 floats with a value that is not zero, so the zeros found in the fourth
    // column must have been written by the conversion.
    std::fill(&f.m[0][0], &f.m[0][0] + 12, 7.0f);
    STonnixParam::toFMatrix(f, m);
    cmsMAT3 back;
    STonnixParam::toCmsMAT3(back, f);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(f.m[r][3], 0.0f);
        // Precision is lost once, from double to float, and widening back is exact. The comparison
        // can therefore be exact too, against the input narrowed the same way.
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(back.v[r].n[c], double(float(m.v[r].n[c])));
    }
}

// Eight threads ask at once; one device buffer is made, holding the 16-bit gamma tables.
TEST(TonnixParamTest, DeviceTablesMadeOnce)
{
    CLManager *manager = cltest::processManager();
    if (!manager->useOpenCL_p() || manager->queueCount() == 0)
        GTEST_SKIP() << cltest::noDeviceReason();
    Profile profile = gammaProfile(1.8, 2.2, 2.6);
    STonnixParam p;
    ASSERT_TRUE(p.Init(profile.get()));

    std::atomic<bool> go{false};
    // Each thread writes only its own slot, and the slots are read after the joins, so no lock is
    // needed.
    std::vector<cl_mem> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Holds the threads until all have been started, so that their first calls are likely
            // to overlap.
            while (!go.load())
                std::this_thread::yield();
            seen[size_t(t)] = p.gammaLutCL();
        });
    go = true;
    for (std::thread &t : threads)
        t.join();
    ASSERT_NE(seen[0], nullptr);
    for (cl_mem m : seen)
        EXPECT_EQ(m, seen[0]);
    EXPECT_EQ(p.gammaLutCL(), seen[0]);

    std::vector<uint16_t> device(3 * 65536);
    // The size is in bytes, two for each entry, and the read blocks until the data has arrived.
    ASSERT_EQ(clEnqueueReadBuffer(manager->queue(0)->queue(), seen[0], CL_TRUE, 0, device.size() * 2, device.data(), 0,
                                  nullptr, nullptr),
              CL_SUCCESS);
    EXPECT_EQ(device, std::vector<uint16_t>(p.pGammaLut, p.pGammaLut + 3 * 65536));

    // A copy makes its own; assignment drops the copy made of the tables it replaces.
    STonnixParam copy(p);
    // Reads the member directly, since gammaLutCL() would make the buffer that is expected to be
    // absent.
    EXPECT_EQ(copy.clGammaLut.load(), nullptr);
    cl_mem own = copy.gammaLutCL();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, seen[0]);
    Profile srgb = openProfile(colourtest::shippedProfile(QStringLiteral("srgb.icm")));
    STonnixParam other;
    ASSERT_TRUE(other.Init(srgb.get()));
    copy = other;
    // The old buffer holds the three-gamma tables and would no longer match the new ones, so the
    // next request has to make another.
    EXPECT_EQ(copy.clGammaLut.load(), nullptr);
    cl_mem replaced = copy.gammaLutCL();
    ASSERT_NE(replaced, nullptr);
    // Reads only the first table, 131072 bytes. The rest of the vector still holds the earlier
    // read, so the comparison stops at 65536 entries.
    ASSERT_EQ(clEnqueueReadBuffer(manager->queue(0)->queue(), replaced, CL_TRUE, 0, 65536 * 2, device.data(), 0,
                                  nullptr, nullptr),
              CL_SUCCESS);
    EXPECT_TRUE(std::equal(other.pGammaLut, other.pGammaLut + 65536, device.begin()));
}

} // namespace
