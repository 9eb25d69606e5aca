/*
 * Covers the binary input and output classes from the raw devices up to whole saved files. Values
 * are written through a stream, the bytes that reach the device or file are compared with a fixed
 * layout, and the same bytes are then read back. JByteStream works in either byte order on top of
 * a JStreamDevice, while QDataStream writes one big-endian layout to a file or a byte array.
 * Failures arrive as JEx exceptions, whose texts are compared through messageOf(). Output is
 * buffered or held back, so the bytes are examined after flush(), commit() or the stream's
 * destruction.
 */
#include "JByteStream.h"
#include "JEx.h"
#include "JMemDevice.h"
#include "QtlessDataStream.h"
#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using Bytes = std::vector<unsigned char>;
using qtless::QByteArray;
using qtless::QDataStream;
using qtless::QFile;
using qtless::QString;

namespace {

// A device that keeps what is written and records the size of every write.
class RecordingDevice : public JStreamDevice
{
public:
    void close() override {}
    unsigned writeAtMost(const void *data, unsigned n) override
    {
        // Takes everything it is offered, so one entry in writes is one call by the stream, and
        // the sizes show how the data was split up.
        writes.push_back(n);
        bytes.insert(bytes.end(), static_cast<const unsigned char *>(data), static_cast<const unsigned char *>(data) + n);
        return n;
    }
    unsigned readAtMost(void *, unsigned) override { return 0; }
    void seek(int) override {}
    int tell() override { return int(bytes.size()); }
    void flush() override {}
    std::uint64_t bytesLeft() override { return 0; }

