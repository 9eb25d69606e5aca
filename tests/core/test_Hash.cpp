#include "Hash.h"
#include "MString.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <bit>
#include <cstring>
#include <random>
#include <vector>

namespace {

const char *const kEmptyDigest = "6kt4c6p4f05i4794094o7c7o223u";

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_EQ(f.write(bytes), bytes.size());
    return path;
}

MString digestOf(const QString &path)
{
    MString out("stale");
    Hash(MString(path), out);
    return out;
}

// Independent formatting: every byte as an unpadded base-32 number, lowercase.
QString base32Pieces(const QByteArray &digest)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
    QString text;
    for (char c : digest) {
        unsigned v = static_cast<unsigned char>(c);
        if (v >= 32)
            text += QLatin1Char(digits[v / 32]);
        text += QLatin1Char(digits[v % 32]);
    }
    return text;
}

} // namespace

TEST(Hash, DigestTextOfKnownContents)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(digestOf(writeFile(dir, "empty", QByteArray())), kEmptyDigest);
    // MD5("abc") = 90 01 50 98 3c d2 4f b0 d6 96 3f 7d 28 e1 7f 72
    EXPECT_EQ(digestOf(writeFile(dir, "abc", "abc")), "4g12g4o1s6i2f5g6m4m1v3t18713v3i");

    // Unreadable things count as empty: a missing file and a folder.
    EXPECT_EQ(digestOf(dir.filePath("missing")), kEmptyDigest);
    EXPECT_EQ(digestOf(dir.path()), kEmptyDigest);

    MString viaMDF;
    HashMDF(MString(dir.filePath("abc")), viaMDF);
    EXPECT_EQ(viaMDF, "4g12g4o1s6i2f5g6m4m1v3t18713v3i");
}

TEST(Hash, WholeOfALargeFileIsDigested)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    std::mt19937 rng(5);
    for (char &c : bytes)
        c = char(rng());
    const QString path = writeFile(dir, "big.bin", bytes);
    const MString digest = digestOf(path);
    EXPECT_EQ(digest.qstring(), base32Pieces(QCryptographicHash::hash(bytes, QCryptographicHash::Md5)));

    // A change in the last byte shows.
    bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 1);
    EXPECT_NE(digestOf(writeFile(dir, "big.bin", bytes)), digest);
}

// --- TIFF directory validation ------------------------------------------------------------------

namespace {

// A directory in the host's byte order, or in the other one when `foreign` is set.
struct DirBuilder {
    explicit DirBuilder(bool foreign)
        : foreign(foreign)
    {
    }
    void put16(unsigned v)
    {
        unsigned char b[2] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>(v >> 8)};
        const bool bigEndian = (std::endian::native == std::endian::big) != foreign;
        if (bigEndian)
            std::swap(b[0], b[1]);
        bytes.insert(bytes.end(), b, b + 2);
    }
    void put32(unsigned v)
    {
        put16(0); // the value's contents play no part; only its room counts
        put16(v & 0xFFFF);
    }
    void entry(unsigned tag, unsigned type)
    {
        put16(tag);
        put16(type);
        put32(1);
        put32(0);
    }
    std::vector<unsigned char> bytes;
    bool foreign;
};

std::vector<unsigned char> directory(std::initializer_list<unsigned> types, int spare, bool foreign = false)
{
    DirBuilder d(foreign);
    d.put16(unsigned(types.size()));
    for (unsigned type : types)
        d.entry(0x0100, type);
    d.put32(0); // next directory
    d.bytes.resize(d.bytes.size() + spare, 0xEE);
    return d.bytes;
}

bool validate(const std::vector<unsigned char> &b, std::ptrdiff_t dirOffset = 0, bool swap = false)
{
    return validateTIFFDirectory(b.data(), std::ptrdiff_t(b.size()), b.data() + dirOffset, swap);
}

} // namespace

TEST(ValidateTIFFDirectory, CountsTypesAndRoom)
{
    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
        bool expected;
    };
    const Case cases[] = {
        {"empty directory with a byte to spare", directory({}, 1), true},
        {"empty directory ending at the buffer's end", directory({}, 0), false},
        {"one BYTE entry in 19 bytes", directory({1}, 1), true},
        {"one DOUBLE entry in 19 bytes", directory({12}, 1), true},
        {"type 13 is not TIFF 6.0", directory({13}, 1), false},
        {"type 0 is not a type", directory({0}, 1), false},
        {"one entry ending at the buffer's end", directory({3}, 0), false},
        {"a bad type after good ones", directory({3, 4, 5, 0xFFFF}, 8), false},
        {"every TIFF 6.0 type", directory({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1), true},
        {"only the count's first byte", {0x00}, false},
        {"count without entries", {0x00, 0x00}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validate(c.bytes), c.expected) << c.what;

    // The count promises more entries than the buffer holds.
    std::vector<unsigned char> lying = directory({3}, 1);
    lying[0] = lying[1] = 0x02; // 514 entries either way round
    EXPECT_FALSE(validate(lying));
}

TEST(ValidateTIFFDirectory, LargestCount)
{
    // 65535 entries need more than 6 + 12 * 65535 bytes.
    DirBuilder d(false);
    d.put16(0xFFFF);
    for (int i = 0; i < 0xFFFF; ++i)
        d.entry(0x0100, 7);
    d.put32(0);
    ASSERT_EQ(d.bytes.size(), 6u + 12u * 65535u);
    EXPECT_FALSE(validate(d.bytes));
    d.bytes.push_back(0);
    EXPECT_TRUE(validate(d.bytes));
}

TEST(ValidateTIFFDirectory, ForeignByteOrderIsSwapped)
{
    const std::vector<unsigned char> foreign = directory({3, 4}, 1, true);
    EXPECT_TRUE(validate(foreign, 0, true));
    // Read without swapping, the count is 0x0200 entries, which do not fit.
    EXPECT_FALSE(validate(foreign, 0, false));

    // The type bytes 00 0D of a big-endian block are 13 once swapped.
    std::vector<unsigned char> bad = directory({13}, 1, true);
    EXPECT_FALSE(validate(bad, 0, true));
}

TEST(ValidateTIFFDirectory, DirectoryPlacement)
{
    // A directory inside a larger block, as in a maker note at some offset.
    std::vector<unsigned char> block(10, 0xAA);
    const std::vector<unsigned char> dir = directory({3}, 0);
    block.insert(block.end(), dir.begin(), dir.end());
    EXPECT_FALSE(validate(block, 10)); // ends exactly at the end
    block.push_back(0);
    EXPECT_TRUE(validate(block, 10));
    EXPECT_FALSE(validate(block, std::ptrdiff_t(block.size()) - 2)); // no room for the first entry
    EXPECT_FALSE(validate(block, std::ptrdiff_t(block.size())));     // at the end

    // Pointers outside the buffer and nonsense lengths are refused without reading.
    const unsigned char *data = block.data();
    EXPECT_FALSE(validateTIFFDirectory(data + 10, 5, data, false));   // directory before the buffer
    EXPECT_FALSE(validateTIFFDirectory(data, 5, data + 100, false));  // far beyond it
    EXPECT_FALSE(validateTIFFDirectory(data, 0, data, false));
    EXPECT_FALSE(validateTIFFDirectory(data, -20, data, false));
    EXPECT_FALSE(validateTIFFDirectory(nullptr, 100, nullptr, false));
}
