/*
 * Compares the Little CMS backed transform with direct Little CMS calls on the same shipped
 * profiles, for planar and interleaved buffers, strips, QImage pixels and the fast Lab path. The
 * fixture loads the sRGB and Adobe RGB profiles, engineTransform builds the object under test, and
 * reference16 computes the expected 16-bit samples. Reference input is gathered before the
 * conversion runs, because Apply overwrites its image. Other tests pass mismatched images, a set
 * cancel flag or a bad strip number, and require a false result with the pixels unchanged.
 */
#include "LCMSICCTransform.h"

#include "ICCTestSupport.h"
#include "MImage.h"
#include "MarletIccTransform.h"
#include "MessageCapture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using colourtest::sample;

// Gives each test freshly loaded sRGB and Adobe RGB profiles. The base SetUp runs first, and the
// fatal assertion stops a test from running with a null profile.
class LCMSICCTransformTest : public icctest::IccTest
{
protected:
    void SetUp() override
    {
        IccTest::SetUp();
        srgb = profile("srgb.icm");
        adobe = profile("Adobe.icm");
        ASSERT_TRUE(srgb && adobe);
    }

    // A Little CMS transform from sRGB to Adobe RGB, built whatever the own transform would take.
    std::unique_ptr<LCMSICCTransform> engineTransform(int flags)
    {
        // The array ends with an empty pointer that the count of 2 leaves out; the other chains in
        // these tests have the same shape.
        const QSharedPointer<ICCProfile> chain[] = {srgb, adobe, {}};
        auto t = std::make_unique<LCMSICCTransform>(chain, 2, flags);
        // A fatal ASSERT cannot be used here, because it returns without a value and this function
        // has a result. After a failed build the caller therefore still gets the object.
        EXPECT_TRUE(t->build());
        return t;
    }

    // Little CMS's own transform of the same profiles and settings, on interleaved pixels.
    static std::vector<uint16_t> reference16(std::vector<uint16_t> pixels)
    {
        colourtest::Profile in = colourtest::openProfile(colourtest::shippedProfile(QStringLiteral("srgb.icm")));
        colourtest::Profile out = colourtest::openProfile(colourtest::shippedProfile(QStringLiteral("Adobe.icm")));
        cmsHTRANSFORM t =
            cmsCreateTransform(in.get(), TYPE_RGB_16, out.get(), TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC);
        // Little CMS counts pixels, not samples, hence the division by 3. The vector was passed by
        // value, so converting in place leaves the caller's samples alone.
        cmsDoTransform(t, pixels.data(), pixels.data(), cmsUInt32Number(pixels.size() / 3));
        cmsDeleteTransform(t);
        return pixels;
    }

    QSharedPointer<ICCProfile> srgb, adobe;
};

