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

// The step form: the command's label and steps, a Cancel button the command reads between two
// records, shown only once the work has lasted a second (here shown at once for the picture).
TEST(CommandProgressDialog, StepsWithACancelButton)
{
    CommandProgressDialog::install();
    const std::unique_ptr<CommandProgress> progress = CommandProgress::showSteps(QStringLiteral("Removing versions"), 12, true);
    ASSERT_NE(progress, nullptr);
    auto *steps = dynamic_cast<CommandProgressDialog *>(progress.get());
    ASSERT_NE(steps, nullptr);
    QProgressDialog *dialog = steps->dialog();
    EXPECT_FALSE(dialog->isVisible()) << "not before the work lasted a second";
    progress->advance();
    progress->advance();
    EXPECT_EQ(progress->value(), 2);
    EXPECT_EQ(dialog->maximum(), 12);
    dialog->show();
    EXPECT_FALSE(lumoratest::saveScreenshot(dialog, QStringLiteral("command-progress-steps")).isEmpty());
    EXPECT_FALSE(progress->cancelled());
    const QList<QAbstractButton *> buttons = dialog->findChildren<QAbstractButton *>();
    ASSERT_EQ(buttons.size(), 1);
    QTest::mouseClick(buttons.first(), Qt::LeftButton);
    EXPECT_TRUE(progress->cancelled());
    // Without a Cancel button the step form cannot be cancelled.
    const std::unique_ptr<CommandProgress> fixed = CommandProgress::showSteps(QStringLiteral("Undo new versions"), 3, false);
    ASSERT_NE(fixed, nullptr);
    EXPECT_TRUE(dynamic_cast<CommandProgressDialog *>(fixed.get())->dialog()->findChildren<QAbstractButton *>().isEmpty());
    CommanderNeighbours::installed().makeProgress = nullptr;
    CommanderNeighbours::installed().makeStepProgress = nullptr;
}

} // namespace
