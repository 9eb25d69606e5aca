// The camera profiling tab and the input profile panel over hot versions: what they show of the
// main layer, the one command each edit pushes, the profiles they list and add, and the refreshes
// that push nothing.

#include "PanelTestSupport.h"

#include "CameraProfilingWidget.h"
#include "CustomWidgetFactory.h"
#include "InputProfileWidget.h"
#include "LockedFolder.h"
#include "MLabel.h"
#include "OptionIds.h"
#include "ScriptedPrompter.h"
#include "Screenshot.h"
#include "SpawnedTool.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QSlider>

using paneltest::PanelTest;

namespace {

// Reads a real ICC profile from the shared test images. The result is empty when the images are
// not found, and the tests that need a valid profile skip themselves on that.
QByteArray profileBytes()
{
    const QString images = lumoratest::testImagesDir();
    return images.isEmpty() ? QByteArray()
                            : lumoratest::readBytes(images + QStringLiteral("/icc/rt_RTv2_sRGB.icc"));
}

// The folder's model fills in the background.
bool waitForEntries(QComboBox *combo, int count)
{
    // The count is tested before the first wait, so a combo that is already filled costs no time.
    // QTest::qWait runs the event loop, without which the model's results would not reach the
    // combo. The loop gives up after 500 waits of 20 ms.
    for (int waited = 0; combo->count() != count && waited < 10000; waited += 20)
        QTest::qWait(20);
    return combo->count() == count;
}

class CameraProfilingPanel : public PanelTest
{
protected:
    // Reads the exposure stored in the version's main options. An option that was not found also
    // gives 0.0, so a result of zero does not tell a stored zero from a missing option.
    static double exposureOf(const AssetPtr<VersionAsset> &version)
    {
        bool found = false;
        const double value = mainOptions(version)->getDouble(optionid::rawExposure, 0, found);
        return found ? value : 0.0;
    }
};

TEST_F(CameraProfilingPanel, ExposureShownOnSliderAndSpinBoxAndEditedFromEach)
{
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("a.raw0"));
    ASSERT_FALSE(version.isNull());
    makeHot(version);
    CameraProfilingWidget panel;
    auto *slider = panel.findChild<QSlider *>(QStringLiteral("sldrExposure"));
    auto *spin = panel.findChild<QDoubleSpinBox *>(QStringLiteral("spinExposure"));
    auto *label = panel.findChild<MLabel *>(QStringLiteral("lblRawExposure"));
    ASSERT_TRUE(slider && spin && label);
    EXPECT_EQ(slider->value(), 0);

    struct Shown
    {
        double stored;
        int slider;
        QString spin;
    };
    // The slider counts hundredths and cuts off the rest, while the spin box rounds to two
    // decimals: 1.257 gives 125 but "1.26", and -0.999 gives -99 but "-1.00". A stored 5.0 would
    // be 500 on the slider, which stops at its end of 300, while the spin box still shows the full
    // value.
    for (const Shown &shown : {Shown{1.257, 125, QStringLiteral("1.26")}, Shown{5.0, 300, QStringLiteral("5.00")},
                               Shown{-0.999, -99, QStringLiteral("-1.00")}}) {
        setMain(version, [&](OptionList &o) { o.setDouble(optionid::rawExposure, 0, shown.stored, false); });
        EXPECT_EQ(slider->value(), shown.slider) << shown.stored;
        EXPECT_EQ(spin->text(), shown.spin) << shown.stored;
    }

    // Counted only now because each setMain() above pushes a command of its own.
    const int before = commands();
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("5.5"));
    QTest::keyClick(spin, Qt::Key_Return);
    settle();
    EXPECT_EQ(commands(), before + 1) << "one command for the typed value, none for the refresh";
    EXPECT_DOUBLE_EQ(exposureOf(version), 5.5);
    // The stored 5.5 lies beyond the slider's range. The slider stops at 300, and that position
    // must not be written back as 3.0, or the typed value would be lost.
    EXPECT_EQ(slider->value(), 300);

    slider->setValue(-42);
    settle();
    EXPECT_EQ(lastCaption(), QStringLiteral("RAW Exposure"));
    EXPECT_DOUBLE_EQ(exposureOf(version), -0.42);

    // A double click on the label puts the exposure back to zero, under the same caption as an
    // edit.
    QTest::mouseDClick(label, Qt::LeftButton);
    settle();
    EXPECT_DOUBLE_EQ(exposureOf(version), 0.0);
    EXPECT_EQ(lastCaption(), QStringLiteral("RAW Exposure"));
}

