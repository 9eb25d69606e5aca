// The Display page: its values loaded and stored again, and what saving pushes to the running
// windows: the magnifier's shape on every save, a view refresh only for a new background, and
// the metadata sets' signal.

#include "PreferencesPagesSupport.h"

#include "CHudWidget.h"
#include "CIptcDataManager.h"
#include "CIptcDataSetController.h"
#include "DisplayPreferencesWidget.h"
#include "PreferencesPagesNeighbours.h"
#include "ScriptedPrompter.h"

#include <QSignalSpy>

namespace {

using preferencestest::PagesTest;

// Each test here puts settings in place with startWith, loads a page through loadedPage, changes
// it and calls saveSettings. What the save pushes outward is caught by the hooks installed in
// SetUp. The globals and the hooks outlive a test, so TearDown has to undo whatever SetUp and
// useSets put there.
class DisplayPageTest : public PagesTest
{
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        PreferencesPagesNeighbours &hooks = PreferencesPagesNeighbours::installed();
        // Both hooks capture the fixture, so they may stay installed only as long as it lives. The
        // counter stands in for the view windows, and the magnifier hook hands out a plain pointer
        // that the fixture keeps owning.
        hooks.refreshViews = [this] { ++m_refreshes; };
        hooks.magnifierHud = [this] { return m_magnifier.get(); };
    }
    void TearDown() override
    {
        // Assigning an empty set of hooks drops the lambdas that point at this fixture before it
        // goes away.
        PreferencesPagesNeighbours::installed() = {};
        (*m_globals)->setMetadataManager(nullptr);
        // The globals hold a plain pointer to the manager, so it is taken back on the line above
        // first. Destroying the manager earlier would leave them with a dangling pointer.
        m_manager.reset();
        PagesTest::TearDown();
    }

    // A metadata manager over a sets file with the sets named.
    void useSets(const QStringList &names)
    {
        // The names go into the XML attribute as they are, so a test has to pass plain names
        // without quotes, ampersands or angle brackets.
        QByteArray text = "<!DOCTYPE PropertyScribe>\n<PropertyScribe xmlns=\"http://ns.lumora-pro.org//PropertyScribe/\" "
                          "version=\"1\">\n";
        for (const QString &name : names)
            text += "    <CIptcDataSet name=\"" + name.toUtf8() + "\" isExpanded=\"false\"/>\n";
        const QString file = m_home.filePath(QStringLiteral("sets/metaDataSets.xml"));
        lumoratest::writeBytes(file, text + "</PropertyScribe>\n");
        // The file is complete before the manager gets its path. Where an earlier manager exists,
        // the globals must have let go of it before this assignment destroys it, which the case
        // loop below takes care of.
        m_manager = std::make_unique<CIptcDataManager>(file);
        (*m_globals)->setMetadataManager(m_manager.get());
    }

    static std::unique_ptr<DisplayPreferencesWidget> loadedPage() { return loaded<DisplayPreferencesWidget>(); }

    int m_refreshes = 0;
    // Built without a parent, so this pointer is the sole owner.
    std::unique_ptr<CHudWidget> m_magnifier =
            std::make_unique<CHudWidget>(QStringLiteral("Magnifier"), QStringLiteral("magnifier"), nullptr, 0u);
    // Null until useSets is called, and then also what the globals point to.
    std::unique_ptr<CIptcDataManager> m_manager;
};

