// The bulk undo and redo when a write of the replay fails.

#include "BulkSettingsTestSupport.h"

using bulktest::BulkSettingsTest;
using bulktest::kMainRows;
using bulktest::Row;
using bulktest::RowVersion;
using bulktest::sorted;

namespace {

// The command unpushed, so that the test reads the replay's answer.
class BulkReplay : public BulkSettingsChangedCmd
{
public:
    using BulkSettingsChangedCmd::BulkSettingsChangedCmd;
};

// Every kind of write the replay makes in a catalogue, its history bookkeeping included.
const bulktest::InjectedFailure kReplayFailures[] = {
    {"settings", "BEFORE INSERT ON NewSettings"}, {"settings", "BEFORE UPDATE ON NewSettings"},
    {"settings", "BEFORE DELETE ON NewSettings"}, {"settings", "BEFORE UPDATE ON Settings"},
    {"settings", "BEFORE UPDATE ON History"},     {"settings", "BEFORE UPDATE ON Revision"},
    {"base", "BEFORE UPDATE ON Version"},
};

} // namespace

// A write that fails in the second catalogue's replay: that catalogue stays as it was, the first
// is replayed, and the replay answers false; once the write works again the replay runs from
// nothing left behind and gives each catalogue its rows of before (undo) or after (redo).
TEST_F(BulkSettingsTest, AFailedReplayLeavesItsCatalogueAsItWas)
{
    for (const bulktest::InjectedFailure &failure : kReplayFailures) {
        for (const bool undo : {true, false}) {
            SCOPED_TRACE(std::string(failure.trigger) + (undo ? " on undo" : " on redo"));
            const RowVersion a = rowVersion(db(), kMainRows + QList<Row>{"0|rating|1"});
            // Rows the replay updates, inserts and takes away, and a history step after the
            // current one, which the change cuts off and its undo puts back.
            const QList<Row> bRows = kMainRows + QList<Row>{"0|rating|1", "1|-layerID|1", "1|-layerPos|1", "1|tint|2"};
            const RowVersion b = rowVersion(second(), bRows);
            const qint64 step = historyStep(b);

            const Settings change = layeredChange();
            BulkReplay command({a.version, b.version}, &change, QStringLiteral("Paste"));
            const QList<Row> bAfter = rowsOf(b.settings);
            const QStringList aAfter = rowsOf(a.settings);
            ASSERT_NE(bAfter, sorted(bRows));
            if (!undo) {
                ASSERT_TRUE(command.doUndoRedo(true));
            }

            inject(second(), failure);
            const QString bBefore = state(second());
            EXPECT_FALSE(command.doUndoRedo(undo));
            EXPECT_EQ(UndoDataTest::rowsDiff(state(second()), bBefore), QString());
            EXPECT_EQ(rowsOf(a.settings), undo ? sorted(kMainRows + QList<Row>{"0|rating|1"}) : aAfter);

            lift(second(), failure);
            EXPECT_TRUE(command.doUndoRedo(undo));
            EXPECT_EQ(rowsOf(b.settings), undo ? sorted(bRows) : bAfter);
            // The step the change cut off is back after an undo, gone again after a redo.
            EXPECT_EQ(lumoratest::cli(m_second.file("settings"),
                                      QStringLiteral("SELECT remove FROM History WHERE revision = %1 AND settingsID = %2")
                                          .arg(step)
                                          .arg(b.settings.id())),
                      undo ? QStringLiteral("0") : QStringLiteral("1"));
        }
    }
}