TEST_F(CameraProfilingPanel, AMissingGeneratedProfilesFolderListsNothing)
{
    // Removed before the panel is built, so that the panel meets a missing folder from its first
    // moment.
    QDir(globals->generatedProfilesFolder()).removeRecursively();
    CameraProfilingWidget panel;
    auto *list = panel.findChild<QListView *>(QStringLiteral("lstGeneratedProfiles"));
    // There is no event to wait for when nothing should happen, so a fixed time lets a background
    // listing show up if there were one.
    QTest::qWait(200);
    EXPECT_TRUE(!list->model() || list->model()->rowCount(list->rootIndex()) == 0);
    EXPECT_FALSE(QFileInfo::exists(globals->generatedProfilesFolder())) << "the panel does not make the folder";
}

TEST_F(CameraProfilingPanel, AGeneratedProfilePostsItsPathAndStaysNamedOnDisk)
{
    const QByteArray bytes = profileBytes();
    if (bytes.isEmpty())
        GTEST_SKIP() << "shared test images not found";
    const QString folder = globals->generatedProfilesFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    lumoratest::writeBytes(folder + QStringLiteral("/Studio.icc"), bytes);
    const AssetPtr<VersionAsset> first = picture(QStringLiteral("a.raw0"));
    const AssetPtr<VersionAsset> second = picture(QStringLiteral("b.raw0"));
    makeHot(first);
    CameraProfilingWidget panel;
    panel.show();
    auto *list = panel.findChild<QListView *>(QStringLiteral("lstGeneratedProfiles"));
    ASSERT_TRUE(list);
    // The model lists the folder in the background. The index below is valid only once the row
    // exists, so the test waits for the row first.
    QTRY_COMPARE_WITH_TIMEOUT(panel.profilesModel()->rowCount(list->rootIndex()), 1, 10000);
    const QModelIndex entry = panel.profilesModel()->index(0, 0, list->rootIndex());

    const int before = commands();
    // Selecting through the selection model leaves the view's current index alone, which is why
    // the F2 step sets the current index separately.
    list->selectionModel()->select(entry, QItemSelectionModel::ClearAndSelect);
    settle();
    EXPECT_EQ(commands(), before + 1);
    EXPECT_EQ(lastCaption(), QStringLiteral("Input Profile"));
    bool found = false;
    // This list stores the full path, whereas a pick in the input profile panel's combo box stores
    // the bare file name. The text field shows just the file name in either case a reader would
    // look for it here: "Studio.icc".
    EXPECT_EQ(mainOptions(first)->getString(optionid::inputProfile, 0, found).qstring(), folder + QStringLiteral("/Studio.icc"));
    EXPECT_TRUE(mainOptions(first)->getBool(optionid::enableInputProfile, 0, found));
    EXPECT_EQ(panel.findChild<QLineEdit *>(QStringLiteral("txtInputProfile"))->text(), QStringLiteral("Studio.icc"));
    EXPECT_TRUE(panel.findChild<QCheckBox *>(QStringLiteral("chkInputProfile"))->isChecked());

    // F2 (and any other edit trigger) renames nothing.
    list->setCurrentIndex(entry);
    // A key press edits the current item of the view that has the focus, so both are set before F2
    // is sent.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F2);
    // An item view opens its text editor as a line edit below its viewport, and findChild()
    // searches all levels, so a null result means that no rename was begun.
    EXPECT_EQ(list->findChild<QLineEdit *>(), nullptr) << "no editor opened";
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Studio.icc")));

    // A new hot version empties the selection without a command.
    makeHot(second);
    EXPECT_FALSE(list->selectionModel()->hasSelection());
    EXPECT_EQ(commands(), before + 1);
    // Every control the tab shows does something: no greyed button waits for work.
    for (const QAbstractButton *button : panel.findChildren<QAbstractButton *>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_TRUE(button->isEnabled());
        EXPECT_NE(button->toolTip(), QStringLiteral("Not available yet"));
    }
    EXPECT_FALSE(lumoratest::saveScreenshot(&panel, shotName(panel, QStringLiteral("CameraProfiling"))).isEmpty());
}

