/*
 * Handles the tree's selection, its opening down to a folder, its size and the restoring of its
 * state around a rebuild. View indexes belong to the sort proxy while items belong to DBModel, so
 * itemAt and viewIndexOf cross between them through m_proxy, which setProxyModel has to set
 * besides the call to setModel. openToID collects the ids from the top row down to a folder, and
 * recurseOpen uses them up level by level. A rebuild is bracketed by beginReOpen, which notes ids
 * and silences the selection model, and endReOpen, which replays them and lets the signals through
 * again.
 */
#include "DBView.h"

#include "Commander.h"
#include "DBItem.h"
#include "DBModel.h"
#include "DWidget.h"
#include "DbManager.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "PathAsset.h"
#include "WaitedAssets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QToolButton>

namespace {

// Read once in the constructor and written on each click of the toggle. The view's name is no part
// of it, so all trees share one stored choice.
const QString kRecursiveKey = QStringLiteral("/DBView/isRecursive");

// Null while there are no globals, so callers test the result before they read or write.
QSettings *store()
{
    return globals ? globals->appSettings() : nullptr;
}

} // namespace

DBView::DBView(QWidget *parent, const char *name) : QTreeView(parent), Oner(QStringLiteral("DBView"))
{
    LumoraStyle::Style::instance()->applyTo(this);
    header()->hide();
    beOne();
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    setObjectName(QString::fromLatin1(name));

    setAcceptDrops(true);
    setDragEnabled(true);
    setAutoExpandDelay(500);
    setDropIndicatorShown(true);
    setAnimated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragDropOverwriteMode(false);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    // Built without a parent because the panel that will hold it is looked up only in showEvent.
    m_titleWidget = new QWidget(nullptr);
    m_titleWidget->setObjectName(QStringLiteral("dbViewTitle"));
    m_recurseButton = new QToolButton(m_titleWidget);
    const QString home = globals ? globals->getSystemHome().qstring() : QString();
    m_recurseButton->setIcon(QIcon(home + QStringLiteral("/images/folder-recurse.svg")));
    m_recurseButton->setToolTip(tr("Show Subfolders"));
    m_recurseButton->setAccessibleName(m_recurseButton->toolTip());
    m_recurseButton->setCheckable(true);
    m_recurseButton->setObjectName(QStringLiteral("dbRecurse"));
    m_recurseButton->setFocusPolicy(Qt::NoFocus);
    m_recurseButton->setChecked(store() && store()->value(kRecursiveKey, false).toBool());
    m_showSubfolders = m_recurseButton->isChecked();
    auto *titleLayout = new QHBoxLayout(m_titleWidget);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(6);
    titleLayout->addWidget(m_recurseButton, 0);

    connect(this, &QTreeView::expanded, this, &DBView::expandedRow);
    connect(this, &QTreeView::collapsed, this, &DBView::collapsedRow);
    // Listens to clicked rather than toggled: setChecked, here and in setRecursive, does not emit
    // clicked, so only the user's own click stores the choice and tells the controller.
    connect(m_recurseButton, &QToolButton::clicked, this, &DBView::recursiveClicked);
    connect(this, &DBView::containerSelectionChanged, Commander::the(), &Commander::containerSelectionChanged);

    // The column grows to its longest row and is neither stretched, elided nor wrapped, so a long
    // or deep name brings a horizontal scroll bar instead of being cut off.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    makeMenuActions();
}

DBView::~DBView()
{
    // A title widget never handed to a panel has no parent to take it.
    if (!m_titleInstalled)
        delete m_titleWidget;
}

