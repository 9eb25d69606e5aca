#include "Allocator.h"
#include "MemoryManager.h"
#include "StackTileAllocator.h"
#include "BufferedPointer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace {

// The program's stack-tile allocator, from which the buffers borrow room; it counts the pin
// requests that were not given back yet.
int pinnedTiles()
{
    auto *tiles = dynamic_cast<StackTileAllocator *>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("StackTile")));
    return tiles ? tiles->pinRequests() : -1;
}

using Bytes = TBufferedPointer<unsigned char>;
using Words = TBufferedPointer<unsigned short>;

// Small strips make the strip boundaries easy to reach.
class BufferedPointer : public ::testing::Test
{
protected:
    void SetUp() override { Bytes::setStripElementsForTesting(4); }
    void TearDown() override
    {
        Bytes::setStripElementsForTesting(0);
        Words::setStripElementsForTesting(0);
        EXPECT_EQ(pinnedTiles(), 0) << "every pinned tile is unpinned when its buffer goes";
    }
    static void fillSequence(Bytes &b)
    {
        std::vector<unsigned char> v(b.size());
        std::iota(v.begin(), v.end(), 0);
        b.copy(v.data(), v.size());
    }
};

} // namespace

TEST_F(BufferedPointer, EmptyBuffer)
{
    Bytes b;
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.position(), 0u);
    EXPECT_EQ(b.available(), 0u);
    EXPECT_EQ(b.totalAvailable(), 0u);
    b.seek(5);
    ++b;
    --b;
    b += 3;
    EXPECT_EQ(b.position(), 0u);
    unsigned char out[2] = {9, 9};
    EXPECT_EQ(b.read(out, 2), 0u);
    EXPECT_EQ(b.read(static_cast<QIODevice *>(nullptr), 0, 4, nullptr), 0);
    EXPECT_EQ(pinnedTiles(), 0);
}

TEST_F(BufferedPointer, StripLayoutAndPins)
{
    Bytes b;
    b.allocate(10, -1);
    // Strips at 8 (2 elements), 4 and 0; the cursor starts on the strip at 0.
    ASSERT_EQ(b.stripCount(), 3u);
    EXPECT_EQ(b.stripAt(9)->offset(), 8u);
    EXPECT_EQ(b.stripAt(9)->size(), 2u);
    EXPECT_EQ(b.stripAt(5)->offset(), 4u);
    EXPECT_EQ(b.stripAt(0)->size(), 4u);
    EXPECT_EQ(b.stripAt(12), nullptr);
    EXPECT_EQ(b.available(), 4u);
    EXPECT_EQ(b.totalAvailable(), 10u);
    // Two full strips and a rest of half a strip: three tiles.
    EXPECT_EQ(pinnedTiles(), 3);

    Bytes::setStripElementsForTesting(1000);
    Bytes small, smaller;
    small.allocate(600, -1);
    smaller.allocate(400, -1);
    EXPECT_EQ(small.stripCount(), 1u);
    EXPECT_EQ(small.available(), 600u);
    EXPECT_EQ(pinnedTiles(), 3 + 1); // half a strip or more pins a tile, less pins none

    Bytes spans;
    spans.allocate(5000, 3);
    EXPECT_EQ(spans.stripSize(), 999u);
    bool whole = true;
    for (std::size_t k = 0; k < 5000 / 3; ++k) {
        spans.seekSpan(k);
        whole &= spans.available() >= 3 && spans.position() == 3 * k;
    }
    EXPECT_TRUE(whole) << "no span crosses a strip";

    b.dealloc();
    small.dealloc();
    smaller.dealloc();
    spans.dealloc();
    EXPECT_EQ(pinnedTiles(), 0);
}

// The pins of an allocation of n elements in strips of S: the full strips, and one more for a
// rest of half a strip or more; all given back on release.
TEST_F(BufferedPointer, PinsFollowTheHalfStripRule)
{
    constexpr std::size_t S = 1000;
    struct Case {
        std::size_t n;
        std::size_t strips;
        int pins;
    };
    const Case cases[] = {{S / 2, 1, 1}, {S / 2 - 1, 1, 0}, {5 * S / 2, 3, 3}, {12 * S / 5, 3, 2}, {S, 1, 1}};
    Bytes::setStripElementsForTesting(S);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        Bytes b;
        b.allocate(c.n, -1);
        EXPECT_EQ(b.stripCount(), c.strips);
        EXPECT_EQ(b.stripAt(c.n - 1)->size(), c.n % S ? c.n % S : S);
        EXPECT_EQ(pinnedTiles(), c.pins);
        b.dealloc();
        EXPECT_EQ(pinnedTiles(), 0);
    }
}

