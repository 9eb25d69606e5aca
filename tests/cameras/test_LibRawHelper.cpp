#include "LibRawHelper.h"

#include "CameraReaderFactory.h"
#include "CameraTestSupport.h"
#include "ChildProcess.h"
#include "ExifList.h"
#include "LibRawFile.h"
#include "LibRawProtocol.h"
#include "MError.h"
#include "LosslessTestSupport.h"
#include "MessageCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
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

// The helper browse's driver (scripts/raw-helper-browse.py): reads the files named as an import
// does, on read-ahead threads that each read a few files' metadata and set-up and then end, while
// long-lived decode threads take the set-up readers and decode them, so that decodes run on
// helpers whose starting threads have gone. Prints one line of counts: decoded, refused (with
// the refusals' reasons after it), failed for the process's want, and helpers started.
LUMORA_TEST_CHILD(browseRaws)
{
    lumoratest::ExifTables tables;
    constexpr int kReadAheadThreads = 3, kFilesPerReadAhead = 6, kDecodeThreads = 4;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::unique_ptr<CameraReader>> ready;
    bool readingDone = false;
    std::atomic<int> decoded{0}, refused{0}, wanting{0};
    QStringList reasons;
    std::vector<std::thread> decoders;
    for (int i = 0; i < kDecodeThreads; ++i)
        decoders.emplace_back([&] {
            for (;;) {
                std::unique_ptr<CameraReader> reader;
                {
                    std::unique_lock<std::mutex> waiting(lock);
                    changed.wait(waiting, [&] { return !ready.empty() || readingDone; });
                    if (ready.empty())
                        return;
                    reader = std::move(ready.back());
                    ready.pop_back();
                }
                try {
                    if (!lumoratest::decodeRaster(*reader).empty()) {
                        ++decoded;
                    } else {
                        ++refused;
                        std::lock_guard<std::mutex> noting(lock);
                        reasons << reader->fileName().qstring() + QStringLiteral(": ") + reader->refusal();
                    }
                } catch (const MError &error) {
                    ++wanting;
                    std::lock_guard<std::mutex> noting(lock);
                    reasons << reader->fileName().qstring() + QStringLiteral(": ") + error.message();
                }
            }
        });
    const int started = librawhelper::startedCount();
    std::atomic<qsizetype> next{0};
    for (;;) {
        std::vector<std::thread> readAhead;
        for (int i = 0; i < kReadAheadThreads && next < arguments.size(); ++i)
            readAhead.emplace_back([&] {
                for (int k = 0; k < kFilesPerReadAhead; ++k) {
                    const qsizetype at = next++;
                    if (at >= arguments.size())
                        return;
                    CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString(arguments.at(at)));
                    std::unique_ptr<CameraReader> reader(factory ? factory->factory(MString(arguments.at(at))) : nullptr);
                    if (!reader)
                        continue;
                    std::unique_ptr<ExifList> exif(reader->readExif());
                    reader->setupFromExif(exif.get());
                    std::lock_guard<std::mutex> adding(lock);
                    ready.push_back(std::move(reader));
                    changed.notify_one();
                }
            });
        if (readAhead.empty())
            break;
        // The read-ahead threads end here, their helpers kept and taken by the decoders.
        for (std::thread &thread : readAhead)
            thread.join();
    }
    {
        std::lock_guard<std::mutex> ending(lock);
        readingDone = true;
    }
    changed.notify_all();
    for (std::thread &thread : decoders)
        thread.join();
    QTextStream out(stdout);
    out << "decoded " << decoded << " refused " << refused << " wanting " << wanting << " helpers "
        << librawhelper::startedCount() - started << Qt::endl;
    for (const QString &reason : reasons)
        out << reason << Qt::endl;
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
    // A program that works on and never answers stands in for a LibRaw caught in a loop.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString hanging = dir.filePath(QStringLiteral("hanging-helper"));
    lumoratest::writeBytes(hanging, "#!/bin/sh\nwhile :; do :; done\n");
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
    EXPECT_TRUE(reply.fileCaused);
    int asked = 0;
    reply = librawhelper::run(request, {}, 0, 60000, [&asked] { return ++asked > 2; });
    EXPECT_TRUE(reply.cancelled);
    EXPECT_LT(clock.elapsed(), 10000);
    librawhelper::setProgram(dir.filePath(QStringLiteral("missing")));
    reply = librawhelper::run(request, {}, 0, 1000);
    EXPECT_TRUE(reply.failure.startsWith(QStringLiteral("the raw helper program is missing"))) << reply.failure.toStdString();
    EXPECT_FALSE(reply.fileCaused);
    librawhelper::setProgram(previous);
}

