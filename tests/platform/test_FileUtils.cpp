/*
 * Runs the file helpers and the prompters against real files, programs and widgets, with temporary
 * folders to hold what the tests write. The file tests set up names that clash, are missing or are
 * locked, then check the result of a call together with what is left in the folder. The prompter
 * tests turn the usual roles round: a std::thread asks the question while the test itself, on the
 * GUI thread, pumps events, and a polling QTimer finds the modal widget, records it and answers
 * it. The worker sets an atomic flag as its last step, and what it wrote is read after the join.
 */
#include "FakeReaderFactory.h"
#include "FileUtils.h"
#include "GuiPrompterScope.h"
#include "LockedFolder.h"
#include "Prompter.h"
#include "ReplaceFileDialog.h"
#include "ScriptedPrompter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using lumoratest::readBytes;
using lumoratest::writeBytes;

// Runs the GUI thread's events until a worker that waits on a dialog is done. Should the dialog
// never come, the modal widget is closed so the worker is not left hanging.
void pumpEventsUntil(const std::atomic<bool> &done, const char *what)
{
    QElapsedTimer guard;
    guard.start();
    // The loop ends when the worker sets the flag, not when a dialog closes, so a worker must
    // store its answer first and set the flag last.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The clock is not restarted, so past 60 seconds each pass closes whichever modal widget
        // is active then, including one that opens late.
        if (guard.elapsed() > 60000) {
            ADD_FAILURE() << what << " never appeared";
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        }
    }
}

QStringList entries(const QString &folder)
{
    // Hidden brings in dot files, so a leftover temporary would show up, and System brings in
    // links whose target is missing, which QDir otherwise leaves out on Unix. Tests that compare
    // the whole list depend on both.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Waits for a file that a started program makes; generous, since a loaded machine may be slow.
bool waitForFile(const QString &path)
{
    // Looks for the name alone, not the content. It has to poll because launchProcess may return
    // before the started program has made its file.
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(path)) {
        if (timer.elapsed() > 20000)
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

TEST(FileUtils, UniqueName)
{
    // The reader stands for the .NEF extension. With it in place x.NEF.XMP is expected to be
    // numbered before both extensions, as x_1.NEF.XMP, while notes.summer.xmp is numbered before
    // the last one alone.
    lumoratest::FakeReaderFactory nef(".NEF", QString(), "Nikon");
    QTemporaryDir tmp;
    const QString d = tmp.path();
    // a.jpg and a_1.jpg are both taken, so the first free name is a_2.jpg. The name 50%1.tif holds
    // what QString::arg would treat as a placeholder; it must come through as 50%1_1.tif with its
    // own %1 intact.
    for (const char *name : {"a.jpg", "a_1.jpg", "x.NEF.XMP", "notes.summer.xmp", "plain", "50%1.tif", "dir.d"})
        writeBytes(d + u'/' + QLatin1String(name), "x");
    ASSERT_TRUE(QDir(d).mkdir(QStringLiteral("folder.d")));
    // QFile::exists follows links and reports false for this one, yet the name is taken in the
    // folder. The expected dangling_1.lnk shows that the link itself counts as a clash.
    ASSERT_TRUE(QFile::link(d + QStringLiteral("/nowhere"), d + QStringLiteral("/dangling.lnk")));

    struct Case { const char *given; const char *expected; } cases[] = {
        {"free.jpg", "free.jpg"},
        {"a.jpg", "a_2.jpg"},
        {"x.NEF.XMP", "x_1.NEF.XMP"},
        {"notes.summer.xmp", "notes.summer_1.xmp"},
        {"plain", "plain_1"},
        {"50%1.tif", "50%1_1.tif"},
        {"folder.d", "folder_1.d"},
        {"dangling.lnk", "dangling_1.lnk"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(uniqueName(MString(d + u'/' + QLatin1String(c.given))).qstring(), d + u'/' + QLatin1String(c.expected))
            << c.given;
    }

    // A relative path that clashes comes back absolute.
    const QString cwd = QDir::currentPath();
    // The current folder belongs to the whole process, and this one is deleted with tmp, so it is
    // put back straight after the call and before the result is compared.
    ASSERT_TRUE(QDir::setCurrent(d));
    const QString relative = uniqueName(MString("a.jpg")).qstring();
    QDir::setCurrent(cwd);
    // The expected path is built from canonicalPath because the temporary folder may be reached
    // through a link, while the current folder is reported with links resolved.
    EXPECT_EQ(relative, QDir(d).canonicalPath() + QStringLiteral("/a_2.jpg"));
}

TEST(FileUtils, CopyAndRenameNeverReplaces)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("src.bin"));
    writeBytes(source, "new content");
    const QString out = tmp.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkdir(out));
    writeBytes(out + QStringLiteral("/photo.jpg"), "existing");

    MString final;
    // The wanted name is taken, so the copy goes to photo_1.jpg and the out parameter reports that
    // name. Callers must use it rather than the name they asked for.
    ASSERT_TRUE(marlet::copyAndRename(MString(source), MString(out + QStringLiteral("/photo.jpg")), final));
    EXPECT_EQ(final.qstring(), out + QStringLiteral("/photo_1.jpg"));
    EXPECT_EQ(readBytes(out + QStringLiteral("/photo.jpg")), QByteArray("existing"));
    EXPECT_EQ(readBytes(final), QByteArray("new content"));
    EXPECT_EQ(entries(out), (QStringList{QStringLiteral("photo.jpg"), QStringLiteral("photo_1.jpg")}));

    // A failed call must leave the out parameter as it was, both for a missing source and for a
    // missing destination folder. The count of two entries further down shows that neither attempt
    // left a partial file in out.
    MString untouched("unchanged");
    EXPECT_FALSE(marlet::copyAndRename(MString(tmp.filePath(QStringLiteral("missing"))), MString(out + QStringLiteral("/m")), untouched));
    EXPECT_FALSE(marlet::copyAndRename(MString(source), MString(tmp.filePath(QStringLiteral("no/such/folder/f"))), untouched));
    EXPECT_EQ(untouched.qstring(), QStringLiteral("unchanged"));
    EXPECT_EQ(entries(out).size(), 2);
}

