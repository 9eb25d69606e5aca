/*
 * Runs two lossless JPEG decoders, one for Canon data and one for DNG data, over the same streams
 * and compares their rasters sample by sample. Most streams come from an encoder that also hands
 * back the samples it wrote, and one is built by hand and one read from a real CR2. Small helpers
 * allocate the raster, set up a decoder and call it, so a test mostly computes the expected raster
 * from the encoder's samples. The tests then cover table lookup, slices, refused headers, damaged
 * data and cancellation. The row observer, the strip size and the counts of cached table sets are
 * static and outlast a test, so they are reset in teardown or compared as differences.
 */
#include "LosslessJpegDecoder.h"

#include "CLosslessJpegDngDecoder.h"
#include "CWbLut.h"
#include "LosslessTestSupport.h"
#include "MError.h"
#include "MessageCapture.h"
#include "Tiffer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using lumoratest::EncodedStream;
using lumoratest::PriorityTask;
using lumoratest::RasterReader;

// The value of a case key, or the fallback.
int keyOf(const QString &keys, const char *name, int fallback)
{
    // The word boundary keeps a short key from matching the tail of a longer one. The underscore
    // counts as a word character, so asking for "rows" would not find "restart_rows=2". Only
    // digits are captured, so a key with a word as its value, such as "tables=fixed", gives the
    // fallback.
    const QRegularExpression pattern(QStringLiteral("\\b%1=(\\d+)").arg(QLatin1String(name)));
    const QRegularExpressionMatch match = pattern.match(keys);
    return match.hasMatch() ? match.captured(1).toInt() : fallback;
}

// Counts the raster samples that one coded column yields. The sraw modes carry extra samples of
// the first component: 3 components give 3 + 1 = 4 samples with sraw=21 and 3 + 3 = 6 with
// sraw=22. Tests multiply the case's width by this to get the raster width.
int samplesPerColumn(const QString &keys)
{
    const int sraw = keyOf(keys, "sraw", 0);
    return keyOf(keys, "components", 1) + (sraw == 21 ? 1 : sraw == 22 ? 3 : 0);
}

// The identity table's entry of a sample: black 0, white 2^bits - 1 and gains 1 leave only the
// move to 14 bits.
uint16_t identityEntry(uint16_t sample, int bits)
{
    // The largest 12-bit sample, 4095, becomes 4095 << 2 = 16380, and the largest 16-bit one,
    // 65535, becomes 65535 >> 2 = 16383. Above 14 bits the low bits are lost, so the original
    // samples can't be recovered from the entries.
    return uint16_t(bits <= 14 ? sample << (14 - bits) : sample >> (bits - 14));
}

std::vector<uint16_t> identityEntries(const std::vector<uint16_t> &samples, int bits)
{
    std::vector<uint16_t> entries(samples.size());
    std::transform(samples.begin(), samples.end(), entries.begin(), [bits](uint16_t v) { return identityEntry(v, bits); });
    return entries;
}

// Decodes with the Canon decoder through the identity table into a raster of that size.
bool decodeCanon(const QByteArray &stream, int width, int height, TBufferedPointer<unsigned short> &raster,
                 std::size_t stripBytes = 0, const unsigned short *slices = nullptr, TmTask *task = nullptr)
{
    RasterReader reader(width, height);
    raster.allocate(std::size_t(width) * std::size_t(height), width);
    PriorityTask defaultTask;
    LosslessJpegDecoder decoder(&reader);
    // Equal gains make the result independent of the channel a position belongs to, so callers
    // need no phase. The white of -1 stands for the top value of the stream's own precision, which
    // lets one setup serve streams of differing bit depths.
    decoder.setWb(0, -1, std::array<float, 4>{1, 1, 1, 1}.data());
    if (slices)
        decoder.setCr2Slice(slices);
    // The decoder is given a task in either case. The default one lives in this function and so
    // outlasts the call, while a caller that wants to cancel passes its own.
    return decoder.decode(raster, lumoratest::byteBuffer(stream, stripBytes), task ? task : &defaultTask);
}

// With no table the DNG decoder stores the samples as they were coded, so callers compare with the
// encoder's samples themselves and not with identityEntries, as they do for decodeCanon. The
// raster is allocated here, which means that anything the caller put in it before is not kept.
bool decodeDngBuffered(const QByteArray &stream, int width, int height, TBufferedPointer<unsigned short> &raster,
                       std::size_t stripBytes = 0, CWbLut *lut = nullptr, TmTask *task = nullptr)
{
    RasterReader reader(width, height);
    raster.allocate(std::size_t(width) * std::size_t(height), width);
    PriorityTask defaultTask;
    CLosslessJpegDngDecoder decoder(&reader);
    return decoder.decode(raster, lumoratest::byteBuffer(stream, stripBytes), task ? task : &defaultTask, lut);
}

