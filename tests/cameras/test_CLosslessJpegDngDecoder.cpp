#include "CLosslessJpegDngDecoder.h"

#include "LosslessJpegDecoder.h"
#include "LosslessTestSupport.h"
#include "MError.h"
#include "MessageCapture.h"
#include "mfs_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

using lumoratest::EncodedStream;
using lumoratest::PriorityTask;
using lumoratest::RasterReader;

TEST(CLosslessJpegDngDecoderTest, CancelledDecodesLeaveEveryMemoryFileFree)
{
    LUMORA_REQUIRE_ENCODER();
    const std::vector<EncodedStream> streams = lumoratest::encodeStreams({QStringLiteral("width=8 height=4 precision=12")});
    ASSERT_EQ(streams.size(), 1u);
    RasterReader reader(8, 4);
    CLosslessJpegDngDecoder decoder(&reader);
    PriorityTask cancelled(-1);
    const TBufferedPointer<unsigned char> source = lumoratest::byteBuffer(streams[0].stream);
    for (int i = 0; i < kMemoryFileSlots; ++i) {
        TBufferedPointer<unsigned short> raster;
        raster.allocate(32, 8);
        EXPECT_THROW(decoder.decode(raster, source, &cancelled, nullptr), MError);
        EXPECT_EQ(raster.size(), 0u);
    }
    // Every slot of both kinds opens again.
    std::vector<int> plain, tiles;
    char bytes[4] = {};
    TBufferedPointer<unsigned char> tileSource = lumoratest::byteBuffer(QByteArray(4, 'x'));
    std::vector<TBufferedPointer<unsigned char>> tileSources(kMemoryFileSlots, tileSource);
    for (int i = 0; i < kMemoryFileSlots; ++i) {
        plain.push_back(mfs_open(bytes, 4, 4, "r"));
        tiles.push_back(mfstile_open(tileSources[std::size_t(i)], "r"));
    }
    for (int i = 0; i < kMemoryFileSlots; ++i) {
        EXPECT_GE(plain[std::size_t(i)], 0);
        EXPECT_GE(tiles[std::size_t(i)], 0);
        mfs_close(plain[std::size_t(i)]);
        mfs_destroy(plain[std::size_t(i)], false);
        mfstile_close(tiles[std::size_t(i)]);
        mfstile_destroy(tiles[std::size_t(i)], false);
    }
    // And the decoder still decodes.
    PriorityTask task;
    TBufferedPointer<unsigned short> raster;
    raster.allocate(32, 8);
    ASSERT_TRUE(decoder.decode(raster, source, &task, nullptr));
    EXPECT_EQ(lumoratest::rasterSamples(raster, 8, 4), streams[0].samples);
}

// Fifteen workers each decoding a lossless DNG on fifteen segment threads hold 225 memory files
// of each kind open at once (six viewports of one such file on a 15-core machine come near it);
// one more decode still opens its stream, on both of the decoder's paths.
TEST(CLosslessJpegDngDecoderTest, DecodesWhileEveryWorkersSegmentThreadsHoldAMemoryFile)
{
    LUMORA_REQUIRE_ENCODER();
    const std::vector<EncodedStream> streams = lumoratest::encodeStreams({QStringLiteral("width=8 height=4 precision=12")});
    ASSERT_EQ(streams.size(), 1u);
    constexpr int kHeld = 15 * 15;
    char bytes[4] = {};
    TBufferedPointer<unsigned char> tileSource = lumoratest::byteBuffer(QByteArray(4, 'x'));
    std::vector<TBufferedPointer<unsigned char>> tileSources(kHeld, tileSource);
    std::vector<int> plain, tiles;
    for (int i = 0; i < kHeld; ++i) {
        plain.push_back(mfs_open(bytes, 4, 4, "r"));
        tiles.push_back(mfstile_open(tileSources[std::size_t(i)], "r"));
    }
    EXPECT_EQ(std::count(plain.begin(), plain.end(), -1), 0);
    EXPECT_EQ(std::count(tiles.begin(), tiles.end(), -1), 0);

    RasterReader reader(8, 4);
    CLosslessJpegDngDecoder decoder(&reader);
    PriorityTask task;
    TBufferedPointer<unsigned short> raster;
    raster.allocate(32, 8);
    EXPECT_TRUE(decoder.decode(raster, lumoratest::byteBuffer(streams[0].stream), &task, nullptr));
    EXPECT_EQ(lumoratest::rasterSamples(raster, 8, 4), streams[0].samples);
    QByteArray stream = streams[0].stream;
    std::vector<uint16_t> flat(32, 0);
    EXPECT_TRUE(decoder.decode(reinterpret_cast<unsigned char *>(stream.data()), int(stream.size()),
                               reinterpret_cast<unsigned char *>(flat.data()), int(flat.size() * 2), nullptr));
    EXPECT_EQ(flat, streams[0].samples);

    for (int i = 0; i < kHeld; ++i) {
        if (plain[std::size_t(i)] >= 0) {
            mfs_close(plain[std::size_t(i)]);
            mfs_destroy(plain[std::size_t(i)], false);
        }
        if (tiles[std::size_t(i)] >= 0) {
            mfstile_close(tiles[std::size_t(i)]);
            mfstile_destroy(tiles[std::size_t(i)], false);
        }
    }
}

