/*
 * Feeds known inputs to small helper functions and compares the results with fixed tables or with
 * a standard algorithm. The colour conversions are checked in both directions, the selection
 * helper against std::nth_element, the byte swaps on raw memory, and the list entry texts by
 * writing and reading them back. The libjpeg error exit is driven through a real decompressor,
 * with a message counter that its test must reset first. Apart from that counter the tests share
 * only constants, so they can run in any order.
 */
#include "JpegErrorManager.h"
#include "utils.h"

#include <gtest/gtest.h>

#include <jerror.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Absolute tolerance for quantities around 1. Hues run up to 360, where neighbouring doubles are
// about 6e-14 apart, so the comparisons with computed fractional hues use a looser 1e-9.
constexpr double kEps = 1e-12;

// Reference values from Python's colorsys (rgb_to_hsv, rgb_to_hls), hue in degrees, for colours
// whose channels are all different.
struct ColourRow {
    // One hue serves both models, while saturation differs: s belongs to HSV, hslS to HSL. The row
    // puts hslS before l, whereas colorsys returns lightness before saturation.
    double r, g, b, h, s, v, hslS, l;
};
// First row traced: the largest channel is 0.9 and the smallest 0.2, a spread of 0.7. So v = 0.9,
// s = 0.7 / 0.9 = 0.778, l = 1.1 / 2 = 0.55, and hslS = 0.7 / (1 - |2 * 0.55 - 1|) = 0.778. Blue
// is largest, so the hue is 60 * (4 + (0.2 - 0.4) / 0.7) = 222.857.
const ColourRow kColorsys[] = {
    {0.2, 0.4, 0.9, 222.85714285714286, 0.77777777777777768, 0.90000000000000002, 0.77777777777777757, 0.55000000000000004},
    {0.9, 0.1, 0.3, 345, 0.88888888888888895, 0.90000000000000002, 0.80000000000000004, 0.5},
    {0.3, 0.8, 0.5, 144, 0.625, 0.80000000000000004, 0.55555555555555558, 0.55000000000000004},
    {0.05, 0.5, 0.45, 173.33333333333331, 0.90000000000000002, 0.5, 0.81818181818181812, 0.27500000000000002},
    {0.7, 0.6, 0.1, 50, 0.85714285714285721, 0.69999999999999996, 0.75, 0.39999999999999997},
    {0.25, 0.15, 0.6, 253.33333333333334, 0.75, 0.59999999999999998, 0.59999999999999998, 0.375},
    {0.99, 0.98, 0.01, 59.387755102040813, 0.98989898989898994, 0.98999999999999999, 0.97999999999999998, 0.5},
    {0.4, 0.3, 0.35, 330, 0.25000000000000006, 0.40000000000000002, 0.1428571428571429, 0.34999999999999998},
    {0.324, 0.151, 0.651, 260.75999999999999, 0.76804915514592931, 0.65100000000000002, 0.6234413965087281, 0.40100000000000002},
    {0.072, 0.536, 0.366, 158.01724137931032, 0.86567164179104472, 0.53600000000000003, 0.76315789473684215, 0.30399999999999999},
    {0.058, 0.507, 0.037, 117.31914893617021, 0.92702169625246555, 0.50700000000000001, 0.86397058823529416, 0.27200000000000002},
    {0.434, 0.07, 0.091, 356.53846153846155, 0.83870967741935487, 0.434, 0.72222222222222221, 0.252},
};

} // namespace

