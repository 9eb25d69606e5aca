/*
 * Builds the folder tree and turns what the user does in it into the choice of one folder. A
 * click, an activation, a changed selection or setDir ends in slotFolderSelected, which stores the
 * folder and tells the listeners. When the user expands a row, onItemExpanded calls the item's
 * setOpen, which reads the children and comes back through applyOpen to change the view. The flags
 * m_applying and m_selecting mark changes the tree makes itself, so that its signal handlers
 * ignore them; they are saved and restored, not simply cleared, because such calls can nest.
 */
#include "DirectoryView.h"

#include "Commander.h"
#include "ContainerSelectionListener.h"
#include "Directory.h"
#include "FavouriteFolder.h"
#include "FolderTreeIcons.h"
#include "Globals.h"
#include "QueueNotifier.h"
#include "BatchQueue.h"
#include "RegisteredQueue.h"

#include <QDir>
#include <QIcon>
#include <QPainter>
#include <QSettings>
#include <QSvgRenderer>
#include <QTimer>

namespace {

// One text serves as the placeholder's name, as the path getItem recognises and as the label
// captureItem looks for, so the three must stay equal.
const QString kCapture = QStringLiteral("[CAPTURE]");

QSettings *settings()
{
    return globals ? globals->appSettings() : nullptr;
}

// A favourite shows its stored path without one trailing "/".
QString favouriteLabel(const FavouriteFolder *favourite)
{
    QString name = favourite->name();
    if (name.endsWith(u'/'))
        name.chop(1);
    return name;
}

// Counts rows as shown: a hidden item gives 0 with everything below it, a closed one gives 1
// however many children it has, and an open one with three closed children gives 4.
int visibleRows(const QTreeWidgetItem *item)
{
    if (item->isHidden())
        return 0;
    int rows = 1;
    if (item->isExpanded()) {
        for (int i = 0; i < item->childCount(); ++i)
            rows += visibleRows(item->child(i));
    }
    return rows;
}

} // namespace

DirectoryView::DirectoryView(QWidget *parent, const char *name, bool showDirsOnly)
    : QTreeWidget(parent), m_dirsOnly(showDirsOnly)
{
    setObjectName(QString::fromUtf8(name));
    // Folders hold thousands of subfolders; rows of one height let the view skip measuring each.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    connect(this, &QTreeWidget::itemCollapsed, this, &DirectoryView::onItemCollapsed);
    connect(this, &QTreeWidget::itemExpanded, this, &DirectoryView::onItemExpanded);
    // Activation covers the double click and Return.
    connect(this, &QTreeWidget::itemActivated, this, &DirectoryView::slotFolderSelected);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &DirectoryView::onSelectionChanged);
    // A click on the folder that stays selected chooses it again: the thumbnail view may show
    // another container meanwhile (Recent Files), and the browser shows the folder once more.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item && item->isSelected() && !m_selecting && selectionMode() != QAbstractItemView::ExtendedSelection)
            slotFolderSelected(item);
    });
    // The stack's slot takes a QObject, so the functor form carries the widget over.
    connect(this, &DirectoryView::containerSelectionChanged, Commander::the(),
            [](QWidget *view, bool addSelection) { Commander::the()->containerSelectionChanged(view, addSelection); });
    // Sets column 0 ascending before sorting is switched on, because setSortingEnabled sorts at
    // once by whatever order is set at that moment.
    sortItems(0, Qt::AscendingOrder);
    setSortingEnabled(true);
    m_autoOpenTimer = new QTimer(this);
    m_autoOpenTimer->setSingleShot(true);
    connect(m_autoOpenTimer, &QTimer::timeout, this, &DirectoryView::openFolder);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setupMenus();
    // Favourites made, changed or taken away anywhere (the folder commands of every tree, the hot
    // key binding) are announced as queues; the tree shows those that are folders.
    QueueNotifier *notifier = QueueNotifier::instance();
    connect(notifier, &QueueNotifier::itemAdded, this, [this](Queue *queue) {
        if (auto *favourite = dynamic_cast<FavouriteFolder *>(queue))
            itemAdded(favourite);
    });
    connect(notifier, &QueueNotifier::itemRemoved, this, [this](Queue *queue) {
        if (auto *favourite = dynamic_cast<FavouriteFolder *>(queue))
            itemRemoved(favourite);
    });
    connect(notifier, &QueueNotifier::itemUpdated, this, [this](Queue *queue) {
        if (auto *favourite = dynamic_cast<FavouriteFolder *>(queue))
            itemUpdated(favourite);
    });
}