class InputProfilePanel : public PanelTest
{
protected:
    // Each test starts without the user profiles folder, so a folder found later was made by the
    // panel or by the test itself. A skip or fatal failure in the base SetUp() only leaves that
    // function, so it is checked here before the globals are used.
    void SetUp() override
    {
        PanelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_folder = globals->userProfilesFolder();
        QDir(m_folder).removeRecursively();
    }
    QString m_folder;
};

TEST_F(InputProfilePanel, IsTheFormFactorysInputProfileWidget)
{
    QWidget parent;
    QWidget *made = CustomWidgetFactory().createWidget(QStringLiteral("InputProfileWidget"), &parent,
                                                       QStringLiteral("inputProfileWidget"));
    // The cast gives null both for a widget of another class and for no widget at all, so one
    // check covers both.
    EXPECT_NE(qobject_cast<InputProfileWidget *>(made), nullptr);
    EXPECT_TRUE(QFileInfo(m_folder).isDir()) << "the panel makes the folder";
}

TEST_F(InputProfilePanel, ListsTheFolderSelectsIgnoringCaseAndDisablesWhatDoesNotApply)
{
    ASSERT_TRUE(QDir().mkpath(m_folder));
    // One byte is enough as content, because the listing goes by file name and does not need a
    // valid profile.
    for (const char *name : {"canon.icc", "Nikon.icm", "notes.txt"})
        lumoratest::writeBytes(m_folder + QLatin1Char('/') + QLatin1String(name), "x");
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("a.raw0"));
    InputProfileWidget panel;
    panel.resize(260, 70);
    panel.show();
    QComboBox *combo = panel.profiles();
    // All three files count, including notes.txt: the file system model shows it as a disabled
    // entry instead of hiding it.
    ASSERT_TRUE(waitForEntries(combo, 3));
    auto *check = panel.findChild<QCheckBox *>(QStringLiteral("chkInputProfile"));
    auto *choose = panel.findChild<QWidget *>(QStringLiteral("btnChoose"));
    const int textIndex = combo->findText(QStringLiteral("notes.txt"));
    ASSERT_GE(textIndex, 0);
    EXPECT_FALSE(panel.profilesModel()->flags(panel.profilesModel()->index(m_folder + QStringLiteral("/notes.txt"))) &
                 Qt::ItemIsEnabled)
        << "a file of neither pattern is listed greyed";

    makeHot(version);
    struct Case
    {
        const char *name;
        bool enabled;
        int layer;
        QString shown;
        bool checkEnabled;
        bool othersEnabled;
    };
    // "Canon.ICC" finds canon.icc because case is ignored. A name without a file selects nothing
    // but can still be switched off. An empty name leaves nothing to switch, so only the check box
    // is disabled. With layer 5 every control is disabled, yet the main layer's profile stays
    // shown.
    const Case cases[] = {
        {"Canon.ICC", true, 0, QStringLiteral("canon.icc"), true, true},
        {"Missing.icc", true, 0, QString(), true, true},
        {"", true, 0, QString(), false, true},
        {"Nikon.icm", true, 5, QStringLiteral("Nikon.icm"), false, false},
    };
    const int before = commands();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setMain(version, [&](OptionList &o) {
            o.setString(optionid::inputProfile, 0, QString::fromLatin1(c.name), false);
            o.setBool(optionid::enableInputProfile, 0, c.enabled, false);
        }, c.layer);
        EXPECT_EQ(combo->currentText(), c.shown);
        EXPECT_EQ(check->isChecked(), c.enabled);
        EXPECT_EQ(check->isEnabled(), c.checkEnabled);
        EXPECT_EQ(combo->isEnabled(), c.othersEnabled);
        EXPECT_EQ(choose->isEnabled(), c.othersEnabled);
    }
    // Each setMain() is one command, so the four cases account for exactly four. A further one
    // would mean that the panel had taken its own refresh for an edit.
    EXPECT_EQ(commands(), before + int(std::size(cases))) << "refreshes push nothing";
    EXPECT_FALSE(lumoratest::saveScreenshot(&panel, shotName(panel, QStringLiteral("InputProfile"))).isEmpty());

    // A null version means that no picture is hot: the panel must drop the last profile shown and
    // disable all three controls.
    makeHot(AssetPtr<VersionAsset>());
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_FALSE(check->isChecked());
    EXPECT_FALSE(check->isEnabled() || combo->isEnabled() || choose->isEnabled());
}

