// Moving a master file with its side files: which files go, their new names, and the question
// when a move fails; within one file system and onto another.

#include "CopyMoveDRUdozuze.h"

#include "CatalogTestSupport.h"
#include "FileMoveTestSupport.h"
#include "FileMover.h"
#include "MString.h"
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

using namespace filemovetest;

namespace {

// Injected faults and the retry pause, put back when the test ends.
class Faults
{
public:
    Faults()
    {
        CopyMoveDRUdozuze::setRetryPause([this] { ++pauses; });
    }
    ~Faults()
    {
        FileMover::setFault(nullptr);
        CopyMoveDRUdozuze::setRetryPause(nullptr);
    }
    // The file's moves fail with the error, the first times ones (-1: always).
    void fail(const QString &fileName, int error, int times = -1)
    {
        FileMover::setFault([=, left = times](const FileMover::Move &move) mutable {
            if (QFileInfo(move.from).fileName() != fileName || left == 0)
                return 0;
            if (left > 0)
                --left;
            return error;
        });
    }
    int pauses = 0;
};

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
    void write(const QString &relative) { writeFile(path(relative), relative.toUtf8()); }
    QString path(const QString &relative) const { return m_dir.path() + u'/' + relative; }
    QStringList names(const QString &folder) const { return namesIn(path(folder)); }
    int move()
    {
        MString from(path(QStringLiteral("from/IMG_1.CR2")));
        MString to(path(QStringLiteral("to/NEW.CR2")));
        return CopyMoveDRUdozuze::CopySimilarFiles(from, to, &m_moved);
    }

    QTemporaryDir m_dir;
    lumoratest::ScriptedPrompter m_prompter;
    Faults m_faults;
    QList<QPair<QString, QString>> m_moved;
};

} // namespace

// The file and every file named after it go, each taking the destination's base name before its
// own tail; a longer name stays.
TEST_F(CopySimilarFilesTest, MovesTheFileWithItsSideFiles)
{
    EXPECT_EQ(move(), 0);
    EXPECT_EQ(names(QStringLiteral("to")), (QStringList{"NEW.CR2", "NEW.CR2.xmp", "NEW.JPG", "NEW.xmp"}));
    EXPECT_EQ(names(QStringLiteral("from")), (QStringList{"IMG_10.CR2"}));
    ASSERT_EQ(m_moved.size(), 4);
    EXPECT_EQ(m_moved.first(), qMakePair(path(QStringLiteral("from/IMG_1.CR2")), path(QStringLiteral("to/NEW.CR2"))));
    EXPECT_TRUE(m_prompter.problemQuestions().isEmpty());
}

// A move that fails is asked about: Retry tries again and asks again, Ignore leaves that side file
// where it is and goes on with the next.
TEST_F(CopySimilarFilesTest, FailedMovesAreAskedAbout)
{
    m_faults.fail(QStringLiteral("IMG_1.JPG"), EACCES);
    const QString question = QStringLiteral(
                                 "Unable to move or rename file.: Cannot Rename or Move the following file:\n"
                                 "From: %1\n  To: %2\n\n"
                                 "** Cancelling or ignoring this error might result in the loss of master files. **")
                                 .arg(path(QStringLiteral("from/IMG_1.JPG")), path(QStringLiteral("to/NEW.JPG")));
    m_prompter.scriptProblem(ProblemAnswer::Retry);
    m_prompter.scriptProblem(ProblemAnswer::Ignore);
    EXPECT_EQ(move(), 0);
    EXPECT_EQ(m_prompter.problemQuestions(), (QStringList{question, question}));
    EXPECT_EQ(m_faults.pauses, 0) << "a refusal is not a passing error";
    EXPECT_EQ(names(QStringLiteral("to")), (QStringList{"NEW.CR2", "NEW.CR2.xmp", "NEW.xmp"}));
    EXPECT_EQ(names(QStringLiteral("from")), (QStringList{"IMG_1.JPG", "IMG_10.CR2"}));
    EXPECT_EQ(m_moved.size(), 3);
}

