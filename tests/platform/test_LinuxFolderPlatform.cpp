/*
 * Tests folder listing, path checks and display details against the real file system. The first
 * test fills a temporary folder with one entry of each sort, including links, a fifo and a name
 * that is not valid UTF-8, then compares the kinds the listing reports. The second asks for names,
 * flags, icons and volumes by path alone, partly for paths that need not exist.
 */
#include "LinuxFolderPlatform.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(LinuxFolderPlatform, ListingClassifiesEveryEntryButDotAndDotDot)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray root = QFile::encodeName(tmp.path());
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("folder")));
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral(".hidden")));
    lumoratest::writeBytes(tmp.filePath(QStringLiteral("file")), "x");
    // Link targets are relative, so they resolve inside the temporary folder. "missing" is never
    // created, which makes the third link dangle.
    ASSERT_EQ(::symlink("folder", (root + "/to-folder").constData()), 0);
    ASSERT_EQ(::symlink("file", (root + "/to-file").constData()), 0);
    ASSERT_EQ(::symlink("missing", (root + "/dangling").constData()), 0);
    ASSERT_EQ(::mkfifo((root + "/fifo").constData(), 0600), 0);
    // The byte 0xE9 alone is not valid UTF-8, so with a UTF-8 file name encoding this name cannot
    // make the trip through QString and back.
    ASSERT_EQ(::mkdir((root + "/caf\xe9").constData(), 0755), 0);

    LinuxFolderPlatform platform;
    const std::optional<QList<FolderEntry>> entries = platform.list(tmp.path());
    ASSERT_TRUE(entries.has_value());
    // Comparing whole maps makes the listing's order irrelevant, while an unexpected name such as
    // "." still fails the test.
    QMap<QString, FolderEntry::Kind> kinds;
    for (const FolderEntry &entry : *entries)
        kinds.insert(entry.name, entry.kind);
    using Kind = FolderEntry::Kind;
    // A link to a folder has a kind of its own; a link to a file and a dangling link share Link.
    const QMap<QString, Kind> expected = {
        {QStringLiteral("folder"), Kind::Folder},    {QStringLiteral(".hidden"), Kind::Folder},
        {QStringLiteral("file"), Kind::File},        {QStringLiteral("to-folder"), Kind::LinkToFolder},
        {QStringLiteral("to-file"), Kind::Link},     {QStringLiteral("dangling"), Kind::Link},
        {QStringLiteral("fifo"), Kind::Special},     {QFile::decodeName("caf\xe9"), Kind::Folder},
    };
    EXPECT_EQ(kinds, expected);

    // A name that does not survive decoding names no readable folder; nothing is listed for it.
    EXPECT_TRUE(platform.isReadableFolder(tmp.filePath(QStringLiteral("to-folder"))));
    EXPECT_FALSE(platform.isReadableFolder(tmp.filePath(QStringLiteral("file"))));
    EXPECT_FALSE(platform.isReadableFolder(tmp.path() + u'/' + QFile::decodeName("caf\xe9")));
    // An unreadable folder gives an empty optional, which callers can tell from an empty list.
    EXPECT_FALSE(platform.list(tmp.path() + u'/' + QFile::decodeName("caf\xe9")).has_value());
    // The entry itself counts, not what it points to: a dangling link exists although its target
    // does not.
    EXPECT_TRUE(platform.exists(tmp.filePath(QStringLiteral("dangling"))));
    EXPECT_FALSE(platform.exists(tmp.filePath(QStringLiteral("missing"))));
    // Qt cannot name it, so the temporary folder's removal would leave it behind.
    EXPECT_EQ(::rmdir((root + "/caf\xe9").constData()), 0);
}

TEST(LinuxFolderPlatform, NamesFlagsAndIcons)
{
    LinuxFolderPlatform platform;
    // The root has no last path component to show, so its whole path serves as the name.
    EXPECT_EQ(platform.displayName(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(platform.displayName(QStringLiteral("/media/ann/SD CARD")), QStringLiteral("SD CARD"));
    // A leading dot makes a folder invisible; a dot further inside the name, as in "b.c", does
    // not.
    EXPECT_TRUE(platform.flags(QStringLiteral("/a/.snapshots")).invisible);
    EXPECT_FALSE(platform.flags(QStringLiteral("/a/b.c")).invisible);
    // The .app suffix carries no bundle meaning on this platform.
    EXPECT_FALSE(platform.flags(QStringLiteral("/a/Photos.app")).bundle);
    EXPECT_EQ(platform.iconName(platform.homeFolder()), QStringLiteral("user-home"));
    // A path that does not exist still gets the plain folder icon rather than an empty name.
    EXPECT_EQ(platform.iconName(QStringLiteral("/no/such/folder")), QStringLiteral("folder"));
    EXPECT_TRUE(platform.volumes().contains(QStringLiteral("/")));
    EXPECT_EQ(platform.iconName(QStringLiteral("/")), QStringLiteral("drive-harddisk"));
}

} // namespace