const char *const kGoodCr2 = "/raw/Canon_EOS_30D_IMG_5952.CR2";

QString goodCr2()
{
    return lumoratest::testImagesDir() + QLatin1String(kGoodCr2);
}

// A stand-in helper program of the given shell script, in dir.
QString scriptHelper(const QTemporaryDir &dir, const char *name, const QByteArray &script)
{
    const QString path = dir.filePath(QLatin1String(name));
    lumoratest::writeBytes(path, "#!/bin/sh\n" + script);
    EXPECT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    return path;
}

// The state letter of a process ('Z' a zombie, 'T' stopped); 0 when there is no such process.
char processStateOf(pid_t pid)
{
    const QByteArray stat = lumoratest::readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Whether the process is gone or only a zombie another parent has still to reap, within the
// seconds given.
bool endsWithin(pid_t pid, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const char state = processStateOf(pid);
        if (state == 0 || state == 'Z' || state == 'X')
            return true;
        if (clock.elapsed() > milliseconds)
            return false;
        QThread::msleep(20);
    }
}

// Puts the pool's program back after a test that changed it.
class ProgramScope
{
public:
    ProgramScope() : m_program(librawhelper::program()) {}
    ~ProgramScope() { librawhelper::setProgram(m_program); }
    ProgramScope(const ProgramScope &) = delete;
    ProgramScope &operator=(const ProgramScope &) = delete;
    const QString &program() const { return m_program; }

private:
    QString m_program;
};

// The kernel's death signal of a parent comes when the thread that started a child ends: a
// helper is the program's, whichever thread started it, and serves the next request, idle or in
// the middle of one, after that thread has gone.
TEST_F(LibRawHelperTest, AHelperOutlivesTheThreadThatStartedIt)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QByteArray bytes = lumoratest::readBytes(goodCr2());
    ASSERT_FALSE(bytes.isEmpty());
    // No helper kept: the threads below start the ones the requests take.
    librawhelper::setProgram(librawhelper::program());
    std::thread([] {
        LibRawFile file;
        EXPECT_TRUE(file.open(goodCr2()));
    }).join();
    const int started = librawhelper::startedCount();
    // Time for a death signal to land.
    QThread::msleep(100);
    LibRawFile idle;
    EXPECT_TRUE(idle.decode(goodCr2(), bytes)) << idle.error().toStdString();
    EXPECT_EQ(librawhelper::startedCount(), started);

    // A thread that started the one kept helper ends while another thread's decode works on it.
    librawhelper::setProgram(librawhelper::program());
    std::mutex lock;
    std::condition_variable changed;
    bool mayEnd = false;
    std::thread starter([&] {
        LibRawFile file;
        EXPECT_TRUE(file.open(goodCr2()));
        std::unique_lock<std::mutex> waiting(lock);
        changed.wait(waiting, [&] { return mayEnd; });
    });
    while (librawhelper::startedCount() == started || helperChildren().empty())
        QThread::msleep(5);
    // The starter has given its helper back once its request counted.
    QThread::msleep(50);
    bool decoded = false;
    QString error;
    std::thread decoder([&] {
        LibRawFile file;
        decoded = file.decode(goodCr2(), bytes);
        error = file.error();
    });
    QThread::msleep(30);
    {
        std::lock_guard<std::mutex> ending(lock);
        mayEnd = true;
    }
    changed.notify_all();
    starter.join();
    decoder.join();
    EXPECT_TRUE(decoded) << error.toStdString();
}