// Expects a proxy that already has its source model: the source is looked up here once, and
// without a DBModel behind it the re-open signals stay unconnected. It does not set m_proxy.
void DBView::setModel(QSortFilterProxyModel *proxy)
{
    auto *source = qobject_cast<DBModel *>(proxy->sourceModel());
    QTreeView::setModel(proxy);
    // Rows are sorted again whenever their data changes, so a plain view index may go stale while
    // rows are being read; recurseOpen allows for that.
    proxy->setDynamicSortFilter(true);
    proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    if (source) {
        connect(source, &DBModel::beginReOpen, this, &DBView::beginReOpen);
        connect(source, &DBModel::endReOpen, this, &DBView::endReOpen);
    }
    // A catalogue mounted or unmounted changes the number of top rows, and so the size asked for.
    auto topRowsChanged = [this](const QModelIndex &parent) {
        if (!parent.isValid())
            updateGeometry();
    };
    connect(proxy, &QAbstractItemModel::rowsInserted, this, topRowsChanged);
    connect(proxy, &QAbstractItemModel::rowsRemoved, this, topRowsChanged);
}

DBItem *DBView::itemAt(const QModelIndex &viewIndex) const
{
    if (!viewIndex.isValid())
        return nullptr;
    // DBModel knows only its own indexes, so a proxy index has to be mapped before it is asked for
    // the item.
    return DBModel::itemOf(m_proxy ? m_proxy->mapToSource(viewIndex) : viewIndex);
}

// The way back from itemAt. Unlike itemAt it needs the proxy: without one, or for a null item, the
// index is invalid.
QModelIndex DBView::viewIndexOf(DBItem *item) const
{
    auto *source = m_proxy ? qobject_cast<DBModel *>(m_proxy->sourceModel()) : nullptr;
    if (!source || !item)
        return QModelIndex();
    return m_proxy->mapFromSource(source->indexOfItem(item));
}

AssetPtr<ContainerAsset> DBView::parentOf(const AssetPtr<ContainerAsset> &container, AutoUser &user)
{
    // The container is used unchecked, so callers test it first. The null for an invalid parent id
    // is what ends the upward loops in openToID and folderDropAllowed.
    const DbID parent = container->containerItem().parentItemID();
    return parent.isValid() ? commandassets::waited<ContainerAsset>(parent, user) : AssetPtr<ContainerAsset>();
}

QList<DbID> DBView::selectedContainerIds() const
{
    QList<DbID> ids;
    if (!selectionModel())
        return ids;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        if (DBItem *node = itemAt(index))
            ids << node->getID();
    return ids;
}

// Walks up from the item and puts each part in front. For Rome below a row Photos that passed
// through Trips, in catalogue Main, the path grows from "/Rome" to "/Photos/Trips/Rome" to
// "/Main/Photos/Trips/Rome". The item's own folded folders are left out, since they lie below it.
QString DBView::pathOf(DBItem *item)
{
    QString path;
    // The model's root item has no parent and stands for no folder, so the walk stops before it.
    for (DBItem *node = item; node && node->parent(); node = node->parent()) {
        const AssetPtr<ContainerAsset> &container = node->containerAsset();
        if (!container)
            continue;
        QString part;
        if (node->isCatalogRoot())
            part = u'/' + DbManager::instance()->spec(node->getID().database()).localName().qstring();
        else
            part = u'/' + container->getLastNameInPath().qstring();
        // The folders an ancestor passed through stand between its name and the next row's.
        if (node != item)
            for (const AssetPtr<ContainerAsset> &folded : node->foldedContainers())
                part += u'/' + folded->getLastNameInPath().qstring();
        path.prepend(part);
    }
    return path;
}

// Only newly selected rows update the remembered folder: a change that merely deselects keeps the
// last path and id, yet is still announced below. A container that cannot be had clears both.
void DBView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    beOne();
    QTreeView::selectionChanged(selected, deselected);
    const QItemSelection mapped = m_proxy ? m_proxy->mapSelectionToSource(selected) : selected;
    if (!mapped.isEmpty() && !mapped.indexes().isEmpty()) {
        if (DBItem *node = DBModel::itemOf(mapped.indexes().first())) {
            AutoUser user;
            const AssetPtr<ContainerAsset> container = commandassets::waited<ContainerAsset>(node->getID(), user);
            if (container) {
                m_lastSelectedID = container->ID();
                // Held while pathOf reads the names, and taken only after the container has been
                // waited for, so the wait itself does not hold up writers of paths.
                PathReadLocker lock(PathAsset::rwLock());
                m_lastSelectedPath = pathOf(node);
            } else {
                m_lastSelectedPath.clear();
                m_lastSelectedID = DbID();
            }
        }
    }
    emit containerSelectionChanged(this, m_addingSelection);
    // The main menu's catalogue entries follow the selection as it changes, so that their keys
    // (Ctrl+W) are enabled exactly when they act, not only once the File menu has opened.
    if (!m_contextID.isValid())
        updateActionsFromSelection();
}

