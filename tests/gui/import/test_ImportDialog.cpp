// The import dialog: the target catalogue it finds, the source, the presets, what Begin Import
// stores and hands on, and Cancel.

#include "CommanderNeighbours.h"
#include "ImportDialog.h"
#include "ImportDialogServices.h"
#include "utils.h"

#include "CatalogTestSupport.h"
#include "DbManager.h"
#include "Globals.h"
#include "Screenshot.h"
#include "XMPToolkit.h"
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStandardPaths>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

namespace {

// A preset tree of two folders under the root "Presets", as the presets layer would offer it.
class PresetDouble
{
public:
    // Copies the installed functions before the body replaces them, so that the destructor can put
    // the same ones back.
    PresetDouble() : m_saved(ImportPresetTree::installed())
    {
        ImportPresetTree &tree = ImportPresetTree::installed();
        tree.makeModel = [](QObject *parent) {
            auto *model = new QStandardItemModel(parent);
            auto *colour = new QStandardItem(QStringLiteral("Colour"));
            // The second column is there to be hidden: the chooser's view must show column 0 only,
            // which the Presets test checks.
            colour->appendRow({new QStandardItem(QStringLiteral("Warm")), new QStandardItem(QStringLiteral("hidden"))});
            colour->appendRow(new QStandardItem(QStringLiteral("Cool")));
            auto *black = new QStandardItem(QStringLiteral("Black and White"));
            black->appendRow(new QStandardItem(QStringLiteral("Grainy")));
            model->setHorizontalHeaderLabels({QStringLiteral("Presets"), QString()});
            model->appendRow({colour, new QStandardItem(QStringLiteral("column 1"))});
            model->appendRow(black);
            return model;
        };
        // Builds the path from the item up through its parents. For Warm the list starts as
        // "Warm", gets "Colour" in front and becomes "Presets/Colour/Warm"; the root is added as
        // text because the model has no row for it.
        tree.presetAt = [](const QModelIndex &index) -> std::optional<ImportPresetTree::Preset> {
            QStringList path{index.data().toString()};
            for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
                path.prepend(up.data().toString());
            return ImportPresetTree::Preset{index.data().toString(), QStringLiteral("Presets/") + path.join(u'/')};
        };
        // Looks up a stored path and must agree with the paths presetAt builds, or a preset added
        // in one dialog would be dropped by the next. The name is the last part of the path,
        // "Grainy" for "Presets/Black and White/Grainy"; an unlisted path gives no preset.
        tree.find = [](const QString &path) -> std::optional<ImportPresetTree::Preset> {
            static const QStringList known = {"Presets/Colour/Warm", "Presets/Colour/Cool", "Presets/Black and White/Grainy"};
            if (!known.contains(path))
                return std::nullopt;
            return ImportPresetTree::Preset{path.section(u'/', -1), path};
        };
    }
    ~PresetDouble() { ImportPresetTree::installed() = m_saved; }

private:
    ImportPresetTree m_saved;
};

// A catalogue picker that answers as scripted and records how it was asked.
class PickerDouble
{
public:
    PickerDouble() : m_saved(ImportCataloguePicker::installed())
    {
        // The installed function holds this double's address, so the destructor has to put the
        // former picker back before the object goes away.
        ImportCataloguePicker::installed() = [this](QWidget *, const QString &title, const DbID &start) {
            asked << title;
            starts << start;
            return answer;
        };
    }
    ~PickerDouble() { ImportCataloguePicker::installed() = m_saved; }

