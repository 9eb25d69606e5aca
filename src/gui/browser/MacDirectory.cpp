/*
 * Represents a folder in the tree and fills in its children only when it is opened. Construction
 * settles the name, then readability, then the icon. Opening lists the subfolders as further items
 * of this type, whose paths are built through their parents up to a root path.
 */
#include "MacDirectory.h"

#include "FavouriteFolder.h"
#include "FolderPlatform.h"
#include "FolderTreeIcons.h"
#include "MacDirectoryView.h"

#include <QFileInfo>

MacDirectory::MacDirectory(MacDirectoryView *view, const QString &path) : BaseDirectory(view), m_rootPath(path)
{
    // A placeholder, not a folder on disk, so it skips the readability check and the platform's
    // name and icon.
    if (path == QLatin1String("[CAPTURE]")) {
        m_name = path;
        setPixmap(view->capturePixmap());
        return;
    }
    const FolderPlatform &platform = FolderPlatform::current();
    // A path that does not exist falls back to its last component: "/Volumes/Card" shows as
    // "Card".
    m_name = platform.exists(path) ? platform.displayName(path) : QFileInfo(path).fileName();
    initReadable();
    // Must follow initReadable, because it tests m_readable.
    takePlatformIcon();
}

MacDirectory::MacDirectory(BaseDirectory *parent, const QString &name) : BaseDirectory(parent)
{
    m_name = name;
    initReadable();
    takePlatformIcon();
}

QString MacDirectory::text(int column) const
{
    if (column == 0)
        return labelText();
    return m_readable ? QStringLiteral("MacDirectory") : QStringLiteral("Unreadable MacDirectory");
}

void MacDirectory::setOpen(bool open)
{
    if (isFavorite())
        return;
    // Children already present are not listed again; a folder that turned out empty is listed at
    // each opening.
    if (open && childCount() == 0) {
        const FolderPlatform &platform = FolderPlatform::current();
        ListingRules rules;
        rules.leaveOutFolder = [&platform](const QString &path, const QString &name) {
            // The name test comes before the disk lookup: "Tool.app" with a "Contents" inside is
            // left out, while "photos" with one is kept.
            const FolderPlatform::Flags flags = platform.flags(path);
            return flags.invisible || flags.bundle
                   || (name.contains(u'.') && platform.exists(path + QStringLiteral("/Contents")));
        };
        rules.makeFolder = [this](const QString &name) { return new MacDirectory(this, name); };
        // A folder that went away or lost its permissions since the item was made is found out
        // here, as one that could never be read.
        if (!platform.isReadableFolder(fullName()) || !listChildren(rules)) {
            markUnreadable(FolderTreeIcons::folderLocked());
            view()->applyOpen(this, false);
            return;
        }
    }
    view()->applyOpen(this, open);
}

QString MacDirectory::fullName() const
{
    // A favourite's name is its stored folder path, so it serves as the full name here.
    if (isFavorite() && queue())
        return queue()->name();
    return m_parentDirectory ? pathBelowParent() : m_rootPath;
}

void MacDirectory::takePlatformIcon()
{
    // A readable folder exists; one that is not keeps the locked icon, which says why it won't open.
    if (!m_readable)
        return;
    // The cast relies on the item living in a MacDirectoryView, which owns the icon returned.
    setPixmap(static_cast<MacDirectoryView *>(view())->iconFor(FolderPlatform::current().iconName(fullName())));
}
