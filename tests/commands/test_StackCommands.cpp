// The stack, unstack and roll commands on a test catalogue of real versions: where each entry
// ends, which stacks live on, what stays selected; undo and redo, twice, give the rows before and
// after as sqlite3 reads them, and the containers' assets follow their rows.

#include "StackCommands.h"

#include "VersionCommandTestSupport.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

using versioncmdtest::Placed;

class StackCommandsTest : public versioncmdtest::VersionCommandTest
{
protected:
    // An arrangement: loose versions "L0".., a stack "S" of "S0".., a stack "T" of "T0"..; the
    // stacks' own rows are "S" and "T".
    void arrange(int loose, int sMembers, int tMembers)
    {
        m_placed.clear();
        m_stacks.clear();
        for (int i = 0; i < loose; ++i)
            m_placed.insert(QStringLiteral("L%1").arg(i), principal(name(), m_folder));
        for (const auto &[letter, count] : {std::pair{u'S', sMembers}, std::pair{u'T', tMembers}}) {
            if (count == 0)
                continue;
            const auto [stack, hid] = stackInFolder(m_folder);
            m_stacks.insert(QString(letter), stack);
            for (int i = 0; i < count; ++i)
                m_placed.insert(QString(letter) + QString::number(i), principal(name(), stack));
        }
    }
    QString name() { return QStringLiteral("v%1.jpg").arg(++m_names); }

    void selectTokens(const QStringList &tokens)
    {
        QList<Placed> placements;
        for (const QString &token : tokens)
            placements << m_placed.value(token);
        select(m_selection, placements);
    }

    // Where each placement lives now, by sqlite3: "F" the folder, "S" or "T" the stack, "N" a
    // container made since; "-" none.
    QString where(const QString &token) const
    {
        const QString parent = value("base", QStringLiteral("SELECT id FROM Container WHERE hid = %1 AND remove = 0;")
                                                 .arg(m_placed.value(token).hid.id()));
        if (parent.isEmpty())
            return QStringLiteral("-");
        if (parent == QString::number(m_folder.id()))
            return QStringLiteral("F");
        for (const auto &[letter, id] : m_stacks.asKeyValueRange())
            if (parent == QString::number(id.id()))
                return letter;
        return QStringLiteral("N");
    }
    QString places() const
    {
        QStringList all;
        for (const QString &token : m_placed.keys())
            all << token + u'=' + where(token);
        return all.join(u' ');
    }
    // The live stacks of the folder, by sqlite3: "S", "T" and "N" for each new one, sorted.
    QString liveStacks() const
    {
        QStringList stacks;
        for (const QString &id : lumoratest::cliLines(file("base"),
                                                      QStringLiteral("SELECT I.id FROM ContainerInfo I JOIN Container C "
                                                                     "ON C.childID = I.id AND ifnull(C.remove, 0) = 0 WHERE C.id = %1 "
                                                                     "AND ifnull(I.remove, 0) = 0 AND ifnull(I.pathID, 0) = 0;")
                                                          .arg(m_folder.id()))) {
            if (id.isEmpty())
                continue;
            const QString letter = m_stacks.key(DbID(db(), id.toULongLong()), QStringLiteral("N"));
            stacks << letter;
        }
        stacks.sort();
        return stacks.join(u' ');
    }
    void expectAssetsFollow()
    {
        expectFollowsRows(container(m_folder));
        for (const DbID &stack : std::as_const(m_stacks))
            if (!value("base", QStringLiteral("SELECT count(*) FROM ContainerInfo WHERE id = %1 AND ifnull(remove, 0) = 0;")
                                   .arg(stack.id()))
                     .startsWith(u'0'))
                expectFollowsRows(container(stack));
    }
    // Pushes the command, then undoes and redoes it twice: each undo gives the rows before, each
    // redo the rows after.
    void pushAndReplay(SelectionCommand *command, const QString &before)
    {
        command->setText(QStringLiteral("stack"));
        command->finalize();
        ASSERT_TRUE(Commander::the()->push(command));
        const QString after = liveRows();
        const QString placesAfter = places();
        for (int round = 0; round < 2; ++round) {
            Commander::the()->undo();
            EXPECT_EQ(rowsDiff(liveRows(), before), QString()) << "undo " << round;
            expectAssetsFollow();
            Commander::the()->redo();
            EXPECT_EQ(rowsDiff(liveRows(), after), QString()) << "redo " << round;
            EXPECT_EQ(places(), placesAfter);
            expectAssetsFollow();
        }
    }

