// The keyword sets panel offscreen in a dock panel: a click on a keyword posts it, a Control-click
// posts its removal, a change of the hot version only empties the selection, a set's shortcut
// switches the set shown, and the combo box in the dock panel's title follows the sets.

#include "KeywordSetsTestSupport.h"

#include "CKeywordSetsWidget.h"
#include "DWidget.h"
#include "MessageCapture.h"
#include "Screenshot.h"

#include <QComboBox>
#include <QTest>

namespace {

class SetsPanel : public keywordtest::ManagerTest
{
public:
    void SetUp() override
    {
        ManagerTest::SetUp();
        m_dock = std::make_unique<DWidget>(nullptr, "keywordSetsPanel");
        m_panel = new CKeywordSetsWidget;
        m_dock->setWidget(m_panel);
        m_dock->resize(260, 220);
        m_dock->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dock.get()));
    }
    void TearDown() override
    {
        m_dock.reset();
        ManagerTest::TearDown();
    }

    // Clicks the row of the shown set's entry.
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTreeView *tree = m_panel->treeView();
        const QModelIndex index = tree->model()->index(row, 0, tree->rootIndex());
        ASSERT_TRUE(index.isValid());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, tree->visualRect(index).center());
    }
    QStringList posted(const lumoratest::MessageCapture &capture)
    {
        QStringList lines;
        for (const QString &line : capture.lines())
            if (line.startsWith(QStringLiteral("Sets Added Keywords: ")))
                lines << line.mid(21);
        return lines;
    }
    QString shownSet() { return CKeywordSetModel::setOf(m_panel->treeView()->rootIndex())->name(); }

    std::unique_ptr<DWidget> m_dock;
    CKeywordSetsWidget *m_panel = nullptr;
};

TEST_F(SetsPanel, AClickPostsTheKeywordAndControlItsRemoval)
{
    EXPECT_EQ(manager().setsView(), m_panel);
    // The combo box sits in the dock panel's title bar.
    EXPECT_TRUE(m_dock->isAncestorOf(m_panel->comboBox()));
    EXPECT_EQ(m_panel->comboBox()->count(), 2);
    EXPECT_EQ(shownSet(), QStringLiteral("Travel"));

    lumoratest::MessageCapture capture;
    click(0);
    click(1);
    click(0, Qt::ControlModifier);
    EXPECT_EQ(posted(capture), (QStringList{QStringLiteral("Places;France"), QStringLiteral("People;Anna"),
                                            QStringLiteral("-Places;France")}));
    // A change of the hot version only empties the selection, so the same click applies again.
    Commander::the()->hotnessChanged(AssetPtr<VersionAsset>());
    EXPECT_FALSE(m_panel->treeView()->selectionModel()->hasSelection());
    EXPECT_EQ(posted(capture).size(), 3);
    click(0);
    EXPECT_EQ(posted(capture).size(), 4);
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(m_dock.get(), QStringLiteral("keyword-sets-panel")).isEmpty());
}

TEST_F(SetsPanel, ASetsShortcutSwitchesTheSetShown)
{
    CKeywordSet *family = manager().setsController()->findSet(QStringLiteral("Family"));
    ASSERT_NE(family->action(), nullptr);
    lumoratest::MessageCapture capture;
    family->action()->windowAction()->trigger();
    EXPECT_EQ(m_panel->comboBox()->currentText(), QStringLiteral("Family"));
    EXPECT_EQ(shownSet(), QStringLiteral("Family"));
    EXPECT_TRUE(posted(capture).isEmpty());

    // A changed shortcut takes effect at once; an emptied one leaves no action.
    manager().setsController()->setHotkey(family, QKeySequence(QStringLiteral("Ctrl+Alt+G")));
    ASSERT_NE(family->action(), nullptr);
    EXPECT_EQ(family->action()->windowAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+G")));
    manager().setsController()->setHotkey(family, QKeySequence());
    EXPECT_EQ(family->action(), nullptr);
}

TEST_F(SetsPanel, TheComboBoxFollowsRenamesRemovalsAndReorders)
{
    CKeywordSetsController *sets = manager().setsController();
    m_panel->comboBox()->setCurrentIndex(1);
    EXPECT_EQ(shownSet(), QStringLiteral("Family"));
    QList<QObject *> copies{new CKeywordSet(QStringLiteral("Family"))};
    ASSERT_TRUE(sets->moveSets(copies, 0));
    qDeleteAll(copies);
    EXPECT_EQ(m_panel->comboBox()->itemText(0), QStringLiteral("Family"));
    EXPECT_EQ(m_panel->comboBox()->currentIndex(), 1);
    EXPECT_EQ(shownSet(), QStringLiteral("Travel"));

    sets->setName(sets->findSet(QStringLiteral("Travel")), QStringLiteral("Trips"));
    EXPECT_EQ(m_panel->comboBox()->currentText(), QStringLiteral("Trips"));
    // The set shown at the last position goes: the first set is shown, in both.
    ASSERT_TRUE(sets->doRemoveSet(sets->findSet(QStringLiteral("Trips"))));
    EXPECT_EQ(m_panel->comboBox()->currentText(), QStringLiteral("Family"));
    EXPECT_EQ(shownSet(), QStringLiteral("Family"));
}

// A panel that goes leaves nothing behind that the sets or the manager would use.
TEST_F(SetsPanel, APanelThatGoesIsForgotten)
{
    CKeywordSet *family = manager().setsController()->findSet(QStringLiteral("Family"));
    m_dock.reset();
    EXPECT_EQ(manager().setsView(), nullptr);
    family->action()->windowAction()->trigger();
    manager().setsController()->setHotkey(family, QKeySequence(QStringLiteral("Ctrl+Alt+H")));
    ASSERT_NE(family->action(), nullptr);
    family->action()->windowAction()->trigger();
}

} // namespace
