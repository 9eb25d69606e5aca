/*
 * Writes real zip archives into temporary folders, unpacks them with QuaZipUtil::unzip and
 * compares what is then on disk, by name and by content. makeArchive builds the input, and a test
 * that needs a malformed archive rewrites its bytes afterwards with readBytes and writeBytes. tree
 * lists the destination, so a file left behind fails a test just as a missing one does. Two kinds
 * of refusal are told apart: a bad entry makes the result false while the good entries are still
 * written, but an archive that expands too far leaves nothing at all. Each test has its own
 * temporary folder, so their order does not matter.
 */
#include "QuaZipUtil.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zlib.h>

namespace {

// Filled by position in the tests, so the order of the fields matters. A name ending in a slash
// with no data, such as "a/", makes a folder entry.
struct Entry
{
    QString name;
    QByteArray data;
    bool stored = false; // written uncompressed, so a test can damage its bytes
};

// Names go into the archive exactly as given, "../" included. Callers assert the result, so that a
// false from unzip later cannot come from an archive that was never written properly.
bool makeArchive(const QString &path, const QList<Entry> &entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const Entry &e : entries) {
        QuaZipFile file(&zip);
        // Method 0 stores the bytes as they are, so the payload can be found in the archive by a
        // plain search.
        const int method = e.stored ? 0 : Z_DEFLATED;
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(e.name), nullptr, 0, method, e.stored ? 0 : Z_DEFAULT_COMPRESSION))
            return false;
        if (file.write(e.data) != e.data.size())
            return false;
        file.close();
        // Closing the entry writes out what the compressor still holds, so an error may show only
        // now, after write has accepted every byte.
        if (file.getZipError() != 0)
            return false;
    }
    // The central directory is written by this close; without it the file could not be read as a
    // zip.
    zip.close();
    return zip.getZipError() == 0;
}

using lumoratest::readBytes;
using lumoratest::writeBytes;

// Paths are relative to the folder, each level sorted by name, and a folder comes just before its
// contents. For x/y/z.txt the call on x gives "y/" and "y/z.txt", which the caller prefixes to
// "x/y/" and "x/y/z.txt".
QStringList tree(const QString &folder)
{
    QStringList out;
    const QDir root(folder);
    // Hidden entries are listed so that a leftover dot file is noticed; leaving out "." and ".."
    // keeps the recursion from running in circles.
    const QFileInfoList all = root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : all) {
        out << root.relativeFilePath(info.absoluteFilePath()) + (info.isDir() ? QStringLiteral("/") : QString());
        // A link to a folder is listed but not entered, so the listing stays within the tree.
        if (info.isDir() && !info.isSymLink()) {
            for (const QString &inner : tree(info.absoluteFilePath()))
                out << info.fileName() + u'/' + inner;
        }
    }
    return out;
}

} // namespace

// An empty file is a file (a plug-in may look for a marker file by its name): it is extracted.
TEST(QuaZipUtil, ExtractsFoldersAndFilesEmptyOnesToo)
{
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("plug.lmzplug"));
    // "a/" has an entry of its own, while x and x/y are known only from the path of z.txt and have
    // to be created for it.
    ASSERT_TRUE(makeArchive(archive, {{QStringLiteral("a/"), {}},
                                      {QStringLiteral("a/b.txt"), "hello"},
                                      {QStringLiteral("c.txt"), {}},
                                      {QStringLiteral("x/y/z.txt"), "nested"}}));
    const QString out = tmp.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkdir(out));
    // A neighbour whose name starts with that of an extracted file has to survive the extraction
    // of c.txt.
    writeBytes(out + QStringLiteral("/c.txt.other"), "kept");
    EXPECT_TRUE(QuaZipUtil::unzip(QFileInfo(archive), out));
    EXPECT_EQ(tree(out), (QStringList{QStringLiteral("a/"), QStringLiteral("a/b.txt"), QStringLiteral("c.txt"),
                                      QStringLiteral("c.txt.other"), QStringLiteral("x/"), QStringLiteral("x/y/"),
                                      QStringLiteral("x/y/z.txt")}));
    EXPECT_EQ(QFileInfo(out + QStringLiteral("/c.txt")).size(), 0);
    EXPECT_EQ(readBytes(out + QStringLiteral("/a/b.txt")), QByteArray("hello"));
    EXPECT_EQ(readBytes(out + QStringLiteral("/x/y/z.txt")), QByteArray("nested"));
}