TEST_F(LCMSICCTransformTest, ConvertsPlanarAndInterleavedBuffers)
{
    volatile bool cancel = true; // not read by Apply

    // Planar, in two strips: every sample, pads included, as Little CMS converts it.
    MImage planar(2, 21, 10, 3, 2, true, 2);
    colourtest::fillRandom(planar, 3);
    std::vector<uint16_t> expected;
    // Addresses and values are collected in the same order, red, green, blue for each pixel. Entry
    // i of the converted reference therefore belongs to the sample at where[i], even though the
    // image keeps its channels in separate planes.
    std::vector<uint16_t *> where;
    for (int s = 0; s < planar.strips(); ++s) {
        MImage &strip = *planar.subImages()[s];
        for (int y = 0; y < strip.paddedHeight(); ++y)
            for (int x = 0; x < strip.paddedWidth(); ++x)
                for (int k = 0; k < 3; ++k) {
                    where.push_back(&sample(strip, k, x, y));
                    expected.push_back(*where.back());
                }
    }
    expected = reference16(expected);
    ASSERT_TRUE(engineTransform(iccflags::kPipeline)->Apply(&planar, cancel, 0, 0, false, 0));
    for (size_t i = 0; i < where.size(); ++i)
        ASSERT_EQ(*where[i], expected[i]) << i;

    // Interleaved rows of 16 words: five pixels and a word that no pixel owns, left alone.
    MImage chunky(1, 5, 3, 3, 2, false, 0);
    ASSERT_EQ(chunky.rowWords(), 16);
    colourtest::fillRandom(chunky, 4);
    std::vector<uint16_t> before(chunky.data16(), chunky.data16() + 16 * 3), pixels;
    // Packs the rows without their last word, since Little CMS would take it for the red of the
    // next pixel. Row y then starts at 15 * y here, but at 16 * y in the image.
    for (int y = 0; y < 3; ++y)
        pixels.insert(pixels.end(), before.begin() + 16 * y, before.begin() + 16 * y + 15);
    pixels = reference16(pixels);
    ASSERT_TRUE(engineTransform(0x21)->Apply(&chunky, cancel, 0, 0, false, 0));
    for (int y = 0; y < 3; ++y) {
        // Five pixels of three 16-bit samples are 30 bytes; the sixteenth word is checked
        // separately against its old value.
        EXPECT_EQ(0, std::memcmp(chunky.data16() + 16 * y, pixels.data() + 15 * y, 30)) << y;
        EXPECT_EQ(chunky.data16()[16 * y + 15], before[size_t(16 * y + 15)]) << y;
    }
}

TEST_F(LCMSICCTransformTest, AnswersFalseWhenNothingIsConverted)
{
    const QSharedPointer<ICCProfile> chain[] = {srgb, adobe, {}};
    // build() is deliberately not called on this one, so Apply has nothing to convert with and
    // must report that.
    LCMSICCTransform unbuilt(chain, 2, iccflags::kPipeline);
    std::unique_ptr<LCMSICCTransform> planarTransform = engineTransform(iccflags::kPipeline);
    std::unique_ptr<LCMSICCTransform> byteTransform = engineTransform(0x11);
    // The table holds plain pointers, so the transforms above must outlive it. The last three
    // cases pair a built transform with an image of the wrong layout or sample size.
    const struct
    {
        const char *name;
        LCMSICCTransform *transform;
        bool planar;
        int bytes;
    } cases[] = {
        {"no handle and no pipeline", &unbuilt, true, 2},
        {"planar transform, interleaved image", planarTransform.get(), false, 2},
        {"8-bit transform, 16-bit image", byteTransform.get(), false, 2},
        {"8-bit image", planarTransform.get(), true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MImage image(1, 8, 4, 3, c.bytes, c.planar, 1);
        colourtest::fillRandom(image, 9);
        // This QByteArray constructor copies the bytes, so the snapshot stays as it was even if
        // Apply writes to the image.
        const QByteArray before(reinterpret_cast<const char *>(image.data8()), image.totalBytes());
        volatile bool cancel = false;
        EXPECT_FALSE(c.transform->Apply(&image, cancel, 0, 0, false, 0));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(image.data8()), image.totalBytes()), before);
    }
}

