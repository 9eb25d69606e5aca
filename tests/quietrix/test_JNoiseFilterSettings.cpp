#include "JColorPalette.h"
#include "JEx.h"
#include "JNoiseFilterSettings.h"
#include "JNoiseProfile.h"
#include "QtlessByteArray.h"
#include "QtlessDataStream.h"
#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using JImageLib::Cb;
using JImageLib::Cr;
using JImageLib::Y;

namespace {

std::vector<unsigned char> streamed(const JNoiseFilterSettings &settings)
{
    qtless::QDataStream stream(qtless::QByteArray(), qtless::IO_WriteOnly);
    stream << settings;
    const qtless::QByteArray *bytes = stream.device();
    return std::vector<unsigned char>(bytes->data(), bytes->data() + bytes->size());
}

void readInto(const std::vector<unsigned char> &bytes, JNoiseFilterSettings &settings)
{
    qtless::QByteArray array(int(bytes.size()));
    std::memcpy(array.data(), bytes.data(), bytes.size());
    qtless::QDataStream stream(array, qtless::IO_ReadOnly);
    stream >> settings;
}

void putWord(std::vector<unsigned char> &bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = (unsigned char)(value >> (24 - 8 * i));
}

} // namespace

// Python's struct reads the stream a fresh object writes: 17 big-endian words, then 72 records
// of a palette colour, six factors of 1 and no further colours.
TEST(JNoiseFilterSettings, FreshObjectWritesTheDocumentedStream)
{
    QX_REQUIRE_NUMPY();
    const std::vector<unsigned char> bytes = streamed(JNoiseFilterSettings());
    ASSERT_EQ(bytes.size(), 4u * 17 + 72u * 40);
    qxtest::TempDir dir;
    qxtest::writeFile(dir.file("settings.bin"), bytes.data(), bytes.size());
    const std::string script = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
head = struct.unpack('>IIfffffffffffIIiI', data[:68])
f = lambda v: struct.unpack('>f', struct.pack('>f', v))[0]
expected = (4664, 20, f(0.55), f(3), f(1), f(0.75), f(3), f(1), f(0.75), f(3), f(1), f(1.6), f(1.2), 1, 0, 3, 72)
assert head == expected, head
for i in range(72):
    rec = struct.unpack('>9fI', data[68 + 40 * i:108 + 40 * i])
    assert rec[3:] == (1.0,) * 6 + (0,), (i, rec)
    print('%r %r %r' % rec[:3])
)";
    qxtest::writeFile(dir.file("check.py"), script.data(), script.size());
    const qxtest::CommandResult result = qxtest::runCommand(qxtest::pythonWithNumpy() + " " +
                                                            qxtest::quoted(dir.file("check.py")) + " " +
                                                            qxtest::quoted(dir.file("settings.bin")));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::istringstream lines(result.output);
    const JColorPalette *palette = JColorPalette::getPalette();
    for (int i = 0; i < 72; ++i) {
        double l, a, b;
        ASSERT_TRUE(lines >> l >> a >> b) << i;
        const JLabCoord colour = palette->getColor(i / 12, i % 12);
        EXPECT_EQ(float(l), colour.L) << i;
        EXPECT_EQ(float(a), colour.a) << i;
        EXPECT_EQ(float(b), colour.b) << i;
    }
}

TEST(JNoiseFilterSettings, ReadsTheAcceptedFormsAndRefusesOthers)
{
    JNoiseFilterSettings source;
    source.setStrength(Cr, 0.25f);
    source.setUSMSuppressHalos(false);
    source.setLowFreqFlag(true);
    source.colorSamples()[5].strengthFactors[Cb] = 1.5f;
    source.colorSamples()[5].extraColors = {JLabCoord(50, 10, -10), JLabCoord(60, 0, 0)};
    source.colorSamples().resize(7);
    const std::vector<unsigned char> bytes = streamed(source);

    JNoiseFilterSettings copy;
    readInto(bytes, copy);
    EXPECT_EQ(copy.getStrength(Cr), 0.25f);
    EXPECT_FALSE(copy.getUSMSuppressHalos());
    EXPECT_TRUE(copy.getLowFreqFlag());
    ASSERT_EQ(copy.colorSamples().size(), 7u);
    EXPECT_EQ(copy.colorSamples()[5].strengthFactors[Cb], 1.5f);
    ASSERT_EQ(copy.colorSamples()[5].extraColors.size(), 2u);
    EXPECT_EQ(copy.colorSamples()[5].extraColors[1].L, 60.0f);
    EXPECT_EQ(streamed(copy), bytes);

    // Magic 4663 has no halo field: the word after the radius is the low-frequency flag.
    std::vector<unsigned char> old(bytes);
    putWord(old, 0, 4663);
    old.erase(old.begin() + 52, old.begin() + 56);
    JNoiseFilterSettings fromOld;
    readInto(old, fromOld);
    EXPECT_TRUE(fromOld.getUSMSuppressHalos()) << "kept from before";
    EXPECT_TRUE(fromOld.getLowFreqFlag());
    EXPECT_EQ(fromOld.colorSamples().size(), 7u);

    for (std::uint32_t magic : {4761u, 4864u}) {
        std::vector<unsigned char> other(bytes);
        putWord(other, 0, magic);
        JNoiseFilterSettings accepted;
        EXPECT_NO_THROW(readInto(other, accepted)) << magic;
    }

    std::vector<unsigned char> refused(bytes);
    putWord(refused, 0, 4665);
    JNoiseFilterSettings untouched;
    untouched.setStrength(Y, 0.9f);
    try {
        readInto(refused, untouched);
        ADD_FAILURE() << "4665 accepted";
    } catch (const JEx &e) {
        EXPECT_STREQ(e.what(), "Invalid filter settings file");
    }
    EXPECT_EQ(untouched.getStrength(Y), 0.9f);
    EXPECT_EQ(untouched.colorSamples().size(), 72u);
}

