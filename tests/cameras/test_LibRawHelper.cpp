#include "LibRawHelper.h"

#include "CameraReaderFactory.h"
#include "CameraTestSupport.h"
#include "ChildProcess.h"
#include "ExifList.h"
#include "LibRawFile.h"
#include "LosslessTestSupport.h"
#include "MessageCapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// What the program's reading path gets from a file: the browser's metadata and set-up, the
// preview and thumbnail, the raw data stage's bytes and the decode.
struct ReadOutcome
{
    bool reader = false;
    bool metadata = false;
    bool preview = false;
    bool thumbnail = false;
    bool decoded = false;
};

ReadOutcome readLikeTheProgram(const QString &path)
{
    ReadOutcome outcome;
    CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString(path));
    std::unique_ptr<CameraReader> reader(factory ? factory->factory(MString(path)) : nullptr);
    if (!reader)
        return outcome;
    outcome.reader = true;
    std::unique_ptr<ExifList> exif(reader->readExif());
    outcome.metadata = exif != nullptr;
    reader->setupFromExif(exif.get());
    char *bytes = nullptr;
    int length = 0;
    outcome.preview = reader->extractJpegPreview(&bytes, &length);
    delete[] bytes;
    bytes = nullptr;
    outcome.thumbnail = reader->extractJpegThumb(&bytes, &length);
    delete[] bytes;
    try {
        outcome.decoded = !lumoratest::decodeRaster(*reader).empty();
    } catch (const MError &error) {
        error.printMessage();
    }
    return outcome;
}

// The mutation loop's driver (scripts/raw-mutation-loop.sh): reads every file named through the
// program's reading path and prints one line of outcomes each. A file that ended this process
// would end the loop's count of survivals.
LUMORA_TEST_CHILD(readRaws)
{
    lumoratest::ExifTables tables;
    QTextStream out(stdout);
    for (const QString &path : arguments) {
        const ReadOutcome read = readLikeTheProgram(path);
        out << (read.metadata ? 'm' : '-') << (read.preview ? 'p' : '-') << (read.thumbnail ? 't' : '-')
            << (read.decoded ? 'd' : '-') << ' ' << path << Qt::endl;
    }
    return 0;
}

// A TIFF directory entry of the file: where it is and what it says.
struct TiffEntry
{
    qsizetype at = -1;
    quint32 count = 0;
};

quint32 tiffWord(const QByteArray &bytes, qsizetype at, bool little, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i) {
        const quint32 byte = uchar(bytes[at + i]);
        value |= little ? byte << (8 * i) : byte << (8 * (size - 1 - i));
    }
    return value;
}

void putTiffWord(QByteArray &bytes, qsizetype at, bool little, int size, quint32 value)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char(little ? value >> (8 * i) : value >> (8 * (size - 1 - i)));
}

// The entry of a tag in the first directory's chain or the SubIFDs and EXIF directory it names (an ORF's "IIRO"
// header reads as "II").
TiffEntry findTiffEntry(const QByteArray &bytes, quint16 tag)
{
    const bool little = bytes.startsWith("II");
    std::vector<qsizetype> directories{qsizetype(tiffWord(bytes, 4, little, 4))};
    for (int visited = 0; !directories.empty() && visited < 16; ++visited) {
        const qsizetype directory = directories.back();
        directories.pop_back();
        if (directory <= 0 || directory + 2 > bytes.size())
            continue;
        const int count = int(tiffWord(bytes, directory, little, 2));
        for (int i = 0; i < count && directory + 2 + 12 * (i + 1) <= bytes.size(); ++i) {
            const qsizetype at = directory + 2 + 12 * i;
            const quint32 entryTag = tiffWord(bytes, at, little, 2), entryCount = tiffWord(bytes, at + 4, little, 4);
            if (entryTag == tag)
                return {at, entryCount};
            if ((entryTag == 330 || entryTag == 34665) && entryCount == 1)
                directories.push_back(qsizetype(tiffWord(bytes, at + 8, little, 4)));
            const qsizetype list = qsizetype(tiffWord(bytes, at + 8, little, 4));
            if (entryTag == 330 && entryCount > 1 && entryCount <= 8 && list + 4 * qsizetype(entryCount) <= bytes.size())
                for (quint32 k = 0; k < entryCount; ++k)
                    directories.push_back(qsizetype(tiffWord(bytes, list + 4 * k, little, 4)));
        }
        const qsizetype next = directory + 2 + 12 * count;
        if (next + 4 <= bytes.size())
            directories.push_back(qsizetype(tiffWord(bytes, next, little, 4)));
    }
    return {};
}

// The one flipped bit: a CFAPattern entry's count of 4 reads 36 (bit 5 of its low byte).
QByteArray withCfaCountFlipped(QByteArray bytes)
{
    const TiffEntry entry = findTiffEntry(bytes, 33422);
    if (entry.at < 0 || entry.count != 4) {
        ADD_FAILURE() << "no CFAPattern entry of 4 bytes";
        return {};
    }
    putTiffWord(bytes, entry.at + 4, bytes.startsWith("II"), 4, entry.count ^ 32);
    return bytes;
}