// The stream is taken by value because the decoder wants a writable pointer. Calling data() on
// this copy detaches it from shared bytes, so the caller's stream can be decoded again unchanged.
// Both lengths are passed in bytes, hence the raster's size times 2.
bool decodeDngMemory(QByteArray stream, int width, int height, std::vector<uint16_t> &raster, CWbLut *lut = nullptr)
{
    RasterReader reader(width, height);
    raster.assign(std::size_t(width) * std::size_t(height), 0);
    CLosslessJpegDngDecoder decoder(&reader);
    return decoder.decode(reinterpret_cast<unsigned char *>(stream.data()), int(stream.size()),
                          reinterpret_cast<unsigned char *>(raster.data()), int(raster.size() * 2), lut);
}

// The offset of a marker's first byte in a stream's header, or -1.
qsizetype markerAt(const QByteArray &stream, unsigned char second)
{
    // The walk starts behind the two-byte start marker and hops from segment to segment.
    for (qsizetype i = 2; i + 1 < stream.size();) {
        if (uchar(stream[i]) != 0xFF)
            return -1;
        if (uchar(stream[i + 1]) == second)
            return i;
        // A segment's length counts its own two bytes but not the marker, hence the extra 2. A
        // table segment at offset 2 with length 21 puts the next marker at 2 + 2 + 21 = 25. The
        // coded data behind the scan header has no such lengths, so only markers up to and
        // including the scan's can be found this way.
        i += 2 + (uchar(stream[i + 2]) << 8 | uchar(stream[i + 3]));
    }
    return -1;
}

class LosslessJpegDecoderTest : public ::testing::Test
{
protected:
    // A failed ASSERT returns from the test body at once, past any reset written there, but
    // teardown still runs. Without it, an observer or a strip size left behind would act on the
    // tests that follow in the same process.
    void TearDown() override
    {
        Lossy::setRowObserverForTesting(nullptr);
        TBufferedPointer<unsigned char>::setStripElementsForTesting(0);
    }
};

// --- The encoder's streams

