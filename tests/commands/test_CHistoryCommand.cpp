// The history jump on a version of the corpus JPEG whose history has six steps: jumps back, to
// the start, to where it stands and past the start, and a catalogue write that fails.

#include "SettingsCommandTestSupport.h"

#include "CHistoryCommand.h"
#include "SettingsChangedCmd.h"

using settingscommandtest::SettingsCommandTest;

namespace {

class CHistoryCommandTest : public SettingsCommandTest
{
public:
    void SetUp() override
    {
        SettingsCommandTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        states.push_back(whole(version));
        // Six steps that do not fold: the options alternate and every step is written (closed).
        for (int step = 0; step < 6; ++step) {
            const char *option = step % 2 ? "fillamount" : "exposureval";
            ASSERT_TRUE(changes.push(new SettingsChangedCmd({version->getID()}, exposureChange(step + 1, option),
                                                            QStringLiteral("Step %1").arg(step))));
            settingsRows({version->getID()});
            states.push_back(whole(version));
        }
        ASSERT_EQ(settingsOf(version)->currentHistory(), 5);
        ASSERT_EQ(settingsOf(version)->numHistory(), 6);
    }

    // The stored current history revision of the version's settings.
    QString storedRevision()
    {
        return lumoratest::cli(m_catalog.file("settings"),
                               QStringLiteral("SELECT currentHistory FROM Settings WHERE id = %1")
                                   .arg(settingsOf(version)->settingsRow().getID().id()));
    }
    qint64 revisionAt(int position) { return settingsOf(version)->historyAt(position)->revision(); }

    // The settings before any step (states[0]) and after each step (states[1 + position]).
    std::vector<std::string> states;
    MUndoStack changes;
};

} // namespace

// From position 5 to index 3 (position 2): the settings of step 2, the revision of step 2 made
// current; undo gives back the settings of step 5; a second redo reuses the forward change.
TEST_F(CHistoryCommandTest, JumpBackAndForth)
{
    const qint64 target = revisionAt(2);
    const qint64 start = revisionAt(5);
    ASSERT_TRUE(stack.push(new CHistoryCommand(version->getID(), 3, QStringLiteral("Revert History"))));
    EXPECT_EQ(stack.undoText(), QStringLiteral("Revert History"));
    EXPECT_EQ(whole(version), states[3]);
    EXPECT_EQ(storedRevision(), QString::number(target));
    EXPECT_EQ(settingsOf(version)->currentHistory(), 2);
    for (int round = 0; round < 2; ++round) {
        stack.undo();
        EXPECT_EQ(whole(version), states[6]);
        EXPECT_EQ(storedRevision(), QString::number(start));
        stack.redo();
        EXPECT_EQ(whole(version), states[3]);
        EXPECT_EQ(storedRevision(), QString::number(target));
    }
}

// Index 0 is the state before the first step, under revision -1; its undo restores step 5.
TEST_F(CHistoryCommandTest, JumpToTheStart)
{
    ASSERT_TRUE(stack.push(new CHistoryCommand(version->getID(), 0, QStringLiteral("Revert History"))));
    EXPECT_EQ(whole(version), states[0]);
    EXPECT_EQ(storedRevision(), QStringLiteral("-1"));
    stack.undo();
    EXPECT_EQ(whole(version), states[6]);
}

// A jump to where the history stands changes no setting but records the step's revision.
TEST_F(CHistoryCommandTest, JumpToTheCurrentStep)
{
    const QString rows = settingsRows({version->getID()});
    ASSERT_TRUE(stack.push(new CHistoryCommand(version->getID(), 6, QStringLiteral("Revert History"))));
    EXPECT_EQ(whole(version), states[6]);
    EXPECT_EQ(storedRevision(), QString::number(revisionAt(5)));
}

// A position below -1 without a step: the first redo fails and the stack refuses the command.
TEST_F(CHistoryCommandTest, APositionBeforeTheStartIsRefused)
{
    const QString rows = settingsRows({version->getID()});
    EXPECT_FALSE(stack.push(new CHistoryCommand(version->getID(), -1, QStringLiteral("Revert History"))));
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(whole(version), states[6]);
    EXPECT_EQ(rowsDiff(settingsRows({version->getID()}), rows), QString());
}

// A catalogue write that fails: rows and settings as they were, the redo false, the entry
// refused.
TEST_F(CHistoryCommandTest, AFailedCatalogueWriteChangesNothing)
{
    const QString rows = settingsRows({version->getID()});
    lumoratest::cli(m_catalog.file("settings"),
                    QStringLiteral("CREATE TRIGGER injected BEFORE UPDATE ON Settings BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    const QString withTrigger = settingsRows({version->getID()});
    EXPECT_FALSE(stack.push(new CHistoryCommand(version->getID(), 3, QStringLiteral("Revert History"))));
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(rowsDiff(settingsRows({version->getID()}), withTrigger), QString());
    EXPECT_EQ(whole(version), states[6]);
    lumoratest::cli(m_catalog.file("settings"), QStringLiteral("DROP TRIGGER injected;"));
    EXPECT_EQ(rowsDiff(settingsRows({version->getID()}), rows), QString());
}
