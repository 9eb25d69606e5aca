/*
 * Turns the tree's selection into SQL conditions, readable names and paths, and reports its
 * changes. Mouse and key handlers set the adding flag before the base class acts on the event,
 * because the selection request made there ends in MetaSelectionModel::select, which hands the
 * flag to the controller and clears it. Items are read straight from the indexes' internal
 * pointers, so the model must store BrowseItem pointers there. The size hint follows the expanded
 * rows, which is why expanding, collapsing and inserting each announce a new geometry.
 */
#include "BrowseMetaView.h"

#include "BrowseDisplayDelegate.h"
#include "BrowseItem.h"
#include "Commander.h"
#include "ContainerSelectionListener.h"
#include "DbManager.h"
#include "LumoraStyle.h"
#include "MModulator.h"
#include "MetaDataModel.h"
#include "MetaDataPathCache.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>

namespace {

// Selections are compared as sets of indexes, since the same cells can be split into different
// ranges or come in another order.
QSet<QModelIndex> indexSet(const QItemSelection &selection)
{
    const QModelIndexList indexes = selection.indexes();
    return QSet<QModelIndex>(indexes.begin(), indexes.end());
}

} // namespace

// --- MetaSelectionModel -----------------------------------------------------------------------

MetaSelectionModel::MetaSelectionModel(QAbstractItemModel *model, BrowseMetaView *view)
    : QItemSelectionModel(model, view), m_view(view), m_twin(model)
{
}

QList<QString> MetaSelectionModel::selectedPaths() const
{
    QList<QString> paths;
    for (const QItemSelectionRange &range : selection()) {
        for (const QModelIndex &index : range.indexes()) {
            if (const BrowseItem *item = static_cast<const BrowseItem *>(index.internalPointer()))
                paths << item->fullPath();
        }
    }
    return paths;
}

void MetaSelectionModel::select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command)
{
    // The twin carries the request out first: its outcome is this model's.
    const QSet<QModelIndex> before = indexSet(this->selection());
    m_twin.select(selection, command);
    const bool changes = indexSet(m_twin.selection()) != before;
    ContainerSelectionListener *controller = m_view ? m_view->selectionController() : nullptr;
    // Settled once, before anything is sent, so that the controller gets both reports of a change
    // or neither.
    const bool report = changes && controller && !m_view->reportsHeld();
    // Sent while this model still holds the old selection, so the controller can read the state
    // before the change.
    if (report)
        controller->containerSelectionAboutToChange(m_view);
    // A request that changes nothing is carried out too, so that this model's pending range stays
    // the twin's; it emits nothing.
    QItemSelectionModel::select(selection, command);
    // Should the two still differ, the twin takes over this model's result, or the next request
    // would be judged from a wrong start.
    if (indexSet(this->selection()) != indexSet(m_twin.selection()))
        m_twin.select(this->selection(), QItemSelectionModel::ClearAndSelect);
    if (!report)
        return;
    controller->containerSelectionChanged(m_view, m_view->isAddingSelection());
    if (QWidget *tree = controller->catalogueTreeWidget())
        Commander::the()->containerSelectionChanged(tree, false);
    // The flag is good for one reported change; left set, it would make the next plain click add
    // as well.
    m_view->setAddingSelection(false);
}

// --- BrowseMetaView ---------------------------------------------------------------------------

BrowseMetaView::BrowseMetaView(QWidget *parent, const char *name) : QTreeView(parent)
{
    LumoraStyle::Style::instance()->applyTo(this);
    setHeaderHidden(true);
    setObjectName(QString::fromLatin1(name ? name : ""));
    setAnimated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemsExpandable(true);
    // sizeHint relies on this: it multiplies the height of one row by the number of rows.
    setUniformRowHeights(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // The column is as wide as its contents and is not stretched, so a long name can be scrolled
    // to sideways.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    // A view does not own its delegate, so the delegate is made a child of this view.
    setItemDelegate(new BrowseDisplayDelegate(this));
    // The slots have the names of the base class signals and hide them, so the signals must be
    // named through QTreeView.
    connect(this, &QTreeView::expanded, this, &BrowseMetaView::expanded);
    connect(this, &QTreeView::collapsed, this, &BrowseMetaView::collapsed);
}

BrowseMetaView::~BrowseMetaView() = default;

void BrowseMetaView::setModel(QAbstractItemModel *model)
{
    // The base class installs a plain selection model here, so a MetaSelectionModel has to be set
    // after this call; until then forceSelection does nothing.
    QTreeView::setModel(model);
    if (auto *browse = qobject_cast<MetaDataModel *>(model)) {
        connect(this, &QTreeView::expanded, browse, &MetaDataModel::activateIndex);
        connect(this, &QTreeView::collapsed, browse, &MetaDataModel::deactivateIndex);
    }
}

BrowseItem *BrowseMetaView::itemOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<BrowseItem *>(index.internalPointer()) : nullptr;
}