// True means that the container was had, not that its row was found. For folder 57 in folder 40
// the loop collects 57, then 40, and stops at the catalogue's root, which has no parent; the
// root's id 1 is then put in front, giving 1, 40, 57.
bool DBView::openToID(const DbID &id, int mode)
{
    AutoUser user;
    AssetPtr<ContainerAsset> container = commandassets::waited<ContainerAsset>(id, user);
    if (!container)
        return false;
    QList<DbID> path;
    for (AssetPtr<ContainerAsset> parent = parentOf(container, user); parent; parent = parentOf(container, user)) {
        path.prepend(container->ID());
        container = parent;
    }
    path.prepend(DbID(container->ID().database(), 1));
    recurseOpen(QModelIndex(), path, mode);
    return true;
}

// Uses up the path one level per call. False tells the caller that its own row is the deepest one
// reached, either because the path ended there or because no child matched, and the caller then
// selects that row. With 1, 40, 57 the call for 57 finds the path empty, so 57 is selected and the
// levels above get true. If 57 has no row, 40 is selected instead.
bool DBView::recurseOpen(const QModelIndex &parentIndex, QList<DbID> &path, int mode)
{
    if (!model())
        return false;
    // Persistent: reading the rows may bring the row its text, and the proxy sorts it anew.
    const QPersistentModelIndex parent(parentIndex);
    // The folders a node passes through are known once it has read its rows, and an opened
    // folder's rows are read now rather than at the next layout, so that a re-open finds them.
    if (parent.isValid())
        model()->rowCount(parent);
    if (path.isEmpty())
        return false;
    DbID target = path.first();
    if (DBItem *node = itemAt(parent)) {
        // Folded folders have no rows of their own, so their ids come off the path before children
        // are compared. A node that folded 57, with 57, 63 left to go, looks for 63 among its
        // rows.
        for (const AssetPtr<ContainerAsset> &folded : node->foldedContainers()) {
            // Folded containers were read when the node listed its rows.
            if (folded->ID() != target)
                return true;
            path.removeFirst();
            if (path.isEmpty())
                return true;
            target = path.first();
        }
    }
    path.removeFirst();
    for (int row = 0;; ++row) {
        const QModelIndex child = model()->index(row, 0, parent);
        if (!child.isValid())
            return false;
        DBItem *node = itemAt(child);
        if (!node)
            continue;
        // Rows passed before the target are selected here as well, so a sibling that was selected
        // comes back without a walk of its own.
        if (mode == ReOpen && m_reopenSelection.contains(node->getID()))
            selectionModel()->select(child, QItemSelectionModel::Select);
        if (node->getID() != target)
            continue;
        // Opening the row may bring in texts and sort the proxy anew, after which child could name
        // another row. Sorting does not move source indexes, so the row is taken from there again.
        const QModelIndex source = m_proxy ? m_proxy->mapToSource(child) : child;
        setExpanded(child, true);
        const QPersistentModelIndex again(m_proxy ? m_proxy->mapFromSource(source) : source);
        if (!recurseOpen(again, path, mode) && mode == OpenAndSelect)
            selectionModel()->select(again, QItemSelectionModel::Select);
        return true;
    }
}

void DBView::openToID(const DbID &container, bool select)
{
    // The int picks the overload that takes a mode; a bool would call this method again without
    // end. For the same reason a caller passing true or false lands here.
    openToID(container, select ? int(OpenAndSelect) : int(OpenOnly));
}

