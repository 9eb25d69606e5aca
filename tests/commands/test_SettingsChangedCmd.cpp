// The settings change command on a version of the corpus JPEG: folded changes merging into one
// undo entry, the clean mark, and history branches cut off and put back.

#include "SettingsCommandTestSupport.h"

#include "SettingsChangedCmd.h"
#include "VersionTable.h"

using settingscommandtest::SettingsCommandTest;

namespace {

class SettingsChangedCmdTest : public SettingsCommandTest
{
public:
    SettingsChangedCmd *command(Settings *change, const QString &text, const QList<DbID> &targets = {})
    {
        return new SettingsChangedCmd(targets.isEmpty() ? QList<DbID>{version->getID()} : targets, change, text);
    }
    // The remove flags of the Revision rows, "revision:flag" in order.
    QString revisionFlags()
    {
        VersionAllocator::instance()->writeSettings(false, {version->getID()});
        return lumoratest::cliLines(m_catalog.file("settings"),
                                    QStringLiteral("SELECT revision || ':' || remove FROM Revision ORDER BY revision"))
            .join(u' ');
    }
    qint64 revisionAt(int position) { return settingsOf(version)->historyAt(position)->revision(); }
};

} // namespace

// Two changes the history folds into one step are one undo entry with the second's text; undo
// and redo give the rows and settings of before the first and after the second.
TEST_F(SettingsChangedCmdTest, FoldedChangesMergeIntoOneEntry)
{
    // A stored starting point the exposure changes do not fold into.
    ASSERT_TRUE(stack.push(command(exposureChange(3, "fillamount"), QStringLiteral("Fill"))));
    const QString rowsBefore = settingsRows({version->getID()});
    const std::string before = whole(version);
    ASSERT_TRUE(stack.push(command(exposureChange(0.5), QStringLiteral("Exposure A"))));
    ASSERT_TRUE(stack.push(command(exposureChange(0.75), QStringLiteral("Exposure B"))));
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Exposure B"));
    EXPECT_EQ(settingsOf(version)->numHistory(), 2);
    EXPECT_DOUBLE_EQ(exposure(version), 0.75);
    const QString rowsAfter = settingsRows({version->getID()});
    const std::string after = whole(version);

    for (int round = 0; round < 2; ++round) {
        stack.undo();
        EXPECT_EQ(whole(version), before);
        EXPECT_EQ(rowsDiff(settingsRows({version->getID()}), rowsBefore), QString());
        stack.redo();
        EXPECT_EQ(whole(version), after);
        EXPECT_EQ(rowsDiff(settingsRows({version->getID()}), rowsAfter), QString());
    }
}

// A change right after the clean mark is a step and an entry of its own: undoing it gives the clean
// state.
TEST_F(SettingsChangedCmdTest, AChangeAfterTheCleanMarkStaysSeparate)
{
    ASSERT_TRUE(stack.push(command(exposureChange(0.5), QStringLiteral("Exposure A"))));
    const std::string clean = whole(version);
    stack.setClean();
    ASSERT_TRUE(stack.push(command(exposureChange(0.75), QStringLiteral("Exposure B"))));
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(settingsOf(version)->numHistory(), 2);
    stack.undo();
    EXPECT_EQ(whole(version), clean);
    EXPECT_TRUE(stack.isClean());
}

// Two pictures edited in turns with one slider, the first one twice running: each undo reverts
// exactly its own picture's last step, and the changes of one picture in a row are one entry.
TEST_F(SettingsChangedCmdTest, PicturesEditedInTurnsUndoTheirOwnSteps)
{
    const AssetPtr<VersionAsset> other = versionOf(QStringLiteral("two.jpg"), librarytest::corpusJpeg());
    ASSERT_FALSE(other.isNull());
    const QList<AssetPtr<VersionAsset>> versions{version, other};
    struct Edit
    {
        int picture;
        double exposure;
    };
    const Edit edits[] = {{0, 0.5}, {0, 0.6}, {1, 0.5}, {0, 0.75}, {1, 0.8}};
    // The pictures' settings before each entry of the stack and after the last.
    QList<std::pair<std::string, std::string>> states{{whole(version), whole(other)}};
    for (const Edit &edit : edits) {
        const int before = stack.count();
        ASSERT_TRUE(stack.push(command(exposureChange(edit.exposure), QStringLiteral("Exposure"),
                                       {versions[edit.picture]->getID()})));
        if (stack.count() == before)
            states.removeLast();
        states.append({whole(version), whole(other)});
    }
    EXPECT_EQ(stack.count(), 4) << "only the first picture's two changes in a row are one entry";
    EXPECT_DOUBLE_EQ(exposure(version), 0.75);
    EXPECT_DOUBLE_EQ(exposure(other), 0.8);
    for (qsizetype entry = states.size() - 2; entry >= 0; --entry) {
        SCOPED_TRACE(entry);
        stack.undo();
        EXPECT_EQ(whole(version), states[entry].first);
        EXPECT_EQ(whole(other), states[entry].second);
    }
    for (qsizetype entry = 1; entry < states.size(); ++entry) {
        SCOPED_TRACE(entry);
        stack.redo();
        EXPECT_EQ(whole(version), states[entry].first);
        EXPECT_EQ(whole(other), states[entry].second);
    }
}