TEST(QuaZipUtil, EmptyDestinationIsTheArchivesFolderAndFilesAreReplaced)
{
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("p.lmzplug"));
    ASSERT_TRUE(makeArchive(archive, {{QStringLiteral("Info.lmpxml"), "<new/>"}}));
    // The old content is longer, 17 bytes against 6, so writing over it without truncating would
    // leave a tail and fail the comparison.
    writeBytes(tmp.filePath(QStringLiteral("Info.lmpxml")), "<old and longer/>");
    EXPECT_TRUE(QuaZipUtil::unzip(QFileInfo(archive), QString()));
    EXPECT_EQ(readBytes(tmp.filePath(QStringLiteral("Info.lmpxml"))), QByteArray("<new/>"));
}

TEST(QuaZipUtil, MissingOrBrokenArchive)
{
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("out"));
    EXPECT_FALSE(QuaZipUtil::unzip(QFileInfo(tmp.filePath(QStringLiteral("missing.zip"))), out));
    // A missing archive is noticed before the destination is created.
    EXPECT_FALSE(QFile::exists(out));
    const QString junk = tmp.filePath(QStringLiteral("junk.zip"));
    writeBytes(junk, "this is not a zip archive");
    EXPECT_FALSE(QuaZipUtil::unzip(QFileInfo(junk), out));
}

TEST(QuaZipUtil, EntriesOutsideTheDestinationAreRefused)
{
    QTemporaryDir tmp;
    // The destination lies one level down, so an entry that climbs out by one step lands in "a",
    // where the listing at the end would show it.
    const QString out = tmp.filePath(QStringLiteral("a/out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString absolute = tmp.filePath(QStringLiteral("absolute.txt"));
    const QString archive = tmp.filePath(QStringLiteral("evil.zip"));
    // What counts is where a path ends up, not whether it contains "..": "sub/../../escape2.txt"
    // comes to "../escape2.txt" and is refused, "sub/../inside.txt" comes to "inside.txt" and is
    // written. Good entries stand after bad ones to show that a refusal does not stop the rest.
    ASSERT_TRUE(makeArchive(archive, {{QStringLiteral("../escape.txt"), "up"},
                                      {QStringLiteral("ok.txt"), "fine"},
                                      {absolute, "absolute"},
                                      {QStringLiteral("sub/../../escape2.txt"), "up again"},
                                      {QStringLiteral("../../"), {}},
                                      {QStringLiteral("sub/../inside.txt"), "inside"}}));
    EXPECT_FALSE(QuaZipUtil::unzip(QFileInfo(archive), out));
    EXPECT_EQ(readBytes(out + QStringLiteral("/ok.txt")), QByteArray("fine"));
    EXPECT_EQ(readBytes(out + QStringLiteral("/inside.txt")), QByteArray("inside"));
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("a/escape.txt"))));
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("a/escape2.txt"))));
    EXPECT_FALSE(QFile::exists(absolute));
    // The full listing also shows that no "sub" folder was made on the way to inside.txt.
    EXPECT_EQ(tree(tmp.filePath(QStringLiteral("a"))),
              (QStringList{QStringLiteral("out/"), QStringLiteral("out/inside.txt"), QStringLiteral("out/ok.txt")}));
}

TEST(QuaZipUtil, LinksInTheDestinationDoNotLeadOut)
{
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("out"));
    const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    writeBytes(elsewhere + QStringLiteral("/target.txt"), "precious");
    ASSERT_TRUE(QFile::link(elsewhere, out + QStringLiteral("/dir")));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/target.txt"), out + QStringLiteral("/file.txt")));
    const QString archive = tmp.filePath(QStringLiteral("links.zip"));
    // The two links are treated differently. One standing where a parent folder should be makes
    // the entry refused, hence the false result; one standing at the file's own name is replaced
    // by a regular file, and its target keeps its content.
    ASSERT_TRUE(makeArchive(archive, {{QStringLiteral("dir/planted.txt"), "through a link"},
                                      {QStringLiteral("file.txt"), "replaces the link"}}));
    EXPECT_FALSE(QuaZipUtil::unzip(QFileInfo(archive), out));
    EXPECT_FALSE(QFile::exists(elsewhere + QStringLiteral("/planted.txt")));
    EXPECT_EQ(readBytes(elsewhere + QStringLiteral("/target.txt")), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(out + QStringLiteral("/file.txt")).isSymLink());
    EXPECT_EQ(readBytes(out + QStringLiteral("/file.txt")), QByteArray("replaces the link"));
}

