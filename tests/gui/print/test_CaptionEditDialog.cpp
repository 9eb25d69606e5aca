// The caption dialog on its own: its texts, plain text kept as typed, the keyboard (Tab leaves
// the editor, Escape cancels, OK is the default button) and its screenshot.

#include "CaptionEditDialog.h"

#include "Screenshot.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(CaptionEditDialog, KeyboardAndScreenshot)
{
    CaptionEditDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Caption"));
    EXPECT_EQ(dialog.m_label->text(), QStringLiteral("Enter a caption"));
    EXPECT_TRUE(dialog.m_okButton->isDefault());
    dialog.m_edit->setPlainText(QStringLiteral("{Filename}\n<i>{Rating}</i>"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The dialog's own focus widget: a window system without a window manager activates no window.
    EXPECT_EQ(dialog.focusWidget(), dialog.m_edit);

    QStringList walk;
    for (int i = 0; i < 3; ++i) {
        walk << dialog.focusWidget()->objectName();
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(walk, QStringList({"m_edit", "m_cancelButton", "m_okButton"}));
    EXPECT_EQ(dialog.focusWidget(), dialog.m_edit);
    EXPECT_EQ(dialog.m_edit->toPlainText(), QStringLiteral("{Filename}\n<i>{Rating}</i>")) << "Tab typed nothing";
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(&dialog, QStringLiteral("CaptionEditDialog")).isEmpty());

    QTest::keyClick(dialog.m_edit, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