void DBView::forceSelection(const QItemSelection &selection)
{
    auto *selections = qobject_cast<DBSelectionModel *>(selectionModel());
    if (!selections)
        return;
    // Replaces the whole selection, then moves the current row to its first entry with NoUpdate,
    // so that the second step does not change the selection again.
    selections->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!selection.isEmpty())
        selections->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
}

// Selects only folders whose items are already loaded and opens nothing. If none of the ids has a
// row, or the list is empty, the selection is cleared.
void DBView::forceSelection(const QList<DbID> &containers)
{
    auto *source = m_proxy ? qobject_cast<DBModel *>(m_proxy->sourceModel()) : nullptr;
    if (!source)
        return;
    QItemSelection selection;
    for (const DbID &id : containers) {
        const QModelIndex index = viewIndexOf(source->loadedItem(id));
        if (index.isValid())
            selection.select(index, index);
    }
    if (selection.isEmpty() && selectionModel()) {
        selectionModel()->clearSelection();
        return;
    }
    forceSelection(selection);
}

// Sets the state quietly: nothing is stored and the controller is not told, unlike in
// recursiveClicked.
void DBView::setRecursive(bool recursive)
{
    m_recurseButton->setChecked(recursive);
    m_showSubfolders = recursive;
}

void DBView::folderRenamed(const DbID &container)
{
    auto *source = m_proxy ? qobject_cast<DBModel *>(m_proxy->sourceModel()) : nullptr;
    DBItem *node = source ? source->loadedItem(container) : nullptr;
    if (!node)
        return;
    // Covers the refresh of the row from its container's path.
    PathReadLocker lock(PathAsset::rwLock());
    node->setItemData(BaseAssetPtr(node->containerAsset()), 0);
}

void DBView::beginReOpen(const QModelIndex &sourceIndex)
{
    // From here until endReOpen neither this view nor the controller hears of selection changes,
    // so rows vanishing in the rebuild do not look like the user's choice. Each call must be
    // followed by endReOpen, or selections stay silent.
    if (selectionModel())
        selectionModel()->blockSignals(true);
    // Kept as ids, because indexes into the rebuilt rows do not outlive the rebuild.
    m_reopenSelection = selectedContainerIds();
    // Every open row at or below the rebuilt one, down the open rows only, top first: opening
    // each again also opens its parents.
    auto *source = qobject_cast<DBModel *>(m_proxy ? m_proxy->sourceModel() : model());
    if (!source)
        return;
    auto isOpen = [this](const QModelIndex &index) {
        return isExpanded(m_proxy ? m_proxy->mapFromSource(index) : index);
    };
    QList<QModelIndex> pending{sourceIndex};
    while (!pending.isEmpty()) {
        const QModelIndex index = pending.takeFirst();
        if (!isOpen(index))
            continue;
        if (DBItem *node = DBModel::itemOf(index))
            m_reopenList << node->getID();
        QList<QModelIndex> children;
        DBItem *node = index.isValid() ? DBModel::itemOf(index) : source->rootItem();
        // Counts only rows already read; asking for rowCount could read more in the middle of
        // preparing a rebuild.
        for (int row = 0; row < node->loadedChildCount(); ++row)
            children << source->index(row, 0, index);
        // Children go ahead of the waiting siblings. With A holding B and C, and B holding D, all
        // open, the list becomes A, B, D, C.
        pending = children + pending;
    }
}

void DBView::endReOpen()
{
    // Emptied before the walks, so the next rebuild starts with a fresh list. The selection list
    // needs no emptying, as beginReOpen overwrites it.
    const QList<DbID> reopen = std::exchange(m_reopenList, {});
    for (const DbID &id : reopen)
        openToID(id, ReOpen);
    // Selected rows the walks did not pass are selected again too.
    auto *source = m_proxy ? qobject_cast<DBModel *>(m_proxy->sourceModel()) : nullptr;
    if (source && selectionModel()) {
        for (const DbID &id : std::as_const(m_reopenSelection)) {
            const QModelIndex index = viewIndexOf(source->loadedItem(id));
            if (index.isValid() && !selectionModel()->isSelected(index))
                selectionModel()->select(index, QItemSelectionModel::Select);
        }
    }
    // Comes after all reselecting, so the restored selection is not announced as a new one.
    if (selectionModel())
        selectionModel()->blockSignals(false);
    // The view missed the blocked signals, so it lays out its rows afresh.
    doItemsLayout();
}