TEST_F(InputProfilePanel, TheUsersActsPostTheirCaptionsAndFillingPostsNothing)
{
    ASSERT_TRUE(QDir().mkpath(m_folder));
    // The number is padded to two digits, so the files run from P00.icc to P49.icc.
    for (int i = 0; i < 50; ++i)
        lumoratest::writeBytes(m_folder + QStringLiteral("/P%1.icc").arg(i, 2, 10, QLatin1Char('0')), "x");
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("a.raw0"));
    makeHot(version);
    setMain(version, [](OptionList &o) { o.setString(optionid::inputProfile, 0, QStringLiteral("P07.icc"), false); });
    const int before = commands();
    InputProfileWidget panel;
    // The version became hot before the panel existed, so the panel is told of it directly. At
    // this point the list may still be filling, and P07.icc has to be selected once its entry
    // arrives, without that selection being posted as a choice.
    panel.hotnessChanged(version);
    ASSERT_TRUE(waitForEntries(panel.profiles(), 50));
    settle();
    EXPECT_EQ(commands(), before) << "filling the list of fifty posts nothing";
    EXPECT_EQ(panel.profiles()->currentText(), QStringLiteral("P07.icc"));

    // Calls the handler with the entry's index, as a user's pick would, instead of only moving the
    // combo box's current index.
    panel.profileActivated(panel.profiles()->findText(QStringLiteral("P12.icc")));
    settle();
    EXPECT_EQ(lastCaption(), QStringLiteral("Set Camera Profile :P12.icc"));
    bool found = false;
    EXPECT_EQ(mainOptions(version)->getString(optionid::inputProfile, 0, found).qstring(), QStringLiteral("P12.icc"));
    // Choosing a profile also switches it on; the test never set this option itself.
    EXPECT_TRUE(mainOptions(version)->getBool(optionid::enableInputProfile, 0, found));
    // Undo brings the earlier choice back, and redo this one, without a command of the panel's.
    Commander::the()->undo();
    settle();
    EXPECT_EQ(panel.profiles()->currentText(), QStringLiteral("P07.icc"));
    Commander::the()->redo();
    settle();
    EXPECT_EQ(panel.profiles()->currentText(), QStringLiteral("P12.icc"));

    const int beforeToggles = commands();
    auto *check = panel.findChild<QCheckBox *>(QStringLiteral("chkInputProfile"));
    // The pick above left the profile switched on, so the first click disables it and the second
    // enables it again.
    check->click();
    settle();
    EXPECT_EQ(lastCaption(), QStringLiteral("Disable Camera Profile"));
    EXPECT_FALSE(mainOptions(version)->getBool(optionid::enableInputProfile, 0, found));
    check->click();
    settle();
    EXPECT_EQ(lastCaption(), QStringLiteral("Enable Camera Profile"));
    // Switching off and on touches only the enabled flag; the chosen name is still there
    // afterwards.
    EXPECT_EQ(mainOptions(version)->getString(optionid::inputProfile, 0, found).qstring(), QStringLiteral("P12.icc"));
    EXPECT_EQ(commands(), beforeToggles + 2);
}

