// Readers of ".mib" sidecars, settings files and ".work" queues, and the splitting of command
// strings.

#include "Settings.h"
#include "MessageCapture.h"
#include "SettingsTestSupport.h"
#include "TestSupport.h"
#include "XMPNamespaces.h"
#include "utils.h"

#include <QDir>
#include <QKeySequence>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <memory>

using namespace settingstest;

namespace {

// The fixture gives each test a folder of its own. Inputs are written there as real files, read
// back by the reader under test, and the resulting list is flattened by held() into a map that can
// be compared in one step.
class LegacyReaders : public SettingsTest
{
protected:
    // Returns the path so that the call can stand inside a reader call. The case loops pass one
    // name again and again, so each write has to replace the bytes of the case before.
    QString file(const char *name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        lumoratest::writeBytes(path, bytes);
        return path;
    }
    // The options the list holds, by name, with their values.
    static std::map<std::string, std::string> held(const OptionList &list)
    {
        // A sorted map makes the comparison independent of the order in which the list numbers its
        // options.
        std::map<std::string, std::string> out;
        for (int index = 0; index < list.maxOptions(); ++index) {
            int id = 0;
            int group = 0;
            // The index runs over every slot up to maxOptions(), not over the options held, so a
            // slot counts only if it has an id and group and the list really contains them.
            if (list.getIdGroup(index, id, group) && list.contains(id, group))
                out[list.getName(id, group).toStdString()] = optionxmptest::heldText(list, id, group).toStdString();
        }
        return out;
    }

