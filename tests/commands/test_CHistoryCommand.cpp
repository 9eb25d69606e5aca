// The history jump on a version of the corpus JPEG whose history has six steps: jumps back, to
// the start, to where it stands and past the start, and a catalogue write that fails.

#include "SettingsCommandTestSupport.h"

#include "CHistoryCommand.h"
#include "SettingsChangedCmd.h"

#include <random>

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

namespace {

class SettingsModelTest : public SettingsCommandTest
{
};

} // namespace

// Random changes, undos, redos and history jumps on three versions against a model holding every
// state: each undo and redo gives exactly the recorded settings, undoing everything the start.
TEST_F(SettingsModelTest, RandomChangesUndosRedosAndJumps)
{
    QList<AssetPtr<VersionAsset>> versions{version};
    for (const char *name : {"two.jpg", "three.jpg"}) {
        versions << versionOf(QString::fromLatin1(name), librarytest::corpusJpeg());
        ASSERT_FALSE(versions.last().isNull());
    }
    QList<DbID> ids;
    for (const AssetPtr<VersionAsset> &v : versions)
        ids << v->getID();
    auto snapshot = [&] {
        std::vector<std::string> all;
        for (const AssetPtr<VersionAsset> &v : versions)
            all.push_back(whole(v));
        return all;
    };
    // The versions' settings stored as they start.
    for (const AssetPtr<VersionAsset> &v : versions) {
        const AssetPtr<SettingsAsset> settings = settingsOf(v);
        settings->setDirty(true);
        ASSERT_TRUE(settings->write());
    }
    // The states at each stack index.
    std::vector<std::vector<std::string>> model{snapshot()};
    const QString startRows = settingsRows(ids);
    std::mt19937 random(1812);
    for (int move = 0; move < 48; ++move) {
        SCOPED_TRACE(move);
        const int kind = int(random() % 4);
        const int which = int(random() % versions.size());
        const int before = stack.index();
        if (kind == 0 || (kind == 1 && stack.canUndo() == false) || (kind == 2 && !stack.canRedo())) {
            const char *option = random() % 2 ? "fillamount" : "exposureval";
            ASSERT_TRUE(stack.push(new SettingsChangedCmd({ids[which]}, exposureChange(double(random() % 50) / 10, option),
                                                          QStringLiteral("Change %1").arg(move))));
        } else if (kind == 1) {
            stack.undo();
            ASSERT_EQ(stack.index(), before - 1);
            EXPECT_EQ(snapshot(), model[size_t(stack.index())]);
            continue;
        } else if (kind == 2) {
            stack.redo();
            ASSERT_EQ(stack.index(), before + 1);
            EXPECT_EQ(snapshot(), model[size_t(stack.index())]);
            continue;
        } else {
            const int steps = settingsOf(versions[which])->numHistory();
            ASSERT_TRUE(stack.push(new CHistoryCommand(ids[which], int(random() % (steps + 1)), QStringLiteral("Revert History"))));
        }
        // Every step is written, which closes it: a later change to the same options of that
        // version then makes a step of its own instead of folding into one the stack cannot
        // merge with (an earlier command's, or another version's).
        settingsRows(ids);
        // A push cuts the redo states; a merged one replaces the state it folded into.
        model.resize(size_t(stack.index()));
        model.push_back(snapshot());
        ASSERT_EQ(model.size(), size_t(stack.index() + 1));
    }
    stack.setIndex(0);
    EXPECT_EQ(snapshot(), model[0]);
    // Rewritten rows come back in another storage order.
    auto sorted = [](const QString &rows) {
        QStringList lines = rows.split(u'\n');
        lines.sort();
        return lines.join(u'\n');
    };
    EXPECT_EQ(rowsDiff(sorted(settingsRows(ids)), sorted(startRows)), QString());
}
