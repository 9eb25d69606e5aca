/*
 * Shows the queues of one kind in a table and turns mouse, keyboard and drag input into calls on
 * the derived kind. Additions, updates and removals reach the model first and then the kind's
 * handler, so a handler sees the model already changed. Selecting by name raises the selection
 * signal, which stores the name in the settings; this also happens while a drag moves over the
 * rows. Both ways of asking for a menu, mouse and keyboard, meet in popUpMenuFor, which chooses
 * the menu through openMenu. The delegate and editor factory at the end set the row height and
 * limit what can be typed as a name.
 */
#include "QueueTableView.h"

#include "BrowserWindow.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "MarletMainWindow.h"
#include "QueueModel.h"
#include "QueuePopupMenu.h"
#include "SelectionList.h"
#include "SelectionMime.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSettings>

namespace {

// Type 1 gets the batch key and every other value the print key, so a further kind would share the
// print queues' entry until it has its own branch.
QString selectedKey(int type)
{
    return type == 1 ? QStringLiteral("/LastRun/Queues/BatchQueue/Selected")
                     : QStringLiteral("/LastRun/Queues/PrintQueue/Selected");
}

} // namespace

QueueTableView::QueueTableView(QWidget *parent) : QTableView(parent)
{
    // Only the menu object is made here. Its entries depend on type(), which is pure virtual and
    // has no derived version to call while this constructor runs, so initialize() fills it.
    m_menu = new QueuePopupMenu(this, nullptr);
    m_model = new QueueModel(this);
    setObjectName(QStringLiteral("queue_table_view"));
    setModel(m_model);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Sunken);
    // setModel gives the view a new selection model, so this connection must come after it; made
    // earlier, it would be left on an object the view no longer uses.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &QueueTableView::doSaveLastSelected);
    connect(this, &QAbstractItemView::activated, this, qOverload<const QModelIndex &>(&QueueTableView::openDialog));
    connect(m_model, &QueueModel::renameItem, this, &QueueTableView::doRename);
    setItemDelegate(new QueueTableViewDelegate(this));
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setFocusPolicy(Qt::StrongFocus);
}

void QueueTableView::initialize()
{
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->hide();
    // The header knows this column only because the constructor has already set the model; a
    // resize mode can't be set for a section that does not exist.
    horizontalHeader()->setSectionResizeMode(HotKeyColumn, QHeaderView::ResizeToContents);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->hide();
    resizeRowsToContents();
    LumoraStyle::Style::instance()->applyTo(this);
    m_menu->initMenu();
    auto *window = globals ? globals->getMainWindow() : nullptr;
    // The window passed is null when there is no globals object, no main window, or an uber window
    // of another class; the menu is made in each case.
    m_uberMenu = new QueueUberPopupMenu(window ? dynamic_cast<BrowserWindow *>(window->uberWindow()) : nullptr, this);
    Q_ASSERT_X(m_menu != nullptr, "QueueTableView::initialize", "m_menu!=0");
    Q_ASSERT_X(m_uberMenu != nullptr, "QueueTableView::initialize", "m_uberMenu!=0");
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &QueueTableView::slotCustomContextMenuRequested);
}

bool QueueTableView::offers(const QString &) const
{
    return true;
}

QString QueueTableView::rememberedName() const
{
    return globals ? globals->appSettings()->value(selectedKey(type())).toString() : QString();
}

// Entries that are not a Queue, or that lists() refuses, are skipped. The remembered name is
// looked up only after all rows are in, and a miss returns before the selection or the scroll
// position is touched.
bool QueueTableView::listQueues(const QList<RegisteredQueue *> &queues, const QString &remembered)
{
    for (RegisteredQueue *entry : queues) {
        if (auto *queue = dynamic_cast<Queue *>(entry); queue && lists(queue))
            itemAdded(queue);
    }
    if (!m_model->queueForName(remembered))
        return false;
    setSelectedItemName(remembered);
    scrollTo(m_model->indexForQueueName(remembered, NameColumn), QAbstractItemView::EnsureVisible);
    return true;
}

// The selected queue is found again by its name. With nothing selected the lookup falls through to
// row 0, and an empty table gives null.
Queue *QueueTableView::queueOrSelected(Queue *given) const
{
    if (given)
        return given;
    if (Queue *selected = m_model->queueForName(selectedItemName()))
        return selected;
    return m_model->rowCount() > 0 ? m_model->queueForRow(0) : nullptr;
}