TEST_F(BufferedPointer, CursorClampsAndWalksStrips)
{
    Bytes b;
    b.allocate(10, -1);
    fillSequence(b);

    // ++ walks across strip boundaries.
    std::vector<int> seen;
    for (int i = 0; i < 10; ++i, ++b)
        seen.push_back(*b);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Stepping past the end parks on the last element with nothing available.
    EXPECT_EQ(b.position(), 9u);
    EXPECT_EQ(b.available(), 0u);
    EXPECT_TRUE(b.parked());
    ++b;
    EXPECT_EQ(b.position(), 9u);

    b.seek(20);
    EXPECT_EQ(b.position(), 9u);
    EXPECT_EQ(b.available(), 0u);
    EXPECT_EQ(*b, 9);
    b.seek(3);
    EXPECT_EQ(b.available(), 1u);
    b.increment(-(std::ptrdiff_t(b.position()) + 5));
    EXPECT_EQ(b.position(), 0u);
    b += 6;
    EXPECT_EQ(*b, 6);
    EXPECT_EQ(b.available(), 2u);
    b -= 1;
    EXPECT_EQ(*b, 5);
    --b;
    EXPECT_EQ(*b, 4);
    EXPECT_EQ(static_cast<unsigned char *>(b)[1], 5);

    // Indexing reaches other strips without moving the cursor.
    EXPECT_EQ(b[-4], 0);
    EXPECT_EQ(b[5], 9);
    b[1] = 77;
    EXPECT_EQ(b.position(), 4u);
    b.seek(5);
    EXPECT_EQ(*b, 77);

    // Bulk copies span strips; read advances and reports n - 1 when it ends on the last element.
    b.seek(2);
    unsigned char out[8] = {};
    b.copyTo(out, 8);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[3], 77);
    EXPECT_EQ(out[7], 9);
    EXPECT_EQ(b.position(), 2u);
    EXPECT_EQ(b.read(out, 4), 4u);
    EXPECT_EQ(b.position(), 6u);
    EXPECT_EQ(b.read(out, 4), 3u);
    EXPECT_EQ(out[3], 9);
    // Nothing is left: a further read copies nothing.
    out[0] = 0xAB;
    EXPECT_EQ(b.read(out, 4), 0u);
    EXPECT_EQ(out[0], 0xAB);

    b.seek(2);
    EXPECT_EQ(b.read16_Big(), 2u * 256 + 3u);
    EXPECT_EQ(b.position(), 4u);
}

TEST_F(BufferedPointer, CopiesShareStrips)
{
    auto *a = new Bytes;
    a->allocate(10, -1);
    fillSequence(*a);
    a->seek(7);
    Bytes b(*a);
    EXPECT_EQ(b.position(), 0u); // a copy has a cursor of its own
    EXPECT_EQ(a->reffer()->refCount(), 2);
    b.seek(7);
    *b = 200;
    EXPECT_EQ(**a, 200);

    Bytes c;
    c.allocate(3, -1);
    c = b; // c lets its own strips go and shares a's
    EXPECT_EQ(a->reffer()->refCount(), 3);
    c = c;
    EXPECT_EQ(c.size(), 10u);
    c.seek(7);
    EXPECT_EQ(*c, 200);

    const int pinnedBefore = pinnedTiles();
    delete a;
    c.dealloc();
    EXPECT_EQ(pinnedTiles(), pinnedBefore); // b still holds the strips
    EXPECT_EQ(b.reffer()->refCount(), 1);
    b.seek(9);
    EXPECT_EQ(*b, 9);
    b.dealloc();
    EXPECT_EQ(b.reffer(), nullptr);
}

