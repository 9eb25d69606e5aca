/*
 * Tests the translation of names through a folder's locale.txt, in which a section is the name and
 * its keys are language codes. The mapper reads the file when it is constructed but asks for the
 * current language at each translate call. A mapper therefore has to be made after its file is
 * written, yet keeps working across language changes. When nothing matches, the name itself comes
 * back. The fixture supplies a globals object to hold the language, and the last test takes it
 * away.
 */
#include "LocaleMapper.h"

#include "GlobalsTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Written as a person would: raw UTF-8, one section per name.
const char kMappingFile[] = "[Schärfen]\n"
                            "de=Schärfen stark\n"
                            "ja=シャープ\n"
                            "[シャープ]\n"
                            "en=Sharp\n"
                            "fr=Netteté\n"
                            "[Portrait]\n"
                            "fr=Portrait, chaud\n"
                            "[Empty]\n"
                            "[Blank]\n"
                            "de=\n"
                            "[soft]\n"
                            "de=weich\n"
                            "[Soft]\n"
                            "de=Weich\n"
                            "[Other codes]\n"
                            "pt=Outro\n";

class LocaleMapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        // Just the path is set here. The file appears when a test calls writeMappingFile, which
        // lets a test build a mapper before there is anything to read.
        m_folder = m_tmp.filePath(QStringLiteral("presets"));
        m_globals->setFolders(MString(m_tmp.filePath(QStringLiteral("user"))), MString(m_tmp.filePath(QStringLiteral("system"))));
    }
    void writeMappingFile() { lumoratest::writeBytes(m_folder + QStringLiteral("/locale.txt"), kMappingFile); }

    // Declared first because m_globals builds its settings path from it, and destroyed last for
    // the same reason.
    QTemporaryDir m_tmp;
    lumoratest::ScopedGlobals m_globals{m_tmp.filePath(QStringLiteral("settings.ini"))};
    QString m_folder;
};

TEST_F(LocaleMapperTest, TranslatesForTheCurrentLanguage)
{
    writeMappingFile();
    const LocaleMapper mapper(m_folder, QStringLiteral("xmp"));
    // The language numbers pair with the file's keys as 0 en, 1 de, 2 fr and 5 ja. For {5,
    // "Schärfen"} the section [Schärfen] is found and its ja key gives "シャープ"; for {0, "Schärfen"}
    // the same section has no en key, so the name is returned unchanged.
    const struct
    {
        int language;
        const char *name;
        const char *expected;
    } cases[] = {
        {1, "Schärfen", "Schärfen stark"},
        {5, "Schärfen", "シャープ"},
        {0, "Schärfen", "Schärfen"},           // no key for the language
        {0, "シャープ", "Sharp"},               // English names count while the interface is English
        {2, "シャープ", "Netteté"},
        {2, "Portrait", "Portrait, chaud"},     // an unquoted comma stays part of the name
        {1, "Blank", ""},                       // an empty value is a translation too
        {1, "Empty", "Empty"},                  // a section without keys
        {1, "Missing", "Missing"},              // no section
        {1, "soft", "weich"},                   // names differing in case are different names
        {1, "Soft", "Weich"},
        {1, "SOFT", "SOFT"},
        {4, "Other codes", "Other codes"},      // codes no interface language asks for
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.language << " " << c.name);
        // One mapper serves all cases, so each row also depends on the new language being noticed
        // without rebuilding it.
        m_globals->setLanguage(c.language, true);
        EXPECT_EQ(mapper.translate(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected));
    }
}

TEST_F(LocaleMapperTest, LanguageChangeShowsAtTheNextCall)
{
    writeMappingFile();
    const LocaleMapper mapper(m_folder, QStringLiteral("xmp"));
    const QString name = QStringLiteral("Schärfen");
    m_globals->setLanguage(1, true);
    EXPECT_EQ(mapper.translate(name), QStringLiteral("Schärfen stark"));
    m_globals->setLanguage(5, true);
    EXPECT_EQ(mapper.translate(name), QStringLiteral("シャープ"));
}

TEST_F(LocaleMapperTest, FileIsReadOnlyWhenTheMapperIsMade)
{
    // German is chosen because the file has a de entry for the name: an unchanged result below
    // then means the file was not read, not that the entry is missing.
    m_globals->setLanguage(1, true);
    // Constructing a mapper on a folder that does not exist must be harmless and leave it without
    // translations.
    const LocaleMapper missingFolder(m_tmp.filePath(QStringLiteral("no such folder")), QStringLiteral("xmp"));
    EXPECT_EQ(missingFolder.translate(QStringLiteral("Schärfen")), QStringLiteral("Schärfen"));

    const LocaleMapper early(m_folder, QStringLiteral("xmp"));
    writeMappingFile();
    // The file exists by now, but this mapper was made before it and does not look again; the one
    // made next does find the entry.
    EXPECT_EQ(early.translate(QStringLiteral("Schärfen")), QStringLiteral("Schärfen"));
    const LocaleMapper late(m_folder, QStringLiteral("xmp"));
    EXPECT_EQ(late.translate(QStringLiteral("Schärfen")), QStringLiteral("Schärfen stark"));
}

TEST(LocaleMapper, WithoutGlobalsEnglishIsAsked)
{
    QTemporaryDir tmp;
    // The en value differs from the section name, so "Crisp" proves that the en key was looked up;
    // falling back to the name would give "Sharp".
    lumoratest::writeBytes(tmp.filePath(QStringLiteral("locale.txt")), "[Sharp]\nen=Crisp\nde=Scharf\n");
    Globals *saved = globals;
    // The pointer is shared by the whole process and must be restored before the test ends. The
    // check in between is an EXPECT, which lets execution continue to the restore after a failure.
    globals = nullptr;
    const LocaleMapper mapper(tmp.path(), QStringLiteral("xmp"));
    EXPECT_EQ(mapper.translate(QStringLiteral("Sharp")), QStringLiteral("Crisp"));
    globals = saved;
}

} // namespace