TEST(FileUtils, CopyAndRenameFromManyThreadsGivesDistinctCompleteFiles)
{
    QTemporaryDir tmp;
    QByteArray content(3 << 20, Qt::Uninitialized);
    // The first term repeats every 256 bytes and the second adds one every 512, so neighbouring
    // 512-byte runs differ: offset 0 holds 0 and offset 512 holds 1. A copy that is cut short or
    // shifted by one such run no longer compares equal.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 131 + (i >> 9));
    const QString source = tmp.filePath(QStringLiteral("source.tif"));
    writeBytes(source, content);
    const QString out = tmp.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkdir(out));

    constexpr int kThreads = 8;
    // Each thread writes its own slot of finals and results, so no lock is needed; the slots are
    // read after all threads are joined.
    QString finals[kThreads];
    bool results[kThreads] = {};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            // Holds each thread until all eight have arrived, so that they ask for shot.tif at
            // nearly the same moment. Without it the first copy could be finished before the last
            // thread starts, and the race for the name would go untested.
            while (ready.load() < kThreads) {
            }
            MString final;
            results[t] = marlet::copyAndRename(MString(source), MString(out + QStringLiteral("/shot.tif")), final);
            finals[t] = final;
        });
    }
    for (std::thread &t : threads)
        t.join();

    QSet<QString> names;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_TRUE(results[t]);
        names.insert(finals[t]);
        EXPECT_EQ(readBytes(finals[t]), content) << finals[t].toStdString();
    }
    // A set drops duplicates, so a size of eight means that no two threads were given the same
    // name.
    EXPECT_EQ(names.size(), kThreads);
    // Only the final names are there: no temporary copy is left.
    EXPECT_EQ(entries(out).size(), kThreads);
    for (const QString &name : entries(out))
        EXPECT_TRUE(name.startsWith(QStringLiteral("shot"))) << name.toStdString();
}

// The trash tests run against a trash of their own: the home trash follows XDG_DATA_HOME.
class Trash : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old value and whether there was one are kept apart: putting back an unset variable
        // as an empty one would leave it set for the tests that follow.
        m_saved = qgetenv("XDG_DATA_HOME");
        m_hadValue = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        // Must come before the first trash call of a test, or that call would work on the user's
        // own trash.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        m_files = m_data.path() + QStringLiteral("/Trash/files");
    }
    void TearDown() override
    {
        if (m_hadValue)
            qputenv("XDG_DATA_HOME", m_saved);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    QString work(const QString &name) const { return m_work.filePath(name); }

    // Both folders are made under the system's temporary path, which normally puts them on one
    // file system. That matters because the freedesktop rules send a file from another file system
    // to a trash on that volume instead of the home trash.
    QTemporaryDir m_data;
    QTemporaryDir m_work;
    QString m_files;
    QByteArray m_saved;
    bool m_hadValue = false;
};

