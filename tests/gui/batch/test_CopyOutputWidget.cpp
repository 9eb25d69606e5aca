// The copy output tab: the extension rule of a copy's name, its titles and tooltip, the import
// location chosen in the catalog chooser with the keys it remembers, the import settings shown
// with and without a mounted catalog, the keywords, the keyboard walk and the screenshot.

#include "OutputTabsTestSupport.h"

#include "CatalogTestSupport.h"

#include "CIconButton.h"
#include "CopyOutputWidget.h"
#include "DbManager.h"
#include "OutputFormat.h"
#include "Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using outputtabstest::OutputTabsTest;

namespace {

class CopyOutputWidgetTest : public OutputTabsTest
{
protected:
    CopyOutputWidget *makeTab()
    {
        auto *tab = new CopyOutputWidget(&m_tabs);
        m_tabs.addTab(tab, QStringLiteral("Copy"));
        return tab;
    }
    static bool catalogMounted() { return DbManager::instance()->firstSpec() != DbSpec::Invalid; }
};

// A catalog of its own, mounted while it lives.
class MountedTestCatalog
{
public:
    MountedTestCatalog() : m_mounted(m_catalog.isValid() && DbManagerTestAccess::mount(m_catalog.index())) {}
    ~MountedTestCatalog()
    {
        if (m_mounted)
            DbManagerTestAccess::unmount(m_catalog.index());
    }
    bool isMounted() const { return m_mounted; }
    DbIndex index() const { return m_catalog.index(); }
    QUuid guid() const { return DbManager::instance()->spec(m_catalog.index()).guid(); }

private:
    lumoratest::TestCatalog m_catalog;
    bool m_mounted;
};

// No catalog mounted while it lives: the ones mounted (the start-up's own) are mounted again after.
class NoCatalogMounted
{
public:
    NoCatalogMounted()
    {
        for (const DbSpec &spec : DbManager::instance()->openDbs()) {
            if (DbManagerTestAccess::unmount(spec.connectionId()))
                m_unmounted << spec.connectionId();
        }
    }
    ~NoCatalogMounted()
    {
        for (DbIndex index : m_unmounted)
            DbManagerTestAccess::mount(index);
    }

private:
    QList<DbIndex> m_unmounted;
};

} // namespace

// A copy keeps the source's format, so its name must end in the source's extension: the output's
// own extension token becomes the source's, an empty name is the source's; letter case and only
// the very end count.
TEST(CopyOutputWidgetFixExtension, Table)
{
    const struct {
        const char *text;
        const char *result;
        bool changed;
    } cases[] = {
        {"", "[oname][oext]", true},
        {"[vname].[ext]", "[vname].[oext]", true},
        {"[vname][EXT]", "[vname][oext]", true},
        {"a_[>EXT]", "a_[>oext]", true},
        {"a_[<ext]", "a_[<oext]", true},
        {"[vname][oext]", "[vname][oext]", false},
        {"[vname][OEXT]", "[vname][OEXT]", false},
        {"x[>oext]", "x[>oext]", false},
        {"[ofullname]", "[ofullname]", false},
        {"[<OFullName]", "[<OFullName]", false},
        {"[vname]", "[vname]", false},
        {"[ext]_1", "[ext]_1", false},
        {" ", " ", false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.text);
        QString text = QLatin1String(test.text);
        EXPECT_EQ(CopyOutputWidget::fixExtension(text), test.changed);
        EXPECT_EQ(text, QLatin1String(test.result));
    }
}