// A count that the bytes left cannot hold is refused before anything is allocated for it.
TEST(JNoiseFilterSettings, CountsBeyondTheStreamAreRefused)
{
    const std::vector<unsigned char> bytes = streamed(JNoiseFilterSettings());
    for (std::size_t at : {std::size_t(64), std::size_t(68 + 36)}) {
        SCOPED_TRACE(at);
        std::vector<unsigned char> huge(bytes);
        putWord(huge, at, 0xFFFFFFF0u);
        JNoiseFilterSettings settings;
        try {
            readInto(huge, settings);
            ADD_FAILURE() << "accepted";
        } catch (const JEx &e) {
            EXPECT_STREQ(e.what(), "Unexpected end of file");
        }
    }
}

TEST(JNoiseFilterSettings, StrengthMapsHoldOneMinusTheClampedStrength)
{
    JNoiseFilterSettings settings;
    JNoiseProfile profile;
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(settings.strengthMapIsNoOp(JImageLib::YCrCbIndex(c)));
    settings.colorSamples()[14].strengthFactors[Y] = 1.002f;
    EXPECT_FALSE(settings.strengthMapIsNoOp(Y));
    EXPECT_TRUE(settings.strengthMapIsNoOp(Cr));
    settings.colorSamples()[14].strengthFactors[Y] = 1.0009f;
    EXPECT_TRUE(settings.strengthMapIsNoOp(Y));

    // Strength 0.55 times 2 is held to 1: t = 0. Factor 0: t = 1. Others 1 - 0.55.
    JNoiseFilterSample &doubled = settings.colorSamples()[0];
    JNoiseFilterSample &zeroed = settings.colorSamples()[70];
    doubled.strengthFactors[Y] = 2.0f;
    zeroed.strengthFactors[Y] = 0.0f;
    settings.buildNoiseMaps(profile);
    float y, cr, cb;
    doubled.lab.toYCrCb(y, cr, cb);
    EXPECT_EQ(settings.getStrengthMap(Y)->lookup(y, cr, cb), 0.0f);
    zeroed.lab.toYCrCb(y, cr, cb);
    EXPECT_EQ(settings.getStrengthMap(Y)->lookup(y, cr, cb), 1.0f);
    settings.colorSamples()[30].lab.toYCrCb(y, cr, cb);
    EXPECT_FLOAT_EQ(settings.getStrengthMap(Y)->lookup(y, cr, cb), 0.45f);
    EXPECT_FLOAT_EQ(settings.getStrengthMap(Cr)->lookup(y, cr, cb), 0.25f);

    // Further colours take their sample's strength, wherever they lie.
    settings.colorSamples()[30].strengthFactors[Cr] = 0.0f;
    settings.colorSamples()[30].extraColors = {JLabCoord(20.0f, 60.0f, -70.0f)};
    settings.buildNoiseMaps(profile);
    JLabCoord(20.0f, 60.0f, -70.0f).toYCrCb(y, cr, cb);
    EXPECT_EQ(settings.getStrengthMap(Cr)->lookup(y, cr, cb), 1.0f);
}

TEST(JNoiseFilterSettings, NoiseMapsScaleTheProfilesVariance)
{
    JNoiseProfile profile;
    JNoiseSample sample;
    sample.lab = JLabCoord(50.0f, 0.0f, 0.0f);
    for (int c = 0; c < 3; ++c)
        for (int level = 0; level < 5; ++level)
            sample.noise[c][level] = 0.01f;
    profile.addSample(sample);
    profile.buildProfile();
    JNoiseFilterSettings settings;
    settings.setSmoothness(Cb, 6.0f);
    settings.buildNoiseMaps(profile);
    const float sigma = profile.getDenseMap(Y, 0)->getCellValue(100);
    ASSERT_EQ(sigma, 0.01f);
    EXPECT_EQ(settings.getNoiseMap(Y, 0)->getCellValue(100), float(3.0 * 1.5 * double(0.01f * 0.01f) + 1e-8));
    EXPECT_NEAR(settings.getNoiseMap(Y, 3)->getCellValue(7), 4.5e-4 + 1e-8, 1e-10);
    EXPECT_NEAR(settings.getNoiseMap(Cb, 4)->getCellValue(500), 9e-4 + 1e-8, 1e-10);

    // An empty profile still leaves every cell above zero.
    JNoiseProfile empty;
    settings.buildNoiseMaps(empty);
    EXPECT_EQ(settings.getNoiseMap(Cr, 2)->getCellValue(0), 1e-8f);
}
