// The Development page: there only in developer mode; its instant switches, what it stores on
// apply and what the next start makes of it (in a child process), and the ArgyllCMS folders.

#include "PreferencePagesTestSupport.h"
#include "PreferencesTestSupport.h"

#include "ArgyllCameraProfiler.h"
#include "ChildProcess.h"
#include "DevelPrefs.h"
#include "ScriptedPrompter.h"
#include "StartupPreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>

#include <iostream>

namespace {

// Fixture for the Development page that turns developer mode on in the settings, so that each
// PreferencesDialog a test builds has the page. Tests either use DevelPrefs alone, calling load
// and save themselves, or go through the dialog to see what accept and reject store. They find the
// controls by object name and check the results in the application's settings.
class DevelPageTest : public preferencestest::PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        settings().setValue(QStringLiteral("NoRodiveraWishes"), PreferencesDialog::kDeveloperWishes);
    }
    QSettings &settings() { return *(*m_globals)->appSettings(); }
    // Searches the page's children at any depth. Both the object name and the type must match, so
    // a control that changed its class is reported as missing just like a renamed one.
    template <typename T>
    T *control(QWidget &page, const char *name)
    {
        T *found = page.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    lumoratest::ScriptedPrompter m_prompter;
};

TEST_F(DevelPageTest, ThePageIsThereOnlyInDeveloperMode)
{
    for (const int wishes : {PreferencesDialog::kDeveloperWishes, 730, 0}) {
        SCOPED_TRACE(wishes);
        // Set before the dialog is built, since the dialog's pages depend on it. 730 and 0 both
        // stand for a value other than the developer one.
        settings().setValue(QStringLiteral("NoRodiveraWishes"), wishes);
        PreferencesDialog dialog(nullptr, nullptr, false, {});
        const bool developer = wishes == PreferencesDialog::kDeveloperWishes;
        // dynamic_cast turns a null page into null, so a dialog without the page and one with
        // another type of page both count as "not there".
        EXPECT_EQ(dynamic_cast<DevelPrefs *>(dialog.page(PreferencesDialog::eDevelopmentPane)) != nullptr, developer);
        EXPECT_EQ(dialog.m_listBox->count(), developer ? 15 : 14);
        // Without developer mode the profiler switch changes nothing.
        (*m_globals)->setProfilerModePreference(true);
        EXPECT_EQ((*m_globals)->profilerMode(), developer);
        EXPECT_EQ(settings().contains(QStringLiteral("/Preferences/Devel/profilerMode")), developer);
        // The stored key and the live mode are both put back, so the next value starts without a
        // trace of this round.
        settings().remove(QStringLiteral("/Preferences/Devel/profilerMode"));
        (*m_globals)->setProfilerMode(false);
    }
}

TEST_F(DevelPageTest, WithNothingStoredThePageShowsItsDefaultsAndStoresTheInstantSwitches)
{
    DevelPrefs page(nullptr);
    page.loadSettings();
    // These switches are on when their keys are missing; the two in the next loop are off.
    for (const char *name : {"blackSub", "inputScale", "applyGains", "hr_checkbox", "chkWheelUpZoomsIn", "m_lowMemCheck"})
        EXPECT_TRUE(control<QCheckBox>(page, name)->isChecked()) << name;
    for (const char *name : {"chkProfilerMode", "chkAdvancedColorCorrection"})
        EXPECT_FALSE(control<QCheckBox>(page, name)->isChecked()) << name;
    EXPECT_EQ(control<QComboBox>(page, "resource_combo")->currentText(), QStringLiteral("Normal"));
    EXPECT_TRUE(control<QLineEdit>(page, "txtBin")->text().isEmpty());
    // Checking the wheel box from its unchecked start stored the missing key's default.
    EXPECT_TRUE(settings().value(QStringLiteral("/Preferences/wheelUpZoomsIn")).toBool());
}

TEST_F(DevelPageTest, TheWheelAndColourSwitchesAreWrittenAtOnceAndSurviveCancel)
{
    {
        PreferencesDialog dialog(nullptr, nullptr, false, {});
        QWidget &page = *dialog.page(PreferencesDialog::eDevelopmentPane);
        control<QCheckBox>(page, "chkWheelUpZoomsIn")->setChecked(false);
        control<QCheckBox>(page, "chkAdvancedColorCorrection")->setChecked(true);
        control<QComboBox>(page, "resource_combo")->setCurrentIndex(1);
        // Reject drops only what waits for an apply. The two check boxes wrote their keys the
        // moment they were toggled, while the resource choice was still pending, so its key never
        // appears.
        dialog.reject();
    }
    EXPECT_FALSE(settings().value(QStringLiteral("/Preferences/wheelUpZoomsIn")).toBool());
    EXPECT_TRUE(settings().value(QStringLiteral("/Preferences/SelectiveColorWidget/showAdvancedControls")).toBool());
    EXPECT_FALSE(settings().contains(QStringLiteral("/Preferences/Devel/resourceUsage")));
}

