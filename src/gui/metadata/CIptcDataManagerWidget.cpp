/*
 * Puts the field tree and the metadata sets on screen and passes the user's actions on to the
 * controllers. The field view reads its model through a sorting proxy, so its indexes are
 * translated before a node is taken from them, while the set view reads its model directly.
 * Expanding or collapsing a row records the state in its node, and the stored states are applied
 * to the views at the first show, once the fields are loaded and the sets synchronised.
 */
#include "CIptcDataManagerWidget.h"

#include "CIptcData.h"
#include "CIptcDataController.h"
#include "CIptcDataManager.h"
#include "CIptcDataModel.h"
#include "CIptcDataSet.h"
#include "CIptcDataSetController.h"
#include "CIptcDataSetModel.h"
#include "Globals.h"
#include "IptcDragData.h"
#include "LumoraStyle.h"
#include "ui_CIptcDataManagerWidget.h"


// The function object is created on first use and returned by reference, so start-up code can
// assign it before a window exists.
std::function<QList<QAction *>()> &CIptcDataManagerWidget::commandActions()
{
    static std::function<QList<QAction *>()> installed;
    return installed;
}

CIptcDataManagerWidget::CIptcDataManagerWidget(QWidget *parent, CIptcDataManager *manager)
    : EntrySetWindow(parent, QStringLiteral("IptcManagerWidget")), m_ui(std::make_unique<Ui_IptcDataManager>()),
      m_manager(manager),
      m_fieldModel(std::make_unique<CIptcDataModel>(manager->iptcDataController())),
      m_proxy(new CIptcDataProxyModel(this)),
      m_setModel(std::make_unique<CIptcDataSetModel>(manager->setsController()))
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    m_ui->btnAddSet->setIcon(buttonIcon("addButton.svg"));
    m_ui->btnRemoveSet->setIcon(buttonIcon("removeButton.svg"));
    // The buttons are the keyboard's way to add and remove sets, so they take the focus.
    m_ui->btnAddSet->setFocusPolicy(Qt::StrongFocus);
    m_ui->btnRemoveSet->setFocusPolicy(Qt::StrongFocus);

    m_proxy->setSourceModel(m_fieldModel.get());
    m_ui->iptcDataTreeView->setModel(m_proxy);
    setUpEntryTree(m_ui->iptcDataTreeView);
    m_ui->iptcDataTreeView->setColumnWidth(1, 55);
    // Enabling sorting sorts at once by whatever the header's sort indicator says, so the next
    // call settles it on ascending labels.
    m_ui->iptcDataTreeView->setSortingEnabled(true);
    m_ui->iptcDataTreeView->sortByColumn(0, Qt::AscendingOrder);
    m_ui->iptcDataTreeView->setIndentation(1);
    m_ui->setsTreeView->setModel(m_setModel.get());
    setUpEntryTree(m_ui->setsTreeView);
    m_ui->setsTreeView->setColumnWidth(1, 55);

    connect(m_ui->btnAddSet, &QPushButton::clicked, this, &CIptcDataManagerWidget::addSet);
    connect(m_ui->btnRemoveSet, &QPushButton::clicked, this, &CIptcDataManagerWidget::removeSets);
    connect(m_ui->iptcDataTreeView, &QTreeView::expanded, this, &CIptcDataManagerWidget::expandedIptcData);
    connect(m_ui->iptcDataTreeView, &QTreeView::collapsed, this, &CIptcDataManagerWidget::collapsedIptcData);
    connect(m_ui->setsTreeView, &QTreeView::expanded, this, &CIptcDataManagerWidget::expandedSet);
    connect(m_ui->setsTreeView, &QTreeView::collapsed, this, &CIptcDataManagerWidget::collapsedSet);

    // A field dragged from the field list into a set is copied there, whatever the drag proposed:
    // the set model refuses to move fields.
    copyEntriesDroppedOn(m_ui->setsTreeView, iptcdrag::kFieldMimeType, true);
    readSettings();
}

