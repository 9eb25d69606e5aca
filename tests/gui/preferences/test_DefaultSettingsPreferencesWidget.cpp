// The Default Settings page: which files it lists and in what order, the button's two names, and
// removals and resets that touch the files only when the page saves.

#include "PreferencesPagesSupport.h"

#include "CPresetsItem.h"
#include "DefaultSettingsPreferencesWidget.h"
#include "FactoryTables.h"
#include "PresetsTestSupport.h"
#include "Settings.h"
#include "XMPNamespaces.h"

namespace {

using preferencestest::PagesTest;

// Fixture that points the user and system folders into the test's home folder and replaces the
// page's viewer with one that records what it would show. Tests place settings files made by
// settingsFile in the user or factory defaults folder, load a page over them and compare its rows,
// its button text and the files left on disk.
class DefaultSettingsPageTest : public PagesTest
{
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        // A function-local static runs its initializer once per process, so the XMP toolkit is
        // initialized and the namespaces are registered by the first test, and later tests reuse
        // the result.
        static const bool xmp = [] {
            if (!SXMPMeta::Initialize())
                return false;
            SXMPMeta meta;
            return registerXMP(meta);
        }();
        ASSERT_TRUE(xmp);
        (*m_globals)->setFolders(MString(m_home.filePath(QStringLiteral("user"))),
                                 MString(m_home.filePath(QStringLiteral("system"))));
        // defaults() asks the globals for its path, so the folders must be set before this line.
        ASSERT_TRUE(QDir().mkpath(defaults()));
        // settingsFile saves its preset into this folder, so it has to exist before the first
        // call.
        ASSERT_TRUE(QDir().mkpath((*m_globals)->getUserHome().qstring() + QStringLiteral("/Presets")));
        // Each view adds one line such as "DefaultRaw.xmp kelvin 6500". The kelvin value tells
        // which file the settings came from, as the tests give each file its own.
        DefaultSettingsPreferencesWidget::setViewer([this](QWidget *, const QString &name, Settings *settings) {
            bool found = false;
            m_viewed << QStringLiteral("%1 kelvin %2").arg(name).arg(settings->mainLayer()->options()->getInt(QStringLiteral("kelvin"), 0, found));
        });
    }
    void TearDown() override
    {
        // The viewer holds this fixture's pointer and is set through a static call, so it is
        // dropped before the fixture ends.
        DefaultSettingsPreferencesWidget::setViewer(nullptr);
        PagesTest::TearDown();
    }

    QString defaults() const { return (*m_globals)->getDefaultsPath().qstring(); }
    // Ends with a slash, unlike defaults(), so callers append the bare file name here and a
    // leading slash there.
    QString factory() const { return m_home.filePath(QStringLiteral("system/defaults/defaults/")); }

    // A settings file as the program writes it, with the white balance given.
    QByteArray settingsFile(int kelvin)
    {
        CPresetsItem root(QStringLiteral("Presets"), nullptr, nullptr);
        auto *preset = new CPresetsItem(QStringLiteral("Made"), &root, presetstest::mainSettings({{"kelvin", kelvin}}));
        root.addChild(preset);
        EXPECT_TRUE(preset->saveSettings());
        const QString file = (*m_globals)->getUserHome().qstring() + QStringLiteral("/Presets/Made.xmp");
        const QByteArray bytes = lumoratest::readBytes(file);
        QFile::remove(file);
        return bytes;
    }

    static std::unique_ptr<DefaultSettingsPreferencesWidget> loadedPage() { return loaded<DefaultSettingsPreferencesWidget>(); }

    static QStringList rows(const DefaultSettingsPreferencesWidget &page)
    {
        QStringList names;
        for (int row = 0; row < page.m_formatList->topLevelItemCount(); ++row)
            names << page.m_formatList->topLevelItem(row)->text(0);
        return names;
    }

    void select(DefaultSettingsPreferencesWidget &page, int row)
    {
        page.m_formatList->setCurrentItem(page.m_formatList->topLevelItem(row));
    }

    FactoryTables m_tables;
    QStringList m_viewed;
};

