/*
 * Checks the file format that holds five noise profile levels: its exact bytes, the writer, the
 * reader of all levels, the reader of one level, and the names such files carry. Test files come
 * either from the real writer or from containerBytes, which can also build broken ones. The two
 * readers differ in strictness: the reader of all levels throws on a damaged container, while the
 * reader of one level returns what it can find and an empty array otherwise. Failures are compared
 * by MError type through errorKind. Refused writes must leave the previous file's bytes as they
 * were.
 */
#include "FullDisk.h"
#include "LockedFolder.h"
#include "MError.h"
#include "NoiseProfileContainer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

namespace {

// Stand-ins for profile streams: distinct bytes per level.
NoiseProfileContainer containerOf(int size)
{
    NoiseProfileContainer container;
    for (int level = 0; level < NoiseProfileContainer::LevelCount; ++level) {
        container.levels[level] = QByteArray(size, Qt::Uninitialized);
        // Level 0 begins 0, 7, 14 and level 1 begins 31, 38, 45, so a reader that returns the
        // wrong level fails the comparison.
        for (int i = 0; i < size; ++i)
            container.levels[level][i] = char((i * 7 + level * 31) & 0xFF);
    }
    return container;
}

// A container file written record by record: (level, bytes) in the order given.
QByteArray containerBytes(const QList<QPair<int, QByteArray>> &records, qint32 magic = NoiseProfileContainer::Magic)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << magic;
    for (const auto &[level, data] : records) {
        // The level takes one byte, and writeBytes puts a 4-byte big-endian size in front of the
        // data, so each record has a 5-byte header. An empty array still writes its header, with
        // size 0.
        stream << quint8(level);
        stream.writeBytes(data.constData(), uint(data.size()));
    }
    return bytes;
}

// Gives the type of the MError thrown by the body, or 0 when it throws nothing. Exceptions of
// other kinds pass through and fail the test.
int errorKind(const std::function<void()> &body)
{
    try {
        body();
    } catch (const MError &e) {
        return e.type();
    }
    return 0;
}

// Python's reading of a container with struct: level, size and MD5 of each record, a line each.
QByteArray pythonReading(const QString &path)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    // An empty result is kept for a missing interpreter, which the caller turns into a skip. A
    // script that fails returns text starting with "failed: ", so it shows up as a mismatch
    // instead.
    if (python.isEmpty())
        return {};
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QStringLiteral(R"(
import hashlib, struct, sys
data = open(sys.argv[1], 'rb').read()
assert struct.unpack_from('>i', data, 0)[0] == 20060209
pos = 4
for _ in range(5):
    level, size = struct.unpack_from('>BI', data, pos)
    pos += 5
    print(level, size, hashlib.md5(data[pos:pos + size]).hexdigest())
    pos += size
assert pos == len(data)
)"),
                           path});
    process.waitForFinished(30000);
    return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray("failed: ") + process.readAllStandardError();
}

} // namespace

TEST(NoiseProfileContainer, WrittenLayoutAndBothReaders)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("canon10d_iso100_wbi.mzp"));
    const NoiseProfileContainer written = containerOf(3409);
    writeNoiseProfileContainer(path, written);
    const QByteArray bytes = lumoratest::readBytes(path);
    // 4 bytes of magic and five records of 1 + 4 + 3409 bytes: 4 + 5 * 3414 = 17074.
    ASSERT_EQ(bytes.size(), 17074);
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("01321831"));
    // The first record's header: level 0, then the size 0x00000d51, which is 3409.
    EXPECT_EQ(bytes.mid(4, 5), QByteArray::fromHex("0000000d51"));
    // The byte right after the first record's data is the second record's level.
    EXPECT_EQ(bytes.at(4 + 5 + 3409), 1);

    const NoiseProfileContainer read = readNoiseProfileContainer(path);
    EXPECT_EQ(read.name, QStringLiteral("canon10d_iso100_wbi.mzp"));
    for (int level = 0; level < 5; ++level) {
        EXPECT_EQ(read.levels[level], written.levels[level]) << level;
        EXPECT_EQ(readNoiseProfileLevel(path, level), written.levels[level]) << level;
    }
    // A level outside 0 to 4 gives an empty array, not an exception.
    EXPECT_TRUE(readNoiseProfileLevel(path, 5).isEmpty());

    QByteArray expected;
    for (int level = 0; level < 5; ++level)
        expected += QByteArray::number(level) + " 3409 " +
                    QCryptographicHash::hash(written.levels[level], QCryptographicHash::Md5).toHex() + "\n";
    // This comes last because the skip leaves the test; the checks above have already run by then.
    const QByteArray python = pythonReading(path);
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    EXPECT_EQ(python, expected);
}

