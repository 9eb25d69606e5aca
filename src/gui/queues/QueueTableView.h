#pragma once

#include "DbID.h"
#include "QueueModel.h"

#include <QItemEditorFactory>
#include <QStyledItemDelegate>
#include <QTableView>

class QueuePopupMenu;
class QueueUberPopupMenu;
class MUndoCommand;
class Queue;
class RegisteredQueue;

// The table of one kind of queue (1 batch queues, 2 print queues): it owns the model and the two
// pop-up menus, renames in place, remembers the queue selected last under its kind's key, and
// takes versions dragged onto a queue's row. The kinds supply what opening, creating, duplicating
// and renaming a queue and a drop do. initialize() must run once after construction. GUI thread.
class QueueTableView : public QTableView
{
    Q_OBJECT

public:
    // The model's columns, so that a column added there is the view's too.
    using Columns = QueueModel::Columns;
    using enum QueueModel::Columns;

    explicit QueueTableView(QWidget *parent = nullptr);

    // Grid, header and menus, once the derived view is made (the row menu's entries depend on
    // type()).
    void initialize();

    QueuePopupMenu *queuePopupMenu() const { return m_menu; }
    QueueUberPopupMenu *queueUberPopupMenu() const { return m_uberMenu; }
    QueueModel *queueModel() const { return m_model; }

    // The queue of the first selected row, or null.
    Queue *selectedItem() const;
    // Its name, or a null string.
    QString selectedItemName() const;
    // Selects the whole row of the queue of that name; without one the selection stays.
    void setSelectedItemName(const QString &name);

    void itemAdded(Queue *queue);
    void itemUpdated(Queue *queue);
    void itemRemoved(Queue *queue);
    // Opens the in-place editor on the queue's cell in the column (the name's for Rename).
    void startRename(Queue *queue, Columns column);

    virtual void dropped(Queue *queue, QDropEvent *event) = 0;
    virtual int type() const = 0;
    // Whether the view lists the queue at all (its kind, without the internal and built-in ones).
    virtual bool lists(Queue *queue) const = 0;
    virtual void openDialog(Queue *queue) = 0;
    // Whether the entry of the row or empty-space menu under that key can work: false greys it as
    // not available yet (its seam is not installed in this program).
    virtual bool offers(const QString &key) const;
    // The undoable deletion of the queue stored in the file, or null when the kind has none.
    virtual MUndoCommand *makeDeleteCommand(const QString &file) = 0;
    // What the table says while it lists no queue: how to make the first one.
    virtual QString emptyText() const;

public slots:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    virtual void openDialog(const QModelIndex &index) = 0;
    virtual void doNew() = 0;
    virtual void doDupe(Queue *queue) = 0;
    virtual void doRename(Queue *queue, int column, const QString &text) = 0;
    // Stores the newly selected queue's name under the kind's key; a bare deselection stores
    // nothing.
    virtual void doSaveLastSelected(const QItemSelection &selected, const QItemSelection &deselected);
    // The row menu of the queue, or the empty-space menu without one, at the global position.
    void openMenu(Queue *queue, const QPoint &globalPosition);

protected:
    // Lists the queues of the list that the view lists, in order, then selects the one named
    // remembered and scrolls to it; false, with the selection as the rows left it, when no row
    // bears that name.
    bool listQueues(const QList<RegisteredQueue *> &queues, const QString &remembered);
    // The name stored under the kind's key, empty when none.
    QString rememberedName() const;
    // The queue given, else the selected one, else the first listed; null when none is listed.
    Queue *queueOrSelected(Queue *given) const;
    // The valid hierarchy ids of the selection dragged in the event, in order; none for other data.
    static QList<HID> droppedVersions(const QDropEvent *event);
    // The base name, or with "_" and a counter from 1 while a queue of the list has it (compared
    // exactly).
    static QString uniqueName(const QString &base, const QList<RegisteredQueue *> &queues);

    virtual void handleItemAdded(Queue *queue) = 0;
    virtual void handleItemRemoved(Queue *queue) = 0;
    virtual void handleItemUpdated(Queue *queue) = 0;
    // The menu key (and Shift+F10) opens the current row's menu beside it, or the empty-space
    // menu without one.
    void keyPressEvent(QKeyEvent *event) override;
    // An empty table says how to make a queue, which a first user would not guess.
    void paintEvent(QPaintEvent *event) override;

private slots:
    void slotCustomContextMenuRequested(const QPoint &position);

private:
    void popUpMenuFor(const QModelIndex &index, const QPoint &globalPosition);

    QueuePopupMenu *m_menu = nullptr;
    QueueUberPopupMenu *m_uberMenu = nullptr;
    Queue *m_dragOrigin = nullptr;
    QueueModel *m_model = nullptr;
};

// Keeps rows one text line high.
class QueueTableViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit QueueTableViewDelegate(QObject *parent = nullptr);
    ~QueueTableViewDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QItemEditorFactory *m_factory;
};

// Line editors that take only queue names: a letter, digit, "_", "." or "-" first, then those
// and white space. Letters and digits are Unicode's, so accented names stay valid.
class QueueTableViewEditorFactory : public QItemEditorFactory
{
public:
    QWidget *createEditor(int userType, QWidget *parent) const override;

    // The pattern of a queue name.
    static QString namePattern();
};
