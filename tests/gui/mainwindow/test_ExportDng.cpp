// Export DNG of the hot version: beside its master, named up to the first dot, asked before
// anything is replaced, and telling the path or the error.

#include "MarletMenuBar.h"

#include "HotVersionFixture.h"
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Path below the corpus folder. SetUp() skips the tests when corpus() finds nothing there, and
// each test makes its version from this one file.
const char *const kDngMaster = "raw/MagicLantern_Canon550D_colorchart.dng";

// A file that cannot be opened gives an empty array, not the 32-byte hash of empty content, so a
// master that vanished after its first digest would compare unequal.
QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The program's output and whether it ended with 0; skipped (empty) when it is not installed.
std::optional<QString> run(const QString &program, const QStringList &arguments)
{
    // Checked before starting, so a missing tool gives nullopt and the caller's if passes over the
    // checks instead of failing them.
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    // Warnings written to standard error must land in the text readAll() returns, because the
    // tests search it for them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that does not start, runs past 60 seconds or ends with another code gives text
    // beginning "failed: ", the prefix the tiffinfo check looks for.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromLocal8Bit(process.readAll());
    return QString::fromLocal8Bit(process.readAll());
}

class ExportDngTest : public mainwindowtest::HotVersionWindowTest
{
protected:
    void SetUp() override
    {
        HotVersionWindowTest::SetUp();
        // A skip or fatal failure inside the base SetUp() only returns from that function, so it
        // has to be asked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!QFileInfo::exists(corpus(QLatin1String(kDngMaster))))
            GTEST_SKIP() << "the corpus DNG is missing";
    }
};

TEST_F(ExportDngTest, WritesBesideTheMasterAndNeverReplacesWithoutAsking)
{
    // Two dots tell the naming rule apart: cutting at the first gives a.dng, while cutting at the
    // last would give a.b.dng, the master itself.
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("a.b.dng"), corpus(QLatin1String(kDngMaster)));
    ASSERT_FALSE(version.isNull());
    Commander::the()->setHotness(version);
    lumoratest::ScriptedPrompter prompter;
    m_window->getMenuBar()->exportDNG();
    const QString written = pathOf(QStringLiteral("a.dng"));
    ASSERT_TRUE(QFileInfo::exists(written));
    EXPECT_EQ(prompter.informations(), QStringList{QStringLiteral("DNG Export: Written to ") + written});
    if (const auto info = run(QStringLiteral("tiffinfo"), {written})) {
        EXPECT_FALSE(info->startsWith(QStringLiteral("failed"))) << info->toStdString();
        EXPECT_FALSE(info->contains(QStringLiteral("Warning"))) << info->toStdString();
    }
    if (const auto check = run(QStringLiteral("exiftool"), {QStringLiteral("-validate"), QStringLiteral("-warning"),
                                                            QStringLiteral("-a"), written})) {
        EXPECT_TRUE(check->contains(QStringLiteral("Validate")) && check->contains(QStringLiteral("OK")))
                << check->toStdString();
    }
}

TEST_F(ExportDngTest, ADngMasterSurvivesItsOwnExportWhenTheAnswerIsNo)
{
    // With a single dot the export name is IMG.dng again, so the target is the master and the
    // question must come.
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("IMG.dng"), corpus(QLatin1String(kDngMaster)));
    ASSERT_FALSE(version.isNull());
    const QByteArray before = digest(pathOf(QStringLiteral("IMG.dng")));
    Commander::the()->setHotness(version);
    lumoratest::ScriptedPrompter prompter;
    // The answer has to be queued before exportDNG(), which asks during the call.
    prompter.script(CopyNo);
    m_window->getMenuBar()->exportDNG();
    EXPECT_EQ(prompter.questions().size(), 1);
    EXPECT_EQ(digest(pathOf(QStringLiteral("IMG.dng"))), before);
    EXPECT_TRUE(prompter.informations().isEmpty());
}

TEST_F(ExportDngTest, ATargetThatCannotBeWrittenShowsTheErrorAndLeavesNoFile)
{
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("lock.b.dng"), corpus(QLatin1String(kDngMaster)));
    ASSERT_FALSE(version.isNull());
    Commander::the()->setHotness(version);
    // A folder stands where the file would go (a read-only folder would not stop root).
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("lock.dng")));
    lumoratest::ScriptedPrompter prompter;
    // With yes queued, a question about the existing name does not end the export before the write
    // is tried.
    prompter.script(CopyYes);
    m_window->getMenuBar()->exportDNG();
    // Fatal, because first() below needs a non-empty list.
    ASSERT_EQ(prompter.warnings().size(), 1);
    EXPECT_TRUE(prompter.warnings().first().startsWith(QStringLiteral("DNG Export: The DNG file ")))
            << prompter.warnings().first().toStdString();
    EXPECT_TRUE(prompter.informations().isEmpty());
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("lock.dng"))).isDir());
}

} // namespace
