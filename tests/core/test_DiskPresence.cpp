// A disk pulled while the program runs (lazily unmounted, its mount point left empty on the disk
// beneath): nothing the program writes is made where it was, the writers fail with a reason that
// names the folder, and paths on other disks are written as before.

#include "DiskPresence.h"

#include "CheckedSave.h"
#include "FullDisk.h"
#include "MessageHandler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <functional>

#include <sys/mount.h>

namespace {

class DiskPresenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        diskpresence::forgetAll();
        resetMessageLogForTesting();
    }
    void TearDown() override
    {
        uninstallMessageHandler();
        qInstallMessageHandler(nullptr);
        resetMessageLogForTesting();
        diskpresence::forgetAll();
    }
    // What is in the folder, hidden files included.
    static QStringList entries(const QString &folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

// Each writer makes its file on the disk while it is there; once the disk is pulled none of them
// makes anything at the empty mount point, and those that answer say that the disk is gone. The
// log holds its lines back. A folder on another disk takes files as before.
TEST_F(DiskPresenceTest, NothingIsWrittenWhereAPulledDiskWas)
{
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    lumoratest::FullDisk disk(mountPoint.path(), 1024);
    LUMORA_REQUIRE_FULL_DISK(disk);
    const QString at = mountPoint.path();
    QTemporaryDir elsewhere;
    diskpresence::remember(at);
    diskpresence::remember(elsewhere.path());
    qInstallMessageHandler(quiet);
    installMessageHandler();
    setLogFolder(at);
    setDebugOutputLevel(2);

    const struct
    {
        const char *name;
        const char *file;
        // Writes the file; false with the reason when it did not.
        std::function<bool(const QString &path, QString &error)> write;
    } writers[] = {
            {"whole file", "sequences.txt",
             [](const QString &path, QString &error) { return checkedsave::writeWhole(path, "seq|||4\n", error); }},
            {"streamed save", "settings.ini",
             [](const QString &path, QString &error) {
                 QSaveFile file(path);
                 if (!file.open(QIODevice::WriteOnly)) {
                     error = file.errorString();
                     return false;
                 }
                 file.write("[General]\n");
                 return checkedsave::commit(file, error);
             }},
            {"log", "LumoraPro.log",
             [](const QString &, QString &) {
                 qDebug("a line for the log");
                 return true;
             }},
    };
    for (const auto &w : writers) {
        SCOPED_TRACE(w.name);
        QString error;
        EXPECT_TRUE(w.write(QDir(at).filePath(QLatin1String(w.file)), error)) << error.toStdString();
        EXPECT_TRUE(QFile::exists(QDir(at).filePath(QLatin1String(w.file))));
    }
    EXPECT_TRUE(diskpresence::mayWrite(QDir(at).filePath(QStringLiteral("sub/file"))));

    ASSERT_EQ(::umount2(QFile::encodeName(at).constData(), MNT_DETACH), 0);
    ASSERT_TRUE(entries(at).isEmpty()) << "the mount point is left empty";
    const QString gone = QStringLiteral("the disk that was at %1 is no longer there").arg(QDir::toNativeSeparators(at));
    QString reason;
    EXPECT_FALSE(diskpresence::mayWrite(QDir(at).filePath(QStringLiteral("sub/file")), &reason));
    EXPECT_EQ(reason, gone);
    for (const auto &w : writers) {
        SCOPED_TRACE(w.name);
        QString error;
        const bool written = w.write(QDir(at).filePath(QLatin1String(w.file)), error);
        if (QByteArray(w.name) != "log") {
            EXPECT_FALSE(written);
            EXPECT_EQ(error, gone);
        }
        EXPECT_EQ(entries(at), QStringList()) << "nothing made where the disk was";
    }
    EXPECT_EQ(heldBackMessageLines().size(), 1);
    EXPECT_TRUE(heldBackMessageLines().value(0).endsWith(QStringLiteral("a line for the log")));

    // Another disk is written as ever.
    QString error;
    EXPECT_TRUE(checkedsave::writeWhole(elsewhere.filePath(QStringLiteral("kept.txt")), "kept", error)) << error.toStdString();
    EXPECT_TRUE(diskpresence::mayWrite(elsewhere.filePath(QStringLiteral("kept.txt"))));
}