TEST(ColourModels, MatchColorsysAndInvert)
{
    for (const ColourRow &c : kColorsys) {
        SCOPED_TRACE(testing::Message() << c.r << ", " << c.g << ", " << c.b);
        double h, s, v;
        RGBtoHSV(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_NEAR(h, c.h, 1e-9);
        EXPECT_NEAR(s, c.s, kEps);
        EXPECT_NEAR(v, c.v, kEps);
        double r, g, b;
        // The way back starts from the values just computed, not from the table, so this is a true
        // round trip. Mind the argument order: here the outputs come first, in RGBtoHSV they come
        // last.
        HSVtoRGB(&r, &g, &b, h, s, v);
        EXPECT_NEAR(r, c.r, kEps);
        EXPECT_NEAR(g, c.g, kEps);
        EXPECT_NEAR(b, c.b, kEps);

        double hl, sl, l;
        RGBtoHSL(c.r, c.g, c.b, &hl, &sl, &l);
        EXPECT_NEAR(hl, c.h, 1e-9);
        EXPECT_NEAR(sl, c.hslS, kEps);
        EXPECT_NEAR(l, c.l, kEps);
        HSLtoRGB(&r, &g, &b, hl, sl, l);
        EXPECT_NEAR(r, c.r, kEps);
        EXPECT_NEAR(g, c.g, kEps);
        EXPECT_NEAR(b, c.b, kEps);
    }
}

TEST(ColourModels, GreysTiesAndSectorBorders)
{
    struct Case {
        double r, g, b, h, s, v, hslS, l;
    };
    // With all channels equal the spread is 0, and for black the largest channel is 0 too, so a
    // plain division would give NaN; hue and saturation are expected to be 0 instead. For {1, 0,
    // 0.5} the red sector gives 60 * (0 - 0.5) / 1 = -30, which wraps to 330.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},           // black
        {1, 1, 1, 0, 0, 1, 0, 1},           // white
        {0.5, 0.5, 0.5, 0, 0, 0.5, 0, 0.5}, // grey
        {1, 0, 0, 0, 1, 1, 1, 0.5},
        {0, 0, 1, 240, 1, 1, 1, 0.5},
        {1, 0, 0.5, 330, 1, 1, 1, 0.5},     // negative red sector wrapped
        {1, 1, 0, 60, 1, 1, 1, 0.5},        // red and green tie
        {0, 1, 1, 180, 1, 1, 1, 0.5},       // green and blue tie
        {1, 0, 1, 300, 1, 1, 1, 0.5},       // red and blue tie
        {0.75, 0.75, 0.25, 60, 2.0 / 3, 0.75, 0.5, 0.5},
        {200, 100, 0, 30, 1, 200, -1, -1},  // HSV takes any scale (HSL is for the unit range)
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << ", " << c.g << ", " << c.b);
        double h, s, v;
        RGBtoHSV(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_NEAR(h, c.h, kEps);
        EXPECT_NEAR(s, c.s, kEps);
        EXPECT_NEAR(v, c.v, kEps);
        // A lightness of -1 marks a row that has no HSL expectation.
        if (c.l < 0)
            continue;
        double hl, sl, l;
        RGBtoHSL(c.r, c.g, c.b, &hl, &sl, &l);
        EXPECT_NEAR(hl, c.h, kEps);
        EXPECT_NEAR(sl, c.hslS, kEps);
        EXPECT_NEAR(l, c.l, kEps);
    }
}

TEST(ColourModels, HueIsPeriodicOnTheWayBack)
{
    struct Case {
        double h, r, g, b;
    };
    // Hues outside 0 to 360 must land on their equivalent: -270 + 360 = 90, halfway between yellow
    // and green, hence {0.5, 1, 0}. NaN is expected to act as hue 0; a NaN channel would fail,
    // because EXPECT_NEAR does not accept NaN.
    const Case cases[] = {
        {0, 1, 0, 0},     {60, 1, 1, 0},   {120, 0, 1, 0},    {180, 0, 1, 1},     {240, 0, 0, 1},
        {300, 1, 0, 1},   {30, 1, 0.5, 0}, {330, 1, 0, 0.5},  {360, 1, 0, 0},     {-60, 1, 0, 1},
        {480, 0, 1, 0},   {-270, 0.5, 1, 0},
        {-1e-17 + 360.0, 1, 0, 0}, // a tiny negative hue wrapped by adding 360 is exactly 360
        {std::nextafter(360.0, 0.0), 1, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "h = " << c.h);
        double r, g, b;
        HSVtoRGB(&r, &g, &b, c.h, 1, 1);
        EXPECT_NEAR(r, c.r, 1e-9);
        EXPECT_NEAR(g, c.g, 1e-9);
        EXPECT_NEAR(b, c.b, 1e-9);
        // Full saturation at lightness 0.5 gives the same pure colour as HSV with saturation and
        // value 1, so the same expected channels apply.
        HSLtoRGB(&r, &g, &b, c.h, 1, 0.5);
        EXPECT_NEAR(r, c.r, 1e-9);
        EXPECT_NEAR(g, c.g, 1e-9);
        EXPECT_NEAR(b, c.b, 1e-9);
    }

    // No saturation: grey at the value or lightness, whatever the hue.
    double r, g, b;
    HSVtoRGB(&r, &g, &b, 123, 0, 0.3);
    // Exact comparison: the value has to come through unchanged, while the HSL result below is
    // allowed rounding.
    EXPECT_EQ(r, 0.3);
    EXPECT_EQ(g, 0.3);
    EXPECT_EQ(b, 0.3);
    HSLtoRGB(&r, &g, &b, 123, 0, 0.3);
    EXPECT_NEAR(r, 0.3, kEps);
    EXPECT_NEAR(g, 0.3, kEps);
    EXPECT_NEAR(b, 0.3, kEps);
    // HSV is not clamped: a value above 1 gives channels above 1.
    HSVtoRGB(&r, &g, &b, 0, 1, 2.5);
    EXPECT_EQ(r, 2.5);
}

