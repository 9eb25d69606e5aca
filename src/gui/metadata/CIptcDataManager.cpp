/*
 * Creates the two controllers and then the window, and takes them down in the reverse order. The
 * window's constructor fetches both controllers from the manager, so they must exist before
 * build() runs; only afterwards are the controllers told of the window.
 */
#include "CIptcDataManager.h"

#include "CIptcDataController.h"
#include "CIptcDataManagerWidget.h"
#include "CIptcDataSetController.h"

CIptcDataManager::CIptcDataManager()
{
    m_fields = new CIptcDataController;
    m_sets = new CIptcDataSetController(m_fields);
    build();
}

CIptcDataManager::CIptcDataManager(const QString &setFile)
{
    m_fields = new CIptcDataController;
    m_sets = new CIptcDataSetController(m_fields, setFile);
    build();
}

void CIptcDataManager::build()
{
    m_view = new CIptcDataManagerWidget(nullptr, this);
    m_fields->setView(m_view);
    m_sets->setView(m_view);
}

CIptcDataManager::~CIptcDataManager()
{
    // The window saves the sets as it goes, and its models read the controllers until then.
    delete m_view;
    // The set controller was given the field controller, so it goes first.
    delete m_sets;
    delete m_fields;
}

CIptcDataManagerWidget *CIptcDataManager::view() const
{
    return m_view;
}

void CIptcDataManager::showView()
{
    if (!m_view)
        return;
    m_view->show();
    m_view->raise();
    m_view->activateWindow();
}