DirectoryView::~DirectoryView()
{
    // Items point at the star; they go first.
    clear();
}

void DirectoryView::setup()
{
    clearTree();
    const QFileInfoList drives = QDir::drives();
    auto *capture = new Directory(this, kCapture);
    addTopLevelItem(capture);
    // Hiding and, further down, opening act on the item's row in the view, so both come after the
    // item has been added.
    capture->setHidden(true);
    FillInFavorites(nullptr);
    for (const QFileInfo &drive : drives) {
        auto *item = new Directory(this, drive.filePath());
        addTopLevelItem(item);
        item->setPixmap(FolderTreeIcons::folderClosed());
        item->setOpen(true);
    }
}

void DirectoryView::FillInFavorites(BaseDirectory *)
{
    for (FavouriteFolder *favourite : favourites())
        itemAdded(favourite);
}

void DirectoryView::itemAdded(FavouriteFolder *queue)
{
    const QString name = favouriteLabel(queue);
    BaseDirectory *item = makeTopLevel(name);
    insertTopLevelItem(0, item);
    item->makeFavourite(queue, starIcon(), name);
}

void DirectoryView::itemRemoved(FavouriteFolder *queue)
{
    BaseDirectory *item = favouriteItem(queue);
    if (!item)
        return;
    if (item->isSelected())
        emit folderSelected(QString());
    delete item;
}

void DirectoryView::itemUpdated(FavouriteFolder *queue)
{
    if (BaseDirectory *item = favouriteItem(queue))
        item->setName(favouriteLabel(queue));
}

void DirectoryView::setDir(const QString &path)
{
    if (BaseDirectory *item = getItem(path))
        chooseItem(item);
}

void DirectoryView::setVisibleDir(const QString &path)
{
    if (BaseDirectory *item = getItem(path))
        showUnselected(item);
}

QString DirectoryView::getLastDir() const
{
    QSettings *store = settings();
    return store ? store->value(QStringLiteral("/Browser/dir"), QString()).toString() : QString();
}

BaseDirectory *DirectoryView::getItem(const QString &path)
{
    const QString wanted = pathOrLastDir(path);
    if (wanted.isEmpty())
        return nullptr;
    if (wanted == kCapture)
        return captureItem();
    BaseDirectory *first = nullptr;
    for (int i = 0; i < topLevelItemCount() && !first; ++i) {
        if (!topLevelItem(i)->isHidden())
            first = dynamic_cast<BaseDirectory *>(topLevelItem(i));
    }
    if (!first)
        return nullptr;
    // The children exist only after an opening, and walkDown searches existing children alone. For
    // "/home/anna" the parts are "home" and "anna"; for "/" there are none, and the first visible
    // item itself is returned.
    first->setOpen(true);
    return walkDown(first, wanted.split(u'/', Qt::SkipEmptyParts));
}

void DirectoryView::clearSelection()
{
    QTreeWidget::clearSelection();
    // Only this tree's own memory is emptied; the stored last folder stays, so getItem with an
    // empty path still looks for it.
    m_currentDir.clear();
}

QString DirectoryView::fullPath(QTreeWidgetItem *item) const
{
    auto *folder = dynamic_cast<BaseDirectory *>(item);
    if (folder && folder->isFavorite() && folder->queue())
        return folder->queue()->name();
    // Built from the bottom up, with a "/" added only after a name that has a parent itself. For
    // the texts "/", "home" and "anna" the path grows from "anna" to "home/anna" to "/home/anna".
    QString path = item->text(0);
    for (QTreeWidgetItem *above = item->parent(); above; above = above->parent())
        path = above->text(0) + (above->parent() ? QStringLiteral("/") : QString()) + path;
    return path;
}

