/*
 * Pins down the behaviour of the small core types: error text, lock exclusion, identifier byte
 * order, string values and the assertion macro. The tests share no objects, so they can run in any
 * order. Only the lock test uses threads, and it steers them with atomics and short sleeps.
 */
#include "MAssert.h"
#include "MError.h"
#include "MLock.h"
#include "MString.h"
#include "MUuid.h"

#include <gtest/gtest.h>

#include <QSet>

#include <atomic>
#include <chrono>
#include <thread>

TEST(MError, ErrorMessageForEveryKind)
{
    const int kinds[] = {-1,   1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011,
                         1012, 1013, 1014, 1019, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028,
                         1029, 1030, 1031, 1032, 1034, 1035, 1036, 1037, 1040, 1041, 1043, 1044};
    for (int kind : kinds) {
        MError e(QStringLiteral("msg"), kind, QStringLiteral("src/x.cpp"), 7);
        EXPECT_EQ(e.errorMessage(),
                  QStringLiteral("MError: type = %1, \"msg\" in file src/x.cpp:7").arg(kind));
        EXPECT_EQ(int(e.type()), kind);
    }
}

TEST(MError, CancelledDecodeAndMinusOne)
{
    MError e(QStringLiteral("decompressRawData cancelled"), MError::eDecompressCancelled,
             QStringLiteral("CameraReader.cpp"), 20);
    EXPECT_EQ(e.errorMessage(),
              QStringLiteral("MError: type = 1013, \"decompressRawData cancelled\" in file CameraReader.cpp:20"));
    MError m(QStringLiteral("x"), MError::eExternal, QStringLiteral("f"), 1);
    EXPECT_TRUE(m.errorMessage().startsWith(QStringLiteral("MError: type = -1,")));
    // A message holding a placeholder is not expanded again.
    MError p(QStringLiteral("50%1 done"), 1031, QStringLiteral("f"), 2);
    EXPECT_EQ(p.errorMessage(), QStringLiteral("MError: type = 1031, \"50%1 done\" in file f:2"));
}

TEST(MError, ThrownByValueCaughtByReference)
{
    try {
        // The macro takes no file or line; the checks in the handler show that it records the
        // place of the throw itself.
        THROW_MERROR(QStringLiteral("image is NULL"), MError::eNullImage);
        FAIL();
    } catch (const MError &e) {
        EXPECT_EQ(e.type(), MError::eNullImage);
        EXPECT_TRUE(e.file().endsWith(QStringLiteral("test_CoreTypes.cpp")));
        EXPECT_GT(e.line(), 0);
    }
}

TEST(MLock, WriterWaitsForReadersAndReadersForWriter)
{
    MLock lock;
    std::atomic<int> stage{0};
    std::atomic<bool> writerIn{false}, lateReaderIn{false};
    // Held on the heap so that each read lock can be given up at a chosen moment by deleting its
    // locker.
    auto *r1 = new MLocker(&lock, false);
    auto *r2 = new MLocker(&lock, false);
    std::thread writer([&] {
        MLocker w(&lock, true);
        writerIn = true;
        while (stage.load() < 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Hold the write lock until the late reader has had a chance to (wrongly) get in.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(lateReaderIn.load());
    });
    // The pause gives the writer time to try the lock. A slow start can hide a fault here but
    // cannot make a correct lock fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(writerIn.load());
    delete r1;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(writerIn.load());
    delete r2;
    // The late reader may start only once the writer is in; started earlier, it could rightly get
    // the lock first and break the writer's check.
    while (!writerIn.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread reader([&] {
        MLocker r(&lock, false);
        lateReaderIn = true;
    });
    // Lets the writer go on to its last wait and check. It must come before the join, as the
    // writer loops until stage is 1.
    stage = 1;
    writer.join();
    reader.join();
    EXPECT_TRUE(lateReaderIn.load());
}

TEST(MLock, ReadLocksNest)
{
    MLock lock;
    MLocker a(&lock, false);
    MLocker b(&lock, false);
    // Each read lock takes one permit, so two held together leave kPermits - 2.
    EXPECT_EQ(lock.semaphore().available(), MLock::kPermits - 2);
}

TEST(MUuid, RandomAndByteOrder)
{
    QSet<QUuid> seen;
    // The set drops duplicates, so a single repeated identifier would leave fewer than 100.
    for (int i = 0; i < 100; ++i)
        seen.insert(MUuid::createUuid());
    EXPECT_EQ(seen.size(), 100);

    // The first three fields are read low byte first: 01 02 03 04 becomes 04030201 and 05 06
    // becomes 0605. The last eight bytes keep their order.
    const unsigned char bytes[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                     0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10};
    EXPECT_EQ(MUuid::fromGeneratorBytes(bytes).toString(QUuid::WithoutBraces),
              QStringLiteral("04030201-0605-0807-090a-0b0c0d0e0f10"));
}

TEST(MString, ValueSemanticsAndCaches)
{
    // The byte e9 is read as Latin-1, one character, which takes the two bytes c3 a9 in UTF-8.
    MString a("caf\xe9");
    EXPECT_EQ(QString(a), QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_STREQ(a.latin1(), "caf\xe9");
    MString b(a);
    b += QStringLiteral("/x");
    // Appending to the copy must leave the source at 4 characters; the copy has 4 + 2 = 6, with
    // the slash at index 4.
    EXPECT_EQ(a.length(), 4);
    EXPECT_EQ(b.length(), 6);
    EXPECT_EQ(b.findRev(QLatin1Char('/')), 4);
    EXPECT_EQ(b.findRev(QLatin1Char('?')), -1);
    // A cached C string follows the text after a change.
    const char *before = b.latin1();
    EXPECT_STREQ(before, "caf\xe9/x");
    b = QStringLiteral("other");
    EXPECT_STREQ(b.latin1(), "other");
    b.chop(2);
    EXPECT_EQ(QString(b), QStringLiteral("oth"));
    // Chopping 10 from the 3 characters left empties the string rather than failing, and the
    // result counts as null too.
    b.chop(10);
    EXPECT_TRUE(b.isEmpty());
    EXPECT_TRUE(b.isNull());
}

TEST(MString, ComparisonAndOrder)
{
    MString a("GenericJpeg");
    EXPECT_TRUE(a == "GenericJpeg");
    EXPECT_FALSE(a == "genericjpeg");
    EXPECT_TRUE(a != "GenericTiff");
    EXPECT_TRUE(MString("B") < MString("a")); // code unit order, case-sensitive
    EXPECT_FALSE(MString("a") < MString("a"));
    EXPECT_TRUE(MString("x") == MString(QStringLiteral("x")));
}

TEST(MAssertDeathTest, ActiveInEveryBuild)
{
    int *p = nullptr;
    // The second argument is a regular expression matched against the dying process's error
    // output, where the condition and the message appear joined by &&.
    EXPECT_DEATH(M_ASSERT(p != nullptr, "Cannot be NULL."), "p != nullptr && \"Cannot be NULL.\"");
}