TEST_F(BufferedPointer, FullStripsAreWholePoolBlocks)
{
    Bytes::setStripElementsForTesting(0);
    MImagePool *pool = MImagePool::instance();
    const std::size_t block = MImagePool::blockSize();
    const std::size_t before = pool->availableBlocks();
    ASSERT_GE(before, 3u);
    {
        Bytes b;
        b.allocate(2 * block + block / 2, -1); // two full strips and half a block
        EXPECT_EQ(b.stripSize(), block);
        EXPECT_EQ(pool->availableBlocks(), before - 3);
        EXPECT_EQ(pinnedTiles(), 3);
        Bytes shared(b);
        b.dealloc();
        EXPECT_EQ(pool->availableBlocks(), before - 3); // the copy still holds them
        Words w;
        w.allocate(block / 2, -1); // 16-bit strips: one block holds half as many elements
        EXPECT_EQ(w.stripSize(), block / 2);
        EXPECT_EQ(w.stripCount(), 1u);
    }
    EXPECT_EQ(pool->availableBlocks(), before);
}

TEST_F(BufferedPointer, ConcurrentReadersAndReleases)
{
    Bytes::setStripElementsForTesting(64);
    Bytes source;
    source.allocate(1000, -1);
    std::vector<unsigned char> v(1000);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<unsigned char>(i * 7);
    source.copy(v.data(), v.size());
    const int pinnedBefore = pinnedTiles();
    ASSERT_GT(pinnedBefore, 0);

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    {
        std::vector<Bytes> copies(8, source);
        source.dealloc();
        for (Bytes &copy : copies) {
            threads.emplace_back([&wrong, &v, copy = std::move(copy)]() mutable {
                for (std::size_t i = 0; i < 1000; ++i, ++copy)
                    wrong += *copy != v[i];
                copy.dealloc();
            });
        }
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    // Freed twice, the strips would give back their tiles twice (and the allocator would stop
    // the program on the second unpin).
    EXPECT_EQ(pinnedTiles(), 0) << "the strips are freed exactly once";
}

TEST_F(BufferedPointer, ReadsFromADeviceStripByStrip)
{
    QByteArray data(40, 0);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(100 + i);
    QBuffer device(&data);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));

    Bytes b;
    b.allocate(20, -1);
    b.seek(2);
    EXPECT_EQ(b.read(&device, 5, 18, nullptr), 18);
    EXPECT_EQ(b.position(), 2u);
    EXPECT_EQ(b[0], 105);
    EXPECT_EQ(b[17], 122);

    // A cancel flag already set still lets the rest of the current strip and one more strip in.
    Bytes c;
    c.allocate(20, -1);
    const std::vector<unsigned char> zeros(20, 0);
    c.copy(zeros.data(), zeros.size());
    c.seek(2);
    std::atomic<bool> cancel{true};
    EXPECT_EQ(c.read(&device, 0, 18, &cancel), 6);
    EXPECT_EQ(c[0], 100);
    EXPECT_EQ(c[5], 105);
    EXPECT_EQ(c[6], 0);

    // A short device gives what it has.
    Bytes d;
    d.allocate(20, -1);
    EXPECT_EQ(d.read(&device, 30, 20, nullptr), 10);
}