TEST_F(Trash, MovedFilesComeBackToTheirPlaces)
{
    // This file and the one in sub share a name on purpose, so the second must be given another
    // name in the trash. The missing file stands between them in the batch to show that a failure
    // does not stop the rest.
    const QString a = work(QStringLiteral("IMG.CR2.xmp"));
    const QString missing = work(QStringLiteral("missing.xmp"));
    ASSERT_TRUE(QDir().mkdir(work(QStringLiteral("sub"))));
    const QString c = work(QStringLiteral("sub/IMG.CR2.xmp"));
    writeBytes(a, "first");
    writeBytes(c, "second");

    EXPECT_TRUE(marlet::canMoveToTrash(MString(a)));
    EXPECT_FALSE(marlet::canMoveToTrash(MString(missing)));
    EXPECT_FALSE(marlet::canMoveToTrash(MString()));
    EXPECT_EQ(marlet::trashLocation(MString(a)).qstring(), m_files);
    EXPECT_FALSE(QFile::exists(m_files)); // looking creates nothing

    // The old entry must be gone after the call: the list is replaced, not added to.
    QStringList trashed{QStringLiteral("stale entry")};
    // One failure makes the whole call false, yet the other two files are moved. The list keeps
    // one entry for each input in the same order, with an empty string for the failure, so an
    // index still pairs a file with its trashed path.
    EXPECT_FALSE(marlet::moveToTrash({a, missing, c}, trashed));
    ASSERT_EQ(trashed.size(), 3);
    EXPECT_EQ(trashed[0], m_files + QStringLiteral("/IMG.CR2.xmp"));
    EXPECT_TRUE(trashed[1].isEmpty());
    // The number goes after the first dot, not before the last extension: IMG.CR2.xmp becomes
    // IMG.1.CR2.xmp. This differs from uniqueName, which uses an underscore.
    EXPECT_EQ(trashed[2], m_files + QStringLiteral("/IMG.1.CR2.xmp"));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(c));
    writeBytes(a, "a new file of that name");
    // trashPath tells the name a file would get without moving it. IMG.CR2.xmp and IMG.1.CR2.xmp
    // are taken by now, so the answer is number 2.
    EXPECT_EQ(marlet::trashPath(MString(a)).qstring(), m_files + QStringLiteral("/IMG.2.CR2.xmp"));
    EXPECT_TRUE(marlet::trashPath(MString(missing)).isEmpty());
    QFile::remove(a);

    // What restoring needs is kept beside the file, as the freedesktop trash does.
    const QByteArray info = readBytes(m_data.path() + QStringLiteral("/Trash/info/IMG.1.CR2.xmp.trashinfo"));
    // The path is stored percent-encoded with its slashes kept. The comparison stops at
    // DeletionDate= because the time differs from run to run.
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(c, "/") + "\nDeletionDate=")) << info.constData();

    // One original for two trashed paths: lists of unequal length are refused as a whole. The
    // first pair would have been a valid restore, but its file must still be in the trash
    // afterwards.
    EXPECT_FALSE(marlet::removeFromTrash({a}, {trashed[0], trashed[2]}));
    EXPECT_TRUE(QFile::exists(trashed[0]));
    EXPECT_TRUE(marlet::removeFromTrash({a, c}, {trashed[0], trashed[2]}));
    EXPECT_EQ(readBytes(a), QByteArray("first"));
    EXPECT_EQ(readBytes(c), QByteArray("second"));
    EXPECT_TRUE(entries(m_files).isEmpty());
    // Restoring also has to take away the .trashinfo records, otherwise the trash would keep
    // entries for files it no longer holds.
    EXPECT_TRUE(entries(m_data.path() + QStringLiteral("/Trash/info")).isEmpty());
}

TEST_F(Trash, NameWithoutDotAndFolders)
{
    const QString plain = work(QStringLiteral("README"));
    writeBytes(plain, "1");
    const QString folder = work(QStringLiteral("album"));
    ASSERT_TRUE(QDir().mkdir(folder));
    writeBytes(folder + QStringLiteral("/inside.jpg"), "2");
    QStringList trashed;
    ASSERT_TRUE(marlet::moveToTrash({plain, folder}, trashed));
    writeBytes(plain, "again");
    // With no dot in the name the number goes at the end, so README becomes README.1.
    EXPECT_EQ(marlet::trashPath(MString(plain)).qstring(), m_files + QStringLiteral("/README.1"));
    QStringList second;
    ASSERT_TRUE(marlet::moveToTrash({plain}, second));
    EXPECT_EQ(second, QStringList{m_files + QStringLiteral("/README.1")});
    // A folder is moved and restored as one entry with its content; trashed[1] is its path because
    // results follow the order of the inputs.
    EXPECT_TRUE(marlet::removeFromTrash({folder}, {trashed[1]}));
    EXPECT_EQ(readBytes(folder + QStringLiteral("/inside.jpg")), QByteArray("2"));
}

TEST_F(Trash, RestoresNeitherFromOutsideTheTrashNorOverExistingFiles)
{
    const QString a = work(QStringLiteral("a.jpg"));
    writeBytes(a, "trashed");
    QStringList trashed;
    ASSERT_TRUE(marlet::moveToTrash({a}, trashed));

    writeBytes(a, "new file at the old place");
    // The old place is occupied again, so the restore is refused. Both files must survive: the new
    // one unchanged and the old one still in the trash.
    EXPECT_FALSE(marlet::removeFromTrash({a}, trashed));
    EXPECT_EQ(readBytes(a), QByteArray("new file at the old place"));
    EXPECT_TRUE(QFile::exists(trashed[0]));

    // Only back where it came from, and only entries of a trash.
    EXPECT_FALSE(marlet::removeFromTrash({work(QStringLiteral("elsewhere.jpg"))}, trashed));
    const QString outside = work(QStringLiteral("outside.jpg"));
    writeBytes(outside, "not in any trash");
    EXPECT_FALSE(marlet::removeFromTrash({work(QStringLiteral("moved.jpg"))}, {outside}));
    EXPECT_FALSE(marlet::removeFromTrash({work(QStringLiteral("moved.jpg"))}, {m_files + QStringLiteral("/../../../outside.jpg")}));
    EXPECT_FALSE(marlet::removeFromTrash({work(QStringLiteral("b.jpg"))}, {QString()}));
    EXPECT_TRUE(QFile::exists(outside));

    // Once the place is free the same entry restores, which shows that the refused attempts above
    // neither used it up nor damaged its record.
    QFile::remove(a);
    EXPECT_TRUE(marlet::removeFromTrash({a}, trashed));
    EXPECT_EQ(readBytes(a), QByteArray("trashed"));
}