// Failures that are the helper's, not the file's, refuse nothing: the reason names the helper,
// a killed helper is tried once more on a fresh one, and the same sound CR2 reads and decodes on
// the next request. A file LibRaw crashes on is still refused, once.
TEST_F(LibRawHelperTest, TheHelpersFailuresRefuseNoFile)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    ProgramScope scope;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray bytes = lumoratest::readBytes(goodCr2());
    ASSERT_FALSE(bytes.isEmpty());
    const QString notExecutable = dir.filePath(QStringLiteral("not-executable"));
    ASSERT_TRUE(QFile::copy(scope.program(), notExecutable));
    ASSERT_TRUE(QFile::setPermissions(notExecutable, QFile::ReadOwner | QFile::WriteOwner));
    const QString killed = scriptHelper(dir, "killed", "kill -KILL $$\n");
    const QString stopped = scriptHelper(dir, "stopped", "kill -STOP $$\n");

    const struct
    {
        const char *name;
        QString program;
        // The decode's limit and when it is cancelled (0 never).
        int limitMs;
        int cancelAfterMs;
        // What the reason says, and how many helpers the request starts.
        const char *reason;
        int starts;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("missing")), 5000, 0, "the raw helper program is missing", 0},
        {"not executable", notExecutable, 5000, 0, "the raw helper program cannot be run", 0},
        {"killed from outside twice", killed, 5000, 0, "the raw helper was killed from outside (signal 9", 2},
        {"stopped past the limit", stopped, 1000, 0, "the raw helper did not answer within 1 s", 1},
        {"cancelled", scope.program(), 60000, 20, "cancelled", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        librawhelper::setProgram(c.program);
        QElapsedTimer clock;
        clock.start();
        const int started = librawhelper::startedCount();
        LibRawFile failed;
        EXPECT_FALSE(failed.decode(goodCr2(), bytes, [&] { return c.cancelAfterMs > 0 && clock.elapsed() > c.cancelAfterMs; },
                                   c.limitMs));
        EXPECT_TRUE(failed.error().startsWith(QLatin1String(c.reason))) << failed.error().toStdString();
        EXPECT_FALSE(failed.stopped());
        EXPECT_EQ(failed.helperFailed(), c.cancelAfterMs == 0);
        EXPECT_EQ(librawhelper::startedCount() - started, c.starts);
        // A structure's limit is 30 s: the stopped helper's is not waited out again.
        if (c.cancelAfterMs == 0 && c.limitMs > 1000) {
            LibRawFile structure;
            EXPECT_FALSE(structure.open(goodCr2()));
            EXPECT_FALSE(structure.stopped());
            EXPECT_TRUE(structure.helperFailed());
        }

        librawhelper::setProgram(scope.program());
        LibRawFile next;
        EXPECT_TRUE(next.open(goodCr2())) << next.error().toStdString();
        EXPECT_EQ(next.facts().rawWidth, 3596);
        LibRawFile decoded;
        EXPECT_TRUE(decoded.decode(goodCr2(), bytes)) << decoded.error().toStdString();
        EXPECT_EQ(decoded.error(), QString());
    }

    // A helper killed from outside once in the middle of a decode: the fresh one decodes.
    const int started = librawhelper::startedCount();
    std::atomic<bool> done{false};
    std::thread killer([&] {
        while (!done && librawhelper::startedCount() == started)
            QThread::msleep(1);
        QThread::msleep(60);
        for (pid_t pid : helperChildren())
            ::kill(pid, SIGKILL);
    });
    LibRawFile retried;
    const bool retriedDecoded = retried.decode(goodCr2(), bytes);
    done = true;
    killer.join();
    EXPECT_TRUE(retriedDecoded) << retried.error().toStdString();

    // The hostile file still ends a helper and is refused; its next decode asks no helper.
    QByteArray crashing = lumoratest::readBytes(lumoratest::testImagesDir() + QStringLiteral("/raw/stripped/Nikon.nef"));
    crashing = withCfaCountFlipped(crashing);
    ASSERT_FALSE(crashing.isEmpty());
    const QString hostile = writtenCopy(dir, QStringLiteral("hostile.NEF"), crashing);
    LibRawFile crashed;
    EXPECT_FALSE(crashed.decode(hostile, crashing));
    EXPECT_TRUE(crashed.stopped());
    EXPECT_FALSE(crashed.helperFailed());
    // Under AddressSanitizer the crash is its exit status.
    EXPECT_TRUE(crashed.error().startsWith(QStringLiteral("LibRaw stopped on it (signal 11")) ||
                crashed.error().startsWith(QStringLiteral("LibRaw's helper ended on it (status 1)")))
        << crashed.error().toStdString();
    const int beforeAgain = librawhelper::startedCount(), requestsBefore = librawhelper::requestCount();
    LibRawFile again;
    EXPECT_FALSE(again.decode(hostile, crashing));
    EXPECT_TRUE(again.stopped());
    EXPECT_EQ(again.error(), crashed.error());
    EXPECT_EQ(librawhelper::startedCount(), beforeAgain);
    EXPECT_EQ(librawhelper::requestCount(), requestsBefore);
}