    // QTemporaryDir deletes the folder when the fixture goes, and GoogleTest builds a new fixture
    // for each test, so no file is left for the next one.
    QTemporaryDir dir;
};

using Held = std::map<std::string, std::string>;

TEST_F(LegacyReaders, MibSidecars)
{
    // A row lists all that may end up in the list, so an empty map means that nothing got in.
    // Ratings 0 to 5 are taken while -1, 6 and "x" are dropped. In "[nogroup]  Rating=4  [nogroup
    // Rating=1" the unclosed header changes no group, so the last line still counts and 1 replaces
    // 4.
    const struct
    {
        const char *text;
        Held options;
    } cases[] = {
        {"Rating=5\ntag=true\n[iptc]\n", {}}, // entries before any header belong to no group
        {"[nogroup]\nRating=5\n", {{"rating", "5"}}},
        {"[nogroup]\nRating=0\ntag=TRUE\n", {{"rating", "0"}, {"tag", "1"}}},
        {"[nogroup]\ntag=False\n", {{"tag", "0"}}},
        {"[nogroup]\nRating=6\ntag=yes\n", {}},
        {"[nogroup]\nRating=-1\n", {}},
        {"[nogroup]\nRating=x\n", {}},
        {"[nogroup]\nRating = 5\n", {}}, // the key is "Rating "
        {"[nogroup]\nrating=5\n", {}},   // keys match exactly
        {"[ nogroup ]\r\nRating=2\r\n[other]\nRating=4\n[nogroup]\nRating=3\n", {{"rating", "3"}}},
        {"  [nogroup]  \n  Rating=4  \n[nogroup\nRating=1\n", {{"rating", "1"}}},
        {"[nogroup]\nRating=\n=4\nnothing here\n", {}},
        {"[iptc]\nKEYWORDS=red; green ;blue\n", {{"keywordlist", "red,green,blue"}}},
        {"[iptc]\nCAPTION=\\0\n", {}},
        {"[iptc]\nCAPTION=Dawn\n", {{"description", "x-default|Dawn"}}},
        {"[iptc]\nCOPYRIGHT=Ann=Bo\nIMAGENAME=Pier\n",
         {{"rights", "x-default|Ann=Bo"}, {"title", "x-default|Pier"}}},
        {"[iptc]\nBYLINE=Ann\nBYLINETITLE=Chief\nCAPTIONWRIT=Bo\nCATAGORY=SPO\nCITY=Lyon\nCOUNTRY=France\n"
         "COUNTRYCODE=FR\nCREDIT=Agency\nHEADLINE=Win\nINSTRUCTIONS=None\nPRIORITY=2\nREFERENCE=J-1\n"
         "SOURCE=Wire\nSTATE=Rhone\nSUPCAT=Rugby\nOTHER=x\n",
         {{"creator", "Ann"},
          {"AuthorsPosition", "Chief"},
          {"CaptionWriter", "Bo"},
          {"Category", "SPO"},
          {"City", "Lyon"},
          {"Country", "France"},
          {"CountryCode", "FR"},
          {"Credit", "Agency"},
          {"Headline", "Win"},
          {"Instructions", "None"},
          {"Priority", "2"},
          {"TransmissionReference", "J-1"},
          {"Source", "Wire"},
          {"State", "Rhone"},
          {"SupplementalCategory", "Rugby"}}},
        {"[IPTC]\nCITY=Lyon\n[]\nRating=3\n", {}}, // group names match exactly
        {"\x01\x02\xff\xfe\x00garbage\n[[[\n", {}},
    };
    for (const auto &c : cases) {
        const QString path = file("image.mib", QByteArray(c.text, qsizetype(strlen(c.text))));
        OptionList list(true);
        // Reading succeeds even where no line was usable; content that is not understood is no
        // failure.
        EXPECT_TRUE(marlet::loadMibFile(path, &list)) << c.text;
        EXPECT_EQ(held(list), c.options) << c.text;
    }
}

TEST_F(LegacyReaders, MibSidecarsThatCannotBeRead)
{
    OptionList list(true);
    // The list starts with rating 2 while the files below say 5, so a read that fails halfway
    // would show.
    list.setInt(id("rating"), 0, 2, false);
    const Held before = held(list);
    lumoratest::MessageCapture log;
    EXPECT_FALSE(marlet::loadMibFile(dir.filePath("missing.mib"), &list));
    EXPECT_FALSE(marlet::loadMibFile(dir.path(), &list)); // a folder
    // The valid rating stands before five megabytes of filler. It must not reach the list either:
    // an oversized file is refused as a whole.
    QByteArray huge(5 * 1024 * 1024, 'x');
    EXPECT_FALSE(marlet::loadMibFile(file("huge.mib", "[nogroup]\nRating=5\n" + huge), &list));
    EXPECT_EQ(held(list), before);
    // This file is readable, so the refusal can only come from the null list.
    EXPECT_FALSE(marlet::loadMibFile(file("ok.mib", "[nogroup]\nRating=5\n"), nullptr));
    EXPECT_TRUE(log.hasLine("No optionlist passed into loadMibFile"));

    // Lines that follow no rule are skipped with one debug line.
    EXPECT_TRUE(marlet::loadMibFile(file("odd.mib", "hello\n[nogroup\n[nogroup]\nRating=4\n"), &list));
    // The two lines are "hello", which stands before any header, and "[nogroup", which lacks its
    // closing bracket.
    EXPECT_TRUE(log.contains("odd.mib: lines not understood, skipped: 2"));
    EXPECT_EQ(held(list), (Held{{"rating", "4"}}));
}

// The first line is the name, the second the shortcut and the rest are files. A value whose line
// is missing keeps what the caller passed in, which is why "Only a name" still has Alt+Q and the
// empty file changes nothing.
TEST_F(LegacyReaders, WorkQueues)
{
    const struct
    {
        const char *text;
        const char *name;
        const char *hotKey;
        QStringList files;
    } cases[] = {
        {"Web\nCtrl+Shift+W\n/a/b.CR2\n\n/c/Zoë d.jpg\n", "Web", "Ctrl+Shift+W", {"/a/b.CR2", "", "/c/Zoë d.jpg"}},
        {"Print\r\nF5\r\n/x.tif\r\n", "Print", "F5", {"/x.tif"}},
        {"Only a name", "Only a name", "Alt+Q", {}},
        {"", "unchanged", "Alt+Q", {}},
    };
    for (const auto &c : cases) {
        // The list is not empty at the start, to show that the reader appends. A blank line
        // between files stays as an empty entry, but the line end after the last file adds none.
        QStringList files{"/earlier.jpg"};
        QString name = "unchanged";
        QKeySequence hotKey(QStringLiteral("Alt+Q"));
        EXPECT_TRUE(readM4WorkQueue(file("queue.work", c.text), files, name, hotKey)) << c.text;
        EXPECT_EQ(name.toStdString(), c.name);
        // QKeySequence::toString gives portable text by default, so the expected strings hold on
        // every platform.
        EXPECT_EQ(hotKey.toString().toStdString(), c.hotKey);
        EXPECT_EQ(files, QStringList{"/earlier.jpg"} + c.files) << c.text;
    }

    // After a failed open all three outputs must be as they were.
    QStringList files;
    QString name = "unchanged";
    QKeySequence hotKey(QStringLiteral("Alt+Q"));
    lumoratest::MessageCapture log;
    EXPECT_FALSE(readM4WorkQueue(dir.filePath("missing.work"), files, name, hotKey));
    EXPECT_TRUE(log.contains("readM4WorkQueue couldn't open file "));
    EXPECT_TRUE(files.isEmpty());
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(hotKey, QKeySequence(QStringLiteral("Alt+Q")));
}

TEST_F(LegacyReaders, CommandStrings)
{
    // Three quotes in a row stand for one literal quote, a pair with nothing between adds no
    // argument of its own, and an open quote runs to the end of the string.
    const struct
    {
        const char *command;
        QStringList arguments;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"\"\"\"", {"\""}},
        {"say \"\"\"hi\"\"\"", {"say", "\"hi\""}},
        {"a \"\" b", {"a", "b"}},
        {"x\"\"y", {"xy"}},
        {"\"open ended", {"open ended"}},
        {"/usr/bin/app --opt=\"two words\"  last", {"/usr/bin/app", "--opt=two words", "last"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseCombinedArgString(QString::fromUtf8(c.command)), c.arguments) << c.command;

    // Every string of up to seven characters from letters, blanks, tabs and quotes splits as
    // Qt's process class splits it.
    const QString alphabet = QStringLiteral("a \"\t");
    // All levels of the recursion share this string. Each appends one character and chops it off
    // again, so the prefix is whole when the next character is tried.
    QString command;
    // The lambda calls itself, which needs a variable with a named type, and ASSERT_EQ needs a
    // function that returns void. A failed assertion leaves only the innermost call, so the
    // callers go on with their other characters.
    const std::function<void(int)> all = [&](int left) {
        ASSERT_EQ(parseCombinedArgString(command), QProcess::splitCommand(command)) << command.toStdString();
        if (left == 0)
            return;
        for (QChar c : alphabet) {
            command.append(c);
            all(left - 1);
            command.chop(1);
        }
    };
    // Four characters and lengths 0 to 7 make 1 + 4 + 16 + ... + 16384 = 21845 strings.
    all(7);
}

TEST_F(LegacyReaders, SettingsFiles)
{
    // The source has an option, a second layer and a region, so the round trip covers each level
    // of the settings.
    Settings source(true);
    source.mainLayer()->options()->setInt(id("cont"), 0, 14, false);
    source.addLayer(layer(1, 1, "Sky"));
    source.layerByID(1)->addRegion(new TestDisc(0, 0, 3));
    SXMPMeta meta;
    registerXMP(meta);
    ASSERT_TRUE(source.exportXMP(meta, "mib:settings/", kXMP_NS_TopLevel));
    XQString packet;
    meta.SerializeToBuffer(&packet); // a full packet with its wrapper, as preset files hold it

    Settings read(false);
    ASSERT_TRUE(marlet::loadSettings(file("preset.lmpset", QString(packet).toUtf8()), &read));
    EXPECT_EQ(describe(read), describe(source));

    // Only the version of the settings decides; the packet is read whatever else it holds.
    Settings later(false);
    // XMP can write a simple value as element text or as an attribute, so both spellings of the
    // version are changed.
    const QByteArray laterPacket = QString(packet).toUtf8().replace(">66<", ">68<").replace("\"66\"", "\"68\"");
    EXPECT_FALSE(marlet::loadSettings(file("later.lmpset", laterPacket), &later));
    // A refused file must leave no layers behind.
    EXPECT_EQ(later.numLayers(), 0);

    const struct
    {
        const char *name;
        // A null array and an empty one differ here: the first creates no file, the second a file
        // of zero bytes. The binary row gives its length because its first byte is zero and would
        // end a C string.
        QByteArray bytes; // null: no file
        const char *logged;
    } failures[] = {
        {"missing.lmpset", QByteArray(), "File does not exist or could not be opened: "},
        {"empty.lmpset", QByteArray(""), "Error reading Settings file: "},
        {"other.lmpset", "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                         "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='image/jpeg'/>"
                         "</rdf:RDF></x:xmpmeta>",
         nullptr},
        {"broken.lmpset", "<x:xmpmeta><rdf:RDF", "XMP Error: "},
        {"binary.lmpset", QByteArray("\x00\x01\x02\xff", 4), "XMP Error: "},
    };
    for (const auto &f : failures) {
        const QString path = f.bytes.isNull() ? dir.filePath(f.name) : file(f.name, f.bytes);
        Settings s(false);
        // Made anew for each row, so messages of an earlier row cannot satisfy or spoil the check.
        lumoratest::MessageCapture log;
        EXPECT_FALSE(marlet::loadSettings(path, &s)) << f.name;
        if (f.logged) {
            EXPECT_TRUE(log.contains(f.logged)) << f.name;
        } else {
            // Well-formed XMP without settings is refused silently, unlike a file that cannot be
            // parsed.
            EXPECT_TRUE(log.lines().isEmpty()) << f.name;
        }
    }
    lumoratest::MessageCapture log;
    EXPECT_FALSE(marlet::loadSettings(file("x.lmpset", "x"), nullptr));
    EXPECT_TRUE(log.hasLine("No settings passed into loadSettings"));
}

TEST_F(LegacyReaders, RealSidecarsHoldNoSettings)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QDir folder(lumoratest::testImagesDir() + "/xmp");
    const QStringList sidecars = folder.entryList({"*.xmp"}, QDir::Files);
    // With an empty folder the loop would run zero times and the test would pass without checking
    // anything.
    ASSERT_FALSE(sidecars.isEmpty());
    for (const QString &name : sidecars) {
        Settings s(false);
        EXPECT_FALSE(marlet::loadSettings(folder.filePath(name), &s)) << name.toStdString();
        EXPECT_EQ(s.numLayers(), 0);
        // Nor are they ".mib" sidecars, but reading one as such is harmless.
        OptionList list(true);
        EXPECT_TRUE(marlet::loadMibFile(folder.filePath(name), &list));
        EXPECT_EQ(list.count(), 0) << name.toStdString();
    }
}

} // namespace
