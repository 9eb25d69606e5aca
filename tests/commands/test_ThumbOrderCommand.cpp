// The thumbnail order command: dropped rows move into the shown container, stacks left with one
// member or none are dissolved, user orders follow the drop place, the sort switches to the
// custom order; undo and redo come back to the same rows.

#include "ThumbOrderCommand.h"

#include "DbManager.h"
#include "PathTable.h"
#include "SelectionList.h"
#include "UndoDataTestSupport.h"

#include <gtest/gtest.h>

namespace {

class ThumbOrderCommandTest : public undotest::UndoDataTest
{
protected:
    void SetUp() override
    {
        undotest::UndoDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ThumbOrderCommand::installSortCombo([this](int index) { m_sorts << index; });
        m_folder = folderContainer(folder());
        ASSERT_TRUE(m_folder.isValid());
    }
    void TearDown() override
    {
        ThumbOrderCommand::installSortCombo(nullptr);
        undotest::UndoDataTest::TearDown();
    }
    // A stack in the container with its members, open or closed.
    QPair<DbID, HID> stackIn(const DbID &container, bool open)
    {
        const auto [stack, hid] = folderIn(container);
        ContainerItem info;
        info.setID(stack);
        EXPECT_TRUE(infoTable().getItem(info));
        info.setOpen(open);
        EXPECT_TRUE(infoTable().updateItem(info));
        return {stack, hid};
    }
    SelectionList &dragged(const QList<HID> &hids)
    {
        QList<SelectionRecord> records;
        for (const HID &hid : hids)
            records << SelectionRecord(hid, DbID(), DbID());
        m_dragged.beginChange();
        m_dragged.setList(records);
        m_dragged.endChange();
        return m_dragged;
    }
    // The user orders of the container's live rows, "hid:order" in user order.
    QString orders(const DbID &container) const
    {
        return lumoratest::cli(m_catalog.file("base"),
                               QStringLiteral("SELECT hid || ':' || userOrder FROM Container WHERE id = %1 AND "
                                              "remove = 0 ORDER BY userOrder, hid;")
                                   .arg(container.id()));
    }
    static QString text(const QList<QPair<HID, unsigned>> &expected)
    {
        QStringList lines;
        for (const auto &[hid, order] : expected)
            lines << QStringLiteral("%1:%2").arg(hid.id()).arg(order);
        return lines.join(u'\n');
    }

    DbID m_folder;
    SelectionList m_dragged;
    QList<int> m_sorts;
};

} // namespace

