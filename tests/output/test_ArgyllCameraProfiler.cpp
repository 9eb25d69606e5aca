// The ArgyllCMS camera profiler: its folder checks, a profile made from a synthetic ColorChecker
// drawn from the chart's own template and reference values, failures that leave nothing, and
// the saved profile image.

#include "ArgyllCameraProfiler.h"
#include "FullDisk.h"
#include "MError.h"
#include "PipelineTestSupport.h"
#include "TileRunTestSupport.h"
#include "VersionAllocator.h"
#include "SpawnedTool.h"
#include "TestSupport.h"
#include "VersionTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <cmath>

namespace {

const QString kArgyllRef = QStringLiteral("/usr/share/color/argyll/ref");

// The reference Lab values (D50) of the chart's patches by id ("A01").
QMap<QString, std::array<double, 3>> referenceLab()
{
    QMap<QString, std::array<double, 3>> values;
    QFile file(kArgyllRef + QStringLiteral("/ColorChecker.cie"));
    if (!file.open(QIODevice::ReadOnly))
        return values;
    bool inData = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line == QLatin1String("BEGIN_DATA")) {
            inData = true;
        } else if (line == QLatin1String("END_DATA")) {
            inData = false;
        } else if (inData) {
            const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")));
            if (parts.size() == 4)
                values.insert(parts[0], {parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble()});
        }
    }
    return values;
}

// Lab (D50) to 16-bit sRGB through the Bradford-adapted sRGB matrix.
std::array<uint16_t, 3> labToSrgb16(const std::array<double, 3> &lab)
{
    const double fy = (lab[0] + 16) / 116, fx = fy + lab[1] / 500, fz = fy - lab[2] / 200;
    const auto inverse = [](double f) { return f * f * f > 0.008856 ? f * f * f : (116 * f - 16) / 903.3; };
    const double X = 0.9642 * inverse(fx), Y = inverse(fy), Z = 0.8249 * inverse(fz);
    const double linear[3] = {3.1338561 * X - 1.6168667 * Y - 0.4906146 * Z,
                              -0.9787684 * X + 1.9161415 * Y + 0.0334540 * Z,
                              0.0719453 * X - 0.2289914 * Y + 1.4052427 * Z};
    std::array<uint16_t, 3> out{};
    for (int k = 0; k < 3; ++k) {
        const double x = std::clamp(linear[k], 0.0, 1.0);
        const double v = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
        out[std::size_t(k)] = uint16_t(std::lround(v * 65535));
    }
    return out;
}

// The chart as ColorChecker.cht lays it out (330 x 228 units, patches of 46 at steps of 52.5
// from (12, 11.5), rows A to D, columns 1 to 6) on its black frame, at the scale given.
bool writeChart(const QString &path, double scale)
{
    const auto lab = referenceLab();
    if (lab.size() != 24)
        return false;
    const int width = int(330 * scale), height = int(228 * scale);
    std::vector<uint16_t> pixels(std::size_t(width) * height * 3, 2500);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 6; ++col) {
            const QString id = QStringLiteral("%1%2").arg(QChar('A' + row)).arg(col + 1, 2, 10, QLatin1Char('0'));
            const std::array<uint16_t, 3> rgb = labToSrgb16(lab.value(id));
            const int x0 = int((12 + col * 52.5) * scale), y0 = int((11.5 + row * 52.5) * scale);
            for (int y = y0; y < y0 + int(46 * scale); ++y)
                for (int x = x0; x < x0 + int(46 * scale); ++x)
                    for (int k = 0; k < 3; ++k)
                        pixels[(std::size_t(y) * width + x) * 3 + k] = rgb[std::size_t(k)];
        }
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y)
        ok = TIFFWriteScanline(tiff, pixels.data() + std::size_t(y) * width * 3, uint32_t(y), 0) == 1;
    TIFFClose(tiff);
    return ok;
}

// Versions with the program's own children (the renderers develop them); their writers are
// stand-ins, since nothing here stores settings.
class ArgyllCameraProfilerTest : public librarytest::VersionMakingTest
{
protected:
    void SetUp() override
    {
        VersionMakingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!QFileInfo(QStringLiteral("/usr/bin/scanin")).isExecutable() || !QFileInfo::exists(kArgyllRef))
            GTEST_SKIP() << "ArgyllCMS is not installed";
        m_savedMakers = librarytest::installStandInWriters();
        pipetest::fillStackCache();
        pipetest::ensureWorkers();
        ASSERT_TRUE(m_out.isValid());
    }
    void TearDown() override
    {
        VersionChildMakers::installed() = m_savedMakers;
        VersionMakingTest::TearDown();
    }

    QString outFolder() const { return m_out.path(); }
    QStringList filesIn(const QString &folder) const { return QDir(folder).entryList(QDir::Files); }

    QTemporaryDir m_out;
    VersionChildMakers m_savedMakers;
};

