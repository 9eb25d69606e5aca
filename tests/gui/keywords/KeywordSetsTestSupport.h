#pragma once

// Helpers of the keyword-set tests: the keyword fixture tree with a set controller over it, its
// model and a plain tree view, and the sets and entries described as text.

#include "CKeywordSet.h"
#include "CKeywordSetModel.h"
#include "CKeywordSetsController.h"
#include "KeywordsTestSupport.h"

namespace keywordtest {

// "Travel[;Places;France,;People] Empty[]"
inline QString describeSets(const CKeywordSetsController &controller)
{
    QStringList sets;
    for (int row = 0; row < controller.setCount(); ++row) {
        const CKeywordSet *set = controller.getSet(row);
        sets << set->name() + u'[' + set->keywordList().join(u',') + u']';
    }
    return sets.join(u' ');
}

// A set of the paths, not yet in a controller.
inline CKeywordSet *makeSet(const QString &name, const QStringList &paths = {})
{
    auto *set = new CKeywordSet(name);
    set->setKeywordList(paths);
    return set;
}

// The keyword fixture's controller (its view a keyword model's tree) and a set controller on a
// file in the same folder, whose view is a plain tree view over a set model.
class SetsTest : public ControllerTest
{
public:
    void SetUp() override
    {
        ControllerTest::SetUp();
        m_sets.emplace(&controller(), setFile());
        m_setModel.emplace(&*m_sets);
        m_setView.setModel(&*m_setModel);
        m_sets->setView(&m_setView);
    }
    void TearDown() override
    {
        Commander::the()->clear();
        m_setView.setModel(nullptr);
        m_setModel.reset();
        m_sets.reset();
        ControllerTest::TearDown();
    }

    QString setFile() const { return m_dir.filePath(QStringLiteral("keywordSets.xml")); }
    CKeywordSetsController &sets() { return *m_sets; }
    QString described() { return describeSets(*m_sets); }
    // Adds the sets straight to the controller (no command), synchronised with the tree.
    void addSets(const QList<CKeywordSet *> &sets)
    {
        for (CKeywordSet *set : sets)
            m_sets->doAddSet(set, -1);
    }

    std::optional<CKeywordSetsController> m_sets;
    std::optional<CKeywordSetModel> m_setModel;
    QTreeView m_setView;
};

} // namespace keywordtest

#include "CKeywordManager.h"
#include "CKeywordManagerWidget.h"

namespace keywordtest {

// Globals on a temporary settings file, a scripted prompter, and a keyword manager over the
// fixture tree and the sets Travel (";Places;France", ";People;Anna") and Family (";People"),
// written to files first and installed in the globals.
class ManagerTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_globals.emplace(m_dir.filePath(QStringLiteral("settings.ini")));
        globals->setStartingUp(false);
        Commander::the()->clear();
        {
            CKeywordsController keywords(keywordFile());
            buildTree(keywords);
            add(keywords.findKeyword(QStringLiteral(";People")), QStringLiteral("Anna"));
            CKeyword::resetInternalPath(keywords.getRoot());
            ASSERT_TRUE(keywords.saveKeywords());
            CKeywordSetsController sets(&keywords, setFile());
            CKeywordSet *travel = makeSet(QStringLiteral("Travel"), {QStringLiteral(";Places;France"), QStringLiteral(";People;Anna")});
            CKeywordSet *family = makeSet(QStringLiteral("Family"), {QStringLiteral(";People")});
            family->setHotkey(QKeySequence(QStringLiteral("Ctrl+Alt+F")));
            sets.doAddSet(travel, -1);
            sets.doAddSet(family, -1);
            ASSERT_TRUE(sets.saveSets());
        }
        m_manager.emplace(keywordFile(), setFile());
        globals->setKeywordManager(&*m_manager);
    }
    void TearDown() override
    {
        Commander::the()->clear();
        if (globals)
            globals->setKeywordManager(nullptr);
        m_manager.reset();
        m_globals.reset();
    }

    QString keywordFile() const { return m_dir.filePath(QStringLiteral("keywords.xml")); }
    QString setFile() const { return m_dir.filePath(QStringLiteral("keywordSets.xml")); }
    CKeywordManager &manager() { return *m_manager; }
    CKeywordManagerWidget &window() { return *m_manager->view(); }

    QTemporaryDir m_dir;
    std::optional<lumoratest::ScopedGlobals> m_globals;
    lumoratest::ScriptedPrompter m_prompter;
    std::optional<CKeywordManager> m_manager;
};

} // namespace keywordtest
