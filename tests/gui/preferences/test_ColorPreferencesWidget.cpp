// The Color Management page: the system profile, files chosen that are missing or not RGB, how a
// default profile is stored, and the view refreshes a save asks for.

#include "PreferencesPagesSupport.h"

#include "ColorPreferencesWidget.h"
#include "ICCManager.h"
#include "PreferencesPagesNeighbours.h"
#include "ScriptedPrompter.h"

namespace {

using preferencestest::PagesTest;

// Drives the page's profile choices and checks its fields, the stored keys, the messages shown and
// the number of view refreshes. SetUp() points the program at the real profiles folder and
// replaces two shared hooks, the view refresh and the display profile source, with lambdas bound
// to the fixture; TearDown() takes them out again. A test stores its starting values, loads a
// page, scripts the answer to the next file question and then calls the page's select method. What
// was chosen reaches the store only with saveSettings().
class ColorPageTest : public PagesTest
{
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        // The program's profiles, among them the working space the checks chain with.
        (*m_globals)->setFolders(MString(m_home.path()), MString(lumoratest::defaultSystemHome()));
        // The lambda holds this fixture, so it must not outlive the test; saves add to the counter
        // through it.
        PreferencesPagesNeighbours::installed().refreshViews = [this] { ++m_refreshes; };
        // The display's profile: an sRGB of the test's own.
        ICCManager::setDisplayProfileSources({[this] { return lumoratest::readBytes(m_srgb); }, {}});
        // The display source above reads the file when it is called, not when it is installed, so
        // writing the profile after it is early enough.
        preferencestest::writeProfile(true, m_srgb);
        preferencestest::writeProfile(false, m_grey);
    }
    void TearDown() override
    {
        // Both hooks are cleared while the fixture still exists, as a later call would reach a
        // destroyed object.
        PreferencesPagesNeighbours::installed() = {};
        ICCManager::setDisplayProfileSources({});
        PagesTest::TearDown();
    }

    static std::unique_ptr<ColorPreferencesWidget> loadedPage() { return loaded<ColorPreferencesWidget>(); }

    int m_refreshes = 0;
    // Only the paths are set here, from the base class's m_home, which is constructed before these
    // members; SetUp() writes the files.
    QString m_srgb = m_home.filePath(QStringLiteral("mine-srgb.icc"));
    QString m_grey = m_home.filePath(QStringLiteral("grey.icc"));
};

TEST_F(ColorPageTest, AFreshStartUsesTheSystemProfileAndSrgbDefaults)
{
    startWith({});
    auto page = loadedPage();
    const QString system = ICCManager::getDefaultMonitorProfileName().qstring();
    ASSERT_TRUE(QFileInfo(system).isFile()) << system.toStdString();
    EXPECT_TRUE(page->chkSystemDefault->isChecked());
    // The field shows the bare file name; the full path comes from monitorProfilePath().
    EXPECT_EQ(page->m_profileEdit->text(), QFileInfo(system).fileName());
    EXPECT_FALSE(page->m_selectButton->isEnabled());
    EXPECT_FALSE(page->m_resetButton->isEnabled());
    EXPECT_EQ(page->m_defaultJPEGProfileEdit->text(), QStringLiteral("srgb.icm"));
    EXPECT_EQ(page->m_defaultTIFFProfileEdit->text(), QStringLiteral("srgb.icm"));
    page->chkSystemDefault->setChecked(false);
    EXPECT_TRUE(page->m_selectButton->isEnabled());
    EXPECT_EQ(page->m_profileEdit->text(), QFileInfo(system).fileName()) << "unticking keeps the profile shown";

    // A stored monitor profile that has gone shows, and saves, the system's.
    startWith({{QStringLiteral("/Preferences/Display/useSystemProfile"), false}});
    (*m_globals)->setMonitorProfile(MString(m_home.filePath(QStringLiteral("gone.icc"))));
    auto gone = loadedPage();
    EXPECT_EQ(gone->monitorProfilePath().qstring(), system);
    gone->saveSettings();
    EXPECT_EQ(stored(QStringLiteral("/Preferences/Display/monitorProfile")).toString(), system);
}