// Abort, or a question nobody answers, takes back what the group moved and answers kAbort; so
// does Ignore for the master, which keeps its whole group beside it.
TEST_F(CopySimilarFilesTest, AbortAndIgnoreOfTheMasterLeaveTheGroup)
{
    const QStringList before = names(QStringLiteral("from"));
    struct Case
    {
        const char *file;
        std::optional<ProblemAnswer> answer;
        int result;
    };
    for (const Case &c : {Case{"IMG_1.CR2", ProblemAnswer::Abort, CopyMoveDRUdozuze::kAbort},
                          Case{"IMG_1.xmp", ProblemAnswer::Abort, CopyMoveDRUdozuze::kAbort},
                          Case{"IMG_1.xmp", std::nullopt, CopyMoveDRUdozuze::kAbort},
                          Case{"IMG_1.CR2", ProblemAnswer::Ignore, int(ProblemAnswer::Ignore)}}) {
        SCOPED_TRACE(std::string(c.file) + (c.answer ? " answered" : " unanswered"));
        m_faults.fail(QString::fromLatin1(c.file), EACCES);
        m_prompter.scriptProblem(c.answer);
        m_moved.clear();
        EXPECT_EQ(move(), c.result);
        EXPECT_TRUE(m_moved.isEmpty());
        EXPECT_EQ(names(QStringLiteral("from")), before);
        EXPECT_TRUE(names(QStringLiteral("to")).isEmpty());
    }
}

// A passing error (busy, interrupted) is tried again after a pause, ten times in all, before the
// user is asked.
TEST_F(CopySimilarFilesTest, PassingErrorsAreTriedAgain)
{
    m_faults.fail(QStringLiteral("IMG_1.CR2"), EBUSY, 4);
    EXPECT_EQ(move(), 0);
    EXPECT_EQ(m_faults.pauses, 4);
    EXPECT_TRUE(m_prompter.problemQuestions().isEmpty());
    EXPECT_EQ(names(QStringLiteral("from")), (QStringList{"IMG_10.CR2"}));

    write(QStringLiteral("from/IMG_2.CR2"));
    m_faults.pauses = 0;
    m_faults.fail(QStringLiteral("IMG_2.CR2"), EINTR);
    m_prompter.scriptProblem(ProblemAnswer::Abort);
    MString from(path(QStringLiteral("from/IMG_2.CR2")));
    MString to(path(QStringLiteral("to/IMG_2.CR2")));
    EXPECT_EQ(CopyMoveDRUdozuze::CopySimilarFiles(from, to), CopyMoveDRUdozuze::kAbort);
    EXPECT_EQ(m_faults.pauses, 9);
    EXPECT_EQ(m_prompter.problemQuestions().size(), 1);
}

namespace {

// A group moved in a catalogued folder, into a folder of the same file system or of another.
class SimilarFilesGroupTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        lumoratest::CatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
        m_source = m_dir.path() + QStringLiteral("/source");
        ASSERT_TRUE(QDir().mkpath(m_source));
        m_node = folderNode(db(), m_source);
        ASSERT_TRUE(m_node.isValid());
    }
    // The destination folder: beside the source, or on the mounted file system.
    QString destination(bool otherFileSystem)
    {
        const QString folder = (otherFileSystem ? m_mount.path() : m_dir.path()) + QStringLiteral("/target");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    }
    void reset()
    {
        QDir(m_source).removeRecursively();
        QDir().mkpath(m_source);
    }

    QTemporaryDir m_dir;
    ScratchMount m_mount;
    QString m_source;
    DbID m_node;
    lumoratest::ScriptedPrompter m_prompter;
};

} // namespace