// A file of several reads' worth, so that more than one thread takes part, into strips whose
// size is no divisor of anything: every strip boundary falls inside a read.
TEST_F(BufferedPointer, ReadsAFileSideBySideIntoItsStrips)
{
    Bytes::setStripElementsForTesting(65536 + 13);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray content(13 << 20, 0);
    std::mt19937 random(7);
    for (char &byte : content)
        byte = char(random());
    QFile file(dir.filePath(QStringLiteral("bytes")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto matches = [&](const Bytes &buffer, std::size_t at, qint64 from, std::size_t n) {
        Bytes cursor(buffer);
        cursor.seek(at);
        std::vector<unsigned char> got(n);
        cursor.copyTo(got.data(), n);
        return std::equal(got.begin(), got.end(), reinterpret_cast<const unsigned char *>(content.constData()) + from);
    };

    // The whole file less a little at each end, from a cursor inside the first strip.
    const std::size_t n = std::size_t(content.size()) - 20;
    Bytes whole;
    whole.allocate(n + 3, -1);
    whole.seek(3);
    EXPECT_EQ(whole.readConcurrently(&file, 9, n, nullptr), std::ptrdiff_t(n));
    EXPECT_EQ(whole.position(), 3u);
    EXPECT_TRUE(matches(whole, 3, 9, n));

    // Pieces of the file in another order, as a raw file's segments are gathered.
    struct Piece {
        std::size_t at;
        qint64 from;
        std::size_t n;
    };
    const std::vector<Piece> pieces = {{0, 5 << 20, 3 << 20}, {3 << 20, 11, 70000}, {(3 << 20) + 70000, 9 << 20, 4 << 20}};
    Bytes gathered;
    gathered.allocate((7 << 20) + 70000, -1);
    std::vector<bufferedpointer::FileRange> ranges;
    for (const Piece &piece : pieces) {
        gathered.seek(piece.at);
        gathered.appendFileRanges(piece.from, piece.n, ranges);
    }
    EXPECT_EQ(bufferedpointer::readRanges(int(file.handle()), ranges, nullptr), std::ptrdiff_t(gathered.size()));
    for (const Piece &piece : pieces)
        EXPECT_TRUE(matches(gathered, piece.at, piece.from, piece.n)) << "the piece from " << piece.from;

    // Beyond the file's end the read gives what the file has; a cancel already set reads nothing.
    Bytes tail;
    tail.allocate(8 << 20, -1);
    EXPECT_EQ(tail.readConcurrently(&file, content.size() - (5 << 20), 8 << 20, nullptr), std::ptrdiff_t(5 << 20));
    EXPECT_TRUE(matches(tail, 0, content.size() - (5 << 20), 5 << 20));
    std::atomic<bool> cancel{true};
    EXPECT_EQ(tail.readConcurrently(&file, 0, 8 << 20, &cancel), 0);
}

TEST_F(BufferedPointer, ReadsThroughLibtiff)
{
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + QStringLiteral("/strip.tif")).toLocal8Bit();
    {
        TIFF *out = TIFFOpen(path.constData(), "w");
        ASSERT_NE(out, nullptr);
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 2);
        unsigned char strip[32];
        for (int i = 0; i < 32; ++i)
            strip[i] = static_cast<unsigned char>(i * 3);
        ASSERT_EQ(TIFFWriteRawStrip(out, 0, strip, 32), 32);
        TIFFClose(out);
    }
    TIFF *in = TIFFOpen(path.constData(), "r");
    ASSERT_NE(in, nullptr);
    Bytes b;
    b.allocate(40, -1);
    b.seek(1); // the strip crosses strips of the buffer
    EXPECT_EQ(b.readRawStrip(in, 0, 32), 32);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[31], 93);
    EXPECT_EQ(b.position(), 1u);
    // A byte count larger than the buffer is cut to what fits.
    b.seek(30);
    EXPECT_EQ(b.readRawStrip(in, 0, 32), 10);
    EXPECT_EQ(b[9], 27);
    // The client read procedure from the handle's position: the file starts with its header.
    TIFFSeekProc seek = TIFFGetSeekProc(in);
    seek(TIFFClientdata(in), 0, SEEK_SET);
    b.seek(0);
    EXPECT_EQ(b.read(in, 4, nullptr), 4);
    EXPECT_TRUE((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M'));
    TIFFClose(in);
    EXPECT_EQ(b.read(static_cast<TIFF *>(nullptr), 4, nullptr), 0);
    EXPECT_EQ(b.readRawStrip(nullptr, 0, 4), 0);
}

TEST_F(BufferedPointer, SixteenBitRows)
{
    Words::setStripElementsForTesting(100);
    Words w;
    w.allocate(7 * 30, 7); // 30 rows of 7 samples, strips of 14 rows
    EXPECT_EQ(w.stripSize(), 98u);
    for (std::size_t row = 0; row < 30; ++row) {
        w.seekSpan(row);
        unsigned short *p = w;
        ASSERT_GE(w.available(), 7u);
        for (int x = 0; x < 7; ++x)
            p[x] = static_cast<unsigned short>(row * 1000 + x);
    }
    w.seek(0);
    EXPECT_EQ(w[7 * 29 + 6], 29006);
    EXPECT_EQ(w.totalAvailable(), 210u);
}

namespace {

// The cursor as its documentation describes it, kept apart from the strips: a position, and
// whether the cursor was moved past the end and parks on the last element.
struct CursorModel {
    std::size_t size, stripSize, position = 0;
    bool parked = false;

    void seek(std::size_t i)
    {
        if (size == 0)
            return;
        parked = i >= size;
        position = parked ? size - 1 : i;
    }
    void move(std::ptrdiff_t d)
    {
        if (d != 0)
            seek(std::size_t(std::max<std::ptrdiff_t>(0, std::ptrdiff_t(position) + d)));
    }
    std::size_t available() const
    {
        return size == 0 || parked ? 0 : std::min((position / stripSize + 1) * stripSize, size) - position;
    }
    std::size_t readable() const { return size == 0 || parked ? 0 : size - position; }
};

} // namespace

TEST_F(BufferedPointer, CursorFollowsItsModelOverRandomMoves)
{
    // Sizes around the strip size of 4: one element, one strip, a short last strip.
    for (std::size_t size : {1u, 4u, 9u, 23u}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        Bytes b;
        b.allocate(size, -1);
        std::vector<unsigned char> contents(size);
        std::iota(contents.begin(), contents.end(), 1);
        b.copy(contents.data(), size);
        QByteArray deviceBytes(64, 0);
        for (int i = 0; i < deviceBytes.size(); ++i)
            deviceBytes[i] = char(200 - i);
        QBuffer device(&deviceBytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));

        CursorModel model{size, 4};
        std::mt19937 random{unsigned(size)};
        for (int step = 0; step < 3000; ++step) {
            const int op = int(random() % 7);
            const std::ptrdiff_t d = std::ptrdiff_t(random() % 13) - 6;
            SCOPED_TRACE(testing::Message() << "step " << step << " op " << op << " d " << d << " from "
                                            << model.position << (model.parked ? " parked" : ""));
            switch (op) {
            case 0:
                b.seek(std::size_t(d + 6) * size / 8);
                model.seek(std::size_t(d + 6) * size / 8);
                break;
            case 1:
                b.increment(d);
                model.move(d);
                break;
            case 2:
                ++b;
                model.move(1);
                break;
            case 3:
                --b;
                model.move(-1);
                break;
            case 4: {
                // read(T*, n) copies what remains and moves by it.
                std::vector<unsigned char> out(8, 0);
                const std::size_t n = std::size_t(d + 6) % 8;
                const std::size_t expected = std::min(n, model.readable());
                const std::size_t from = model.position;
                const std::size_t moved = b.read(out.data(), n);
                ASSERT_TRUE(std::equal(out.begin(), out.begin() + std::ptrdiff_t(expected), contents.begin() + std::ptrdiff_t(from)));
                model.move(std::ptrdiff_t(expected));
                ASSERT_EQ(moved, model.position - from);
                break;
            }
            case 5: {
                // A device read fills every element from the cursor to the end it was asked for.
                const std::size_t n = std::size_t(d + 6);
                const std::size_t expected = std::min(n, model.readable());
                ASSERT_EQ(b.read(&device, step % 32, n, nullptr), std::ptrdiff_t(expected));
                for (std::size_t i = 0; i < expected; ++i)
                    contents[model.position + i] = static_cast<unsigned char>(deviceBytes[int(step % 32 + i)]);
                break;
            }
            default:
                b.increment(0);
                break;
            }
            ASSERT_EQ(b.position(), model.position);
            ASSERT_EQ(b.parked(), model.parked);
            ASSERT_EQ(b.available(), model.available());
            ASSERT_EQ(b.totalAvailable(), size - model.position);
            ASSERT_EQ(*b, contents[model.position]);
            if (model.available() > 0) {
                ASSERT_EQ(static_cast<unsigned char *>(b)[model.available() - 1], contents[model.position + model.available() - 1]);
            }
        }
        std::vector<unsigned char> all(size);
        b.seek(0);
        b.copyTo(all.data(), size);
        EXPECT_EQ(all, contents);
    }
}

TEST(BufferedPointerDeathTest, Misuse)
{
    Bytes::setStripElementsForTesting(4);
    EXPECT_DEATH(
        {
            Bytes b;
            *b = 1;
        },
        "Bad juju! The sky is falling!");
    EXPECT_DEATH(
        {
            Bytes a;
            a.allocate(10, -1);
            Bytes b(a);
            a.allocate(20, -1);
        },
        "Can't allocate when reffed by others");
    EXPECT_DEATH(
        {
            Bytes a;
            a.allocate(10, 4);
        },
        "Span size is too large");
    EXPECT_DEATH(
        {
            Bytes a;
            a.allocate(10, -1);
            unsigned char big[16] = {};
            a.seek(5);
            a.copy(big, 6);
        },
        "Copy size too large.");
    EXPECT_DEATH(
        {
            Bytes a;
            a.allocate(10, -1);
            a.seekSpan(1);
        },
        "Span size is not set properly");
    Bytes::setStripElementsForTesting(0);
}
