// The warning dialogs with QTest on the dialog: which answers store what, skipped warnings, the
// information boxes, the two-choice form, and the dialog's width and height.

#include "CDualWarningDialog.h"
#include "CWarningDialog.h"
#include "DialogAnswers.h"
#include "MessageCapture.h"
#include "QtPrinters.h"
#include "Screenshot.h"

#include "WidgetsFixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

using widgetstest::answerNextBox;
using widgetstest::ShownBox;

namespace {

// Runs warning dialogs while a helper answers them, then compares what the box showed with what
// landed in the settings. answerNextBox() has to be armed before the call that opens the box,
// because that call returns only after the answer; the helper ticks the named check boxes, ends
// the box and fills a ShownBox. Silencing is stored as false under WarningDialog, the dialog's key
// and ShowWarning, and a dialog that finds it skips the box and answers true. Leftover entries
// therefore change later runs, which is why the tests remove or clear them.
const QString kShow = QStringLiteral("WarningDialog/deleteFolder/ShowWarning");

class CWarningDialogTest : public widgetstest::GlobalsFixture
{
protected:

};

// Only accepting with the box ticked may store anything. A silenced warning answers true from then
// on, so remembering a refusal would turn it into a yes the next time.
TEST_F(CWarningDialogTest, WhatTheAnswerStores)
{
    const struct
    {
        const char *name;
        bool ticked;
        // Either a button's object name, or Escape or close for ending the box without a button.
        const char *button;
        bool result;
        bool stored;
    } cases[] = {
        {"accept", false, "btnAccept", true, false},  {"accept, ticked", true, "btnAccept", true, true},
        {"cancel, ticked", true, "btnCancel", false, false}, {"Escape, ticked", true, "Escape", false, false},
        {"closed, ticked", true, "close", false, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // The ticked accept row stores false. Left in place, it would make the following rows skip
        // their box and return true.
        settings().remove(QStringLiteral("WarningDialog"));
        CWarningDialog dialog(QStringLiteral("Delete the folder?"), QStringLiteral("deleteFolder"), nullptr,
                              QStringLiteral("The folder and its versions go."), QStringLiteral("Delete"));
        ShownBox seen;
        answerNextBox(seen, row.ticked ? QStringList{QStringLiteral("chkDontAsk")} : QStringList{},
                      QString::fromLatin1(row.button));
        EXPECT_EQ(dialog.runWarning(), row.result);
        EXPECT_TRUE(seen.shown);
        EXPECT_TRUE(seen.dontAskVisible);
        EXPECT_EQ(seen.acceptText, QStringLiteral("Delete"));
        EXPECT_EQ(seen.cancelText, QStringLiteral("Cancel"));
        // contains() tells an absent entry from a stored true, which reading the value with a
        // default could not.
        EXPECT_EQ(settings().contains(kShow), row.stored);
        if (row.stored) {
            EXPECT_FALSE(settings().value(kShow).toBool());
        }
    }
}

TEST_F(CWarningDialogTest, ARememberedWarningIsSkippedWithALogLineUnlessItIsAlwaysShown)
{
    // Stands for an earlier accept with the check box ticked.
    settings().setValue(kShow, false);
    {
        lumoratest::MessageCapture capture;
        CWarningDialog dialog(QStringLiteral("Delete the folder?"), QStringLiteral("deleteFolder"), nullptr,
                              QStringLiteral("The folder and its versions go."));
        // No answer is armed here, since no box is expected to open.
        EXPECT_TRUE(dialog.runWarning());
        EXPECT_TRUE(capture.hasLine(QStringLiteral("Hidden warning dialog: deleteFolder - The folder and its versions go.")));
    }
    // Always shown: the stored choice is neither read nor written, the check box is hidden.
    CWarningDialog always(QStringLiteral("Delete the folder?"), QStringLiteral("deleteFolder"), nullptr,
                          QStringLiteral("The folder and its versions go."));
    always.setIgnoreWarning(false);
    // Removes the entry set for the first half, so that contains() at the end can only find one
    // written by this run.
    settings().remove(kShow);
    ShownBox seen;
    // Asks for the tick although the check box is hidden, to show that even a ticked one stores
    // nothing in this mode.
    answerNextBox(seen, {QStringLiteral("chkDontAsk")}, QStringLiteral("btnAccept"));
    EXPECT_TRUE(always.runWarning());
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(seen.dontAskVisible);
    EXPECT_FALSE(settings().contains(kShow));
}

TEST_F(CWarningDialogTest, InformationBoxes)
{
    // runInform alone offers the check box, and ticking it silences the box for good.
    {
        CWarningDialog box(QStringLiteral("Done"), QStringLiteral("doneInfo"), nullptr, QStringLiteral("All written."));
        ShownBox seen;
        answerNextBox(seen, {QStringLiteral("chkDontAsk")}, QStringLiteral("btnAccept"));
        box.runInform();
        EXPECT_EQ(seen.acceptText, QStringLiteral("OK"));
        EXPECT_FALSE(seen.cancelVisible);
        EXPECT_TRUE(seen.dontAskVisible);
        // The default of true makes a missing entry fail, so only a stored false passes.
        EXPECT_FALSE(settings().value(QStringLiteral("WarningDialog/doneInfo/ShowWarning"), true).toBool());
    }
    // inform: no check box, nothing stored, even for its key "none" ticked.
    settings().clear();
    ShownBox seen;
    answerNextBox(seen, {QStringLiteral("chkDontAsk")}, QStringLiteral("btnAccept"));
    CWarningDialog::inform(nullptr, QStringLiteral("Note"), QStringLiteral("Something to know."));
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(seen.dontAskVisible);
    EXPECT_EQ(seen.acceptText, QStringLiteral("OK"));
    // The store was cleared just before, so an empty key list proves that inform() wrote nothing
    // under any key.
    EXPECT_TRUE(settings().allKeys().isEmpty());
}

TEST_F(CWarningDialogTest, EmptyButtonTextsKeepYesAndCancelAndTheBoxIs480Wide)
{
    // 21 characters repeated 60 times make 1260, enough to wrap over many lines at 480 wide; the
    // short message covers the other end.
    const QString longText = QStringLiteral("A very long message. ").repeated(60);
    for (const QString &message : {QStringLiteral("Short."), longText}) {
        CWarningDialog dialog(QStringLiteral("Heading"), QStringLiteral("sizes"), nullptr, message);
        ShownBox seen;
        // Cancelling stores nothing, so the second pass, which uses the same key, still opens its
        // box.
        answerNextBox(seen, {}, QStringLiteral("btnCancel"));
        dialog.runWarning();
        EXPECT_EQ(seen.acceptText, QStringLiteral("Yes"));
        EXPECT_EQ(seen.cancelText, QStringLiteral("Cancel"));
        EXPECT_EQ(seen.size.width(), 480);
        // As high as the texts need at that width, and 10 more from the show.
        EXPECT_EQ(seen.size.height(), seen.heightForWidth + 10);
    }
}

TEST_F(CWarningDialogTest, TheTwoChoiceFormRemembersItsChoice)
{
    const QString choiceKey = QStringLiteral("WarningDialog/removeMasters/deleteFiles");
    const auto makeDialog = [](const QString &choiceText) {
        return std::make_unique<CDualWarningDialog>(QStringLiteral("Remove the versions?"), QStringLiteral("removeMasters"),
                                                    choiceText, QStringLiteral("deleteFiles"), nullptr,
                                                    QStringLiteral("All versions of the masters go."),
                                                    QStringLiteral("Remove Versions"));
    };
    // One line: the whole text labels the check box and no explanation is added.
    {
        auto dialog = makeDialog(QStringLiteral("Move Master Files to Trash"));
        EXPECT_EQ(dialog->choiceBox()->text(), QStringLiteral("Move Master Files to Trash"));
        // Five items without an explanation. With one, it goes in at index 3 behind the choice
        // box, which makes six and leaves chkDontAsk last at index 5.
        EXPECT_EQ(dialog->QuestionLayout->count(), 5);
        EXPECT_EQ(dialog->QuestionLayout->itemAt(2)->widget(), dialog->choiceBox());
    }
    auto dialog = makeDialog(QStringLiteral("Move Master Files to Trash\nYou could be deleting your only copy."));
    ASSERT_EQ(dialog->QuestionLayout->count(), 6);
    auto *explanation = qobject_cast<QLabel *>(dialog->QuestionLayout->itemAt(3)->widget());
    ASSERT_NE(explanation, nullptr);
    EXPECT_EQ(explanation->text(), QStringLiteral("You could be deleting your only copy."));
    EXPECT_TRUE(explanation->wordWrap());
    EXPECT_EQ(dialog->QuestionLayout->itemAt(5)->widget(), dialog->chkDontAsk);

    // Accepted with the choice ticked: remembered, and handed back.
    bool choice = false;
    ShownBox seen;
    // The choice box is picked by its label here, which is only the part of the text before the
    // newline.
    answerNextBox(seen, {QStringLiteral("Move Master Files to Trash")}, QStringLiteral("btnAccept"));
    EXPECT_TRUE(dialog->runWarning(choice));
    // choice started as false, so the true can only have come back from the dialog.
    EXPECT_TRUE(choice);
    EXPECT_EQ(seen.cancelText, QStringLiteral("Cancel"));
    EXPECT_TRUE(settings().value(choiceKey).toBool());
    // The choice is remembered on its own; silencing the warning still needs chkDontAsk ticked.
    EXPECT_FALSE(settings().contains(QStringLiteral("WarningDialog/removeMasters/ShowWarning")));

    // Cancelled after unticking: false, the remembered choice, nothing written.
    dialog = makeDialog(QStringLiteral("Move Master Files to Trash"));
    choice = false;
    // The run before stored true, so this dialog opens with the choice ticked and naming it here
    // clicks it off.
    answerNextBox(seen, {QStringLiteral("Move Master Files to Trash"), QStringLiteral("chkDontAsk")}, QStringLiteral("btnCancel"));
    EXPECT_FALSE(dialog->runWarning(choice));
    // Cancelling hands back the stored true, neither the unticked state nor the false that was
    // passed in.
    EXPECT_TRUE(choice);
    EXPECT_TRUE(settings().value(choiceKey).toBool());

    // Skipped: true with the remembered choice, shown nowhere.
    settings().setValue(QStringLiteral("WarningDialog/removeMasters/ShowWarning"), false);
    // Both entries are written before the dialog is made, so the test does not depend on whether
    // it reads them when built or when run.
    settings().setValue(choiceKey, false);
    dialog = makeDialog(QStringLiteral("Move Master Files to Trash"));
    // Set to the opposite of the stored choice, so that the false below must come from the
    // settings.
    choice = true;
    lumoratest::MessageCapture capture;
    EXPECT_TRUE(dialog->runWarning(choice));
    EXPECT_FALSE(choice);
    // Unlike the plain warning, the two-choice form leaves no log line when it is skipped.
    EXPECT_FALSE(capture.contains(QStringLiteral("Hidden warning dialog")));
}

TEST_F(CWarningDialogTest, Screenshot)
{
    CDualWarningDialog dialog(QStringLiteral("Confirm Removal of Master Versions"), QStringLiteral("shot"),
                              QStringLiteral("Move Master Files to Trash\nDelete the Master File and move it to your "
                                             "computer's Trash Can.  You could be deleting your only copy of the file."),
                              QStringLiteral("deleteFiles"), nullptr,
                              QStringLiteral("<p>2 Master Version(s) are selected.</p>This will remove all of the versions "
                                             "derived from the master version, even if they are in a different folder."),
                              QStringLiteral("Remove Versions"));
    // The dialog is shown here without runWarning(), so the test sizes it itself: the layout gives
    // the height its wrapped texts need at 480 wide.
    dialog.resize(480, dialog.layout()->totalHeightForWidth(480));
    dialog.show();
    // A separate name for high-density screens keeps one picture from overwriting the other.
    const QString name = dialog.devicePixelRatioF() > 1.0 ? QStringLiteral("WarningDialog@2x") : QStringLiteral("WarningDialog");
    EXPECT_FALSE(lumoratest::saveScreenshot(&dialog, name).isEmpty());
}

} // namespace