RefinementStrings BrowseMetaView::refinementString() const
{
    RefinementStrings refinement;
    // The values grouped by their parent, groups and values in the order they first appear.
    QList<const BrowseItem *> parents;
    QList<QList<const BrowseItem *>> groups;
    for (const BrowseItem *item : selectedItems()) {
        // The root is neither a field nor a value and cannot narrow anything.
        if (!item->parent())
            continue;
        // parents and groups run in parallel: one index stands for a parent and its selected
        // children in both.
        qsizetype group = parents.indexOf(item->parent());
        if (group < 0) {
            parents << item->parent();
            groups.append(QList<const BrowseItem *>());
            group = parents.size() - 1;
        }
        if (!groups[group].contains(item))
            groups[group] << item;
    }
    // With nothing selected no catalog gets a condition at all, which differs from a condition
    // that is never true.
    if (groups.isEmpty())
        return refinement;
    const QList<DbIndex> catalogs = DbManager::instance()->mountedDbs();
    QMap<DbIndex, QString> texts;
    for (qsizetype group = 0; group < groups.size(); ++group) {
        if (!parents[group]->parent()) {
            // A top-level item is a field, not a value (no version holds a row under the root):
            // it stands for every version with a live row anywhere in its branch, so that
            // selecting "Rating" shows the rated versions, "Photo Info" those with EXIF values.
            QStringList branches;
            for (const BrowseItem *item : std::as_const(groups[group])) {
                // Taking "R;Rating" as the path, "R;Rating;3" lies inside the range, while
                // "R;Ratings" sorts after its end and "R;Rating Extra" before its start. The
                // branch is thus found by comparison alone, without wildcards that a name might
                // contain.
                const QString path =
                        MModulator::quoteForSQL(MString(MetaDataPathCache::pathOf(item->fullPath()))).qstring();
                // The branch's paths are its own and those beginning with it and ";" (";" + 1 is "<").
                branches << QStringLiteral("path = '%1' or (path > '%1;' and path < '%1<')").arg(path);
            }
            const QString segment = QStringLiteral("C.childID in (select childid from Browse where remove = 0 and id in "
                                                   "(select id from MetaData where %1))")
                                            .arg(branches.join(QLatin1String(" or ")));
            // The segment names paths, not ids, so one text serves every catalog; the value groups
            // below need each catalog's own id.
            for (const DbIndex catalog : catalogs) {
                QString &text = texts[catalog];
                // Every group adds a term to every catalog's text, so all groups but the first can
                // start with "and" without looking at what is there.
                if (group > 0)
                    text += QLatin1String(" and ");
                text += segment;
            }
            continue;
        }
        QStringList values;
        for (const BrowseItem *item : std::as_const(groups[group]))
            values << QStringLiteral("value = '%1'").arg(MModulator::quoteForSQL(MString(item->name())).qstring());
        // The alternatives go inside brackets below, so that the id and remove tests hold for each
        // of them. They are filled in after the node's number, so a "%1" within a value stays
        // text.
        const QString alternatives = values.join(QLatin1String(" or "));
        for (const DbIndex catalog : catalogs) {
            QString &text = texts[catalog];
            if (group > 0)
                text += QLatin1String(" and ");
            const quint64 node = MetaDataPathCache::metaId(catalog, parents[group]->fullPath());
            if (node == 0) {
                // Leaving the group out instead would widen the result: the catalog would show
                // versions that match only the other groups.
                text += QLatin1String(" 0 ");
                continue;
            }
            // Flagged rows are kept for undo only: a version that lost the value has one.
            text += QStringLiteral("C.childID in (select childid from Browse where id = %1 and remove = 0 and (%2))")
                        .arg(node)
                        .arg(alternatives);
        }
    }
    for (const auto &[catalog, text] : texts.asKeyValueRange())
        refinement.setCondition(catalog, text);
    return refinement;
}

QList<const BrowseItem *> BrowseMetaView::selectedItems() const
{
    QList<const BrowseItem *> items;
    if (!selectionModel())
        return items;
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        if (const BrowseItem *item = itemOf(index))
            items << item;
    }
    return items;
}

QStringList BrowseMetaView::refinementDisplayStringList() const
{
    QStringList names;
    for (const BrowseItem *item : selectedItems())
        names << item->FullDisplayName();
    return names;
}