    QMap<QString, Placed> m_placed;
    QMap<QString, DbID> m_stacks;
    SelectionList m_selection;
    int m_names = 0;
};

} // namespace

TEST_F(StackCommandsTest, StackAndUnstackTable)
{
    struct Case
    {
        const char *name;
        bool unstack;
        int loose, s, t;
        QStringList selected;
        QString placesAfter;
        QString stacksAfter;
    };
    const QList<Case> cases = {
        {"three loose make a new stack", false, 3, 0, 0, {"L0", "L1", "L2"}, "L0=N L1=N L2=N", "N"},
        {"two of five make a new stack beside it", false, 0, 5, 0, {"S1", "S3"}, "S0=S S1=N S2=S S3=N S4=S", "N S"},
        {"four of five dissolve the old stack", false, 0, 5, 0, {"S0", "S1", "S2", "S4"}, "S0=N S1=N S2=N S3=F S4=N",
         "N"},
        {"a stacked entry first: the loose ones join its stack", false, 2, 3, 0, {"S1", "L0", "L1"},
         "L0=S L1=S S0=S S1=S S2=S", "S"},
        {"a loose entry first: a new stack takes all", false, 1, 3, 0, {"L0", "S1"}, "L0=N S0=S S1=N S2=S", "N S"},
        {"entries of two stacks make a new one", false, 0, 2, 4, {"S0", "T0", "T1"}, "S0=N S1=F T0=N T1=N T2=T T3=T", "N T"},
        {"unstack two of five", true, 1, 5, 0, {"S1", "S2", "L0"}, "L0=F S0=S S1=F S2=F S3=S S4=S", "S"},
        {"unstack four of five", true, 0, 5, 0, {"S0", "S1", "S3", "S4"}, "S0=F S1=F S2=F S3=F S4=F", ""},
        {"unstack of loose entries changes nothing", true, 2, 0, 0, {"L0", "L1"}, "L0=F L1=F", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        arrange(k.loose, k.s, k.t);
        selectTokens(k.selected);
        const QString before = liveRows();
        SelectionCommand *command = nullptr;
        if (k.unstack)
            command = new UnStackCommand(m_selection);
        else
            command = new StackCommand(m_selection);
        EXPECT_EQ(places(), k.placesAfter);
        EXPECT_EQ(liveStacks(), k.stacksAfter);
        expectAssetsFollow();
        pushAndReplay(command, before);
        // The next case starts from a folder without this case's stacks and versions in the way.
        Commander::the()->clear();
        lumoratest::cli(file("base"), QStringLiteral("UPDATE Container SET remove = 1 WHERE id = %1;").arg(m_folder.id()));
        container(m_folder)->childItemMap().clear();
    }
}

TEST_F(StackCommandsTest, OneRecordThrowsAndChangesNothing)
{
    arrange(1, 0, 0);
    selectTokens({"L0"});
    const QString before = liveRows();
    EXPECT_THROW(StackCommand command(m_selection), int);
    EXPECT_EQ(rowsDiff(liveRows(), before), QString());
    SelectionList empty;
    EXPECT_THROW(ToggleStackCommand command(empty), int);
}

// A roll closes an open stack: of its selected members only the top item (the lowest hid, as no
// top is set) stays, added when it was not selected; a loose entry stays selected. Rolling it
// open again keeps the selection. Undo gives the selection and open state back.
TEST_F(StackCommandsTest, ToggleTable)
{
    struct Case
    {
        const char *name;
        QStringList selected;
        QStringList afterClosing;
    };
    const QList<Case> cases = {
        {"two members, not the top", {"S1", "S2", "L0"}, {"L0", "S0"}},
        {"the top item and another", {"S0", "S3"}, {"S0"}},
        {"no stacked entry", {"L0"}, {"L0"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        arrange(1, 4, 0);
        const DbID stack = m_stacks.value(QStringLiteral("S"));
        selectTokens(k.selected);
        const QList<SelectionRecord> selectedBefore = m_selection.selected();
        const QString before = liveRows();
        const bool closes = k.selected.first().startsWith(u'S');
        pushAndReplay(new ToggleStackCommand(m_selection), before);
        auto selectedTokens = [&] {
            QStringList tokens;
            for (const SelectionRecord &record : m_selection.selected())
                for (const auto &[token, placed] : m_placed.asKeyValueRange())
                    if (placed.hid == record.hid())
                        tokens << token;
            tokens.sort();
            return tokens;
        };
        EXPECT_EQ(selectedTokens(), k.afterClosing);
        EXPECT_EQ(value("base", QStringLiteral("SELECT open FROM ContainerInfo WHERE id = %1;").arg(stack.id())),
                  closes ? QStringLiteral("0") : QStringLiteral("1"));
        EXPECT_EQ(container(stack)->open(), !closes);

        // Rolled open again from the closed stack's top: the selection stays.
        if (closes) {
            const QList<SelectionRecord> closedSelection = m_selection.selected();
            const QString closedRows = liveRows();
            pushAndReplay(new ToggleStackCommand(m_selection), closedRows);
            EXPECT_EQ(value("base", QStringLiteral("SELECT open FROM ContainerInfo WHERE id = %1;").arg(stack.id())),
                      QStringLiteral("1"));
            EXPECT_EQ(m_selection.selected().size(), closedSelection.size());
            Commander::the()->undo();
        }
        Commander::the()->undo();
        EXPECT_EQ(rowsDiff(liveRows(), before), QString());
        EXPECT_EQ(m_selection.selected().size(), selectedBefore.size());
        Commander::the()->clear();
        lumoratest::cli(file("base"), QStringLiteral("UPDATE Container SET remove = 1 WHERE id = %1;").arg(m_folder.id()));
        container(m_folder)->childItemMap().clear();
    }
}

// A roll over entries of two catalogues toggles each catalogue's stack, one record a catalogue;
// undo and redo give both states back.
TEST_F(StackCommandsTest, ToggleAcrossTwoCatalogues)
{
    lumoratest::TestCatalog second;
    ASSERT_TRUE(second.isValid());
    auto stackOf = [&](DbIndex catalog, bool open) {
        ContainerItem folderInfo;
        EXPECT_TRUE(infoTable().addItem(folderInfo, catalog));
        ContainerItem stackInfo;
        stackInfo.setOpen(open);
        stackInfo.setParentItemID(folderInfo.getID());
        EXPECT_TRUE(infoTable().addItem(stackInfo, catalog));
        ContainerChildItem stackRow;
        stackRow.setID(stackInfo.getID());
        stackRow.setType(4);
        stackRow.setIsStack(true);
        EXPECT_TRUE(containerTable().addChildItem(folderInfo, stackRow, false));
        ContainerChildItem member;
        member.setID(DbID(catalog, 910000));
        member.setType(2);
        EXPECT_TRUE(containerTable().addChildItem(stackInfo, member, false));
        return QPair<DbID, HID>{stackInfo.getID(), member.hid()};
    };
    const auto [low, lowMember] = stackOf(second.index() < db() ? second.index() : db(), false);
    const auto [high, highMember] = stackOf(second.index() < db() ? db() : second.index(), true);
    m_selection.beginChange();
    m_selection.setList({SelectionRecord(highMember, high, DbID()), SelectionRecord(lowMember, low, DbID())});
    m_selection.endChange();
    auto openOf = [&](const DbID &stack) {
        ContainerItem info;
        info.setID(stack);
        EXPECT_TRUE(infoTable().getItem(info));
        return info.getOpen();
    };
    auto *command = new ToggleStackCommand(m_selection);
    EXPECT_EQ(command->records().size(), 2);
    EXPECT_TRUE(openOf(low));
    EXPECT_FALSE(openOf(high));
    command->setText(QStringLiteral("Toggle stacks"));
    command->finalize();
    ASSERT_TRUE(Commander::the()->push(command));
    EXPECT_TRUE(openOf(low));
    Commander::the()->undo();
    EXPECT_FALSE(openOf(low));
    EXPECT_TRUE(openOf(high));
    Commander::the()->redo();
    EXPECT_TRUE(openOf(low));
    EXPECT_FALSE(openOf(high));
    Commander::the()->clear();
}

// A roll right after a stack closes the stack the selected versions now sit in, keeping only its
// top item (the lowest hid) selected; a roll right after an unstack leaves the stack the versions
// left open. Undoing the roll and the stack gives the rows from before both.
TEST_F(StackCommandsTest, RollRightAfterStackingClosesTheNewStack)
{
    struct Case
    {
        const char *name;
        bool unstack;
        int loose, s;
        QStringList selected;
        QString rolled;             // the stack the roll closes: "N" a new one, "S", or "" none
        QStringList afterRolling;   // the selection then
    };
    const QList<Case> cases = {
        {"three loose into a new stack", false, 3, 0, {"L0", "L1", "L2"}, "N", {"L0"}},
        // The loose versions were made first: L0 has the lowest hid of the stack now.
        {"loose ones join a stacked entry's stack", false, 2, 3, {"S1", "L0", "L1"}, "S", {"L0"}},
        {"two of a stack into a new one", false, 0, 4, {"S2", "S3"}, "N", {"S2"}},
        {"two unstacked of four", true, 0, 4, {"S1", "S2"}, "", {"S1", "S2"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        arrange(k.loose, k.s, 0);
        selectTokens(k.selected);
        const QString before = liveRows();
        SelectionCommand *stacking = nullptr;
        if (k.unstack)
            stacking = new UnStackCommand(m_selection);
        else
            stacking = new StackCommand(m_selection);
        stacking->setText(QStringLiteral("stack"));
        stacking->finalize();
        ASSERT_TRUE(Commander::the()->push(stacking));
        const QString stacked = liveRows();

        auto *roll = new ToggleStackCommand(m_selection);
        roll->setText(QStringLiteral("Toggle stacks"));
        roll->finalize();
        ASSERT_TRUE(Commander::the()->push(roll));
        // Every live stack of the folder with its open state, by sqlite3.
        const QStringList closed = lumoratest::cliLines(
            file("base"), QStringLiteral("SELECT I.id FROM ContainerInfo I JOIN Container C ON C.childID = I.id AND "
                                         "ifnull(C.remove, 0) = 0 WHERE C.id = %1 AND ifnull(I.remove, 0) = 0 AND "
                                         "ifnull(I.pathID, 0) = 0 AND I.open = 0;")
                              .arg(m_folder.id()));
        QStringList closedLetters;
        for (const QString &id : closed)
            if (!id.isEmpty())
                closedLetters << m_stacks.key(DbID(db(), id.toULongLong()), QStringLiteral("N"));
        EXPECT_EQ(closedLetters.join(u' '), k.rolled);
        QStringList tokens;
        for (const SelectionRecord &record : m_selection.selected())
            for (const auto &[token, placed] : m_placed.asKeyValueRange())
                if (placed.hid == record.hid())
                    tokens << token;
        tokens.sort();
        EXPECT_EQ(tokens, k.afterRolling);

        Commander::the()->undo();
        EXPECT_EQ(rowsDiff(liveRows(), stacked), QString());
        Commander::the()->undo();
        EXPECT_EQ(rowsDiff(liveRows(), before), QString());
        Commander::the()->clear();
        lumoratest::cli(file("base"), QStringLiteral("UPDATE Container SET remove = 1 WHERE id = %1;").arg(m_folder.id()));
        container(m_folder)->childItemMap().clear();
    }
}