TEST_F(DefaultSettingsPageTest, FilesWithSettingsAreListedByNameAndTheButtonSaysWhatItWillDo)
{
    {
        auto empty = loadedPage();
        EXPECT_TRUE(rows(*empty).isEmpty());
        EXPECT_FALSE(empty->m_viewButton->isEnabled());
        EXPECT_FALSE(empty->m_removeButton->isEnabled());
    }
    lumoratest::writeBytes(defaults() + QStringLiteral("/DefaultRendered.xmp"), settingsFile(5000));
    lumoratest::writeBytes(defaults() + QStringLiteral("/defaultrawCanon EOS 5D.XMP"), settingsFile(5100));
    lumoratest::writeBytes(defaults() + QStringLiteral("/DefaultRaw.xmp"), settingsFile(5200));
    lumoratest::writeBytes(defaults() + QStringLiteral("/Notes.xmp"),
                           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>");
    lumoratest::writeBytes(defaults() + QStringLiteral("/Empty.xmp"), QByteArray());
    lumoratest::writeBytes(defaults() + QStringLiteral("/.Hidden.xmp"), settingsFile(5300));
    auto page = loadedPage();
    // Three of the six files are listed. The packet without settings, the empty file and the
    // hidden one are left out. Case is ignored both in the extension and in the order: a plain
    // byte comparison would put the name with the small "d" last.
    EXPECT_EQ(rows(*page), (QStringList{QStringLiteral("DefaultRaw.xmp"), QStringLiteral("defaultrawCanon EOS 5D.XMP"),
                                        QStringLiteral("DefaultRendered.xmp")}));
    EXPECT_EQ(page->m_formatList->currentItem(), page->m_formatList->topLevelItem(0));
    // The general raw and rendered defaults are offered for reset, and the file for one camera
    // model for removal.
    const QString names[] = {QStringLiteral("Reset Current"), QStringLiteral("Remove Current"), QStringLiteral("Reset Current")};
    for (int row = 0; row < 3; ++row) {
        select(*page, row);
        EXPECT_EQ(page->m_removeButton->text(), names[row]) << row;
    }
    // The loop left row 2 current, so this views DefaultRendered.xmp with its 5000.
    page->viewDefaultSettings();
    EXPECT_EQ(m_viewed, QStringList{QStringLiteral("DefaultRendered.xmp kelvin 5000")});
}

TEST_F(DefaultSettingsPageTest, RemovalsAndResetsWaitForTheSaveWhichLeavesTheFactoryCopy)
{
    const QString raw = defaults() + QStringLiteral("/DefaultRaw.xmp");
    const QString camera = defaults() + QStringLiteral("/DefaultRawNikon D3.xmp");
    lumoratest::writeBytes(raw, settingsFile(5200));
    lumoratest::writeBytes(camera, settingsFile(5100));
    lumoratest::writeBytes(factory() + QStringLiteral("DefaultRaw.xmp"), settingsFile(6500));
    const QByteArray userRaw = lumoratest::readBytes(raw);

    // The round without saving comes first. Its page is destroyed with both files untouched, so
    // the second round starts from the same two rows.
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "saved" : "left without saving");
        auto page = loadedPage();
        ASSERT_EQ(rows(*page).size(), 2);
        // Row 1 is the camera's file, which sorts after DefaultRaw.xmp. Once its row is gone, row
        // 0 is the only one left to reset.
        select(*page, 1);
        page->removeDefaultSettings();
        EXPECT_EQ(rows(*page), QStringList{QStringLiteral("DefaultRaw.xmp")}) << "the row goes at once";
        select(*page, 0);
        page->removeDefaultSettings();
        page->removeDefaultSettings(); // queued once
        m_viewed.clear();
        page->viewDefaultSettings();
        // The pending reset already decides what is viewed: 6500 comes from the factory file,
        // while the user's file on disk still holds 5200.
        EXPECT_EQ(m_viewed, QStringList{QStringLiteral("DefaultRaw.xmp kelvin 6500")}) << "what the reset brings back";
        EXPECT_TRUE(QFile::exists(camera));
        EXPECT_EQ(lumoratest::readBytes(raw), userRaw);
        if (save)
            page->saveSettings();
    }
    EXPECT_FALSE(QFile::exists(camera));
    if (lumoratest::haveTool(QStringLiteral("cmp"))) {
        // Starts at -1 so that a tool that sets no exit code is not taken for a match, which cmp
        // reports as 0.
        int exit = -1;
        lumoratest::runTool(QStringLiteral("cmp"), {raw, factory() + QStringLiteral("DefaultRaw.xmp")}, {}, &exit);
        EXPECT_EQ(exit, 0) << "the reset file equals the factory copy";
    }
    // Hidden files are listed too, so a temporary file with a leading dot would also show up here.
    EXPECT_EQ(QDir(defaults()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("DefaultRaw.xmp")})
            << "no half-written copy stays beside it";
}

} // namespace
