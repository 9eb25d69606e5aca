/*
 * Pins down the settings file format and the store built on it. MSettingsHeading is the parsed
 * file, a sorted map from group name to a map of keys and text, and its tests compare parsed
 * values and serialized bytes. MSettings resolves keys against a file name and the open groups,
 * keeps changes in memory and writes them on sync or when it is destroyed. For that reason many
 * store tests hold it in an inner block and inspect the disk afterwards. The failure tests check
 * that refused keys, unreadable files, locked folders and a full disk leave the old contents
 * alone.
 */
#include "MessageCapture.h"
#include "FullDisk.h"
#include "LockedFolder.h"
#include "MSettings.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using lumoratest::readBytes;
using lumoratest::writeBytes;

// Goes through a real file because read takes a path. The temporary folder vanishes on return,
// while the heading keeps the parsed data.
MSettingsHeading headingOf(const QByteArray &text)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.queue"));
    writeBytes(path, text);
    MSettingsHeading heading;
    heading.read(path);
    return heading;
}


// Nearly every line exercises one parsing rule. The text holds "\0" as a backslash and a digit,
// not a NUL byte, so building a QByteArray from it does not cut it short. "cont=one" ends in a
// backslash before a real line break, which pulls the following "[not a group" line into the
// value. Group [g] occurs twice and its entries must be merged. The last line ends in a backslash
// with no line break after it.
const char kSample[] =
    "top=dropped before any group\n"
    "# comment=1\n"
    "[g]\n"
    "k=first\n"
    "  spaced key\t= value keeps its lead space\n"
    "k=last wins\n"
    "slash=a\\\\b\n"
    "newline=x\\ny\n"
    "null=\\0\n"
    "nullThenMore=ab\\0cd\n"
    "empty=\n"
    "other=\\q\n"
    ";semicolon=is a key\n"
    " #hash=is a key too\n"
    "no equals sign\n"
    "   \n"
    "cont=one\\\n"
    "[not a group\n"
    "cr=inner\rcr\n"
    "[ spaced ]\n"
    "a=1\n"
    "[g]\n"
    "second=appearance\n"
    "[x]y]\n"
    "b=2\n"
    "[open\n"
    "c=3\n"
    "[]\n"
    "d=4\n"
    "[emptygroup]\n"
    "[tail]\n"
    "end=at eof\\";

} // namespace