// A reader whose helper failed for the helper's sake refuses nothing: its decode throws the
// process's want (MError 1045) naming the helper, its refusal stays empty, and the same reader
// decodes once the helper is back; a reader opened while no helper could read the file keeps
// its metadata and likewise refuses nothing.
TEST_F(LibRawHelperTest, AReaderWhoseHelperFailedRefusesNothing)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    ProgramScope scope;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString killed = scriptHelper(dir, "killed", "kill -KILL $$\n");
    const QString missing = dir.filePath(QStringLiteral("missing"));
    const auto openReader = [] {
        CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString(goodCr2()));
        std::unique_ptr<CameraReader> reader(factory ? factory->factory(MString(goodCr2())) : nullptr);
        std::unique_ptr<ExifList> exif(reader ? reader->readExif() : nullptr);
        if (reader)
            reader->setupFromExif(exif.get());
        return std::make_pair(std::move(reader), std::move(exif));
    };
    const auto thrown = [](const std::function<void()> &call, QString &message) {
        try {
            call();
        } catch (const MError &error) {
            message = error.message();
            return int(error.type());
        }
        return 0;
    };
    const struct
    {
        const char *name;
        QString program;
        const char *reason;
    } cases[] = {
        {"missing", missing, "the raw helper program is missing"},
        {"killed from outside", killed, "the raw helper was killed from outside"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        librawhelper::setProgram(scope.program());
        auto [reader, exif] = openReader();
        ASSERT_NE(reader, nullptr);
        TBufferedPointer<unsigned char> data;
        ASSERT_TRUE(reader->extractRawData(data));
        librawhelper::setProgram(c.program);
        lumoratest::PriorityTask task;
        TBufferedPointer<unsigned short> samples;
        QString message;
        EXPECT_EQ(thrown([&] { reader->decompressRawData(samples, data, nullptr, &task); }, message),
                  int(MError::eProcessResources));
        EXPECT_TRUE(message.contains(QLatin1String(c.reason))) << message.toStdString();
        EXPECT_EQ(reader->refusal(), QString());
        librawhelper::setProgram(scope.program());
        ASSERT_TRUE(reader->decompressRawData(samples, data, nullptr, &task));
        EXPECT_EQ(samples.size(), std::size_t(3596) * 2360);

        // Opened while the helper fails: the directories' metadata, no refusal, the process's want.
        librawhelper::setProgram(c.program);
        auto [blind, blindExif] = openReader();
        ASSERT_NE(blind, nullptr);
        ASSERT_NE(blindExif, nullptr);
        EXPECT_EQ(blindExif->getString(QStringLiteral("TIFFTAG_MODEL")).qstring(), QStringLiteral("Canon EOS 30D"));
        EXPECT_EQ(blind->refusal(), QString());
        TBufferedPointer<unsigned char> none;
        EXPECT_EQ(thrown([&] { blind->extractRawData(none); }, message), int(MError::eProcessResources));
        EXPECT_TRUE(message.contains(QLatin1String(c.reason))) << message.toStdString();
        EXPECT_EQ(blind->refusal(), QString());
    }
}

