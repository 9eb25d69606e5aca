/*
 * Installs shipped default files into a user folder under temporary paths and checks which copies
 * a later start replaces, restores or leaves alone. The fixture writes the shipped files, points
 * `globals` at them and calls createDefaultFiles(), which copies them and records a digest for
 * each in the settings. Those digests carry the state from one start to the next, through an INI
 * file that newGlobals() writes out and reads again. Separate tests cover the digest text, the
 * folder settings, and the plain folder copy and removal in marlet.
 */
#include "DefaultFiles.h"
#include "FileUtils.h"
#include "Globals.h"
#include "Hash.h"
#include "FullDisk.h"
#include "LockedFolder.h"
#include "MessageCapture.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using lumoratest::readBytes;
using lumoratest::writeBytes;

// A missing file gives the same text as an empty one, so equal digests alone do not prove that a
// file exists.
QString digest(const QString &path)
{
    MString text;
    Hash(MString(path), text);
    return text;
}

} // namespace

// The exact text matters because digests are kept in the settings between starts: in another form
// they would no longer match those already stored.
TEST(Hash, DigestText)
{
    QTemporaryDir tmp;
    const QString empty = tmp.filePath(QStringLiteral("empty"));
    const QString abc = tmp.filePath(QStringLiteral("abc"));
    writeBytes(empty, QByteArray());
    writeBytes(abc, "abc");
    EXPECT_EQ(digest(empty), QStringLiteral("6kt4c6p4f05i4794094o7c7o223u"));
    EXPECT_EQ(digest(tmp.filePath(QStringLiteral("missing"))), QStringLiteral("6kt4c6p4f05i4794094o7c7o223u"));
    // MD5 90 01 50 98 3c d2 4f b0 d6 96 3f 7d 28 e1 7f 72
    EXPECT_EQ(digest(abc), QStringLiteral("4g12g4o1s6i2f5g6m4m1v3t18713v3i"));
}