TEST(FileUtils, DeleteImmediately)
{
    QTemporaryDir tmp;
    writeBytes(tmp.filePath(QStringLiteral("a")), "1");
    writeBytes(tmp.filePath(QStringLiteral("b")), "2");
    ASSERT_TRUE(QDir().mkdir(tmp.filePath(QStringLiteral("folder"))));
    // The folder and the missing file each make the result false, but b comes after them and is
    // still deleted. The folder is left in place because this call removes files, not directories.
    EXPECT_FALSE(marlet::deleteImmediately({tmp.filePath(QStringLiteral("a")), tmp.filePath(QStringLiteral("folder")),
                                            tmp.filePath(QStringLiteral("missing")), tmp.filePath(QStringLiteral("b"))}));
    EXPECT_EQ(entries(tmp.path()), QStringList{QStringLiteral("folder")});
    // An empty list has nothing that could fail and counts as success.
    EXPECT_TRUE(marlet::deleteImmediately({}));
}

TEST(FileUtils, CheckDestinationByModeAndState)
{
    QTemporaryDir tmp;
    const QString existing = tmp.filePath(QStringLiteral("taken.tif"));
    const QString free = tmp.filePath(QStringLiteral("free.tif"));
    writeBytes(existing, "x");
    const std::optional<CopyState> none;

    // Each row gives the state left by the previous file and the state expected after the call.
    // YesToAll, NoToAll and Cancel carry over in ask mode without a question, even NoToAll for a
    // free name. A plain No does not stick there: with a free name it turns into CopyYes. Unique
    // mode turns everything but Cancel into CopyYes, while overwrite mode leaves the state alone
    // and obeys it.
    struct Case {
        CopyMode mode;
        CopyState state;
        bool exists;
        std::optional<CopyState> answer; // scripted answer of the replace dialog
        bool result;
        CopyState after;
        bool asked;
        bool renamed;
    } cases[] = {
        {CopyAsk, CopyYes, true, CopyYes, true, CopyYes, true, false},
        {CopyAsk, CopyYes, true, CopyNo, false, CopyNo, true, false},
        {CopyAsk, CopyNo, true, CopyYesToAll, true, CopyYesToAll, true, false},
        {CopyAsk, CopyYes, true, CopyNoToAll, false, CopyNoToAll, true, false},
        {CopyAsk, CopyYes, true, CopyCancel, false, CopyCancel, true, false},
        {CopyAsk, CopyYes, true, none, false, CopyCancel, true, false}, // closed without a button
        {CopyAsk, CopyNo, false, none, true, CopyYes, false, false},
        {CopyAsk, CopyYesToAll, true, none, true, CopyYesToAll, false, false},
        {CopyAsk, CopyNoToAll, true, none, false, CopyNoToAll, false, false},
        {CopyAsk, CopyNoToAll, false, none, false, CopyNoToAll, false, false},
        {CopyAsk, CopyCancel, false, none, false, CopyCancel, false, false},
        {CopyUnique, CopyNoToAll, true, none, true, CopyYes, false, true},
        {CopyUnique, CopyNo, false, none, true, CopyYes, false, false},
        {CopyUnique, CopyCancel, true, none, false, CopyCancel, false, false},
        {CopyOverwrite, CopyYes, true, none, true, CopyYes, false, false},
        {CopyOverwrite, CopyNo, true, none, false, CopyNo, false, false},
        {CopyOverwrite, CopyYesToAll, false, none, true, CopyYesToAll, false, false},
        {CopyOverwrite, CopyCancel, true, none, false, CopyCancel, false, false},
    };
    int row = 0;
    for (const Case &c : cases) {
        // A new prompter for each row keeps the count of questions to that row.
        lumoratest::ScriptedPrompter prompter;
        // Rows without an answer leave the prompter unscripted. In row 5, counted from zero, a
        // question is still expected, and having no answer to it must end as CopyCancel.
        if (c.answer)
            prompter.script(c.answer);
        const QString given = c.exists ? existing : free;
        MString destination(given);
        CopyState state = c.state;
        EXPECT_EQ(checkDestination(destination, c.mode, state), c.result) << "row " << row;
        EXPECT_EQ(state, c.after) << "row " << row;
        EXPECT_EQ(prompter.questions().size(), c.asked ? 1 : 0) << "row " << row;
        // The destination is an in and out parameter. It changes just when unique mode meets a
        // taken name, here from taken.tif to taken_1.tif; in the other rows it must come back as
        // given.
        EXPECT_EQ(destination.qstring(), c.renamed ? tmp.filePath(QStringLiteral("taken_1.tif")) : given) << "row " << row;
        if (c.asked && !prompter.questions().isEmpty()) {
            EXPECT_EQ(prompter.questions().front(), QStringLiteral("The folder already contains a file named:\n ") + existing);
        }
        ++row;
    }
}