CIptcDataManagerWidget::~CIptcDataManagerWidget()
{
    // At the end only what changed is written: a run that changed nothing leaves the user's file
    // as it was.
    m_manager->setsController()->saveChanges();
    // The views are child widgets, which the base class destroys after this class's members, the
    // two models among them. Detaching the views first keeps them from outliving a model they
    // still use.
    m_ui->iptcDataTreeView->setModel(nullptr);
    m_ui->setsTreeView->setModel(nullptr);
}

QTreeView *CIptcDataManagerWidget::iptcDataTreeView() const
{
    return m_ui->iptcDataTreeView;
}

QModelIndexList CIptcDataManagerWidget::selectedIptcDataRows() const
{
    return selectedRowsOf(m_ui->iptcDataTreeView);
}

void CIptcDataManagerWidget::dataChanged(CIptcData *first, CIptcData *last)
{
    m_fieldModel->dataChanged(first, last);
}

void CIptcDataManagerWidget::addChildIptcData()
{
    m_manager->iptcDataController()->addChildIptcData();
}

void CIptcDataManagerWidget::saveIptcData()
{
    m_manager->iptcDataController()->saveIptcData();
    m_manager->setsController()->saveChanges(true);
}

void CIptcDataManagerWidget::addSet()
{
    m_manager->setsController()->addSet();
}

void CIptcDataManagerWidget::removeSets()
{
    m_manager->setsController()->removeSets();
}

// The internal pointer of a proxy index belongs to the proxy and is not a field, so the index is
// mapped to the field model first. An invalid index gives null.
CIptcData *CIptcDataManagerWidget::fieldOfRow(const QModelIndex &proxyIndex) const
{
    const QModelIndex source = m_proxy->mapToSource(proxyIndex);
    return source.isValid() ? static_cast<CIptcData *>(source.internalPointer()) : nullptr;
}

void CIptcDataManagerWidget::expandIptcData()
{
    // The view's expanded and collapsed signals are blocked while the stored flags are applied;
    // otherwise the connected slots would write the view's state back into the nodes.
    const QSignalBlocker blocker(m_ui->iptcDataTreeView);
    expandIptcData(m_manager->iptcDataController()->getRoot());
}

void CIptcDataManagerWidget::expandIptcData(CIptcData *field)
{
    // A node's index is made in the field model and then mapped to the proxy, whose indexes are
    // the ones this view works with.
    applyNodesExpanded(m_ui->iptcDataTreeView, field, [this](CIptcData *node) {
        return m_proxy->mapFromSource(m_fieldModel->createModelIndex(node));
    });
}

void CIptcDataManagerWidget::expandSets()
{
    applySetsExpanded(m_setModel.get(), m_manager->setsController());
}

void CIptcDataManagerWidget::expandedIptcData(const QModelIndex &index)
{
    if (CIptcData *field = fieldOfRow(index))
        field->setExpanded(true);
}

void CIptcDataManagerWidget::collapsedIptcData(const QModelIndex &index)
{
    if (CIptcData *field = fieldOfRow(index))
        field->setExpanded(false);
}

void CIptcDataManagerWidget::expandedSet(const QModelIndex &index)
{
    if (CIptcDataSet *set = CIptcDataSetModel::setOf(index))
        set->setExpanded(true);
}

void CIptcDataManagerWidget::collapsedSet(const QModelIndex &index)
{
    if (CIptcDataSet *set = CIptcDataSetModel::setOf(index))
        set->setExpanded(false);
}

void CIptcDataManagerWidget::showEvent(QShowEvent *event)
{
    if (m_firstShow) {
        m_firstShow = false;
        // The condition tests whether a function is installed, since an empty one converts to
        // false and must not be called; the second pair of parentheses in the loop runs it. Null
        // actions are passed over.
        if (commandActions())
            for (QAction *action : commandActions()())
                if (action)
                    addAction(action);
        // The order matters: the sets are matched against the field tree, so the fields are loaded
        // first, and the flags can be applied only to rows that exist. Later shows skip this
        // block, because loading again would append every field a second time.
        m_manager->iptcDataController()->loadIptcData();
        m_manager->setsController()->synchronizeIptcData();
        expandIptcData();
        expandSets();
    }
    QWidget::showEvent(event);
}