// Which files go with a master, which stay, which are copied, and the names they take.
TEST_F(SimilarFilesGroupTest, GroupTable)
{
    struct Case
    {
        const char *name;
        QStringList source;     // files of the source folder
        QStringList catalogued; // catalogued masters of it besides the one moved
        QStringList present;    // files already in the destination ("name=bytes" for own bytes)
        QString master;
        QStringList sourceAfter;
        QStringList destinationAfter;
        QString newName;
    };
    const QList<Case> cases = {
        {"side files of both forms, case ignored; longer names and hidden files stay",
         {"IMG_0001.CR2", "IMG_0001.xmp", "img_0001.THM", "IMG_0001.CR2.xmp", "IMG_00010.CR2", ".IMG_0001.CR2.lock"},
         {"IMG_00010.CR2"},
         {},
         "IMG_0001.CR2",
         {".IMG_0001.CR2.lock", "IMG_00010.CR2"},
         {"IMG_0001.CR2", "IMG_0001.CR2.xmp", "IMG_0001.xmp", "img_0001.THM"},
         "IMG_0001.CR2"},
        {"RAW+JPEG: the other master keeps its files, the shared sidecar is copied",
         {"IMG_1.CR2", "IMG_1.CR2.xmp", "IMG_1.JPG", "IMG_1.JPG.xmp", "IMG_1.xmp"},
         {"IMG_1.JPG"},
         {},
         "IMG_1.CR2",
         {"IMG_1.JPG", "IMG_1.JPG.xmp", "IMG_1.xmp"},
         {"IMG_1.CR2", "IMG_1.CR2.xmp", "IMG_1.xmp"},
         "IMG_1.CR2"},
        {"several dots keep the tail behind the counter",
         {"a.b.jpg", "a.b.xmp"},
         {},
         {"a.b.jpg"},
         "a.b.jpg",
         {},
         {"a(1).b.jpg", "a(1).b.xmp", "a.b.jpg"},
         "a(1).b.jpg"},
        {"a side file's clash numbers the whole group, at the first free number",
         {"IMG_2.CR2", "IMG_2.xmp"},
         {},
         {"IMG_2.xmp", "IMG_2(1).CR2"},
         "IMG_2.CR2",
         {},
         {"IMG_2(1).CR2", "IMG_2(2).CR2", "IMG_2(2).xmp", "IMG_2.xmp"},
         "IMG_2(2).CR2"},
        {"a side file whose bytes are there already merges into them",
         {"IMG_3.CR2", "IMG_3.xmp"},
         {},
         {"IMG_3.xmp=source/IMG_3.xmp"},
         "IMG_3.CR2",
         {},
         {"IMG_3.CR2", "IMG_3.xmp"},
         "IMG_3.CR2"},
        {"a master without side files goes alone",
         {"DSC_9.NEF", "DSC_90.NEF"},
         {"DSC_90.NEF"},
         {},
         "DSC_9.NEF",
         {"DSC_90.NEF"},
         {"DSC_9.NEF"},
         "DSC_9.NEF"},
    };
    for (const bool other : {false, true}) {
        if (other && !m_mount.ok()) {
            std::printf("no second file system could be mounted: the moves onto another are not tried\n");
            continue;
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (other ? " (onto another file system)" : ""));
            reset();
            const QString target = destination(other);
            for (const QString &name : c.source)
                writeFile(m_source + u'/' + name, QStringLiteral("source/%1").arg(name).toUtf8());
            for (const QString &entry : c.present) {
                const QString name = entry.section(u'=', 0, 0);
                const QString bytes = entry.contains(u'=') ? entry.section(u'=', 1) : QStringLiteral("other ") + name;
                writeFile(target + u'/' + name, bytes.toUtf8());
            }
            const DbID master = catalogue(db(), m_node, m_source, c.master);
            ASSERT_TRUE(master.isValid());
            for (const QString &name : c.catalogued)
                ASSERT_TRUE(catalogue(db(), m_node, m_source, name).isValid());
            QMap<QString, QByteArray> expected;
            for (const QString &name : c.destinationAfter)
                expected.insert(name, sha256(target + u'/' + name));
            const QMap<QString, QByteArray> before = hashes(m_source);

            MString from(m_source + u'/' + c.master);
            MString to(target + u'/' + c.master);
            CopyMoveDRUdozuze::MasterPlace place{nullptr, master, m_node};
            EXPECT_EQ(CopyMoveDRUdozuze::CopySimilarFiles(from, to, nullptr, &place), 0);
            EXPECT_EQ(to.qstring(), target + u'/' + c.newName);
            EXPECT_EQ(namesIn(m_source), c.sourceAfter);
            EXPECT_EQ(namesIn(target), c.destinationAfter);
            // Every file holds the bytes it had, under its new name.
            for (const QString &name : c.destinationAfter) {
                const QByteArray now = sha256(target + u'/' + name);
                if (!expected.value(name).isEmpty()) {
                    EXPECT_EQ(now, expected.value(name)) << name.toStdString();
                    continue;
                }
                QString original = name;
                original.replace(QStringLiteral("(1)"), QString()).replace(QStringLiteral("(2)"), QString());
                EXPECT_EQ(now, before.value(original)) << name.toStdString();
            }
            EXPECT_TRUE(m_prompter.problemQuestions().isEmpty());
            EXPECT_EQ(lumoratest::cli(DbManager::rootDb().path(), QStringLiteral("SELECT count(*) FROM FileMove;")),
                      QStringLiteral("0"));
        }
    }
}