TEST_F(DisplayPageTest, StoredValuesShowAndAnOkStoresThemAsShown)
{
    struct Case
    {
        const char *name;
        QStringList sets; // empty: no metadata manager
        QString storedSet;
        QString storedFormat;
        // The four presets, followed by the stored format if it is none of them.
        QStringList formatItems;
        // The combo's text after loading, which falls back to the first set when the stored one no
        // longer exists.
        QString setShown;
        QString setStored; // empty: the key is not written
    };
    const QStringList presets{QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd h:mm:ss a"),
                              QStringLiteral("MMM d, yyyy h:mm:ss a"), QStringLiteral("MMM d, yyyy HH:mm:ss")};
    // In the second case "dd.MM.yyyy" is not a preset and becomes a fifth item. "Gone" is neither
    // Camera nor Caption, so the combo shows Camera, and an OK replaces the stored name with it.
    // In the third case the combo has nothing to show, and nothing is stored.
    const Case cases[] = {
            {"preset format, set found", {QStringLiteral("Camera"), QStringLiteral("Caption")}, QStringLiteral("Caption"),
             presets[2], presets, QStringLiteral("Caption"), QStringLiteral("Caption")},
            {"a fifth format, set gone", {QStringLiteral("Camera"), QStringLiteral("Caption")}, QStringLiteral("Gone"),
             QStringLiteral("dd.MM.yyyy"), presets + QStringList{QStringLiteral("dd.MM.yyyy")}, QStringLiteral("Camera"),
             QStringLiteral("Camera")},
            {"no sets at all", {}, QStringLiteral("Small"), presets[0], presets, QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        (*m_globals)->setMetadataManager(nullptr);
        // The previous case's manager is detached first and destroyed second, so the case without
        // sets really runs without one.
        m_manager.reset();
        settings().remove(QStringLiteral("/Preferences/Display/exifToolIptcDataSet"));
        if (!c.sets.isEmpty())
            useSets(c.sets);
        // Set before the page is made, because the page takes its values while loading. The 9
        // images lie above what the page allows and come back as 6 below, both on the page and in
        // the store; the 12 passes unchanged.
        startWith({{QStringLiteral("/Preferences/Display/exifToolIptcDataSet"), c.storedSet},
                   {QStringLiteral("/Preferences/Display/dateFormat"), c.storedFormat},
                   {QStringLiteral("/Preferences/Display/maxMultiviewImages"), 9},
                   {QStringLiteral("/Preferences/Display/shadowWarn"), 12},
                   {QStringLiteral("/Preferences/Display/smallUI"), true}});
        auto page = loadedPage();
        QStringList items;
        for (int i = 0; i < page->m_dateFormatCombo->count(); ++i)
            items << page->m_dateFormatCombo->itemText(i);
        EXPECT_EQ(items, c.formatItems);
        EXPECT_EQ(page->m_dateFormatCombo->currentText(), c.storedFormat);
        EXPECT_EQ(page->m_exifToolIptcDataSetcomboBox->currentText(), c.setShown);
        EXPECT_EQ(page->m_maxImages->value(), 6);
        EXPECT_EQ(page->m_shadowWarn->value(), 12);
        EXPECT_TRUE(page->m_smallUI->isChecked());
        // With the key gone, a name found after saving can only come from the save. Without this
        // the last case would still find "Small" and could not show that the key is left out.
        settings().remove(QStringLiteral("/Preferences/Display/exifToolIptcDataSet"));
        page->saveSettings();
        EXPECT_EQ(stored(QStringLiteral("/Preferences/Display/dateFormat")).toString(), c.storedFormat);
        EXPECT_EQ(stored(QStringLiteral("/Preferences/Display/exifToolIptcDataSet")).toString(), c.setStored);
        EXPECT_EQ(stored(QStringLiteral("/Preferences/Display/maxMultiviewImages")).toInt(), 6);
        EXPECT_EQ(stored(QStringLiteral("/Preferences/Display/shadowWarn")).toInt(), 12);
        EXPECT_EQ(stored(QStringLiteral("/Preferences/Display/smallUI")).toBool(), true);
        // The new format must reach the running program through the globals as well as the
        // settings file.
        EXPECT_EQ((*m_globals)->dateFormat().qstring(), c.storedFormat);
    }
}

TEST_F(DisplayPageTest, SavingShapesTheMagnifierAndRefreshesTheViewsOnlyForANewBackground)
{
    startWith({});
    auto page = loadedPage();
    // A new magnifier is not circular, so the round shape after the first save must come from that
    // save.
    ASSERT_FALSE(m_magnifier->isCircular());
    page->saveSettings();
    EXPECT_TRUE(m_magnifier->isCircular()) << "every save gives the magnifier its shape";
    EXPECT_EQ(m_refreshes, 0) << "an unchanged colour refreshes nothing";

    page->m_magRound->setChecked(false);
    page->saveSettings();
    EXPECT_FALSE(m_magnifier->isCircular());

    lumoratest::ScriptedPrompter prompter;
    // The answers are used up in the order scripted, one for each doImageColor call: a cancel, the
    // grey that is already in force, then a new colour.
    prompter.scriptColor(std::nullopt);
    prompter.scriptColor(QColor(0x29, 0x29, 0x29));
    prompter.scriptColor(QColor(0x40, 0x80, 0xc0));
    page->doImageColor(); // cancelled
    page->doImageColor(); // the same colour
    page->saveSettings();
    EXPECT_EQ(m_refreshes, 0);
    page->doImageColor();
    // The page keeps the picked colour to itself until it is saved. The invalid value also shows
    // that the three saves before, with the colour unchanged, wrote no key.
    EXPECT_EQ(stored(QStringLiteral("/Preferences/Display/imageBackground")), QVariant()) << "nothing before saving";
    page->saveSettings();
    EXPECT_EQ(m_refreshes, 1);
    // The colour is stored as one ARGB number with full alpha: red 0x40, green 0x80 and blue 0xc0
    // give 0xff4080c0.
    EXPECT_EQ(stored(QStringLiteral("/Preferences/Display/imageBackground")).toUInt(), 0xff4080c0u);
    EXPECT_EQ((*m_globals)->imageBackground(), 0xff4080c0u);
    // The colour just saved is now the one to compare with, so a repeated save adds no refresh.
    page->saveSettings();
    EXPECT_EQ(m_refreshes, 1);
}

TEST_F(DisplayPageTest, TheMetadataSetsAreToldOncePerSaveAndOnceMoreForTheMouseOverFlag)
{
    useSets({QStringLiteral("Camera")});
    startWith({});
    auto page = loadedPage();
    // The spy watches a controller reached through the manager, so useSets has to run before it.
    QSignalSpy told(m_manager->setsController(), &CIptcDataSetController::preferenceChanged);
    page->saveSettings();
    EXPECT_EQ(told.count(), 1);
    page->m_metadataViewerUpdatesOnMouseOver->setChecked(true);
    page->saveSettings();
    // The spy's count adds up over both saves: 1 from the first, then 2 from the second, one for
    // the save and one for the changed flag.
    EXPECT_EQ(told.count(), 3);
    EXPECT_TRUE((*m_globals)->metadataViewerUpdatesOnMouseOver());
    EXPECT_TRUE(stored(QStringLiteral("/Preferences/Display/metadataViewerUpdatesOnMouseOver")).toBool());
}

} // namespace