TEST(ReplaceFileDialog, TextsAndAnswers)
{
    ReplaceFileDialog probe;
    EXPECT_EQ(probe.windowTitle(), QStringLiteral("Replace File"));
    EXPECT_EQ(probe.questionText(), QStringLiteral("Do you want to replace the existing file?"));
    EXPECT_FALSE(probe.isModal());
    const char *labels[] = {"Yes", "No", "Yes to all", "No to all", "Cancel"};
    // The answer values also index the labels, so the enum has to start at Yes with 0 and run
    // without gaps to Cancel with 4, in the order of the array.
    for (int answer = ReplaceFileDialog::Yes; answer <= ReplaceFileDialog::Cancel; ++answer) {
        ReplaceFileDialog dialog;
        dialog.setFileText(QStringLiteral("<b>not markup</b>"));
        EXPECT_EQ(dialog.fileText(), QStringLiteral("<b>not markup</b>"));
        QPushButton *button = dialog.button(ReplaceFileDialog::Answer(answer));
        EXPECT_EQ(button->text(), QLatin1String(labels[answer]));
        EXPECT_EQ(dialog.answer(), ReplaceFileDialog::kNoAnswer);
        button->click();
        EXPECT_EQ(dialog.answer(), answer);
        // Each button, No and Cancel included, closes the dialog as Accepted. A caller therefore
        // has to look at answer() and cannot go by the dialog's result.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    ReplaceFileDialog closed;
    // Rejecting the dialog, which is what Esc does in a QDialog, gives Cancel and not kNoAnswer.
    closed.reject();
    EXPECT_EQ(closed.answer(), ReplaceFileDialog::Cancel);
}

TEST(GuiPrompter, QuestionFromAWorkerIsShownOnTheGuiThread)
{
    lumoratest::GuiPrompterScope gui;
    ASSERT_EQ(QThread::currentThread(), qApp->thread());
    std::atomic<bool> done{false};
    std::optional<CopyState> answer;
    QThread *dialogThread = nullptr;
    QString shownText;

    QTimer poll;
    poll.setInterval(5);
    // The timer belongs to this thread and fires from whichever event loop is running on it, a
    // nested one of a modal dialog included. That is how the click can reach a dialog while
    // processEvents has not yet returned.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<ReplaceFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        dialogThread = dialog->thread();
        shownText = dialog->fileText();
        dialog->button(ReplaceFileDialog::NoToAll)->click();
    });
    poll.start();

    std::thread worker([&] {
        // The worker blocks here until the GUI thread has the answer, so the test must keep
        // pumping events and may not join before done is set.
        answer = Prompter::current()->askReplaceFile(QStringLiteral("shown text"), nullptr);
        done = true;
    });
    pumpEventsUntil(done, "the question");
    worker.join();
    EXPECT_EQ(dialogThread, qApp->thread());
    EXPECT_EQ(shownText, QStringLiteral("shown text"));
    EXPECT_EQ(answer, std::optional<CopyState>(CopyNoToAll));
}

// A worker's question whose call the GUI thread drops unrun (as the end of the event loop drops
// what is still posted) ends without an answer instead of waiting for ever, and shows nothing.
TEST(GuiPrompter, QuestionDroppedUnrunEndsUnanswered)
{
    std::atomic<bool> done{false};
    // Starts as CopyYes so that the later comparison with nullopt proves that the call returned
    // and gave no answer.
    std::optional<CopyState> answer = CopyYes;
    std::thread worker([&] {
        answer = GuiPrompter().askReplaceFile(QStringLiteral("never shown"), nullptr);
        done = true;
    });
    QElapsedTimer guard;
    guard.start();
    // This loop does not process events; it throws away posted calls instead. It repeats because
    // the moment at which the worker posts its call is unknown, and a single removal could come
    // too early.
    while (!done && guard.elapsed() < 60000) {
        QCoreApplication::removePostedEvents(qApp, QEvent::MetaCall);
        QThread::msleep(1);
    }
    // Checked before the join, since joining a worker that still waits would block the test for
    // good.
    ASSERT_TRUE(done) << "the worker still waits for a call that was dropped";
    worker.join();
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

namespace {

// A message box as a worker's call showed it.
struct ShownBox
{
    // Also serves as the mark that a box has been recorded: null means none so far.
    QThread *thread = nullptr;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // Starts as true so that a check for no parent fails if no box was ever recorded.
    bool hadParent = true;
};

// Runs the call on a worker thread while the GUI thread pumps events; the first message box that
// shows is recorded and closed by `close`.
ShownBox showFromWorker(const std::function<void()> &call, const std::function<void(QMessageBox *)> &close)
{
    std::atomic<bool> done{false};
    ShownBox shown;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The last condition keeps a later tick from recording again or calling close a second
        // time while the first box is going away.
        if (!box || !box->isVisible() || shown.thread)
            return;
        shown.thread = box->thread();
        shown.title = box->windowTitle();
        shown.text = box->text();
        shown.icon = box->icon();
        shown.buttons = box->standardButtons();
        shown.hadParent = box->parentWidget() != nullptr;
        // Comes last because closing lets the waiting call finish, after which the box may be gone
        // and can no longer be read.
        close(box);
    });
    poll.start();
    std::thread worker([&] {
        call();
        done = true;
    });
    pumpEventsUntil(done, "the message box");
    worker.join();
    return shown;
}

} // namespace