void DBView::recursiveClicked()
{
    const bool on = m_recurseButton->isChecked();
    if (QSettings *settings = store())
        settings->setValue(kRecursiveKey, on);
    if (!m_controller)
        return;
    // The controller is called before and after the flag changes, so isRecursive() still gives the
    // old state in the first call and the new one in the second.
    m_controller->containerSelectionAboutToChange(this);
    m_showSubfolders = on;
    m_controller->containerSelectionChanged(this, true);
}

// Asks for the height of all visible rows, open branches included, plus two spare rows and the
// scroll bar. Three rows of 20 with a scroll bar of 15 give 40 + 63 + 15 = 118. The walk takes
// time in proportion to the visible rows.
QSize DBView::sizeHint() const
{
    QSize size = QAbstractScrollArea::sizeHint();
    int height = 0;
    QModelIndex index = rootIndex();
    if (!index.isValid() && model()) {
        index = model()->index(0, 0);
        height = 2 * rowHeight(index);
    }
    while (index.isValid()) {
        height += rowHeight(index) + 1;
        index = indexBelow(index);
    }
    height += horizontalScrollBar()->sizeHint().height();
    size.setHeight(height);
    return size;
}

// Steps the minimum by the wanted height: above 195 it is 200, from 96 to 195 it is 100, and below
// that the base class's value stays. The 118 of the example above gives 100.
QSize DBView::minimumSizeHint() const
{
    QSize size = QAbstractScrollArea::minimumSizeHint();
    const int hinted = sizeHint().height();
    if (hinted > 195)
        size.setHeight(200);
    else if (hinted >= 96)
        size.setHeight(100);
    return size;
}

// Opening or closing a row changes how many rows sizeHint counts, so the layout has to ask again.
void DBView::expandedRow(const QModelIndex &)
{
    updateGeometry();
}

void DBView::collapsedRow(const QModelIndex &)
{
    updateGeometry();
}

void DBView::showEvent(QShowEvent *event)
{
    QPalette shade = palette();
    shade.setColor(QPalette::AlternateBase, QColor(QStringLiteral("#424242")));
    setPalette(shade);
    updateGeometry();
    if (parentWidget())
        parentWidget()->updateGeometry();
    beOne();
    updateActionsFromSelection();
    // The nearest DWidget above the view gets the toggle, once. If there is none yet, the next
    // show tries again, and the destructor deletes a widget that was never handed over.
    if (!m_titleInstalled) {
        for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
            if (auto *panel = dynamic_cast<DWidget *>(up)) {
                panel->setTitleWidget(m_titleWidget);
                m_titleInstalled = true;
                break;
            }
        }
    }
    QTreeView::showEvent(event);
}

void DBView::paintEvent(QPaintEvent *event)
{
    // Rows are painted first, so that the drop outline lies on top of them.
    QTreeView::paintEvent(event);
    if (m_dropHighlight.isNull())
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight)));
    painter.setBrush(Qt::NoBrush);
    // A one pixel pen draws one pixel past the rectangle's width and height, so both are reduced
    // to keep the outline inside the row.
    painter.drawRect(m_dropHighlight.adjusted(0, 0, -1, -1));
}

void DBView::mousePressEvent(QMouseEvent *event)
{
    // Control alone counts, not Control with Shift. The flag must be up before the base class
    // handles the press, since that is where the selection changes and selectionChanged passes the
    // flag on.
    if (event->modifiers() == Qt::ControlModifier)
        m_addingSelection = true;
    QTreeView::mousePressEvent(event);
}

bool DBView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    beOne();
    // A click with Control or Shift on a selected folder changes the selection; only a plain
    // click renames.
    if (trigger == SelectedClicked && event && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->modifiers() != Qt::NoModifier)
        return false;
    return QAbstractItemView::edit(index, trigger, event);
}