// The profiler starts the Argyll tools through QProcess, whose vfork-style child runs intercepted
// calls on the starting thread's ThreadSanitizer state (decision 350). The sanitizer then misses
// that thread's locks for the rest of the process and reports the scheduler's hand-offs to it (a
// wait-list sleeper signalled under the list's lock) as races in whichever test waits next; a
// thread of its own for the run fares worse, since its end is missed too. The profile image's
// own waits stay covered (TheProfileImageIsASixteenBitTiff).
#if defined(__SANITIZE_THREAD__)
#define SKIP_TOOL_RUNS_UNDER_THREAD_SANITIZER() GTEST_SKIP() << "the Argyll tools start through QProcess, which ThreadSanitizer cannot follow"
#else
#define SKIP_TOOL_RUNS_UNDER_THREAD_SANITIZER() (void)0
#endif

} // namespace

// Folders that are not there, or a bin folder without the tools, are refused with their texts.
TEST(ArgyllCameraProfilerFolders, BadFoldersAreRefused)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    struct Case
    {
        QString bin;
        QString ref;
        QString message;
    };
    const Case cases[] = {
        {QStringLiteral("/no/such/bin"), QString(), QStringLiteral("Invalid Argyll bin folder: /no/such/bin")},
        {empty.path(), QString(), QStringLiteral("Argyll 'scanin' not found or not executable.")},
        {QString(), QStringLiteral("/no/such/ref"), QStringLiteral("Invalid Argyll ref folder: /no/such/ref")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        try {
            ArgyllCameraProfiler profiler(c.bin, c.ref);
            ADD_FAILURE() << "accepted";
        } catch (const MError &error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.type(), MError::eProfiling);
        }
    }
}

// A synthetic ColorChecker gives a profile that iccdump reads and that fits the chart's own
// readings (profcheck's mean error is printed); its readings lie beside it.
TEST_F(ArgyllCameraProfilerTest, ASyntheticChartGivesAProfile)
{
    SKIP_TOOL_RUNS_UNDER_THREAD_SANITIZER();
    ASSERT_TRUE(writeChart(pathOf(QStringLiteral("chart.tif")), 3.0));
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("chart.tif"));
    ASSERT_FALSE(version.isNull());
    ArgyllCameraProfiler profiler{QString(), QString()};
    profiler.setProfileFolder(outFolder());
    profiler.setChartType(ArgyllCameraProfiler::eColorChecker);
    QStringList steps;
    profiler.setProgress([&steps](int done, int total, const QString &step) {
        if (!step.isEmpty() && (steps.isEmpty() || !steps.last().endsWith(step)))
            steps << QStringLiteral("%1/%2 %3").arg(done).arg(total).arg(step);
        return true;
    });
    QString path;
    try {
        path = profiler.createProfile(version);
    } catch (const MError &error) {
        FAIL() << error.message().toStdString();
    }
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(path, QDir(outFolder()).filePath(QStringLiteral("chart ColorChecker.icc")));
    EXPECT_EQ(steps, (QStringList{QStringLiteral("0/3 Saving the chart image"), QStringLiteral("1/3 Reading the chart"),
                                  QStringLiteral("2/3 Making the profile")}));
    const lumoratest::ToolResult dump = lumoratest::spawnTool(QStringLiteral("iccdump"), {QStringLiteral("-v"), QStringLiteral("3"), path});
    EXPECT_EQ(dump.exitCode, 0) << dump.err.constData();
    EXPECT_TRUE(dump.out.contains("Input")) << "a camera input profile";
    const QString readings = QDir(outFolder()).filePath(QStringLiteral("chart ColorChecker.ti3"));
    ASSERT_TRUE(QFileInfo::exists(readings));
    const lumoratest::ToolResult check = lumoratest::spawnTool(QStringLiteral("profcheck"), {readings, path});
    EXPECT_EQ(check.exitCode, 0) << check.err.constData();
    const QRegularExpressionMatch mean =
            QRegularExpression(QStringLiteral("avg\\. = ([0-9.]+)")).match(QString::fromLatin1(check.out + check.err));
    ASSERT_TRUE(mean.hasMatch()) << check.out.constData();
    std::cout << "profcheck: mean delta E " << mean.captured(1).toStdString() << "\n";
    RecordProperty("profcheck_mean_delta_e", mean.captured(1).toStdString());
    EXPECT_LT(mean.captured(1).toDouble(), 5.0);
}

