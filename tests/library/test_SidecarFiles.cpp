// Whether a JPEG has a camera raw file of its name beside it, which decides the name of its
// standard sidecar: the same answers for a folder just changed (asked name by name) and for one
// left alone (read from a listing of the folder), and a listing that follows the folder's changes.

#include "SidecarFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class RawNamesakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path() + QStringLiteral("/photos");
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }
    QString pathOf(const QString &name) const { return m_folder + u'/' + name; }
    void touchFile(const QString &name)
    {
        QFile file(pathOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("x", 1), 1);
        file.close();
        ASSERT_EQ(file.error(), QFileDevice::NoError);
    }
    // The folder's modification time set the given seconds back, as a folder nobody changed for
    // a while has it.
    void ageFolder(int seconds)
    {
        timespec times[2];
        times[0].tv_sec = std::time(nullptr) - seconds;
        times[0].tv_nsec = 0;
        times[1] = times[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(m_folder).constData(), times, 0), 0);
    }

    QTemporaryDir m_dir;
    QString m_folder;
};

// Each JPEG with what lies beside it; the raw spellings are the CR2 reader's, the JPEG's base name
// is its name up to the last dot.
TEST_F(RawNamesakeTest, AFolderJustChangedAndOneLeftAloneAnswerAlike)
{
    for (const char *name : {"A.JPG", "B.JPG", "B.CR2", "C.JPG", "C.cr2", "D.JPG", "E.JPG", "F.JPG", "G.JPG", "G.Cr2",
                             "H.tar.JPG", "H.tar.CR2", "I.JPG", "I.tar.CR2", "J.jpg", "J.CR2"})
        touchFile(QString::fromLatin1(name));
    ASSERT_TRUE(QDir(m_folder).mkdir(QStringLiteral("D.CR2")));
    ASSERT_TRUE(QFile::link(pathOf(QStringLiteral("B.CR2")), pathOf(QStringLiteral("E.CR2"))));
    ASSERT_TRUE(QFile::link(pathOf(QStringLiteral("gone.CR2")), pathOf(QStringLiteral("F.CR2"))));
    const struct
    {
        const char *jpeg;
        bool namesake;
    } cases[] = {
        {"A.JPG", false},     // alone
        {"B.JPG", true},      // the camera's capitals
        {"C.JPG", true},      // a copy's small letters
        {"D.JPG", false},     // a folder of the raw's name is no raw
        {"E.JPG", true},      // a link to a raw file
        {"F.JPG", false},     // a link to nothing
        {"G.JPG", false},     // neither spelling
        {"H.tar.JPG", true},  // the name up to the last dot
        {"I.JPG", false},     // a raw of a longer name
        {"J.jpg", true},      // a JPEG in small letters beside its raw
        {"B.CR2", false},     // the raw itself is not its own namesake
    };
    for (const bool settled : {false, true}) {
        if (settled)
            ageFolder(60);
        for (const auto &c : cases) {
            EXPECT_EQ(sidecars::hasRawNamesake(pathOf(QString::fromLatin1(c.jpeg))), c.namesake)
                << c.jpeg << (settled ? " in a folder left alone" : " in a folder just changed");
        }
    }
}

// A listing is let go of when the folder's time moves: a raw added, then taken away, each change
// followed by the folder left alone again, is seen each time.
TEST_F(RawNamesakeTest, TheListingFollowsTheFolder)
{
    touchFile(QStringLiteral("A.JPG"));
    ageFolder(60);
    const QString jpeg = pathOf(QStringLiteral("A.JPG"));
    EXPECT_FALSE(sidecars::hasRawNamesake(jpeg));
    touchFile(QStringLiteral("A.NEF"));
    EXPECT_TRUE(sidecars::hasRawNamesake(jpeg)) << "just added";
    ageFolder(50);
    EXPECT_TRUE(sidecars::hasRawNamesake(jpeg)) << "added, the folder left alone since";
    ASSERT_TRUE(QFile::remove(pathOf(QStringLiteral("A.NEF"))));
    ageFolder(40);
    EXPECT_FALSE(sidecars::hasRawNamesake(jpeg)) << "taken away, the folder left alone since";
    EXPECT_EQ(sidecars::standardSidecarPath(jpeg), pathOf(QStringLiteral("A.xmp")));
    touchFile(QStringLiteral("A.NEF"));
    ageFolder(30);
    EXPECT_EQ(sidecars::standardSidecarPath(jpeg), pathOf(QStringLiteral("A.JPG.xmp")));
}

} // namespace
