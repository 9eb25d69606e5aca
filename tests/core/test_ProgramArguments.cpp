/*
 * Builds ProgramArguments from argument lists and checks the two flags, the accepted files and the
 * mark for unsupported ones. The fixture fills a temporary folder with files and folders whose
 * names differ in extension and case, and holds a FakeReaderFactory for .CR2 during each test. An
 * argument that is no flag ends in one of three ways: it is listed, it is dropped silently because
 * a supported file is missing, or it is dropped and sets unsupportedFile().
 */
#include "FakeReaderFactory.h"
#include "ProgramArguments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using ::testing::ElementsAre;
using lumoratest::FakeReaderFactory;

namespace {

class ProgramArgumentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *name : {"IMG_1.CR2", "img_2.cr2", "queue.WORK", "old.work", "tool.LMZPLUG", "notes.txt",
                                 "IMG_1.CR2.xmp"})
            touch(QString::fromLatin1(name));
        // Folders named like an image and a work file show that the extension alone does not get a
        // path accepted.
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.CR2")));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("plain")));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("dir.work")));
    }

    void touch(const QString &name)
    {
        QFile file(dir.filePath(name));
        // A failure here returns from touch only, but gtest still skips the test body once SetUp
        // is done.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    FakeReaderFactory cr2{QStringLiteral(".CR2"), QString(), QStringLiteral("Canon")};
    QTemporaryDir dir;
};

} // namespace

TEST_F(ProgramArgumentsTest, FlagsAreExactTextAndRemovedEverywhere)
{
    const QString image = path("IMG_1.CR2");
    // The empty list checks that the program path is not skipped blindly when there is none.
    struct Case {
        QStringList arguments;
        bool nuke, restart, unsupported;
        QStringList files;
    } cases[] = {
        {{"prog", "-nuke", "-nuke", image}, true, false, false, {image}},
        {{"prog", "-restart", image, "-nuke", "-restart"}, true, true, false, {image}},
        // Capitals are no flag: a file name without a supported extension.
        {{"prog", "-NUKE", "-Restart"}, false, false, true, {}},
        // The program path is never an argument, even when it names an image.
        {{image}, false, false, false, {}},
        {{}, false, false, false, {}},
    };
    for (const Case &c : cases) {
        const ProgramArguments arguments(c.arguments);
        const QString label = c.arguments.join(QLatin1Char(' '));
        EXPECT_EQ(arguments.isNuke(), c.nuke) << qPrintable(label);
        EXPECT_EQ(arguments.isRestart(), c.restart) << qPrintable(label);
        EXPECT_EQ(arguments.unsupportedFile(), c.unsupported) << qPrintable(label);
        EXPECT_EQ(arguments.filenamesList(), c.files) << qPrintable(label);
    }
}

TEST_F(ProgramArgumentsTest, FilesAreAcceptedOrRejected)
{
    // Both columns false is the case of a supported name with no file behind it: not listed, yet
    // not reported as unsupported.
    struct Case {
        const char *name;
        bool accepted;
        bool unsupported;
    } cases[] = {
        {"IMG_1.CR2", true, false},
        {"img_2.cr2", true, false},
        {"queue.WORK", true, false},
        {"old.work", true, false},
        {"tool.LMZPLUG", true, false},
        {"missing.CR2", false, false}, // a supported image that is not there
        {"missing.work", false, false},
        {"folder.CR2", false, true},   // folders are never images, even when they exist
        {"plain", false, true},
        {"dir.work", false, true},     // nor work files
        {"notes.txt", false, true},
        {"IMG_1.CR2.xmp", false, true}, // a sidecar is not an image
    };
    for (const Case &c : cases) {
        const ProgramArguments arguments(QStringList{QStringLiteral("prog"), path(c.name)});
        EXPECT_EQ(arguments.filenamesList(), c.accepted ? QStringList{path(c.name)} : QStringList()) << c.name;
        EXPECT_EQ(arguments.unsupportedFile(), c.unsupported) << c.name;
    }

    // Order and duplicates are kept; one unsupported file sets the flag for the whole line.
    const ProgramArguments mixed(QStringList{QStringLiteral("prog"), path("old.work"), path("notes.txt"),
                                             path("IMG_1.CR2"), path("missing.CR2"), path("old.work")});
    // Of five paths three stay: notes.txt sets the flag, missing.CR2 vanishes, and old.work is
    // listed twice.
    EXPECT_THAT(mixed.filenamesList(), ElementsAre(path("old.work"), path("IMG_1.CR2"), path("old.work")));
    EXPECT_TRUE(mixed.unsupportedFile());
}

TEST_F(ProgramArgumentsTest, RelativePathsBecomeAbsolute)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Read back and not taken from dir.path(), as the two can differ when the temporary path
    // contains a symbolic link.
    const QString here = QDir::currentPath();
    const ProgramArguments arguments(QStringList{QStringLiteral("prog"), QStringLiteral("IMG_1.CR2"),
                                                 QStringLiteral("./plain/../img_2.cr2"), QStringLiteral("nowhere.CR2")});
    // The current folder belongs to the whole process, so it is restored before any check. The
    // paths were resolved during construction, so the list read afterwards still names the
    // temporary folder.
    QDir::setCurrent(previous);
    EXPECT_THAT(arguments.filenamesList(),
                ElementsAre(here + QStringLiteral("/IMG_1.CR2"), here + QStringLiteral("/img_2.cr2")));
    // nowhere.CR2 has a supported extension, so its absence does not set the flag.
    EXPECT_FALSE(arguments.unsupportedFile());
}