TEST_F(DevelPageTest, AChosenFolderIsStoredOnlyWhenTheDialogApplies)
{
    const QString folder = m_home.filePath(QStringLiteral("argyll/bin"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Reject runs first, while no path is stored, so the missing keys can be told from stored
    // ones. The accepting round then writes both.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        PreferencesDialog dialog(nullptr, nullptr, false, {});
        // The cast to a reference throws std::bad_cast for a page of another type, so the test
        // stops there.
        auto &page = dynamic_cast<DevelPrefs &>(*dialog.page(PreferencesDialog::eDevelopmentPane));
        // A folder that is not there changes nothing.
        m_prompter.scriptFolder(m_home.filePath(QStringLiteral("missing")));
        page.on_btnBin_clicked();
        EXPECT_TRUE(page.binFolder().isEmpty());
        m_prompter.scriptFolder(folder);
        page.on_btnBin_clicked();
        EXPECT_EQ(control<QLineEdit>(page, "txtBin")->text(), folder);
        ok ? dialog.accept() : dialog.reject();
        EXPECT_EQ(settings().value(QStringLiteral("ArgyllCms/binPath")).toString(), ok ? folder : QString());
        // The fallback "unset" separates a missing key from an empty value. Accepting stores the
        // reference folder as an empty string although it was never chosen; rejecting leaves the
        // key out.
        EXPECT_EQ(settings().value(QStringLiteral("ArgyllCms/refPath"), QStringLiteral("unset")).toString(),
                  ok ? QString() : QStringLiteral("unset"));
    }
}

// What the next start of the program makes of the settings file: the late start-up's reading.
LUMORA_TEST_CHILD(developerStart)
{
    // The only argument is the path of the settings file that the parent test wrote.
    lumoratest::ScopedGlobals restarted(arguments.value(0));
    StartupPreferences::Sources sources;
    // The stored values go into the preferences before the page is made, so that the page shows
    // what a start reads and not just what the file says.
    restarted->preferences().read(*restarted->appSettings(), sources);
    DevelPrefs page(nullptr);
    page.loadSettings();
    // Booleans print as 1 or 0, so the parent can compare one line such as "hr 1 usage Ludicrous
    // black 1".
    std::cout << "hr " << page.findChild<QCheckBox *>(QStringLiteral("hr_checkbox"))->isChecked() << " usage "
              << page.findChild<QComboBox *>(QStringLiteral("resource_combo"))->currentText().toStdString()
              << " black " << page.findChild<QCheckBox *>(QStringLiteral("blackSub"))->isChecked() << std::endl;
    return 0;
}

TEST_F(DevelPageTest, HighlightRecoveryAndTheRawSwitchesAreOnAgainAfterARestartAndLudicrousStays)
{
    {
        DevelPrefs page(nullptr);
        page.loadSettings();
        control<QCheckBox>(page, "hr_checkbox")->setChecked(false);
        control<QCheckBox>(page, "blackSub")->setChecked(false);
        control<QComboBox>(page, "resource_combo")->setCurrentIndex(1);
        page.saveSettings();
    }
    // In the running program both switches are off after the save; only the next start turns them
    // on again.
    EXPECT_FALSE((*m_globals)->blackSub());
    EXPECT_EQ((*m_globals)->hrON(), 0);
    // The child process sees only what is on disk, so the changes must be written out before it
    // starts.
    settings().sync();
    QSettings written(settings().fileName(), QSettings::IniFormat);
    // Stored as the text "false", while the globals report the same switch as the number 0.
    EXPECT_EQ(written.value(QStringLiteral("/Preferences/Devel/hrON")).toString(), QStringLiteral("false"));
    EXPECT_EQ(written.value(QStringLiteral("/Preferences/Devel/resourceUsage")).toInt(), 1);

    // A separate process has none of this test's live state, so what it prints can come only from
    // the file and the start-up reading.
    QProcess child;
    lumoratest::startChild(child, "developerStart", {settings().fileName()});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    // Highlight recovery is on although the file says false, and black subtraction is on although
    // it was switched off, while resource index 1 comes back as "Ludicrous". trimmed() removes the
    // line end that std::endl added.
    EXPECT_EQ(child.readAllStandardOutput().trimmed(), QByteArray("hr 1 usage Ludicrous black 1"));
}

TEST_F(DevelPageTest, ThePlaceholdersNameTheSystemsArgyll)
{
    DevelPrefs page(nullptr);
    const QString bin = control<QLineEdit>(page, "txtBin")->placeholderText();
    const QString ref = control<QLineEdit>(page, "txtRef")->placeholderText();
    // These two checks need no ArgyllCMS, as the placeholders are fixed text for the platform's
    // usual folders. The checks after the skip need the installed files.
    EXPECT_EQ(bin, QStringLiteral("/usr/bin"));
    EXPECT_EQ(ref, QStringLiteral("/usr/share/color/argyll/ref"));
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/scanin")))
        GTEST_SKIP() << "ArgyllCMS is not installed";
    EXPECT_TRUE(QFileInfo(QDir(bin).filePath(QStringLiteral("scanin"))).isExecutable());
    for (const char *file : {"ColorChecker.cht", "ColorChecker.cie"})
        EXPECT_TRUE(QFileInfo::exists(QDir(ref).filePath(QString::fromLatin1(file)))) << file;
}

TEST_F(DevelPageTest, TabVisitsTheInputsInOrder)
{
    // The page is reached through the dialog, which works because SetUp turned developer mode on.
    // Each folder field is followed directly by its own browse button.
    preferencestest::expectTabChainAndScreenshot(
            PreferencesDialog::eDevelopmentPane,
            {"chkProfilerMode", "txtBin", "btnBin", "txtRef", "btnRef", "blackSub", "inputScale", "applyGains",
             "resource_combo", "chkWheelUpZoomsIn", "chkAdvancedColorCorrection", "hr_checkbox", "m_lowMemCheck"},
            QStringLiteral("PreferencesDevelopment"));
}

} // namespace