TEST(Globals, FoldersAndSettings)
{
    QTemporaryDir tmp;
    const QString ini = tmp.filePath(QStringLiteral("settings.ini"));
    {
        // The settings file does not exist yet, so the getters return the built-in folders. The
        // block ends this object's life, and with it the settings are written out before the next
        // object opens the same file.
        Globals g(std::make_unique<QSettings>(ini, QSettings::IniFormat));
        EXPECT_TRUE(g.getUserHome().qstring().endsWith(QStringLiteral("/Lumora Pro")));
        EXPECT_EQ(g.getDBHome().qstring(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Lumora Pro Catalog"));
        EXPECT_EQ(g.getSystemHome().qstring(), lumoratest::defaultSystemHome());
        g.setUserHome(MString("/data/user"));
        g.setDBHome(MString("/data/catalog"));
        // Only the settings change; the folder set-up sets the fields.
        EXPECT_NE(g.getUserHome().qstring(), QStringLiteral("/data/user"));
        g.setFolders(MString("/u"), MString("/s"));
        EXPECT_EQ(g.getUserHome().qstring(), QStringLiteral("/u"));
        EXPECT_EQ(g.getSystemHome().qstring(), QStringLiteral("/s"));
    }
    // The new object takes its folders from the file. It gets /data/user and not /u, which shows
    // that setFolders() leaves the settings alone.
    Globals again(std::make_unique<QSettings>(ini, QSettings::IniFormat));
    EXPECT_EQ(again.getUserHome().qstring(), QStringLiteral("/data/user"));
    EXPECT_EQ(again.getDBHome().qstring(), QStringLiteral("/data/catalog"));
    EXPECT_EQ(again.appSettings()->value(QStringLiteral("Preferences/General/UserFolder")).toString(), QStringLiteral("/data/user"));
}

// Every test gets its own folder with the first version of the shipped files, empty settings and
// no user folder yet.
class DefaultFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_system = m_tmp.filePath(QStringLiteral("system"));
        m_defaults = m_system + QStringLiteral("/defaults");
        // Neither home nor home/user exists, so the first install has to create both levels.
        m_user = m_tmp.filePath(QStringLiteral("home/user"));
        ship(QStringLiteral("keywords.xml"), "<keywords v1/>");
        ship(QStringLiteral("rename.txt"), "templates v1");
        ship(QStringLiteral("myrename.txt"), "my templates v1");
        ship(QStringLiteral("notes.txt"), "notes v1");
        ship(QStringLiteral("queues/Print.queue"), "[General]\nq=1\n");
        // The folder holds nothing but a hidden file, which shows whether folders are created even
        // when no file in them is installed.
        ship(QStringLiteral("queues/empty/.keep"), "hidden");
        ship(QStringLiteral(".hidden.txt"), "hidden");
        // Must come before newGlobals(), which overwrites `globals`.
        m_previous = globals;
        newGlobals();
    }
    void TearDown() override
    {
        // The fixture's object is deleted only after this, together with the fixture, so `globals`
        // never points at a deleted object.
        globals = m_previous;
    }
    // A fresh start: the settings are read again from their file.
    void newGlobals()
    {
        // The old object has to go before the new one is made. With a plain assignment to
        // m_globals, the new object would read the file before the old one had written its digests
        // there.
        globals = nullptr;
        m_globals.reset(); // writes the settings out
        m_globals = std::make_unique<Globals>(std::make_unique<QSettings>(m_tmp.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
        // setFolders() is not stored in the settings, so each new object needs the call again.
        m_globals->setFolders(MString(m_user), MString(m_system));
        globals = m_globals.get();
    }
    // A second call with other bytes stands for a newer version of the program shipping a changed
    // file.
    void ship(const QString &relative, const QByteArray &bytes) { writeBytes(m_defaults + u'/' + relative, bytes); }
    QString user(const QString &relative) const { return m_user + u'/' + relative; }
    // QSettings ignores the leading slash, so this is the same key as "DefaultFiles/notes.txt"
    // below. A file without an entry gives an empty string.
    QString stored(const QString &relative) const
    {
        return globals->appSettings()->value(QStringLiteral("/DefaultFiles/") + relative).toString();
    }

    // Declared first and so destroyed last: the settings are written out while their folder still
    // exists.
    QTemporaryDir m_tmp;
    QString m_system, m_defaults, m_user;
    std::unique_ptr<Globals> m_globals;
    Globals *m_previous = nullptr;
};

TEST_F(DefaultFiles, FirstRunInstallsEverythingWithDigests)
{
    createDefaultFiles();
    for (const char *file : {"keywords.xml", "rename.txt", "myrename.txt", "notes.txt", "queues/Print.queue"}) {
        const QString relative = QLatin1String(file);
        EXPECT_EQ(readBytes(user(relative)), readBytes(m_defaults + u'/' + relative)) << file;
        // The digest stored is that of the shipped file, which is what later starts need to
        // recognise a new version.
        EXPECT_EQ(stored(relative), digest(m_defaults + u'/' + relative)) << file;
    }
    EXPECT_TRUE(QFileInfo(user(QStringLiteral("queues/empty"))).isDir());
    EXPECT_FALSE(QFile::exists(user(QStringLiteral("queues/empty/.keep"))));
    EXPECT_FALSE(QFile::exists(user(QStringLiteral(".hidden.txt"))));
    // Installing files adds no other group to the settings.
    EXPECT_EQ(globals->appSettings()->childGroups(), QStringList{QStringLiteral("DefaultFiles")});
}

TEST_F(DefaultFiles, LaterStartsKeepEditsUpdateUntouchedRestoreNamedAndInstallNew)
{
    createDefaultFiles();
    // Kept for the end: an edited copy is not replaced by version 2, and its digest must then stay
    // that of version 1.
    const QString keywordsV1 = stored(QStringLiteral("keywords.xml"));
    writeBytes(user(QStringLiteral("keywords.xml")), "<keywords edited by the user/>");
    ship(QStringLiteral("keywords.xml"), "<keywords v2/>");
    ship(QStringLiteral("notes.txt"), "notes v2");
    // These three are among the files brought back when the user deletes them, though their
    // shipped versions have not changed.
    QFile::remove(user(QStringLiteral("rename.txt")));
    QFile::remove(user(QStringLiteral("myrename.txt")));
    QFile::remove(user(QStringLiteral("queues/Print.queue")));
    // Installed by the next call and then deleted by the user. Its digest remains, which tells a
    // deleted file from a new one, so the last start does not bring it back.
    ship(QStringLiteral("deleted.txt"), "not a restored name");
    createDefaultFiles();
    EXPECT_EQ(readBytes(user(QStringLiteral("rename.txt"))), QByteArray("templates v1"));
    QFile::remove(user(QStringLiteral("deleted.txt")));
    ship(QStringLiteral("new.txt"), "new in this version");
    // No digest is stored for new.txt, so it counts as new and the shipped file replaces the
    // user's.
    writeBytes(user(QStringLiteral("new.txt")), "the user's own file of that name");
    writeBytes(user(QStringLiteral("rename.txt")), "user rename edits");

    // The last start works from digests read back from the file, not from those still in memory.
    newGlobals();
    createDefaultFiles();
    EXPECT_EQ(readBytes(user(QStringLiteral("keywords.xml"))), QByteArray("<keywords edited by the user/>"));
    EXPECT_EQ(stored(QStringLiteral("keywords.xml")), keywordsV1);
    EXPECT_EQ(readBytes(user(QStringLiteral("notes.txt"))), QByteArray("notes v2"));
    EXPECT_EQ(stored(QStringLiteral("notes.txt")), digest(m_defaults + QStringLiteral("/notes.txt")));
    EXPECT_EQ(readBytes(user(QStringLiteral("myrename.txt"))), QByteArray("my templates v1"));
    EXPECT_EQ(readBytes(user(QStringLiteral("queues/Print.queue"))), QByteArray("[General]\nq=1\n"));
    EXPECT_FALSE(QFile::exists(user(QStringLiteral("deleted.txt"))));
    EXPECT_EQ(readBytes(user(QStringLiteral("new.txt"))), QByteArray("new in this version"));
    // Unchanged shipped file, edited user copy: left alone.
    EXPECT_EQ(readBytes(user(QStringLiteral("rename.txt"))), QByteArray("user rename edits"));
}

TEST_F(DefaultFiles, ResetReinstallsOverUserCopies)
{
    createDefaultFiles();
    writeBytes(user(QStringLiteral("keywords.xml")), "edited");
    writeBytes(user(QStringLiteral("queues/Print.queue")), "edited");
    // Removes the group with every digest in it. Without digests all shipped files count as new,
    // so even edited copies are replaced.
    globals->appSettings()->remove(QStringLiteral("DefaultFiles"));
    newGlobals();
    createDefaultFiles();
    EXPECT_EQ(readBytes(user(QStringLiteral("keywords.xml"))), QByteArray("<keywords v1/>"));
    EXPECT_EQ(readBytes(user(QStringLiteral("queues/Print.queue"))), QByteArray("[General]\nq=1\n"));
    EXPECT_EQ(stored(QStringLiteral("queues/Print.queue")), digest(m_defaults + QStringLiteral("/queues/Print.queue")));
}

TEST_F(DefaultFiles, DigestIsStoredOnlyForAWrittenFile)
{
    // A folder where the file belongs: the file cannot be written there.
    ASSERT_TRUE(QDir().mkpath(user(QStringLiteral("notes.txt"))));
    createDefaultFiles();
    EXPECT_TRUE(QFileInfo(user(QStringLiteral("notes.txt"))).isDir());
    // A digest stored here would make the next start take the file for one the user had deleted.
    // The other files are installed as usual.
    EXPECT_FALSE(globals->appSettings()->contains(QStringLiteral("DefaultFiles/notes.txt")));
    EXPECT_EQ(stored(QStringLiteral("keywords.xml")), digest(m_defaults + QStringLiteral("/keywords.xml")));
    QDir(user(QStringLiteral("notes.txt"))).removeRecursively();
    createDefaultFiles();
    EXPECT_EQ(readBytes(user(QStringLiteral("notes.txt"))), QByteArray("notes v1"));
}

// A full disk under the user home: a changed shipped file is not installed over the user's copy,
// which keeps its bytes; the failure is logged with the reason and no digest is stored, so the
// next start tries again.
TEST_F(DefaultFiles, AFullDiskKeepsTheUsersCopy)
{
    createDefaultFiles();
    lumoratest::FullDisk disk(m_user, 64);
    LUMORA_REQUIRE_FULL_DISK(disk);
    // Read before version 2 is shipped. The callback below reports success when the stored digest
    // differs from this one.
    const QString installed = stored(QStringLiteral("keywords.xml"));
    ship(QStringLiteral("keywords.xml"), "<keywords v2/>");
    lumoratest::expectRefusedWhenFull(disk, QStringLiteral("keywords.xml"), "<keywords v1/>",
                                      [&](const QString &, QString &error) {
                                          // Captures only while the callback runs, so each attempt
                                          // is judged by its own messages.
                                          lumoratest::MessageCapture messages;
                                          copyFiles(MString(m_defaults), MString(m_user), false);
                                          for (const QString &line : messages.lines()) {
                                              if (line.contains(QStringLiteral("was not installed")))
                                                  error = line;
                                          }
                                          EXPECT_TRUE(error.contains(QStringLiteral("space"))) << error.toStdString();
                                          return stored(QStringLiteral("keywords.xml")) != installed;
                                      });
    // The digest is still that of version 1, so version 2 counts as not yet installed and is
    // copied now.
    copyFiles(MString(m_defaults), MString(m_user), false);
    EXPECT_EQ(readBytes(user(QStringLiteral("keywords.xml"))), QByteArray("<keywords v2/>"));
}

TEST_F(DefaultFiles, MissingSourceOrUncreatableHomeInstallNothing)
{
    // The user home lies below "blocker", which the next line creates as a file, so the folder
    // cannot be made.
    m_globals->setFolders(MString(m_tmp.filePath(QStringLiteral("blocker/user"))), MString(m_system));
    writeBytes(m_tmp.filePath(QStringLiteral("blocker")), "a file where a folder should be");
    createDefaultFiles();
    EXPECT_TRUE(globals->appSettings()->allKeys().isEmpty());
    m_globals->setFolders(MString(m_user), MString(m_tmp.filePath(QStringLiteral("nosystem"))));
    createDefaultFiles();
    // With the source missing the user home is still created, but it stays empty.
    EXPECT_TRUE(QFileInfo(m_user).isDir());
    EXPECT_TRUE(QDir(m_user).isEmpty());
}

TEST(FolderCopy, CopiesOnlyWhatIsMissing)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("source"));
    const QString target = tmp.filePath(QStringLiteral("target"));
    writeBytes(source + QStringLiteral("/a.txt"), "new a");
    writeBytes(source + QStringLiteral("/b.txt"), "new b");
    writeBytes(source + QStringLiteral("/sub/inner.txt"), "inner");
    writeBytes(source + QStringLiteral("/fresh/deep/x.txt"), "x");
    writeBytes(target + QStringLiteral("/a.txt"), "old a");
    // A folder that already exists in the target is not entered, so sub/inner.txt stays uncopied,
    // while the missing folder fresh is copied with all its levels.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/sub")));
    // The link leads back to the source, so a copy that followed it would go round without end.
    ASSERT_TRUE(QFile::link(source, source + QStringLiteral("/fresh/loop")));

    marlet::copyFiles(MString(source), MString(target));
    EXPECT_EQ(readBytes(target + QStringLiteral("/a.txt")), QByteArray("old a"));
    EXPECT_EQ(readBytes(target + QStringLiteral("/b.txt")), QByteArray("new b"));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("/sub/inner.txt")));
    EXPECT_EQ(readBytes(target + QStringLiteral("/fresh/deep/x.txt")), QByteArray("x"));

    // The target folder itself has to exist: it is not created, and nothing is copied.
    marlet::copyFiles(MString(source), MString(tmp.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("missing"))));
}

TEST(FolderCopy, RmdirRemovesAllButTheUndeletable)
{
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("plugin"));
    const QString keep = root + QStringLiteral("/res/keep");
    writeBytes(keep + QStringLiteral("/locked.bin"), "1");
    writeBytes(root + QStringLiteral("/Info.lmpxml"), "2");
    writeBytes(root + QStringLiteral("/res/.hidden"), "3");
    {
        // The lock ends with the block, so the second rmdir() can finish the job.
        lumoratest::LockedFolder lock(keep);
        LUMORA_REQUIRE_LOCKED(lock);
        EXPECT_FALSE(marlet::rmdir(MString(root)));
    }
    // One failure does not stop the removal: everything outside the path to the locked file is
    // gone. Hidden entries are listed too, or a .hidden left behind would go unnoticed.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("res")});
    EXPECT_EQ(QDir(root + QStringLiteral("/res")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("keep")});
    EXPECT_TRUE(marlet::rmdir(MString(root)));
    EXPECT_FALSE(QFile::exists(root));
}