// A fatal message asked for by a worker: a critical box with no parent and one OK button, on the
// GUI thread; the worker goes on once it was dismissed.
TEST(GuiPrompter, CriticalFromAWorkerIsShownOnTheGuiThread)
{
    const ShownBox shown = showFromWorker(
        [] { GuiPrompter().tellCritical(QStringLiteral("Disk error"), QStringLiteral("cannot write")); },
        [](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
    EXPECT_EQ(shown.thread, qApp->thread());
    EXPECT_EQ(shown.title, QStringLiteral("Disk error"));
    EXPECT_EQ(shown.text, QStringLiteral("cannot write"));
    EXPECT_EQ(shown.icon, QMessageBox::Critical);
    EXPECT_EQ(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_FALSE(shown.hadParent);
}

// A two-button question asked by a worker: a warning on the GUI thread with the heading in bold,
// the text and the two buttons, the accepting one the default. Esc does not pick a button; each
// button gives its answer.
TEST(GuiPrompter, TwoButtonQuestionFromAWorker)
{
    lumoratest::GuiPrompterScope gui;
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepting button" : "other button");
        std::atomic<bool> done{false};
        std::optional<bool> answer;
        QThread *boxThread = nullptr;
        QString text, informative, defaultButton;
        QStringList buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool escapeTried = false, survivedEscape = false;

        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // The first tick that sees the box sends Esc and returns. If Esc closed the box, no
            // later tick would find it and survivedEscape would stay false; if it is still there
            // on the next tick, the details are read and a button is clicked.
            if (!escapeTried) {
                escapeTried = true;
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            survivedEscape = true;
            boxThread = box->thread();
            text = box->text();
            informative = box->informativeText();
            icon = box->icon();
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            // The button is looked up by its text, because QMessageBox arranges buttons by
            // platform style and their order is not fixed. The index fits since buttons was filled
            // from the same list.
            box->buttons().at(accept ? buttons.indexOf(QStringLiteral("Resume")) : buttons.indexOf(QStringLiteral("Cancel")))->click();
        });
        poll.start();

        std::thread worker([&] {
            answer = Prompter::current()->askTwoButtons(QStringLiteral("Heading <1>"), QStringLiteral("The text"),
                                                        QStringLiteral("Resume"), QStringLiteral("Cancel"));
            done = true;
        });
        pumpEventsUntil(done, "the question");
        worker.join();
        EXPECT_TRUE(survivedEscape);
        EXPECT_EQ(boxThread, qApp->thread());
        // The heading is escaped before it is put in bold, so <1> appears as typed instead of
        // being read as a tag.
        EXPECT_EQ(text, QStringLiteral("<b>Heading &lt;1&gt;</b>"));
        EXPECT_EQ(informative, QStringLiteral("The text"));
        EXPECT_EQ(icon, QMessageBox::Warning);
        EXPECT_EQ(buttons.size(), 2);
        EXPECT_TRUE(buttons.contains(QStringLiteral("Resume")) && buttons.contains(QStringLiteral("Cancel")));
        EXPECT_EQ(defaultButton, QStringLiteral("Resume"));
        EXPECT_EQ(answer, std::optional<bool>(accept));
    }
}

// A Yes/No question asked by a worker: a warning on the GUI thread with the title, the text and
// the buttons Yes and No; each button gives its answer, and Esc counts as No.
TEST(GuiPrompter, YesNoQuestionFromAWorker)
{
    lumoratest::GuiPrompterScope gui;
    const struct {
        const char *what;
        QMessageBox::StandardButton press; // NoButton: Esc
        std::optional<bool> answer;
    } cases[] = {
        {"Yes", QMessageBox::Yes, true},
        {"No", QMessageBox::No, false},
        {"Esc", QMessageBox::NoButton, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<bool> answer;
        const ShownBox shown = showFromWorker(
            [&] { answer = Prompter::current()->askYesNo(QStringLiteral("Catalog Update"), QStringLiteral("Update now?")); },
            [&](QMessageBox *box) {
                // Here, unlike in the two-button question, one Esc must close the box, and the
                // worker must then receive false rather than an empty answer.
                if (c.press == QMessageBox::NoButton)
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    box->button(c.press)->click();
            });
        EXPECT_EQ(shown.thread, qApp->thread());
        EXPECT_EQ(shown.title, QStringLiteral("Catalog Update"));
        EXPECT_EQ(shown.text, QStringLiteral("Update now?"));
        EXPECT_EQ(shown.icon, QMessageBox::Warning);
        EXPECT_EQ(shown.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_FALSE(shown.hadParent);
        EXPECT_EQ(answer, c.answer);
    }
}

TEST(FileUtils, MkdirRecursiveAndCheckAndCreate)
{
    QTemporaryDir tmp;
    const QString deep = tmp.filePath(QStringLiteral("a/b/c/d"));
    EXPECT_TRUE(mkdirRecursive(MString(deep)));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_TRUE(mkdirRecursive(MString(deep))); // already there

    const QString file = tmp.filePath(QStringLiteral("file"));
    writeBytes(file, "x");
    // A regular file stands where a folder is needed, so the chain cannot be made.
    EXPECT_FALSE(mkdirRecursive(MString(file + QStringLiteral("/below"))));
    // An existing path is accepted even when it is a file, and it must stay a file; a folder is
    // made just when nothing has the name.
    EXPECT_TRUE(checkAndCreate(MString(file)));
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_TRUE(checkAndCreate(MString(tmp.filePath(QStringLiteral("new/folder")))));
    EXPECT_TRUE(QFileInfo(tmp.filePath(QStringLiteral("new/folder"))).isDir());

    // Threads racing on one chain all succeed.
    const QString raced = tmp.filePath(QStringLiteral("r/s/t/u/v/w"));
    // Another thread may create a level between one thread's check and its own mkdir. Finding the
    // level already there must count as success, so all eight calls have to return true.
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] { ok += mkdirRecursive(MString(raced)) ? 1 : 0; });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 8);
}

