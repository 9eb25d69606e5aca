/*
 * Exercises the dialog that asks for a settings and a catalog folder: its widget tree, its exact
 * texts, its browse buttons and the ways it ends, then the prompter that shows it. Widgets are
 * looked up by object name, so those names are part of what is tested. The browse test feeds
 * scripted answers in place of a real folder chooser. The prompter test blocks inside a modal
 * dialog, so its actions have to be armed with whenDialogShows before the question is asked.
 */
#include "NewSettingsLocationDialog.h"
#include "Prompter.h"
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

// Searches the whole tree below the parent, so nesting in group boxes does not matter. A miss is
// recorded as a failure with the name and gives null; the widget found stays owned by its parent.
template <typename T> T *formChild(const QObject &parent, const char *name)
{
    T *found = parent.findChild<T *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The widget at a row of a grid layout, or the layout item of a box layout.
QLayoutItem *gridRow(QLayout *layout, int row)
{
    // The cast is unchecked, so the layout passed in has to be a QGridLayout. Only column 0 is
    // looked at.
    return static_cast<QGridLayout *>(layout)->itemAtPosition(row, 0);
}

TEST(NewSettingsLocationDialog, FormByObjectName)
{
    NewSettingsLocationDialog dialog(nullptr);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("SettingsLocationDialog"));
    EXPECT_EQ(dialog.size(), QSize(537, 453));
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(dialog.isModal());

    // The cast gives null for any other layout class, and the assertion ends the test before that
    // null is used.
    auto *outer = qobject_cast<QGridLayout *>(dialog.layout());
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->objectName(), QStringLiteral("gridLayout_3"));
    const char *const rows[] = {"groupBox", "groupBox_2", "buttonBox"};
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(gridRow(outer, row)->widget()->objectName(), QLatin1String(rows[row]));

    auto *settingsBox = formChild<QGroupBox>(dialog, "groupBox");
    ASSERT_EQ(settingsBox->layout()->objectName(), QStringLiteral("gridLayout"));
    // Compares pointers, so the label found by name must be the very widget in that cell, not
    // merely one of the same name.
    EXPECT_EQ(gridRow(settingsBox->layout(), 0)->widget(), formChild<QLabel>(dialog, "label"));
    EXPECT_EQ(gridRow(settingsBox->layout(), 1)->layout()->objectName(), QStringLiteral("horizontalLayout"));
    auto *catalogBox = formChild<QGroupBox>(dialog, "groupBox_2");
    auto *vertical = qobject_cast<QVBoxLayout *>(catalogBox->layout());
    ASSERT_NE(vertical, nullptr);
    EXPECT_EQ(vertical->objectName(), QStringLiteral("verticalLayout"));
    EXPECT_EQ(vertical->itemAt(0)->widget(), formChild<QLabel>(dialog, "label_2"));
    EXPECT_EQ(vertical->itemAt(1)->layout()->objectName(), QStringLiteral("horizontalLayout_3"));

    const struct
    {
        const char *layout;
        const char *edit;
        const char *browse;
    } pairs[] = {{"horizontalLayout", "m_settingsEdit", "m_settingsBrowse"}, {"horizontalLayout_3", "m_catalogEdit", "m_catalogBrowse"}};
    for (const auto &pair : pairs) {
        SCOPED_TRACE(pair.edit);
        auto *row = dialog.findChild<QHBoxLayout *>(QLatin1String(pair.layout));
        ASSERT_NE(row, nullptr);
        auto *edit = formChild<QLineEdit>(dialog, pair.edit);
        auto *browse = formChild<QPushButton>(dialog, pair.browse);
        // The order in the row counts: the edit comes first, the button to its right.
        EXPECT_EQ(row->itemAt(0)->widget(), edit);
        EXPECT_EQ(row->itemAt(1)->widget(), browse);
        EXPECT_EQ(edit->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        EXPECT_EQ(edit->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        EXPECT_EQ(edit->sizePolicy().horizontalStretch(), 100);
        EXPECT_EQ(browse->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        EXPECT_EQ(browse->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        EXPECT_EQ(browse->maximumWidth(), 32);
    }
    // The accessors must return the same objects the names lead to, as the tests below reach the
    // fields through the accessors but the buttons by name.
    EXPECT_EQ(dialog.settingsEdit(), formChild<QLineEdit>(dialog, "m_settingsEdit"));
    EXPECT_EQ(dialog.catalogEdit(), formChild<QLineEdit>(dialog, "m_catalogEdit"));

    auto *buttons = formChild<QDialogButtonBox>(dialog, "buttonBox");
    EXPECT_EQ(buttons->orientation(), Qt::Horizontal);
    // The whole set of flags is compared, so an additional standard button fails this as much as a
    // missing one.
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

TEST(NewSettingsLocationDialog, TextsByteForByte)
{
    NewSettingsLocationDialog dialog(nullptr);
    const struct
    {
        QString actual;
        const char *expected;
    } texts[] = {
        {dialog.windowTitle(), "Choose Folder Locations"},
        {formChild<QGroupBox>(dialog, "groupBox")->title(), "Lumora Pro Settings Folder:"},
        {formChild<QLabel>(dialog, "label")->text(),
         "Lumora Pro maintains a folder for your settings, cache, and user data.  This folder can become quite large and "
         "is accessed frequently by the program.\n\nBy default, this folder is located relative to your home folder. If "
         "you would like to choose an alternate location, select it now.\n\nYou can change this location at a later "
         "time, but it is recommended that you keep it in the original location. Relocating it later will reset the "
         "data in the folder.\n\nIf you decide to use an alternate location, please choose one located on a fast drive "
         "with lots of free space."},
        {formChild<QGroupBox>(dialog, "groupBox_2")->title(), "Lumora Pro Catalog Location:"},
        {formChild<QLabel>(dialog, "label_2")->text(),
         "Lumora Pro also creates a default catalog folder for imported images. By default, this folder is created in "
         "your user \"Pictures\" folder.  You can create more catalogs in other locations later."},
        {formChild<QPushButton>(dialog, "m_settingsBrowse")->text(), "..."},
        {formChild<QPushButton>(dialog, "m_catalogBrowse")->text(), "..."},
    };
    for (const auto &text : texts) {
        SCOPED_TRACE(text.expected);
        // Comparing the UTF-8 bytes makes double spaces, blank lines and quotes in the texts
        // count.
        EXPECT_EQ(text.actual.toUtf8(), QByteArray(text.expected));
    }
    EXPECT_TRUE(formChild<QLabel>(dialog, "label")->wordWrap());
    EXPECT_TRUE(formChild<QLabel>(dialog, "label_2")->wordWrap());
}

TEST(NewSettingsLocationDialog, BrowseAsksTheChooserAndACancelledOneKeepsTheField)
{
    const struct
    {
        const char *button;
        // A pointer to the accessor, so that one loop body can serve both fields; it is called on
        // each case's own dialog.
        QLineEdit *(NewSettingsLocationDialog::*edit)() const;
        const char *caption;
    } cases[] = {
        {"m_settingsBrowse", &NewSettingsLocationDialog::settingsEdit, "Choose Lumora Pro settings location"},
        {"m_catalogBrowse", &NewSettingsLocationDialog::catalogEdit, "Choose default catalog location"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        // A new prompter for each case starts with no recorded questions. Declared before the
        // dialog, it also outlives it.
        lumoratest::ScriptedPrompter prompter;
        NewSettingsLocationDialog dialog(nullptr);
        QLineEdit *edit = (dialog.*c.edit)();
        edit->setText(QStringLiteral("/typed by hand"));
        // The answers are used up in this order, one per click: the null string for the first, the
        // folder for the second.
        prompter.scriptFolder(QString()); // cancelled
        prompter.scriptFolder(QStringLiteral("/chosen folder"));
        auto *browse = formChild<QPushButton>(dialog, c.button);
        browse->click();
        EXPECT_EQ(edit->text(), QStringLiteral("/typed by hand"));
        browse->click();
        EXPECT_EQ(edit->text(), QStringLiteral("/chosen folder"));
        const QString caption = QLatin1String(c.caption);
        // Each question is recorded as caption, colon and the folder proposed. Both carry "/typed
        // by hand": the cancelled first question left the field alone, and the second was asked
        // before its answer replaced the text.
        EXPECT_EQ(prompter.folderQuestions(),
                  (QStringList{caption + QStringLiteral(": /typed by hand"), caption + QStringLiteral(": /typed by hand")}));
    }
}

TEST(NewSettingsLocationDialog, CancelAndClosingReject)
{
    const struct
    {
        const char *name;
        std::function<void(NewSettingsLocationDialog &)> end;
        int result;
    } cases[] = {
        {"Cancel", [](NewSettingsLocationDialog &d) { formChild<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Cancel)->click(); },
         QDialog::Rejected},
        {"closing", [](NewSettingsLocationDialog &d) { d.close(); }, QDialog::Rejected},
        {"OK", [](NewSettingsLocationDialog &d) { formChild<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok)->click(); },
         QDialog::Accepted},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NewSettingsLocationDialog dialog(nullptr);
        QSignalSpy finished(&dialog, &QDialog::finished);
        // open() returns at once, where exec() would block, so the case can end the dialog from
        // here. The spy is already listening by then.
        dialog.open();
        c.end(dialog);
        // Ending must be reported exactly once. The assertion also guards the indexing below,
        // where [0][0] is the first argument of the first signal, the result code.
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished[0][0].toInt(), c.result);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// Runs `act` on the settings location dialog once it is shown (from the dialog's own event loop);
// rejects it when it does not show up within the time, so that the test cannot hang.
void whenDialogShows(const std::function<void(NewSettingsLocationDialog *)> &act)
{
    // Both objects live on the heap because this function returns before the first tick. The
    // lambda holds copies of the pointers and of `act`, so the caller's function object need not
    // survive either.
    auto *poll = new QTimer;
    auto *giveUp = new QElapsedTimer;
    giveUp->start();
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto *dialog = qobject_cast<NewSettingsLocationDialog *>(QApplication::activeModalWidget());
        // Polls every 5 ms and keeps waiting while no such dialog is the active modal one, for up
        // to 10 seconds.
        if (!dialog && giveUp->elapsed() < 10000)
            return;
        // Stopped before `act` runs, so that an event loop entered there cannot bring another
        // tick. The timer is deleted later because its own signal is still being delivered, while
        // the clock can go now, as no further tick reads it.
        poll->stop();
        poll->deleteLater();
        delete giveUp;
        if (!dialog) {
            ADD_FAILURE() << "the dialog was not shown";
            // Rejecting whatever dialogs are open lets a blocked modal call return.
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *other = qobject_cast<QDialog *>(widget))
                    other->reject();
            return;
        }
        act(dialog);
    });
    poll->start(5);
}

TEST(GuiPrompter, SettingsLocationFillsTheDialogAndReadsItBack)
{
    GuiPrompter prompter;
    const SettingsLocation proposal{QStringLiteral("/proposed/settings"), QStringLiteral("/proposed/catalog")};
    QString shownSettings;
    // Armed first, since the question below returns only when the dialog has ended. The lambda
    // runs during that call, so capturing the local by reference holds.
    whenDialogShows([&](NewSettingsLocationDialog *dialog) {
        shownSettings = dialog->settingsEdit()->text();
        dialog->catalogEdit()->setText(QStringLiteral("/edited/catalog"));
        dialog->accept();
    });
    const std::optional<SettingsLocation> answer = prompter.askSettingsLocation(proposal);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(shownSettings, proposal.settingsFolder);
    // The untouched field comes back as proposed and the edited one as changed, which shows that
    // the answer is read from the form and not copied from the proposal.
    EXPECT_EQ(answer->settingsFolder, proposal.settingsFolder);
    EXPECT_EQ(answer->catalogFolder, QStringLiteral("/edited/catalog"));

    // Each arming serves one dialog, so the second question needs its own. Rejecting gives an
    // empty optional, even though the fields were filled.
    whenDialogShows([](NewSettingsLocationDialog *dialog) { dialog->reject(); });
    EXPECT_FALSE(prompter.askSettingsLocation(proposal).has_value());
}

} // namespace