// A change after two undone steps cuts them off (their revisions flagged removed); its undo puts
// them back (flags cleared) and sets its own step aside (flagged); its redo cuts them again.
TEST_F(SettingsChangedCmdTest, ACutOffBranchComesBackOnUndo)
{
    ASSERT_TRUE(stack.push(command(exposureChange(1), QStringLiteral("Exposure"))));
    ASSERT_TRUE(stack.push(command(exposureChange(2, "fillamount"), QStringLiteral("Fill"))));
    ASSERT_TRUE(stack.push(command(exposureChange(3, "exposureval"), QStringLiteral("Exposure again"))));
    ASSERT_EQ(stack.count(), 3);
    const qint64 second = revisionAt(1);
    const qint64 third = revisionAt(2);
    stack.undo();
    stack.undo();
    EXPECT_EQ(settingsOf(version)->currentHistory(), 0);
    const QString rowsBefore = settingsRows({version->getID()});
    const std::string before = whole(version);

    ASSERT_TRUE(stack.push(command(exposureChange(4, "fillamount"), QStringLiteral("Fill again"))));
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(settingsOf(version)->numHistory(), 2);
    const qint64 own = revisionAt(1);
    const QString flagsAfter = revisionFlags();
    EXPECT_TRUE(flagsAfter.contains(QStringLiteral("%1:1").arg(second))) << flagsAfter.toStdString();
    EXPECT_TRUE(flagsAfter.contains(QStringLiteral("%1:1").arg(third))) << flagsAfter.toStdString();
    const QString rowsAfter = settingsRows({version->getID()});
    const std::string after = whole(version);

    stack.undo();
    EXPECT_EQ(whole(version), before);
    EXPECT_EQ(settingsOf(version)->numHistory(), 3);
    EXPECT_EQ(revisionAt(1), second);
    const QString flagsUndone = revisionFlags();
    EXPECT_TRUE(flagsUndone.contains(QStringLiteral("%1:0").arg(second))) << flagsUndone.toStdString();
    EXPECT_TRUE(flagsUndone.contains(QStringLiteral("%1:1").arg(own))) << flagsUndone.toStdString();

    stack.redo();
    EXPECT_EQ(whole(version), after);
    EXPECT_EQ(settingsOf(version)->numHistory(), 2);
    EXPECT_EQ(revisionAt(1), own);
    EXPECT_EQ(settingsOf(version)->currentHistory(), 1);
    EXPECT_EQ(revisionFlags(), flagsAfter);
    EXPECT_EQ(rowsDiff(settingsRows({version->getID()}), rowsAfter), QString());
}

// A target that is no longer in the catalogue is skipped by every step; the others change.
TEST_F(SettingsChangedCmdTest, ATargetGoneFromTheCatalogueIsSkipped)
{
    const AssetPtr<ImageMasterAsset> master = masterOf(QStringLiteral("one.jpg"));
    ASSERT_FALSE(master.isNull());
    const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
    const DbID gone = master->createVersion(settings, DbID());
    ASSERT_TRUE(CatalogTables::instance().versionTable()->removeID(gone));
    const std::string before = whole(version);
    ASSERT_TRUE(stack.push(command(exposureChange(1.5), QStringLiteral("Exposure"), {gone, version->getID()})));
    EXPECT_DOUBLE_EQ(exposure(version), 1.5);
    stack.undo();
    EXPECT_EQ(whole(version), before);
    stack.redo();
    EXPECT_DOUBLE_EQ(exposure(version), 1.5);
}
