/*
 * Checks which translation wins when the program, the user and a plug-in all supply the same text,
 * and what becomes of the installed translators after a broken file, a language change and
 * teardown. The fixture copies compiled .qm files into a temporary system, user and plug-in folder
 * and points the globals object at the first two; the plug-in's file is offered through a host
 * that a test installs before it calls setLanguage. Results are then read through
 * QCoreApplication::translate, so they reflect the process-wide translator list rather than
 * anything the globals object reports.
 */
#include "Globals.h"
#include "GlobalsTestSupport.h"
#include "MessageCapture.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

namespace {

using lumoratest::LoggingPluginHost;

// Looks the text up anew at each call, so the result follows the translators installed at that
// moment. When none of them knows the text, the source string "Hello" comes back.
QString fixtureHello()
{
    return QCoreApplication::translate("Fixture", "Hello");
}

// The user's and the plug-in's files leave this string out, so it shows whether an earlier source
// still answers once later ones are installed on top.
QString fixtureProgramOnly()
{
    return QCoreApplication::translate("Fixture", "Only in the program");
}

// The program's, the user's and a plug-in's translations, compiled by lrelease from
// tests/data/translations, each copied to a name the language filter takes; beside them a broken
// file and files of other languages.
class GlobalsTranslations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_system = m_tmp.filePath(QStringLiteral("system"));
        m_user = m_tmp.filePath(QStringLiteral("user"));
        place(QStringLiteral("program_de.qm"), m_system + QStringLiteral("/locale/lumora_de.qm"));
        place(QStringLiteral("program_fr.qm"), m_system + QStringLiteral("/locale/lumora_fr.qm"));
        // The base name differs from the program's files: the user's file is expected to load on
        // its _de ending alone.
        place(QStringLiteral("user_de.qm"), m_user + QStringLiteral("/locale/mine_de.qm"));
        lumoratest::writeBytes(m_user + QStringLiteral("/locale/broken_de.qm"), "not a translation");
        // Upper-case language code and suffix: the tests expect this name to be taken for German,
        // so the filter has to ignore case.
        m_pluginFile = m_tmp.filePath(QStringLiteral("plugin/Resources/Plugin_DE.QM"));
        place(QStringLiteral("plugin_de.qm"), m_pluginFile);
        m_globals->setFolders(MString(m_user), MString(m_system));
    }

    // QFile::copy does not overwrite, so each target must be a new path. The ASSERT macros need
    // this helper to return void.
    void place(const QString &built, const QString &target)
    {
        const QString source = QCoreApplication::applicationDirPath() + QStringLiteral("/translations/") + built;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
        ASSERT_TRUE(QFile::copy(source, target)) << source.toStdString();
    }

    void installPluginHost()
    {
        // No file exists behind the French path. A German run has to drop it by name, and a French
        // run gets no plug-in text from it.
        m_globals->setPluginHost(std::make_unique<LoggingPluginHost>(
            QStringList{m_pluginFile, m_tmp.filePath(QStringLiteral("plugin/Resources/Plugin_fr.qm"))}));
    }

    // Must be declared before m_globals, whose initializer takes a path from it. Destruction runs
    // in reverse, so the settings folder outlives the globals object.
    QTemporaryDir m_tmp;
    lumoratest::ScopedGlobals m_globals{m_tmp.filePath(QStringLiteral("settings.ini"))};
    QString m_system;
    QString m_user;
    QString m_pluginFile;
};

TEST_F(GlobalsTranslations, LaterSourcesWin)
{
    // The first case installs the plug-in host too and still expects the program's text: with
    // systemOnly true, both the user's folder and the plug-in's files are left out.
    const struct
    {
        const char *name;
        bool systemOnly;
        bool plugin;
        const char *hello;
    } cases[] = {
        {"program only", true, true, "Hallo (Programm)"},
        {"user beats program", false, false, "Hallo (Benutzer)"},
        {"plug-in beats both", false, true, "Hallo (Plug-in)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the host of the previous case; otherwise "user beats program" would still be
        // offered the plug-in's file.
        m_globals->setPluginHost(nullptr);
        if (c.plugin)
            installPluginHost();
        m_globals->setLanguage(1, c.systemOnly);
        EXPECT_EQ(fixtureHello(), QString::fromUtf8(c.hello));
        // Strings the later files leave out still come from the earlier ones.
        EXPECT_EQ(fixtureProgramOnly(), QStringLiteral("Nur im Programm"));
        EXPECT_EQ(m_globals->language(), 1);
    }
}

TEST_F(GlobalsTranslations, BrokenFileIsLoggedAndSkipped)
{
    installPluginHost();
    lumoratest::MessageCapture log;
    m_globals->setLanguage(1, false);
    const QString locale = QDir(m_user + QStringLiteral("/locale")).absolutePath();
    EXPECT_TRUE(log.hasLine(QStringLiteral("Failed to load ") + locale + QStringLiteral("/broken_de.qm")));
    EXPECT_TRUE(log.hasLine(QStringLiteral("Loaded ") + locale + QStringLiteral("/mine_de.qm")));
    EXPECT_TRUE(log.hasLine(QStringLiteral("Added plugin locale file: ") + m_pluginFile));
    // The French path must be filtered out before any attempt to load it, since a failed load
    // would leave its name in the log.
    EXPECT_FALSE(log.contains(QStringLiteral("Plugin_fr.qm")));
    // Three are the program's, the user's and the plug-in's German files; the broken file leaves
    // no translator behind.
    EXPECT_EQ(m_globals->installedTranslators().size(), 3);
    EXPECT_EQ(fixtureHello(), QStringLiteral("Hallo (Plug-in)"));
    EXPECT_EQ(m_globals->appSettings()->value(QStringLiteral("Preferences/General/Language")).toInt(), 1);
}

TEST_F(GlobalsTranslations, ChangingLanguageLeavesNoTextOfTheOldOne)
{
    installPluginHost();
    m_globals->setLanguage(1, false);
    m_globals->setLanguage(2, false);
    EXPECT_EQ(fixtureHello(), QStringLiteral("Bonjour (programme)"));
    // The French program file lacks this string, so the source text is expected. "Nur im Programm"
    // here would mean that a German translator is still installed.
    EXPECT_EQ(fixtureProgramOnly(), QStringLiteral("Only in the program"));
    EXPECT_EQ(m_globals->getHelpLocation().qstring(), QStringLiteral("/webhelp/fr/index.html"));
}

TEST_F(GlobalsTranslations, RepeatKeepsOneSetAndDestructionRemovesIt)
{
    installPluginHost();
    m_globals->setLanguage(1, false);
    m_globals->setLanguage(1, false);
    // QPointer turns null when its object is deleted, so the final loop proves deletion and not
    // just removal from the application.
    QList<QPointer<QTranslator>> installed;
    for (QTranslator *translator : m_globals->installedTranslators())
        installed << translator;
    // Three, not six: the second call replaces the first set even though the language is the same.
    EXPECT_EQ(installed.size(), 3);

    // Destroys the globals object while the fixture still lives, so that the state after its
    // destruction can be looked at.
    m_globals.reset();
    EXPECT_EQ(fixtureHello(), QStringLiteral("Hello"));
    for (const QPointer<QTranslator> &translator : installed)
        EXPECT_TRUE(translator.isNull());
}

} // namespace
