// A click on a keyword of the keyword sets panel puts it on the selected versions in one step, as
// their Browse rows read by sqlite3 show, and one undo takes it off them all; the keyword's own
// shortcut does the same.

#include "KeywordApplyTestSupport.h"

#include "CKeywordManager.h"
#include "CKeywordSet.h"
#include "CKeywordSetModel.h"
#include "CKeywordSetsController.h"
#include "CKeywordSetsWidget.h"

#include <QTest>

namespace {

class SetsPanelApply : public keywordtest::ApplyKeywordsTest
{
protected:
    void SetUp() override
    {
        ApplyKeywordsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString keywords = m_dir.filePath(QStringLiteral("manager-keywords.xml"));
        const QString sets = m_dir.filePath(QStringLiteral("manager-sets.xml"));
        m_controller->findKeyword(QStringLiteral(";Places;France"))->setHotkeyText(QStringLiteral("Ctrl+Alt+J"));
        ASSERT_TRUE(m_controller->saveKeywords(keywords));
        {
            CKeywordSetsController writer(&*m_controller, sets);
            auto *travel = new CKeywordSet(QStringLiteral("Travel"));
            travel->setKeywordList({QStringLiteral(";Places;France"), QStringLiteral(";People")});
            writer.doAddSet(travel, -1);
            ASSERT_TRUE(writer.saveSets());
        }
        m_manager.emplace(keywords, sets);
        globals->setKeywordManager(&*m_manager);
    }
    void TearDown() override
    {
        if (globals)
            globals->setKeywordManager(nullptr);
        m_panel.reset();
        m_manager.reset();
        ApplyKeywordsTest::TearDown();
    }

    QString france(const AssetPtr<VersionAsset> &version) { return browseRows(version); }

    std::optional<CKeywordManager> m_manager;
    std::unique_ptr<CKeywordSetsWidget> m_panel;
};

TEST_F(SetsPanelApply, AClickPutsTheKeywordOnTheSelectedVersionsAndUndoTakesItOff)
{
    const QList<AssetPtr<VersionAsset>> made = versions(2);
    ASSERT_EQ(made.size(), 2);
    m_panel = std::make_unique<CKeywordSetsWidget>();
    m_panel->resize(240, 168);
    m_panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_panel.get()));
    QTreeView *tree = m_panel->treeView();
    const QModelIndex entry = tree->model()->index(0, 0, tree->rootIndex());
    ASSERT_TRUE(entry.isValid());
    const QString applied = QStringLiteral("Root of All Meta;Keywords=Places,Root of All Meta;Keywords;Places=France");

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(entry).center());
    ASSERT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Add Keywords"));
    for (const AssetPtr<VersionAsset> &version : made)
        EXPECT_EQ(france(version), applied);
    Commander::the()->undo();
    for (const AssetPtr<VersionAsset> &version : made)
        EXPECT_EQ(france(version), QString());

    // The tree keyword's own shortcut applies it the same way.
    CKeyword *keyword = m_manager->keywordsController()->findKeyword(QStringLiteral(";Places;France"));
    ASSERT_NE(keyword->action(), nullptr);
    keyword->action()->windowAction()->trigger();
    for (const AssetPtr<VersionAsset> &version : made)
        EXPECT_EQ(france(version), applied);
    Commander::the()->undo();
    for (const AssetPtr<VersionAsset> &version : made)
        EXPECT_EQ(france(version), QString());
}

// Entries picked together go on as one list of trimmed names: the panel joins them with ", ",
// and " People" with its blank was stored as a keyword of its own.
TEST_F(SetsPanelApply, EntriesPickedTogetherGoOnByTheirNames)
{
    const QList<AssetPtr<VersionAsset>> made = versions(1);
    ASSERT_EQ(made.size(), 1);
    m_panel = std::make_unique<CKeywordSetsWidget>();
    m_panel->resize(240, 168);
    m_panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_panel.get()));
    QTreeView *tree = m_panel->treeView();
    const QModelIndex first = tree->model()->index(0, 0, tree->rootIndex());
    const QModelIndex second = tree->model()->index(1, 0, tree->rootIndex());
    ASSERT_TRUE(first.isValid() && second.isValid());
    tree->selectionModel()->select(QItemSelection(first, second), QItemSelectionModel::Select);
    ASSERT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(keywordRows(made.first()), QStringLiteral("People,Places;France dirty=1"));
}

} // namespace