// Built, the tab shows "default" with "[vname]", import off with "Prompt" ticked (the location
// greyed), no keywords; ending the editing fixes the extension in place without losing the
// chosen shortcut, and writes nothing back when nothing changed.
TEST_F(CopyOutputWidgetTest, StartsAndFixesTheNameWhenEditingEnds)
{
    formats().add(QStringLiteral("Dated"), QStringLiteral("[date]_[name]"), false);
    formats().add(QStringLiteral("Seq"), QStringLiteral("[rseq]_[name]"), false);
    CopyOutputWidget *tab = makeTab();
    EXPECT_EQ(entries(tab->m_renameCombo),
              (QStringList{QStringLiteral("custom"), QStringLiteral("default"), QStringLiteral("Dated")}));
    EXPECT_EQ(tab->m_renameCombo->currentText(), QStringLiteral("default"));
    EXPECT_EQ(tab->m_renameEdit->text(), QStringLiteral("[vname]"));
    EXPECT_FALSE(tab->m_importGroup->isChecked());
    EXPECT_TRUE(tab->askForLibrary->isChecked());
    EXPECT_FALSE(tab->locationLabel->isEnabled());
    EXPECT_FALSE(tab->locationButton->isEnabled());
    EXPECT_FALSE(tab->m_libraryId.isValid());

    tab->show();
    tab->m_renameCombo->setCurrentText(QStringLiteral("Dated"));
    tab->m_renameEdit->setFocus();
    QTest::keyClick(tab->m_renameEdit, Qt::Key_End);
    QTest::keyClicks(tab->m_renameEdit, QStringLiteral("  [EXT]"));
    EXPECT_EQ(tab->m_renameCombo->currentText(), QStringLiteral("custom"));
    tab->m_renameCombo->setCurrentText(QStringLiteral("Dated"));
    tab->m_renameEdit->setText(QStringLiteral("[date]_[name]  [EXT]"));
    tab->m_renameCombo->blockSignals(true);
    tab->m_renameCombo->setCurrentText(QStringLiteral("Dated"));
    tab->m_renameCombo->blockSignals(false);
    QTest::keyClick(tab->m_renameEdit, Qt::Key_Return);
    EXPECT_EQ(tab->m_renameEdit->text(), QStringLiteral("[date]_[name] [oext]"));
    EXPECT_EQ(tab->m_renameCombo->currentText(), QStringLiteral("Dated")) << "written with the field's signals held";

    tab->m_renameEdit->setText(QStringLiteral("  a   [oext] "));
    QTest::keyClick(tab->m_renameEdit, Qt::Key_Return);
    EXPECT_EQ(tab->m_renameEdit->text(), QStringLiteral("  a   [oext] ")) << "a good name is not written back";
    tab->m_renameEdit->setText(QStringLiteral("[vname]"));
    QTest::keyClick(tab->m_renameEdit, Qt::Key_Return);
    EXPECT_EQ(tab->m_renameEdit->text(), QStringLiteral("[vname]")) << "batch output adds the extension";
}

// The title says copy or move and whether the copies are imported; the tooltip says where to and
// with which name and folder templates, the folder line only when there is one.
TEST_F(CopyOutputWidgetTest, TitlesAndTooltip)
{
    CopyOutputWidget *tab = makeTab();
    tab->locationLabel->setText(QStringLiteral("Main/2026 & more"));
    tab->m_saveinEdit->setText(QStringLiteral("[year]"));
    const struct {
        bool move, import;
        const char *title, *tip;
    } cases[] = {
        {false, false, "Copy", "<b>Copy Files</b><br>Filename Format: [vname]<br>Folder name Format: [year]"},
        {true, false, "Move", "<b>Move Files</b><br>Filename Format: [vname]<br>Folder name Format: [year]"},
        {false, true, "Copy and Import",
         "<b>Copy Files</b><br>Import into: Main/2026 &amp; more<br>Filename Format: [vname]<br>Folder name Format: [year]"},
        {true, true, "Move and Import",
         "<b>Move Files</b><br>Import into: Main/2026 &amp; more<br>Filename Format: [vname]<br>Folder name Format: [year]"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.title);
        tab->m_removeCheck->setChecked(test.move);
        tab->m_importGroup->setChecked(test.import);
        tab->setTabText();
        EXPECT_EQ(m_tabs.tabText(0), QLatin1String(test.title));
        EXPECT_EQ(m_tabs.tabToolTip(0), QLatin1String(test.tip));
    }
    tab->m_saveinEdit->clear();
    QTest::keyClicks(tab->m_saveinEdit, QStringLiteral("x"));
    QTest::keyClick(tab->m_saveinEdit, Qt::Key_Backspace);
    EXPECT_EQ(m_tabs.tabToolTip(0), QStringLiteral("<b>Move Files</b><br>Import into: Main/2026 &amp; more"
                                                   "<br>Filename Format: [vname]"))
        << "the user's edit of the folder refreshes it";
}

// Without a mounted catalog the location is asked for: "<Ask>" and "Prompt" ticked, and switching
// the import on ticks "Prompt" again. Keywords show normalised; the editor's text goes back as
// typed.
TEST_F(CopyOutputWidgetTest, NoCatalogMountedAsks)
{
    const NoCatalogMounted none;
    ASSERT_FALSE(catalogMounted());
    CopyOutputWidget *tab = makeTab();
    EXPECT_FALSE(tab->m_catalogAvailable);
    tab->askForLibrary->setChecked(false);
    ImportSettings settings;
    settings.LibraryLoc = QStringLiteral("Main/Trips");
    settings.LibraryUuid = QUuid::createUuid().toString();
    settings.LibraryID = 7;
    settings.KeywordList = QStringLiteral(" Alps , ;,Places; France ;Paris,,Snow");
    settings.JobName = QStringLiteral("kept");
    tab->setImportSettings(settings);
    EXPECT_EQ(tab->locationLabel->text(), QStringLiteral("<Ask>"));
    EXPECT_TRUE(tab->askForLibrary->isChecked());
    EXPECT_FALSE(tab->m_libraryId.isValid()) << "the catalog of the id is not open";
    EXPECT_EQ(tab->keywordEdit->toPlainText(), QStringLiteral("Alps,Places;France;Paris,Snow"));
    EXPECT_EQ(tab->m_importSettings.JobName, QStringLiteral("kept"));
    tab->keywordEdit->setPlainText(QStringLiteral("a ,b"));
    EXPECT_EQ(tab->m_importSettings.KeywordList, QStringLiteral("a ,b"));

    tab->askForLibrary->setChecked(false);
    EXPECT_TRUE(tab->locationButton->isEnabled() || !tab->m_importGroup->isChecked());
    tab->m_importGroup->setChecked(true);
    EXPECT_TRUE(tab->askForLibrary->isChecked());
    EXPECT_FALSE(tab->locationLabel->isEnabled());
    EXPECT_FALSE(tab->locationButton->isEnabled());
}