TEST(MSettingsHeading, ParsesTheFormatsLines)
{
    const MSettingsHeading h = headingOf(QByteArray(kSample));
    EXPECT_FALSE(h.cursor.has_value());
    const QStringList names = h.keys();
    // There is no group for the "top" line, which stands before the first header. Names keep their
    // blanks, run to the last "]" as in "x]y", and may lack the closing bracket as in "open". The
    // null string stands for the "[]" header.
    EXPECT_EQ(names, (QStringList{QString(), QStringLiteral(" spaced "), QStringLiteral("emptygroup"), QStringLiteral("g"),
                                  QStringLiteral("open"), QStringLiteral("tail"), QStringLiteral("x]y")}));
    const MSettingsGroup g = h.value(QStringLiteral("g"));
    // Keys lose the blanks around them, values do not. A "#" starts a comment just at the very
    // start of a line, so " #hash" is a key, and ";" has no special meaning. An unknown escape
    // such as "\q" yields the bare letter. "\0" resets the value to null, so "ab\0cd" drops "ab"
    // and ends up as "cd".
    struct Case { const char *key; QString value; } cases[] = {
        {"k", QStringLiteral("last wins")},
        {"spaced key", QStringLiteral(" value keeps its lead space")},
        {"slash", QStringLiteral("a\\b")},
        {"newline", QStringLiteral("x\ny")},
        {"nullThenMore", QStringLiteral("cd")},
        {"other", QStringLiteral("q")},
        {";semicolon", QStringLiteral("is a key")},
        {"#hash", QStringLiteral("is a key too")},
        {"cont", QStringLiteral("one\n[not a group")},
        {"cr", QStringLiteral("inner\rcr")},
        {"second", QStringLiteral("appearance")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(g.value(QString::fromLatin1(c.key)), c.value) << c.key;
    // A stored null and a missing key both read as a null string, so contains is needed to tell
    // them apart.
    EXPECT_TRUE(g.contains(QStringLiteral("null")));
    EXPECT_TRUE(g.value(QStringLiteral("null")).isNull());
    EXPECT_TRUE(g.contains(QStringLiteral("empty")));
    EXPECT_FALSE(g.value(QStringLiteral("empty")).isNull());
    EXPECT_TRUE(g.value(QStringLiteral("empty")).isEmpty());
    // Eleven cases plus "null" and "empty" make 13 entries. The comment, the line without "=" and
    // the blank line must add none, and the repeated "k" counts once.
    EXPECT_EQ(g.size(), qsizetype(std::size(cases)) + 2);
    EXPECT_EQ(h.value(QStringLiteral(" spaced ")).value(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(h.value(QStringLiteral("x]y")).value(QStringLiteral("b")), QStringLiteral("2"));
    EXPECT_EQ(h.value(QStringLiteral("open")).value(QStringLiteral("c")), QStringLiteral("3"));
    EXPECT_EQ(h.value(QString()).value(QStringLiteral("d")), QStringLiteral("4"));
    EXPECT_TRUE(h.value(QStringLiteral("emptygroup")).isEmpty());
    // A backslash at the very end of the file is dropped.
    EXPECT_EQ(h.value(QStringLiteral("tail")).value(QStringLiteral("end")), QStringLiteral("at eof"));
}

TEST(MSettingsHeading, CrLfReadsLikeLf)
{
    QByteArray crlf(kSample);
    // This also turns the continued line into backslash, CR, LF, so the continuation has to work
    // across both line endings. The CR inside "inner\rcr" is untouched.
    crlf.replace("\n", "\r\n");
    EXPECT_EQ(headingOf(crlf), headingOf(QByteArray(kSample)));
    // A CR at the end of a value belongs to the line end; elsewhere it stays.
    EXPECT_EQ(headingOf("[g]\nk=v\r\r\n").value(QStringLiteral("g")).value(QStringLiteral("k")), QStringLiteral("v\r"));
}

TEST(MSettingsHeading, MissingFileLeavesHeadingAsItWas)
{
    MSettingsHeading h;
    // An entry is put in first so that a read which clears the heading before failing to open the
    // file would be noticed.
    h[QStringLiteral("g")].insert(QStringLiteral("k"), QStringLiteral("v"));
    const MSettingsHeading before = h;
    h.read(QStringLiteral("/nonexistent/folder/f.queue"));
    EXPECT_EQ(h, before);
}

TEST(MSettingsHeading, WritesSortedGroupsAndEscapesAndRoundTrips)
{
    MSettingsHeading h;
    // Inserted out of order on purpose of the check below: names sort by character, so "output10"
    // comes before "output2" and the upper-case "General" before "batch".
    h[QStringLiteral("output2")].insert(QStringLiteral("b"), QStringLiteral("2"));
    h[QStringLiteral("output10")].insert(QStringLiteral("a"), QStringLiteral("1"));
    h[QStringLiteral("batch")].insert(QStringLiteral("z"), QStringLiteral("last"));
    h[QStringLiteral("batch")].insert(QStringLiteral("B"), QStringLiteral("upper first"));
    MSettingsGroup &general = h[QStringLiteral("General")];
    general.insert(QStringLiteral("slash"), QStringLiteral("a\\b"));
    general.insert(QStringLiteral("lines"), QStringLiteral("x\ny\n"));
    general.insert(QStringLiteral("null"), QString());
    general.insert(QStringLiteral("empty"), QStringLiteral(""));
    general.insert(QStringLiteral("lead"), QStringLiteral(" space"));
    general.insert(QStringLiteral("trailingSlash"), QStringLiteral("dir\\"));
    general.insert(QStringLiteral("unicode"), QStringLiteral("\u00c4\u03a9\u6f22 #[="));
    // Mere access through operator[] creates the group, here without entries.
    h[QStringLiteral("emptyGroup")];

    // Line breaks and backslashes are escaped, so "x", "y" and two line breaks become "x\ny\n" on
    // one line, and the final backslash of "dir\" cannot swallow the next line. "#", "[" and "="
    // stay bare because they have no meaning inside a value. Each group ends with a blank line.
    const QByteArray expected =
        "[General]\n"
        "empty=\n"
        "lead= space\n"
        "lines=x\\ny\\n\n"
        "null=\\0\n"
        "slash=a\\\\b\n"
        "trailingSlash=dir\\\\\n"
        "unicode=\xc3\x84\xce\xa9\xe6\xbc\xa2 #[=\n"
        "\n"
        "[batch]\n"
        "B=upper first\n"
        "z=last\n"
        "\n"
        "[output10]\n"
        "a=1\n"
        "\n"
        "[output2]\n"
        "b=2\n"
        "\n";
    EXPECT_EQ(h.serialize(), expected);

    MSettingsHeading back = headingOf(h.serialize());
    h.remove(QStringLiteral("emptyGroup")); // empty groups are never written
    EXPECT_EQ(back, h);
    // QString's == treats null and empty as equal, so the comparison of whole headings above
    // cannot see the difference; these two checks do.
    EXPECT_TRUE(back.value(QStringLiteral("General")).value(QStringLiteral("null")).isNull());
    EXPECT_FALSE(back.value(QStringLiteral("General")).value(QStringLiteral("empty")).isNull());

    MSettingsHeading onlyEmpty;
    onlyEmpty[QStringLiteral("a")];
    EXPECT_TRUE(onlyEmpty.serialize().isEmpty());
}

// The heading itself accepts such keys and writes them as they are; it is MSettings that refuses
// them. This test records what reading them back yields.
TEST(MSettingsHeading, KeysThatCannotReadBack)
{
    MSettingsHeading h;
    h[QStringLiteral("g")].insert(QStringLiteral(" padded "), QStringLiteral("1"));
    h[QStringLiteral("g")].insert(QStringLiteral("#hash"), QStringLiteral("2"));
    h[QStringLiteral("g")].insert(QStringLiteral("[bracket"), QStringLiteral("3"));
    h[QStringLiteral("g")].insert(QStringLiteral("zz"), QStringLiteral("4"));
    // The keys are written in the order " padded ", "#hash", "[bracket", "zz". The first loses its
    // blanks, the second turns into a comment and the third into a header, which is why "zz" ends
    // up outside group "g".
    const MSettingsHeading back = headingOf(h.serialize());
    EXPECT_EQ(back.value(QStringLiteral("g")).value(QStringLiteral("padded")), QStringLiteral("1"));
    EXPECT_FALSE(back.value(QStringLiteral("g")).contains(QStringLiteral("#hash")));
    EXPECT_FALSE(back.value(QStringLiteral("g")).contains(QStringLiteral("[bracket")));
    // The "[bracket=3" line opens a group, which takes the entries after it.
    EXPECT_EQ(back.value(QStringLiteral("bracket=3")).value(QStringLiteral("zz")), QStringLiteral("4"));

    MSettingsHeading cr;
    // On disk the CR stands right before the line break and is taken for half of a CR LF pair, so
    // it is lost.
    cr[QStringLiteral("g")].insert(QStringLiteral("cr"), QStringLiteral("ends in CR\r"));
    EXPECT_EQ(headingOf(cr.serialize()).value(QStringLiteral("g")).value(QStringLiteral("cr")), QStringLiteral("ends in CR"));
}

class MSettingsStore : public ::testing::Test
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("q.queue")); }
    // Parses the file afresh, independent of any MSettings and what it holds in memory. A file
    // that does not exist gives an empty heading.
    MSettingsHeading onDisk() const
    {
        MSettingsHeading h;
        h.read(path());
        return h;
    }
    // Hidden entries are included so that a temporary file left behind by a save would show up.
    QStringList folderEntries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QTemporaryDir m_dir;
};

TEST_F(MSettingsStore, KeyResolution)
{
    {
        MSettings s;
        s.setFilename(path());
        EXPECT_EQ(s.folder(), m_dir.path());
        // setFilename opens the file's own name as the first group, which is why group() starts
        // with it.
        EXPECT_EQ(s.group(), QStringLiteral("/q.queue"));
        EXPECT_TRUE(s.writeEntry(QStringLiteral("k"), QStringLiteral("general")));
        s.beginGroup(QStringLiteral("queue"));
        // The first component after the file name picks the section and the rest is the entry key,
        // slashes included. This one lands in [queue] as "batch/settings", while "k" above,
        // written with no further group open, goes to [General].
        EXPECT_TRUE(s.writeEntry(QStringLiteral("batch/settings"), QStringLiteral("nested")));
        s.endGroup();
        s.beginGroup(QStringLiteral("a"));
        s.beginGroup(QStringLiteral("b"));
        EXPECT_EQ(s.group(), QStringLiteral("/q.queue/a/b"));
        EXPECT_TRUE(s.writeEntry(QStringLiteral("c"), QStringLiteral("via c")));
        EXPECT_EQ(s.readEntry(QStringLiteral("/c")), QStringLiteral("via c"));
        // A leading slash does not leave the open groups: "/c" and "c" name the same entry here,
        // so this write replaces "via c" and the file ends up with a single "b/c" in [a].
        EXPECT_TRUE(s.writeEntry(QStringLiteral("/c"), QStringLiteral("via /c")));
        s.endGroup();
        s.endGroup();
        s.beginGroup(QStringLiteral("/abs"));
        EXPECT_EQ(s.group(), QStringLiteral("/q.queue/abs"));
        EXPECT_TRUE(s.writeEntry(QStringLiteral("x"), 5));
        s.endGroup();
        // Written values are read back before any sync.
        EXPECT_EQ(s.readEntry(QStringLiteral("k")), QStringLiteral("general"));
        // Nothing has reached the disk yet; the file is written when the store goes out of scope
        // at the end of this block.
        EXPECT_FALSE(QFile::exists(path()));
    }
    const MSettingsHeading h = onDisk();
    EXPECT_EQ(h.value(QStringLiteral("General")).value(QStringLiteral("k")), QStringLiteral("general"));
    EXPECT_EQ(h.value(QStringLiteral("queue")).value(QStringLiteral("batch/settings")), QStringLiteral("nested"));
    EXPECT_EQ(h.value(QStringLiteral("a")), (MSettingsGroup{{QStringLiteral("b/c"), QStringLiteral("via /c")}}));
    EXPECT_EQ(h.value(QStringLiteral("abs")).value(QStringLiteral("x")), QStringLiteral("5"));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("q.queue")});
}