// Sending the file's bytes (far more than a socket holds) to a helper that reads nothing ends
// within a second of the cancel and of the limit; such a helper is not the file's fault.
TEST_F(LibRawHelperTest, SendingToAHelperThatReadsNothingEndsAtTheCancelAndTheLimit)
{
    ProgramScope scope;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Ends on its own after 20 s, so that a send that waited for it fails late, not never.
    librawhelper::setProgram(scriptHelper(dir, "deaf", "exec sleep 20\n"));
    const QByteArray bytes(8 * 1024 * 1024, '\x5a');
    librawprotocol::Request request;
    request.kind = librawprotocol::Kind::Decode;
    const struct
    {
        const char *name;
        int limitMs;
        int cancelAfterMs;
    } cases[] = {
        {"cancelled after 150 ms", 60000, 150},
        {"limit of 1 s", 1000, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        clock.start();
        const librawhelper::Reply reply = librawhelper::run(
            request, bytes, 1 << 20, c.limitMs, [&] { return c.cancelAfterMs > 0 && clock.elapsed() > c.cancelAfterMs; });
        const qint64 ended = clock.elapsed();
        EXPECT_LT(ended, (c.cancelAfterMs > 0 ? c.cancelAfterMs : c.limitMs) + 1000);
        EXPECT_EQ(reply.cancelled, c.cancelAfterMs > 0);
        EXPECT_FALSE(reply.fileCaused);
        EXPECT_FALSE(reply.failure.isEmpty());
    }
}

// Structure and preview requests end at their cancel as a decode does (leaving a folder, the
// program's end), and a cancel says nothing of the file.
TEST_F(LibRawHelperTest, StructureAndPreviewRequestsEndAtTheirCancel)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    ProgramScope scope;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    librawhelper::setProgram(scriptHelper(dir, "deaf", "exec sleep 20\n"));
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "structure");
        QElapsedTimer clock;
        clock.start();
        const auto cancelled = [&] { return clock.elapsed() > 150; };
        LibRawFile file;
        QByteArray jpeg;
        EXPECT_FALSE(preview ? file.jpegPreview(goodCr2(), jpeg, cancelled) : file.open(goodCr2(), cancelled));
        EXPECT_LT(clock.elapsed(), 1150);
        EXPECT_TRUE(file.wasCancelled());
        EXPECT_FALSE(file.stopped());
    }
    librawhelper::setProgram(scope.program());
    LibRawFile file;
    EXPECT_TRUE(file.open(goodCr2())) << file.error().toStdString();
}

// Kept helpers killed from outside while they wait are reaped without a request coming.
TEST_F(LibRawHelperTest, IdleHelpersKilledFromOutsideLeaveNoZombie)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    librawhelper::setProgram(librawhelper::program());
    // Three requests at once keep three helpers.
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([] {
            LibRawFile file;
            EXPECT_TRUE(file.open(goodCr2()));
        });
    for (std::thread &thread : threads)
        thread.join();
    const std::vector<pid_t> idle = helperChildren();
    ASSERT_FALSE(idle.empty());
    for (pid_t pid : idle)
        ::kill(pid, SIGKILL);
    QElapsedTimer clock;
    clock.start();
    std::vector<pid_t> left = idle;
    while (!left.empty() && clock.elapsed() < 10000) {
        QThread::msleep(50);
        left.erase(std::remove_if(left.begin(), left.end(), [](pid_t pid) { return processStateOf(pid) == 0; }), left.end());
    }
    EXPECT_TRUE(left.empty()) << left.size() << " helpers not reaped";
    LibRawFile after;
    EXPECT_TRUE(after.open(goodCr2())) << after.error().toStdString();
}

// The program's end: helpers stopped from outside, one kept idle and one in the middle of a
// decode, end within moments of shutDown; the process then exits.
LUMORA_TEST_CHILD(endWithStoppedHelpers)
{
    lumoratest::ExifTables tables;
    const QString path = arguments.at(0);
    const QByteArray bytes = lumoratest::readBytes(path);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&path] {
            LibRawFile file;
            file.open(path);
        });
    for (std::thread &thread : threads)
        thread.join();
    QString ended;
    std::thread decoding([&] {
        LibRawFile file;
        file.decode(path, bytes);
        ended = file.error();
    });
    // In the middle of its decode (the file's 7.5 MB sent, then LibRaw's unpacking).
    QThread::msleep(20);
    QTextStream out(stdout);
    for (pid_t pid : helperChildren()) {
        ::kill(pid, SIGSTOP);
        out << pid << ' ';
    }
    out << Qt::endl;
    QThread::msleep(300);
    librawhelper::shutDown();
    decoding.join();
    out << "request ended: " << ended << Qt::endl;
    return 0;
}

