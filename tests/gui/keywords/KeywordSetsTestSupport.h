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