TEST_F(MSettingsStore, InvalidKeysStoreNothingAndReadTheDefault)
{
    writeBytes(path(), "[General]\nk=v\n");
    const QByteArray before = readBytes(path());
    {
        MSettings s;
        s.setFilename(path());
        // An "=" would split the line at the wrong place, a line break would end it early, and an
        // empty key names nothing.
        for (const QString &key : {QStringLiteral("a=b"), QStringLiteral("a\nb"), QStringLiteral("a\rb"), QString()}) {
            EXPECT_FALSE(s.writeEntry(key, QStringLiteral("x"))) << key.toStdString();
            // Starts out as the opposite of what is expected, so the check fails if readEntry
            // leaves the flag untouched.
            bool ok = true;
            EXPECT_EQ(s.readEntry(key, QStringLiteral("def"), &ok), QStringLiteral("def"));
            EXPECT_FALSE(ok);
        }
        // There was no beginGroup, so this closes the group that setFilename opened and leaves the
        // store without a file name in its path.
        s.endGroup();
        // With no group open, a key without "/" is a file name alone.
        EXPECT_FALSE(s.writeEntry(QStringLiteral("k"), true));
        bool ok = true;
        EXPECT_EQ(s.readNumEntry(QStringLiteral("k"), 7, &ok), 7);
        EXPECT_FALSE(ok);
        // "." and ".." never name a file.
        EXPECT_FALSE(s.writeEntry(QStringLiteral("/../g/k"), 1));
        // The refused writes left nothing pending, so there is nothing to save and sync reports
        // success.
        EXPECT_TRUE(s.sync());
    }
    // Equal bytes show that the file was not rewritten: a save would have added a blank line after
    // the group.
    EXPECT_EQ(readBytes(path()), before);

    MSettings equals;
    equals.setFilename(m_dir.filePath(QStringLiteral("a=b.queue")));
    // The file name is part of the resolved key, so an "=" in it makes even a plain key like "k"
    // invalid.
    EXPECT_FALSE(equals.writeEntry(QStringLiteral("k"), 1));
}

