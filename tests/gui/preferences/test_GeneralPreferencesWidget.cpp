// The General page: its values loaded and stored again, the folder keys over two "OK"s, the
// language question's three answers, and the immediate removal of the remembered warnings.

#include "PreferencesPagesSupport.h"

#include "GeneralPreferencesWidget.h"
#include "ScriptedPrompter.h"

#include <QFile>
#include <QTest>

namespace {

using preferencestest::PagesTest;

// The tests share one path: startWith or direct settings, a page from loadedPage, a change to its
// inputs, saveSettings, and then a look at the store and the globals. The fixture adds no state of
// its own, and the page is owned by the test, so a second page shows what a reopened dialog would.
class GeneralPageTest : public PagesTest
{
protected:
    static std::unique_ptr<GeneralPreferencesWidget> loadedPage() { return loaded<GeneralPreferencesWidget>(); }
};

TEST_F(GeneralPageTest, ValuesAreShownAndStoredBackWithTheirConversions)
{
    struct Case
    {
        const char *key;
        QVariant stored;
        // The text on the page; for a check box, "true" or "false".
        QString shown;
        QVariant storedAgain;
    };
    // The hover time is stored in milliseconds and shown in seconds with two decimals: 1234 shows
    // as 1.23 and goes back as 1230, losing the last digit. The click tool size 5 matches no
    // entry, so the page shows "Small" and stores its index 2.
    const Case cases[] = {
            {"/Preferences/General/hovertime", 1234, QStringLiteral("1.23"), 1230},
            {"/Preferences/General/hovertime", 500, QStringLiteral("0.50"), 500},
            {"/Preferences/General/clicktoolsize", 5, QStringLiteral("Small"), 2},
            {"/Preferences/General/clicktoolsize", 1, QStringLiteral("Medium"), 1},
            {"/Preferences/General/allowHover", true, QStringLiteral("true"), true},
            {"/Preferences/General/DoAllowCatalogXMPCreation", false, QStringLiteral("false"), false},
            {"/Preferences/General/DoCheckForUpdatesOnStartup", false, QStringLiteral("false"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        startWith({{QString::fromLatin1(c.key), c.stored}});
        auto page = loadedPage();
        const QString key = QString::fromLatin1(c.key);
        QString shown;
        // The key's ending picks the input to read. Keys that match no branch fall through to the
        // update check box, so a case for another setting needs its own branch.
        if (key.endsWith(QLatin1String("hovertime")))
            shown = page->m_hovertime->text();
        else if (key.endsWith(QLatin1String("clicktoolsize")))
            shown = page->m_clickCombo->currentText();
        else if (key.endsWith(QLatin1String("allowHover")))
            shown = page->m_allowHover->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
        else if (key.endsWith(QLatin1String("XMPCreation")))
            shown = page->m_bDoAllowCatalogXMPCreation->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
        else
            shown = page->m_bDoCheckForUpdatesOnStartup->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
        EXPECT_EQ(shown, c.shown);
        // Removed so that the value found afterwards must have been written by this save, even
        // where it did not change.
        settings().remove(key);
        page->saveSettings();
        // Compared as text, so a number or flag counts as equal whether it comes back typed or as
        // a string.
        EXPECT_EQ(stored(key).toString(), c.storedAgain.toString());
    }
    // A typed delay of 2.5 s is 2500 ms, in force for the running program at once.
    auto page = loadedPage();
    page->m_hovertime->setValue(2.5);
    page->saveSettings();
    EXPECT_EQ(stored(QStringLiteral("/Preferences/General/hovertime")).toInt(), 2500);
    EXPECT_EQ((*m_globals)->hoverTime(), 2500);
}

TEST_F(GeneralPageTest, ASecondOkKeepsTheFoldersChosenInTheFirst)
{
    startWith({});
    const QString userKey = QStringLiteral("/Preferences/General/UserFolder");
    const QString catalogKey = QStringLiteral("/Preferences/General/CatalogFolder");
    {
        auto page = loadedPage();
        // With no folder stored, the field shows the folder in use.
        EXPECT_EQ(page->m_userFolder_edit->text(), (*m_globals)->getUserHome().qstring());
        lumoratest::ScriptedPrompter prompter;
        // One answer for two choosers: the first browse takes it, and the second finds none left
        // and counts as cancelled.
        prompter.scriptFolder(m_home.filePath(QStringLiteral("elsewhere")));
        page->browseForUserFolder();
        // Checked before the second browse, which would add its own question to the list. The
        // title ends with the folder in use.
        EXPECT_EQ(prompter.folderQuestions(),
                  QStringList{QStringLiteral("Choose a storage location for Lumora Pro user data: ") + m_home.path()});
        page->browseForCatalogFolder(); // cancelled: the field stays
        page->m_catalogFolder_edit->setText(QStringLiteral("/somewhere/Catalogs"));
        page->saveSettings();
    }
    EXPECT_EQ(stored(userKey).toString(), m_home.filePath(QStringLiteral("elsewhere")));
    auto again = loadedPage();
    // The page must show the stored folder, not the one in use. Otherwise this second OK would
    // write the old home folder over the choice made in the first.
    EXPECT_EQ(again->m_userFolder_edit->text(), m_home.filePath(QStringLiteral("elsewhere")));
    again->saveSettings();
    EXPECT_EQ(stored(userKey).toString(), m_home.filePath(QStringLiteral("elsewhere")));
    EXPECT_EQ(stored(catalogKey).toString(), QStringLiteral("/somewhere/Catalogs"));
    EXPECT_EQ((*m_globals)->getUserHome().qstring(), m_home.path()) << "the folder in use stays until the next start";
}

TEST_F(GeneralPageTest, TheLanguageQuestionTakesTheChangeBackOrRestartsAfterTheSaving)
{
    const QString marker = m_home.filePath(QStringLiteral("restarted"));
    const QString recorder = m_home.filePath(QStringLiteral("recorder.sh"));
    // The script stands in for the program to be restarted and writes its arguments to the marker
    // file. The marker's existence shows that a restart happened, and its content shows how it was
    // called.
    lumoratest::writeBytes(recorder, QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(marker).toUtf8());
    // Without the execute bit the script could not be started.
    QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    (*m_globals)->setRestartProgram(recorder);

    struct Case
    {
        const char *name;
        // No value means the question was closed without an answer, which has to act like the
        // cancel.
        std::optional<bool> answer; // true: "Cancel Language Change", false: "Restart Now"
        int language;
        bool restarts;
    };
    const Case cases[] = {{"cancel", true, 0, false}, {"closed", std::nullopt, 0, false}, {"restart", false, 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(marker);
        (*m_globals)->setLanguage(0, true);
        // Loaded after the language is put back to 0, since the restart case leaves it at 1 and
        // picking 1 would then be no change.
        auto page = loadedPage();
        lumoratest::ScriptedPrompter prompter;
        prompter.scriptTwoButtons(c.answer);
        page->m_languageCombo->setCurrentIndex(1);
        page->saveSettings();
        EXPECT_EQ(prompter.twoButtonQuestions(),
                  QStringList{QStringLiteral("Language Changed: Please restart the application to apply the language "
                                             "changes. [Cancel Language Change|Restart Now]")});
        // Must stand before anything that runs the event loop, or a restart put off until after
        // the save could already have happened.
        EXPECT_FALSE(QFile::exists(marker)) << "nothing starts while the dialog is still saving";
        EXPECT_EQ((*m_globals)->language(), c.language);
        EXPECT_EQ(stored(QStringLiteral("/Preferences/General/Language")).toInt(), c.language);
        // After a cancel the combo goes back too, so the page, the globals and the store agree on
        // language 0 and another OK would not ask again.
        EXPECT_EQ(page->m_languageCombo->currentIndex(), c.restarts ? 1 : 0);
        if (c.restarts) {
            // The macro handles events while it waits, which gives the delayed restart its chance
            // to run.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
            // The shell creates the marker before echo writes to it, so the file can exist and
            // still be empty. The content is therefore waited for as well.
            QTRY_COMPARE_WITH_TIMEOUT(lumoratest::readBytes(marker), QByteArray("-restart\n"), 10000);
        } else {
            // A short run of the event loop, so that a restart wrongly put off would show up
            // before the check.
            QTest::qWait(50);
            EXPECT_FALSE(QFile::exists(marker));
        }
    }
    // The language already in use asks nothing.
    lumoratest::ScriptedPrompter prompter;
    auto page = loadedPage();
    // The last case left language 1 in force and the page was loaded with it, so the save finds no
    // change.
    page->saveSettings();
    EXPECT_TRUE(prompter.twoButtonQuestions().isEmpty());
}

TEST_F(GeneralPageTest, TheTwoButtonsRemoveTheirGroupsAtOnce)
{
    settings().setValue(QStringLiteral("WarningDialog/deleteVersions/ShowWarning"), false);
    settings().setValue(QStringLiteral("WarningDialog/LanguageChanged/ShowWarning"), false);
    settings().setValue(QStringLiteral("DefaultFiles/keywords.xml"), 3);
    // Belongs to neither button's group and has to survive both clicks.
    settings().setValue(QStringLiteral("Other/kept"), 1);
    auto page = loadedPage();
    // The click alone has to do it: saveSettings is not called anywhere in this test.
    QTest::mouseClick(page->resetWarningBtn, Qt::LeftButton);
    QSettings onDisk(settings().fileName(), QSettings::IniFormat);
    EXPECT_FALSE(onDisk.childGroups().contains(QStringLiteral("WarningDialog")));
    // The first button must leave the other one's group alone, so this is checked before the
    // second click.
    EXPECT_TRUE(onDisk.childGroups().contains(QStringLiteral("DefaultFiles")));
    QTest::mouseClick(page->resetDefaultFilesButton, Qt::LeftButton);
    QSettings after(settings().fileName(), QSettings::IniFormat);
    EXPECT_FALSE(after.childGroups().contains(QStringLiteral("WarningDialog")));
    EXPECT_FALSE(after.childGroups().contains(QStringLiteral("DefaultFiles")));
    EXPECT_EQ(after.value(QStringLiteral("Other/kept")).toInt(), 1);
}

} // namespace
