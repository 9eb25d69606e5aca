/*
 * Stacks a search line over a catalogue tree whose rows come from the caller's model by way of a
 * sorting proxy, and hands out both widgets. NotifySelectContainerID reaches such a tree later:
 * its public constructor only posts a second object to the asset hub, whose run() does the
 * selecting.
 */
#include "CatalogsDWidget.h"

#include "CSimpleSearchWidget.h"
#include "DBModel.h"
#include "DBView.h"
#include "MAssert.h"

#include <QSortFilterProxyModel>
#include <QVBoxLayout>

CatalogsDWidget::CatalogsDWidget(DBModel *model, QWidget *parent) : DWidget(parent)
{
    m_searchWidget = new CSimpleSearchWidget(this);
    m_dbView = new DBView(this, "Catalogs");
    setObjectName(tr("Catalogs"));
    m_dbView->setObjectName(tr("DBView"));
    m_dbView->setFrameShape(QFrame::NoFrame);
    auto *proxy = new QSortFilterProxyModel(this);
    proxy->setSourceModel(model);
    proxy->setSortRole(Qt::DisplayRole);
    m_dbView->setProxyModel(proxy);
    m_dbView->setModel(proxy);
    // Built on the proxy, since the view's indexes belong to it and not to the source model. It is
    // set after setModel, which installs a selection model of its own.
    auto *selections = new DBSelectionModel(proxy, m_dbView);
    selections->setParent(m_dbView);
    m_dbView->setSelectionModel(selections);

    auto *content = new QWidget(this);
    content->setObjectName(tr("Catalogs"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_searchWidget);
    column->addWidget(m_dbView);
    setWidget(content);
}

CSimpleSearchWidget *CatalogsDWidget::searchWidget() const
{
    M_ASSERT(m_searchWidget, "m_searchWidget");
    return m_searchWidget;
}

DBView *CatalogsDWidget::dbView() const
{
    M_ASSERT(m_dbView, "m_dbView");
    return m_dbView;
}

NotifySelectContainerID::NotifySelectContainerID(const DbID &container, DBView *tree)
{
    // The bool only picks the other overload; without it this constructor would call itself
    // without end.
    AssetHub::instance()->send(new NotifySelectContainerID(true, container, tree));
}

NotifySelectContainerID::NotifySelectContainerID(bool, const DbID &container, DBView *tree)
    : m_tree(tree), m_container(container)
{
}

NotifySelectContainerID::~NotifySelectContainerID() = default;

void NotifySelectContainerID::run()
{
    // The QPointer turns null when the tree is destroyed.
    if (m_tree)
        m_tree->openToID(m_container, DBView::OpenAndSelect);
}