TEST_F(InputProfilePanel, AddingAProfileCopiesItUnderAFreeNameOrWarns)
{
    const QByteArray bytes = profileBytes();
    if (bytes.isEmpty())
        GTEST_SKIP() << "shared test images not found";
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("a.raw0"));
    makeHot(version);
    InputProfileWidget panel;
    panel.hotnessChanged(version);
    lumoratest::ScriptedPrompter prompter;
    const QString source = pathOf(QStringLiteral("Canon.icc"));
    lumoratest::writeBytes(source, bytes);
    // Works without creating the folder first, because building the panel has made it. This file
    // takes the name Canon.icc, so the copy made below has to find another.
    lumoratest::writeBytes(m_folder + QStringLiteral("/Canon.icc"), bytes);

    const int before = commands();
    // The scripted prompter answers the next file question with this path, so no dialog waits for
    // a user.
    prompter.scriptFiles({source});
    panel.on_btnChoose_clicked();
    settle();
    const QString copy = m_folder + QStringLiteral("/Canon_1.icc");
    ASSERT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(lumoratest::readBytes(copy), bytes);
    // Where the iccdump tool is available, it confirms independently that the copy still parses as
    // a profile.
    if (lumoratest::haveTool(QStringLiteral("iccdump"))) {
        const lumoratest::ToolResult dump = lumoratest::spawnTool(QStringLiteral("iccdump"), {copy});
        EXPECT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    }
    EXPECT_EQ(commands(), before + 1);
    EXPECT_EQ(lastCaption(), QStringLiteral("Set Camera Profile :Canon_1.icc"));
    // Two entries are expected: the Canon.icc that was there and the new Canon_1.icc, which must
    // also become the current one.
    ASSERT_TRUE(waitForEntries(panel.profiles(), 2));
    EXPECT_EQ(panel.profiles()->currentText(), QStringLiteral("Canon_1.icc"));
    // The setting keeps the whole path of the chosen file, not just its folder.
    EXPECT_EQ(globals->appSettings()->value(QStringLiteral("/LastPrompt/lastIccProfileDialogDir")).toString(), source);

    // A text file named .icc, a file that cannot be read, a folder that takes no copy; Cancel.
    const QString text = pathOf(QStringLiteral("notes.icc"));
    lumoratest::writeBytes(text, "not a profile");
    const QString unreadable = pathOf(QStringLiteral("Folder.icc"));
    // A folder with a profile's name exists but cannot be read as a file, which gives the open
    // failure without changing any permissions.
    ASSERT_TRUE(QDir().mkpath(unreadable));
    prompter.scriptFiles({text});
    panel.on_btnChoose_clicked();
    prompter.scriptFiles({unreadable});
    panel.on_btnChoose_clicked();
    prompter.scriptFiles({});
    panel.on_btnChoose_clicked();
    {
        lumoratest::LockedFolder locked(m_folder);
        // Locking may not take effect, so the copy failure is tried, and its third warning
        // expected, only when it did.
        if (locked.locked()) {
            prompter.scriptFiles({source});
            panel.on_btnChoose_clicked();
        }
        const QStringList warnings = prompter.warnings();
        // Stops the test before the at() calls below, which need both entries to exist. The
        // warnings come in the order of the attempts, and Cancel adds none.
        ASSERT_GE(warnings.size(), 2);
        EXPECT_TRUE(warnings.at(0).startsWith(QStringLiteral("Invalid ICC Profile."))) << warnings.at(0).toStdString();
        EXPECT_TRUE(warnings.at(1).startsWith(QStringLiteral("Unable to open file."))) << warnings.at(1).toStdString();
        EXPECT_TRUE(warnings.at(1).contains(QStringLiteral("(Folder.icc)")));
        if (locked.locked()) {
            ASSERT_EQ(warnings.size(), 3);
            EXPECT_TRUE(warnings.at(2).startsWith(QStringLiteral("Unable to copy profile."))) << warnings.at(2).toStdString();
            EXPECT_TRUE(warnings.at(2).contains(m_folder));
        } else {
            EXPECT_EQ(warnings.size(), 2);
        }
    }
    EXPECT_EQ(commands(), before + 1) << "no failure and no Cancel pushes a command";
    // Still only Canon.icc and Canon_1.icc: no failed attempt left a file behind.
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files).size(), 2);
}

TEST_F(InputProfilePanel, TabVisitsTheSwitchTheListAndTheFolderButton)
{
    const AssetPtr<VersionAsset> version = picture(QStringLiteral("a.raw0"));
    makeHot(version);
    // The check box is disabled while no profile is named and could not take the focus then. The
    // name is enough for that; no file x.icc is needed.
    setMain(version, [](OptionList &o) { o.setString(optionid::inputProfile, 0, QStringLiteral("x.icc"), false); });
    QWidget window;
    auto *panel = new InputProfileWidget(&window);
    panel->hotnessChanged(version);
    window.show();
    // Keyboard focus depends on the window being up; before that, focusWidget() could be null in
    // the loop below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QStringList visited;
    panel->findChild<QCheckBox *>()->setFocus();
    // The name is noted before Tab is pressed, so three rounds record the starting widget and the
    // next two. Where the third Tab leads is not checked.
    for (int i = 0; i < 3; ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, (QStringList{QStringLiteral("chkInputProfile"), QStringLiteral("cbbProfiles"),
                                    QStringLiteral("btnChoose")}));
}

} // namespace
