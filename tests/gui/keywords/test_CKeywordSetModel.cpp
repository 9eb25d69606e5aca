// The keyword-set model under Qt's model tester, its texts, and which drops it takes: keywords
// from the keyword tree onto a set or between its entries, sets between the top-level rows.

#include "KeywordSetsTestSupport.h"

#include "CKeyword.h"
#include "MarletMainWindow.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QMimeData>

#include <memory>

namespace {

using keywordtest::makeSet;

class SetModel : public keywordtest::SetsTest
{
public:
    void SetUp() override
    {
        SetsTest::SetUp();
        addSets({makeSet(QStringLiteral("Travel"), {QStringLiteral(";Places;France"), QStringLiteral(";People")}),
                 makeSet(QStringLiteral("Empty"))});
    }
    CKeywordSetModel &model() { return *m_setModel; }
    QModelIndex setIndex(int row) { return model().index(row, 0); }
    QModelIndex entryIndex(int set, int row) { return model().index(row, 0, setIndex(set)); }
    // The keyword tree's drag data of the keyword.
    std::unique_ptr<QMimeData> keywordDrag(const char *path)
    {
        return std::unique_ptr<QMimeData>(m_model->mimeData({m_model->createModelIndex(keyword(path))}));
    }
    std::unique_ptr<QMimeData> setDrag(int row) { return std::unique_ptr<QMimeData>(model().mimeData({setIndex(row)})); }
};

TEST_F(SetModel, PassesTheModelTesterThroughChanges)
{
    QAbstractItemModelTester tester(&model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    sets().addSet();
    const auto drag = keywordDrag(";Places;Spain");
    ASSERT_TRUE(model().dropMimeData(drag.get(), Qt::CopyAction, 1, 0, setIndex(0)));
    Commander::the()->undo();
    Commander::the()->undo();
    controller().setItemName(keyword(";Places"), QStringLiteral("Locations"));
    controller().doRemoveKeywords({QStringLiteral(";People")});
    EXPECT_EQ(described(), QStringLiteral("Travel[;Locations;France] Empty[]"));
}

// A set notice covers both columns of the rows from the first set to the last (the first alone
// without the last), an entry notice both cells of its row; nothing without a row.
TEST_F(SetModel, ChangeNoticesCoverBothColumns)
{
    QSignalSpy changes(&model(), &QAbstractItemModel::dataChanged);
    const auto ranges = [&changes] {
        QStringList seen;
        for (const QList<QVariant> &change : changes) {
            const auto from = change.at(0).value<QModelIndex>();
            const auto to = change.at(1).value<QModelIndex>();
            seen << QStringLiteral("%1,%2-%3,%4 under %5")
                        .arg(from.row()).arg(from.column()).arg(to.row()).arg(to.column()).arg(from.parent().row());
        }
        changes.clear();
        return seen.join(u' ');
    };
    model().dataChanged(sets().getSet(0), sets().getSet(1));
    EXPECT_EQ(ranges(), QStringLiteral("0,0-1,0 under -1 0,1-1,1 under -1"));
    model().dataChanged(sets().getSet(1), nullptr);
    EXPECT_EQ(ranges(), QStringLiteral("1,0-1,0 under -1 1,1-1,1 under -1"));
    model().dataChanged(sets().getSet(0)->keyword(1));
    EXPECT_EQ(ranges(), QStringLiteral("1,0-1,0 under 0 1,1-1,1 under 0"));
    model().dataChanged(static_cast<CKeywordSet *>(nullptr), nullptr);
    model().dataChanged(static_cast<CKeyword *>(nullptr));
    EXPECT_EQ(ranges(), QString());
}

TEST_F(SetModel, ShowsNamesShortcutsAndPaths)
{
    EXPECT_EQ(model().rowCount(), 2);
    EXPECT_EQ(model().rowCount(setIndex(0)), 2);
    EXPECT_EQ(model().rowCount(entryIndex(0, 0)), 0);
    EXPECT_EQ(model().data(entryIndex(0, 0)).toString(), QStringLiteral("France"));
    EXPECT_EQ(model().data(entryIndex(0, 0), Qt::ToolTipRole).toString(), QStringLiteral("Places;France"));
    EXPECT_FALSE(model().data(setIndex(0), Qt::ToolTipRole).isValid());
    EXPECT_EQ(model().headerData(0, Qt::Horizontal).toString(), QStringLiteral("Sets/Keywords"));
    // An entry is the tree keyword's: neither its name nor its shortcut is edited here.
    EXPECT_FALSE(model().flags(entryIndex(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model().setData(entryIndex(0, 0), QStringLiteral("Other")));
    EXPECT_TRUE(model().flags(setIndex(0).siblingAtColumn(1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model().setData(setIndex(0), QStringLiteral("Trips")));
    EXPECT_EQ(model().data(setIndex(0)).toString(), QStringLiteral("Trips"));
}

struct Drop
{
    const char *name;
    // "keyword", "set" or "mixed"
    const char *what;
    Qt::DropAction action;
    int row;
    // -1: no parent; 0..: the set's row; 10 + n: entry n of set 0
    int parent;
    bool taken;
    const char *after;
};

class SetModelDrops : public SetModel, public ::testing::WithParamInterface<Drop>
{
};

TEST_P(SetModelDrops, TakeOrRefuse)
{
    const Drop &drop = GetParam();
    const QModelIndex parent = drop.parent < 0 ? QModelIndex() : drop.parent >= 10 ? entryIndex(0, drop.parent - 10)
                                                                                   : setIndex(drop.parent);
    std::unique_ptr<QMimeData> data = QLatin1String(drop.what) == QLatin1String("set") ? setDrag(0) : keywordDrag(";Places;Spain");
    EXPECT_EQ(model().dropMimeData(data.get(), drop.action, drop.row, 0, parent), drop.taken);
    EXPECT_EQ(described(), QString::fromLatin1(drop.after));
}

INSTANTIATE_TEST_SUITE_P(
        Rules, SetModelDrops,
        ::testing::Values(
                Drop{"KeywordOntoASet", "keyword", Qt::CopyAction, -1, 1, true,
                     "Travel[;Places;France,;People] Empty[;Places;Spain]"},
                Drop{"KeywordBetweenEntries", "keyword", Qt::CopyAction, 1, 0, true,
                     "Travel[;Places;France,;Places;Spain,;People] Empty[]"},
                Drop{"KeywordOntoAnEntry", "keyword", Qt::CopyAction, -1, 10, false, "Travel[;Places;France,;People] Empty[]"},
                Drop{"KeywordOntoTheEmptyArea", "keyword", Qt::CopyAction, -1, -1, false,
                     "Travel[;Places;France,;People] Empty[]"},
                Drop{"KeywordMoved", "keyword", Qt::MoveAction, -1, 1, false, "Travel[;Places;France,;People] Empty[]"},
                Drop{"KeywordLinked", "keyword", Qt::LinkAction, -1, 1, false, "Travel[;Places;France,;People] Empty[]"},
                Drop{"SetCopiedBetweenRows", "set", Qt::CopyAction, 1, -1, true,
                     "Travel[;Places;France,;People] Travel 2[;Places;France,;People] Empty[]"},
                Drop{"SetOntoASet", "set", Qt::CopyAction, -1, 1, false, "Travel[;Places;France,;People] Empty[]"},
                Drop{"SetMovedToTheEnd", "set", Qt::MoveAction, -1, -1, true, "Empty[] Travel[;Places;France,;People]"}),
        [](const ::testing::TestParamInfo<Drop> &info) { return std::string(info.param.name); });

TEST_F(SetModel, DragsSetsOrKeywordsButNotBoth)
{
    EXPECT_EQ(std::unique_ptr<QMimeData>(model().mimeData({setIndex(0), entryIndex(0, 0)})), nullptr);
    const std::unique_ptr<QMimeData> entries(model().mimeData({entryIndex(0, 0), entryIndex(0, 0).siblingAtColumn(1)}));
    ASSERT_NE(entries, nullptr);
    EXPECT_TRUE(entries->hasFormat(QStringLiteral("application/marlet-keyword-list")));
    // An entry carries the tree keyword's path, so the tree takes it as that keyword.
    EXPECT_TRUE(entries->text().contains(QStringLiteral("path=\";Places;France\""))) << entries->text().toStdString();
    const std::unique_ptr<QMimeData> set = setDrag(1);
    EXPECT_TRUE(set->hasFormat(QStringLiteral("application/marlet-kwset-list")));
    EXPECT_EQ(model().mimeTypes(), (QStringList{QStringLiteral("application/marlet-keyword-list"),
                                                QStringLiteral("application/marlet-kwset-list")}));
}

// A key another set or a keyword holds is taken only when the user agrees, and then from its
// holder in the same undoable step, both ways between sets and keywords; with and without the
// main window (whose shortcut tables name the holders by their actions).
TEST_F(SetModel, AKeyAnotherSetOrKeywordHoldsIsAskedFor)
{
    for (const bool withWindow : {false, true}) {
        SCOPED_TRACE(withWindow ? "window" : "no window");
        std::unique_ptr<MarletMainWindow> window;
        if (withWindow) {
            window = std::make_unique<MarletMainWindow>();
            window->setAttribute(Qt::WA_DeleteOnClose, false);
        }
        Commander::the()->clear();
        CKeywordSet *travel = sets().getSet(0);
        CKeywordSet *empty = sets().getSet(1);
        const QString key = withWindow ? QStringLiteral("Ctrl+Alt+W") : QStringLiteral("Ctrl+Alt+N");
        const QKeySequence sequence(key);
        const auto cell = [&](int row) { return setIndex(row).siblingAtColumn(1); };

        // Nobody holds it: given without a question.
        const int asked = int(m_prompter.rememberedWarnings().size());
        ASSERT_TRUE(model().setData(cell(1), key));
        EXPECT_EQ(m_prompter.rememberedWarnings().size(), asked);
        ASSERT_EQ(empty->hotkey(), sequence);

        // Declined (or the box closed): neither set changes and nothing is pushed.
        for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
            m_prompter.scriptRememberedWarning(answer);
            EXPECT_FALSE(model().setData(cell(0), key));
            EXPECT_EQ(m_prompter.rememberedWarnings().last(),
                      QStringLiteral("Replace existing shortcut?: This shortcut is already assigned to KWSet: Empty "
                                     "[ShortcutInUse|Replace]"));
            EXPECT_TRUE(travel->hotkey().isEmpty());
            EXPECT_EQ(empty->hotkey(), sequence);
        }
        EXPECT_EQ(Commander::the()->count(), 1);

        // Agreed: Travel takes it from Empty in one step, and its undo gives it back.
        m_prompter.scriptRememberedWarning(true);
        EXPECT_TRUE(model().setData(cell(0), key));
        EXPECT_EQ(travel->hotkey(), sequence);
        EXPECT_TRUE(empty->hotkey().isEmpty());
        EXPECT_EQ(Commander::the()->count(), 2);
        EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("keyword set shortcut"));
        Commander::the()->undo();
        EXPECT_TRUE(travel->hotkey().isEmpty());
        EXPECT_EQ(empty->hotkey(), sequence);
        Commander::the()->redo();

        // A keyword takes it from the set, and a set takes a keyword's back.
        m_prompter.scriptRememberedWarning(true);
        EXPECT_TRUE(m_model->setData(m_model->createModelIndex(keyword(";People")).siblingAtColumn(1), key));
        EXPECT_EQ(keyword(";People")->hotkey(), sequence);
        EXPECT_TRUE(travel->hotkey().isEmpty());
        EXPECT_EQ(m_prompter.rememberedWarnings().last(),
                  QStringLiteral("Replace existing shortcut?: This shortcut is already assigned to KWSet: Travel "
                                 "[ShortcutInUse|Replace]"));
        m_prompter.scriptRememberedWarning(true);
        EXPECT_TRUE(model().setData(cell(1), key));
        EXPECT_EQ(empty->hotkey(), sequence);
        EXPECT_TRUE(keyword(";People")->hotkey().isEmpty());
        EXPECT_EQ(m_prompter.rememberedWarnings().last(),
                  QStringLiteral("Replace existing shortcut?: This shortcut is already assigned to KW: People "
                                 "[ShortcutInUse|Replace]"));
        Commander::the()->undo();
        EXPECT_EQ(keyword(";People")->hotkey(), sequence);
        EXPECT_TRUE(empty->hotkey().isEmpty());
        // The next round starts with nobody holding a key.
        Commander::the()->clear();
        controller().setItemHotkey(keyword(";People"), QKeySequence());
    }
}

} // namespace