TEST_F(LosslessJpegDecoderTest, BothDecodersGiveTheEncodersSamples)
{
    LUMORA_REQUIRE_ENCODER();
    // Each string is both the order to the encoder and the source of the expected sizes, which
    // keyOf reads back below. A new case therefore has to name its width and height, since the
    // fallback of 0 would make the raster empty.
    const QStringList cases = {
        QStringLiteral("width=23 height=9 precision=12 predictor=1"),
        QStringLiteral("width=23 height=9 precision=12 predictor=2"),
        QStringLiteral("width=23 height=9 precision=12 predictor=3"),
        QStringLiteral("width=23 height=9 precision=12 predictor=4"),
        QStringLiteral("width=23 height=9 precision=12 predictor=5"),
        QStringLiteral("width=23 height=9 precision=12 predictor=6"),
        QStringLiteral("width=23 height=9 precision=12 predictor=7"),
        QStringLiteral("width=16 height=8 components=2 precision=10"),
        QStringLiteral("width=16 height=8 components=3 precision=14"),
        QStringLiteral("width=12 height=8 components=4 precision=12 predictor=6"),
        QStringLiteral("width=10 height=6 precision=2"),
        // Codes longer than the precision.
        QStringLiteral("width=10 height=6 precision=2 predictor=7 tables=fixed"),
        QStringLiteral("width=20 height=6 components=2 precision=8 tables=fixed"),
        // Every category; differences that wrap modulo 2^16.
        QStringLiteral("width=20 height=8 precision=16 pattern=extremes"),
        QStringLiteral("width=20 height=8 components=2 precision=16 predictor=4 pattern=extremes"),
        QStringLiteral("width=20 height=8 precision=15 predictor=4 pattern=extremes"),
        QStringLiteral("width=20 height=8 precision=9 predictor=6 pattern=extremes"),
        // Restart intervals of whole rows; the first row of each predicts from the left.
        QStringLiteral("width=17 height=9 precision=12 restart_rows=1"),
        QStringLiteral("width=16 height=9 components=2 precision=12 predictor=5 restart_rows=2"),
        QStringLiteral("width=16 height=8 components=3 precision=12 predictor=3 restart_rows=3 tables=split"),
        QStringLiteral("width=16 height=8 components=3 precision=12 tables=reversed"),
        QStringLiteral("width=16 height=8 components=3 precision=12 predictor=2 tables=shared"),
        QStringLiteral("width=16 height=8 components=2 precision=12 tables=crossed"),
        QStringLiteral("width=16 height=8 precision=14 pt=2"),
        QStringLiteral("width=12 height=6 components=3 precision=15 sraw=21"),
        QStringLiteral("width=12 height=6 components=3 precision=15 sraw=22"),
    };
    const std::vector<EncodedStream> streams = lumoratest::encodeStreams(cases);
    ASSERT_EQ(streams.size(), std::size_t(cases.size()));
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].toStdString());
        // The raster width counts samples, not coded columns: width=12 with components=3 and
        // sraw=22 gives 12 * 6 = 72.
        const int width = keyOf(cases[i], "width", 0) * samplesPerColumn(cases[i]);
        const int height = keyOf(cases[i], "height", 0);
        // The point transform drops low bits before coding, so the samples have fewer bits than
        // the stated precision. With precision=14 and pt=2 they have 12, and the identity table
        // moves them up by 2.
        const int bits = keyOf(cases[i], "precision", 12) - keyOf(cases[i], "pt", 0);
        const std::vector<uint16_t> &expected = streams[std::size_t(i)].samples;
        ASSERT_EQ(expected.size(), std::size_t(width) * std::size_t(height));

        TBufferedPointer<unsigned short> raster;
        ASSERT_TRUE(decodeCanon(streams[std::size_t(i)].stream, width, height, raster));
        EXPECT_EQ(lumoratest::rasterSamples(raster, width, height), identityEntries(expected, bits));

        // The DNG decoder holds at most four samples per column.
        const bool dngTakes = samplesPerColumn(cases[i]) <= 4;
        std::vector<uint16_t> plain;
        EXPECT_EQ(decodeDngMemory(streams[std::size_t(i)].stream, width, height, plain), dngTakes);
        if (dngTakes) {
            EXPECT_EQ(plain, expected);
        }
        // Strips of 7 bytes end inside codes, stuffed bytes and markers.
        TBufferedPointer<unsigned short> buffered;
        EXPECT_EQ(decodeDngBuffered(streams[std::size_t(i)].stream, width, height, buffered, 7), dngTakes);
        if (dngTakes) {
            EXPECT_EQ(lumoratest::rasterSamples(buffered, width, height), expected);
        }
    }
}

TEST_F(LosslessJpegDecoderTest, StripEndsInsideCodesChangeNothing)
{
    LUMORA_REQUIRE_ENCODER();
    const std::vector<EncodedStream> streams =
        lumoratest::encodeStreams({QStringLiteral("width=40 height=12 components=2 precision=16 pattern=extremes restart_rows=3")});
    ASSERT_EQ(streams.size(), 1u);
    const int width = 80, height = 12;
    // Strips of 1 byte put a border between any two neighbouring bytes, so a code longer than 8
    // bits has to be gathered from several strips. The larger sizes move the borders to other
    // places in the codes, and the raster must come out the same.
    for (std::size_t strip : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(5), std::size_t(64)}) {
        SCOPED_TRACE(strip);
        TBufferedPointer<unsigned short> canon, dng;
        ASSERT_TRUE(decodeCanon(streams[0].stream, width, height, canon, strip));
        EXPECT_EQ(lumoratest::rasterSamples(canon, width, height), identityEntries(streams[0].samples, 16));
        ASSERT_TRUE(decodeDngBuffered(streams[0].stream, width, height, dng, strip));
        EXPECT_EQ(lumoratest::rasterSamples(dng, width, height), streams[0].samples);
    }
}