TEST(ColourModels, HslOutputsMayBeNull)
{
    // The outputs start at -1, outside every valid range, so one that is never written fails its
    // check.
    double l = -1;
    RGBtoHSL(0.2, 0.4, 0.6, nullptr, nullptr, &l);
    EXPECT_NEAR(l, 0.4, kEps);
    double h = -1, s = -1;
    RGBtoHSL(0.2, 0.4, 0.6, &h, &s, nullptr);
    // The spread is 0.4 with blue largest: 60 * (4 + (0.2 - 0.4) / 0.4) = 210.
    EXPECT_NEAR(h, 210, 1e-9);
    EXPECT_NEAR(s, 0.5, kEps);

    double g = -1;
    HSLtoRGB(nullptr, &g, nullptr, 120, 1, 0.5);
    EXPECT_NEAR(g, 1, kEps);
    // Nothing to compare here; the call passes by returning without writing through a null
    // pointer.
    HSLtoRGB(nullptr, nullptr, nullptr, 120, 1, 0.5);
}

TEST(QuickSelect, SmallCases)
{
    std::uint16_t four[] = {5, 1, 4, 2};
    // An even count yields the lower of the two middle values: sorted, this is 1, 2, 4, 5, and
    // index (4 - 1) / 2 = 1 holds 2.
    EXPECT_EQ(quick_select(four, 4), 2);

    std::uint16_t one[] = {7};
    EXPECT_EQ(quick_select(one, 1), 7);

    std::uint16_t two[] = {9, 3};
    EXPECT_EQ(quick_select(two, 2), 3);

    // Nothing to choose from: no read, 0.
    EXPECT_EQ(quick_select(nullptr, 0), 0);
    EXPECT_EQ(quick_select(nullptr, -3), 0);
}

TEST(QuickSelect, AgreesWithNthElement)
{
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 rng(20240611);
    const int sizes[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16, 31, 32, 100, 101, 999, 1000, 4096, 4097};
    const int ranges[] = {2, 16, 65536}; // many ties, some ties, nearly none
    for (int n : sizes) {
        for (int range : ranges) {
            // Repetitions 0 and 3 keep the random order, 1 sorts ascending and 2 descending, since
            // ordered input is a classic bad case for pivot selection.
            for (int rep = 0; rep < 4; ++rep) {
                std::uniform_int_distribution<int> dist(0, range - 1);
                std::vector<std::uint16_t> data(n);
                for (auto &v : data)
                    v = std::uint16_t(dist(rng));
                if (rep == 1)
                    std::sort(data.begin(), data.end());
                else if (rep == 2)
                    std::sort(data.rbegin(), data.rend());

                std::vector<std::uint16_t> expected = data;
                // Same lower-median index as quick_select: 49 for 100 elements, 50 for 101.
                const auto mid = expected.begin() + (n - 1) / 2;
                std::nth_element(expected.begin(), mid, expected.end());

                // quick_select reorders its input, so it gets a copy and data stays intact for the
                // comparison below.
                std::vector<std::uint16_t> work = data;
                ASSERT_EQ(quick_select(work.data(), n), *mid) << "n = " << n << ", range " << range << ", rep " << rep;
                // Reordered, but nothing lost or made up.
                std::sort(work.begin(), work.end());
                std::sort(data.begin(), data.end());
                ASSERT_EQ(work, data);
            }
        }
    }
    // Every element ties at the largest 16-bit value, so no pivot has a smaller or larger
    // neighbour; the selection must still end.
    std::vector<std::uint16_t> equal(257, 65535);
    EXPECT_EQ(quick_select(equal.data(), 257), 65535);
}