// A strip's rows land at the strip's place; each byte is the code of 255 nearest to Little CMS's
// result's share of 65535, as the own matrix transform gives its QImage pixels.
TEST_F(LCMSICCTransformTest, BufferIntoQImage)
{
    MImage image(2, 9, 6, 3, 2, true, 2);
    colourtest::fillRandom(image, 11);
    MImage &strip = *image.subImages()[1];
    // Two strips of three rows make up the six-row image, so strip 1 starts at row 3. The y - 3 in
    // the index below relies on this.
    ASSERT_EQ(strip.stripY(), 3);
    std::vector<uint16_t> expected;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x)
            for (int k = 0; k < 3; ++k)
                expected.push_back(strip.scanLine16(y)[x + k * strip.planeWords()]);
    expected = reference16(expected);

    QImage picture(9, 6, QImage::Format_ARGB32);
    // Every byte starts as 0x5a, so an untouched row or alpha byte can be told from a written one.
    picture.fill(0x5a5a5a5a);
    volatile bool cancel = false;
    ASSERT_TRUE(engineTransform(0x21)->ApplyToQImage(&strip, &picture, cancel, 0, 0, false, 0));
    int roundedUp = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            const uint8_t *pixel = picture.constScanLine(y) + 4 * x;
            EXPECT_EQ(pixel[3], 0x5a);
            for (int k = 0; k < 3; ++k) {
                // Format_ARGB32 lies in memory as blue, green, red, alpha on a little-endian
                // machine, so channel k, counted from red, is byte 2 - k.
                const uint8_t byte = pixel[2 - k];
                if (y < 3) {
                    EXPECT_EQ(byte, 0x5a) << x << "," << y;
                    continue;
                }
                // The expected samples cover only the strip: for x = 2, y = 4, k = 1 the index is
                // (1 * 9 + 2) * 3 + 1 = 34.
                const uint16_t value = expected[size_t(((y - 3) * 9 + x) * 3 + k)];
                const long nearest = std::lround(value * 255.0 / 65535.0);
                EXPECT_EQ(byte, nearest) << x << "," << y << " " << k;
                // Counts samples where rounding and taking the high byte differ. A value of 255 is
                // 0.99 on the 8-bit scale and rounds to 1, while its high byte is 0. With no such
                // sample the test could not tell the two methods apart.
                roundedUp += nearest != (value >> 8);
            }
        }
    EXPECT_GT(roundedUp, 0) << "no sample whose high byte is another code";
}

// The QImage forms of both kinds of transform refuse a set cancel flag and any strip but 0, and
// convert nothing then.
TEST_F(LCMSICCTransformTest, QImageFormsRefuseCancelAndStrips)
{
    std::unique_ptr<LCMSICCTransform> pixels = engineTransform(iccflags::kQImage);
    std::unique_ptr<LCMSICCTransform> buffers = engineTransform(0x21);
    const QSharedPointer<ICCProfile> chain[] = {srgb, adobe, {}};
    MarletIccTransform own(chain, 2, iccflags::kQImage);
    MImage image(1, 4, 4, 3, 2, true, 0);
    colourtest::fillRandom(image, 2);
    // Each pair has one reason to refuse: first a set cancel flag with the valid strip 0, then a
    // clear flag with strip 1.
    for (const auto &[cancelled, strip] : {std::pair{true, 0}, std::pair{false, 1}}) {
        SCOPED_TRACE(strip);
        QImage picture = colourtest::randomPicture(4, 4, 8);
        // QImage copies share pixels until one is written through its own accessors, which
        // detaches it, so this one keeps the original content.
        const QImage before = picture;
        volatile bool cancel = cancelled;
        EXPECT_FALSE(pixels->ApplyToQImage(&picture, cancel, 0, 0, false, strip));
        EXPECT_FALSE(own.ApplyToQImage(&picture, cancel, 0, 0, false, strip));
        EXPECT_FALSE(buffers->ApplyToQImage(&image, &picture, cancel, 0, 0, false, strip));
        EXPECT_EQ(picture, before);
    }
}

// QImage pixels in place, as Little CMS converts four-byte pixels with the same settings; the
// fourth byte is kept.
TEST_F(LCMSICCTransformTest, QImageInPlace)
{
    QImage picture = colourtest::randomPicture(33, 7, 4);
    QImage expected(33, 7, QImage::Format_ARGB32);
    colourtest::Profile in = colourtest::openProfile(colourtest::shippedProfile(QStringLiteral("srgb.icm")));
    colourtest::Profile out = colourtest::openProfile(colourtest::shippedProfile(QStringLiteral("Adobe.icm")));
    // Without the copy-alpha flag Little CMS would not write the fourth byte, and the freshly
    // allocated expected image would hold undefined alpha there. The comparison at the end
    // includes alpha.
    cmsHTRANSFORM t = cmsCreateTransform(in.get(), TYPE_BGRA_8, out.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_HIGHRESPRECALC | cmsFLAGS_COPY_ALPHA);
    for (int y = 0; y < 7; ++y)
        cmsDoTransform(t, picture.constScanLine(y), expected.scanLine(y), 33);
    cmsDeleteTransform(t);
    volatile bool cancel = false;
    ASSERT_TRUE(engineTransform(iccflags::kQImage)->ApplyToQImage(&picture, cancel, 0, 0, false, 0));
    EXPECT_EQ(picture, expected);
}

