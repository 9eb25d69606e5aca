// The "New Renaming Format" dialog.

#include "AddRenameFormat.h"

#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

// The form as laid out, tab order from the name to the buttons, OK and Cancel.
TEST(AddRenameFormat, FormAndButtons)
{
    AddRenameFormat dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("AddRenameFormat"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("New Renaming Format"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.size(), QSize(338, 98));
    EXPECT_EQ(dialog.formatName_label->text(), QStringLiteral("Format Name"));
    EXPECT_EQ(dialog.format_label->text(), QStringLiteral("Format"));
    EXPECT_TRUE(dialog.formatName_edit->text().isEmpty());
    EXPECT_TRUE(dialog.format_edit->text().isEmpty());

    // Shown with show() instead of exec(), so the test keeps running and can send the key events
    // itself. The wait comes first because focus and typing need a window that is really on
    // screen.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.formatName_edit->setFocus();
    QTest::keyClicks(dialog.formatName_edit, QStringLiteral("Date and number"));
    QTest::keyClick(dialog.formatName_edit, Qt::Key_Tab);
    EXPECT_TRUE(dialog.format_edit->hasFocus());
    QTest::keyClicks(dialog.format_edit, QStringLiteral("[date]_[4seq]"));
    EXPECT_FALSE(lumoratest::saveScreenshot(&dialog, QStringLiteral("AddRenameFormat")).isEmpty());
    // Return in a line edit triggers the dialog's default button, so this accepts without touching
    // OK. The texts are read again afterwards because the edits still have to hold the input once
    // the dialog is closed.
    QTest::keyClick(dialog.format_edit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.formatName_edit->text(), QStringLiteral("Date and number"));
    EXPECT_EQ(dialog.format_edit->text(), QStringLiteral("[date]_[4seq]"));

    // A new dialog's result already equals QDialog::Rejected, so the result alone would not prove
    // that Cancel did anything; the visibility check shows that the click closed it.
    AddRenameFormat cancelled;
    cancelled.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cancelled));
    QTest::mouseClick(cancelled.buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_FALSE(cancelled.isVisible());
}