    Bytes bytes;
    std::vector<unsigned> writes;
};

Bytes contentOf(const JMemDevice &device)
{
    return Bytes(device.buf(), device.buf() + device.size());
}

// Only JEx is caught; another exception type passes through and fails the test. The fixed text at
// the end makes a missing exception show up as a mismatch.
std::string messageOf(const std::function<void()> &body)
{
    try {
        body();
    } catch (const JEx &e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// The values every data-stream test writes, in order.
void writeSampleValues(QDataStream &stream)
{
    // The cast selects the text overload for the null pointer. Both the null string and the null
    // text are written as a bare length of 0 with no bytes after it.
    stream << QString("ab") << QString() << 1.0f << std::int32_t(-2) << std::uint32_t(0x01020304)
           << static_cast<const char *>(nullptr) << "xyz";
    stream.writeBytes("\0\1\2", 3);
}

void expectSampleValues(QDataStream &stream)
{
    // The targets start with other values, so a read that leaves its target untouched is noticed.
    QString ab("x"), empty("x"), xyz;
    float one = 0;
    std::int32_t minusTwo = 0;
    std::uint32_t word = 0, nullText = 1;
    // The null text is read as a plain number, since all it left in the stream is its zero length.
    stream >> ab >> empty >> one >> minusTwo >> word >> nullText >> xyz;
    EXPECT_STREQ(ab.utf8(), "ab");
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(one, 1.0f);
    EXPECT_EQ(minusTwo, -2);
    EXPECT_EQ(word, 0x01020304u);
    EXPECT_EQ(nullText, 0u);
    EXPECT_STREQ(xyz.utf8(), "xyz");
    char *block = nullptr;
    unsigned n = 0;
    stream.readBytes(block, n);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(std::memcmp(block, "\0\1\2", 3), 0);
    // readBytes() allocates the block with new[], and the caller has to free it.
    delete[] block;
}

QByteArray arrayOf(const Bytes &bytes)
{
    QByteArray array(int(bytes.size()));
    std::memcpy(array.data(), bytes.data(), bytes.size());
    return array;
}

} // namespace

TEST(QDataStream, WritesTheLayoutThatPythonStructPacks)
{
    const std::string python = qxtest::pythonWithNumpy();
    if (python.empty())
        GTEST_SKIP() << "python3 is not available";
    // The text lengths include the closing NUL, so "ab" is stored as 3 and three bytes, while the
    // raw block's length is just its 3 bytes. Nothing is padded, which makes 42 bytes in all.
    const qxtest::CommandResult packed = qxtest::runCommand(
        python + " -c \"import struct,sys; sys.stdout.buffer.write(struct.pack('>I3sIfiIII4sI3s', 3, b'ab\\0', 0, "
                 "1.0, -2, 0x01020304, 0, 4, b'xyz\\0', 3, b'\\0\\1\\2'))\"");
    ASSERT_EQ(packed.exitCode, 0);
    const Bytes expected(packed.output.begin(), packed.output.end());

    qxtest::TempDir dir;
    QFile file(dir.file("values.bin").c_str());
    {
        QDataStream out(&file, qtless::IO_WriteOnly);
        writeSampleValues(out);
        out.commit();
    }
    EXPECT_EQ(qxtest::readFile(dir.file("values.bin")), expected);
    QDataStream in(&file, qtless::IO_ReadOnly);
    expectSampleValues(in);

    QDataStream memory(QByteArray(), qtless::IO_WriteOnly);
    writeSampleValues(memory);
    // Unlike the file stream above, the memory stream needs no commit() before its bytes can be
    // used.
    const QByteArray *content = memory.device();
    EXPECT_EQ(Bytes(content->data(), content->data() + content->size()), expected);
    QDataStream fromMemory(*content, qtless::IO_ReadOnly);
    expectSampleValues(fromMemory);
}

TEST(QDataStream, StringsKeepTheirBytesAndLengthsAreChecked)
{
    const struct {
        const char *what;
        Bytes bytes;
        const char *text;
    } strings[] = {
        {"no NUL", {0, 0, 0, 2, 'h', 'i'}, "hi"},
        {"empty", {0, 0, 0, 0}, ""},
        {"NUL inside", {0, 0, 0, 4, 'a', 0, 'b', 0}, "a"},
    };
    for (const auto &s : strings) {
        SCOPED_TRACE(s.what);
        QDataStream in(arrayOf(s.bytes), qtless::IO_ReadOnly);
        QString text("old");
        in >> text;
        // The comparison stops at the first NUL, so four stored bytes beginning with 'a' and 0
        // read as "a". Text stored without a NUL comes back terminated.
        EXPECT_STREQ(text.utf8(), s.text);
    }

    // A length beyond the data fails before anything is allocated for it.
    const Bytes huge = {0x7F, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd'};
    QDataStream text(arrayOf(huge), qtless::IO_ReadOnly);
    QString ignored;
    EXPECT_EQ(messageOf([&] { text >> ignored; }), "Unexpected end of file");
    QDataStream block(arrayOf(huge), qtless::IO_ReadOnly);
    // A non-null start value shows that readBytes() clears the pointer before it throws, so a
    // caller's delete[] would do nothing.
    char *p = reinterpret_cast<char *>(1);
    unsigned n = 0;
    EXPECT_EQ(messageOf([&] { block.readBytes(p, n); }), "Unexpected end of file");
    EXPECT_EQ(p, nullptr);
}

TEST(JByteStream, ByteOrders)
{
    // The bytes are those of 0x01020304, of 1.0f, which is 0x3F800000, and of -2, which is
    // 0xFFFFFFFE.
    const struct {
        JByteStream::ByteOrder order;
        Bytes expected;
    } cases[] = {
        {JByteStream::LittleEndian, {4, 3, 2, 1, 0x00, 0x00, 0x80, 0x3F, 0xFE, 0xFF, 0xFF, 0xFF}},
        {JByteStream::BigEndian, {1, 2, 3, 4, 0x3F, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFE}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.order);
        JMemDevice device(nullptr, 0);
        JByteStream out(&device);
        out.setByteOrder(c.order);
        out.putu32(0x01020304);
        out.putf32(1.0f);
        out.put32(-2);
        out.flush();
        EXPECT_EQ(contentOf(device), c.expected);

        JMemDevice source(c.expected.data(), int(c.expected.size()));
        JByteStream in(&source);
        in.setByteOrder(c.order);
        EXPECT_EQ(in.getu32(), 0x01020304u);
        EXPECT_EQ(in.getf32(), 1.0f);
        EXPECT_EQ(in.get32(), -2);
    }
    EXPECT_EQ(swap32(0x11223344u), 0x44332211u);
    const float odd = 3.1415927f;
    // Compared as bit patterns, so that float comparison rules play no part in whether each byte
    // came back.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(swapf32(swapf32(odd))), std::bit_cast<std::uint32_t>(odd));
}

TEST(JByteStream, ValuesBeyondTheEndAreAnError)
{
    const Bytes six = {1, 2, 3, 4, 5, 6};
    JMemDevice device(six.data(), 6);
    JByteStream in(&device);
    in.setByteOrder(JByteStream::BigEndian);
    EXPECT_EQ(in.getu32(), 0x01020304u);
    // Two bytes are left: no value is made of them and stale buffer bytes.
    EXPECT_EQ(messageOf([&] { in.getu32(); }), "Unexpected end of file");

    JMemDevice empty(nullptr, 0);
    JByteStream none(&empty);
    // A length of zero is accepted with a null pointer, even on an empty device.
    none.read8(nullptr, 0);
    none.write8(nullptr, 0);
    unsigned char run[70000];
    // A run longer than 65536 bytes that finds no data fails with its own text, different from the
    // one getu32() gives.
    EXPECT_EQ(messageOf([&] { none.read8(run, sizeof run); }), "Unexpected end of input");
}

TEST(JByteStream, LongRunsGoToTheDeviceDirectlyWhenUnswapped)
{
    const struct {
        JByteStream::ByteOrder order;
        unsigned size;
        bool direct;
    } cases[] = {
        {JByteStream::LittleEndian, 65536, false},
        {JByteStream::LittleEndian, 65537, true},
        {JByteStream::BigEndian, 65537, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        SCOPED_TRACE(c.order);
        Bytes data(c.size);
        // The second term shifts the pattern every 251 bytes; without it the data would repeat
        // every 256 and a misplaced block could go unseen.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>(i * 7 + i / 251);
        RecordingDevice device;
        JByteStream out(&device);
        out.setByteOrder(c.order);
        // These four bytes are still pending when the long run arrives. They must reach the device
        // first, or a direct write would overtake them.
        out.putu32(0xAABBCCDD);
        out.write8(data.data(), c.size);
        out.flush();
        ASSERT_EQ(device.bytes.size(), c.size + 4);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), device.bytes.begin() + 4));
        const bool sawWholeRun = std::find(device.writes.begin(), device.writes.end(), c.size) != device.writes.end();
        EXPECT_EQ(sawWholeRun, c.direct);
        // Buffered output leaves in pieces of at most 65532 bytes, so only a direct write can be
        // as long as the whole run.
        for (unsigned n : device.writes)
            EXPECT_TRUE(n <= 65532 || (c.direct && n == c.size)) << n;

        JMemDevice source(device.bytes.data(), int(device.bytes.size()));
        JByteStream in(&source);
        Bytes back(c.size + 4);
        // No byte order is set on the reader, because read8() hands over bytes as they are stored.
        in.read8(back.data(), c.size + 4);
        EXPECT_EQ(back, device.bytes);
    }
}

TEST(JMemDevice, GrowsByDoublingFrom1024)
{
    const unsigned char ten[10] = {};
    JMemDevice device(ten, 10);
    unsigned char buffer[16];
    EXPECT_EQ(device.readAtMost(buffer, 16), 10u);
    // Writing goes on where the read stopped and moves the position to the new end, so the next
    // read finds nothing. Later 3020 bytes do not fit in 1024 or 2048, hence 4096.
    EXPECT_EQ(device.writeAtMost(ten, 10), 10u);
    EXPECT_EQ(device.capacity(), 1024u);
    EXPECT_EQ(device.size(), 20u);
    EXPECT_EQ(device.readAtMost(buffer, 16), 0u);
    Bytes big(3000, 9);
    device.writeAtMost(big.data(), unsigned(big.size()));
    EXPECT_EQ(device.capacity(), 4096u);
    EXPECT_EQ(device.size(), 3020u);
}

TEST(JFileDevice, ErrorsNameThePathAndTheSystemText)
{
    qxtest::TempDir dir;
    const std::string missing = dir.file("missing.qzp");
    JFileStream stream;
    EXPECT_EQ(messageOf([&] { stream.open(missing.c_str(), O_RDONLY); }),
              "Error opening " + missing + ": " + std::strerror(ENOENT));
    EXPECT_FALSE(std::filesystem::exists(missing)) << "loading creates no file";

    JFileDevice unopened;
    EXPECT_EQ(messageOf([&] { unopened.writeAtMost("x", 1); }), std::string("Error writing [No file]: ") + std::strerror(EBADF));

    // A '%' in the path does not take the system's text.
    const std::string percent = dir.file("50%2.qzp");
    // If the message were filled in one placeholder at a time, the "%2" from the path could be
    // mistaken for the next one. The stream is also used again here after a failed open.
    EXPECT_EQ(messageOf([&] { stream.open(percent.c_str(), O_RDONLY); }),
              "Error opening " + percent + ": " + std::strerror(ENOENT));
}

TEST(JFileStream, PendingOutputReachesTheFileWhenDestroyed)
{
    qxtest::TempDir dir;
    const std::string path = dir.file("pending.bin");
    {
        JFileStream stream;
        stream.open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        stream.setByteOrder(JByteStream::BigEndian);
        // There is no flush() on purpose: leaving the scope destroys the stream, and that has to
        // write the four bytes.
        stream.putu32(0x0A0B0C0D);
    }
    EXPECT_EQ(qxtest::readFile(path), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
}

TEST(QDataStream, SavesReplaceTheFileOnlyWhenCommitted)
{
    qxtest::TempDir dir;
    const std::string path = dir.file("profile.qzp");
    const Bytes old(100, 0x55);
    qxtest::writeFile(path, old.data(), old.size());
    ::chmod(path.c_str(), 0640);
    QFile file(path.c_str());

    // Abandoned half way, as when an exception ends a save: the old file stays, nothing else.
    {
        // Destroyed without commit(), the stream must also leave no temporary file behind, which
        // the count of one directory entry shows.
        QDataStream out(&file, qtless::IO_WriteOnly);
        out << std::uint32_t(1);
    }
    EXPECT_EQ(qxtest::readFile(path), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // Committed: exactly the new bytes, no tail of the longer old file, its permissions kept.
    {
        QDataStream out(&file, qtless::IO_WriteOnly);
        out << std::uint32_t(0x01020304);
        out.commit();
    }
    EXPECT_EQ(qxtest::readFile(path), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    struct stat info;
    // The mask keeps just the permission bits, since st_mode also holds the file type.
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    QFile nowhere(dir.file("no/such/folder/p.qzp").c_str());
    // The constructor itself throws, before anything is written. rfind() with position 0 tests
    // only how the message begins, so the system's text is left open.
    EXPECT_EQ(messageOf([&] { QDataStream out(&nowhere, qtless::IO_WriteOnly); }).rfind("Error opening " + dir.file("no/such/folder/p.qzp") + ": ", 0), 0u);
}