    // Without a value until a test sets one, which stands for a picker closed without a choice. It
    // is read at the time of the call, so it may be changed between two clicks.
    std::optional<ImportCataloguePicker::Choice> answer;
    QStringList asked;
    // Filled together with asked, one entry a call, so equal positions in the two lists belong to
    // the same question.
    QList<DbID> starts;

private:
    ImportCataloguePicker::Pick m_saved;
};

class ImportDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings outlive a single test, and a new dialog reads its target, presets, keywords
        // and last source folder from them; without this a test would start from what an earlier
        // one stored.
        store().remove(QStringLiteral("/Dialogs/Import"));
        store().remove(QStringLiteral("/LastPrompt"));
        m_first = DbManager::instance()->firstSpec();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use m_first
        // without checking it again.
        ASSERT_NE(m_first, DbSpec::Invalid) << "the start-up mounts a catalog";
    }
    static QSettings &store() { return *globals->appSettings(); }
    // Lists the presets in their shown order as "name=path", for example
    // "Cool=Presets/Colour/Cool", so that one comparison covers text, stored path and order.
    static QStringList items(const ImportDialog &dialog)
    {
        QStringList out;
        for (int row = 0; row < dialog.m_presetList->count(); ++row)
            out << dialog.m_presetList->item(row)->text() + u'=' + dialog.m_presetList->item(row)->data(Qt::UserRole).toString();
        return out;
    }

    DbSpec m_first;
    // As members, both doubles are in place before SetUp and the test body run, thus before a
    // dialog is built, and they are taken back only after the body's dialogs are gone.
    PresetDouble m_presets;
    PickerDouble m_picker;
    lumoratest::ScriptedPrompter m_prompter;
};

} // namespace