TEST_F(MSettingsStore, KeysTheFileCannotCarryAreRefused)
{
    writeBytes(path(), "[g]\nkept=1\n");
    {
        MSettings s;
        s.setFilename(path());
        s.beginGroup(QStringLiteral("g"));
        // Each would read back as a group line, a comment or a key without its blanks.
        for (const QString &key : {QStringLiteral("[x"), QStringLiteral("#x"), QStringLiteral(" x"),
                                   QStringLiteral("x "), QStringLiteral("\tx"), QStringLiteral("x\u00a0")}) {
            SCOPED_TRACE(key.toStdString());
            EXPECT_FALSE(s.writeEntry(key, QStringLiteral("v")));
            bool ok = true;
            EXPECT_EQ(s.readEntry(key, QStringLiteral("def"), &ok), QStringLiteral("def"));
            EXPECT_FALSE(ok);
        }
        // The entry key is what the file holds: inside another open group such a name is its tail.
        s.beginGroup(QStringLiteral("[sub"));
        // The entry key here is "[sub/k", which would be read back as a group header although "k"
        // itself is harmless.
        EXPECT_FALSE(s.writeEntry(QStringLiteral("k"), 1));
        s.endGroup();
        // Accepted because the bracket is not at the start of the entry key: the line begins with
        // "a/".
        EXPECT_TRUE(s.writeEntry(QStringLiteral("a/[x"), 2));
        EXPECT_TRUE(s.writeEntry(QStringLiteral("zz"), 3));
    }
    // A second store reads the saved file, which proves that the entries around the refused keys,
    // including the one that was already there, came through intact.
    MSettings again;
    again.setFilename(path());
    again.beginGroup(QStringLiteral("g"));
    EXPECT_EQ(again.readNumEntry(QStringLiteral("kept")), 1);
    EXPECT_EQ(again.readNumEntry(QStringLiteral("a/[x")), 2);
    EXPECT_EQ(again.readNumEntry(QStringLiteral("zz")), 3);
}