TEST_F(LosslessJpegDecoderTest, ATableBlockSeenBeforeDecodesFromTheCache)
{
    LUMORA_REQUIRE_ENCODER();
    // Two frames of one size and data have one table block; a third with other data has its own.
    const std::vector<EncodedStream> streams = lumoratest::encodeStreams(
        {QStringLiteral("width=30 height=7 components=3 precision=13 tables=reversed seed=41"),
         QStringLiteral("width=30 height=7 components=3 precision=13 tables=reversed seed=41"),
         QStringLiteral("width=30 height=7 components=3 precision=13 tables=reversed seed=42")});
    ASSERT_EQ(streams.size(), 3u);
    // Earlier tests in the same process may already have filled the caches, so only the growth is
    // checked. The first stream adds a set, the second finds it again and the third adds its own,
    // which makes 2 for each decoder. A test that decoded one of these table blocks earlier would
    // make the growth smaller.
    const int canonBefore = LosslessJpegDecoder::cachedTableSets();
    const int dngBefore = CLosslessJpegDngDecoder::cachedTableSets();
    for (const EncodedStream &stream : streams) {
        TBufferedPointer<unsigned short> canon, dng;
        ASSERT_TRUE(decodeCanon(stream.stream, 90, 7, canon));
        EXPECT_EQ(lumoratest::rasterSamples(canon, 90, 7), identityEntries(stream.samples, 13));
        ASSERT_TRUE(decodeDngBuffered(stream.stream, 90, 7, dng));
        EXPECT_EQ(lumoratest::rasterSamples(dng, 90, 7), stream.samples);
    }
    EXPECT_EQ(LosslessJpegDecoder::cachedTableSets(), canonBefore + 2);
    EXPECT_EQ(CLosslessJpegDngDecoder::cachedTableSets(), dngBefore + 2);
}

// --- Laying samples into the raster

// The channel of raster position (x, y): red rows have parity gry, and on them the green stands
// at column parity grx; on the other rows blue stands below that green.
int channelAt(int x, int y, int grx, int gry)
{
    // With grx 1 and gry 0, the positions (0,0), (1,0), (0,1) and (1,1) have channels 0, 1, 2 and
    // 3. With grx 0 and gry 1, the same positions have channels 3, 2, 1 and 0.
    const bool redRow = (y & 1) == gry;
    const bool greenColumn = (x & 1) == grx;
    return redRow ? (greenColumn ? 1 : 0) : (greenColumn ? 3 : 2);
}

// Gains that tell the four channels apart: entry = int(gain x v) << (14 - bits).
const float kGains[4] = {1.0f, 0.75f, 0.5f, 0.25f};

uint16_t gainEntry(uint16_t sample, int channel, int bits)
{
    // The product is cut to an integer before the shift, and the order matters. A 12-bit sample
    // 1001 at gain 0.75 gives 750.75, so 750, and 750 << 2 = 3000; shifting first would give 3003.
    // The shift needs bits to be at most 14.
    return uint16_t(int(kGains[channel] * float(sample)) << (14 - bits));
}

TEST_F(LosslessJpegDecoderTest, SlicesFillBandAfterBandThroughTheChannelOfEachPosition)
{
    LUMORA_REQUIRE_ENCODER();
    // 2 bands of 6 columns and one of 4: a raster 16 wide, 5 high; the frame's 80 samples.
    const std::vector<EncodedStream> streams =
        lumoratest::encodeStreams({QStringLiteral("width=8 height=5 components=2 precision=12")});
    ASSERT_EQ(streams.size(), 1u);
    // A stream row has 8 * 2 = 16 samples, just as wide as the raster, so the data would also fit
    // without slices. Only the positions would differ, and the comparison below catches that.
    const unsigned short slices[3] = {2, 6, 4};
    const int width = 16, height = 5;
    for (const auto &[grx, gry] : {std::pair{1, 0}, std::pair{0, 1}}) {
        SCOPED_TRACE(testing::Message() << "grx " << grx << " gry " << gry);
        std::vector<uint16_t> expected(std::size_t(width * height));
        // The stream fills one band from top to bottom before it starts the next. A full band
        // takes 5 * 6 = 30 samples, so sample 65 is number 5 of band 2; that band is 4 wide and
        // begins at column 12, which puts the sample at row 1, column 13.
        for (int s = 0; s < width * height; ++s) {
            const int band = std::min(s / (height * 6), 2);
            const int inBand = s - band * height * 6;
            const int bandWidth = band == 2 ? 4 : 6;
            const int y = inBand / bandWidth, x = inBand % bandWidth + band * 6;
            expected[std::size_t(y * width + x)] = gainEntry(streams[0].samples[std::size_t(s)], channelAt(x, y, grx, gry), 12);
        }
        RasterReader reader(width, height);
        reader.setPhase(grx, gry);
        TBufferedPointer<unsigned short> raster;
        raster.allocate(std::size_t(width * height), width);
        PriorityTask task;
        LosslessJpegDecoder canon(&reader);
        canon.setWb(0, 4095, kGains);
        canon.setCr2Slice(slices);
        ASSERT_TRUE(canon.decode(raster, lumoratest::byteBuffer(streams[0].stream), &task));
        EXPECT_EQ(lumoratest::rasterSamples(raster, width, height), expected);

        CWbLut lut;
        const unsigned int black[4] = {0, 0, 0, 0};
        // The table gets the same black, white and gains as the Canon decoder above, so one
        // expected raster serves both.
        ASSERT_TRUE(lut.init(12, black, 4095, kGains, CWbLut::Switches()));
        TBufferedPointer<unsigned short> dngRaster;
        dngRaster.allocate(std::size_t(width * height), width);
        CLosslessJpegDngDecoder dng(&reader);
        dng.setCr2Slice(slices);
        ASSERT_TRUE(dng.decode(dngRaster, lumoratest::byteBuffer(streams[0].stream), &task, &lut));
        EXPECT_EQ(lumoratest::rasterSamples(dngRaster, width, height), expected);
    }
}

