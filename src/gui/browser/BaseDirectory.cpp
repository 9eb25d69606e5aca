/*
 * Answers the tree's questions about a folder row from this item's own members, through data(),
 * instead of from values stored in the item. A change of name or icon on a row already shown
 * therefore has to be announced with emitDataChanged(). Derived items supply the path and the
 * text; on opening they can pass their rules to listChildren(), or call markUnreadable() when the
 * folder can't be read.
 */
#include "BaseDirectory.h"

#include "DirectoryView.h"
#include "FavouriteFolder.h"
#include "FileItem.h"
#include "FolderPlatform.h"
#include "FolderTreeIcons.h"

#include <QFont>
#include <QIcon>

#include <algorithm>

// The view is read at once, so it must not be null. No icon is set: the row has none until
// setPixmap() or makeFavourite() gives it one.
BaseDirectory::BaseDirectory(DirectoryView *view)
    : QTreeWidgetItem(kItemType), m_view(view), m_dirsOnly(view->showDirsOnly())
{
    holdColumn();
    // Every folder shows an expand mark until an opening proves it unreadable or empty.
    setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

// The parent is only remembered here, not passed to QTreeWidgetItem, so treeWidget() stays null
// until the item is inserted.
BaseDirectory::BaseDirectory(BaseDirectory *parent)
    : QTreeWidgetItem(kItemType), m_parentDirectory(parent), m_view(parent->view()), m_dirsOnly(parent->m_dirsOnly),
      m_icon(FolderTreeIcons::folderClosed())
{
    holdColumn();
    setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void BaseDirectory::holdColumn()
{
    // The item answers its texts through data() and stores none, but Qt's change notice for an
    // item (a new expand mark) spans the columns the item stores: with none it names an invalid
    // index. One stored value makes it span column 0.
    QTreeWidgetItem::setData(0, Qt::UserRole, QVariant(true));
}

QString BaseDirectory::text(int) const
{
    return QString();
}

void BaseDirectory::setOpen(bool open)
{
    setPixmap(open ? FolderTreeIcons::folderOpen() : FolderTreeIcons::folderClosed());
}

QString BaseDirectory::fullName() const
{
    return QString();
}

QVariant BaseDirectory::data(int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return text(column);
    case Qt::DecorationRole:
        return column == 0 && m_icon ? QVariant(*m_icon) : QVariant();
    case Qt::FontRole: {
        // The tree's font is bold; every item but the current one is drawn plain, so the current
        // folder stands out.
        const QTreeWidget *tree = treeWidget();
        // An empty answer leaves the tree's own bold font in force; an item not yet in a tree has
        // no font to derive from.
        if (!tree || tree->currentItem() == this)
            return QVariant();
        QFont plain = tree->font();
        plain.setBold(false);
        return plain;
    }
    default:
        return QTreeWidgetItem::data(column, role);
    }
}

void BaseDirectory::setPixmap(const QIcon *icon)
{
    m_icon = icon;
    emitDataChanged();
}

void BaseDirectory::setName(const QString &name)
{
    m_name = name;
    emitDataChanged();
}

void BaseDirectory::makeFavourite(FavouriteFolder *favourite, const QIcon *star, const QString &name)
{
    m_favorite = true;
    m_folderQueue = favourite;
    m_icon = star;
    // A favourite never opens, so it shows no expand mark that would invite a click doing nothing.
    setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    setName(name);
}

void BaseDirectory::initReadable()
{
    // fullName() is virtual: called from this class's constructors it would give the empty base
    // path, so a derived item has to call this once its own path can be made.
    m_readable = FolderPlatform::current().isReadableFolder(fullName());
    if (m_parentDirectory && !m_readable)
        m_icon = FolderTreeIcons::folderLocked();
}

bool BaseDirectory::listChildren(const ListingRules &rules)
{
    const QString path = fullName();
    std::optional<QList<FolderEntry>> entries = FolderPlatform::current().list(path);
    // No value means the listing failed; an empty folder gives an empty list and still returns
    // true.
    if (!entries)
        return false;
    const Qt::CaseSensitivity sensitivity = rules.ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    std::sort(entries->begin(), entries->end(), [sensitivity](const FolderEntry &a, const FolderEntry &b) {
        return a.name.compare(b.name, sensitivity) < 0;
    });
    QList<QTreeWidgetItem *> children;
    // "/" stays "/", while "/home" becomes "/home/", so joined paths never get a double slash.
    const QString prefix = path.endsWith(u'/') ? path : path + u'/';
    for (const FolderEntry &entry : std::as_const(*entries)) {
        if (entry.name.startsWith(u'.'))
            continue;
        const bool link = entry.kind == FolderEntry::Kind::Link || entry.kind == FolderEntry::Kind::LinkToFolder;
        QTreeWidgetItem *child = nullptr;
        // This test comes before the folder test, so with files shown a link to a folder becomes a
        // plain row and leaveOutFolder isn't asked about it. In folders-only mode a link to
        // anything else matches no branch and is dropped.
        if (link && !m_dirsOnly) {
            auto *row = new FileItem(entry.name, QStringLiteral("Symbolic Link"));
            row->setPixmap(FolderTreeIcons::fileNormal());
            child = row;
        } else if (entry.kind == FolderEntry::Kind::Folder || entry.kind == FolderEntry::Kind::LinkToFolder) {
            if (rules.leaveOutFolder && rules.leaveOutFolder(prefix + entry.name, entry.name))
                continue;
            child = rules.makeFolder(entry.name);
        } else if (!m_dirsOnly && (entry.kind != FolderEntry::Kind::Special || rules.listSpecial)) {
            auto *row = new FileItem(entry.name, entry.kind == FolderEntry::Kind::File ? QStringLiteral("File")
                                                                                       : QStringLiteral("Special"));
            row->setPixmap(FolderTreeIcons::fileNormal());
            child = row;
        }
        if (child)
            children << child;
    }
    QTreeWidget *tree = treeWidget();
    // The earlier state is put back afterwards, so a caller that had already turned painting off
    // keeps it off.
    const bool painting = tree && tree->updatesEnabled();
    if (tree)
        tree->setUpdatesEnabled(false);
    // Added in one call, after any children already there; listing the same item twice would
    // double its rows.
    addChildren(children);
    if (tree)
        tree->setUpdatesEnabled(painting);
    return true;
}

void BaseDirectory::markUnreadable(const QIcon *icon)
{
    m_readable = false;
    setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    if (icon)
        setPixmap(icon);
}

QString BaseDirectory::labelText() const
{
    if (m_folderQueue) {
        // With the hot key text "Ctrl+1" and the name "/photos" the label is "<Ctrl+1>  /photos".
        const QString key = m_folderQueue->hotkey().toString(QKeySequence::NativeText);
        if (!key.isEmpty())
            return u'<' + key + QStringLiteral(">  ") + m_name;
    }
    return m_name;
}

QString BaseDirectory::pathBelowParent() const
{
    // Needs a parent item, so it isn't for top-level items. Parent "/" and name "home" give
    // "/home".
    const QString parent = m_parentDirectory->fullName();
    return parent.endsWith(u'/') ? parent + m_name : parent + u'/' + m_name;
}

DirectoryView *BaseDirectory::view() const
{
    return m_view;
}