QString writtenCopy(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    lumoratest::writeBytes(path, bytes);
    return path;
}

class LibRawHelperTest : public ::testing::Test
{
protected:
    lumoratest::ExifTables m_tables;
};

// A flipped bit in the CFAPattern entry of a NEF, an ORF and a CR2 crashes Debian's LibRaw 0.20.2
// while it reads the file's directories (from memory, as the decode reads it); cut files and
// damaged copies of every maker's format are refused or read in part. Each goes the whole way
// the program reads a file, and this process survives all of them: the decode of a file that
// crashed LibRaw is refused with what happened.
TEST_F(LibRawHelperTest, HostileCopiesAreReadOrRefusedWithoutEndingTheProcess)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    LUMORA_REQUIRE_RAW_WRITER();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto writerFile = [&](const QString &name, const QStringList &keys) {
        const QString path = dir.filePath(QStringLiteral("w-") + name);
        EXPECT_TRUE(lumoratest::writeRawFixture(path, keys));
        return lumoratest::readBytes(path);
    };
    const QStringList small{QStringLiteral("width=96"), QStringLiteral("height=64"), QStringLiteral("pattern=random")};
    const QByteArray nef = writerFile(QStringLiteral("a.NEF"), QStringList{QStringLiteral("kind=nef"), QStringLiteral("layout=packed12")} + small);
    const QByteArray orf = writerFile(QStringLiteral("a.ORF"), QStringList{QStringLiteral("kind=orf"), QStringLiteral("layout=packed12")} + small);
    const QByteArray mrw = writerFile(QStringLiteral("a.MRW"), QStringList{QStringLiteral("kind=mrw"), QStringLiteral("layout=packed12")} + small);
    const QByteArray srw = writerFile(QStringLiteral("a.SRW"), {QStringLiteral("kind=srw"), QStringLiteral("layout=packed12"), QStringLiteral("width=140"), QStringLiteral("height=80")});
    const QByteArray rw2 = writerFile(QStringLiteral("a.RW2"), {QStringLiteral("kind=rw2"), QStringLiteral("layout=compressed"),
                                                                QStringLiteral("width=56"), QStringLiteral("height=24")});
    const QByteArray strippedNef = lumoratest::readBytes(lumoratest::testImagesDir() + QStringLiteral("/raw/stripped/Nikon.nef"));
    const QByteArray cr2 = lumoratest::readBytes(lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2"));
    ASSERT_FALSE(cr2.isEmpty());
    // The CR2 carries no CFAPattern: its ResolutionUnit entry becomes one of 4 bytes (RGGB),
    // which LibRaw reads as before, and then the flipped one.
    QByteArray cr2WithPattern = cr2;
    const TiffEntry unit = findTiffEntry(cr2WithPattern, 296);
    ASSERT_GE(unit.at, 0);
    putTiffWord(cr2WithPattern, unit.at, true, 2, 33422);
    putTiffWord(cr2WithPattern, unit.at + 2, true, 2, 1);
    putTiffWord(cr2WithPattern, unit.at + 4, true, 4, 4);
    putTiffWord(cr2WithPattern, unit.at + 8, true, 4, 0x02010100);
    QByteArray mrwFlipped = mrw;
    mrwFlipped[mrw.size() / 3] = char(mrw[mrw.size() / 3] ^ 0x10);

    const struct
    {
        const char *name;
        QByteArray bytes;
        // What the reading path gives (the intact twin of the crash cases decodes; a cut file's
        // data cannot); -1 where either may be.
        int metadata;
        int decoded;
    } cases[] = {
        {"flipped.NEF", withCfaCountFlipped(nef), true, false},
        {"flipped-stripped.NEF", withCfaCountFlipped(strippedNef), true, false},
        {"flipped.ORF", withCfaCountFlipped(orf), true, false},
        {"pattern.CR2", cr2WithPattern, true, true},
        {"flipped.CR2", withCfaCountFlipped(cr2WithPattern), true, false},
        {"cut.CR2", cr2.left(3 * 1024 * 1024), true, false},
        {"cut.NEF", nef.left(nef.size() / 2), true, false},
        {"cut.ORF", orf.left(orf.size() / 2), true, false},
        {"cut.MRW", mrw.left(mrw.size() / 2), -1, false},
        {"flipped.MRW", mrwFlipped, -1, -1},
        {"cut.SRW", srw.left(srw.size() / 2), -1, false},
        {"cut.RW2", rw2.left(rw2.size() / 2), true, false},
    };
    lumoratest::MessageCapture messages;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString path = writtenCopy(dir, QLatin1String(c.name), c.bytes);
        const ReadOutcome read = readLikeTheProgram(path);
        ASSERT_TRUE(read.reader);
        if (c.metadata >= 0) {
            EXPECT_EQ(read.metadata, c.metadata == 1);
        }
        if (c.decoded >= 0) {
            EXPECT_EQ(read.decoded, c.decoded == 1);
        }
    }
    // The flipped CR2 ended a helper in its decode, and the log says so by the file's name.
    const QString log = messages.lines().join(u'\n');
    // A helper built with AddressSanitizer catches its own segmentation fault and exits with status 1.
    const QString flipped = dir.filePath(QStringLiteral("flipped.CR2")) + QStringLiteral(" could not be read: ");
    EXPECT_TRUE(log.contains(flipped + QStringLiteral("LibRaw stopped on it (signal 11"))
                || log.contains(flipped + QStringLiteral("LibRaw's helper ended on it (status 1)")))
        << log.toStdString();
}