// With every memory file of the process taken a decode cannot open its stream: the process's
// want, not the data's, so both entries throw MError 1045 (the buffered one releasing its raster)
// rather than answering false as for a stream that does not read, which an empty stream still
// does. With the files let go the same stream decodes to the encoder's samples.
TEST(CLosslessJpegDngDecoderTest, AFullTableOfMemoryFilesIsTheProcesssWantNotTheStreams)
{
    LUMORA_REQUIRE_ENCODER();
    const std::vector<EncodedStream> streams = lumoratest::encodeStreams({QStringLiteral("width=8 height=4 precision=12")});
    ASSERT_EQ(streams.size(), 1u);
    QByteArray stream = streams[0].stream;
    const TBufferedPointer<unsigned char> source = lumoratest::byteBuffer(stream);
    RasterReader reader(8, 4);
    CLosslessJpegDngDecoder decoder(&reader);
    PriorityTask task;
    std::vector<uint16_t> flat(32, 0);
    const auto decodeFlat = [&] {
        return decoder.decode(reinterpret_cast<unsigned char *>(stream.data()), int(stream.size()),
                              reinterpret_cast<unsigned char *>(flat.data()), int(flat.size() * 2), nullptr);
    };
    // The kind of MError the call throws; 0 when it throws none.
    const auto thrownKind = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const MError &error) {
            return int(error.type());
        }
        return 0;
    };

    char bytes[4] = {};
    TBufferedPointer<unsigned char> tileSource = lumoratest::byteBuffer(QByteArray(4, 'x'));
    std::vector<TBufferedPointer<unsigned char>> tileSources(std::size_t(kMemoryFileSlots), tileSource);
    std::vector<int> plain, tiles;
    for (int i = 0; i < kMemoryFileSlots; ++i) {
        const int p = mfs_open(bytes, 4, 4, "r");
        if (p >= 0)
            plain.push_back(p);
        const int t = mfstile_open(tileSources[std::size_t(i)], "r");
        if (t >= 0)
            tiles.push_back(t);
    }
    ASSERT_EQ(mfs_open(bytes, 4, 4, "r"), -1) << "the table of memory files is full";
    TBufferedPointer<unsigned short> raster;
    raster.allocate(32, 8);
    EXPECT_EQ(thrownKind([&] { decodeFlat(); }), int(MError::eProcessResources));
    EXPECT_EQ(thrownKind([&] { decoder.decode(raster, source, &task, nullptr); }), int(MError::eProcessResources));
    EXPECT_EQ(raster.size(), 0u);
    for (int handle : plain) {
        mfs_close(handle);
        mfs_destroy(handle, false);
    }
    for (int handle : tiles) {
        mfstile_close(handle);
        mfstile_destroy(handle, false);
    }

    EXPECT_TRUE(decodeFlat());
    EXPECT_EQ(flat, streams[0].samples);
    raster.allocate(32, 8);
    ASSERT_TRUE(decoder.decode(raster, source, &task, nullptr));
    EXPECT_EQ(lumoratest::rasterSamples(raster, 8, 4), streams[0].samples);
    TBufferedPointer<unsigned short> none;
    none.allocate(32, 8);
    EXPECT_FALSE(decoder.decode(none, TBufferedPointer<unsigned char>(), &task, nullptr)) << "an empty stream";
}

// Eight threads decode streams whose table blocks are new to both caches, each thread in its
// own order, so that look-ups, builds and insertions of one block meet (run it under
// ThreadSanitizer: scripts/sanitize.sh tsan).
TEST(CLosslessJpegDngDecoderTest, EightThreadsDecodeThroughTheSharedTableCaches)
{
    LUMORA_REQUIRE_ENCODER();
    QStringList cases;
    for (int seed = 9001; seed < 9007; ++seed)
        cases << QStringLiteral("width=24 height=12 components=2 precision=14 seed=%1").arg(seed);
    const std::vector<EncodedStream> streams = lumoratest::encodeStreams(cases);
    ASSERT_EQ(streams.size(), std::size_t(cases.size()));
    const int width = 48, height = 12;
    std::atomic<int> mismatches{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            RasterReader reader(width, height);
            PriorityTask task;
            CLosslessJpegDngDecoder dng(&reader);
            for (int round = 0; round < 6; ++round) {
                const EncodedStream &stream = streams[std::size_t((t + round) % int(streams.size()))];
                const TBufferedPointer<unsigned char> source = lumoratest::byteBuffer(stream.stream);
                TBufferedPointer<unsigned short> raster;
                raster.allocate(std::size_t(width * height), width);
                if (!dng.decode(raster, source, &task, nullptr))
                    ++failures;
                else if (lumoratest::rasterSamples(raster, width, height) != stream.samples)
                    ++mismatches;
                LosslessJpegDecoder canon(&reader);
                canon.setWb(0, -1, std::array<float, 4>{1, 1, 1, 1}.data());
                TBufferedPointer<unsigned short> mapped;
                mapped.allocate(std::size_t(width * height), width);
                if (!canon.decode(mapped, source, &task))
                    ++failures;
                else if (lumoratest::rasterSamples(mapped, width, height) != stream.samples) // 14 bits: identity
                    ++mismatches;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