TEST(PainterZoom, LengthOfTheMappedUnitLine)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    QPainter painter(&image);
    EXPECT_DOUBLE_EQ(painterZoom(painter), 1.0);
    painter.scale(2, 2);
    painter.rotate(90);
    // After the quarter turn the matrix's horizontal scale term is about 0, so only the length of
    // the mapped line gives 2.
    EXPECT_NEAR(painterZoom(painter), 2.0, kEps);
    painter.translate(100, -50); // translation does not change the zoom
    EXPECT_NEAR(painterZoom(painter), 2.0, kEps);
    // Without the reset the next scale would multiply the current one and give 2 * 0.25 = 0.5.
    painter.resetTransform();
    painter.scale(0.25, 0.25);
    EXPECT_NEAR(painterZoom(painter), 0.25, kEps);
    painter.end();
}

TEST(SwapEndian, ReversesTheBytesOfEveryWord)
{
    const unsigned char b16[] = {0x11, 0x22, 0xAB, 0xCD};
    std::uint16_t w16[2];
    // Copying bytes in and comparing bytes out keeps the expectation independent of the machine's
    // own byte order.
    std::memcpy(w16, b16, sizeof w16);
    swapEndianArray16(w16, 2);
    const unsigned char e16[] = {0x22, 0x11, 0xCD, 0xAB};
    EXPECT_EQ(std::memcmp(w16, e16, sizeof w16), 0);

    const unsigned char b32[] = {0x11, 0x22, 0x33, 0x44, 0xF0, 0xE0, 0xD0, 0xC0};
    std::uint32_t w32[2];
    std::memcpy(w32, b32, sizeof w32);
    swapEndianArray32(w32, 2);
    // Each word is reversed in place; the words keep their order, so 0x44 leads and not 0xC0.
    const unsigned char e32[] = {0x44, 0x33, 0x22, 0x11, 0xC0, 0xD0, 0xE0, 0xF0};
    EXPECT_EQ(std::memcmp(w32, e32, sizeof w32), 0);

    const unsigned char b64[] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint64_t w64;
    std::memcpy(&w64, b64, sizeof w64);
    swapEndianArray64(&w64, 1);
    const unsigned char e64[] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(&w64, e64, sizeof w64), 0);

    // Count 0 leaves the words alone.
    std::memcpy(w32, b32, sizeof w32);
    swapEndianArray32(w32, 0);
    EXPECT_EQ(std::memcmp(w32, b32, sizeof w32), 0);
}

TEST(SwapEndianDeathTest, NullArrayAsserts)
{
    EXPECT_DEATH(swapEndianArray16(nullptr, 1), "pData != NULL && \"Cannot be NULL.\"");
    // A count of 0 does not excuse a null array: the pointer is checked even when there is no word
    // to swap.
    EXPECT_DEATH(swapEndianArray32(nullptr, 0), "pData != NULL && \"Cannot be NULL.\"");
    EXPECT_DEATH(swapEndianArray64(nullptr, 4), "pData != NULL && \"Cannot be NULL.\"");
}