// Helpers are kept between requests and a new one takes the place of one that crashed: a folder
// of files starts no helper per file, and a file read after a crash reads as before.
TEST_F(LibRawHelperTest, HelpersAreKeptAndReplacedAfterACrash)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2");
    QByteArray crashing = lumoratest::readBytes(lumoratest::testImagesDir() + QStringLiteral("/raw/stripped/Nikon.nef"));
    crashing = withCfaCountFlipped(crashing);
    ASSERT_FALSE(crashing.isEmpty());

    LibRawFile first;
    ASSERT_TRUE(first.open(good));
    const int started = librawhelper::startedCount();
    for (int i = 0; i < 10; ++i) {
        LibRawFile again;
        EXPECT_TRUE(again.open(good));
        EXPECT_EQ(again.facts().model, QStringLiteral("EOS 30D"));
    }
    EXPECT_EQ(librawhelper::startedCount(), started);

    // A decode of the flipped file from memory ends its helper with a segmentation fault.
    LibRawFile crashed;
    EXPECT_FALSE(crashed.decode(dir.filePath(QStringLiteral("x.NEF")), crashing));
    EXPECT_TRUE(crashed.stopped());
    // Status 1 is how a helper built with AddressSanitizer ends on the same fault.
    EXPECT_TRUE(crashed.error().startsWith(QStringLiteral("LibRaw stopped on it (signal 11"))
                || crashed.error() == QStringLiteral("LibRaw's helper ended on it (status 1)"))
        << crashed.error().toStdString();
    LibRawFile after;
    EXPECT_TRUE(after.open(good));
    EXPECT_EQ(after.facts().rawWidth, 3596);
    EXPECT_EQ(librawhelper::startedCount(), started + 1);
}

// The LibRaw helpers this process started, as the system lists its children.
std::vector<pid_t> helperChildren()
{
    std::vector<pid_t> pids;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray children = lumoratest::readBytes(QStringLiteral("/proc/self/task/%1/children").arg(task));
        for (const QByteArray &child : children.split(' ')) {
            const pid_t pid = pid_t(child.trimmed().toInt());
            if (pid > 0 && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith(QStringLiteral("/lumora-libraw-helper")))
                pids.push_back(pid);
        }
    }
    return pids;
}

// A kept helper that was ended from outside while it waited is not blamed on the next file.
TEST_F(LibRawHelperTest, AHelperKilledWhileIdleIsReplacedBeforeItIsAsked)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QString good = lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2");
    LibRawFile first;
    ASSERT_TRUE(first.open(good));
    const std::vector<pid_t> idle = helperChildren();
    ASSERT_FALSE(idle.empty());
    for (pid_t pid : idle)
        ::kill(pid, SIGKILL);
    // The kernel closes a killed process's socket at once; give it a moment all the same.
    QThread::msleep(50);
    LibRawFile after;
    EXPECT_TRUE(after.open(good)) << after.error().toStdString();
    EXPECT_FALSE(after.stopped());
}

// A helper that never answers is ended at the request's limit, and a cancelled request at
// once; neither waits for LibRaw.
TEST_F(LibRawHelperTest, AHelperThatHangsIsEndedAtTheLimitOrACancel)
{
    // A program that reads its request and never answers stands in for a LibRaw caught in a loop.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString hanging = dir.filePath(QStringLiteral("hanging-helper"));
    lumoratest::writeBytes(hanging, "#!/bin/sh\nexec sleep 600\n");
    ASSERT_TRUE(QFile::setPermissions(hanging, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString previous = librawhelper::program();
    librawhelper::setProgram(hanging);
    librawprotocol::Request request;
    request.path = QStringLiteral("/nowhere.NEF");
    QElapsedTimer clock;
    clock.start();
    librawhelper::Reply reply = librawhelper::run(request, {}, 0, 300);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(reply.failure, QStringLiteral("LibRaw took longer than 0 s to read it"));
    int asked = 0;
    reply = librawhelper::run(request, {}, 0, 60000, [&asked] { return ++asked > 2; });
    EXPECT_TRUE(reply.cancelled);
    EXPECT_LT(clock.elapsed(), 10000);
    librawhelper::setProgram(dir.filePath(QStringLiteral("missing")));
    reply = librawhelper::run(request, {}, 0, 1000);
    EXPECT_TRUE(reply.failure.startsWith(QStringLiteral("LibRaw's helper program is missing"))) << reply.failure.toStdString();
    librawhelper::setProgram(previous);
}

} // namespace
