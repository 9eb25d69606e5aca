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
#include "WindowSizeSetting.h"
#include "ui_CIptcDataManagerWidget.h"

#include <QDropEvent>
#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QMimeData>

namespace {

const QString kSettingsGroup = QStringLiteral("IptcManagerWidget");

QIcon icon(const char *file)
{
    const QString home = globals ? globals->getSystemHome().qstring() : QString();
    return QIcon(home + QStringLiteral("/images/") + QLatin1String(file));
}

void setUpTree(QTreeView *tree)
{
    tree->setAlternatingRowColors(globals && globals->preferences().altRowColor);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setDragEnabled(true);
    tree->setDragDropMode(QAbstractItemView::DragDrop);
    tree->setDropIndicatorShown(true);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->setColumnWidth(1, 55);
}

} // namespace

std::function<QList<QAction *>()> &CIptcDataManagerWidget::commandActions()
{
    static std::function<QList<QAction *>()> installed;
    return installed;
}

CIptcDataManagerWidget::CIptcDataManagerWidget(QWidget *parent, CIptcDataManager *manager)
    : QWidget(parent), m_ui(std::make_unique<Ui_IptcDataManager>()), m_manager(manager),
      m_fieldModel(std::make_unique<CIptcDataModel>(manager->iptcDataController())),
      m_proxy(new CIptcDataProxyModel(this)),
      m_setModel(std::make_unique<CIptcDataSetModel>(manager->setsController()))
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    // A window beside the main one: closing the main window ends the program while this is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_ui->btnAddSet->setIcon(icon("addButton.svg"));
    m_ui->btnRemoveSet->setIcon(icon("removeButton.svg"));
    // The buttons are the keyboard's way to add and remove sets, so they take the focus.
    m_ui->btnAddSet->setFocusPolicy(Qt::StrongFocus);
    m_ui->btnRemoveSet->setFocusPolicy(Qt::StrongFocus);

    m_proxy->setSourceModel(m_fieldModel.get());
    m_ui->iptcDataTreeView->setModel(m_proxy);
    setUpTree(m_ui->iptcDataTreeView);
    m_ui->iptcDataTreeView->setSortingEnabled(true);
    m_ui->iptcDataTreeView->sortByColumn(0, Qt::AscendingOrder);
    m_ui->iptcDataTreeView->setIndentation(1);
    m_ui->setsTreeView->setModel(m_setModel.get());
    setUpTree(m_ui->setsTreeView);

    connect(m_ui->btnAddSet, &QPushButton::clicked, this, &CIptcDataManagerWidget::addSet);
    connect(m_ui->btnRemoveSet, &QPushButton::clicked, this, &CIptcDataManagerWidget::removeSets);
    connect(m_ui->iptcDataTreeView, &QTreeView::expanded, this, &CIptcDataManagerWidget::expandedIptcData);
    connect(m_ui->iptcDataTreeView, &QTreeView::collapsed, this, &CIptcDataManagerWidget::collapsedIptcData);
    connect(m_ui->setsTreeView, &QTreeView::expanded, this, &CIptcDataManagerWidget::expandedSet);
    connect(m_ui->setsTreeView, &QTreeView::collapsed, this, &CIptcDataManagerWidget::collapsedSet);

    // A field dragged from the field list into a set is copied there, whatever the drag proposed:
    // the set model refuses to move fields.
    m_ui->setsTreeView->viewport()->installEventFilter(this);
    readSettings();
}

CIptcDataManagerWidget::~CIptcDataManagerWidget()
{
    // At the end only what changed is written: a run that changed nothing leaves the user's file
    // as it was.
    if (m_manager->setsController()->isDirty())
        saveIptcData();
    m_ui->iptcDataTreeView->setModel(nullptr);
    m_ui->setsTreeView->setModel(nullptr);
}

QTreeView *CIptcDataManagerWidget::iptcDataTreeView() const
{
    return m_ui->iptcDataTreeView;
}

QTreeView *CIptcDataManagerWidget::setsTreeView() const
{
    return m_ui->setsTreeView;
}

QModelIndexList CIptcDataManagerWidget::selectedIptcDataRows() const
{
    return m_ui->iptcDataTreeView->selectionModel()->selectedRows(0);
}

QModelIndexList CIptcDataManagerWidget::selectedSetRows() const
{
    return m_ui->setsTreeView->selectionModel()->selectedRows(0);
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
    m_manager->setsController()->saveSets();
}

void CIptcDataManagerWidget::addSet()
{
    m_manager->setsController()->addSet();
}

void CIptcDataManagerWidget::removeSets()
{
    m_manager->setsController()->removeSets();
}

CIptcData *CIptcDataManagerWidget::fieldOfRow(const QModelIndex &proxyIndex) const
{
    const QModelIndex source = m_proxy->mapToSource(proxyIndex);
    return source.isValid() ? static_cast<CIptcData *>(source.internalPointer()) : nullptr;
}

void CIptcDataManagerWidget::expandIptcData()
{
    const QSignalBlocker blocker(m_ui->iptcDataTreeView);
    expandIptcData(m_manager->iptcDataController()->getRoot());
}

void CIptcDataManagerWidget::expandIptcData(CIptcData *field)
{
    if (!field)
        return;
    if (field->parent())
        m_ui->iptcDataTreeView->setExpanded(m_proxy->mapFromSource(m_fieldModel->createModelIndex(field)),
                                            field->isExpanded());
    for (int row = 0; row < field->childCount(); ++row)
        expandIptcData(field->child(row));
}

void CIptcDataManagerWidget::expandSets()
{
    const QSignalBlocker blocker(m_ui->setsTreeView);
    CIptcDataSetController *sets = m_manager->setsController();
    for (int row = 0; row < sets->setCount(); ++row) {
        CIptcDataSet *set = sets->getSet(row);
        m_ui->setsTreeView->setExpanded(m_setModel->createModelIndex(set, nullptr), set->isExpanded());
    }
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

bool CIptcDataManagerWidget::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::Drop || event->type() == QEvent::DragMove) &&
        watched == m_ui->setsTreeView->viewport()) {
        auto *drop = static_cast<QDropEvent *>(event);
        if (drop->mimeData()->hasFormat(QString::fromLatin1(iptcdrag::kFieldMimeType)) &&
            drop->source() != m_ui->setsTreeView && (drop->possibleActions() & Qt::CopyAction))
            drop->setDropAction(Qt::CopyAction);
    }
    return QWidget::eventFilter(watched, event);
}

bool CIptcDataManagerWidget::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate)
        saveIptcData();
    return QWidget::event(event);
}

void CIptcDataManagerWidget::showEvent(QShowEvent *event)
{
    if (m_firstShow) {
        m_firstShow = false;
        if (commandActions())
            for (QAction *action : commandActions()())
                if (action)
                    addAction(action);
        m_manager->iptcDataController()->loadIptcData();
        m_manager->setsController()->synchronizeIptcData();
        expandIptcData();
        expandSets();
    }
    QWidget::showEvent(event);
}

void CIptcDataManagerWidget::hideEvent(QHideEvent *event)
{
    writeSettings();
    QWidget::hideEvent(event);
}

void CIptcDataManagerWidget::readSettings()
{
    windowsizesetting::restore(*this, kSettingsGroup);
}

void CIptcDataManagerWidget::writeSettings()
{
    windowsizesetting::store(*this, kSettingsGroup);
}
