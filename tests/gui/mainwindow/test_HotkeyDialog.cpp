/*
 * Sends key events to a HotkeyDialog and checks what its label shows, what sequence() returns and
 * whether OK is enabled. A test calls makeDialog() before it presses a key; press() and release()
 * then act on that dialog, and label() and okEnabled() read the outcome from its widgets. The
 * tests go from the form as built, through capturing and starting over, to a combination that a
 * shortcut of the parent window already holds.
 */
#include "HotkeyDialog.h"

#include "MainWindowFixture.h"
#include "MarletMainWindow.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QShortcut>
#include <QSpacerItem>
#include <QTest>

namespace {

class HotkeyDialogTest : public mainwindowtest::WindowTest
{
protected:
    QString label() const { return dialog->m_hotkeyLabel->text(); }
    bool okEnabled() const { return dialog->m_okButton->isEnabled(); }
    // The event goes to the dialog itself, not to whichever button has the focus. The modifiers
    // are those held besides the key: Ctrl+B is press(Key_Control), then press(Key_B,
    // ControlModifier).
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyPress(dialog.get(), key, modifiers);
    }
    void release(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyRelease(dialog.get(), key, modifiers);
    }
    // Replaces any earlier dialog, so nothing captured before carries over. The name and the true
    // become the object name and the modality that TheFormAsBuilt checks.
    void makeDialog(QWidget *parent = nullptr)
    {
        dialog = std::make_unique<HotkeyDialog>(parent, "hotkey", true);
    }

    std::unique_ptr<HotkeyDialog> dialog;
};

TEST_F(HotkeyDialogTest, TheFormAsBuilt)
{
    makeDialog();
    EXPECT_EQ(dialog->objectName(), QStringLiteral("hotkey"));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Set shortcut"));
    EXPECT_EQ(dialog->size(), QSize(212, 76));
    EXPECT_TRUE(dialog->isSizeGripEnabled());
    EXPECT_EQ(dialog->m_messageLabel->text(), QStringLiteral("New shortcut:"));
    EXPECT_EQ(label(), QStringLiteral("none"));
    EXPECT_EQ(dialog->m_okButton->text(), QStringLiteral("&OK"));
    EXPECT_EQ(dialog->m_cancelButton->text(), QStringLiteral("&Cancel"));
    EXPECT_TRUE(dialog->m_okButton->isDefault());
    EXPECT_TRUE(dialog->m_okButton->autoDefault());
    EXPECT_TRUE(dialog->m_cancelButton->autoDefault());
    // No mnemonic takes Alt+O or Alt+C from the capture.
    EXPECT_TRUE(dialog->m_okButton->shortcut().isEmpty());
    EXPECT_TRUE(dialog->m_cancelButton->shortcut().isEmpty());
    auto *rows = qobject_cast<QVBoxLayout *>(dialog->layout());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->objectName(), QStringLiteral("vboxLayout"));
    EXPECT_EQ(rows->spacing(), 6);
    EXPECT_EQ(rows->contentsMargins(), QMargins(11, 11, 11, 11));
    auto *buttons = dialog->findChild<QHBoxLayout *>(QStringLiteral("hboxLayout1"));
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->contentsMargins(), QMargins(0, 0, 0, 0));
    // The stretching spacer comes first in the row and so pushes OK and Cancel to the right edge.
    ASSERT_NE(buttons->itemAt(0)->spacerItem(), nullptr);
    EXPECT_EQ(buttons->itemAt(0)->spacerItem()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(buttons->itemAt(1)->widget(), dialog->m_okButton);
    EXPECT_EQ(buttons->itemAt(2)->widget(), dialog->m_cancelButton);
    EXPECT_NE(dialog->findChild<QHBoxLayout *>(QStringLiteral("hboxLayout")), nullptr);

    // A default HotkeyDialog is named after its form.
    HotkeyDialog unnamed;
    EXPECT_EQ(unnamed.objectName(), QStringLiteral("HotkeyDialog"));

    dialog->show();
    // Captures Ctrl+B first so that the picture shows a combination instead of "none".
    press(Qt::Key_Control);
    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_FALSE(lumoratest::saveScreenshot(dialog.get(), QStringLiteral("HotkeyDialog")).isEmpty());
}