// A chart the tools cannot read, or missing reference files, fail with the tool's report and
// leave nothing in the profile folder.
TEST_F(ArgyllCameraProfilerTest, AFailedRunWritesNothing)
{
    SKIP_TOOL_RUNS_UNDER_THREAD_SANITIZER();
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("grey.jpg"), QSize(300, 200), Qt::gray);
    ASSERT_FALSE(version.isNull());
    QTemporaryDir noRef;
    struct Case
    {
        const char *what;
        QString ref;
        const char *message;
    };
    for (const Case &c : {Case{"no chart in the image", QString(), "Argyll 'scanin' failed"},
                          Case{"no reference files", noRef.path(), "Argyll reference file not found"}}) {
        SCOPED_TRACE(c.what);
        ArgyllCameraProfiler profiler(QString(), c.ref);
        profiler.setProfileFolder(outFolder());
        try {
            profiler.createProfile(version);
            ADD_FAILURE() << "profiled";
        } catch (const MError &error) {
            EXPECT_TRUE(error.message().startsWith(QLatin1String(c.message))) << error.message().toStdString();
            EXPECT_EQ(error.type(), MError::eProfiling);
        }
        EXPECT_TRUE(filesIn(outFolder()).isEmpty()) << filesIn(outFolder()).join(' ').toStdString();
    }
}

// A profile folder on a full disk: the run fails naming the file it could not write, and the
// profile and readings of an earlier run keep every byte.
TEST_F(ArgyllCameraProfilerTest, AFullDiskKeepsTheEarlierProfile)
{
    SKIP_TOOL_RUNS_UNDER_THREAD_SANITIZER();
    lumoratest::FullDisk disk(64);
    LUMORA_REQUIRE_FULL_DISK(disk);
    ASSERT_TRUE(writeChart(pathOf(QStringLiteral("chart.tif")), 3.0));
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("chart.tif"));
    ASSERT_FALSE(version.isNull());
    const QString profile = disk.filePath(QStringLiteral("chart ColorChecker.icc"));
    const QString readings = disk.filePath(QStringLiteral("chart ColorChecker.ti3"));
    lumoratest::writeBytes(profile, QByteArray(3000, 'p'));
    lumoratest::writeBytes(readings, QByteArray(2000, 'r'));
    const QByteArray profileBefore = lumoratest::sha256Of(profile);
    const QByteArray readingsBefore = lumoratest::sha256Of(readings);
    disk.fill();
    ArgyllCameraProfiler profiler{QString(), QString()};
    profiler.setProfileFolder(disk.path());
    try {
        profiler.createProfile(version);
        ADD_FAILURE() << "profiled onto a full disk";
    } catch (const MError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Cannot write ") + disk.path())) << error.message().toStdString();
    }
    EXPECT_EQ(lumoratest::sha256Of(profile), profileBefore);
    EXPECT_EQ(lumoratest::sha256Of(readings), readingsBefore);
    EXPECT_EQ(disk.entries(), (QStringList{QStringLiteral("chart ColorChecker.icc"), QStringLiteral("chart ColorChecker.ti3")}));
    disk.empty();
}

// The profile image is a 16-bit TIFF of the developed image in "Profile Images" under the folder
// given, which is made; a second one does not replace the first.
TEST_F(ArgyllCameraProfilerTest, TheProfileImageIsASixteenBitTiff)
{
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("shot.jpg"), QSize(64, 48), Qt::darkCyan);
    ASSERT_FALSE(version.isNull());
    ArgyllCameraProfiler profiler{QString(), QString()};
    const QString first = profiler.saveProfileImage(version, outFolder());
    ASSERT_EQ(first, QDir(outFolder()).filePath(QStringLiteral("Profile Images/shot.tif")));
    const QString info = QString::fromLatin1(lumoratest::spawnTool(QStringLiteral("tiffinfo"), {first}).out).simplified();
    EXPECT_TRUE(info.contains(QStringLiteral("Image Width: 64 Image Length: 48"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Bits/Sample: 16"))) << info.toStdString();
    const QString second = profiler.saveProfileImage(version, outFolder());
    EXPECT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    EXPECT_EQ(filesIn(QDir(outFolder()).filePath(QStringLiteral("Profile Images"))).size(), 2);
}
