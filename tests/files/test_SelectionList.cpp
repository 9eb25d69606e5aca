/*
 * Drives SelectionList through staged changes and compares the committed records and the announced
 * ones as short strings. rec builds records from flag letters and describe turns them back into
 * text, so an expectation such as "1V 2VH" shows order, flags and hot record at once. Changes go
 * between beginChange and endChange: the table tests stage edits in that window, and a Listener
 * connected after the initial commit hears only the change under test. Further tests cover the id
 * lists, the lookup by uid, the copy a SelectionMime carries, and the misuses that end the
 * process.
 */
#include "SelectionList.h"
#include "SelectionMime.h"


#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// A record of entry n (catalog 1), its version 1000 + n in folder 7, with flags written as
// letters: V visible, A active, H hot, P pinned.
SelectionRecord rec(quint64 n, const char *flags = "V")
{
    // Entry and version get different numbers, so rec(4) is entry 4 with version 1004 and a list
    // that returned the one id for the other would fail the comparison.
    SelectionRecord record(HID(1, n), DbID(1, 7), DbID(1, 1000 + n));
    // Letters only turn flags on, and a letter outside the four is ignored. Passing flags replaces
    // the default "V", so rec(2, "P") is pinned but not visible, and rec(3, "") has no flag set
    // here.
    for (const char *flag = flags; *flag; ++flag) {
        switch (*flag) {
        case 'V': record.setFlag(SelectionRecord::Visible, true); break;
        case 'A': record.setFlag(SelectionRecord::Active, true); break;
        case 'H': record.setFlag(SelectionRecord::Hot, true); break;
        case 'P': record.setFlag(SelectionRecord::Pinned, true); break;
        }
    }
    return record;
}

// "3VH": the entry's number and its flags; "@p" follows when the parent is not folder 7.
QString describe(const SelectionRecord &record)
{
    // The flags come out in the fixed order V, A, H, P whatever order rec was given, so expected
    // strings must use it too. The version id is not part of the text; tests that care about it
    // compare ids directly.
    QString text = QString::number(record.hid().id());
    const quint32 flags = record.flags();
    if (flags & SelectionRecord::Visible)
        text += QLatin1Char('V');
    if (flags & SelectionRecord::Active)
        text += QLatin1Char('A');
    if (flags & SelectionRecord::Hot)
        text += QLatin1Char('H');
    if (flags & SelectionRecord::Pinned)
        text += QLatin1Char('P');
    if (record.stackId() != DbID(1, 7))
        text += QLatin1Char('@') + QString::number(record.stackId().id());
    return text;
}

// An empty list gives an empty string, which is how the tables write "nothing added", "nothing
// removed" or "nothing changed".
QString describe(const QList<SelectionRecord> &records)
{
    QStringList texts;
    for (const SelectionRecord &record : records)
        texts << describe(record);
    return texts.join(QLatin1Char(' '));
}

// What one endChange announced.
struct Announced
{
    QString added;
    QString removed;
    QString changed;
    int plainSignals = 0;
    int listSignals = 0;
};

// Subscribes to both overloads of selectionChanged. The lambdas capture this and the connections
// have no context object, so the listener must live until its list has sent its last signal.
class Listener
{
public:
    explicit Listener(SelectionList &list)
    {
        QObject::connect(&list, qOverload<>(&SelectionList::selectionChanged), [this] {
            ++m_last.plainSignals;
            m_order << QStringLiteral("plain");
        });
        QObject::connect(&list,
                         qOverload<QList<SelectionRecord> &, QList<SelectionRecord> &, QList<SelectionRecord> &>(
                             &SelectionList::selectionChanged),
                         [this](QList<SelectionRecord> &added, QList<SelectionRecord> &removed,
                                QList<SelectionRecord> &changed) {
                             // The lists arrive by reference and are turned into text during the
                             // emission, so nothing here refers to them afterwards. A second
                             // emission would overwrite the text, but the counter would show it.
                             ++m_last.listSignals;
                             m_last.added = describe(added);
                             m_last.removed = describe(removed);
                             m_last.changed = describe(changed);
                             m_order << QStringLiteral("lists");
                         });
    }
    Announced take()
    {
        // Hands over what was heard and starts afresh, so the counts cover only the time since the
        // previous take. The order of the signals is kept apart and is not reset.
        Announced last = m_last;
        m_last = Announced();
        return last;
    }
    QStringList order() const { return m_order; }

private:
    Announced m_last;
    QStringList m_order;
};

