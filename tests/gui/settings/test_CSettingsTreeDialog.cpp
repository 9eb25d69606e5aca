// The settings selection dialog in its four uses, its proposed names and their checks, and the
// size and page it keeps.

#include "SettingsSelectionTestSupport.h"

#include "CSettingsGridWidget.h"
#include "CSettingsLayersWidget.h"
#include "CSettingsTreeDialog.h"
#include "Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace settingsselectiontest;

namespace {

// The fixture adds two helpers to the presets home: one edits the name through key events, the
// other reads the button row as the user sees it. Dialogs are built inside the tests, since the
// constructor's second argument decides whether there is a name field and since stored values have
// to be in place before construction.
class SettingsTreeDialogTest : public presetstest::PresetsHomeTest
{
protected:
    // Replaces the name as the user would, so that the dialog hears of the edit.
    static void typeName(CSettingsTreeDialog &dialog, const QString &name)
    {
        QLineEdit *field = dialog.nameField();
        field->setFocus();
        field->selectAll();
        // Backspace removes the selected text with a real key press. For an empty name keyClicks()
        // below sends nothing, so this key alone has to empty the field and tell the dialog.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, name);
    }
    static QStringList visibleButtons(CSettingsTreeDialog &dialog)
    {
        QStringList texts;
        // isHidden() tells whether the button itself was hidden, whatever the state of its window.
        // The result keeps the order of findChildren(), so comparing it with a list checks the
        // order of the buttons as well.
        for (QPushButton *button : dialog.findChildren<QPushButton *>())
            if (!button->isHidden())
                texts << button->text();
        return texts;
    }
};

} // namespace

