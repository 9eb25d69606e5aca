/*
 * Checks raw decoders and JPEG extraction from outside the code under test. The memory check runs
 * in two processes: the parent starts the child routine by name with a path, the child limits
 * itself, decodes and prints one line, and the parent judges its two words. The limit is set in
 * the child because it holds for the whole process and would otherwise bind the remaining tests.
 * The picture check compares what djpeg makes of the extracted bytes and of the whole file.
 */
#include "CameraTestSupport.h"

#include "CameraReaderFactory.h"
#include "ChildProcess.h"
#include "ExifList.h"
#include "LosslessTestSupport.h"
#include "MImagePool.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace {

constexpr rlim_t kChildAddressLimit = rlim_t(1) << 30;

// A line of /proc/self/status in kilobytes ("VmPeak", "VmSize"); -1 where it cannot be read.
qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // For "VmPeak:   123456 kB" the captured group gives 123456.
    const QRegularExpression line(QLatin1String(field) + QStringLiteral(":\\s+(\\d+) kB"));
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

} // namespace

// Decodes the file named by the first argument under a 1 GB address-space limit and prints
// "<outcome> <growth of the peak address space in kB>": refused, decoded or threw.
LUMORA_TEST_CHILD(decodeUnderMemoryLimit)
{
    const QString path = arguments.value(0);
    lumoratest::ExifTables tables;
    const rlimit limit{kChildAddressLimit, kChildAddressLimit};
    // The status file counts in kB and the limit in bytes, hence the 1024. A process already above
    // 512 MB, half the limit, is reported as unmeasurable.
    if (statusKilobytes("VmSize") < 0 || rlim_t(statusKilobytes("VmSize")) * 1024 > kChildAddressLimit / 2 ||
        setrlimit(RLIMIT_AS, &limit) != 0) {
        std::printf("unmeasurable -1\n");
        return 0;
    }
    const char *outcome = "refused";
    qint64 before = 0;
    try {
        CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString(path));
        std::unique_ptr<CameraReader> reader(factory ? factory->factory(MString(path)) : nullptr);
        if (reader) {
            std::unique_ptr<ExifList> exif(reader->readExif());
            reader->setupFromExif(exif.get());
            // The image pool takes its region of the memory budget on first use, whatever asks.
            MImagePool::instance();
            // Taken after the set-up, so that only the decode's growth counts. The peak never
            // falls, so memory the decode frees again still shows. When no reader takes the file,
            // this stays 0 and the whole peak is printed.
            before = statusKilobytes("VmPeak");
            if (!lumoratest::decodeRaster(*reader).empty())
                outcome = "decoded";
        }
    } catch (...) {
        outcome = "threw";
    }
    std::printf("%s %lld\n", outcome, static_cast<long long>(statusKilobytes("VmPeak") - before));
    std::fflush(stdout);
    return 0;
}

namespace lumoratest {

// A failed ASSERT or a skip returns from this function only; the calling test goes on with its
// next statement.
void expectRefusedWithinMemory(const QString &path)
{
    QProcess child;
    startChild(child, "decodeUnderMemoryLimit", {path});
    ASSERT_TRUE(child.waitForFinished(120000)) << "the child did not finish";
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
    // Only the last line counts, so earlier output does no harm: "refused 512" gives the outcome
    // and the growth.
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    ASSERT_EQ(words.size(), 2);
    if (words[0] == "unmeasurable")
        GTEST_SKIP() << "the child's address space cannot be measured or limited";
    EXPECT_EQ(words[0], "refused");
    EXPECT_LT(words[1].toLongLong(), 64 * 1024) << "peak address space growth in kB";
}

void expectTheFilesPicture(const QByteArray &picture, const QString &path)
{
    if (!haveTool(QStringLiteral("djpeg")))
        GTEST_SKIP() << "djpeg not installed";
    const QByteArray whole = readBytes(path);
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_TRUE(whole.startsWith(picture));
    if (picture.size() != whole.size()) {
        EXPECT_TRUE(picture.endsWith(QByteArray("\xFF\xD9", 2)));
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile out(dir.filePath(QStringLiteral("picture.jpg")));
    // Flushed because djpeg, a separate process, reads the file by name.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(picture) == picture.size() && out.flush());
    out.close();
    int exitCode = -1;
    const QByteArray cut = runTool(QStringLiteral("djpeg"), {QStringLiteral("-strict"), out.fileName()}, {}, &exitCode);
    EXPECT_EQ(exitCode, 0) << "djpeg warns of the picture's bytes";
    EXPECT_TRUE(cut == runTool(QStringLiteral("djpeg"), {path}));
}

} // namespace lumoratest