TEST_F(LosslessJpegDecoderTest, AStreamRowTwiceTheRasterRowFillsTwoRows)
{
    LUMORA_REQUIRE_ENCODER();
    const std::vector<EncodedStream> streams =
        lumoratest::encodeStreams({QStringLiteral("width=6 height=4 components=2 precision=12")});
    ASSERT_EQ(streams.size(), 1u);
    const int width = 6, height = 8;
    std::vector<uint16_t> expected(std::size_t(width * height));
    // The stream has 4 rows of 12 samples and the raster 8 rows of 6, 48 samples either way, so
    // sample i lands at position i. Sample 17 ends up in raster row 2, column 5, and must take
    // channel 1 from there; its place in the stream, row 1, column 5, would give channel 3.
    for (int i = 0; i < width * height; ++i)
        expected[std::size_t(i)] = gainEntry(streams[0].samples[std::size_t(i)], channelAt(i % width, i / width, 1, 0), 12);
    RasterReader reader(width, height);
    reader.setPhase(1, 0);
    TBufferedPointer<unsigned short> raster;
    raster.allocate(std::size_t(width * height), width);
    PriorityTask task;
    LosslessJpegDecoder canon(&reader);
    canon.setWb(0, 4095, kGains);
    ASSERT_TRUE(canon.decode(raster, lumoratest::byteBuffer(streams[0].stream), &task));
    EXPECT_EQ(lumoratest::rasterSamples(raster, width, height), expected);

    CWbLut lut;
    const unsigned int black[4] = {0, 0, 0, 0};
    ASSERT_TRUE(lut.init(12, black, 4095, kGains, CWbLut::Switches()));
    std::vector<uint16_t> plain;
    // Without a table the order of the samples is checked alone, and the mapped decode below then
    // adds the channels.
    ASSERT_TRUE(decodeDngMemory(streams[0].stream, width, height, plain, nullptr));
    EXPECT_EQ(plain, streams[0].samples);
    CLosslessJpegDngDecoder dng(&reader);
    std::vector<uint16_t> mapped(expected.size());
    QByteArray stream = streams[0].stream;
    ASSERT_TRUE(dng.decode(reinterpret_cast<unsigned char *>(stream.data()), int(stream.size()),
                           reinterpret_cast<unsigned char *>(mapped.data()), int(mapped.size() * 2), &lut));
    EXPECT_EQ(mapped, expected);
}

// A hand-made 8-bit stream of one sample: table codes "0" (category 0) and "10" (category 8);
// the difference -200 from the prediction 128 reconstructs -72.
QByteArray negativeSampleStream()
{
    return QByteArray::fromHex("ffd8"
                               "ffc4001500" "01010000000000000000000000000000" "0008"
                               "ffc3000b08000100010101" "1100"
                               "ffda0008010100" "010000"
                               "8dff00" "ffd9");
}

TEST_F(LosslessJpegDecoderTest, ANegativeReconstructionIsKeptModulo2To16AndLookedUpClamped)
{
    std::vector<uint16_t> plain;
    ASSERT_TRUE(decodeDngMemory(negativeSampleStream(), 1, 1, plain));
    // The sample is stored as 65536 - 72 = 65464.
    EXPECT_EQ(plain[0], uint16_t(-72));
    // Through a table the sample takes the table's last entry: above white, so white.
    TBufferedPointer<unsigned short> raster;
    ASSERT_TRUE(decodeCanon(negativeSampleStream(), 1, 1, raster));
    // The white of 8 bits, 255, is moved up by 14 - 8 = 6 bits and gives 16320.
    EXPECT_EQ(lumoratest::rasterSamples(raster, 1, 1)[0], uint16_t(255 << 6));
}