TEST_F(MSettingsStore, AFileThatCannotBeReadIsNeverWritten)
{
    // A folder where the file should be exists but cannot be opened as a file.
    ASSERT_TRUE(QDir().mkdir(path()));
    {
        lumoratest::MessageCapture log;
        MSettings s;
        s.setFilename(path());
        bool ok = true;
        EXPECT_EQ(s.readNumEntry(QStringLiteral("k"), 4, &ok), 4);
        EXPECT_FALSE(ok);
        // The path exists with contents the store could not read, so accepting a change would mean
        // replacing something unknown at the next save.
        EXPECT_FALSE(s.writeEntry(QStringLiteral("k"), 5));
        // Succeeds because the refused write left nothing to save.
        EXPECT_TRUE(s.sync());
        EXPECT_TRUE(log.contains(QStringLiteral("cannot be read; it will not be written")));
    }
    // Checked after the store's destructor has run, the last point at which it could have replaced
    // the folder with a file.
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(MSettingsStore, AFileThisUserMayNotReadKeepsItsEntries)
{
    writeBytes(path(), "[General]\nmine=1\n");
    // Writing stays permitted, so it is the store's own refusal that protects the contents and not
    // the file system.
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::WriteOwner));
    // A user such as root can read the file whatever its permission bits say, and then the
    // situation under test does not arise.
    if (QFile(path()).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "this user reads files without read permission";
    {
        lumoratest::MessageCapture log;
        MSettings s;
        s.setFilename(path());
        EXPECT_FALSE(s.writeEntry(QStringLiteral("theirs"), 2));
    }
    // Read permission has to come back first, or the comparison could not open the file.
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readBytes(path()), QByteArray("[General]\nmine=1\n"));
}

