#include "ContainerItem.h"

#include <gtest/gtest.h>

namespace {

ContainerChildItem child(quint64 hid)
{
    ContainerChildItem item;
    item.setHid(HID(3, hid));
    item.setID(DbID(3, 1000 + hid));
    return item;
}

} // namespace

// Copies take the row's fields but never the children: a copy starts without any, and an item
// assigned to keeps its own.
TEST(ContainerItem, CopiesLeaveTheChildrenBehind)
{
    ContainerItem item;
    item.setID(DbID(3, 1500));
    item.setHid(HID(3, 9));
    item.setPathID(DbID(3, 1025));
    item.setOpen(true);
    item.setTopItemID(DbID(3, 1600));
    item.setParentItemID(DbID(3, 1));
    item.setDescription(QStringLiteral("holiday"));
    item.setReferenceID(DbID(3, 1700));
    item.addChild(child(5));
    item.addChild(child(2));

    const ContainerItem copy(item);
    EXPECT_EQ(copy.getID(), item.getID());
    EXPECT_EQ(copy.hid(), item.hid());
    EXPECT_EQ(copy.pathID(), item.pathID());
    EXPECT_TRUE(copy.getOpen());
    EXPECT_EQ(copy.getTopItemID(), item.getTopItemID());
    EXPECT_EQ(copy.parentItemID(), item.parentItemID());
    EXPECT_EQ(copy.getDescription(), item.getDescription());
    EXPECT_EQ(copy.referenceID(), item.referenceID());
    EXPECT_TRUE(ContainerItem(item).children().isEmpty());

    ContainerItem assigned;
    assigned.addChild(child(7));
    assigned = item;
    EXPECT_EQ(assigned.getID(), item.getID());
    EXPECT_EQ(assigned.children(), QList<HID>{HID(3, 7)});
    EXPECT_EQ(item.children(), QList<HID>({HID(3, 2), HID(3, 5)})) << "in ascending order";
    item.removeChild(child(2));
    EXPECT_EQ(item.children(), QList<HID>{HID(3, 5)});
}

// The reference mark is set only while there is none: 1 for a marked container, and a folder's
// Paths node once one is recorded stays.
TEST(ContainerItem, ReferenceMark)
{
    struct Case {
        const char *what;
        quint64 before;
        bool flag;
        quint64 after;
    };
    const Case cases[] = {
        {"unmarked, marked", 0, true, 1},
        {"unmarked, left", 0, false, 0},
        {"marked stays", 1, false, 1},
        {"folder recorded stays", 1025, true, 1025},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ContainerItem item;
        item.setID(DbID(3, 1500));
        item.setReferenceID(DbID(3, c.before));
        item.setReference(c.flag);
        EXPECT_EQ(item.referenceID(), DbID(3, c.after));
        EXPECT_EQ(item.reference(), c.after != 0);
    }
}