QSize DirectoryView::sizeHint() const
{
    const QSize own = QTreeWidget::sizeHint();
    int height = 27;
    int rowHeight = 0;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = topLevelItem(i);
        if (item->isHidden())
            continue;
        if (rowHeight == 0)
            rowHeight = indexRowSizeHint(indexFromItem(item));
        // With rows 20 high, an open item with three closed children and one closed item give 27 +
        // (4 * 20 + 2) + (20 + 2) = 131, or 145 with the 14 added below.
        height += visibleRows(item) * rowHeight + 2;
    }
    if (sizeHintForColumn(0) > viewport()->width())
        height += 14;
    return QSize(own.width(), height);
}

void DirectoryView::applyOpen(BaseDirectory *item, bool open)
{
    // setExpanded emits itemExpanded or itemCollapsed before it returns. The flag keeps their
    // handlers from calling the item's setOpen, which would lead back here.
    const bool applying = m_applying;
    m_applying = true;
    item->setExpanded(open);
    m_applying = applying;
    if (m_heightFollowsRows) {
        // Must follow setExpanded, since the hint counts the rows that are open now.
        setMaximumHeight(sizeHint().height());
        // The panel holding the tree asks for the new hint.
        updateGeometry();
    }
    viewport()->update();
}

void DirectoryView::setHeightFollowsRows(bool follows)
{
    m_heightFollowsRows = follows;
    setMaximumHeight(follows ? sizeHint().height() : QWIDGETSIZE_MAX);
}

void DirectoryView::refresh()
{
    setup();
    // The empty path stands for the stored last folder, and finding it opens the folders on the
    // way. With any other value of the stored selection than the two below, the tree stays open
    // there and chooses nothing.
    BaseDirectory *item = getItem(QString());
    if (!item)
        return;
    QSettings *store = settings();
    const QString active = store ? store->value(QStringLiteral("LastSelection/active"), QString()).toString() : QString();
    if (active == QLatin1String("Library"))
        showUnselected(item);
    else if (active == QLatin1String("FileSystem"))
        chooseItem(item);
}

void DirectoryView::slotFolderCollapsed(QTreeWidgetItem *)
{
    resizeColumnToContents(0);
}

void DirectoryView::slotFolderExpanded(QTreeWidgetItem *)
{
    resizeColumnToContents(0);
}

void DirectoryView::slotFolderSelected(QTreeWidgetItem *item)
{
    auto *folder = dynamic_cast<BaseDirectory *>(item);
    if (!folder)
        return;
    scrollToItem(folder);
    QString path = folder->fullName();
    if (folder->isFavorite() && folder->queue()) {
        // The favourite's folder is chosen through its own item where the tree has one.
        path = folder->queue()->path();
        // setDir runs this slot for the item it finds, so that item's choice is announced first
        // and the favourite's follows with the same path. Where no item is found, only the
        // favourite's is announced.
        setDir(path);
    }
    // Told before the folder changes, so that the change records the folder shown until now.
    if (m_selectionController)
        m_selectionController->containerSelectionAboutToChange(this);
    m_currentDir = path;
    // The keys differ for a favourite: the first gets the folder's path, the second the
    // favourite's stored name. Both are written before the change is announced, so a listener
    // already reads the new folder.
    if (QSettings *store = settings()) {
        store->setValue(QStringLiteral("/Browser/dir"), path);
        store->setValue(QStringLiteral("/Browser/lastselectedpath"), folder->fullName());
    }
    if (m_selectionController)
        m_selectionController->containerSelectionChanged(this, false);
    emit containerSelectionChanged(this, false);
}

BaseDirectory *DirectoryView::makeTopLevel(const QString &path)
{
    return new Directory(this, path);
}

void DirectoryView::clearTree()
{
    // The items go first, because loading the star destroys the old icon they point at.
    clear();
    loadStarIcon();
}

QList<FavouriteFolder *> DirectoryView::favourites()
{
    QList<FavouriteFolder *> found;
    if (!globals)
        return found;
    for (RegisteredQueue *queue : globals->getFolderList()) {
        if (auto *favourite = dynamic_cast<FavouriteFolder *>(queue))
            found << favourite;
    }
    return found;
}

BaseDirectory *DirectoryView::favouriteItem(FavouriteFolder *queue) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        auto *item = dynamic_cast<BaseDirectory *>(topLevelItem(i));
        // Compared by pointer, so the favourite is found even after its name has changed, and a
        // drive with the same path is not taken for it.
        if (item && item->queue() == queue)
            return item;
    }
    return nullptr;
}

