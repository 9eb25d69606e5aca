#include "CommandProgressDialog.h"

#include "CommanderNeighbours.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QTest>

namespace {

QList<QProgressDialog *> shownDialogs()
{
    QList<QProgressDialog *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QProgressDialog *>(widget); dialog && dialog->isVisible())
            shown << dialog;
    return shown;
}

// The installed indicator: nothing for fifty versions, a dialog that has painted for fifty-one,
// gone with the work.
TEST(CommandProgressDialog, ShownForMoreThanFiftyVersions)
{
    CommandProgressDialog::install();
    EXPECT_EQ(CommandProgress::showFor(50, QStringLiteral("Applying settings")), nullptr);
    EXPECT_TRUE(shownDialogs().isEmpty());
    {
        const std::unique_ptr<CommandProgress> progress = CommandProgress::showFor(51, QStringLiteral("Applying settings"));
        ASSERT_NE(progress, nullptr);
        const QList<QProgressDialog *> shown = shownDialogs();
        ASSERT_EQ(shown.size(), 1);
        QProgressDialog *dialog = shown.first();
        EXPECT_EQ(dialog->labelText(), QStringLiteral("Applying settings"));
        EXPECT_EQ(dialog->maximum(), 0) << "a busy indicator, without steps";
        EXPECT_TRUE(dialog->findChildren<QAbstractButton *>().isEmpty()) << "nothing to cancel";
        EXPECT_TRUE(dialog->isModal());
        EXPECT_FALSE(lumoratest::saveScreenshot(dialog, QStringLiteral("command-progress")).isEmpty());
    }
    EXPECT_TRUE(shownDialogs().isEmpty());
    CommanderNeighbours::installed().makeProgress = nullptr;
}

} // namespace
