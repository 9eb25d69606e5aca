// The presets wiring of the start-up: the import dialog's preset chooser over a presets
// controller, and the menus' neighbours.

#include "PresetsSetup.h"

#include "FactoryTables.h"
#include "Globals.h"
#include "GlobalsTestSupport.h"
#include "ImportDialog.h"
#include "ImportDialogServices.h"
#include "ModalAnswer.h"
#include "PresetsNeighbours.h"
#include "Screenshot.h"
#include "SoftProofingMenu.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDir>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

// Gives each test a user home of its own with two preset folders and one loose preset, and
// installs the presets hooks over it. The hooks are shared by the whole process, so TearDown
// empties them again.
class PresetsSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_home = m_tmp.filePath(QStringLiteral("user"));
        ASSERT_TRUE(QDir().mkpath(m_home + QStringLiteral("/Presets/People")));
        ASSERT_TRUE(QDir().mkpath(m_home + QStringLiteral("/Presets/Landscape")));
        m_globals->setFolders(MString(m_home), MString(m_tmp.filePath(QStringLiteral("system"))));
        // These tests look at names and places only, so each file holds a single "x" rather than
        // real settings.
        for (const char *file : {"People/Portrait.xmp", "People/Group.xmp", "Landscape/Dusk.xmp", "Vivid.xmp"})
            lumoratest::writeBytes(m_home + QStringLiteral("/Presets/") + QLatin1String(file), "x");
        // The section is the preset's file name and the key a language, so Portrait has the German
        // name "Bildnis".
        lumoratest::writeBytes(m_home + QStringLiteral("/Presets/People/locale.txt"), "[Portrait]\nde=Bildnis\n");
        installPresetsHooks();
    }
    void TearDown() override
    {
        ImportPresetTree::installed() = {};
        PresetsNeighbours::installed() = {};
        SoftProofingMenuNeighbours::installed() = {};
    }

    FactoryTables m_tables;
    QTemporaryDir m_tmp;
    // The settings path comes from m_tmp, which is declared first so that it outlives the globals.
    lumoratest::ScopedGlobals m_globals{m_tmp.filePath(QStringLiteral("settings.ini"))};
    QString m_home;
};

TEST_F(PresetsSetupTest, ImportChooserListsThePresetsAndFindsStoredChoices)
{
    const ImportPresetTree &tree = ImportPresetTree::installed();
    // Stops here if a hook was left empty, as all three are called below.
    ASSERT_TRUE(tree.makeModel && tree.presetAt && tree.find);
    QTreeView view;
    QAbstractItemModel *model = tree.makeModel(&view);
    ASSERT_NE(model, nullptr);
    view.setModel(model);
    view.header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view.hideColumn(1);
    view.expandAll();
    view.resize(320, 220);
    view.show();

    QStringList shown;
    // Flattens the tree into one list, a child marked by a leading space: "Landscape", then "
    // Dusk". Each level is expected in name order, although Portrait was written before Group, and
    // without the ".xmp".
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex folder = model->index(row, 0);
        shown << folder.data().toString();
        for (int child = 0; child < model->rowCount(folder); ++child)
            shown << u' ' + model->index(child, 0, folder).data().toString();
    }
    EXPECT_EQ(shown, (QStringList{"Landscape", " Dusk", "People", " Group", " Portrait", "Vivid"}));
    // Row 1 is People, after Landscape; its own row 1 is Portrait, after Group.
    const QModelIndex people = model->index(1, 0);
    const std::optional<ImportPresetTree::Preset> portrait = tree.presetAt(model->index(1, 0, people));
    ASSERT_TRUE(portrait);
    // The path starts at the user home and drops the extension; the same form is stored in the
    // settings and given to find below.
    EXPECT_EQ(portrait->relativePath, QStringLiteral("Presets/People/Portrait"));
    EXPECT_FALSE(tree.presetAt(people)) << "a folder is no preset to apply";

    // A stored choice is kept while its file is there, in the interface language's name.
    m_globals->setLanguage(1, true);
    const std::optional<ImportPresetTree::Preset> stored = tree.find(QStringLiteral("Presets/People/Portrait"));
    ASSERT_TRUE(stored);
    // The stored path is the same in either language; only the name shown comes from locale.txt.
    EXPECT_EQ(stored->name, QStringLiteral("Bildnis"));
    // A missing file, a folder, and a path that climbs out of Presets each yield no preset.
    EXPECT_FALSE(tree.find(QStringLiteral("Presets/People/Gone")));
    EXPECT_FALSE(tree.find(QStringLiteral("Presets/People")));
    EXPECT_FALSE(tree.find(QStringLiteral("Presets/../settings")));
    m_globals->setLanguage(0, true);
    lumoratest::saveScreenshot(&view, QStringLiteral("presets-import-chooser"));
}

// The import dialog itself over the installed tree: a stored choice whose file is there comes back
// (one that is gone is dropped), the chooser lists the presets folder, and a preset picked there
// goes in at the top and is stored on Begin Import's terms.
TEST_F(PresetsSetupTest, ImportDialogListsThePresetsAndKeepsAStoredChoice)
{
    QSettings &store = *globals->appSettings();
    // The choices are one comma-separated string, set before the dialog is made because its list
    // is already filled after construction. Gone has no file, so one entry of the two is left.
    store.setValue(QStringLiteral("/Dialogs/Import/Presets"), QStringLiteral("Presets/People/Portrait,Presets/People/Gone"));
    ImportDialog dialog(nullptr, QStringLiteral("/photos/Trip"));
    ASSERT_EQ(dialog.m_presetList->count(), 1);
    EXPECT_EQ(dialog.m_presetList->item(0)->text(), QStringLiteral("Portrait"));
    EXPECT_EQ(dialog.getPresets(), QStringLiteral("Presets/People/Portrait"));

    dialog.importOptions->setChecked(true);
    // The chooser and its view exist before they are first shown, so they can be found by object
    // name and checked here.
    auto *chooser = dialog.findChild<QDialog *>(QStringLiteral("presetsDialog"));
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("presetsView"));
    ASSERT_NE(chooser, nullptr);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->model(), nullptr);
    QStringList folders;
    // Reads the top level only, so Dusk, Group and Portrait do not appear.
    for (int row = 0; row < view->model()->rowCount(); ++row)
        folders << view->model()->index(row, 0).data().toString();
    EXPECT_EQ(folders, (QStringList{"Landscape", "People", "Vivid"}));
    const QModelIndex landscape = view->model()->index(0, 0);
    EXPECT_TRUE(view->isExpanded(landscape));
    // Row 0 under Landscape is Dusk; accepting the chooser adds this current row.
    view->setCurrentIndex(view->model()->index(0, 0, landscape));
    // Set up before the click below, which opens the chooser and needs it answered.
    const lumoratest::ModalAnswer<QDialog> answer([&](QDialog *shown) {
        EXPECT_EQ(shown, chooser);
        shown->resize(320, 240);
        lumoratest::saveScreenshot(shown, QStringLiteral("presets-import-dialog-chooser"));
        shown->accept();
    });
    dialog.m_addPresetButton->click();
    EXPECT_TRUE(answer.answered());
    // Dusk, added last, stands before the restored Portrait, in the same comma-separated form as
    // the stored value.
    EXPECT_EQ(dialog.getPresets(), QStringLiteral("Presets/Landscape/Dusk,Presets/People/Portrait"));
    EXPECT_EQ(dialog.m_presetList->item(0)->text(), QStringLiteral("Dusk"));
    // Removes the whole Import group, so that the choices stored here do not stay in the settings.
    store.remove(QStringLiteral("/Dialogs/Import"));
}

} // namespace
