/*
 * Sets up the tree page: a CSettingsTreeModel over the shared controller, shown in a tree view
 * with a delegate that steps the check marks. The controller and the view both hold plain pointers
 * to the model, so the destructor clears both before the model goes.
 */
#include "CSettingsTreeWidget.h"

#include "CSettingsItem.h"
#include "CSettingsTreeController.h"
#include "CSettingsTreeModel.h"
#include "CTristateItemDelegate.h"
#include "Globals.h"
#include "ui_SettingsTreeView.h"

#include <QHeaderView>

CSettingsTreeWidget::CSettingsTreeWidget(QWidget *parent, CSettingsTreeController *controller)
    : CBaseSettingsWidget(parent, controller), m_ui(std::make_unique<Ui::SettingsTreeView>())
{
    m_ui->setupUi(this);
    m_model = std::make_unique<CSettingsTreeModel>(m_controller);
    m_controller->setModel(m_model.get());
    // Parented to the page, because a view does not take ownership of its delegate.
    m_delegate = new CTristateItemDelegate(this);
    QTreeView *tree = m_ui->treeView;
    tree->setModel(m_model.get());
    tree->setAlternatingRowColors(globals && globals->preferences().altRowColor);
    tree->setAnimated(true);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setItemDelegate(m_delegate);
    // Needs the model set first, since the header has no column 0 before that.
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->header()->setStretchLastSection(true);
    tree->setFocusPolicy(Qt::StrongFocus);
    layersChanged();
}

CSettingsTreeWidget::~CSettingsTreeWidget()
{
    // The controller may outlive this page (a shared one): it must not reset a model that goes.
    m_controller->setModel(nullptr);
    // Members are destroyed before QWidget deletes the child tree view, so the view is detached
    // while the model still exists.
    m_ui->treeView->setModel(nullptr);
}

QTreeView *CSettingsTreeWidget::treeView() const
{
    return m_ui->treeView;
}

void CSettingsTreeWidget::dataChanged(CSettingsItem *first, CSettingsItem *last)
{
    m_model->dataChanged(first, last);
}

void CSettingsTreeWidget::showEvent(QShowEvent *event)
{
    CBaseSettingsWidget::showEvent(event);
    // Checked at show time because copySetMode hides the value column only after the page was
    // built.
    if (m_model->columnCount() > 1)
        m_ui->treeView->setColumnWidth(1, 90);
}

void CSettingsTreeWidget::expandEnabledGroups()
{
    CSettingsItem *root = m_controller->getRootItem();
    if (!root)
        return;
    for (int i = 0; i < root->childCount(); ++i) {
        CSettingsItem *child = root->child(i);
        // A partly checked group is opened too. Groups that are skipped keep their state and are
        // not collapsed.
        if (!child->isGroup() || child->isEnabled() == Qt::Unchecked)
            continue;
        m_ui->treeView->expand(m_model->createModelIndex(child));
        dataChanged(child, child);
    }
}