TEST_F(ColorPageTest, AChosenFileThatIsMissingResetsAndOneThatIsNotRgbIsRefused)
{
    // The JPEG and monitor profiles start as m_srgb rather than the defaults, so that a reset and
    // an untouched choice can be told apart below.
    startWith({{QStringLiteral("/Preferences/General/defaultJPEGProfile"), m_srgb},
               {QStringLiteral("/Preferences/Display/useSystemProfile"), false}});
    (*m_globals)->setMonitorProfile(MString(m_srgb));
    auto page = loadedPage();
    lumoratest::ScriptedPrompter prompter;
    prompter.scriptFiles({m_home.filePath(QStringLiteral("missing.icc"))});
    page->selectJPEGProfile();
    // A missing file does not keep the former choice: the field goes from m_srgb to the default.
    EXPECT_EQ(page->m_defaultJPEGProfileEdit->text(), QStringLiteral("srgb.icm"));
    EXPECT_EQ(prompter.informations(), QStringList{QStringLiteral("Lumora Pro: The selected file could not be opened.")});

    prompter.scriptFiles({m_grey});
    page->selectTIFFProfile();
    prompter.scriptFiles({m_grey});
    page->selectProfile();
    EXPECT_EQ(page->m_defaultTIFFProfileEdit->text(), QStringLiteral("srgb.icm"));
    EXPECT_EQ(page->monitorProfilePath().qstring(), m_srgb) << "a refused profile leaves the choice as it was";
    // The boxes come in the order of the calls, TIFF then monitor, and the wording differs between
    // an input and a monitor profile.
    EXPECT_EQ(prompter.informationBoxes(),
              (QStringList{QStringLiteral("Not a valid input profile.: Lumora Pro only supports RGB color profiles. []"),
                           QStringLiteral("Not a valid monitor profile.: Lumora Pro only supports RGB color profiles. []")}));
    // Question 0 was the JPEG one, so index 1 is the TIFF one; it opens in the program's profiles
    // folder.
    EXPECT_EQ(prompter.fileQuestions().at(1),
              QStringLiteral("Choose a default TIFF profile: ") + lumoratest::defaultSystemHome() +
                      QStringLiteral("/Profiles/ [Profile (*.*)] Profile (*.*)"));
}

TEST_F(ColorPageTest, ADefaultProfileIsStoredByNameInProfilesAndByPathElsewhere)
{
    startWith({});
    auto page = loadedPage();
    lumoratest::ScriptedPrompter prompter;
    prompter.scriptFiles({m_srgb});
    page->selectJPEGProfile();
    // This file lies in the Profiles folder, so its name is enough to find it again; m_srgb lies
    // in the test's home and needs its whole path.
    prompter.scriptFiles({lumoratest::defaultSystemHome() + QStringLiteral("/Profiles/Adobe.icm")});
    page->selectTIFFProfile();
    page->saveSettings();
    EXPECT_EQ(stored(QStringLiteral("/Preferences/General/defaultJPEGProfile")).toString(), m_srgb);
    EXPECT_EQ(stored(QStringLiteral("/Preferences/General/defaultTIFFProfile")).toString(), QStringLiteral("Adobe.icm"));
    // The colour manager reads each where the page stored it.
    MString where;
    // Both stored forms must resolve: a full path comes back as it is, a bare name as the path of
    // an existing file.
    ICCManager::getProfileFullPathName((*m_globals)->defaultJPEGProfile(), where);
    EXPECT_EQ(where.qstring(), m_srgb);
    ICCManager::getProfileFullPathName((*m_globals)->defaultTIFFProfile(), where);
    EXPECT_TRUE(QFileInfo(where.qstring()).isFile()) << where.qstring().toStdString();
    page->resetJpegProfile();
    // The reset is checked in the store after a second save, where the default's name replaces the
    // path saved before.
    page->saveSettings();
    EXPECT_EQ(stored(QStringLiteral("/Preferences/General/defaultJPEGProfile")).toString(), QStringLiteral("srgb.icm"));
}

TEST_F(ColorPageTest, ASaveRefreshesTheViewsOnceForEachProfileChanged)
{
    struct Case
    {
        const char *name;
        bool monitor, jpeg, tiff;
        int refreshes;
    };
    // The refreshes expected equal the number of profiles marked as changed, so three changes in
    // one save are not merged into one.
    const Case cases[] = {{"nothing", false, false, false, 0},
                          {"the TIFF profile", false, false, true, 1},
                          {"all three", true, true, true, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The round before wrote its choices; they are removed so that each case starts from the
        // defaults.
        settings().remove(QStringLiteral("Preferences"));
        // The monitor profile is then set to the system's before the page loads, so that a save
        // with the box still ticked has no monitor change to report.
        startWith({});
        (*m_globals)->setMonitorProfile(ICCManager::getDefaultMonitorProfileName(), false);
        auto page = loadedPage();
        lumoratest::ScriptedPrompter prompter;
        if (c.monitor) {
            // Unticking the box and choosing a file count as one monitor change together: "all
            // three" expects 3 refreshes, not 4.
            page->chkSystemDefault->setChecked(false);
            prompter.scriptFiles({m_srgb});
            page->selectProfile();
        }
        // The text is set directly, so no file question is asked and no script is needed.
        if (c.jpeg)
            page->m_defaultJPEGProfileEdit->setText(QStringLiteral("Adobe.icm"));
        if (c.tiff)
            page->m_defaultTIFFProfileEdit->setText(QStringLiteral("Adobe.icm"));
        // Zeroed just before the save, so that refreshes during loading or choosing are not
        // counted.
        m_refreshes = 0;
        page->saveSettings();
        EXPECT_EQ(m_refreshes, c.refreshes);
        // The keys were removed at the start of the round, so even the "nothing" case shows
        // whether the save writes them.
        for (const char *key : {"/Preferences/Display/useSystemProfile", "/Preferences/Display/monitorProfile",
                                "/Preferences/General/defaultJPEGProfile", "/Preferences/General/defaultTIFFProfile"})
            EXPECT_TRUE(stored(QString::fromLatin1(key)).isValid()) << key << " is written on every save";
        EXPECT_EQ((*m_globals)->useSystemProfile(), !c.monitor);
    }
}

} // namespace