// A destination that is the source's own folder moves nothing (the group does not rename itself).
TEST_F(SimilarFilesGroupTest, TheSameFolderMovesNothing)
{
    for (const char *name : {"IMG_4.CR2", "IMG_4.xmp"})
        writeFile(m_source + u'/' + QString::fromLatin1(name), name);
    MString from(m_source + QStringLiteral("/IMG_4.CR2"));
    MString to(m_source + QStringLiteral("/./IMG_4.CR2"));
    EXPECT_EQ(CopyMoveDRUdozuze::CopySimilarFiles(from, to), 0);
    EXPECT_EQ(namesIn(m_source), (QStringList{"IMG_4.CR2", "IMG_4.xmp"}));
}

namespace {

// Answers each question as scripted, first running the action given for it.
class ActingPrompter : public lumoratest::ScriptedPrompter
{
public:
    std::function<void()> beforeAnswer;
    std::optional<ProblemAnswer> askAbortRetryIgnore(const QString &title, const QString &text) override
    {
        if (beforeAnswer)
            beforeAnswer();
        return lumoratest::ScriptedPrompter::askAbortRetryIgnore(title, text);
    }
};

} // namespace

// A read-only file system as the destination: every move fails at once (no passing error) and is
// asked about. Retry after the file system became writable moves the group; Ignore leaves it,
// Abort too; neither leaves a temporary or a journal row behind.
TEST(SimilarFilesReadOnly, RetryIgnoreAbort)
{
    QTemporaryDir dir;
    ScratchMount mount(true);
    if (!mount.ok())
        GTEST_SKIP() << "no read-only file system could be mounted";
    ActingPrompter prompter;
    Faults faults;
    struct Case
    {
        QList<ProblemAnswer> answers;
        bool writableAfterFirst;
        int result;
        QStringList moved;
    };
    const QList<Case> cases = {
        {{ProblemAnswer::Retry}, true, int(ProblemAnswer::Retry), {"IMG_5.CR2", "IMG_5.xmp"}},
        {{ProblemAnswer::Retry, ProblemAnswer::Ignore}, false, int(ProblemAnswer::Ignore), {}},
        {{ProblemAnswer::Abort}, false, CopyMoveDRUdozuze::kAbort, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        ASSERT_TRUE(mount.remount(false));
        QDir(mount.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(mount.path() + QStringLiteral("/target")));
        ASSERT_TRUE(mount.remount(true));
        for (const char *name : {"IMG_5.CR2", "IMG_5.xmp"})
            writeFile(dir.path() + u'/' + QString::fromLatin1(name), name);
        for (ProblemAnswer answer : c.answers)
            prompter.scriptProblem(answer);
        int asked = 0;
        prompter.beforeAnswer = [&] {
            if (++asked == 1 && c.writableAfterFirst) {
                EXPECT_TRUE(mount.remount(false));
            }
        };
        MString from(dir.path() + QStringLiteral("/IMG_5.CR2"));
        MString to(mount.path() + QStringLiteral("/target/IMG_5.CR2"));
        EXPECT_EQ(CopyMoveDRUdozuze::CopySimilarFiles(from, to), c.result);
        EXPECT_EQ(faults.pauses, 0);
        EXPECT_EQ(namesIn(mount.path() + QStringLiteral("/target")), c.moved);
        EXPECT_EQ(namesIn(dir.path()).size(), 2 - c.moved.size());
        for (const QString &name : namesIn(dir.path()))
            QFile::remove(dir.path() + u'/' + name);
    }
}
