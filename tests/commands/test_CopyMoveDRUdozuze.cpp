// Moving a master file with its like-named side files, and the question when a move fails.

#include "CopyMoveDRUdozuze.h"

#include "MString.h"
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class CopySimilarFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("to")));
        for (const char *name : {"IMG_1.CR2", "IMG_1.xmp", "IMG_1.JPG", "IMG_10.CR2", "IMG_1.CR2.xmp"})
            write(QStringLiteral("from/") + QString::fromLatin1(name));
    }
    void write(const QString &relative)
    {
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QFileInfo(relative).path()));
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(relative.toUtf8()), relative.toUtf8().size());
    }
    QString path(const QString &relative) const { return m_dir.path() + u'/' + relative; }
    QStringList names(const QString &folder) const
    {
        return QDir(path(folder)).entryList(QDir::Files, QDir::Name);
    }
    int move()
    {
        MString from(path(QStringLiteral("from/IMG_1.CR2")));
        MString to(path(QStringLiteral("to/NEW.CR2")));
        return CopyMoveDRUdozuze::CopySimilarFiles(from, to, &m_moved);
    }

    QTemporaryDir m_dir;
    lumoratest::ScriptedPrompter m_prompter;
    QList<QPair<QString, QString>> m_moved;
};

} // namespace

// The file and every file of its base name go, each keeping its extension; longer names stay.
TEST_F(CopySimilarFilesTest, MovesTheFileWithItsSideFiles)
{
    EXPECT_NE(move(), CopyMoveDRUdozuze::kAbort);
    EXPECT_EQ(names(QStringLiteral("to")), (QStringList{"NEW.CR2", "NEW.JPG", "NEW.xmp"}));
    EXPECT_EQ(names(QStringLiteral("from")), (QStringList{"IMG_1.CR2.xmp", "IMG_10.CR2"}));
    ASSERT_EQ(m_moved.size(), 3);
    EXPECT_EQ(m_moved.first(), qMakePair(path(QStringLiteral("from/IMG_1.CR2")), path(QStringLiteral("to/NEW.CR2"))));
    EXPECT_TRUE(m_prompter.problemQuestions().isEmpty());
}

// A move that fails is asked about: Retry asks again, Ignore goes on with the next file, Abort
// stops and is answered; an unanswered question stops too.
TEST_F(CopySimilarFilesTest, FailedMovesAreAskedAbout)
{
    write(QStringLiteral("to/NEW.JPG"));
    const QString question = QStringLiteral(
                                 "Unable to move or rename file.: Cannot Rename or Move the following file:\n"
                                 "From: %1\n  To: %2\n\n"
                                 "** Cancelling or ignoring this error might result in the loss of master files. **")
                                 .arg(path(QStringLiteral("from/IMG_1.JPG")), path(QStringLiteral("to/NEW.JPG")));
    m_prompter.scriptProblem(ProblemAnswer::Retry);
    m_prompter.scriptProblem(ProblemAnswer::Ignore);
    EXPECT_NE(move(), CopyMoveDRUdozuze::kAbort);
    EXPECT_EQ(m_prompter.problemQuestions(), (QStringList{question, question}));
    EXPECT_EQ(names(QStringLiteral("to")), (QStringList{"NEW.CR2", "NEW.JPG", "NEW.xmp"}));
    EXPECT_EQ(names(QStringLiteral("from")), (QStringList{"IMG_1.CR2.xmp", "IMG_1.JPG", "IMG_10.CR2"}));
    EXPECT_EQ(m_moved.size(), 2);
}

TEST_F(CopySimilarFilesTest, AbortStopsTheMove)
{
    for (std::optional<ProblemAnswer> answer : {std::optional<ProblemAnswer>(ProblemAnswer::Abort), std::optional<ProblemAnswer>()}) {
        SCOPED_TRACE(answer ? "abort" : "no answer");
        write(QStringLiteral("to/NEW.CR2"));
        m_prompter.scriptProblem(answer);
        m_moved.clear();
        EXPECT_EQ(move(), CopyMoveDRUdozuze::kAbort);
        EXPECT_TRUE(m_moved.isEmpty());
        EXPECT_TRUE(QFile::exists(path(QStringLiteral("from/IMG_1.xmp"))));
    }
}