// The fast path converts 16-bit Lab into the chain's second profile, not its last; without it
// the transform converts as Apply does.
TEST_F(LCMSICCTransformTest, FastLabPathUsesTheSecondProfile)
{
    // Lab, then sRGB (as output), Adobe RGB (as input), ProPhoto RGB: Little CMS makes it.
    QSharedPointer<ICCProfile> prophoto = profile("ProPhotoRGB.icm");
    QSharedPointer<ICCProfile> labProfile = profile(kLabProfileName);
    const QSharedPointer<ICCTransform> t = transform({labProfile, srgb, adobe, prophoto}, iccflags::kPipeline);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->getType(), kLittleCMSTransform);

    // Lab codes of random sRGB colours, from Little CMS.
    MImage image(1, 16, 8, 3, 2, true, 0);
    colourtest::fillRandom(image, 6);
    std::vector<uint16_t> rgb, lab(16 * 8 * 3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            for (int k = 0; k < 3; ++k)
                rgb.push_back(sample(image, k, x, y));
    colourtest::Profile srgbLcms = colourtest::openProfile(colourtest::shippedProfile(QStringLiteral("srgb.icm")));
    colourtest::Profile labLcms(cmsCreateLab2Profile(nullptr));
    // The image receives version 2 Lab codes. Optimisation is off, so no precalculated table adds
    // its own error to the samples the fast path starts from.
    cmsHTRANSFORM toLab = cmsCreateTransform(srgbLcms.get(), TYPE_RGB_16, labLcms.get(), TYPE_LabV2_16,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsDoTransform(toLab, rgb.data(), lab.data(), 16 * 8);
    cmsDeleteTransform(toLab);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            for (int k = 0; k < 3; ++k)
                sample(image, k, x, y) = lab[size_t((y * 16 + x) * 3 + k)];

    volatile bool cancel = true; // not read on this path
    // The true argument selects the Lab path; the calls further down pass false and must match
    // Apply. As the Lab codes were made from rgb, converting to the second profile, sRGB, has to
    // lead back to rgb. Ending in the last profile would give ProPhoto codes instead.
    ASSERT_TRUE(t->ApplyFast(&image, cancel, 0, 0, true, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            for (int k = 0; k < 3; ++k) {
                const int theirs = rgb[size_t((y * 16 + x) * 3 + k)];
                ASSERT_LE(std::abs(sample(image, k, x, y) - theirs), 4 + 2 * colourtest::srgbStep(theirs, 65535))
                    << x << "," << y << " " << k;
            }
    // The image has a single strip, so index 1 is out of range and must be refused.
    EXPECT_FALSE(t->ApplyFast(&image, cancel, 0, 0, true, 1)) << "no such strip";

    MImage viaFast(1, 16, 8, 3, 2, true, 0), viaApply(1, 16, 8, 3, 2, true, 0);
    // Both images get the same fill argument and so start with equal samples; the byte comparison
    // depends on that.
    colourtest::fillRandom(viaFast, 1);
    colourtest::fillRandom(viaApply, 1);
    ASSERT_TRUE(t->ApplyFast(&viaFast, cancel, 0, 0, false, 0));
    ASSERT_TRUE(t->Apply(&viaApply, cancel, 0, 0, false, 0));
    EXPECT_EQ(0, std::memcmp(viaFast.data8(), viaApply.data8(), size_t(viaFast.totalBytes())));
    t->releaseTransform();
}

} // namespace