TEST_F(SettingsTreeDialogTest, TheFourUses)
{
    auto settings = mainOnly({{"fillamount", 10.0}, {"exposureval", 0.7}});
    settings->addLayer(layer(1, 1, {{"fillamount", 2.0}}, "Sky"));
    // The heal-and-clone layer sets nothing, but it must exist so that the copy-set use has the
    // layer its mode asks for. It also gives the layer choice a second row.
    settings->addLayer(layer(Settings::kCloneLayerID, 2, {}, "Heal"));
    const QStringList all{"All", "None", "Reset", "Cancel", "OK"};
    // The name row is asked for in the constructor, everything else by the calls made for each
    // use. Only "Select" and "CopySet" show the layers panel, and only "View" reduces the buttons
    // to OK.
    const struct
    {
        const char *use;
        bool nameRow;
        QString title;
        QStringList buttons;
        bool layers;
    } uses[] = {
            {"Select", false, "Select Settings", all, true},
            {"Save", true, "Save Preset", all, false},
            {"View", true, "View Preset", {"OK"}, false},
            {"CopySet", true, "Copy Set", all, true},
    };
    for (const auto &u : uses) {
        SCOPED_TRACE(u.use);
        CSettingsTreeDialog dialog(nullptr, u.nameRow);
        const QString use = QLatin1String(u.use);
        if (use == QLatin1String("Select")) {
            // Layer selection is turned on before the settings arrive, and the row map is set up
            // after them, because its rows stand for the layers of those settings.
            dialog.doShowLayerSelection(true);
            dialog.setSpecificSettings(settings.get());
            dialog.controller()->setupLayerPosCheckStateMap();
        } else if (use == QLatin1String("Save")) {
            dialog.setSpecificSettings(settings.get());
        } else if (use == QLatin1String("View")) {
            dialog.filename(QStringLiteral("Portrait"));
            dialog.viewOnlyMode(settings.get());
        } else {
            dialog.filename(QStringLiteral("Sky only"));
            dialog.copySetMode(settings.get(), CSettingsTreeController::CopyHealCloneLayer);
        }
        dialog.show();
        // isVisible() is true for a child only once its window is shown, so the check of the
        // layers panel below depends on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.windowTitle(), u.title);
        EXPECT_EQ(visibleButtons(dialog), u.buttons);
        EXPECT_EQ(dialog.layersPanel()->isVisible(), u.layers);
        // Without a name row nameField() is null, which is why it is used below only in a use that
        // has one.
        EXPECT_EQ(dialog.nameField() != nullptr, u.nameRow);
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
        EXPECT_EQ(dialog.tabWidget()->tabText(0), QStringLiteral("Main Layer: Basic"));
        EXPECT_EQ(dialog.tabWidget()->tabText(1), QStringLiteral("Main Layer: Advanced"));
        if (use == QLatin1String("Select")) {
            EXPECT_EQ(dialog.filename(), QString());
            // The two boxes are the additional layers; the main layer has none. The size is
            // asserted first because at(0) on an empty list is not allowed.
            ASSERT_EQ(dialog.layersPanel()->checkBoxes().size(), 2);
            EXPECT_EQ(dialog.layersPanel()->checkBoxes().at(0)->text(), QStringLiteral("Sky"));
        }
        if (use == QLatin1String("View")) {
            EXPECT_TRUE(dialog.nameField()->isReadOnly());
            EXPECT_EQ(dialog.filename(), QStringLiteral("Portrait"));
            for (QCheckBox *box : dialog.basicPage()->checkBoxes())
                EXPECT_FALSE(box->isEnabled());
        }
        if (use == QLatin1String("CopySet")) {
            // The layers of the settings no longer decide the rows here: there are four fixed
            // ones. Row 0 is checked because the heal-and-clone mode was passed in.
            ASSERT_EQ(dialog.layersPanel()->checkBoxes().size(), 4);
            EXPECT_TRUE(dialog.layersPanel()->checkBoxes().at(0)->isChecked());
            EXPECT_EQ(dialog.copySetSelectedLayer(), CSettingsTreeController::CopyHealCloneLayer);
            EXPECT_EQ(dialog.controller()->doHideValuesColumn(), true);
        }
        // What an accepted dialog gives: the checked settings, with or without layers.
        const std::unique_ptr<Settings> copy(dialog.copyEnabledSettings());
        ASSERT_TRUE(copy);
        // A null target has to be accepted in all four uses, including those that show no layers.
        dialog.copyEnabledLayers(nullptr);
        dialog.tabWidget()->setCurrentIndex(1);
        // An empty result means that no picture was saved. Pictures from a scaled screen get "@2x"
        // in their name, so they do not replace those taken at normal scale.
        EXPECT_FALSE(lumoratest::saveScreenshot(&dialog, QStringLiteral("SettingsTreeDialog-") + use
                                                                 + (dialog.devicePixelRatioF() > 1.0 ? QStringLiteral("@2x") : QString()))
                             .isEmpty());
        dialog.tabWidget()->setCurrentIndex(0);
        EXPECT_FALSE(lumoratest::saveScreenshot(&dialog, QStringLiteral("SettingsTreeDialog-") + use + QStringLiteral("-basic")
                                                                 + (dialog.devicePixelRatioF() > 1.0 ? QStringLiteral("@2x") : QString()))
                             .isEmpty());
    }
}

// The names proposed count up across the run; a name a preset has already gets " 2".
TEST_F(SettingsTreeDialogTest, UntitledNamesCountAcrossTheRun)
{
    CSettingsTreeDialog first(nullptr, true);
    const QString proposed = first.filename();
    ASSERT_TRUE(proposed.startsWith(QStringLiteral("Untitled ")));
    // The counter is shared by the whole run, so the first number depends on the dialogs built
    // earlier and is read back from the name. "Untitled " has nine characters, so "Untitled 4"
    // gives 4; toInt() gives 0 for anything that is no number, which the next check refuses.
    const int n = proposed.mid(9).toInt();
    ASSERT_GT(n, 0);
    // A dialog without a name row uses up no number, so the next one with a name still gets n + 1.
    CSettingsTreeDialog without(nullptr, false);
    CSettingsTreeDialog second(nullptr, true);
    EXPECT_EQ(second.filename(), QStringLiteral("Untitled %1").arg(n + 1));
    // The file has to exist before the third dialog is built, because the name is proposed in the
    // constructor. With n = 1 the file is "Untitled 3.xmp" and the proposal becomes "Untitled 3
    // 2".
    makeFile(QStringLiteral("Untitled %1.xmp").arg(n + 2));
    CSettingsTreeDialog third(nullptr, true);
    EXPECT_EQ(third.filename(), QStringLiteral("Untitled %1 2").arg(n + 2));
    EXPECT_TRUE(third.okButton()->isEnabled());
    // With no field to hold it, the name is dropped and the getter still answers with an empty
    // string.
    without.filename(QStringLiteral("ignored"));
    EXPECT_EQ(without.filename(), QString());
}