TEST(NoiseProfileContainer, ReaderCases)
{
    const NoiseProfileContainer c = containerOf(40);
    // The first four bytes differ from the container magic, so neither reader may take any level
    // from it.
    const QByteArray bareStream = QByteArray::fromHex("0000ae04000000140000005b") + QByteArray(200, 'x');
    // Level 5 has no bytes of its own in the container and borrows those of level 4, since only
    // its number matters to the case.
    const auto records = [&](std::initializer_list<int> levels) {
        QList<QPair<int, QByteArray>> list;
        for (int level : levels)
            list.append({level, c.levels[std::min(level, 4)]});
        return list;
    };
    QList<QPair<int, QByteArray>> withEmpty = records({0, 1, 2, 3});
    // The empty record of level 2 stands before the real one. The reader of one level has to pass
    // over it and still find the later bytes.
    withEmpty.insert(1, {2, QByteArray()});
    // The damaged files separate the two readers. With the last byte chopped off, levels 0 to 3
    // are still whole and level 4 counts as absent; a record claiming 0x70000000 bytes with three
    // present must not be returned in part.
    const struct {
        const char *name;
        QByteArray file;
        bool allLevels;            // the reader of all levels accepts it
        QList<int> levelsFound;    // what the reader of one level finds, level by level
    } cases[] = {
        {"reversed records", containerBytes(records({4, 3, 2, 1, 0})), true, {0, 1, 2, 3, 4}},
        {"a bare profile stream", bareStream, false, {}},
        {"a record of size 0", containerBytes(withEmpty), false, {0, 1, 2, 3}},
        {"a record of level 5", containerBytes(records({0, 5, 1, 2, 3})), false, {0, 1, 2, 3}},
        {"a level twice and one missing", containerBytes(records({0, 1, 1, 2, 3})), false, {0, 1, 2, 3}},
        {"the file ends inside a record", containerBytes(records({0, 1, 2, 3, 4})).chopped(1), false, {0, 1, 2, 3}},
        {"a size beyond the file", containerBytes(records({0, 1})) + QByteArray::fromHex("0270000000") + "xyz", false,
         {0, 1}},
    };
    QTemporaryDir dir;
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        const QString path = dir.filePath(QStringLiteral("case.mzp"));
        lumoratest::writeBytes(path, tc.file);
        EXPECT_EQ(errorKind([&] { readNoiseProfileContainer(path); }), tc.allLevels ? 0 : int(MError::eFileRead));
        for (int level = 0; level < 5; ++level) {
            // An MError here would escape the loop and fail the test, so this also checks that
            // damage to an existing file never makes the reader of one level throw.
            const QByteArray found = readNoiseProfileLevel(path, level);
            EXPECT_EQ(found, tc.levelsFound.contains(level) ? c.levels[level] : QByteArray()) << level;
        }
    }
    // Five records hold five levels only without a repeat: with one, a level is missing and
    // the container is refused, while the reader of one level takes the first of the two.
    QList<QPair<int, QByteArray>> repeated = records({0, 1, 2, 3});
    repeated.append({2, QByteArray("later")});
    const QString path = dir.filePath(QStringLiteral("repeated.mzp"));
    lumoratest::writeBytes(path, containerBytes(repeated));
    EXPECT_EQ(errorKind([&] { readNoiseProfileContainer(path); }), int(MError::eFileRead));
    EXPECT_EQ(readNoiseProfileLevel(path, 2), c.levels[2]);
}