namespace {

// Global because libjpeg calls its message handler as a plain function that receives only the
// decompressor.
int g_jpegMessages = 0;
void countJpegMessage(j_common_ptr)
{
    ++g_jpegMessages;
}

// Opens a decompressor on the bytes with my_error_exit as error exit. Returns true when libjpeg
// failed and control came back through the jump buffer, with libjpeg's message code.
bool readHeaderJumpsBack(const unsigned char *data, unsigned long size, int *messageCode)
{
    jpeg_decompress_struct cinfo;
    my_error_mgr jerr;
    // jpeg_std_error fills in all the default handlers, so the two replacements have to be set
    // after it.
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = my_error_exit;
    jerr.pub.output_message = countJpegMessage;
    // Must run before the first libjpeg call that can fail, or the error exit would jump through
    // an unset buffer. It returns 0 when called directly and nonzero when control jumps back.
    if (setjmp(jerr.setjmp_buffer)) {
        *messageCode = jerr.pub.msg_code;
        // The jump skips the normal clean-up below, so the failure path releases the decompressor
        // itself.
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from this memory without copying it, so data must stay valid until
    // the header has been read.
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_destroy_decompress(&cinfo);
    return false;
}

} // namespace

TEST(MyErrorExit, JumpsBackWithoutPrintingOnGarbage)
{
    g_jpegMessages = 0;
    const unsigned char garbage[] = "certainly not a JPEG stream";
    int code = -1;
    EXPECT_TRUE(readHeaderJumpsBack(garbage, sizeof garbage, &code));
    // The stream has to open with 0xFF 0xD8; the text starts with "ce", so reading stops at the
    // first marker.
    EXPECT_EQ(code, JERR_NO_SOI);
    EXPECT_EQ(g_jpegMessages, 0); // the error itself is not printed

    // A start-of-image marker followed by nothing usable fails further in (after libjpeg's own
    // end-of-data warnings), and still comes back.
    const unsigned char truncated[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00};
    code = -1;
    EXPECT_TRUE(readHeaderJumpsBack(truncated, sizeof truncated, &code));
    // The exact code is left open. The helper writes it only on failure, so -1 would mean that no
    // error came back.
    EXPECT_NE(code, -1);
}

TEST(ModifierKeys, NoneHeldOnTheOffscreenPlatform)
{
    EXPECT_FALSE(shiftKeyPressed());
    EXPECT_FALSE(altKeyPressed());
    EXPECT_FALSE(controlKeyPressed());
}

// How each entry text of a bulk list change reads, and the texts written for an element: read
// back, each gives the element, and the removal of "-" never reads as emptying the list.
TEST(ListEntries, KindsAndRoundTrips)
{
    // A leading "-" removes the rest, and exactly "--" clears the list. The prefixes ";+" and ";-"
    // state the kind outright and leave the remainder literal, while a ";" followed by anything
    // else is ordinary text.
    const struct {
        const char *text;
        ListEntryKind kind;
        const char *entry;
    } readings[] = {
        {"Alps", ListEntryKind::Addition, "Alps"},
        {"a-b", ListEntryKind::Addition, "a-b"},
        {"", ListEntryKind::Addition, ""},
        {"-Alps", ListEntryKind::Removal, "Alps"},
        {"-", ListEntryKind::Removal, ""},
        {"--", ListEntryKind::Clear, ""}, // as stored histories hold it
        {"---", ListEntryKind::Removal, "--"},
        {"--x", ListEntryKind::Removal, "-x"},
        {";+-", ListEntryKind::Addition, "-"},
        {";+--", ListEntryKind::Addition, "--"},
        {";+", ListEntryKind::Addition, ""},
        {";--", ListEntryKind::Removal, "-"},
        {";-x", ListEntryKind::Removal, "x"},
        {";-;+x", ListEntryKind::Removal, ";+x"},
        {";-", ListEntryKind::Removal, ""},
        {";x", ListEntryKind::Addition, ";x"},
    };
    for (const auto &r : readings) {
        SCOPED_TRACE(r.text);
        // The starting text proves that entry is written in every case, including those where it
        // must end up empty.
        QString entry = QStringLiteral("unset");
        EXPECT_EQ(listEntryKind(QString::fromUtf8(r.text), &entry), r.kind);
        EXPECT_EQ(entry, QString::fromUtf8(r.entry));
        EXPECT_EQ(listEntryKind(QString::fromUtf8(r.text)), r.kind);
    }

    // The prefixes are used only where the plain form would be misread. Removing "-" plainly would
    // give "--", which clears the list, so it is written ";--"; removing "--" gives "---", which
    // already reads correctly. Additions need ";+" when the element starts with "-", ";+" or ";-".
    const struct {
        const char *element;
        const char *addition;
        const char *removal;
    } written[] = {
        {"Alps", "Alps", "-Alps"},
        {"Places;Europe", "Places;Europe", "-Places;Europe"},
        {"-", ";+-", ";--"},
        {"--", ";+--", "---"},
        {"-x", ";+-x", "--x"},
        {";+", ";+;+", "-;+"},
        {";-x", ";+;-x", "-;-x"},
        {"20 \u00B0C", "20 \u00B0C", "-20 \u00B0C"},
    };
    for (const auto &w : written) {
        const QString element = QString::fromUtf8(w.element);
        SCOPED_TRACE(w.element);
        EXPECT_EQ(listAddition(element), QString::fromUtf8(w.addition));
        EXPECT_EQ(listRemoval(element), QString::fromUtf8(w.removal));
        QString entry;
        EXPECT_EQ(listEntryKind(listAddition(element), &entry), ListEntryKind::Addition);
        EXPECT_EQ(entry, element);
        EXPECT_EQ(listEntryKind(listRemoval(element), &entry), ListEntryKind::Removal);
        EXPECT_EQ(entry, element);
    }
}