// OK follows the name: the presets folder's names (any case) and forbidden characters with the
// file-name check; in copy-set mode only the plain character check.
TEST_F(SettingsTreeDialogTest, NameValidation)
{
    makeFile(QStringLiteral("Portrait.xmp"));
    makeFolder(QStringLiteral("Folder"));
    // This preset lies one folder down and so does not block the name "Inner", which the table
    // expects to be accepted.
    makeFile(QStringLiteral("Folder/Inner.xmp"));
    auto settings = mainOnly({});
    // "portrait" and "a<b" are refused for a preset, while a copy set accepts "portrait" and
    // "a<b>", since it is not checked against the presets folder or the file-name rules. "Portrai"
    // shows that a taken name blocks only a full match, not its beginnings.
    const struct
    {
        bool copySet;
        const char *name;
        bool accepted;
    } cases[] = {
            {false, "", false},          {false, "portrait", false}, {false, "Portrai", true},
            {false, "Inner", true},      {false, "a?b", false},      {false, "a<b", false},
            {true, "", false},           {true, "portrait", true},   {true, "a<b>", true},
            {true, "a?b", false},        {true, "a/b", false},
    };
    // Two dialogs serve all the cases, so each case has to replace the name left by the one
    // before.
    CSettingsTreeDialog preset(nullptr, true);
    CSettingsTreeDialog copySet(nullptr, true);
    copySet.copySetMode(settings.get(), CSettingsTreeController::CopyNoLayers);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.copySet ? "copy set: " : "preset: ") + c.name);
        CSettingsTreeDialog &dialog = c.copySet ? copySet : preset;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        typeName(dialog, QLatin1String(c.name));
        // A refused character cannot be typed; set as a whole the name still leaves OK off.
        if (c.accepted) {
            EXPECT_EQ(dialog.nameField()->text(), QLatin1String(c.name));
        } else {
            // setText() bypasses the field's validator, which typing does not. It also does not
            // count as an edit by the user, so the buttons are brought up to date by hand.
            dialog.nameField()->setText(QLatin1String(c.name));
            dialog.enableButtons();
        }
        EXPECT_EQ(dialog.okButton()->isEnabled(), c.accepted);
        // Hiding the dialog leaves the screen and the keyboard focus to the dialog of the next
        // case.
        dialog.hide();
    }
}

// The page and the size come back from "SettingsTreeDialog"; a side of 0 keeps the natural size;
// every hide stores them.
TEST_F(SettingsTreeDialogTest, KeepsItsSizeAndPage)
{
    store().setValue(QStringLiteral("SettingsTreeDialog/size"), QSize(0, 300));
    {
        // The block destroys this dialog before the next values are stored, so nothing it writes
        // on its way out can replace them.
        CSettingsTreeDialog dialog(nullptr, false);
        EXPECT_NE(dialog.size(), QSize(0, 300));
        EXPECT_EQ(dialog.tabWidget()->currentIndex(), 0);
    }
    // Both values have to be stored before the dialog is built: they are expected right after
    // construction, before it is shown.
    store().setValue(QStringLiteral("SettingsTreeDialog/size"), QSize(640, 480));
    store().setValue(QStringLiteral("SettingsTreeDialog/tab"), 1);
    CSettingsTreeDialog dialog(nullptr, false);
    EXPECT_EQ(dialog.size(), QSize(640, 480));
    EXPECT_EQ(dialog.tabWidget()->currentIndex(), 1);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.tabWidget()->setCurrentIndex(0);
    dialog.resize(600, 450);
    // The dialog is cancelled on purpose: page and size are kept even when the choice of settings
    // is thrown away.
    dialog.reject();
    EXPECT_EQ(store().value(QStringLiteral("SettingsTreeDialog/tab")).toInt(), 0);
    EXPECT_EQ(store().value(QStringLiteral("SettingsTreeDialog/size")).toSize(), QSize(600, 450));
}