TEST_F(MSettingsStore, NoFolderNoKeysAndFailedSavesAreLogged)
{
    // Without a folder the file would land at the file system's root.
    const QString name = QStringLiteral("lumora-settings-test-%1").arg(QCoreApplication::applicationPid());
    {
        MSettings s;
        // With no setFilename, the first group opened takes the place of the file name and there
        // is no folder to put it in.
        s.beginGroup(name);
        EXPECT_FALSE(s.writeEntry(QStringLiteral("k"), 1));
        EXPECT_FALSE(s.writeEntry(QStringLiteral("/") + name + QStringLiteral("/g/k"), 1));
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("/") + name));

    const QString sub = m_dir.filePath(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkdir(sub));
    // Has to outlive the store below, whose failed save is logged while it is being destroyed.
    lumoratest::MessageCapture log;
    {
        lumoratest::LockedFolder lock(sub);
        LUMORA_REQUIRE_LOCKED(lock);
        // Declared after the lock and so destroyed before it: the destructor tries its save while
        // the folder is still locked.
        MSettings s;
        s.setFilename(sub + QStringLiteral("/p.queue"));
        s.writeEntry(QStringLiteral("k"), 1);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("could not be saved"))) << log.lines().join(u'\n').toStdString();
}

TEST_F(MSettingsStore, TypedReadsWithTheirWarnings)
{
    writeBytes(path(), "[General]\n"
                       "TRUE=TRUE\none=1\nFalse=False\nzero=0\nyes=yes\nblankBool=\n"
                       "num=-42\nspaces=   \nbad=12abc\n"
                       "dbl=2.5\nbadDbl=x1\nemptyDbl=\n");
    MSettings s;
    s.setFilename(path());
    lumoratest::MessageCapture warnings;

    // Case is ignored, and 1 and 0 count as true and false. Text that is neither, such as "yes",
    // gives the default with ok false; so do an empty value and a missing key, but without a
    // warning.
    struct BoolCase { const char *key; bool def; bool value; bool ok; } bools[] = {
        {"TRUE", false, true, true}, {"one", false, true, true}, {"False", true, false, true},
        {"zero", true, false, true}, {"yes", true, true, false}, {"blankBool", false, false, false},
        {"missing", true, true, false},
    };
    for (const BoolCase &c : bools) {
        // Set to the opposite of the expected flag, so a read that does not write it is caught.
        bool ok = !c.ok;
        EXPECT_EQ(s.readBoolEntry(QString::fromLatin1(c.key), c.def, &ok), c.value) << c.key;
        EXPECT_EQ(ok, c.ok) << c.key;
    }
    // Blanks alone give the default 9 with ok true, whereas a missing key gives the same 9 with ok
    // false. "12abc" is refused as a whole rather than read as 12.
    struct NumCase { const char *key; int value; bool ok; } nums[] = {
        {"num", -42, true}, {"spaces", 9, true}, {"bad", 9, false}, {"missing", 9, false},
    };
    for (const NumCase &c : nums) {
        bool ok = !c.ok;
        EXPECT_EQ(s.readNumEntry(QString::fromLatin1(c.key), 9, &ok), c.value) << c.key;
        EXPECT_EQ(ok, c.ok) << c.key;
    }
    // A default that stands in for bad or empty text comes back in full, but for a missing key it
    // comes back as 0.123457, cut to the six significant digits that a written double has.
    struct DoubleCase { const char *key; double def; double value; bool ok; } doubles[] = {
        {"dbl", 1.0, 2.5, true}, {"badDbl", 0.1234567, 0.1234567, false},
        {"emptyDbl", 0.1234567, 0.1234567, false}, {"missing", 0.1234567, 0.123457, false},
    };
    for (const DoubleCase &c : doubles) {
        bool ok = !c.ok;
        EXPECT_DOUBLE_EQ(s.readDoubleEntry(QString::fromLatin1(c.key), c.def, &ok), c.value) << c.key;
        EXPECT_EQ(ok, c.ok) << c.key;
    }
    // The full list is compared, so the missing keys and the empty values must stay silent and
    // each bad text warns once.
    EXPECT_EQ(warnings.linesOfType(QtWarningMsg),
              (QStringList{QStringLiteral("MSettings::readBoolEntry: 'yes' is not 'true' or 'false'"),
                           QStringLiteral("MSettings::readNumEntry: '12abc' is not a number"),
                           QStringLiteral("MSettings::readDoubleEntry: 'x1' is not a number")}));
}