TEST(FileUtils, RmdirRecursiveRemovesAllItCanAndNeverFollowsLinks)
{
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("cache"));
    const QString keep = root + QStringLiteral("/a/keep");
    ASSERT_TRUE(QDir().mkpath(keep));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/b/c")));
    writeBytes(keep + QStringLiteral("/locked.txt"), "stays");
    writeBytes(root + QStringLiteral("/a/other.txt"), "1");
    writeBytes(root + QStringLiteral("/b/c/deep.txt"), "2");
    writeBytes(root + QStringLiteral("/.hidden"), "3");
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkdir(outside));
    writeBytes(outside + QStringLiteral("/precious.txt"), "4");
    // If the removal followed this link it would delete precious.txt, which lies outside the tree.
    // The link itself must go and its target must stay.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/b/linkToOutside")));
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("nowhere")), root + QStringLiteral("/dangling")));

    {
        // Inside this scope the content of keep cannot be removed. The lock ends with the scope,
        // before the second removal, which then has to succeed on what was left.
        lumoratest::LockedFolder lock(keep);
        LUMORA_REQUIRE_LOCKED(lock);
        EXPECT_FALSE(rmdirRecursive(MString(root), true));
    }
    // The locked file holds only its own parent folders in place. The hidden file, the b branch
    // and both links are gone, so one failure did not end the walk.
    EXPECT_EQ(entries(root), QStringList{QStringLiteral("a")});
    EXPECT_EQ(entries(root + QStringLiteral("/a")), QStringList{QStringLiteral("keep")});
    EXPECT_EQ(entries(keep), QStringList{QStringLiteral("locked.txt")});
    EXPECT_EQ(readBytes(outside + QStringLiteral("/precious.txt")), QByteArray("4"));

    EXPECT_TRUE(rmdirRecursive(MString(root), true));
    EXPECT_FALSE(QFile::exists(root));
    // A root that does not exist is reported as false, not as already done.
    EXPECT_FALSE(rmdirRecursive(MString(root), true));
    ASSERT_TRUE(QDir().mkdir(root));
    EXPECT_FALSE(rmdirRecursive(MString(root), false)); // the starting result carries through
}