// With a catalog mounted, a stored location shows and "Prompt" keeps its state; the location's
// catalog id and row make the chosen folder. Choosing a folder in the catalog chooser writes the
// braced catalog id, the row and the path into the output and the three remembered keys; a
// folder of a catalog that is not open gives the all-zero id; a cancelled chooser changes nothing.
TEST_F(CopyOutputWidgetTest, ChosenImportLocationIsRemembered)
{
    MountedTestCatalog catalog;
    ASSERT_TRUE(catalog.isMounted());
    CopyOutputWidget *tab = makeTab();
    EXPECT_TRUE(tab->m_catalogAvailable);
    tab->m_importGroup->setChecked(true);
    tab->askForLibrary->setChecked(false);

    ImportSettings settings;
    settings.LibraryLoc = QStringLiteral("Test/Trips");
    settings.LibraryUuid = catalog.guid().toString();
    settings.LibraryID = 9;
    tab->setImportSettings(settings);
    EXPECT_EQ(tab->locationLabel->text(), QStringLiteral("Test/Trips"));
    EXPECT_FALSE(tab->askForLibrary->isChecked());
    EXPECT_EQ(tab->m_libraryId, DbID(catalog.index(), 9));

    const QString uuidKey = QStringLiteral("/Dialogs/CopyOutput/LibraryUuid");
    const QString idKey = QStringLiteral("/Dialogs/CopyOutput/LibraryID");
    const QString locKey = QStringLiteral("/Dialogs/CopyOutput/LibraryLoc");
    m_prompter.scriptCatalogFolder(std::nullopt);
    tab->locationButton->click();
    EXPECT_EQ(m_prompter.catalogQuestions(),
              QStringList{QStringLiteral("Choose Library import location: %1/9").arg(catalog.index())});
    EXPECT_FALSE(store().contains(uuidKey));
    EXPECT_EQ(tab->locationLabel->text(), QStringLiteral("Test/Trips"));

    m_prompter.scriptCatalogFolder(CatalogFolderChoice{DbID(catalog.index(), 4), QStringLiteral("Test/Snow")});
    tab->locationButton->click();
    const QString braced = catalog.guid().toString(QUuid::WithBraces);
    EXPECT_TRUE(braced.startsWith(QLatin1Char('{')));
    EXPECT_EQ(tab->m_importSettings.LibraryUuid, braced);
    EXPECT_EQ(tab->m_importSettings.LibraryID, 4u);
    EXPECT_EQ(tab->m_importSettings.LibraryLoc, QStringLiteral("Test/Snow"));
    EXPECT_EQ(tab->locationLabel->text(), QStringLiteral("Test/Snow"));
    EXPECT_EQ(store().value(uuidKey).toString(), braced);
    EXPECT_EQ(store().value(idKey).toULongLong(), 4u);
    EXPECT_EQ(store().value(locKey).toString(), QStringLiteral("Test/Snow"));
    EXPECT_TRUE(m_tabs.tabToolTip(0).contains(QStringLiteral("Import into: Test/Snow")));

    const QString zero = QUuid().toString(QUuid::WithBraces);
    for (const DbID &folder : {DbID(catalog.index() + 1000, 3), DbID()}) {
        SCOPED_TRACE(folder.database());
        m_prompter.scriptCatalogFolder(CatalogFolderChoice{folder, QStringLiteral("Elsewhere")});
        tab->locationButton->click();
        EXPECT_EQ(store().value(uuidKey).toString(), zero);
        EXPECT_EQ(store().value(idKey).toULongLong(), folder.id());
        EXPECT_EQ(store().value(locKey).toString(), QStringLiteral("Elsewhere"));
    }
    EXPECT_EQ(zero, QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
}

// Tab walks the form's order (the import group's tick, its inputs, then the presets), with import
// on; the screenshot.
TEST_F(CopyOutputWidgetTest, KeyboardAndScreenshot)
{
    makeFile(QStringLiteral("Warm.xmp"));
    CopyOutputWidget *tab = makeTab();
    tab->m_importGroup->setChecked(true);
    tab->askForLibrary->setChecked(false);
    tab->locationLabel->setText(QStringLiteral("Main/Imports"));
    tab->keywordEdit->setPlainText(QStringLiteral("Places;France,Snow"));
    tab->setPresets(QStringLiteral("Presets/Warm"));
    tab->setTabText();
    m_tabs.resize(m_tabs.sizeHint());
    m_tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tabs));
    m_tabs.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_tabs));
    lumoratest::saveScreenshotAtRatio(&m_tabs, QStringLiteral("CopyOutputWidget"));

    const QList<QWidget *> order = {
        tab->m_renameCombo,   tab->m_addRenameButton, tab->m_renameEdit,      tab->m_saveinEdit,
        tab->m_allowOverwrite, tab->m_removeCheck,    tab->askForJob,         tab->m_importGroup,
        tab->askForLibrary,   tab->locationButton,    tab->keywordEdit,       tab->m_addPresetButton,
        tab->m_removePresetButton, tab->m_presetList,
    };
    outputtabstest::expectTabOrder(order);
}