TEST_F(MSettingsStore, TypedWritesUseTheTextForms)
{
    {
        MSettings s;
        s.setFilename(path());
        EXPECT_TRUE(s.writeEntry(QStringLiteral("b"), false));
        EXPECT_TRUE(s.writeEntry(QStringLiteral("i"), -7));
        // Doubles are stored with six significant digits: this becomes 0.123457, and 1234567.0
        // below becomes 1.23457e+06, so reading it back gives 1234570.
        EXPECT_TRUE(s.writeEntry(QStringLiteral("d"), 0.1234567));
        EXPECT_TRUE(s.writeEntry(QStringLiteral("big"), 1234567.0));
        // Plain char text is taken as Latin-1: the byte 0xE9 becomes "é", which the file holds as
        // the UTF-8 bytes C3 A9.
        EXPECT_TRUE(s.writeEntry(QStringLiteral("latin1"), "caf\xe9"));
        // A null pointer is stored as a null string and written as "\0", distinct from an empty
        // value.
        EXPECT_TRUE(s.writeEntry(QStringLiteral("nullC"), static_cast<const char *>(nullptr)));
    }
    EXPECT_EQ(readBytes(path()), QByteArray("[General]\nb=false\nbig=1.23457e+06\nd=0.123457\ni=-7\n"
                                            "latin1=caf\xc3\xa9\nnullC=\\0\n\n"));
}

TEST_F(MSettingsStore, SavesMergeAndReadOnlyStoresLeaveTheFileAlone)
{
    // Comments are not carried over by a rewrite, so finding this line again shows that a store
    // that merely read did not save.
    const QByteArray original = "# kept while nobody writes\n[General]\nx=1\ny=2\n";
    writeBytes(path(), original);
    {
        MSettings reader;
        reader.setFilename(path());
        EXPECT_EQ(reader.readNumEntry(QStringLiteral("y")), 2);
    }
    EXPECT_EQ(readBytes(path()), original);
    {
        MSettings writer;
        writer.setFilename(path());
        EXPECT_EQ(writer.readNumEntry(QStringLiteral("x")), 1); // the file is read now
        // Changes the file behind the store's back, after it has loaded the entries.
        writeBytes(path(), "[General]\nz=changed on disk later\n");
        writer.writeEntry(QStringLiteral("x"), 10);
    }
    // The store's view wins: entries it did not write stay, the later change on disk is gone.
    EXPECT_EQ(readBytes(path()), QByteArray("[General]\nx=10\ny=2\n\n"));
}