TEST(FileUtils, MakeTmpDBPath)
{
    // A missing leading slash is added, so an empty path becomes "/". Paths that start with a
    // slash stay as they are, and a double slash is not reduced to one.
    struct Case { const char *given; const char *expected; } cases[] = {
        {"Volumes/x", "/Volumes/x"}, {"/home/u/Pictures", "/home/u/Pictures"}, {"//srv/share", "//srv/share"}, {"", "/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(makeTmpDBPath(MString(c.given)).qstring(), QLatin1String(c.expected)) << c.given;
}

TEST(FileUtils, LaunchProcessPassesArgumentsWithoutAShell)
{
    const QString touch = QStringLiteral("/usr/bin/touch");
    if (!QFileInfo(touch).isExecutable())
        GTEST_SKIP() << "no touch program";
    QTemporaryDir tmp;
    // Blanks, quotes and shell characters stay inside their argument.
    const QString odd = QStringLiteral("a b \"c\" $(false); d");
    // The name is relative and the last argument is the folder the program runs in, so touch makes
    // the file inside tmp. A shell would have split the name at its blanks, and the file waited
    // for would never appear.
    EXPECT_TRUE(marlet::launchProcess(MString(touch), {odd}, MString(tmp.path())));
    EXPECT_TRUE(waitForFile(tmp.filePath(odd)));

    const QString desktop = tmp.filePath(QStringLiteral("toucher.desktop"));
    // The quoted %F has to stay literal and the bare one becomes both paths, so a single start
    // makes three files. The Exec line of the second group must not be used in place of the first.
    writeBytes(desktop, "[Desktop Entry]\nType=Application\nName=Toucher\n"
                        "Exec=\"/usr/bin/touch\" \"quoted %F stays\" %F\n"
                        "[Desktop Action other]\nExec=false\n");
    const QString one = tmp.filePath(QStringLiteral("one file"));
    const QString two = tmp.filePath(QStringLiteral("two"));
    EXPECT_TRUE(marlet::launchProcess(MString(desktop), {one, two}, MString(tmp.path())));
    EXPECT_TRUE(waitForFile(one));
    EXPECT_TRUE(waitForFile(two));
    EXPECT_TRUE(waitForFile(tmp.filePath(QStringLiteral("quoted %F stays"))));

    // An entry that takes a single file is started once for each file.
    const QString single = tmp.filePath(QStringLiteral("single.desktop"));
    // The files from the start before have to go first, or the waits below would succeed without
    // the new entry having run.
    QFile::remove(one);
    QFile::remove(two);
    writeBytes(single, "[Desktop Entry]\nExec=touch %f\n");
    EXPECT_TRUE(marlet::launchProcess(MString(single), {one, two}, MString(tmp.path())));
    EXPECT_TRUE(waitForFile(one));
    EXPECT_TRUE(waitForFile(two));

    // A folder, a program that does not exist and an empty path must each be reported as false by
    // the call itself.
    EXPECT_FALSE(marlet::launchProcess(MString(tmp.path()), {}, MString(tmp.path())));
    EXPECT_FALSE(marlet::launchProcess(MString(tmp.filePath(QStringLiteral("no-such-program"))), {}, MString(tmp.path())));
    EXPECT_FALSE(marlet::launchProcess(MString(), {}, MString(tmp.path())));
}

// Each start of a program that records its arguments, as "[a][b]...", once the start is over;
// waits until that many starts have recorded (and a little longer, for any further one).
QStringList recordedStarts(const QString &folder, int expected)
{
    QElapsedTimer timer;
    timer.start();
    // The script writes the .done file after its last argument, so counting these avoids reading a
    // record that is half written.
    const auto done = [&folder] { return QDir(folder).entryList({QStringLiteral("*.done")}, QDir::Files, QDir::Name); };
    while (done().size() < expected && timer.elapsed() < 20000)
        QThread::msleep(10);
    // Gives one start too many the time to show up; returning as soon as the expected number is
    // reached would hide it.
    QThread::msleep(300);
    QStringList starts;
    for (const QString &file : QDir(folder).entryList({QStringLiteral("start.*")}, QDir::Files))
        if (!file.endsWith(QLatin1String(".done")))
            starts << QString::fromUtf8(lumoratest::readBytes(folder + u'/' + file));
    // The record names are random and the starts may finish in any order, so the texts are sorted
    // to make the comparison stable.
    starts.sort();
    return starts;
}

// Arguments stay arguments: an entry that takes one file a start is started once for each file
// (never for an argument), with the arguments and the file's own before it.
TEST(FileUtils, LaunchProcessKeepsArgumentsApartFromFiles)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString recorder = tmp.filePath(QStringLiteral("record.sh"));
    // Each start gets its own file from mktemp in the log folder beside the script, so starts that
    // run side by side do not mix. The brackets show where an argument begins and ends: a split
    // "two words" would read [/p/two][words].
    writeBytes(recorder, "#!/bin/sh\n"
                         "f=$(mktemp \"$(dirname \"$0\")/log/start.XXXXXX\") || exit 1\n"
                         "for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$f\"; done\n"
                         ": > \"$f.done\"\n");
    ASSERT_TRUE(QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString log = tmp.filePath(QStringLiteral("log"));
    // Each file carries arguments of its own, here -o, which must stay directly before that file
    // wherever it ends up in the command.
    const QList<marlet::LaunchFile> files{{{QStringLiteral("-o")}, QStringLiteral("/p/one")},
                                          {{QStringLiteral("-o")}, QStringLiteral("/p/two words")}};
    const QString all = QStringLiteral("[-n][-o][/p/one][-o][/p/two words]");
    // An entry with %f or %u is started once for each file, and %F or %U takes them all in one
    // start. The arguments go in just before the word that holds the code: --file=%f --new gives
    // [-n][-o][--file=/p/one][--new]. Without a code they go at the end, and %f without files
    // still gives one start, with -n alone.
    const struct {
        const char *exec; // empty: the recorder started by its path
        bool withFiles;
        QStringList starts;
    } cases[] = {
        {"", true, {all}},
        {"%f", true, {"[-n][-o][/p/one]", "[-n][-o][/p/two words]"}},
        {"%u", true, {"[-n][-o][/p/one]", "[-n][-o][/p/two words]"}},
        {"--file=%f --new", true, {"[-n][-o][--file=/p/one][--new]", "[-n][-o][--file=/p/two words][--new]"}},
        {"%F", true, {all}},
        {"--first %U --last", true, {"[--first][-n][-o][/p/one][-o][/p/two words][--last]"}},
        {"--first", true, {"[--first]" + all}},
        {"%f", false, {"[-n]"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exec);
        // The log is emptied for each case, because records of the case before would be counted as
        // starts of this one.
        ASSERT_TRUE(QDir(log).removeRecursively() || !QFileInfo::exists(log));
        ASSERT_TRUE(QDir().mkpath(log));
        QString program = recorder;
        if (*c.exec) {
            program = tmp.filePath(QStringLiteral("recorder.desktop"));
            writeBytes(program, "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + QFile::encodeName(recorder) + ' '
                                    + QByteArray(c.exec) + '\n');
        }
        EXPECT_TRUE(marlet::launchProcess(MString(program), {QStringLiteral("-n")}, c.withFiles ? files : QList<marlet::LaunchFile>(),
                                          MString(tmp.path())));
        EXPECT_EQ(recordedStarts(log, int(c.starts.size())), c.starts);
    }
}

TEST(FileUtils, PrinterQueries)
{
    // Neither an empty name nor an unknown one may be reported as a printer, so the test needs no
    // printer to be set up.
    EXPECT_FALSE(marlet::printerExists(MString()));
    EXPECT_FALSE(marlet::printerExists(MString("no printer has this name 7f3a")));
}
