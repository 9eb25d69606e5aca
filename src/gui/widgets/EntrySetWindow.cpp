/*
 * Gives a manager window its tree setup, its selection queries and its reactions to events. A
 * derived window hands over its set tree once through copyEntriesDroppedOn; from then on the event
 * filter, the selection queries and the header's applySetsExpanded work on that tree. Losing
 * activation saves the edits, while hiding stores only the size.
 */
#include "EntrySetWindow.h"

#include "Globals.h"
#include "WindowSizeSetting.h"

#include <QDropEvent>
#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTreeView>

EntrySetWindow::EntrySetWindow(QWidget *parent, const QString &settingsGroup)
    : QWidget(parent), m_settingsGroup(settingsGroup)
{
    // A window beside the main one: closing the main window ends the program while this is open.
    setAttribute(Qt::WA_QuitOnClose, false);
}

QIcon EntrySetWindow::buttonIcon(const char *file)
{
    const QString home = globals ? globals->getSystemHome().qstring() : QString();
    return QIcon(home + QStringLiteral("/images/") + QLatin1String(file));
}

void EntrySetWindow::copyEntriesDroppedOn(QTreeView *sets, const char *entryType, bool whileDragging)
{
    m_sets = sets;
    // Only the pointer is kept, so the string must outlive the window.
    m_entryType = entryType;
    m_whileDragging = whileDragging;
    // Item views receive drag and drop events on their viewport, so a filter on the tree itself
    // would miss them.
    sets->viewport()->installEventFilter(this);
}

QTreeView *EntrySetWindow::setsTreeView() const
{
    return m_sets;
}

QModelIndexList EntrySetWindow::selectedSetRows() const
{
    return selectedRowsOf(m_sets);
}

QModelIndexList EntrySetWindow::selectedRowsOf(const QTreeView *tree)
{
    return tree && tree->selectionModel() ? tree->selectionModel()->selectedRows(0) : QModelIndexList();
}

void EntrySetWindow::setUpEntryTree(QTreeView *tree)
{
    tree->setAlternatingRowColors(globals && globals->preferences().altRowColor);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setDragEnabled(true);
    tree->setDragDropMode(QAbstractItemView::DragDrop);
    tree->setDropIndicatorShown(true);
    tree->header()->setStretchLastSection(false);
    // The header must already have a section 0, so the tree needs its model before this call.
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
}

bool EntrySetWindow::eventFilter(QObject *watched, QEvent *event)
{
    const bool dropping = event->type() == QEvent::Drop || (m_whileDragging && event->type() == QEvent::DragMove);
    if (dropping && m_sets && watched == m_sets->viewport()) {
        // QDragMoveEvent derives from QDropEvent, so the cast holds for both event types.
        auto *drop = static_cast<QDropEvent *>(event);
        // Drags within the set tree keep their action. A foreign drag proposing a move but also
        // allowing a copy reaches the model's dropEntries as CopyAction, hence addDroppedEntries.
        if (drop->mimeData()->hasFormat(QString::fromLatin1(m_entryType)) && drop->source() != m_sets &&
            (drop->possibleActions() & Qt::CopyAction))
            drop->setDropAction(Qt::CopyAction);
    }
    // The event is not consumed: the tree still handles the drop, now with the changed action.
    return QWidget::eventFilter(watched, event);
}

bool EntrySetWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate)
        saveOnLeaving();
    return QWidget::event(event);
}

void EntrySetWindow::hideEvent(QHideEvent *event)
{
    writeSettings();
    QWidget::hideEvent(event);
}

void EntrySetWindow::readSettings()
{
    windowsizesetting::restore(*this, m_settingsGroup);
}

void EntrySetWindow::writeSettings()
{
    windowsizesetting::store(*this, m_settingsGroup);
}