QList<HID> QueueTableView::droppedVersions(const QDropEvent *event)
{
    return SelectionMime::droppedHids(event->mimeData());
}

// With "Web" and "Web_1" taken, the base "Web" fails, then "Web_1" fails, and "Web_2" is returned.
// The names are gathered once, so the loop ends at the first gap in a finite set; the result is
// not reserved, and two calls on an unchanged list return the same name.
QString QueueTableView::uniqueName(const QString &base, const QList<RegisteredQueue *> &queues)
{
    QSet<QString> names;
    for (RegisteredQueue *entry : queues) {
        if (auto *queue = dynamic_cast<Queue *>(entry))
            names.insert(queue->name());
    }
    QString candidate = base;
    for (int counter = 1; names.contains(candidate); ++counter)
        candidate = base + u'_' + QString::number(counter);
    return candidate;
}

// The queue must be set before updateMenu, which prepares the entries for it. Without a queue
// nothing opens until initialize() has made the empty-space menu.
void QueueTableView::openMenu(Queue *queue, const QPoint &globalPosition)
{
    if (queue) {
        m_menu->setItem(queue);
        m_menu->updateMenu();
        m_menu->popup(globalPosition);
    } else if (m_uberMenu) {
        m_uberMenu->updateMenu();
        m_uberMenu->popup(globalPosition);
    }
}

// selectedRows() counts a row only when all its columns are selected, which is why selections here
// are made for whole rows.
Queue *QueueTableView::selectedItem() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->queueForRow(rows.first().row());
}

QString QueueTableView::selectedItemName() const
{
    const Queue *queue = selectedItem();
    return queue ? queue->name() : QString();
}

void QueueTableView::setSelectedItemName(const QString &name)
{
    const QModelIndex found = m_model->indexForQueueName(name, NameColumn);
    if (!found.isValid())
        return;
    selectionModel()->select(found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The current index drives the keyboard and the menu key, so it follows the selection;
    // NoUpdate keeps this call from changing the selection just made.
    selectionModel()->setCurrentIndex(found, QItemSelectionModel::NoUpdate);
}

void QueueTableView::itemAdded(Queue *queue)
{
    m_model->itemAdded(queue);
    handleItemAdded(queue);
    resizeRowsToContents();
}

void QueueTableView::itemUpdated(Queue *queue)
{
    m_model->itemUpdated(queue);
    handleItemUpdated(queue);
    resizeRowsToContents();
}

// The drag origin is a plain pointer that dragLeaveEvent reads, so it is dropped here in case the
// queue goes away in the middle of a drag.
void QueueTableView::itemRemoved(Queue *queue)
{
    if (m_dragOrigin == queue)
        m_dragOrigin = nullptr;
    m_model->itemRemoved(queue);
    handleItemRemoved(queue);
}

// The queue is found by name, and one without a row is ignored. The cell becomes current before
// its editor opens, and the model must report it as editable.
void QueueTableView::startRename(Queue *queue, Columns column)
{
    if (!queue)
        return;
    const QModelIndex index = m_model->indexForQueueName(queue->name(), column);
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    Q_ASSERT_X(m_model->flags(index) & Qt::ItemIsEditable, "QueueTableView::startRename",
               "m_model->flags(index) & Qt::ItemIsEditable");
    edit(index);
}

// The selection passed in holds only what was newly selected, so clearing the selection leaves the
// stored name as it was.
void QueueTableView::doSaveLastSelected(const QItemSelection &selected, const QItemSelection &)
{
    if (selected.isEmpty() || selected.indexes().isEmpty() || !globals)
        return;
    const Queue *queue = m_model->queueForRow(selected.indexes().first().row());
    if (queue)
        globals->appSettings()->setValue(selectedKey(type()), queue->name());
}

void QueueTableView::dragEnterEvent(QDragEnterEvent *event)
{
    if (qobject_cast<const SelectionMime *>(event->mimeData()))
        event->acceptProposedAction();
    setFocus(Qt::OtherFocusReason);
    // Taken on entry, because dragMoveEvent then moves the selection to whichever row is under the
    // pointer.
    m_dragOrigin = selectedItem();
}

// The row under the pointer is selected to show which queue would take the drop. Over the empty
// part the last such row stays selected, though the drop is refused.
void QueueTableView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!qobject_cast<const SelectionMime *>(event->mimeData())) {
        event->ignore();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        setSelectedItemName(m_model->queueForRow(index.row())->name());
        event->acceptProposedAction();
    } else {
        // Nothing takes a drop on the empty part of the table.
        event->ignore();
    }
}