TEST(QuaZipUtil, DamagedEntryNeverReplacesAFile)
{
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("damaged.zip"));
    const QByteArray payload = "PAYLOAD-0123456789-PAYLOAD";
    ASSERT_TRUE(makeArchive(archive, {{QStringLiteral("data.bin"), payload, true}, {QStringLiteral("good.txt"), "good"}}));
    QByteArray bytes = readBytes(archive);
    const qsizetype at = bytes.indexOf(payload);
    ASSERT_GE(at, 0);
    // Offset 10 of the payload is the digit 2. Changing it in place keeps every length and offset
    // valid, so only the entry's checksum disagrees with the data.
    bytes[at + 10] = 'X';
    writeBytes(archive, bytes);

    const QString out = tmp.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkdir(out));
    writeBytes(out + QStringLiteral("/data.bin"), "previous version");
    EXPECT_FALSE(QuaZipUtil::unzip(QFileInfo(archive), out));
    EXPECT_EQ(readBytes(out + QStringLiteral("/data.bin")), QByteArray("previous version"));
    EXPECT_EQ(readBytes(out + QStringLiteral("/good.txt")), QByteArray("good"));
    // The exact listing also rules out a partly written file left beside the old data.bin.
    EXPECT_EQ(tree(out), (QStringList{QStringLiteral("data.bin"), QStringLiteral("good.txt")}));
}

TEST(QuaZipUtil, ArchivesThatExpandTooFarAreRefusedWhole)
{
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("out"));
    // Deflated zeros: some 20 KB that would write 20 MiB.
    const QString bomb = tmp.filePath(QStringLiteral("bomb.lmzplug"));
    // The harmless a.txt comes first: if limits were checked only entry by entry while extracting,
    // it would already be on disk.
    ASSERT_TRUE(makeArchive(bomb, {{QStringLiteral("a.txt"), "first"},
                                   {QStringLiteral("zeros.bin"), QByteArray(20 << 20, '\0')}}));
    // Makes sure the ratio limit really is exceeded, whatever value the constant is given.
    ASSERT_LT(QFileInfo(bomb).size() * QuaZipUtil::kMaxRatio, 20 << 20);
    // An entry declaring more than the total allowed, in an archive large enough for the ratio
    // to allow it.
    QByteArray noise(11 << 20, Qt::Uninitialized);
    // The fixed seed gives the same noise on every run. fillRange counts 32-bit words, hence the
    // division by 4.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    const QString huge = tmp.filePath(QStringLiteral("huge.lmzplug"));
    ASSERT_TRUE(makeArchive(huge, {{QStringLiteral("a.txt"), "first"}, {QStringLiteral("huge.bin"), noise, true}}));
    // The reverse condition: the ratio alone would allow this archive, so its refusal has to come
    // from the limit on the total.
    ASSERT_GT(QFileInfo(huge).size() * QuaZipUtil::kMaxRatio, QuaZipUtil::kMaxTotalBytes);
    QByteArray bytes = readBytes(huge);
    // The central directory's record of the entry: its name starts 46 bytes in.
    const qsizetype central = bytes.lastIndexOf("huge.bin") - 46;
    // The search runs from the end because the name also stands in the entry's local header,
    // earlier in the file. The signature check stops the test if the offset is wrong, before any
    // byte is changed.
    ASSERT_TRUE(central > 0 && bytes.mid(central, 4) == QByteArray("PK\x01\x02", 4));
    const quint32 declared = quint32(QuaZipUtil::kMaxTotalBytes) + 1;
    // The uncompressed size is a 32-bit little-endian field 24 bytes into the record, so the
    // lowest byte goes first: 0x01020304 would be written as 04 03 02 01. The stored data itself
    // stays as it was.
    for (int i = 0; i < 4; ++i)
        bytes[central + 24 + i] = char(declared >> (8 * i));
    writeBytes(huge, bytes);

    for (const QString &archive : {bomb, huge}) {
        SCOPED_TRACE(archive.toStdString());
        EXPECT_FALSE(QuaZipUtil::unzip(QFileInfo(archive), out));
        EXPECT_FALSE(QFile::exists(out)) << "nothing is written, not even the folder";
    }

    // Small archives of very repetitive text are fine.
    const QString text = tmp.filePath(QStringLiteral("text.lmzplug"));
    // One repeated letter compresses very strongly too, yet 1 MiB of it has to come out in full.
    ASSERT_TRUE(makeArchive(text, {{QStringLiteral("lut.txt"), QByteArray(1 << 20, 'a')}}));
    EXPECT_TRUE(QuaZipUtil::unzip(QFileInfo(text), out));
    EXPECT_EQ(QFileInfo(out + QStringLiteral("/lut.txt")).size(), 1 << 20);
}