TEST_F(LibRawHelperTest, TheEndWaitsForNoStoppedHelper)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    QProcess child;
    lumoratest::startChild(child, "endWithStoppedHelpers", {goodCr2()});
    ASSERT_TRUE(child.waitForStarted(5000));
    const bool ended = child.waitForFinished(10000);
    if (!ended)
        child.kill();
    child.waitForFinished(5000);
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("request ended: the program is ending"))) << output.toStdString();
    for (const QString &pid : output.section(u'\n', 0, 0).split(u' ', Qt::SkipEmptyParts)) {
        SCOPED_TRACE(pid.toStdString());
        EXPECT_TRUE(endsWithin(pid_t(pid.toInt()), 5000));
    }
}

// A program killed outright leaves no helper behind: one kept idle and one in the middle of a
// decode end with its socket.
LUMORA_TEST_CHILD(killedWithHelpers)
{
    lumoratest::ExifTables tables;
    const QString path = arguments.at(0);
    const QByteArray bytes = lumoratest::readBytes(path);
    // Two requests at once keep two helpers.
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&path] {
            LibRawFile file;
            file.open(path);
        });
    for (std::thread &thread : threads)
        thread.join();
    std::thread([path, bytes] {
        for (;;) {
            LibRawFile file;
            file.decode(path, bytes);
        }
    }).detach();
    QThread::msleep(100);
    QTextStream out(stdout);
    for (pid_t pid : helperChildren())
        out << pid << ' ';
    out << Qt::endl;
    QThread::sleep(60);
    return 0;
}

TEST_F(LibRawHelperTest, AKilledProgramLeavesNoHelper)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    QProcess child;
    lumoratest::startChild(child, "killedWithHelpers", {goodCr2()});
    ASSERT_TRUE(child.waitForStarted(5000));
    QString line;
    QElapsedTimer clock;
    clock.start();
    while (!line.contains(u'\n') && clock.elapsed() < 20000) {
        child.waitForReadyRead(200);
        line += QString::fromLocal8Bit(child.readAllStandardOutput());
    }
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(5000);
    const QStringList pids = line.section(u'\n', 0, 0).split(u' ', Qt::SkipEmptyParts);
    EXPECT_GE(pids.size(), 2) << line.toStdString();
    for (const QString &pid : pids) {
        SCOPED_TRACE(pid.toStdString());
        EXPECT_TRUE(endsWithin(pid_t(pid.toInt()), 5000));
    }
}

// Prints the pool's program and what one structure request of the file named gives.
LUMORA_TEST_CHILD(helperOfTheProgram)
{
    librawprotocol::Request request;
    request.path = arguments.value(0);
    const librawhelper::Reply reply = librawhelper::run(request, {}, 0, 30000);
    QTextStream(stdout) << "program [" << librawhelper::program() << "] failure [" << reply.failure << "] file's "
                        << int(reply.fileCaused) << Qt::endl;
    return 0;
}

// The helper compiled in from the build tree serves the build tree's own programs only: the same
// program copied elsewhere (as an installed one) has none, and says the helper is missing without
// a word against the file.
TEST_F(LibRawHelperTest, AProgramOutsideTheBuildTreeRunsNoBuiltHelper)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("test_cameras"));
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const auto run = [](QProcess &process) {
        EXPECT_TRUE(process.waitForStarted(10000));
        EXPECT_TRUE(process.waitForFinished(60000));
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    };
    QProcess inTree;
    lumoratest::startChild(inTree, "helperOfTheProgram", {goodCr2()});
    EXPECT_TRUE(run(inTree).contains(QStringLiteral("program [%1] failure [] file's 0").arg(librawhelper::program())));
    QProcess elsewhere;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LUMORA_TEST_CHILD"), QStringLiteral("helperOfTheProgram"));
    environment.insert(QStringLiteral("LUMORA_TEST_CHILD_ARGUMENTS"), goodCr2());
    elsewhere.setProcessEnvironment(environment);
    elsewhere.start(copy, {});
    const QString output = run(elsewhere);
    EXPECT_TRUE(output.contains(
        QStringLiteral("program [] failure [the raw helper program is missing (none lies beside the program)] file's 0")))
        << output.toStdString();
}

} // namespace