BaseDirectory *DirectoryView::captureItem()
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        auto *item = dynamic_cast<BaseDirectory *>(topLevelItem(i));
        if (item && item->text(0) == kCapture) {
            setCurrentItem(item);
            return item;
        }
    }
    return nullptr;
}

BaseDirectory *DirectoryView::walkDown(BaseDirectory *item, const QStringList &parts)
{
    // Only the children of the folder reached so far are searched: a same-named folder elsewhere
    // in the open tree is another folder.
    for (const QString &part : parts) {
        BaseDirectory *next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i) {
            auto *child = dynamic_cast<BaseDirectory *>(item->child(i));
            if (child && child->name() == part)
                next = child;
        }
        if (!next)
            return nullptr;
        // Opening reads the children that the next round searches. The last folder of the path is
        // opened too, and names must match exactly, case included.
        next->setOpen(true);
        item = next;
    }
    return item;
}

QString DirectoryView::pathOrLastDir(const QString &path) const
{
    return path.isEmpty() ? getLastDir() : path;
}

void DirectoryView::onItemExpanded(QTreeWidgetItem *item)
{
    // The tree's own openings come from an item's setOpen, which has done its work already.
    auto *folder = dynamic_cast<BaseDirectory *>(item);
    if (folder && !m_applying) {
        if (folder->isFavorite()) {
            // A favourite never opens: it is closed again with nothing else changed.
            const bool applying = m_applying;
            m_applying = true;
            folder->setExpanded(false);
            m_applying = applying;
        } else {
            // The view has expanded the row already, but it is setOpen that reads the children. If
            // the folder proves unreadable, applyOpen closes the row with m_applying set, so
            // onItemCollapsed does not call setOpen in turn.
            folder->setOpen(true);
        }
    }
    slotFolderExpanded(item);
}

void DirectoryView::onItemCollapsed(QTreeWidgetItem *item)
{
    auto *folder = dynamic_cast<BaseDirectory *>(item);
    if (folder && !m_applying)
        folder->setOpen(false);
    slotFolderCollapsed(item);
}

void DirectoryView::onSelectionChanged()
{
    // While a drag is over the tree (extended mode) the highlight follows the pointer and
    // chooses nothing.
    if (m_selecting || selectionMode() == QAbstractItemView::ExtendedSelection)
        return;
    const QList<QTreeWidgetItem *> selected = selectedItems();
    if (!selected.isEmpty())
        slotFolderSelected(selected.first());
}

void DirectoryView::chooseItem(BaseDirectory *item)
{
    const bool selecting = m_selecting;
    // Selecting would reach onSelectionChanged and choose the folder there. That is held back and
    // slotFolderSelected is called directly, so the folder is chosen once, even if it was selected
    // already and no signal comes.
    m_selecting = true;
    setCurrentItem(item);
    item->setSelected(true);
    m_selecting = selecting;
    slotFolderSelected(item);
}

void DirectoryView::showUnselected(BaseDirectory *item)
{
    scrollToItem(item);
    const QAbstractItemView::SelectionMode mode = selectionMode();
    // In single-selection mode setCurrentItem would select the item as well; without selection it
    // only moves the current item. The mode put back is the one found, which is the extended one
    // during a drag.
    setSelectionMode(QAbstractItemView::NoSelection);
    const bool selecting = m_selecting;
    m_selecting = true;
    setCurrentItem(item);
    m_selecting = selecting;
    setSelectionMode(mode);
}

void DirectoryView::loadStarIcon()
{
    // Without globals or a valid drawing the icon stays empty, but it is not null, so items can be
    // given a pointer to it all the same.
    auto star = std::make_unique<QIcon>();
    if (globals) {
        QSvgRenderer renderer(QString(globals->getSystemHome()) + QStringLiteral("/images/star_on.svg"));
        if (renderer.isValid()) {
            for (int size : {16, 32}) {
                QPixmap pixmap(size, size);
                pixmap.fill(Qt::transparent);
                QPainter painter(&pixmap);
                renderer.render(&painter);
                painter.end();
                star->addPixmap(pixmap);
            }
        }
    }
    m_starIcon = std::move(star);
}