// From OK, Tab reaches the name, the pages, a group box and every button, the buttons in their
// row's order.
TEST_F(SettingsTreeDialogTest, KeyboardReachesEveryInput)
{
    auto settings = mainOnly({{"fillamount", 10.0}});
    CSettingsTreeDialog dialog(nullptr, true);
    dialog.setSpecificSettings(settings.get());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    // focusWidget() is null while no window of the application is active, and the loop below sends
    // its keys to that widget.
    QApplication::setActiveWindow(&dialog);
    dialog.okButton()->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), dialog.okButton());
    QList<QWidget *> visited;
    // The walk ends at the first widget met twice, which is how it notices that the chain has
    // closed. The limit of 60 steps ends it even if the focus never comes back to a visited
    // widget.
    for (int step = 0; step < 60 && !visited.contains(QApplication::focusWidget()); ++step) {
        visited << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_TRUE(visited.contains(dialog.nameField()));
    // value(0) gives null for an empty list, so a page without boxes fails this check, where at(0)
    // would break the run.
    EXPECT_TRUE(visited.contains(dialog.basicPage()->checkBoxes().value(0)));
    QStringList buttons;
    for (QWidget *widget : visited)
        if (auto *button = qobject_cast<QPushButton *>(widget))
            buttons << button->text();
    // The chain starts at OK and comes round to it.
    EXPECT_EQ(buttons, QStringList({"OK", "All", "None", "Reset", "Cancel"}));
}

// What the user types first goes into an editable name, replacing the proposal whole: a name with
// blanks is kept as typed and the dialog stays open (a focused OK took the first blank as a
// click). Without an editable name (Select, the preset viewer) the focus is on OK.
TEST_F(SettingsTreeDialogTest, TypingStartsInAnEditableName)
{
    auto settings = mainOnly({{"fillamount", 10.0}});
    // "View" has a name row but its field is read-only, so there the focus belongs on OK just as
    // it does without a name row.
    const struct
    {
        const char *use;
        bool nameRow;
        bool focusOnName;
    } uses[] = {{"Save", true, true}, {"CopySet", true, true}, {"View", true, false}, {"Select", false, false}};
    for (const auto &u : uses) {
        SCOPED_TRACE(u.use);
        CSettingsTreeDialog dialog(nullptr, u.nameRow);
        const QString use = QLatin1String(u.use);
        if (use == QLatin1String("View"))
            dialog.viewOnlyMode(settings.get());
        else if (use == QLatin1String("CopySet"))
            dialog.copySetMode(settings.get(), CSettingsTreeController::CopyNoLayers);
        else
            dialog.setSpecificSettings(settings.get());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        QApplication::setActiveWindow(&dialog);
        // The test sets no focus itself; what is read here is where the dialog put it on being
        // shown.
        QWidget *focus = QApplication::focusWidget();
        if (!u.focusOnName) {
            EXPECT_EQ(focus, dialog.okButton());
            continue;
        }
        ASSERT_EQ(focus, dialog.nameField());
        // The proposal has to be selected as a whole, otherwise the first key would add to it and
        // not replace it.
        EXPECT_EQ(dialog.nameField()->selectedText(), dialog.filename());
        QTest::keyClicks(focus, QStringLiteral("Harbour at dusk"));
        EXPECT_TRUE(dialog.isVisible());
        // Rejected is also the value a dialog has before it is closed. Together with isVisible()
        // it shows that none of the keys, blanks included, accepted the dialog.
        EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
        EXPECT_EQ(dialog.filename(), QStringLiteral("Harbour at dusk"));
        EXPECT_TRUE(dialog.okButton()->isEnabled());
        if (use == QLatin1String("Save")) {
            EXPECT_FALSE(lumoratest::saveScreenshot(&dialog, QStringLiteral("SettingsTreeDialog-SaveTyped")).isEmpty());
        }
    }
}
