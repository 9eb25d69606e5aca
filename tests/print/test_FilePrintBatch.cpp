// The built-in "Print" queue: made from "Print.queue" in the user home, named "Print" and
// without hot key whatever the file says, saved back there rather than to the layouts folder,
// and never on the heap. Made in a process of its own, since the queue is made once a process.

#include "PrintTestSupport.h"

#include "ChildProcess.h"
#include "FilePrintBatch.h"
#include "SpawnedTool.h"

#include <QFile>

namespace {

using namespace printtest;

LUMORA_TEST_CHILD(builtInPrintQueue)
{
    lumoratest::ScopedGlobals scoped(arguments.value(0) + QStringLiteral("/settings.ini"));
    scoped->setFolders(MString(arguments.value(0)), MString(lumoratest::defaultSystemHome()));
    FilePrintBatch *queue = FilePrintBatch::instance();
    if (queue != FilePrintBatch::instance())
        return 2;
    queue->setdpi(queue->dpi() + 1);
    const bool saved = queue->saveQueue();
    QTextStream(stdout) << queue->name() << '|' << queue->names().join(u',') << '|' << queue->m_hotkey.toString() << '|'
                        << queue->dpi() << '|' << (queue->isOnHeap() ? "heap" : "static") << '|'
                        << (saved ? "saved" : "not saved") << Qt::endl;
    return 0;
}

TEST(FilePrintBatch, ReadsItsOwnFileButKeepsItsNameAndNoKey)
{
    PrintHome home;
    const QString user = home.path(QStringLiteral("builtin"));
    lumoratest::writeBytes(user + QStringLiteral("/Print.queue"),
                           "[queue]\nname-en=Something else\nhotkey=Ctrl+Shift+P\ndpi=240\n");
    lumoratest::SpawnedChild child;
    ASSERT_TRUE(child.start("builtInPrintQueue", {user}));
    ASSERT_TRUE(child.waitForEnd(120000));
    ASSERT_EQ(child.exitCode(), 0) << child.error().toStdString();
    EXPECT_EQ(QString::fromUtf8(child.takeOutput()).trimmed(),
              QStringLiteral("Print|Print,Print,Print,Print,Print,Print||241|static|saved"));
    // Saved where it was read from, not into the layouts folder.
    EXPECT_TRUE(lumoratest::readBytes(user + QStringLiteral("/Print.queue")).contains("dpi=241"));
    EXPECT_FALSE(QFile::exists(user + QStringLiteral("/layouts")));

    // A first run has no file: a new queue's settings.
    const QString fresh = home.path(QStringLiteral("fresh"));
    QDir().mkpath(fresh);
    lumoratest::SpawnedChild first;
    ASSERT_TRUE(first.start("builtInPrintQueue", {fresh}));
    ASSERT_TRUE(first.waitForEnd(120000));
    ASSERT_EQ(first.exitCode(), 0) << first.error().toStdString();
    EXPECT_EQ(QString::fromUtf8(first.takeOutput()).trimmed(),
              QStringLiteral("Print|Print,Print,Print,Print,Print,Print||301|static|saved"));
}

} // namespace
