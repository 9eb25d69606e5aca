// Profile paths from settings: devices, FIFOs, huge files and junk end in a clear error at once,
// with bounded memory, and a failure is not read again until the file changes.

#include "ProfileFileReader.h"

#include "ICCTestSupport.h"
#include "LCMSICCProfile.h"
#include "ScriptedPrompter.h"
#include "TonnixParam.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

class ProfileFileReaderTest : public icctest::IccTest
{
protected:
    void SetUp() override
    {
        IccTest::SetUp();
        ProfileFileReader::forgetFailures();
    }
    void TearDown() override
    {
        ProfileFileReader::forgetFailures();
        IccTest::TearDown();
    }
    QString pathOf(const QString &name) const { return m_dir.filePath(name); }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        ASSERT_TRUE(file.flush());
        file.close();
    }
    static long peakKilobytes()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }
};

} // namespace

// Each bad path fails within a second, without growing the process, through every reader of
// settings-named profiles (the manager's, the profile's and the colour parameters'); asking again
// opens nothing, and the user hears once of each file that is there.
TEST_F(ProfileFileReaderTest, BadPathsFailAtOnceAndOnce)
{
    const QString fifo = pathOf(QStringLiteral("pipe.icc"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = pathOf(QStringLiteral("huge.icc"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(ProfileFileReader::kMaxBytes + 1));
    }
    const QString junk = pathOf(QStringLiteral("junk.icc"));
    writeFile(junk, QByteArray(4096, 'x'));
    const struct Case {
        QString path;
        const char *reason;
    } cases[] = {
        {QStringLiteral("/dev/zero"), "not a regular file"},
        {fifo, "not a regular file"},
        {m_dir.path(), "not a regular file"},
        {huge, "larger than"},
        {junk, "not an ICC profile"},
        {pathOf(QStringLiteral("missing.icc")), "No such file"},
    };
    lumoratest::ScriptedPrompter prompter;
    const long peakBefore = peakKilobytes();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QElapsedTimer clock;
        clock.start();
        const int opensBefore = ProfileFileReader::openCount();
        EXPECT_FALSE(manager()->getProfile(MString(c.path), nullptr, kDefaultColorManager));
        const int opensOfFirst = ProfileFileReader::openCount() - opensBefore;
        EXPECT_LE(opensOfFirst, 1);
        for (int tile = 0; tile < 20; ++tile)
            EXPECT_FALSE(manager()->getProfile(MString(c.path), nullptr, kDefaultColorManager));
        LCMSICCProfile profile;
        EXPECT_FALSE(profile.load(MString(c.path), false));
        STonnixParam param;
        EXPECT_FALSE(param.Init(c.path));
        EXPECT_EQ(ProfileFileReader::openCount() - opensBefore, opensOfFirst) << "a failure is not read again";
        QByteArray bytes;
        QString reason;
        EXPECT_FALSE(ProfileFileReader::read(c.path, bytes, reason));
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
        EXPECT_TRUE(bytes.isEmpty());
        EXPECT_LT(clock.elapsed(), 1000);
    }
    EXPECT_LT(peakKilobytes() - peakBefore, 64 * 1024) << "kilobytes grown";
    // A missing file is only logged: profile names are tried as files before other sources.
    const QStringList told = prompter.transientMessages();
    EXPECT_EQ(told.size(), std::size(cases) - 1) << told.join(u'\n').toStdString();
    for (const Case &c : cases)
        EXPECT_EQ(told.filter(c.path + QStringLiteral(" cannot be used")).size(), QFileInfo::exists(c.path) ? 1 : 0)
            << c.path.toStdString();
}

// A remembered failure lasts only while the file stays as it was: a good profile written over
// the junk loads, and so does one that appears where nothing was.
TEST_F(ProfileFileReaderTest, AChangedFileIsReadAgain)
{
    lumoratest::ScriptedPrompter prompter;
    const QString path = pathOf(QStringLiteral("custom.icc"));
    writeFile(path, QByteArray(200, 'j'));
    LCMSICCProfile junk;
    EXPECT_FALSE(junk.load(MString(path), false));
    const QString later = pathOf(QStringLiteral("later.icc"));
    LCMSICCProfile none;
    EXPECT_FALSE(none.load(MString(later), false));

    const QByteArray good = icctest::gammaProfileBytes(2.2, 2.2, 2.2);
    ASSERT_NE(good.size(), 200) << "the size alone tells the files apart";
    writeFile(path, good);
    writeFile(later, good);
    for (const QString &changed : {path, later}) {
        LCMSICCProfile profile;
        EXPECT_TRUE(profile.load(MString(changed), false)) << changed.toStdString();
        EXPECT_TRUE(profile.isRgb());
        STonnixParam param;
        EXPECT_TRUE(param.Init(changed));
    }
}