// A copy output's fields show in the tab and come back: its name through the extension rule (so
// the shortcut whose fixed template is the name is chosen), the keywords normalised, every import
// field passing through.
TEST_F(CopyOutputWidgetTest, EveryFieldRoundTrips)
{
    MountedTestCatalog catalog;
    ASSERT_TRUE(catalog.isMounted());
    makeFile(QStringLiteral("Warm.xmp"));
    formats().add(QStringLiteral("Dated"), QStringLiteral("[date]_[vname].[ext]"), false);
    CopyOutputFormat stored;
    stored.m_rename = MString("[date]_[vname].[oext]");
    stored.m_subDir = MString("[year]");
    stored.m_removeOriginal = true;
    stored.m_importAfterCopy = true;
    stored.m_promptForLibrary = false;
    stored.m_allowOverwrite = true;
    stored.m_askForJob = true;
    stored.m_importSettings.LibraryLoc = QStringLiteral("Test/Trips");
    stored.m_importSettings.LibraryUuid = catalog.guid().toString();
    stored.m_importSettings.LibraryID = 9;
    stored.m_importSettings.KeywordList = QStringLiteral("Snow ,  Alps");
    stored.m_importSettings.JobName = QStringLiteral("job");
    stored.m_importSettings.Recurse = true;
    stored.m_presets = QStringList{QStringLiteral("Presets/Warm")};

    CopyOutputWidget *tab = makeTab();
    tab->showOutput(stored);
    EXPECT_EQ(tab->m_renameCombo->currentText(), QStringLiteral("Dated"));
    EXPECT_EQ(tab->locationLabel->text(), QStringLiteral("Test/Trips"));
    EXPECT_TRUE(tab->locationButton->isEnabled());
    EXPECT_EQ(tab->m_libraryId, DbID(catalog.index(), 9));
    EXPECT_EQ(m_tabs.tabText(0), QStringLiteral("Move and Import"));

    CopyOutputFormat read;
    tab->readOutput(read);
    EXPECT_EQ(read.m_rename, stored.m_rename);
    EXPECT_EQ(read.m_subDir, stored.m_subDir);
    EXPECT_EQ(read.m_removeOriginal, stored.m_removeOriginal);
    EXPECT_EQ(read.m_importAfterCopy, stored.m_importAfterCopy);
    EXPECT_EQ(read.m_promptForLibrary, stored.m_promptForLibrary);
    EXPECT_EQ(read.m_allowOverwrite, stored.m_allowOverwrite);
    EXPECT_EQ(read.m_askForJob, stored.m_askForJob);
    EXPECT_EQ(read.m_importSettings.LibraryLoc, stored.m_importSettings.LibraryLoc);
    EXPECT_EQ(read.m_importSettings.LibraryUuid, stored.m_importSettings.LibraryUuid);
    EXPECT_EQ(read.m_importSettings.LibraryID, stored.m_importSettings.LibraryID);
    EXPECT_EQ(read.m_importSettings.KeywordList, QStringLiteral("Snow,Alps"));
    EXPECT_EQ(read.m_importSettings.JobName, QStringLiteral("job"));
    EXPECT_TRUE(read.m_importSettings.Recurse);
    EXPECT_EQ(read.m_presets, stored.m_presets);

    tab->m_renameEdit->setText(QStringLiteral("  [vname]   [EXT] "));
    tab->readOutput(read);
    EXPECT_EQ(read.m_rename, MString("[vname] [oext]"));
}
