#include "QueueModel.h"

#include "BatchQueue.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A queue with the counts and name a test gives it.
class CountedQueue : public Queue
{
public:
    explicit CountedQueue(const QString &name) : m_name(name) {}
    QString name() const override { return m_name; }
    bool saveQueue() override { return true; }
    // Holds only the waiting items, so the total shown in a cell is the sum of all three counts: 3
    // waiting, 1 running and 2 done read "2 of 6".
    int totalCount() const override { return waiting; }
    int activeCount() const override { return running; }
    int completedCount() const override { return done; }
    bool isOnHeap() const override { return false; }

    QString m_name;
    int waiting = 0;
    int running = 0;
    int done = 0;
};

// A row past the end gives an invalid index, for which the model is expected to return an invalid
// QVariant.
QVariant cell(const QueueModel &model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role);
}

} // namespace

// The cells: the hot key in portable text, the name with its progress while items wait or run
// (bare to edit), nothing for an empty name or a missing key.
TEST(QueueModelTest, Cells)
{
    const struct {
        const char *label;
        const char *name;
        int waiting, running, done;
        const char *key;
        QVariant display;
        QVariant edit;
        QVariant hotKey;
    } cases[] = {
        {"in progress", "Web", 3, 1, 2, "Ctrl+Alt+W", "Web (2 of 6)", "Web", "Ctrl+Alt+W"},
        {"finished", "Web", 0, 0, 5, "", "Web", "Web", QVariant()},
        {"one running", "Prints", 0, 1, 0, "F5", "Prints (0 of 1)", "Prints", "F5"},
        {"empty name", "", 0, 0, 0, "", QVariant(), QVariant(), QVariant()},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.label);
        QueueModel model;
        CountedQueue queue(QString::fromLatin1(test.name));
        // The counts and the key are set before itemAdded, so no itemUpdated is needed for the
        // cells to show them.
        queue.waiting = test.waiting;
        queue.running = test.running;
        queue.done = test.done;
        queue.m_hotkey = QKeySequence(QString::fromLatin1(test.key));
        model.itemAdded(&queue);
        EXPECT_EQ(cell(model, 0, QueueModel::NameColumn), test.display);
        EXPECT_EQ(cell(model, 0, QueueModel::NameColumn, Qt::EditRole), test.edit);
        EXPECT_EQ(cell(model, 0, QueueModel::HotKeyColumn), test.hotKey);
        EXPECT_EQ(cell(model, 0, QueueModel::HotKeyColumn, Qt::EditRole), test.hotKey);
        EXPECT_FALSE(cell(model, 0, QueueModel::NameColumn, Qt::ToolTipRole).isValid());
        EXPECT_FALSE(cell(model, 1, QueueModel::NameColumn).isValid());
        EXPECT_TRUE(model.flags(model.index(0, QueueModel::NameColumn)) & Qt::ItemIsEditable);
        EXPECT_FALSE(model.flags(model.index(0, QueueModel::HotKeyColumn)) & Qt::ItemIsEditable);
    }
}

// Under Qt's model tester, queues come, are renamed, progress and go; queues the model does not
// list change nothing; names find the upper row; an edit only asks for the rename.
TEST(QueueModelTest, RowsFollowTheQueues)
{
    QueueModel model;
    // Attached while the model is still empty so that it watches every insertion and removal; in
    // Fatal mode an inconsistency ends the test run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Two queues share the name "Web", so a lookup by name has to choose between rows 0 and 2.
    CountedQueue web(QStringLiteral("Web")), print(QStringLiteral("Print")), twin(QStringLiteral("Web")),
            stranger(QStringLiteral("Stranger"));
    model.itemAdded(&web);
    model.itemAdded(&print);
    model.itemAdded(&twin);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    EXPECT_EQ(model.queueForName(QStringLiteral("Web")), &web);
    EXPECT_EQ(model.indexForQueueName(QStringLiteral("Print"), 0), model.index(1, 0));
    // The lookup is case sensitive.
    EXPECT_EQ(model.queueForName(QStringLiteral("web")), nullptr);

    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    print.m_name = QStringLiteral("Proofs");
    print.waiting = 2;
    model.itemUpdated(&print);
    // One update gives one dataChanged spanning both columns of the queue's row. The assertion
    // stops the test here, since at(0) below needs an entry.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).toModelIndex(), model.index(1, 0));
    EXPECT_EQ(changes.at(0).at(1).toModelIndex(), model.index(1, 1));
    EXPECT_EQ(cell(model, 1, 1), QVariant(QStringLiteral("Proofs (0 of 2)")));
    model.itemUpdated(&stranger);
    model.itemRemoved(&stranger);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(removals.size(), 0);

    QList<std::tuple<Queue *, int, QString>> renames;
    QObject::connect(&model, &QueueModel::renameItem,
                     [&](Queue *queue, int column, const QString &text) { renames.append({queue, column, text}); });
    EXPECT_TRUE(model.setData(model.index(2, 1), QStringLiteral("/x"), Qt::DisplayRole));
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(std::get<0>(renames.at(0)), &twin);
    EXPECT_EQ(std::get<1>(renames.at(0)), 1);
    EXPECT_EQ(std::get<2>(renames.at(0)), QStringLiteral("/x"));
    // The accepted edit has only emitted renameItem; the cell still reads the queue's own name,
    // which nobody changed.
    EXPECT_EQ(cell(model, 2, 1), QVariant(QStringLiteral("Web")));
    EXPECT_FALSE(model.setData(QModelIndex(), QStringLiteral("y")));

    model.itemRemoved(&web);
    // With the upper "Web" gone, the same name now finds the twin.
    EXPECT_EQ(model.queueForName(QStringLiteral("Web")), &twin);
    model.itemRemoved(&print);
    model.itemRemoved(&twin);
    EXPECT_EQ(model.rowCount(), 0);
}
