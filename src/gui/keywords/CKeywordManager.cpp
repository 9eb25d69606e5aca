#include "CKeywordManager.h"

#include "CKeywordManagerWidget.h"
#include "CKeywordSetsWidget.h"
#include "CKeywordSetsController.h"
#include "CKeywordsController.h"

CKeywordManager::CKeywordManager()
{
    m_keywords = new CKeywordsController;
    m_sets = new CKeywordSetsController(m_keywords);
    build();
}

CKeywordManager::CKeywordManager(const QString &keywordFile, const QString &setFile)
{
    m_keywords = new CKeywordsController(keywordFile);
    m_sets = new CKeywordSetsController(m_keywords, setFile);
    build();
}

void CKeywordManager::build()
{
    m_view = new CKeywordManagerWidget(nullptr, this);
    m_keywords->setView(m_view->keywordTreeView());
    m_sets->setView(m_view->setsTreeView());
}

CKeywordManager::~CKeywordManager()
{
    // The window saves both files as it goes, and its models read the controllers until then.
    delete m_view;
    // The sets take themselves off the tree keywords' lists of sets.
    delete m_sets;
    delete m_keywords;
}

void CKeywordManager::showView()
{
    if (!m_view)
        return;
    m_view->show();
    m_view->raise();
    m_view->activateWindow();
}

CKeywordManagerWidget *CKeywordManager::view() const
{
    return m_view;
}

CKeywordSetsWidget *CKeywordManager::setsView() const
{
    return m_setsView;
}

void CKeywordManager::setSetsView(CKeywordSetsWidget *panel)
{
    m_setsView = panel;
}
