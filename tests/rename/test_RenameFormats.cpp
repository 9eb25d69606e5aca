// The named rename formats: "rename.txt" of the interface language read and written as a table,
// trimming, blank names, replacement, name order, and the language folder.

#include "RenameFormats.h"
#include "RenameTestSupport.h"

#include "FullDisk.h"
#include "MessageCapture.h"

#include <QDir>
#include <QFile>

namespace {

class RenameFormatsTest : public renametest::RenameTest
{
protected:
    void SetUp() override
    {
        RenameTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_previousHome = globals->getUserHome().qstring();
        m_previousSystemHome = globals->getSystemHome().qstring();
        m_previousLanguage = globals->language();
        globals->setFolders(MString(m_home.path()), MString(m_home.path()));
        globals->setLanguage(0, true);
    }
    void TearDown() override
    {
        globals->setLanguage(m_previousLanguage, true);
        globals->setFolders(MString(m_previousHome), MString(m_previousSystemHome));
        RenameTest::TearDown();
    }
    QString englishFile() const { return m_home.filePath(QStringLiteral("locale/en/rename.txt")); }
    void writeEnglish(const QByteArray &text) const
    {
        QDir().mkpath(m_home.filePath(QStringLiteral("locale/en")));
        lumoratest::writeBytes(englishFile(), text);
    }

    QString m_previousHome;
    QString m_previousSystemHome;
    int m_previousLanguage = 0;
};

} // namespace

// Lines read as a table: trimmed, split at the first "|||", blank names and lines without a
// separator skipped, the later line of a name winning; a format names its last name.
TEST_F(RenameFormatsTest, FileReadAsATable)
{
    const struct
    {
        const char *text;
        QMap<QString, QString> formats;
    } cases[] = {
        {"  Web  |||  [oname]_web  \n", {{"Web", "[oname]_web"}}},
        {"|||[seq]\n   |||x\nno separator\n\n", {}},
        {"a|||b|||c\r\nA|||1\na|||2\n", {{"a", "2"}, {"A", "1"}}},
        {"Reise nach Köln|||[date]_[4seq]\n旅行|||[year]/[oname]", {{"Reise nach Köln", "[date]_[4seq]"}, {"旅行", "[year]/[oname]"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        writeEnglish(QByteArray(c.text));
        RenameFormats formats;
        EXPECT_EQ(formats.formats(), c.formats);
    }
    writeEnglish("One|||[seq]\nTwo|||[seq]\n");
    RenameFormats formats;
    EXPECT_EQ(formats.name(QStringLiteral(" [seq] ")), QStringLiteral("Two"));
    EXPECT_EQ(formats.format(QStringLiteral(" One ")), QStringLiteral("[seq]"));
    EXPECT_EQ(formats.format(QStringLiteral("Three")), QString());
}

// add and remove: blank names and unknown names change nothing and save nothing; a name added
// again replaces its format; the file is written in name order, upper case first.
TEST_F(RenameFormatsTest, AddRemoveAndSave)
{
    writeEnglish("keep|||[oname]\n");
    RenameFormats formats;
    QFile::remove(englishFile());
    formats.add(QStringLiteral("   "), QStringLiteral("[seq]"), true);
    formats.remove(QStringLiteral("absent"), true);
    EXPECT_FALSE(QFile::exists(englishFile()));
    EXPECT_EQ(formats.formats().size(), 1);

    formats.add(QStringLiteral("b"), QStringLiteral("[seq]"), false);
    formats.add(QStringLiteral("A"), QStringLiteral("[cseq]"), false);
    formats.add(QStringLiteral(" a "), QStringLiteral(" [rseq] "), false);
    formats.add(QStringLiteral("b"), QStringLiteral("[jobseq]"), true);
    EXPECT_EQ(lumoratest::readBytes(englishFile()), QByteArray("A|||[cseq]\na|||[rseq]\nb|||[jobseq]\nkeep|||[oname]\n"));
    formats.remove(QStringLiteral(" keep"), true);
    EXPECT_EQ(formats.name(QStringLiteral("[oname]")), QString());
    EXPECT_EQ(lumoratest::readBytes(englishFile()), QByteArray("A|||[cseq]\na|||[rseq]\nb|||[jobseq]\n"));
}

// The file of the interface language, made with its folder when missing; a list that cannot be
// read or written says so and keeps what it holds.
TEST_F(RenameFormatsTest, LanguageFolder)
{
    EXPECT_EQ(Globals::nameForLanguage(7).qstring(), QStringLiteral("en"));
    globals->setLanguage(5, true);
    EXPECT_EQ(RenameFormats::file(), m_home.filePath(QStringLiteral("locale/ja/rename.txt")));
    lumoratest::MessageCapture log;
    RenameFormats formats;
    EXPECT_TRUE(log.hasLine(QStringLiteral("Failed to open rename formats file: ") + RenameFormats::file()));
    formats.add(QStringLiteral("日付"), QStringLiteral("[date]"), true);
    EXPECT_EQ(QString::fromUtf8(lumoratest::readBytes(RenameFormats::file())), QStringLiteral("日付|||[date]\n"));

    // A language folder that cannot be made: the save fails, the list keeps its formats.
    globals->setLanguage(1, true);
    lumoratest::writeBytes(m_home.filePath(QStringLiteral("locale/de")), QByteArray("a file"));
    EXPECT_FALSE(formats.save());
    EXPECT_FALSE(formats.load());
    EXPECT_EQ(formats.format(QStringLiteral("日付")), QStringLiteral("[date]"));
}

// The formats the program ships read in every language: a few by date, name and counter.
TEST_F(RenameFormatsTest, TheShippedFormatsOfEveryLanguage)
{
    globals->setFolders(MString(lumoratest::defaultSystemHome() + QStringLiteral("/defaults")), MString(m_home.path()));
    for (int language = 0; language < Globals::kLanguageCount; ++language) {
        SCOPED_TRACE(language);
        globals->setLanguage(language, true);
        RenameFormats formats;
        EXPECT_EQ(formats.formats().size(), 6);
        EXPECT_EQ(formats.format(QStringLiteral("Date and number")), QStringLiteral("[date]_[4seq]"));
        EXPECT_EQ(formats.format(QStringLiteral("Original name and number")), QStringLiteral("[oname]_[4seq]"));
        EXPECT_EQ(formats.name(QStringLiteral("[date]_[oname]")), QStringLiteral("Date and original name"));
    }
}

// On a full disk the formats file keeps its bytes and the save says which file failed.
TEST_F(RenameFormatsTest, AFullDiskKeepsTheFormatsFile)
{
    lumoratest::FullDisk disk(64);
    LUMORA_REQUIRE_FULL_DISK(disk);
    globals->setFolders(MString(disk.path()), MString(m_home.path()));
    ASSERT_TRUE(QDir().mkpath(disk.filePath(QStringLiteral("locale/en"))));
    lumoratest::expectRefusedWhenFull(disk, QStringLiteral("locale/en/rename.txt"), QByteArray("keep|||[oname]\n"),
                                      [](const QString &path, QString &error) {
                                          RenameFormats formats;
                                          EXPECT_EQ(formats.format(QStringLiteral("keep")), QStringLiteral("[oname]"));
                                          const bool stored = formats.add(QStringLiteral("new"), QStringLiteral("[seq]"), true, &error);
                                          EXPECT_TRUE(error.startsWith(path + QStringLiteral(": "))) << error.toStdString();
                                          return stored;
                                      });
}
