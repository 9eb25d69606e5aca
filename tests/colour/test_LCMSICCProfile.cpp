/*
 * Checks how LCMSICCProfile answers before loading, after loading by name or from memory, and
 * after a load that fails. Queries such as isRgb and rgbToXyzParam need a successful load first;
 * until then they give false or null. The parameter block is handed out again on later calls, and
 * the gamma tables made by initGammaToLinear and init8bitGamma are read from it. Little CMS and
 * the transicc tool supply independent values to compare with.
 */
#include "LCMSICCProfile.h"

#include "ICCTestSupport.h"
#include "MessageCapture.h"
#include "TonnixParam.h"

#include <gtest/gtest.h>

#include <lcms2.h>

namespace {

using LCMSICCProfileTest = icctest::IccTest;

TEST_F(LCMSICCProfileTest, UnloadedProfileAnswersNothing)
{
    LCMSICCProfile profile;
    EXPECT_EQ(profile.getType(), kLittleCMS);
    EXPECT_FALSE(profile.isRgb());
    EXPECT_FALSE(profile.isMatrixOnly());
    EXPECT_FALSE(profile.isErimm());
    EXPECT_TRUE(profile.data().isEmpty());
    EXPECT_EQ(profile.rgbToXyzParam(), nullptr);
    EXPECT_FALSE(profile.initGammaToLinear());
    EXPECT_FALSE(profile.init8bitGamma());
    EXPECT_FALSE(profile.save("/tmp/never-written.icc"));
    EXPECT_FALSE(profile.createDeviceLink(nullptr, 0));
}

TEST_F(LCMSICCProfileTest, LoadsByNameAndFromBytes)
{
    LCMSICCProfile fromFile;
    ASSERT_TRUE(fromFile.load(MString("srgb.icm"), false));
    EXPECT_EQ(fromFile.name(), MString("srgb.icm"));
    // The bytes it gives are a profile Little CMS reads as the same one.
    const QByteArray bytes = fromFile.data();
    colourtest::Profile reopened(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(cmsGetColorSpace(reopened.get()), cmsSigRgbData);
    // The temporary profile opened here lives until the end of the full expression, so its handle
    // is still valid while the tags are counted.
    EXPECT_EQ(cmsGetTagCount(reopened.get()),
              cmsGetTagCount(colourtest::openProfile(colourtest::shippedProfile(QStringLiteral("srgb.icm"))).get()));

    // The capture has to exist before the failing loads, since their messages are looked up in it
    // afterwards; it serves both the missing file and the junk bytes.
    lumoratest::MessageCapture log;
    LCMSICCProfile missing;
    EXPECT_FALSE(missing.load(MString("no such profile.icm"), false));
    EXPECT_TRUE(log.hasLine(QStringLiteral("Couldn't open profile ") + colourtest::shippedProfile(QStringLiteral("no such profile.icm"))));

    LCMSICCProfile reloaded;
    ASSERT_TRUE(reloaded.loadMem(MString("first"), bytes.constData(), int(bytes.size())));
    const QByteArray junk("not a profile at all");
    EXPECT_FALSE(reloaded.loadMem(MString("second"), junk.constData(), int(junk.size())));
    EXPECT_TRUE(log.hasLine(QStringLiteral("error opening LCMS profile")));
    // A failed loadMem must not disturb what was loaded before: the name stays "first", not
    // "second", and the profile still answers as RGB.
    EXPECT_EQ(reloaded.name(), MString("first"));
    EXPECT_TRUE(reloaded.isRgb());
}

TEST_F(LCMSICCProfileTest, RolesOfProfiles)
{
    const struct
    {
        const char *path;
        bool rgb, matrixOnly;
    } cases[] = {
        {"srgb.icm", true, true},
        {"Lumora Linear RGB.icc", true, true},
        {"zovid.icm", false, false},
        {"../shared/testimages/icc/rt_input_Canon_EOS_550D.icc", true, false},
        // Curves without a lookup table.
        {"../shared/testimages/icc/iccfree_Gray.icc", false, true},
        {"../shared/testimages/icc/colordtests_ibm-t61_display.icc", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        QString path = QLatin1String(c.path);
        if (path.startsWith(QStringLiteral("../"))) {
            if (lumoratest::testImagesDir().isEmpty())
                continue;
            // Only the last path segment is handed on, so
            // "../shared/testimages/icc/iccfree_Gray.icc" is looked up as "iccfree_Gray.icc".
            // Without the test images these cases are skipped, and the shipped profiles are still
            // checked.
            path = colourtest::corpusProfile(path.section(u'/', -1));
        }
        LCMSICCProfile profile;
        ASSERT_TRUE(profile.load(MString(path), false));
        EXPECT_EQ(profile.isRgb(), c.rgb);
        EXPECT_EQ(profile.isMatrixOnly(), c.matrixOnly);
        EXPECT_FALSE(profile.isErimm());
    }
}

// The parameters describe the profile that converts, whatever file its name would find.
TEST_F(LCMSICCProfileTest, ParametersComeFromTheProfileItself)
{
    if (colourtest::tool("transicc").isEmpty())
        GTEST_SKIP() << "transicc (liblcms2-utils) not installed";
    const QString adobePath = colourtest::shippedProfile(QStringLiteral("Adobe.icm"));
    const QByteArray adobe = lumoratest::readBytes(adobePath);
    const auto expected = colourtest::transiccPrimaries(adobePath);
    // The same Adobe bytes are loaded under the name of a different shipped profile and under a
    // name with no file. Parameters looked up by name would give sRGB primaries in the first case
    // and fail in the second.
    for (const char *name : {"srgb.icm", "embedded without a file"}) {
        SCOPED_TRACE(name);
        LCMSICCProfile profile;
        ASSERT_TRUE(profile.loadMem(MString(name), adobe.constData(), int(adobe.size())));
        STonnixParam *param = profile.rgbToXyzParam();
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(profile.rgbToXyzParam(), param);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(param->matRGBToXYZ.m[r][k], expected[r][k], 1e-5);
    }
}

TEST_F(LCMSICCProfileTest, TablesAreBuiltOnce)
{
    LCMSICCProfile profile;
    // Three different gammas keep the channels from sharing one curve, which is why nGammaLuts has
    // to be 3 below.
    const QByteArray bytes = icctest::gammaProfileBytes(1.8, 2.2, 2.6);
    ASSERT_TRUE(profile.loadMem(MString("three gammas"), bytes.constData(), int(bytes.size())));
    ASSERT_TRUE(profile.initGammaToLinear());
    STonnixParam *param = profile.rgbToXyzParam();
    const uint16_t *inverse = param->pInvGammaLut;
    ASSERT_NE(inverse, nullptr);
    EXPECT_EQ(param->nGammaLuts, 3);
    ASSERT_TRUE(profile.initGammaToLinear());
    // An unchanged address shows that the second call kept the existing table, so pointers taken
    // earlier stay usable.
    EXPECT_EQ(param->pInvGammaLut, inverse);

    ASSERT_TRUE(profile.init8bitGamma());
    const uint8_t *gamma8 = param->p8bitGammaLut;
    ASSERT_TRUE(profile.init8bitGamma());
    EXPECT_EQ(param->p8bitGammaLut, gamma8);
    // With one of the two missing, both are made again.
    delete[] param->p8bitInvGammaLut;
    // Clearing the pointer marks the table as missing for the next init8bitGamma and keeps the
    // freed array from being deleted twice.
    param->p8bitInvGammaLut = nullptr;
    ASSERT_TRUE(profile.init8bitGamma());
    EXPECT_NE(param->p8bitInvGammaLut, nullptr);
    EXPECT_NE(param->p8bitGammaLut, gamma8);
}

} // namespace