TEST(NoiseProfileContainer, MissingFilesAndFailedWrites)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.mzp"));
    EXPECT_EQ(errorKind([&] { readNoiseProfileContainer(missing); }), int(MError::eFileOpen));
    EXPECT_EQ(errorKind([&] { readNoiseProfileLevel(missing, 0); }), int(MError::eFileOpen));

    const QString path = dir.filePath(QStringLiteral("old.mzp"));
    lumoratest::writeBytes(path, "old contents");
    NoiseProfileContainer incomplete = containerOf(10);
    // One empty level is enough to refuse the write, and the refusal must come before the existing
    // file is touched.
    incomplete.levels[3].clear();
    EXPECT_EQ(errorKind([&] { writeNoiseProfileContainer(path, incomplete); }), int(MError::eMissingProfile));
    EXPECT_EQ(lumoratest::readBytes(path), QByteArray("old contents"));
    {
        // The lock lasts for this block only: the write after it goes to the same path and has to
        // succeed.
        lumoratest::LockedFolder locked(dir.path());
        if (!locked.locked())
            GTEST_SKIP() << "the folder cannot be locked here";
        EXPECT_EQ(errorKind([&] { writeNoiseProfileContainer(path, containerOf(10)); }), int(MError::eFileOpen));
    }
    EXPECT_EQ(lumoratest::readBytes(path), QByteArray("old contents"));
    writeNoiseProfileContainer(path, containerOf(10));
    EXPECT_EQ(readNoiseProfileContainer(path).levels[4], containerOf(10).levels[4]);
}

// On a full disk the write throws with the system's reason and the old container keeps its bytes.
TEST(NoiseProfileContainer, AFullDiskKeepsTheOldContainer)
{
    lumoratest::FullDisk disk;
    LUMORA_REQUIRE_FULL_DISK(disk);
    lumoratest::expectRefusedWhenFull(disk, QStringLiteral("old.mzp"), "old contents", [](const QString &path, QString &error) {
        try {
            writeNoiseProfileContainer(path, containerOf(10));
        } catch (const MError &failure) {
            error = failure.message();
            // Running out of space is reported with the same type as a file that cannot be opened,
            // so only the message tells the two apart.
            EXPECT_EQ(failure.type(), MError::eFileOpen);
            EXPECT_TRUE(error.contains(QStringLiteral("space"))) << error.toStdString();
            return false;
        }
        return true;
    });
}

TEST(NoiseProfileContainer, Names)
{
    // The colour temperature picks the ending, and the switch lies exactly at 4250: 4249 still
    // gives wbi, 4250 gives wbs.
    const struct {
        double kelvin;
        const char *name;
    } cases[] = {{3000, "canon10d_iso100_wbi.mzp"}, {4249, "canon10d_iso100_wbi.mzp"},
                 {4250, "canon10d_iso100_wbs.mzp"}, {5500, "canon10d_iso100_wbs.mzp"}, {2000, "canon10d_iso100_wbi.mzp"}};
    for (const auto &c : cases)
        EXPECT_EQ(noiseProfileContainerName(QStringLiteral("canon10d"), 100, c.kelvin), QLatin1String(c.name)) << c.kelvin;

    // A kind of 0 marks names that must yield no key: no digits after iso, a letter among them, or
    // the parts missing or in the wrong order. Where iso occurs twice the last one counts, so
    // x_iso50_iso204800_wbs.mzp gives 204800.
    const struct {
        const char *name;
        int iso;
        char kind;
    } keys[] = {{"canon1100d_iso6400_wbs.mzp", 6400, 's'}, {"canon10d_iso100_wbi.mzp", 100, 'i'},
                {"x_iso50_iso204800_wbs.mzp", 204800, 's'}, {"x_iso_wbi.mzp", 0, 0}, {"x_iso100.mzp", 0, 0},
                {"x_wbs_iso100.mzp", 0, 0}, {"x_iso1a0_wbi.mzp", 0, 0}, {"x_iso100_wb", 0, 0}};
    for (const auto &k : keys) {
        SCOPED_TRACE(k.name);
        const auto key = noiseProfileContainerKey(QLatin1String(k.name));
        ASSERT_EQ(key.has_value(), k.kind != 0);
        if (key) {
            EXPECT_EQ(key->iso, k.iso);
            EXPECT_EQ(key->whiteBalance, QLatin1Char(k.kind));
        }
    }
}