QList<QString> BrowseMetaView::pathString() const
{
    QList<QString> paths;
    for (const BrowseItem *item : selectedItems())
        paths << item->fullPath();
    return paths;
}

void BrowseMetaView::forceSelection(const QItemSelection &selection)
{
    auto *filtered = qobject_cast<MetaSelectionModel *>(selectionModel());
    if (!filtered)
        return;
    // Goes through the overridden select, so restoring a selection that is already there reports
    // nothing.
    filtered->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current index without touching the selection just made.
    if (!selection.isEmpty())
        filtered->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
}

QItemSelection BrowseMetaView::selectionOfPaths(const QList<QString> &paths) const
{
    QItemSelection selection;
    auto *browse = qobject_cast<MetaDataModel *>(model());
    if (!browse)
        return selection;
    for (const QString &path : paths) {
        const QModelIndex index = browse->index(path);
        if (index.isValid())
            selection.select(index, index);
    }
    return selection;
}

void BrowseMetaView::refinementUpdated(const QMap<QString, bool> &pathsInPlay)
{
    // Set before the signal and the clearing below, so that whoever reacts to either already sees
    // the panes as changed.
    m_refinementDirty = true;
    if (auto *delegate = qobject_cast<BrowseDisplayDelegate *>(itemDelegate())) {
        delegate->setSpecialNames(pathsInPlay);
        // The names only change how rows are painted, so a repaint is enough and no layout is
        // needed.
        viewport()->update();
    }
    // Emitted before the selection is cleared, so receivers can still read the selected values.
    emit containerSelectionChanged(this, true);
    // Ends in MetaSelectionModel::select, so with something selected and reports not held the
    // controller hears of this change too.
    clearSelection();
}

void BrowseMetaView::expanded(const QModelIndex &)
{
    // An opened branch adds to the shown rows, and the layout asks for the new size hint only when
    // told.
    updateGeometry();
}

void BrowseMetaView::collapsed(const QModelIndex &)
{
    updateGeometry();
}

void BrowseMetaView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTreeView::selectionChanged(selected, deselected);
}

void BrowseMetaView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QTreeView::rowsInserted(parent, start, end);
    updateGeometry();
}

QSize BrowseMetaView::sizeHint() const
{
    const int width = QAbstractScrollArea::sizeHint().width();
    QAbstractItemModel *shown = model();
    const QModelIndex first = shown ? shown->index(0, 0, rootIndex()) : QModelIndex();
    // An empty tree asks for no height at all, not even the three spare rows.
    if (!first.isValid())
        return QSize(width, 0);
    int rowHeight = this->rowHeight(first);
    // A row the view has not laid out has height 0; its size hint stands in.
    if (rowHeight <= 0)
        rowHeight = indexRowSizeHint(first);
    // Rows are of one height: the shown rows are counted, not measured one by one.
    qint64 rows = 3;
    // Holds the parents still to be counted. Children of a closed item are not visited, so with 4
    // top-level items, one of them open with 10 children, the sum is 3 + 4 + 10 = 17 rows.
    QList<QModelIndex> open{rootIndex()};
    while (!open.isEmpty()) {
        const QModelIndex parent = open.takeLast();
        const int children = shown->rowCount(parent);
        rows += children;
        for (int row = 0; row < children; ++row) {
            const QModelIndex child = shown->index(row, 0, parent);
            if (isExpanded(child))
                open << child;
        }
    }
    // The product is taken in 64 bits and capped at Qt's largest widget size before it is narrowed
    // to int.
    return QSize(width, int(std::min<qint64>(rows * rowHeight, QWIDGETSIZE_MAX)));
}

void BrowseMetaView::mousePressEvent(QMouseEvent *event)
{
    // An exact comparison: Control together with Shift extends a range and does not set the flag.
    if (event->modifiers() == Qt::ControlModifier)
        m_addingSelection = true;
    QTreeView::mousePressEvent(event);
}

void BrowseMetaView::keyPressEvent(QKeyEvent *event)
{
    // Control and Space toggles the current value into the selection, as a Control click does.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::ControlModifier)
        m_addingSelection = true;
    QTreeView::keyPressEvent(event);
}

void BrowseMetaView::showEvent(QShowEvent *event)
{
    QPalette shownPalette = palette();
    // Only the alternate row colour is replaced; the rest of the current palette is kept.
    shownPalette.setColor(QPalette::AlternateBase, QColor(QStringLiteral("#424242")));
    setPalette(shownPalette);
    QTreeView::showEvent(event);
    updateGeometry();
    // The parent's size depends on this tree's, so the layout around the parent has to ask again
    // as well.
    if (QWidget *above = parentWidget())
        above->updateGeometry();
}
