// The Soft Proofing page: the list's rows and buttons, what a save writes (nothing without an
// edit), the profile in use removed, and a profile that is not RGB refused.

#include "PreferencesPagesSupport.h"

#include "ScriptedPrompter.h"
#include "SoftProofingData.h"
#include "SoftProofingDataController.h"
#include "SoftProofingPreferencesWidget.h"

namespace {

using preferencestest::PagesTest;

// Fixture for the page's tests. m_list owns the program's profile list and the globals are handed
// its raw pointer, so a page built by loadedPage() works on that list, while saved values are read
// back through the globals, stored() or listFile().
class SoftProofingPageTest : public PagesTest
{
protected:
    // The profile files are written anew for each test. The flag passed to writeProfile() picks
    // the kind: true gives an RGB profile, false the one the page has to refuse.
    void SetUp() override
    {
        PagesTest::SetUp();
        (*m_globals)->setFolders(MString(m_home.path()), MString(lumoratest::defaultSystemHome()));
        preferencestest::writeProfile(true, m_first);
        preferencestest::writeProfile(true, m_second);
        preferencestest::writeProfile(false, m_grey);
    }
    // The order matters: the globals have only a raw pointer to the list, so it is cleared before
    // m_list destroys the object, and the base is torn down last.
    void TearDown() override
    {
        (*m_globals)->setSoftProofingDataController(nullptr);
        m_list.reset();
        PagesTest::TearDown();
    }

    // The program's list holding the profiles, and the first of them in use.
    void startWithProfiles(const QStringList &paths)
    {
        m_list = std::make_unique<SoftProofingDataController>();
        QList<SoftProofingData *> entries;
        for (const QString &path : paths)
            entries << new SoftProofingData(path);
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(m_list->addData(&entries));
        (*m_globals)->setSoftProofingDataController(m_list.get());
        (*m_globals)->setSoftProofingProfile(MString(paths.value(0)));
        (*m_globals)->setUseSoftProofing(!paths.isEmpty());
    }

    // Where the list is kept on disk. Deleting it and looking for it later shows whether a save
    // wrote anything.
    QString listFile() const { return m_home.filePath(QStringLiteral("softProofProfiles.xml")); }

    static std::unique_ptr<SoftProofingPreferencesWidget> loadedPage() { return loaded<SoftProofingPreferencesWidget>(); }

    std::unique_ptr<SoftProofingDataController> m_list;
    // Only the paths are made here; SetUp() writes the files. m_home belongs to the base class, so
    // it already exists when these initialisers run.
    QString m_first = m_home.filePath(QStringLiteral("first.icc"));
    QString m_second = m_home.filePath(QStringLiteral("second.icc"));
    QString m_grey = m_home.filePath(QStringLiteral("grey.icc"));
};

TEST_F(SoftProofingPageTest, TheListSelectsItsFirstRowAndAnOkWithoutEditsWritesNothing)
{
    startWithProfiles({m_first, m_second});
    // The profile in use is not in the list now: an OK without edits still leaves it alone.
    (*m_globals)->setSoftProofingProfile(MString(m_home.filePath(QStringLiteral("elsewhere.icc"))));
    (*m_globals)->setUseSoftProofing(true);
    const QByteArray before = lumoratest::readBytes(listFile());
    auto page = loadedPage();
    EXPECT_EQ(page->profiles(), (QStringList{m_first, m_second}));
    EXPECT_EQ(page->m_formatList->currentItem(), page->m_formatList->topLevelItem(0));
    EXPECT_TRUE(page->m_addButton->isEnabled());
    EXPECT_TRUE(page->m_removeButton->isEnabled());
    // Comparing contents would miss a rewrite with equal bytes, so the file is deleted: if it is
    // there after the save, the save wrote it.
    QFile::remove(listFile());
    page->saveSettings();
    EXPECT_FALSE(QFile::exists(listFile())) << "nothing was written";
    EXPECT_TRUE((*m_globals)->useSoftProofing());
    lumoratest::writeBytes(listFile(), before);

    // With no paths, value(0) yields an empty string, so the globals get no profile and soft
    // proofing is off.
    startWithProfiles({});
    auto empty = loadedPage();
    EXPECT_TRUE(empty->m_addButton->isEnabled());
    EXPECT_FALSE(empty->m_removeButton->isEnabled());
}

TEST_F(SoftProofingPageTest, RemovingTheProfileInUseTurnsSoftProofingOff)
{
    startWithProfiles({m_first, m_second});
    auto page = loadedPage();
    page->removeSoftProofProfile(); // the first row, the profile in use
    EXPECT_EQ(page->profiles(), QStringList{m_second});
    // The removal has changed the page's rows only; the shared list follows in saveSettings().
    EXPECT_EQ(m_list->profileList(), (QStringList{m_first, m_second})) << "nothing before saving";
    page->saveSettings();
    EXPECT_EQ(m_list->profileList(), QStringList{m_second});
    EXPECT_EQ((*m_globals)->softProofingProfile().qstring(), QString());
    EXPECT_FALSE((*m_globals)->useSoftProofing());
    // The globals are checked above; these two look at the settings store, so a change kept only
    // in memory would fail.
    EXPECT_EQ(stored(QStringLiteral("/Preferences/Display/softProofingProfile")).toString(), QString());
    EXPECT_EQ(stored(QStringLiteral("/Preferences/Display/useSoftProofing")).toBool(), false);
    // The file holds the list: read again, it gives the same.
    SoftProofingDataController reread;
    EXPECT_EQ(reread.profileList(), QStringList{m_second});
}

TEST_F(SoftProofingPageTest, AnAddedProfileComesFirstAndAGreyOneIsRefused)
{
    startWithProfiles({m_first});
    auto page = loadedPage();
    lumoratest::ScriptedPrompter prompter;
    prompter.scriptFiles({m_grey});
    page->addSoftProofProfile();
    EXPECT_EQ(prompter.informationBoxes(),
              QStringList{QStringLiteral("Not a valid output profile.: Lumora Pro only supports RGB color profiles. []")});
    // The refused file leaves the rows as they were, so the next add starts from one row.
    EXPECT_EQ(page->profiles(), QStringList{m_first});
    prompter.scriptFiles({m_second});
    page->addSoftProofProfile();
    EXPECT_EQ(page->profiles(), (QStringList{m_second, m_first}));
    page->saveSettings();
    EXPECT_EQ(m_list->profileList(), (QStringList{m_second, m_first}));
    // The profile in use is m_first, now in the second row: being listed is enough, whatever its
    // place.
    EXPECT_TRUE((*m_globals)->useSoftProofing()) << "the profile in use is still listed";
    // Two files were asked for; this is the first question, the one answered with the grey
    // profile.
    EXPECT_EQ(prompter.fileQuestions().first(),
              QStringLiteral("Select a color profile to add to the soft proofing list: ") + lumoratest::defaultSystemHome() +
                      QStringLiteral("/Profiles/ [Color Profiles (*.icc *.icm)] Color Profiles (*.icc *.icm)"));
}

} // namespace