// Undoes what the drag did to the view: the earlier selection returns and the focus taken on entry
// is given up. If nothing was selected on entry, the row last passed over stays selected.
void QueueTableView::dragLeaveEvent(QDragLeaveEvent *)
{
    if (m_dragOrigin)
        setSelectedItemName(m_dragOrigin->name());
    clearFocus();
    m_dragOrigin = nullptr;
}

void QueueTableView::dropEvent(QDropEvent *event)
{
    // A finished drop has nothing to restore, so the target row stays selected.
    m_dragOrigin = nullptr;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    dropped(m_model->queueForRow(index.row()), event);
    event->acceptProposedAction();
}

// The position is in the viewport's coordinates, as indexAt expects, so the viewport and not the
// view must map it to the screen.
void QueueTableView::slotCustomContextMenuRequested(const QPoint &position)
{
    popUpMenuFor(indexAt(position), viewport()->mapToGlobal(position));
}

void QueueTableView::popUpMenuFor(const QModelIndex &index, const QPoint &globalPosition)
{
    Queue *queue = index.isValid() ? m_model->queueForRow(index.row()) : nullptr;
    Q_ASSERT_X(!index.isValid() || queue, "QueueTableView::slotCustomContextMenuRequested", "q");
    openMenu(queue, globalPosition);
}

void QueueTableView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (!model() || model()->rowCount() > 0)
        return;
    // A scroll area paints its content on the viewport, so the painter must be opened there. The
    // base class has painted by now, and the text lies on top.
    QPainter painter(viewport());
    // In the text's own colour: the style sheet's placeholder is that colour at half strength,
    // under 3:1 on the pane, and this is the one line telling how to make the first queue.
    painter.setPen(palette().color(QPalette::Text));
    const QRect area = viewport()->rect().adjusted(8, 8, -8, -8);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, emptyText());
}

QString QueueTableView::emptyText() const
{
    return tr("No queues yet. Right-click here, or press the menu key, for New...");
}

// Shift must be the only modifier with F10; Ctrl+Shift+F10 goes to the base class like any other
// key. The menu belongs to the current row, not the selected one, and opens at the lower left of
// its name cell: a cell at y 40 that is 20 high gives y 59. Without a current row it opens at the
// viewport's top left corner.
void QueueTableView::keyPressEvent(QKeyEvent *event)
{
    const bool menuKey = event->key() == Qt::Key_Menu
                         || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (!menuKey) {
        QTableView::keyPressEvent(event);
        return;
    }
    const QModelIndex current = currentIndex().isValid() ? currentIndex() : QModelIndex();
    const QRect cell = current.isValid() ? visualRect(current.siblingAtColumn(NameColumn)) : QRect();
    const QPoint at = cell.isValid() ? cell.bottomLeft() : QPoint(0, 0);
    popUpMenuFor(current, viewport()->mapToGlobal(at));
}

QueueTableViewDelegate::QueueTableViewDelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_factory(new QueueTableViewEditorFactory)
{
    setItemEditorFactory(m_factory);
}

// setItemEditorFactory does not take ownership, so the delegate frees the factory itself.
QueueTableViewDelegate::~QueueTableViewDelegate()
{
    delete m_factory;
}

// The width stays the style's, which the hot key column needs to fit its contents; only the height
// is replaced, and resizeRowsToContents picks it up.
QSize QueueTableViewDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    return {QStyledItemDelegate::sizeHint(option, index).width(), option.fontMetrics.lineSpacing()};
}

// Qt's default factory picks the editor for the type, and only line edits get the name rule. The
// validator is a child of its editor and goes with it.
QWidget *QueueTableViewEditorFactory::createEditor(int userType, QWidget *parent) const
{
    QWidget *editor = QItemEditorFactory::defaultFactory()->createEditor(userType, parent);
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        const QRegularExpression pattern(namePattern(), QRegularExpression::CaseInsensitiveOption
                                                                | QRegularExpression::UseUnicodePropertiesOption);
        line->setValidator(new QRegularExpressionValidator(pattern, line));
    }
    return editor;
}

// "Web-2 small" matches; " Web" does not, because white space can't come first, and an empty name
// fails for want of a first character.
QString QueueTableViewEditorFactory::namePattern()
{
    return QStringLiteral("^[\\w\\.\\-]+[\\w\\s\\.\\-]*$");
}
