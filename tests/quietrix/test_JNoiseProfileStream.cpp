#include "JByteStream.h"
#include "JEx.h"
#include "JMemDevice.h"
#include "JNoiseFilterSettings.h"
#include "JNoiseProfile.h"
#include "JNoiseProfileStream.h"
#include "QtlessDataStream.h"
#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using JImageLib::Y;

namespace {

std::uint32_t wordAt(const std::vector<unsigned char> &bytes, std::size_t offset)
{
    return std::uint32_t(bytes[offset]) << 24 | std::uint32_t(bytes[offset + 1]) << 16 |
           std::uint32_t(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

// The text header of a saved profile: its count sits after version and revision.
std::string textHeaderOf(JNoiseProfile &profile)
{
    const std::vector<unsigned char> bytes = qxtest::profileStream(profile);
    const std::uint32_t n = wordAt(bytes, 8);
    return std::string(bytes.begin() + 12, bytes.begin() + 12 + n);
}

// The message of the JEx that body throws, or "(nothing thrown)".
template <typename Body>
std::string errorOf(Body body)
{
    try {
        body();
    } catch (const JEx &e) {
        return e.what();
    }
    return "(nothing thrown)";
}

JNoiseSample storedSample(const JLabCoord &lab, float base)
{
    JNoiseSample sample;
    sample.lab = lab;
    for (int c = 0; c < 3; ++c)
        for (int level = 0; level < 5; ++level)
            sample.noise[c][level] = base / float(1 + c + level);
    return sample;
}

// The fixtures of profile_fixtures.py, written once per run.
class ProfileFixtures : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new qxtest::TempDir;
        s_made = qxtest::runCommand("/usr/bin/python3 " + qxtest::quoted(qxtest::scriptPath("profile_fixtures.py")) +
                                    " " + qxtest::quoted(s_dir->path()))
                     .exitCode == 0;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!s_made)
            GTEST_SKIP() << "python3 could not write the fixtures";
    }
    static std::string path(const char *name) { return s_dir->file(name); }
    static std::vector<unsigned char> bytes(const char *name) { return qxtest::readFile(path(name)); }

    static qxtest::TempDir *s_dir;
    static bool s_made;
};
qxtest::TempDir *ProfileFixtures::s_dir = nullptr;
bool ProfileFixtures::s_made = false;

// A profile read from the fixture by path and from memory.
struct Loaded {
    JNoiseProfile byPath;
    JNoiseProfile fromMemory;
};

} // namespace

TEST(JNoiseProfileStream, EmptyHeaderLayout)
{
    JNoiseProfile profile;
    profile.addSample(storedSample(JLabCoord(50.0f, 0.0f, 0.0f), 0.01f));
    const std::vector<unsigned char> bytes = qxtest::profileStream(profile);
    EXPECT_EQ(wordAt(bytes, 0), 0xAE04u);
    EXPECT_EQ(wordAt(bytes, 4), 20u);
    EXPECT_EQ(wordAt(bytes, 8), 91u);
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 103),
              "\n\n<!-- Automatically generated. DO NOT EDIT. -->\n<profilehdr version=\"2.0\">\n\n</profilehdr>\n");
    // 282 bytes of records: the count, six absent strings of 17 bytes and eleven numbers of 16.
    EXPECT_EQ(wordAt(bytes, 103), 17u);
    EXPECT_EQ(wordAt(bytes, 107), 0u);  // id 0
    EXPECT_EQ(wordAt(bytes, 119), 1u);  // an absent string: one NUL
    EXPECT_EQ(bytes[123], 0);
    EXPECT_EQ(wordAt(bytes, 385), 1u);
    EXPECT_EQ(wordAt(bytes, 461), 4664u);
    // 72 colour samples of 40 bytes follow the settings' 68: 3409 bytes in all.
    EXPECT_EQ(bytes.size(), 3409u);
}