// --- Refusals and bad data

TEST_F(LosslessJpegDecoderTest, RefusedFramesWriteNothingAndLogOneLine)
{
    LUMORA_REQUIRE_ENCODER();
    const std::vector<EncodedStream> streams =
        lumoratest::encodeStreams({QStringLiteral("width=8 height=4 components=2 precision=12")});
    ASSERT_EQ(streams.size(), 1u);
    const QByteArray good = streams[0].stream;
    // Adding 4 skips the marker and the length, so the offsets point at the first byte of each
    // segment's content. In the frame, the precision is followed by two bytes of lines and two of
    // columns. In the scan, the component count and two bytes for each of the 2 components put the
    // predictor at 5 and the point transform at 7, so these offsets hold for two-component streams
    // only.
    const qsizetype frame = markerAt(good, 0xC3) + 4, scan = markerAt(good, 0xDA) + 4, tables = markerAt(good, 0xC4) + 4;
    // A marker that was not found gives -1 + 4 = 3, while one that was found gives at least 2 + 4
    // = 6.
    ASSERT_GT(frame, 4);
    struct Case
    {
        const char *name;
        qsizetype at;
        QByteArray bytes;
        int rasterHeight;
    };
    // The last case replaces nothing and leaves the stream valid. Its 16 * 4 = 64 samples meet a
    // raster of 16 * 3 = 48, so the refusal comes from the size alone.
    const Case cases[] = {
        {"precision 0", frame, QByteArray(1, 0), 4},
        {"precision 17", frame, QByteArray(1, 17), 4},
        {"no lines", frame + 1, QByteArray(2, 0), 4},
        {"no columns", frame + 3, QByteArray(2, 0), 4},
        {"predictor 8", scan + 5, QByteArray(1, 8), 4},
        {"a point transform of the whole precision", scan + 7, QByteArray(1, 12), 4},
        {"no table 0", tables, QByteArray(1, 2), 4},
        {"more samples than the raster", 0, {}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray stream = good;
        stream.replace(c.at, c.bytes.size(), c.bytes);
        const int width = 16, height = c.rasterHeight;
        {
            lumoratest::MessageCapture log;
            TBufferedPointer<unsigned short> raster;
            raster.allocate(std::size_t(width * height), width);
            // The raster is filled with a value other than zero so that a write of zeros would
            // show too. Its rows are reached one span at a time, hence the seek before each fill.
            // decodeCanon can't be used here, because it allocates the raster anew.
            for (int y = 0; y < height; ++y) {
                raster.seekSpan(std::size_t(y));
                std::fill_n(static_cast<unsigned short *>(raster), width, 0x5555);
            }
            RasterReader reader(width, height);
            PriorityTask task;
            LosslessJpegDecoder decoder(&reader);
            EXPECT_FALSE(decoder.decode(raster, lumoratest::byteBuffer(stream), &task));
            EXPECT_EQ(lumoratest::rasterSamples(raster, width, height), std::vector<uint16_t>(std::size_t(width * height), 0x5555));
            EXPECT_EQ(log.lines().filter(QStringLiteral("refusing the stream")).size(), 1);
        }
        // The first capture ended with its block, so this one counts just the two DNG calls, one
        // line for each.
        lumoratest::MessageCapture log;
        std::vector<uint16_t> plain;
        EXPECT_FALSE(decodeDngMemory(stream, width, height, plain));
        TBufferedPointer<unsigned short> buffered;
        EXPECT_FALSE(decodeDngBuffered(stream, width, height, buffered));
        EXPECT_EQ(log.lines().filter(QStringLiteral("refusing the stream")).size(), 2);
    }

    // A restart interval of 0 means none.
    QByteArray withZeroInterval = good;
    withZeroInterval.insert(2, QByteArray::fromHex("ffdd00040000"));
    TBufferedPointer<unsigned short> raster;
    ASSERT_TRUE(decodeCanon(withZeroInterval, 16, 4, raster));
    EXPECT_EQ(lumoratest::rasterSamples(raster, 16, 4), identityEntries(streams[0].samples, 12));
}

// Decodes through both decoders' three entries; each must answer false or throw MError 1014 and
// release the raster. Answers how many of the entries gave up.
int decodeBadStream(const QByteArray &stream, int width, int height)
{
    int failures = 0;
    auto buffered = [&](auto decode) {
        TBufferedPointer<unsigned short> raster;
        try {
            // When decode throws, the addition never takes place and the handler counts the
            // failure instead, so an entry adds at most 1.
            failures += decode(raster) ? 0 : 1;
        } catch (const MError &error) {
            EXPECT_EQ(error.type(), MError::eBadJpegData);
            EXPECT_EQ(raster.size(), 0u);
            ++failures;
        }
    };
    buffered([&](TBufferedPointer<unsigned short> &raster) { return decodeCanon(stream, width, height, raster); });
    buffered([&](TBufferedPointer<unsigned short> &raster) { return decodeDngBuffered(stream, width, height, raster, 5); });
    std::vector<uint16_t> plain;
    // This call stands outside the try block, so the memory entry has to report bad data through
    // its answer; an exception from it would fail the test.
    failures += decodeDngMemory(stream, width, height, plain) ? 0 : 1;
    return failures;
}

TEST_F(LosslessJpegDecoderTest, TruncatedAndCorruptStreamsFailCleanly)
{
    LUMORA_REQUIRE_ENCODER();
    const std::vector<EncodedStream> streams = lumoratest::encodeStreams(
        {QStringLiteral("width=24 height=16 components=2 precision=14 restart_rows=4 pattern=extremes")});
    ASSERT_EQ(streams.size(), 1u);
    const QByteArray good = streams[0].stream;
    const qsizetype scan = markerAt(good, 0xDA);
    // The first byte of coded data, found by skipping the scan's marker and its length. The cuts
    // below fall on both sides of this border, including a header lacking its last byte and a
    // whole header with no data after it.
    const qsizetype data = scan + 2 + (uchar(good[scan + 2]) << 8 | uchar(good[scan + 3]));
    lumoratest::MessageCapture quiet;
    for (qsizetype cut : {qsizetype(0), qsizetype(2), qsizetype(20), data - 1, data, data + 7, (data + good.size()) / 2,
                          good.size() - 6}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(decodeBadStream(good.left(cut), 48, 16), 3);
    }
    // Flipped bytes may decode to other samples, to a corrupt row or to no code at all; never
    // anything else.
    QRandomGenerator random(7);
    for (int i = 0; i < 40; ++i) {
        QByteArray corrupt = good;
        for (int k = 0; k < 3; ++k)
            corrupt[data + random.bounded(good.size() - data)] = char(random.bounded(256));
        // The count is ignored because damaged data may still decode. What is tested are the
        // checks inside the helper: the error's type and the released raster.
        decodeBadStream(corrupt, 48, 16);
    }
}

// --- Cancellation

std::atomic<int> g_lastRow{-1};
// The observer is a plain function that is given only the row, so the task it cancels has to be
// reached through a global. It must be set before the observer is installed.
PriorityTask *g_cancelAt100 = nullptr;

void cancelAtRow100(int row)
{
    // The row is stored on each call, also after the cancellation, so the value left at the end is
    // the last row that was decoded.
    g_lastRow = row;
    if (row == 100)
        g_cancelAt100->setPriority(-1);
}

TEST_F(LosslessJpegDecoderTest, ACancelledTaskIsNoticedAtTheNextPollAndFreesTheRaster)
{
    LUMORA_REQUIRE_ENCODER();
    const std::vector<EncodedStream> streams = lumoratest::encodeStreams({QStringLiteral("width=4 height=300 precision=12")});
    ASSERT_EQ(streams.size(), 1u);
    struct Case
    {
        const char *decoder;
        int lastRow; // the row whose poll notices it
    };
    // Row 100 lies between two polls, so decoding runs on to row 127 in one decoder and to row 255
    // in the other. The stream's 300 rows are needed for the later poll to come before the data
    // ends.
    for (const Case &c : {Case{"canon", 127}, Case{"dng", 255}}) {
        SCOPED_TRACE(c.decoder);
        PriorityTask task;
        g_cancelAt100 = &task;
        g_lastRow = -1;
        Lossy::setRowObserverForTesting(&cancelAtRow100);
        TBufferedPointer<unsigned short> raster;
        try {
            if (std::string(c.decoder) == "canon")
                decodeCanon(streams[0].stream, 4, 300, raster, 0, nullptr, &task);
            else
                decodeDngBuffered(streams[0].stream, 4, 300, raster, 0, nullptr, &task);
            ADD_FAILURE() << "not cancelled";
        } catch (const MError &error) {
            EXPECT_EQ(error.type(), MError::eDecompressCancelled);
            EXPECT_EQ(error.message(), QStringLiteral("decompressRawData cancelled"));
        }
        EXPECT_EQ(g_lastRow.load(), c.lastRow);
        EXPECT_EQ(raster.size(), 0u);
        Lossy::setRowObserverForTesting(nullptr);

        // Cancelled before it starts: nothing is decoded.
        g_lastRow = -1;
        Lossy::setRowObserverForTesting(&cancelAtRow100);
        TBufferedPointer<unsigned short> second;
        EXPECT_THROW(std::string(c.decoder) == "canon" ? decodeCanon(streams[0].stream, 4, 300, second, 0, nullptr, &task)
                                                       : decodeDngBuffered(streams[0].stream, 4, 300, second, 0, nullptr, &task),
                     MError);
        EXPECT_EQ(g_lastRow.load(), -1);
        Lossy::setRowObserverForTesting(nullptr);
    }
}

// --- Real data

// The raster of the CR2's lossless stream: its strip and slice tag read with the directory
// reader, as the file's CR2 reader would.
TEST_F(LosslessJpegDecoderTest, TheCanonSliceStreamOfARealCr2EqualsDcraw)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    QFile file(lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Tiffer structure(file, 0);
    Tiffer::Ifd *raw = structure.ifd(3);
    ASSERT_NE(raw, nullptr);
    constexpr unsigned short kSliceTag = 0xC640;
    raw->parse({273, 279, kSliceTag}, false);
    QByteArray sliceBytes;
    // The tag holds three 16-bit values, 6 bytes in all: the number of equal slices, their width
    // and the width of the last one.
    ASSERT_EQ(raw->read(kSliceTag, sliceBytes, true), 6);
    const unsigned short *slices = Tiffer::data16u(sliceBytes);
    const qint64 offset = raw->value(273).toUInt(), length = raw->value(279).toUInt();
    ASSERT_TRUE(file.seek(offset));
    const QByteArray stream = file.read(length);
    ASSERT_EQ(stream.size(), length);
    // The raster: the slices side by side, as high as the frame.
    const qsizetype frame = markerAt(stream, 0xC3) + 4;
    const int height = uchar(stream[frame + 1]) << 8 | uchar(stream[frame + 2]);
    const int width = slices[0] * slices[1] + slices[2];
    // The visible area below is given in fixed numbers that fit only this raster: 74 + 3522 = 3596
    // columns and 12 + 2348 = 2360 rows, so it reaches exactly to the right and bottom edges.
    ASSERT_EQ(width, 3596);
    ASSERT_EQ(height, 2360);

    TBufferedPointer<unsigned short> raster;
    ASSERT_TRUE(decodeCanon(stream, width, height, raster, 0, slices));
    // dcraw -D -4 writes the visible area, which starts 74 columns and 12 rows in, as a 16-bit
    // PGM; the fingerprint is the md5 of that file.
    const int left = 74, top = 12, visibleWidth = 3522, visibleHeight = 2348;
    // The md5 covers the header as well, so this text must match dcraw's byte for byte, and its
    // sizes must agree with visibleWidth and visibleHeight.
    QByteArray pgm = QByteArrayLiteral("P5\n3522 2348\n65535\n");
    const std::vector<uint16_t> all = lumoratest::rasterSamples(raster, width, height);
    for (int y = top; y < top + visibleHeight; ++y)
        for (int x = left; x < left + visibleWidth; ++x) {
            // The identity table shifted the 12-bit samples left by 2, so no bits were lost and
            // the shift back is exact.
            const uint16_t v = uint16_t(all[std::size_t(y * width + x)] >> 2); // the 14-bit move of 12-bit data undone
            // A PGM with a maximum above 255 stores two bytes per sample, the high one first.
            pgm.append(char(v >> 8)).append(char(v & 0xFF));
        }
    const QByteArray fingerprint = lumoratest::dcrawFingerprint(QStringLiteral("raw/Canon_EOS_30D_IMG_5952.CR2"));
    ASSERT_FALSE(fingerprint.isEmpty());
    EXPECT_EQ(QCryptographicHash::hash(pgm, QCryptographicHash::Md5).toHex(), fingerprint);
}

} // namespace
