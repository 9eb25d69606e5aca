// The history list over a version of the corpus JPEG with three steps, standing at the second:
// its rows, a jump to the initial settings through the list and the command stack's undo, and
// the list without a hot version.

#include "SettingsCommandTestSupport.h"

#include "CHistoryCommand.h"
#include "CHistoryItem.h"
#include "CSettingsHistoryController.h"
#include "CSettingsHistoryModel.h"
#include "CSettingsHistoryWidget.h"
#include "Commander.h"
#include "Screenshot.h"
#include "SettingsChangedCmd.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QTest>

using settingscommandtest::SettingsCommandTest;

namespace {

// Each test starts from the same history: Step 0 to Step 2 pushed, then a revert to the middle
// one. The steps go onto the fixture's own stack, so the count of the Commander's stack moves only
// for what the widget does.
class SettingsHistoryWidgetTest : public SettingsCommandTest
{
public:
    void SetUp() override
    {
        SettingsCommandTest::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so it has to
        // be checked here before the version is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The entry at index n is the state shown by list row n: 0 is the untouched version, 1
        // follows Step 0, 2 follows Step 1 and 3 follows Step 2.
        states.push_back(whole(version));
        for (int step = 0; step < 3; ++step) {
            const char *option = step % 2 ? "fillamount" : "exposureval";
            ASSERT_TRUE(changes.push(new SettingsChangedCmd({version->getID()}, exposureChange(step + 1, option),
                                                            QStringLiteral("Step %1").arg(step))));
            settingsRows({version->getID()});
            states.push_back(whole(version));
        }
        // Back to the second step: history index 1.
        ASSERT_TRUE(changes.push(new CHistoryCommand(version->getID(), 2, QStringLiteral("Revert History"))));
        // The command counts rows while the settings count steps from zero, so row 2 becomes
        // history index 1 and row 0 would become -1. The later step stays in the history, which is
        // why three remain.
        ASSERT_EQ(settingsOf(version)->currentHistory(), 1);
        ASSERT_EQ(settingsOf(version)->numHistory(), 3);
    }
    void TearDown() override
    {
        // Repeated here because a failed assertion leaves the test body before its own reset of
        // the hot version.
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        SettingsCommandTest::TearDown();
    }

    // Queries the settings table in the catalogue file, so the tests see what was stored and not
    // just what the settings object holds in memory.
    QString storedRevision()
    {
        return lumoratest::cli(m_catalog.file("settings"),
                               QStringLiteral("SELECT currentHistory FROM Settings WHERE id = %1")
                                       .arg(settingsOf(version)->settingsRow().getID().id()));
    }
    static QStringList rows(CSettingsHistoryWidget &widget)
    {
        QStringList texts;
        QAbstractItemModel *model = widget.listView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, 0).data().toString();
        return texts;
    }

    std::vector<std::string> states;
    MUndoStack changes;
};

} // namespace

TEST_F(SettingsHistoryWidgetTest, RowsAJumpToTheStartAndItsUndo)
{
    const QString revisionBefore = storedRevision();
    Commander::the()->setHotness(version);
    CSettingsHistoryWidget widget;
    // Declared after the widget so that it is destroyed first. It watches the model through the
    // jump, the undo and the loss of the hot version, and aborts on an inconsistent row change.
    QAbstractItemModelTester tester(widget.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(rows(widget), QStringList({QStringLiteral("Initial Settings"), QStringLiteral("Step 0"),
                                         QStringLiteral("Step 1"), QStringLiteral("Step 2")}));
    EXPECT_EQ(widget.controller()->currentRow(), 2);
    EXPECT_EQ(widget.listView()->currentIndex().row(), 2);
    EXPECT_EQ(widget.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("History"));
    widget.resize(240, 200);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    EXPECT_FALSE(lumoratest::saveScreenshot(&widget, widget.devicePixelRatioF() > 1.0
                                                             ? QStringLiteral("SettingsHistoryWidget@2x")
                                                             : QStringLiteral("SettingsHistoryWidget"))
                         .isEmpty());

    const int before = Commander::the()->count();
    QListView *list = widget.listView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(widget.model()->index(0, 0)).center());
    ASSERT_EQ(Commander::the()->count(), before + 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Revert History"));
    EXPECT_EQ(whole(version), states[0]);
    EXPECT_EQ(storedRevision(), QStringLiteral("-1"));
    // Runs the event loop so the list can catch up; the settings and the stored revision were
    // already checked without it.
    QTest::qWait(50);
    // The change notice rebuilt the rows and moved the selection without another jump.
    EXPECT_EQ(widget.controller()->currentRow(), 0);
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(Commander::the()->count(), before + 1);

    Commander::the()->undo();
    // Undo returns to the row that was current before the jump, row 2 with index 1, not to the
    // newest step.
    EXPECT_EQ(whole(version), states[2]);
    EXPECT_EQ(storedRevision(), revisionBefore);
    QTest::qWait(50);
    EXPECT_EQ(list->currentIndex().row(), 2);

    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    EXPECT_EQ(rows(widget), QStringList({QStringLiteral("Initial Settings")}));
    EXPECT_EQ(widget.controller()->currentItem(), widget.controller()->getRootItem()->child(0));
    widget.controller()->revertToHistory(0);
    // Without a hot version the request adds no command. The count still includes the undone jump,
    // since undo leaves a command on the stack.
    EXPECT_EQ(Commander::the()->count(), before + 1);
}

// Row 0 without a settings asset, items out of range, and a model before the first build.
TEST(SettingsHistoryItems, RowsAndTheirEdges)
{
    CHistoryItem root(QString(), nullptr);
    auto *initial = new CHistoryItem(QString(), &root);
    // Passing the parent to the constructor does not list the item; addChild does, and its order
    // gives the row numbers.
    root.addChild(initial);
    root.addChild(new CHistoryItem(QStringLiteral("Exposure"), &root));
    EXPECT_EQ(initial->text(), QStringLiteral("Initial Settings"));
    EXPECT_EQ(root.child(1)->text(), QStringLiteral("Exposure"));
    EXPECT_EQ(root.child(1)->row(), 1);
    EXPECT_EQ(root.child(-1), nullptr);
    EXPECT_EQ(root.child(2), nullptr);
    EXPECT_EQ(root.row(), 0);
}