// The target catalogue: the stored one while it is mounted (its caption from the stored location),
// else the first mounted one at its top folder.
TEST_F(ImportDialogTest, FindsTheTargetCatalogue)
{
    // The caption is the part of the location between its first two slashes: "/Trips/2011" gives
    // "Trips", while "Trips" without a slash gives an empty caption but still keeps the stored id
    // 7. The last two rows fall back to the first mounted catalogue, whose top folder has id 1, so
    // the 7 stored beside an unknown uuid must not come through.
    const struct
    {
        const char *name;
        QString uuid;
        QString location;
        quint64 id;
        QString caption;
        quint64 expectedId;
    } cases[] = {
        {"stored", m_first.guid().toString(), "/Trips/2011", 7, "Trips", 7},
        {"location without slash", m_first.guid().toString(), "Trips", 7, "", 7},
        {"unknown uuid", QUuid::createUuid().toString(), "/Trips/2011", 7, m_first.name().qstring(), 1},
        {"nothing stored", QString(), QString(), 0, m_first.name().qstring(), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store().remove(QStringLiteral("/Dialogs/Import"));
        // The "nothing stored" row leaves the keys out altogether instead of writing empty values,
        // as on a first run.
        if (!c.uuid.isEmpty()) {
            store().setValue(QStringLiteral("/Dialogs/Import/LibraryUuid"), c.uuid);
            store().setValue(QStringLiteral("/Dialogs/Import/LibraryLoc"), c.location);
            store().setValue(QStringLiteral("/Dialogs/Import/LibraryID"), c.id);
        }
        ImportDialog dialog(nullptr, QStringLiteral("/photos/Trip"));
        EXPECT_EQ(dialog.catalogButton->text(), c.caption);
        EXPECT_EQ(dialog.m_libraryId, DbID(m_first.connectionId(), c.expectedId));
        EXPECT_TRUE(dialog.okButton->isEnabled());
        EXPECT_EQ(dialog.sourceFolderButton->text(), QStringLiteral("Trip"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Import Photos"));
        EXPECT_EQ(dialog.size(), QSize(549, 327));
    }
}

// A catalogue tree whose selection the test sets.
class TreeDouble : public CatalogueTreeView
{
public:
    QList<DbID> selectedContainerIds() const override { return selected; }
    void openToID(const DbID &, bool) override {}
    void forceSelection(const QList<DbID> &) override {}
    bool isRecursive() const override { return false; }
    void setRecursive(bool) override {}
    void folderRenamed(const DbID &) override {}
    // Read afresh at each call, so one tree serves all rows of a table; forceSelection and
    // openToID do nothing, so the dialog can't change it.
    QList<DbID> selected;
};

// A folder selected in the catalogue tree names the target catalogue, over the one the last
// import stored; the cache catalogue or an id of no mounted catalogue selected there leaves the
// stored one.
TEST_F(ImportDialogTest, TheCatalogueSelectedInTheTreeIsTheTarget)
{
    TreeDouble tree;
    // A reference to the installed function itself, so that the assignments below change what the
    // dialog calls; before is a copy.
    auto &installed = CommanderNeighbours::installed().catalogueTree;
    const auto before = installed;
    installed = [&tree]() -> CatalogueTreeView * { return &tree; };
    // The selection decides only which catalogue is meant, not the folder: selecting id 42 still
    // gives the top folder, id 1. The second row shows that the search goes on past a cache id to
    // a later usable one. An expected 7 means that the stored target was kept.
    const struct
    {
        const char *name;
        QList<DbID> selected;
        QString caption;
        quint64 expectedId;
    } cases[] = {
        {"a folder of the catalogue", {DbID(m_first.connectionId(), 42)}, m_first.name().qstring(), 1},
        {"the cache, then the catalogue", {DbID(DbManager::tmpDb(), 5), DbID(m_first.connectionId(), 9)},
         m_first.name().qstring(), 1},
        {"only the cache", {DbID(DbManager::tmpDb(), 5)}, "Trips", 7},
        {"no mounted catalogue", {DbID(DbIndex(250), 3)}, "Trips", 7},
        {"nothing", {}, "Trips", 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Stored anew with an id and caption that differ from the top folder's, so each row can
        // tell the stored target from the selected one.
        store().setValue(QStringLiteral("/Dialogs/Import/LibraryUuid"), m_first.guid().toString());
        store().setValue(QStringLiteral("/Dialogs/Import/LibraryLoc"), QStringLiteral("/Trips/2011"));
        store().setValue(QStringLiteral("/Dialogs/Import/LibraryID"), 7);
        tree.selected = c.selected;
        ImportDialog dialog(nullptr, QStringLiteral("/photos/Trip"));
        EXPECT_EQ(dialog.catalogButton->text(), c.caption);
        EXPECT_EQ(dialog.m_libraryId, DbID(m_first.connectionId(), c.expectedId));
    }
    // The installed lambda refers to the local tree and must be gone before it. The checks in the
    // loop are EXPECTs, which don't leave the function, so a failed row still gets here.
    installed = before;
}

// Without a mounted catalogue Begin Import is off, and half a second later the user is told and
// the picker opens; a choice there turns Begin Import on.
TEST_F(ImportDialogTest, NoCatalogueWarnsAndOpensThePicker)
{
    // Kept as a separate list, both to loop over while the manager's own mounts change and to
    // mount the same catalogues again at the end.
    const QList<DbIndex> mounted = DbManager::instance()->mountedDbs();
    for (DbIndex index : mounted)
        DbManager::instance()->unmount(index);
    // Set before the dialog exists, since the picker opens from a delayed call while the test
    // merely waits, with no click to prepare for.
    m_picker.answer = ImportCataloguePicker::Choice{DbID(m_first.connectionId(), 42), QStringLiteral("/Weddings/2024")};
    {
        ImportDialog dialog(nullptr, QStringLiteral("/photos/Trip"));
        EXPECT_FALSE(dialog.m_libraryId.isValid());
        EXPECT_EQ(dialog.catalogButton->text(), QStringLiteral("Lumora Pro Catalog"));
        EXPECT_FALSE(dialog.okButton->isEnabled());
        // 200 ms is well within the half second, so the picker must not have been asked yet; the
        // wait after it allows up to 2 s for a slow machine.
        QTest::qWait(200);
        EXPECT_TRUE(m_picker.asked.isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_picker.asked.isEmpty(); }, 2000));
        EXPECT_EQ(m_prompter.warnings(),
                  QStringList{QStringLiteral("Catalogs Unavailable: At least one catalog must be open for you to import images "
                                             "into.\n\nYou can open an existing catalog by using the File->Open Catalog menu "
                                             "option or you can create a new catalog by using the File->New Catalog menu option.")});
        EXPECT_EQ(m_picker.asked, QStringList{QStringLiteral("Choose Library import location")});
        // There was no target to start from, so the picker gets an invalid id.
        EXPECT_FALSE(m_picker.starts.first().isValid());
        // The picked id is taken as it is, 42 and not the top folder's 1; the caption again is the
        // first part of the picked location.
        EXPECT_EQ(dialog.m_libraryId, DbID(m_first.connectionId(), 42));
        EXPECT_EQ(dialog.catalogButton->text(), QStringLiteral("Weddings"));
        EXPECT_TRUE(dialog.okButton->isEnabled());
    }
    // The inner block has ended the dialog's life by now. The catalogues are mounted once for the
    // process, so later tests in it depend on getting them back.
    for (DbIndex index : mounted)
        DbManager::instance()->mount(index);
}

// The source: none, the browser's selected files, a folder; the folder picker and setPath.
TEST_F(ImportDialogTest, Source)
{
    {
        ImportDialog dialog;
        EXPECT_EQ(dialog.sourceFolderButton->text(), QStringLiteral("(No folder selected)"));
        EXPECT_FALSE(dialog.okButton->isEnabled());
        // An empty answer is a cancelled folder prompt: no source is set and Begin Import stays
        // off.
        m_prompter.scriptFolder(QString());
        dialog.sourceFolderButton->click();
        EXPECT_FALSE(dialog.okButton->isEnabled());
        m_prompter.scriptFolder(QStringLiteral("/media/card/DCIM"));
        dialog.sourceFolderButton->click();
        EXPECT_EQ(dialog.sourceFolderButton->text(), QStringLiteral("DCIM"));
        EXPECT_TRUE(dialog.okButton->isEnabled());
        EXPECT_EQ(dialog.importSettings().ImportPath, QStringLiteral("/media/card/DCIM"));
        EXPECT_EQ(store().value(QStringLiteral("/LastPrompt/importSrcDirName")).toString(), QStringLiteral("/media/card/DCIM"));
        // The first question, asked when no last folder was stored, starts at the user's pictures
        // folder.
        EXPECT_EQ(m_prompter.folderQuestions().first(),
                  QStringLiteral("Select a directory to import from: ")
                      + QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    }
    ImportDialog selected(nullptr, ImportDialog::kSelectedFiles);
    EXPECT_EQ(selected.sourceFolderButton->text(), QStringLiteral("(Selected files)"));
    EXPECT_FALSE(selected.sourceFolderButton->isEnabled());
    EXPECT_FALSE(selected.recurseSubfolders->isEnabled());
    EXPECT_FALSE(selected.recurseSubfolders->isChecked());
    EXPECT_TRUE(selected.okButton->isEnabled());
    // setPath replaces the path to import from and makes the subfolder choice available, but
    // neither ticks that box nor changes the caption, which stays "(Selected files)".
    selected.setPath(QStringLiteral("/photos/2024"));
    EXPECT_TRUE(selected.recurseSubfolders->isEnabled());
    EXPECT_FALSE(selected.recurseSubfolders->isChecked());
    EXPECT_EQ(selected.sourceFolderButton->text(), QStringLiteral("(Selected files)"));
    EXPECT_EQ(selected.importSettings().ImportPath, QStringLiteral("/photos/2024"));
}

// Stored presets come back in their order, missing ones dropped; add, remove and double-click.
TEST_F(ImportDialogTest, Presets)
{
    // Four pieces between the commas: the empty one and "Presets/Gone", which the double doesn't
    // know, are dropped, and the other two keep their order.
    store().setValue(QStringLiteral("/Dialogs/Import/Presets"),
                     QStringLiteral("Presets/Colour/Cool,,Presets/Gone,Presets/Black and White/Grainy"));
    ImportDialog dialog(nullptr, QStringLiteral("/photos/Trip"));
    EXPECT_EQ(items(dialog), (QStringList{"Cool=Presets/Colour/Cool", "Grainy=Presets/Black and White/Grainy"}));
    EXPECT_EQ(dialog.getPresets(), QStringLiteral("Presets/Colour/Cool,Presets/Black and White/Grainy"));

    // The preset controls work while the group is checked.
    dialog.importOptions->setChecked(true);
    auto *chooser = dialog.findChild<QDialog *>(QStringLiteral("presetsDialog"));
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("presetsView"));
    ASSERT_NE(chooser, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Presets"));
    EXPECT_TRUE(view->isColumnHidden(1));
    EXPECT_TRUE(view->isExpanded(view->model()->index(0, 0)));
    // Row 0 below row 0 of the top level: "Warm" in "Colour".
    view->setCurrentIndex(view->model()->index(0, 0, view->model()->index(0, 0)));
    // Queued before the click because the chooser runs its own event loop inside it; the timer
    // fires in that loop and closes the chooser, else click() would not return.
    QTimer::singleShot(0, chooser, [&] {
        chooser->resize(300, 220);
        EXPECT_FALSE(lumoratest::saveScreenshot(chooser, QStringLiteral("ImportPresetChooser")).isEmpty());
        chooser->accept();
    });
    dialog.m_addPresetButton->click();
    // An added preset goes to the front, so the list is now Warm, Cool, Grainy.
    EXPECT_EQ(items(dialog).first(), QStringLiteral("Warm=Presets/Colour/Warm"));
    QTimer::singleShot(0, chooser, [&] { chooser->reject(); });
    dialog.m_addPresetButton->click();
    // The rejected chooser added nothing, although its view still had a current preset.
    EXPECT_EQ(items(dialog).size(), 3);

    // Rows 0 and 2 are not adjacent, so removing the first shifts the other; Cool, the row between
    // them, has to be the one left.
    dialog.m_presetList->item(0)->setSelected(true);
    dialog.m_presetList->item(2)->setSelected(true);
    dialog.m_removePresetButton->click();
    EXPECT_EQ(items(dialog), QStringList{"Cool=Presets/Colour/Cool"});
    // The row's place on screen is needed for the mouse events, so the dialog has to be laid out
    // and shown first.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QRect place = dialog.m_presetList->visualItemRect(dialog.m_presetList->item(0));
    // An item view takes a double-click only on the index that was pressed last, so a plain click
    // goes first to make this row that index.
    QTest::mouseClick(dialog.m_presetList->viewport(), Qt::LeftButton, {}, place.center());
    QTest::mouseDClick(dialog.m_presetList->viewport(), Qt::LeftButton, {}, place.center());
    EXPECT_EQ(dialog.m_presetList->count(), 0);
}

// Begin Import stores the choices for next time and hands on the settings: referenced in place,
// the catalogue's top folder, and keywords and presets only when the group is checked.
TEST_F(ImportDialogTest, BeginImportStoresAndHandsOn)
{
    // The round without the group checked shows that the choices are still stored while the import
    // itself gets no keywords and presets.
    for (const bool apply : {false, true}) {
        SCOPED_TRACE(apply);
        store().remove(QStringLiteral("/Dialogs/Import"));
        store().setValue(QStringLiteral("/Dialogs/Import/Presets"), QStringLiteral("Presets/Colour/Warm"));
        ImportDialog dialog(nullptr, QStringLiteral("/photos/Trip"));
        // Picks a subfolder, id 9, to show that it is reduced to the catalogue's top folder in
        // what is stored and handed on, while the dialog itself keeps 9.
        m_picker.answer = ImportCataloguePicker::Choice{DbID(m_first.connectionId(), 9), u'/' + m_first.name().qstring() + QStringLiteral("/Sub")};
        dialog.catalogButton->click();
        dialog.importOptions->setChecked(apply);
        dialog.recurseSubfolders->setChecked(false);
        // Spaces around a keyword go, and a run of separators shrinks to its first one: the ",, ;
        // ," after Bride leaves a single comma, giving "Weddings;Bride,Party".
        dialog.keywordEdit->setPlainText(QStringLiteral(" Weddings ; Bride ,, ; ,  Party"));
        if (apply) {
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            EXPECT_FALSE(lumoratest::saveScreenshot(&dialog, QStringLiteral("ImportDialog")).isEmpty());
        }
        dialog.okButton->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);

        const QString keywords = QStringLiteral("Weddings;Bride,Party");
        const QString location = u'/' + m_first.name().qstring();
        EXPECT_EQ(store().value(QStringLiteral("/Dialogs/Import/LibraryLoc")).toString(), location);
        EXPECT_EQ(store().value(QStringLiteral("/Dialogs/Import/LibraryID")).toString(), QStringLiteral("1"));
        EXPECT_EQ(store().value(QStringLiteral("/Dialogs/Import/LibraryUuid")).toString(), m_first.guid().toString());
        EXPECT_EQ(store().value(QStringLiteral("/Dialogs/Import/importOptions")).toBool(), apply);
        EXPECT_EQ(store().value(QStringLiteral("/Dialogs/Import/Presets")).toString(), QStringLiteral("Presets/Colour/Warm"));
        EXPECT_EQ(store().value(QStringLiteral("/Dialogs/Import/KeywordEdit")).toString(), keywords);
        EXPECT_FALSE(store().value(QStringLiteral("/Dialogs/Import/Recurse")).toBool());

        const ImportSettings settings = dialog.importSettings();
        EXPECT_EQ(settings.MoveCopy, 2);
        EXPECT_EQ(settings.ImportPath, QStringLiteral("/photos/Trip"));
        EXPECT_EQ(settings.LibraryLoc, location);
        EXPECT_EQ(settings.LibraryID, 1u);
        EXPECT_EQ(settings.LibraryUuid, m_first.guid().toString());
        EXPECT_FALSE(settings.Recurse);
        EXPECT_EQ(settings.KeywordList, apply ? keywords : QString());
        EXPECT_EQ(settings.PresetList, apply ? QStringList{"Presets/Colour/Warm"} : QStringList());
        EXPECT_EQ(dialog.m_libraryId, DbID(m_first.connectionId(), 9));
        // Its text form reads back as the same settings.
        ASSERT_TRUE(SXMPMeta::Initialize());
        // A round trip through text: equal text alone would not notice a field missing from both
        // sides, so the two lists are also compared directly.
        ImportSettings reread;
        reread.fromString(settings.toString());
        EXPECT_EQ(reread.toString(), settings.toString());
        EXPECT_EQ(reread.KeywordList, settings.KeywordList);
        EXPECT_EQ(reread.PresetList, settings.PresetList);

        // The next dialog starts from what was stored.
        ImportDialog next(nullptr, QStringLiteral("/photos/Trip"));
        EXPECT_EQ(next.importOptions->isChecked(), apply);
        EXPECT_FALSE(next.recurseSubfolders->isChecked());
        // Filled in the unchecked round too, since the keywords are stored whether or not they are
        // applied.
        EXPECT_EQ(next.keywordEdit->toPlainText(), keywords);
        EXPECT_EQ(next.catalogButton->text(), m_first.name().qstring());
    }
}

// Cancel writes nothing, but a source chosen meanwhile is remembered from the moment it was chosen.
TEST_F(ImportDialogTest, CancelWritesNothingButAChosenSource)
{
    ImportDialog dialog(nullptr, QStringLiteral("/photos/Trip"));
    m_prompter.scriptFolder(QStringLiteral("/media/card"));
    dialog.sourceFolderButton->click();
    dialog.importOptions->setChecked(true);
    dialog.keywordEdit->setPlainText(QStringLiteral("Lost"));
    dialog.cancelButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Writes pending changes out and reads in outside ones, so the key list below is that of the
    // settings as stored.
    store().sync();
    QStringList keys = store().allKeys();
    // The filter is case-sensitive: "Import" finds keys under Dialogs/Import but not
    // "importSrcDirName", so the remembered source is listed once, by the second filter, and a key
    // written by Cancel would show up beside it.
    keys = keys.filter(QStringLiteral("Import")) + keys.filter(QStringLiteral("LastPrompt"));
    EXPECT_EQ(keys, QStringList{QStringLiteral("LastPrompt/importSrcDirName")});
}

// The keyboard walks the form in its order (the preset buttons, reachable too, come between).
TEST_F(ImportDialogTest, TabOrder)
{
    ImportDialog dialog(nullptr, QStringLiteral("/photos/Trip"));
    const QList<QWidget *> expected = {dialog.okButton,      dialog.cancelButton,      dialog.sourceFolderButton,
                                       dialog.catalogButton, dialog.recurseSubfolders, dialog.importOptions,
                                       dialog.keywordEdit,   dialog.m_presetList};
    QList<QWidget *> order;
    QWidget *at = dialog.okButton;
    // The focus chain is a ring and also holds widgets that are not expected here, which are
    // passed over. The walk ends when all expected ones are found; the limit of 40 steps ends it
    // when one is missing, and the comparison then fails instead of the loop running on.
    for (int step = 0; step < 40 && order.size() < expected.size(); ++step, at = at->nextInFocusChain())
        if (expected.contains(at) && !order.contains(at))
            order << at;
    EXPECT_EQ(order, expected);
}