TEST_F(MSettingsStore, FailedSyncKeepsTheChangesAndTheOldFile)
{
    const QString sub = m_dir.filePath(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkdir(sub));
    const QString file = sub + QStringLiteral("/p.queue");
    writeBytes(file, "[General]\nold=1\n");
    MSettings s;
    s.setFilename(file);
    // Without changes sync succeeds and has nothing to do.
    EXPECT_TRUE(s.sync()); // nothing to write
    s.writeEntry(QStringLiteral("new"), 2);
    {
        lumoratest::LockedFolder lock(sub);
        LUMORA_REQUIRE_LOCKED(lock);
        EXPECT_FALSE(s.sync());
        // A failed sync must keep the changes marked as unsaved; clearing the mark would make this
        // second call report success with the data still missing on disk.
        EXPECT_FALSE(s.sync()); // still unsaved, still failing: never reported as saved
    }
    EXPECT_EQ(readBytes(file), QByteArray("[General]\nold=1\n"));
    // The failed attempts must not leave a partial or temporary file next to the old one.
    EXPECT_EQ(QDir(sub).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("p.queue")});
    // The lock ended with the block above. No entry is written again, so "new" can come only from
    // the changes kept through both failures.
    EXPECT_TRUE(s.sync());
    EXPECT_EQ(readBytes(file), QByteArray("[General]\nnew=2\nold=1\n\n"));
}

// On a full disk the sync fails with the reason in the log and the file keeps its bytes; the
// changes stay to be written by the next sync, once there is room.
TEST_F(MSettingsStore, AFullDiskKeepsTheOldFileAndTheChanges)
{
    lumoratest::FullDisk disk;
    LUMORA_REQUIRE_FULL_DISK(disk);
    MSettings s;
    s.setFilename(disk.filePath(QStringLiteral("p.queue")));
    // The callback performs the save under test: it makes a change, tries to sync, hands the
    // logged reason back through error and returns what sync returned.
    lumoratest::expectRefusedWhenFull(disk, QStringLiteral("p.queue"), "[General]\nold=1\n",
                                      [&](const QString &path, QString &error) {
                                          s.writeEntry(QStringLiteral("new"), 2);
                                          // Capturing starts just before sync, so the lines
                                          // searched below belong to this save.
                                          lumoratest::MessageCapture messages;
                                          const bool synced = s.sync();
                                          const QString expected = QStringLiteral("The settings file %1 was not written: ").arg(path);
                                          for (const QString &line : messages.lines()) {
                                              // What follows the fixed prefix is the reason for
                                              // the failure; when no such line was logged, error
                                              // is not set here and the check for "space" reports
                                              // it.
                                              if (line.startsWith(expected))
                                                  error = line.mid(expected.size());
                                          }
                                          EXPECT_TRUE(error.contains(QStringLiteral("space"))) << error.toStdString();
                                          return synced;
                                      });
    // Writes the change left over from the refused attempt, with no further writeEntry.
    EXPECT_TRUE(s.sync());
    EXPECT_EQ(readBytes(disk.filePath(QStringLiteral("p.queue"))), QByteArray("[General]\nnew=2\nold=1\n\n"));
}

TEST_F(MSettingsStore, MissingFolderFailsUntilItExists)
{
    const QString sub = m_dir.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkdir(sub));
    MSettings s;
    s.setFilename(sub + QStringLiteral("/l.layout"));
    s.beginGroup(QStringLiteral("page"));
    // The change is taken into memory while the folder still exists; the folder is removed before
    // anything is saved.
    s.writeEntry(QStringLiteral("w"), 1.5);
    ASSERT_TRUE(QDir(sub).removeRecursively());
    // The save does not recreate a missing folder, it fails and keeps the change.
    EXPECT_FALSE(s.sync());
    ASSERT_TRUE(QDir().mkdir(sub));
    EXPECT_TRUE(s.sync());
    // The open group "page" becomes the section, and no [General] section appears because no entry
    // was written outside a group.
    EXPECT_EQ(readBytes(sub + QStringLiteral("/l.layout")), QByteArray("[page]\nw=1.5\n\n"));
    EXPECT_TRUE(s.sync()); // saved: nothing left to write
}