TEST(JNoiseProfileStream, TextHeaderElements)
{
    const struct {
        const char *name;
        void (*fill)(JNoiseProfileHdr &);
        const char *expected;
    } cases[] = {
        {"iso and quality", [](JNoiseProfileHdr &h) { h.iso.set(400); h.quality.set(2); },
         "  <iso>400</iso>\n  <quality>JPEG Fine</quality>\n\n</profilehdr>\n"},
        {"unknown quality", [](JNoiseProfileHdr &h) { h.quality.set(9); }, "  <quality>\?\?\?</quality>\n"},
        {"float", [](JNoiseProfileHdr &h) { h.shutterspeed.set(0.004f); }, "  <shutterspeed>0.004000</shutterspeed>\n"},
        {"escaped maker", [](JNoiseProfileHdr &h) { h.maker.set("a<b & c'\">"); },
         "  <maker>a&lt;b &amp; c&apos;&quot;&gt;</maker>\n"},
        {"comment last", [](JNoiseProfileHdr &h) { h.comment.set("x"); }, "  <comment>x</comment>\n</profilehdr>\n"},
        {"saturation by its own value", [](JNoiseProfileHdr &h) { h.saturation.set(4); h.contrast.set(1); },
         "  <contrast>Lowest</contrast>\n  <saturation>High</saturation>\n"},
        {"illuminant", [](JNoiseProfileHdr &h) { h.illuminant.set(12); }, "<illuminant>Fluor. D5700/7100K</illuminant>"},
        {"megapixels decimal", [](JNoiseProfileHdr &h) { h.megapixels.set(-3); }, "<megapixels>-3</megapixels>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        JNoiseProfile profile;
        c.fill(profile.header());
        const std::string text = textHeaderOf(profile);
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
}

TEST(JNoiseProfileStream, NameTables)
{
    JNoiseProfileHdr header;
    ASSERT_EQ(JNoiseProfileHdr::illumNames.size(), 20u);
    EXPECT_EQ(JNoiseProfileHdr::illumNames[11].id, 24);
    EXPECT_STREQ(JNoiseProfileHdr::illumNames[11].name.utf8(), "ISO studio tungsten");
    EXPECT_EQ(JNoiseProfileHdr::illumNames.back().id, 255);
    EXPECT_STREQ(JEnumNames::lookupName(5, JNoiseProfileHdr::hiLoNames, "?").utf8(), "Highest");
    EXPECT_STREQ(JEnumNames::lookupName(0, JNoiseProfileHdr::qualityNames, "none").utf8(), "none");
}

TEST(JNoiseProfileStream, RoundTripKeepsHeaderSamplesAndSettings)
{
    qxtest::TempDir dir;
    JNoiseProfile profile;
    JNoiseProfileHdr &h = profile.header();
    h.maker.set("Maker");
    h.film.set("");
    h.iso.set(3200);
    h.megapixels.set(24);
    h.exposurecomp.set(-0.7f);
    h.temperature.set(5200.0f);
    h.comment.set("line\nbreak");
    JNoiseSample first = storedSample(JLabCoord(30.0f, 12.0f, -8.0f), 0.03f);
    first.region = {10, 20, 74, 84};
    profile.addSample(first);
    profile.addSample(storedSample(JLabCoord(70.0f, -5.0f, 20.0f), 0.02f));
    profile.buildProfile();
    profile.settings()->setStrength(Y, 0.35f);
    profile.settings()->setLowFreqFlag(true);
    profile.settings()->colorSamples()[5].strengthFactors[1] = 1.75f;
    const std::string file = dir.file("round.qzp");
    profile.save(file.c_str());
    EXPECT_STREQ(profile.getFileName().utf8(), "round");

    const std::vector<unsigned char> bytes = qxtest::profileStream(profile);
    JNoiseProfile fromFile, fromMemory;
    fromFile.load(file.c_str());
    fromMemory.load(bytes.data(), int(bytes.size()));
    EXPECT_STREQ(fromFile.getPath().utf8(), file.c_str());
    EXPECT_TRUE(fromMemory.getPath().isEmpty());
    for (JNoiseProfile *read : {&fromFile, &fromMemory}) {
        const JNoiseProfileHdr &r = read->header();
        EXPECT_STREQ(r.maker.value.utf8(), "Maker");
        EXPECT_TRUE(r.film.present && r.film.value.isEmpty());
        EXPECT_FALSE(r.model.present || r.quality.present || r.shutterspeed.present || r.author.present);
        EXPECT_EQ(r.iso.value, 3200);
        EXPECT_EQ(r.megapixels.value, 24);
        EXPECT_EQ(r.exposurecomp.value, -0.7f);
        EXPECT_EQ(r.temperature.value, 5200.0f);
        EXPECT_STREQ(r.comment.value.utf8(), "line\nbreak");
        ASSERT_EQ(read->sampleCount(), 2);
        for (int i = 0; i < 2; ++i) {
            const JNoiseSample &a = profile.getSample(i), &b = read->getSample(i);
            EXPECT_EQ(std::memcmp(&a.lab, &b.lab, sizeof a.lab), 0);
            EXPECT_EQ(std::memcmp(a.noise, b.noise, sizeof a.noise), 0);
            float y, cr, cb, red, green, blue;
            a.lab.toYCrCb(y, cr, cb);
            a.lab.toRGB(red, green, blue);
            EXPECT_EQ(b.ycrcb[0], y);
            EXPECT_EQ(b.ycrcb[2], cb);
            EXPECT_EQ(b.rgb[1], green);
            EXPECT_EQ(b.region.left | b.region.top | b.region.right | b.region.bottom, 0);
        }
        EXPECT_EQ(read->settings()->getStrength(Y), 0.35f);
        EXPECT_TRUE(read->settings()->getLowFreqFlag());
        EXPECT_EQ(read->settings()->colorSamples()[5].strengthFactors[1], 1.75f);
        EXPECT_EQ(read->getDenseMap(Y, 2)->getCellValue(77), profile.getDenseMap(Y, 2)->getCellValue(77));
    }
}

TEST_F(ProfileFixtures, EveryVersionLoadsFromFileAndMemory)
{
    for (const char *name : {"ae04.qzp", "ae03.qzp", "ae02.qzp"}) {
        SCOPED_TRACE(name);
        const std::string version = name;
        Loaded loaded;
        loaded.byPath.load(path(name).c_str());
        const std::vector<unsigned char> data = bytes(name);
        loaded.fromMemory.load(data.data(), int(data.size()));
        for (JNoiseProfile *p : {&loaded.byPath, &loaded.fromMemory}) {
            const JNoiseProfileHdr &h = p->header();
            EXPECT_STREQ(h.maker.value.utf8(), "Maker <A>");
            EXPECT_EQ(h.iso.value, 400);
            EXPECT_EQ(h.megapixels.value, 24);
            EXPECT_EQ(h.illuminant.value, 21);
            EXPECT_EQ(h.saturation.value, 4);
            EXPECT_STREQ(h.comment.value.utf8(), "a & b");
            EXPECT_TRUE(h.colorspace.present);
            EXPECT_TRUE(h.exposurecomp.present);
            if (version == "ae02.qzp") {
                // Every stored value counts as present; the two fields it lacks do not.
                EXPECT_TRUE(h.film.present && h.author.present && h.sharpness.present);
                EXPECT_FALSE(h.shutterspeed.present || h.temperature.present);
                EXPECT_EQ(h.exposurecomp.value, 0.0f);
            } else {
                EXPECT_FALSE(h.film.present || h.author.present || h.sharpness.present);
                EXPECT_EQ(h.shutterspeed.value, 0.004f);
                EXPECT_EQ(h.temperature.value, 5500.0f);
                EXPECT_EQ(h.exposurecomp.value, version == "ae04.qzp" ? -0.5f : 0.0f);
            }
            ASSERT_EQ(p->sampleCount(), 2);
            EXPECT_EQ(p->getSample(0).lab.a, -3.25f);
            EXPECT_EQ(p->getSample(0).noise[2][3], 0.0015f);
            EXPECT_EQ(p->getSample(1).noise[1][4], 0.0005f);
            const JNoiseFilterSettings &s = *p->settings();
            EXPECT_EQ(s.getSmoothness(JImageLib::Cr), 3.5f);
            EXPECT_EQ(s.getUSMRadius(), 0.9f);
            EXPECT_FALSE(s.getUSMSuppressHalos());
            EXPECT_TRUE(s.getLowFreqFlag());
            ASSERT_EQ(s.colorSamples().size(), 1u);
            ASSERT_EQ(s.colorSamples()[0].extraColors.size(), 2u);
            EXPECT_EQ(s.colorSamples()[0].extraColors[1].b, -2.0f);
            EXPECT_GT(p->getDenseMap(Y, 0)->getCellValue(0), 0.0f);
        }
        EXPECT_STREQ(loaded.byPath.getFileName().utf8(), version.substr(0, 4).c_str());
    }
}

TEST_F(ProfileFixtures, HeaderRecordCases)
{
    JNoiseProfile none;
    none.load(path("records-none.qzp").c_str());
    const JNoiseProfileHdr &h = none.header();
    EXPECT_FALSE(h.maker.present || h.iso.present || h.shutterspeed.present || h.comment.present ||
                 h.exposurecomp.present);
    EXPECT_EQ(none.sampleCount(), 2);

    // An unknown id is skipped by its tag: 4 bytes for tag 2, none for tag 7. Either way the
    // records after it and the rest of the stream read as written.
    for (const char *name : {"records-id40-tag2.qzp", "records-id40-tag7.qzp"}) {
        SCOPED_TRACE(name);
        JNoiseProfile profile;
        profile.load(path(name).c_str());
        EXPECT_EQ(profile.header().iso.value, 800);
        EXPECT_STREQ(profile.header().comment.value.utf8(), "after");
        EXPECT_FALSE(profile.header().maker.present);
        EXPECT_EQ(profile.sampleCount(), 2);
    }
}

TEST_F(ProfileFixtures, OtherVersionWordsAreRefused)
{
    for (const char *name : {"ae05.qzp", "ae01.qzp"}) {
        SCOPED_TRACE(name);
        const std::vector<unsigned char> data = bytes(name);
        JNoiseProfile profile;
        EXPECT_EQ(errorOf([&] { profile.load(data.data(), int(data.size())); }),
                  "Invalid version or corrupted noise profile");
        EXPECT_EQ(errorOf([&] { profile.load(path(name).c_str()); }), "Invalid version or corrupted noise profile");
    }
}

TEST_F(ProfileFixtures, VersionOneProfile)
{
    const std::vector<unsigned char> expected = bytes("v1-expected.bin");
    ASSERT_EQ(expected.size(), 512u * 15 * 4);
    const std::vector<unsigned char> data = bytes("v1.qzp");
    Loaded loaded;
    loaded.byPath.load(path("v1.qzp").c_str());
    loaded.fromMemory.load(data.data(), int(data.size()));
    for (JNoiseProfile *p : {&loaded.byPath, &loaded.fromMemory}) {
        ASSERT_EQ(p->sampleCount(), 512);
        EXPECT_FALSE(p->header().maker.present || p->header().exposurecomp.present);
        for (int i = 0; i < 512; ++i) {
            const JNoiseSample &sample = p->getSample(i);
            ASSERT_EQ(sample.ycrcb[0], float((i >> 6) & 7) * 0.125f + 0.0625f) << i;
            ASSERT_EQ(sample.ycrcb[1], float((i >> 3) & 7) * 0.125f + 0.0625f) << i;
            ASSERT_EQ(sample.ycrcb[2], float(i & 7) * 0.125f + 0.0625f) << i;
            float want[15];
            std::memcpy(want, expected.data() + std::size_t(i) * sizeof want, sizeof want);
            ASSERT_EQ(std::memcmp(sample.noise, want, sizeof want), 0) << "sample " << i;
        }
    }
    // Y's reference cell (100) has the two decay values and the last halved once, not again.
    const JNoiseSample &reference = loaded.byPath.getSample(100);
    const float expectedY[5] = {0.8f, 0.4f, 0.2f, 0.2f, 0.2f};
    for (int level = 0; level < 5; ++level)
        EXPECT_EQ(reference.noise[0][level], expectedY[level]) << level;
}

TEST_F(ProfileFixtures, VersionOneDecayCountsOutsideOneToFive)
{
    for (const char *name : {"v1-n0.qzp", "v1-n6.qzp"}) {
        SCOPED_TRACE(name);
        const std::vector<unsigned char> data = bytes(name);
        JNoiseProfile profile;
        EXPECT_EQ(errorOf([&] { profile.loadV1(data.data(), int(data.size())); }), "Not a valid Version 1 profile");
        // load reports the profile stream's error, the one of its second attempt.
        EXPECT_EQ(errorOf([&] { profile.load(path(name).c_str()); }), "Invalid version or corrupted noise profile");
    }
}

TEST_F(ProfileFixtures, TruncatedAndGarbledStreamsFailCleanly)
{
    for (const char *name : {"ae04.qzp", "ae03.qzp", "ae02.qzp", "v1.qzp"}) {
        SCOPED_TRACE(name);
        const std::vector<unsigned char> data = bytes(name);
        // Every prefix that ends inside the data a reader needs fails with a message. (Version 1
        // profiles carry a few ignored bytes at the end.)
        const std::size_t needed = std::string(name) == "v1.qzp" ? data.size() - 26 : data.size();
        JNoiseProfile profile;
        for (std::size_t length = 0; length < needed; ++length) {
            const std::string error = errorOf([&] { profile.load(data.data(), int(length)); });
            ASSERT_TRUE(error == "Unexpected end of file" || error == "Invalid version or corrupted noise profile")
                << "length " << length << ": " << error;
        }
        // Random bytes overwritten: a load either succeeds or throws JEx, never anything else.
        std::mt19937 random(7);
        for (int round = 0; round < 100; ++round) {
            std::vector<unsigned char> garbled = data;
            for (int k = 0; k < 4; ++k)
                garbled[random() % garbled.size()] = static_cast<unsigned char>(random());
            try {
                profile.load(garbled.data(), int(garbled.size()));
            } catch (const JEx &) {
            }
        }
    }
}

// Counts larger than what follows are refused before anything is allocated for them.
TEST(JNoiseProfileStream, HugeCountsAreRefused)
{
    JNoiseProfile profile;
    std::vector<unsigned char> bytes = qxtest::profileStream(profile);
    const auto put = [&](std::size_t offset, std::uint32_t value) {
        for (int k = 0; k < 4; ++k)
            bytes[offset + std::size_t(k)] = static_cast<unsigned char>(value >> (24 - 8 * k));
    };
    const struct {
        const char *what;
        std::size_t offset;
    } cases[] = {{"text header", 8}, {"header records", 103}, {"samples", 385}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned char> original = bytes;
        put(c.offset, 0x7FFFFFF0u);
        JNoiseProfile read;
        EXPECT_EQ(errorOf([&] { read.load(bytes.data(), int(bytes.size())); }), "Unexpected end of file");
        bytes = original;
    }
}

TEST(JNoiseProfileStream, FailedSaveKeepsTheOldFile)
{
    qxtest::TempDir dir;
    const std::string file = dir.file("keep.qzp");
    qxtest::writeFile(file, "old", 3);
    JNoiseProfile profile;
    // A stream destroyed before commit, as when writing throws half-way.
    {
        qtless::QFile target(file.c_str());
        qtless::QDataStream stream(&target, qtless::IO_WriteOnly);
        stream << profile;
    }
    EXPECT_EQ(qxtest::readFile(file), (std::vector<unsigned char>{'o', 'l', 'd'}));
    EXPECT_EQ(errorOf([&] { profile.save((dir.path() + "/missing/x.qzp").c_str()); }).rfind("Error opening", 0), 0u);
    profile.save(file.c_str());
    EXPECT_EQ(qxtest::readFile(file).size(), 3409u - 72u);
}

TEST(JMemDevice, BorrowedBytesAreReadInPlaceAndCopiedOnWrite)
{
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    JMemDevice device(bytes, 8, JMemDevice::Borrow);
    EXPECT_EQ(device.buf(), bytes);
    unsigned char first[4];
    EXPECT_EQ(device.readAtMost(first, 4), 4u);
    device.writeAtMost("xy", 2);
    EXPECT_NE(device.buf(), bytes);
    EXPECT_EQ(bytes[4], 5);
    EXPECT_EQ(std::memcmp(device.buf(), "\1\2\3\4xy\7\10", 8), 0);
}
