// Rename Version as the program installs it: the thumbnail view's hook runs the rename dialog,
// whose four widgets make the rename command; the master's file and the catalogue's rows (sqlite3)
// follow, with the counter the dialog was given.

#include "VersionCommandTestSupport.h"

#include "Globals.h"
#include "ModalAnswer.h"
#include "Rename.h"
#include "RenameDialog.h"
#include "SelectionCommand.h"
#include "ThumbViewActions.h"
#include "VersionEditSetup.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Puts the program's edit commands into the process-wide thumbnail hooks for one test and gives
// the earlier hooks back afterwards.
class VersionEditSetupTest : public versioncmdtest::VersionCommandTest
{
protected:
    void SetUp() override
    {
        VersionCommandTest::SetUp();
        // A skip or a fatal failure in the base class only ends its own SetUp(), so it has to be
        // asked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Created only where the globals have none yet, so a renamer that is already there is
        // kept.
        if (!globals->getRenamer())
            Rename::createForGlobals(*globals);
        m_saved = ThumbViewActionHooks::installed();
        installVersionEditCommands();
    }
    void TearDown() override
    {
        ThumbViewActionHooks::installed() = m_saved;
        // The commander is shared by the process, so the version made hot by the test is let go
        // before the base class tears down.
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        VersionCommandTest::TearDown();
    }
    ThumbViewActionHooks m_saved;
};

TEST_F(VersionEditSetupTest, RenameVersionAsksTheDialogAndRenames)
{
    const versioncmdtest::Placed beach = principal(QStringLiteral("beach.jpg"), m_folder);
    SelectionList selection;
    select(selection, {beach});
    Commander::the()->setHotness(beach.version);
    const ThumbViewActionHooks &hooks = ThumbViewActionHooks::installed();
    ASSERT_TRUE(hooks.renameDialog && hooks.renameVersion);

    // Cancelled: no answer.
    {
        // The answer is set up before the call, because the hook returns only once the dialog is
        // closed.
        const lumoratest::ModalAnswer<RenameDialog> cancel([](RenameDialog *dialog) { dialog->reject(); });
        EXPECT_FALSE(hooks.renameDialog(selection, nullptr).has_value());
        EXPECT_TRUE(cancel.answered());
    }

    std::optional<ThumbRenameChoice> choice;
    {
        const lumoratest::ModalAnswer<RenameDialog> rename([](RenameDialog *dialog) {
            dialog->findChild<QLineEdit *>(QStringLiteral("renameStringEdit"))->setText(QStringLiteral("holiday_[rseq]"));
            dialog->findChild<QSpinBox *>(QStringLiteral("seqSpinBox"))->setValue(5);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        choice = hooks.renameDialog(selection, nullptr);
        EXPECT_TRUE(rename.answered());
    }
    ASSERT_TRUE(choice.has_value());
    // The typed template has no extension; the choice comes back with [oext] added. With the
    // sequence 5, holiday_[rseq][oext] turns beach.jpg into holiday_5.jpg.
    EXPECT_EQ(choice->renameTemplate, QStringLiteral("holiday_[rseq][oext]"));
    EXPECT_EQ(choice->sequence, 5);
    // Pushed as the thumbnail view pushes its selection commands.
    SelectionCommand *command = hooks.renameVersion(selection, *choice);
    // The hook only makes the command. The file and the row are checked after the push, which
    // comes after the text is set and the command finalized.
    ASSERT_NE(command, nullptr);
    command->setText(QStringLiteral("Rename version"));
    command->finalize();
    ASSERT_TRUE(Commander::the()->push(command));
    EXPECT_TRUE(QFileInfo::exists(pathOf(QStringLiteral("holiday_5.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("beach.jpg"))));
    // The row is found by the master's id, which the rename leaves as it was; trimmed() takes off
    // the line end of the tool's output.
    EXPECT_EQ(value("base", QStringLiteral("SELECT filename FROM MasterFile WHERE id = %1;")
                                    .arg(beach.version->imageMaster()->getID().id()))
                      .trimmed(),
              QStringLiteral("holiday_5.jpg"));
}

} // namespace