// Replaces the whole selection in one change, since setList drops the records it is not given. The
// list must have no change open, or beginChange stops the program.
void commit(SelectionList &list, const QList<SelectionRecord> &records)
{
    list.beginChange();
    list.setList(records);
    list.endChange();
}

// The reason as a POSIX regular expression matching it literally.
QString regexFor(const char *reason)
{
    QString pattern;
    // Reasons contain characters that are special in a pattern: the full stop in "transaction."
    // would match any character, so it becomes "transaction\.". The loop ends before the
    // terminating zero, which strchr would otherwise find in the set.
    for (const char *c = reason; *c; ++c) {
        if (std::strchr(".^$*+?()[]{}|\\", *c))
            pattern += QLatin1Char('\\');
        pattern += QLatin1Char(*c);
    }
    return pattern;
}

} // namespace

// Each case commits the initial records, stages its change, and reads what endChange committed
// and announced (added, removed and changed each in entry order).
TEST(SelectionListTest, Changes)
{
    using Stage = std::function<void(SelectionList &)>;
    // One row per change. The selected text is in the list's own order while the three announced
    // texts are sorted by entry, so the same records can be written differently in one row. A hot
    // value of 0 means no hot record, so entries are numbered from 1.
    const struct {
        const char *name;
        QList<SelectionRecord> initial;
        Stage stage;
        const char *selected;
        quint64 hot;
        const char *added;
        const char *removed;
        const char *changed;
    } cases[] = {
        {"removing the hot record: the last of the old order that stays",
         {rec(1), rec(2), rec(3, "VH"), rec(4)},
         [](SelectionList &l) {
             // Of 1 2 3 4 only 1 and 2 stay, so 2 turns hot and is reported as changed. Entry 3
             // was hot but is announced as "3V", without the flag.
             l.removeItem(HID(1, 3));
             l.removeItem(rec(4));
         },
         "1V 2VH", 2, "", "3V 4V", "2VH"},
        {"every old record removed: the smallest added",
         {rec(1, "VH"), rec(2)},
         [](SelectionList &l) {
             l.removeItem(HID(1, 1));
             l.removeItem(HID(1, 2));
             // 9 is added before 5, yet 5 becomes hot because the smallest entry counts here, not
             // the first one added. The selection keeps the order of adding, "9V 5VH", while the
             // announcement is sorted.
             l.addItem(rec(9));
             l.addItem(rec(5));
         },
         "9V 5VH", 5, "5VH 9V", "1V 2V", ""},
        {"none added either: no hot record", {rec(1, "VH")}, [](SelectionList &l) { l.removeItem(HID(1, 1)); }, "", 0,
         "", "1V", ""},
        {"setHot false empties the hot entry whatever it is given",
         {rec(1), rec(2, "VH")},
         [](SelectionList &l) { l.setHot(HID(1, 1), false); },
         "1V 2V", 0, "", "", "2V"},
        {"nothing staged: the hot record is changed", {rec(1), rec(2, "VH")}, [](SelectionList &) {}, "1V 2VH", 2, "", "",
         "2VH"},
        {"setList in another order keeps the order; new ones follow as given",
         {rec(1), rec(2), rec(3)},
         [](SelectionList &l) { l.setList({rec(3), rec(7), rec(1), rec(5), rec(2)}); },
         "1V 2V 3V 7V 5V", 0, "5V 7V", "", ""},
        {"setList of equal records changes only the hot one",
         {rec(1), rec(2, "VH")},
         [](SelectionList &l) { l.setList({rec(1), rec(2, "VH")}); },
         "1V 2VH", 2, "", "", "2VH"},
        {"setList drops the records it does not list",
         {rec(1), rec(2), rec(3)},
         [](SelectionList &l) { l.setList({rec(2, "VP")}); },
         "2VP", 0, "", "1V 3V", "2VP"},
        {"setList after an addition in the same change",
         {rec(1)},
         [](SelectionList &l) {
             // Entry 2 is only staged when setList leaves it out, so it is announced neither as
             // added nor as removed.
             l.addItem(rec(2));
             l.setList({rec(1), rec(3)});
         },
         "1V 3V", 0, "3V", "", ""},
        {"added and removed in one change leaves no trace",
         {rec(1)},
         [](SelectionList &l) {
             l.addItem(rec(4));
             l.removeItem(HID(1, 4));
         },
         "1V", 0, "", "", ""},
        {"re-added unchanged: same place, not reported",
         {rec(1), rec(2), rec(3)},
         [](SelectionList &l) {
             // Removal and re-adding cancel out when the record is equal: entry 2 returns to the
             // middle instead of going to the end.
             l.removeItem(HID(1, 2));
             l.addItem(rec(2));
         },
         "1V 2V 3V", 0, "", "", ""},
        {"re-added different: same place, changed",
         {rec(1), rec(2), rec(3)},
         [](SelectionList &l) {
             // The new record has P instead of V, so this counts as a change of entry 2 and not as
             // a removal with an addition.
             l.removeItem(HID(1, 2));
             l.addItem(rec(2, "P"));
         },
         "1V 2P 3V", 0, "", "", "2P"},
        {"re-added through setList", {rec(1), rec(2)},
         [](SelectionList &l) {
             // setList takes back a staged removal just as addItem does, so entry 1 keeps its
             // first place and nothing is reported.
             l.removeItem(HID(1, 1));
             l.setList({rec(1), rec(2)});
         },
         "1V 2V", 0, "", "", ""},
        {"the records announced carry the hot flag after the change",
         {rec(1), rec(2, "VH")},
         [](SelectionList &l) { l.setHot(HID(1, 1), true); },
         "1VH 2V", 1, "", "", "1VH 2V"},
        {"an added record flagged hot by its caller is not hot", {rec(1, "VH")}, [](SelectionList &l) { l.addItem(rec(2, "VH")); },
         "1VH 2V", 1, "2V", "", "1VH"},
        {"the record setList flags hot becomes hot",
         {rec(1), rec(2, "VH")},
         [](SelectionList &l) { l.setList({rec(1, "VH"), rec(2)}); },
         "1VH 2V", 1, "", "", "1VH 2V"},
        {"a hot added record", {rec(1)},
         [](SelectionList &l) {
             // A record that is new in this change is reported once, under added and already with
             // its hot flag. No record was hot before, so changed stays empty.
             l.addItem(rec(2));
             l.setHot(HID(1, 2), true);
         },
         "1V 2VH", 2, "2VH", "", ""},
        {"the setters",
         {rec(1), rec(2)},
         [](SelectionList &l) {
             // Entry 1 goes from "1V" to "1AP@9": visible off, active and pinned on, parent moved
             // from 7 to 9.
             l.setVisible(HID(1, 1), false);
             l.setActive(HID(1, 1), true);
             l.setPinned(HID(1, 1), true);
             l.setParentId(HID(1, 1), DbID(1, 9));
             // The setters also work on a record that is only staged; its final state "3V" appears
             // under added alone.
             l.addItem(rec(3, ""));
             l.setVisible(HID(1, 3), true);
             // Pinned goes on and off again, so entry 2 ends as it began, yet it is still reported
             // as changed.
             l.setPinned(HID(1, 2), true);
             l.setPinned(HID(1, 2), false);
         },
         "1AP@9 2V 3V", 0, "3V", "", "1AP@9 2V"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        SelectionList list;
        // The initial commit sends signals of its own, so it has to come before the listener is
        // connected; otherwise the counts below would be 2.
        commit(list, test.initial);
        Listener listener(list);
        list.beginChange();
        test.stage(list);
        list.endChange();
        const Announced announced = listener.take();
        EXPECT_EQ(describe(list.selected()), QLatin1String(test.selected));
        // Without a hot record hotness() returns an empty one, whose id 0 matches the 0 in the
        // table.
        EXPECT_EQ(list.hotness().hid().id(), test.hot);
        EXPECT_EQ(announced.added, QLatin1String(test.added));
        EXPECT_EQ(announced.removed, QLatin1String(test.removed));
        EXPECT_EQ(announced.changed, QLatin1String(test.changed));
        // Both signals are due exactly once even when all three lists are empty, as after an
        // addition that is taken back.
        EXPECT_EQ(announced.plainSignals, 1);
        EXPECT_EQ(announced.listSignals, 1);
        // Only the hot record carries the hot flag, and every record is selected once.
        int hotFlags = 0;
        // Counting the flags over the whole selection catches a former hot record that kept its
        // flag, which hotness() alone would not show.
        for (const SelectionRecord &record : list.selected()) {
            hotFlags += record.isHot() ? 1 : 0;
            EXPECT_TRUE(list.hidSelected(record.hid()));
        }
        EXPECT_EQ(hotFlags, test.hot ? 1 : 0);
    }
}

// The visible and active lists and the version ids follow the order; the hot record is active.
TEST(SelectionListTest, ListsAndIds)
{
    SelectionList list;
    commit(list, {rec(4, "A"), rec(1), rec(3, "VH"), rec(2, "P")});
    EXPECT_EQ(describe(list.selected()), QStringLiteral("4A 1V 3VH 2P"));
    EXPECT_EQ(describe(list.visible()), QStringLiteral("1V 3VH"));
    EXPECT_EQ(list.selectedDbIDs(), (QList<DbID>{DbID(1, 1004), DbID(1, 1001), DbID(1, 1003), DbID(1, 1002)}));
    EXPECT_EQ(list.visibleDbIDs(), (QList<DbID>{DbID(1, 1001), DbID(1, 1003)}));
    // Entry 3 was given no A and is still described as "3VH", but its version 1003 is listed as
    // active because it is hot.
    EXPECT_EQ(list.activeDbIDs(), (QList<DbID>{DbID(1, 1004), DbID(1, 1003)}));
    EXPECT_FALSE(list.hidSelected(HID(1, 9)));

    // Staged changes are not committed ones; the last touched entry needs no change.
    Listener listener(list);
    list.setLastTouched(HID(1, 2));
    EXPECT_EQ(list.lastTouched(), HID(1, 2));
    list.beginChange();
    list.addItem(rec(9));
    EXPECT_FALSE(list.hidSelected(HID(1, 9)));
    list.endChange();
    EXPECT_TRUE(list.hidSelected(HID(1, 9)));
    // Exactly one signal of each kind shows that setLastTouched announced nothing; the plain
    // signal comes before the one with lists.
    EXPECT_EQ(listener.order(), (QStringList{"plain", "lists"}));
}

// No hot record: an empty record.
TEST(SelectionListTest, NoHotnessIsAnEmptyRecord)
{
    SelectionList list;
    commit(list, {rec(1)});
    const SelectionRecord &none = list.hotness();
    EXPECT_TRUE(none.hid().isNull());
    EXPECT_TRUE(none.versionId().isNull());
    EXPECT_EQ(none.flags(), 0u);
    // Order keys of carried records start at 1 in the drag test below, so 0 cannot be confused
    // with one of those.
    EXPECT_EQ(none.recordId(), 0u);
}

// Uids grow from one list to the next; a destroyed list is not found.
TEST(SelectionListTest, Registry)
{
    // Held by pointer so that it can be destroyed while the second list is still alive.
    auto first = std::make_unique<SelectionList>();
    SelectionList second;
    EXPECT_EQ(second.uid(), first->uid() + 1);
    EXPECT_EQ(SelectionList::listFromUid(first->uid()), first.get());
    EXPECT_EQ(SelectionList::listFromUid(second.uid()), &second);
    // The uid is read before the reset, since the list it comes from is gone afterwards.
    const int gone = first->uid();
    first.reset();
    EXPECT_EQ(SelectionList::listFromUid(gone), nullptr);
    EXPECT_EQ(SelectionList::listFromUid(second.uid()), &second);
}

// A drag carries the source's visible records only, in its order, the hot one hot, with order
// keys and a uid of its own, and no formats.
TEST(SelectionListTest, MimeCarriesTheVisibleRecords)
{
    // In the second row the hot record is not visible, so it is left out and entry 5 does not
    // become hot in its place: the expected hot value is 0.
    const struct {
        const char *name;
        QList<SelectionRecord> source;
        const char *carried;
        quint64 hot;
    } cases[] = {
        {"hot and visible", {rec(5), rec(2, "A"), rec(3, "VH"), rec(1, "VP")}, "5V 3VH 1VP", 3},
        {"hot but not visible", {rec(5), rec(2, "AH")}, "5V", 0},
        {"nothing visible", {rec(2, "A")}, "", 0},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        SelectionList source;
        // The next commit replaces entry 9, so it must not turn up in the drag, and the carried
        // order keys must still count from 1.
        commit(source, {rec(9)});
        commit(source, test.source);
        const SelectionMime mime(source);
        const SelectionList &carried = mime.selectionList();
        EXPECT_EQ(describe(carried.selected()), QLatin1String(test.carried));
        EXPECT_EQ(carried.hotness().hid().id(), test.hot);
        EXPECT_NE(carried.uid(), source.uid());
        EXPECT_TRUE(mime.formats().isEmpty());
        // Stops the test when the sizes differ, because the loop indexes both lists with the same
        // i.
        ASSERT_EQ(carried.selected().size(), source.visible().size());
        for (qsizetype i = 0; i < carried.selected().size(); ++i) {
            EXPECT_EQ(carried.selected()[i], source.visible()[i]);
            // In the first row the source shows 5, 3 and 1, which get the keys 1, 2 and 3; entry 2
            // is skipped and uses up no key.
            EXPECT_EQ(carried.selected()[i].recordId(), quint32(i + 1));
        }
    }
}

// Every misuse stops the program with its reason.
TEST(SelectionListDeathTest, Misuse)
{
    // In this style the child process runs the test program anew up to the death statement instead
    // of continuing from a bare fork, which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using Misuse = std::function<void(SelectionList &)>;
    // Each misuse starts with entries 1 and 2 committed and a change already open, so a bare
    // beginChange is the second one and entry 5 is not selected.
    const struct {
        const char *reason;
        Misuse misuse;
    } cases[] = {
        {"Starting a selection change while one is already active", [](SelectionList &l) { l.beginChange(); }},
        {"Attempted to stop a selection change that was never started",
         [](SelectionList &l) {
             // The first call properly closes the change opened by the loop; the second has none
             // left to close.
             l.endChange();
             l.endChange();
         }},
        {"Attempted to adjust selection outside of a transaction.  Please beginChange.",
         [](SelectionList &l) {
             l.endChange();
             l.addItem(rec(5));
         }},
        {"Can't add the same hid twice",
         [](SelectionList &l) {
             // Entry 5 is new to the selection, so the second call collides with a staged
             // addition. Adding entry 1, which is already committed, gives a different reason.
             l.addItem(rec(5));
             l.addItem(rec(5));
         }},
        {"Adding an already selected item to the selection", [](SelectionList &l) { l.addItem(rec(1)); }},
        {"deselected something that isn't selected", [](SelectionList &l) { l.removeItem(HID(1, 5)); }},
        {"Removing a selection that is already removed",
         [](SelectionList &l) {
             l.removeItem(HID(1, 1));
             l.removeItem(HID(1, 1));
         }},
        {"Trying to change a selection record for an item that has just been removed from the selection list",
         [](SelectionList &l) {
             l.removeItem(HID(1, 1));
             l.setVisible(HID(1, 1), false);
         }},
        {"Trying to change a selection record for a non-selected item",
         [](SelectionList &l) { l.setParentId(HID(1, 5), DbID(1, 9)); }},
        {"Trying to change a selection record for a non-selected item",
         [](SelectionList &l) {
             // Entry 5 is made hot and then taken back, which leaves the change with a hot entry
             // that is not selected.
             l.addItem(rec(5));
             l.setHot(HID(1, 5), true);
             l.removeItem(HID(1, 5));
             l.endChange();
         }},
        {" You have more than one Hotness!!", [](SelectionList &l) { l.setList({rec(1, "VH"), rec(2, "VH")}); }},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.reason);
        // The list is built inside the statement, so it exists in the child process that is meant
        // to die. The pattern is searched for in the child's error output and may be just part of
        // the message; a misuse that returns normally fails the test.
        EXPECT_DEATH(
            {
                SelectionList list;
                commit(list, {rec(1), rec(2)});
                list.beginChange();
                test.misuse(list);
            },
            qPrintable(regexFor(test.reason)));
    }
}