// What the label shows, what sequence() gives and whether OK is on, key by key.
TEST_F(HotkeyDialogTest, CapturesCombinations)
{
    makeDialog();
    // OK at once: nothing captured.
    QTest::mouseClick(dialog->m_okButton, Qt::LeftButton);
    // A new QDialog has the result Rejected, so Accepted can only come from the click.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(dialog->sequence().isEmpty());

    makeDialog();
    press(Qt::Key_Control);
    // The trailing plus marks an unfinished combination; sequence() stays empty until a key that
    // is not a modifier arrives.
    EXPECT_EQ(label(), QStringLiteral("Ctrl+"));
    EXPECT_TRUE(dialog->sequence().isEmpty());
    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(label(), QStringLiteral("Ctrl+B"));
    release(Qt::Key_B, Qt::ControlModifier);
    release(Qt::Key_Control);
    // Letting go of the keys leaves a finished capture as it is.
    EXPECT_EQ(label(), QStringLiteral("Ctrl+B"));
    EXPECT_EQ(dialog->sequence(), QKeySequence(QStringLiteral("Ctrl+B")));
    EXPECT_TRUE(okEnabled());
    // Shift alone after the capture: only the modifier shows, nothing is captured, OK stays on.
    press(Qt::Key_Shift);
    EXPECT_EQ(label(), QStringLiteral("Shift+"));
    // The Ctrl+B captured above is dropped as soon as a new combination begins, not when it is
    // complete.
    EXPECT_TRUE(dialog->sequence().isEmpty());
    EXPECT_TRUE(okEnabled());
    release(Qt::Key_Shift);
    // Releasing a lone modifier leaves the label empty; "none" appears only at the start and after
    // init().
    EXPECT_EQ(label(), QString());

    // Shift first, then Control, then K: the modifiers in their fixed order.
    press(Qt::Key_Shift);
    press(Qt::Key_Control, Qt::ShiftModifier);
    EXPECT_EQ(label(), QStringLiteral("Ctrl+Shift+"));
    press(Qt::Key_K, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(label(), QStringLiteral("Ctrl+Shift+K"));
    EXPECT_EQ(dialog->sequence(), QKeySequence(QStringLiteral("Ctrl+Shift+K")));
    release(Qt::Key_Control, Qt::ShiftModifier);
    release(Qt::Key_Shift);

    // Escape and Return are captured and close nothing; Meta is a key, not a modifier.
    dialog->show();
    // QDialog itself would reject on Escape and click the default button on Return. The dialog was
    // shown just before because isVisible() proves nothing on a hidden one.
    press(Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(label(), QStringLiteral("Esc"));
    EXPECT_EQ(dialog->sequence(), QKeySequence(Qt::Key_Escape));
    press(Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->sequence(), QKeySequence(Qt::Key_Return));
    press(Qt::Key_Alt);
    EXPECT_EQ(label(), QStringLiteral("Alt+"));
    press(Qt::Key_Meta, Qt::AltModifier);
    EXPECT_FALSE(dialog->sequence().isEmpty());
    // Only the prefix and the presence of something after it are checked, so the test does not
    // depend on how the Meta key is spelled.
    EXPECT_TRUE(label().startsWith(QStringLiteral("Alt+"))) << label().toStdString();
    EXPECT_NE(label(), QStringLiteral("Alt+"));
    dialog->hide();

    // A new run starts over.
    dialog->init();
    EXPECT_EQ(label(), QStringLiteral("none"));
    EXPECT_TRUE(dialog->sequence().isEmpty());
}

// A combination a queue shortcut of the main window has is marked and cannot be taken.
TEST_F(HotkeyDialogTest, AQueuesKeyIsAlreadyInUse)
{
    MarletMainWindow window;
    // The window lives on the stack, so closing it must not delete it.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    // The window is the shortcut's parent: it owns and later deletes it, and the dialog gets the
    // same window as its parent.
    new QShortcut(QKeySequence(QStringLiteral("Ctrl+1")), &window);
    makeDialog(&window);
    press(Qt::Key_Control);
    press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(label(), QStringLiteral("Ctrl+1 (already in use)"));
    EXPECT_FALSE(okEnabled());
    // The label still names the refused combination, but sequence() does not give it out.
    EXPECT_TRUE(dialog->sequence().isEmpty());
    // Only modifiers keep the verdict; a new combination gives a new one.
    release(Qt::Key_1, Qt::ControlModifier);
    press(Qt::Key_Shift, Qt::ControlModifier);
    EXPECT_FALSE(okEnabled());
    // Ctrl+Shift+2 is free, so OK comes back on and the sequence is filled again.
    press(Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(okEnabled());
    EXPECT_EQ(dialog->sequence(), QKeySequence(QStringLiteral("Ctrl+Shift+2")));
    // The dialog is a child of the local window, which would delete it at the end of this scope
    // while the fixture's pointer still held it. Resetting first avoids a second delete.
    dialog.reset();
}

} // namespace
