/*
 * Gives the folder tree an item that reads its subfolders from disk when it is opened with no
 * children yet, then leaves the actual expanding or closing to the view's applyOpen.
 */
#include "Directory.h"

#include "DirectoryView.h"
#include "FavouriteFolder.h"
#include "FolderPlatform.h"

#include <QDebug>

Directory::Directory(DirectoryView *view, const QString &path) : BaseDirectory(view)
{
    m_name = path;
    initReadable();
}

Directory::Directory(BaseDirectory *parent, const QString &name) : BaseDirectory(parent)
{
    m_name = name;
    initReadable();
}

QString Directory::text(int column) const
{
    if (column == 0)
        return labelText();
    return m_readable ? QStringLiteral("Directory") : QStringLiteral("Unreadable Directory");
}

void Directory::setOpen(bool open)
{
    if (isFavorite())
        return;
    BaseDirectory::setOpen(open);
    // A folder without subfolders still has no children after the listing, so it is read again at
    // its next opening; one with children is not. An unreadable folder is marked and kept closed.
    if (open && childCount() == 0) {
        if (!FolderPlatform::current().isReadableFolder(fullName())) {
            markUnreadable(nullptr);
            view()->applyOpen(this, false);
            return;
        }
        ListingRules rules;
        rules.listSpecial = false;
        rules.ignoreCase = true;
        rules.makeFolder = [this](const QString &name) { return new Directory(this, name); };
        listChildren(rules);
        qDebug("File: s: %d", int(childCount()));
    }
    view()->applyOpen(this, open);
}

QString Directory::fullName() const
{
    if (isFavorite() && queue())
        return queue()->name();
    return m_parentDirectory ? pathBelowParent() : m_name;
}