// Each drop, then undo, redo, undo: the rows after the drop and after the redo are the same, and
// so are those before the drop and after each undo; the containers' assets follow their rows.
TEST_F(ThumbOrderCommandTest, DropTable)
{
    // The folder: v1..v3, an open stack of two (a, b) and a closed stack of two (c, d).
    const HID v1 = place(m_folder, fakeVersion(1), 0);
    const HID v2 = place(m_folder, fakeVersion(2), 1);
    const HID v3 = place(m_folder, fakeVersion(3), 2);
    const auto [open, openHid] = stackIn(m_folder, true);
    const HID a = place(open, fakeVersion(4), 0);
    const HID b = place(open, fakeVersion(5), 1);
    const auto [closed, closedHid] = stackIn(m_folder, false);
    const HID c = place(closed, fakeVersion(6), 0);
    place(closed, fakeVersion(7), 1);
    const QList<HID> shown{v1, v2, v3, openHid, closedHid};

    struct Case
    {
        const char *name;
        QList<HID> dragged;
        int insertion;
        int sort;
        bool userOrder;
        QList<QPair<HID, unsigned>> ordersAfter; // of the folder; empty: not checked
        int moved;
        int removed;
        QList<int> sorts; // sort fields set by the redo and the undo
    };
    const QList<Case> cases = {
        {"reorder only: two dropped before the first", {v2, v3}, 0, 0, true,
         {{v2, 0}, {v3, 1}, {v1, 2}, {openHid, 5}, {closedHid, 6}}, 0, 0, {5, 0, 5, 0}},
        {"insertion at the end", {v1}, 5, 5, true, {{v2, 1}, {v3, 2}, {openHid, 3}, {closedHid, 4}, {v1, 5}}, 0, 0, {}},
        {"insertion past the end gives no order", {v1}, 7, 5, true,
         {{v1, 0}, {v2, 1}, {v3, 2}, {openHid, 3}, {closedHid, 4}}, 0, 0, {}},
        {"a closed stack goes as one entry", {c}, 0, 5, true,
         {{closedHid, 0}, {v1, 1}, {v2, 2}, {v3, 3}, {openHid, 4}}, 0, 0, {}},
        {"a member out of an open stack of two dissolves it", {a}, 0, 0, false, {}, 2, 1, {}},
        {"both members out of an open stack dissolve it", {a, b}, 0, 0, false, {}, 2, 1, {}},
    };
    const QString start = dump();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(rowsDiff(dump(), start), QString());
        m_sorts.clear();
        std::unique_ptr<ThumbOrderCommand> command;
        try {
            command = std::make_unique<ThumbOrderCommand>(m_folder, shown, k.insertion, k.sort, dragged(k.dragged),
                                                          k.userOrder);
        } catch (int code) {
            FAIL() << "thrown " << code;
        }
        EXPECT_EQ(command->record().m_childrenMoved.size(), k.moved);
        EXPECT_EQ(command->record().m_containersRemoved.size(), k.removed);
        ASSERT_TRUE(command->redo());
        if (!k.ordersAfter.isEmpty()) {
            EXPECT_EQ(orders(m_folder), text(k.ordersAfter));
        }
        const QString after = dump();
        if (k.moved > 0) {
            EXPECT_EQ(lumoratest::cli(m_catalog.file("base"),
                                      QStringLiteral("SELECT count(*) FROM Container WHERE id = %1 AND remove = 0;")
                                          .arg(open.id())),
                      QStringLiteral("0"));
        }
        ASSERT_TRUE(command->undo());
        EXPECT_EQ(rowsDiff(dump(), start), QString());
        ASSERT_TRUE(command->redo());
        EXPECT_EQ(rowsDiff(dump(), after), QString());
        ASSERT_TRUE(command->undo());
        EXPECT_EQ(rowsDiff(dump(), start), QString());
        for (const DbID &id : {m_folder, open, closed})
            expectFollowsRows(container(id));
        EXPECT_EQ(m_sorts, k.sorts);
    }
}

// The sort stays where the target is itself a stack, or the drop gives no order.
TEST_F(ThumbOrderCommandTest, SortSwitchesOnlyForAFolderOrder)
{
    const auto [stack, stackHid] = stackIn(m_folder, true);
    const HID a = place(stack, fakeVersion(1), 0);
    const HID b = place(stack, fakeVersion(2), 1);
    ThumbOrderCommand inStack(stack, {a, b}, 0, 0, dragged({b}), true);
    EXPECT_EQ(inStack.sortAfter(), 0);
    const HID v = place(m_folder, fakeVersion(3), 0);
    ThumbOrderCommand noOrder(m_folder, {stackHid, v}, 0, 0, dragged({v}), false);
    EXPECT_EQ(noOrder.sortAfter(), 0);
    EXPECT_TRUE(noOrder.record().m_childRows.isEmpty());
}

// A failure after rows moved (an order entry that cannot be read) takes the moves back and throws
// 1: the rows are as before the drop. So do a missing target and a dropped row that is not there.
TEST_F(ThumbOrderCommandTest, AFailureChangesNothing)
{
    const DbID other = folderContainer(folder() + QStringLiteral("/other"));
    const HID v1 = place(m_folder, fakeVersion(1), 0);
    const HID w = place(other, fakeVersion(2), 0);
    const QString start = dump();
    struct Case
    {
        const char *name;
        DbID target;
        QList<HID> order;
        QList<HID> dropped;
    };
    const HID missing(db(), 987654);
    for (const Case &k : {Case{"an order entry gone", m_folder, {v1, missing}, {w}},
                          Case{"no target", DbID(db(), 876543), {v1}, {w}},
                          Case{"a dropped row gone", m_folder, {v1}, {missing}}}) {
        SCOPED_TRACE(k.name);
        int thrown = 0;
        try {
            ThumbOrderCommand command(k.target, k.order, 0, 0, dragged(k.dropped), true);
        } catch (int code) {
            thrown = code;
        }
        EXPECT_EQ(thrown, 1);
        EXPECT_EQ(rowsDiff(dump(), start), QString());
        expectFollowsRows(container(m_folder));
        expectFollowsRows(container(other));
    }
}
