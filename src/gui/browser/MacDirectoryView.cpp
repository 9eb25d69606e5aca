/*
 * Builds the top level of the folder tree and finds the item for a path. Setup inserts at the top
 * each time, so it works from the bottom row upwards. A lookup picks the root item that best
 * covers the path, opens it and walks down the remaining components. Icons are cached by name and
 * shared between items.
 */
#include "MacDirectoryView.h"

#include "FolderPlatform.h"
#include "FolderTreeIcons.h"
#include "Globals.h"
#include "MacDirectory.h"

#include <QIcon>
#include <QSettings>

#include <algorithm>

MacDirectoryView::MacDirectoryView(QWidget *parent, const char *name, bool showDirsOnly)
    : DirectoryView(parent, name, showDirsOnly)
{
    // Without a globals object, or without the stored preference, the tree keeps its insertion
    // order.
    const bool sorted = globals && globals->appSettings()->value(QStringLiteral("/Preferences/browsersort"), false).toBool();
    setSortingEnabled(sorted);
    if (sorted)
        sortItems(0, Qt::AscendingOrder);
}

MacDirectoryView::~MacDirectoryView()
{
    // Items point at cached icons; they go first.
    clear();
    qDeleteAll(m_iconCache);
}

void MacDirectoryView::setup()
{
    clearTree();
    const FolderPlatform &platform = FolderPlatform::current();
    // Goes in first, so that later insertions at row 0 push it to the bottom.
    insertTopLevelItem(0, new MacDirectory(this, platform.homeFolder()));
    struct Volume
    {
        QString name;
        QString path;
    };
    QList<Volume> volumes;
    for (const QString &path : platform.volumes())
        volumes.append(Volume{platform.displayName(path), path});
    // Each item goes in first, so the descending walk leaves the volumes in ascending order.
    std::sort(volumes.begin(), volumes.end(), [](const Volume &a, const Volume &b) {
        // Descending, with the path deciding between equal names. Volumes A, B and C are inserted
        // as C, B, A, which reads A, B, C above the home folder.
        return a.name != b.name ? a.name > b.name : a.path > b.path;
    });
    for (const Volume &volume : std::as_const(volumes)) {
        if (volume.name.startsWith(u'.') || platform.flags(volume.path).invisible
            || !platform.isReadableFolder(volume.path))
            continue;
        insertTopLevelItem(0, new MacDirectory(this, volume.path));
    }
    // Comes last, after the volumes and the home folder are in place.
    FillInFavorites(nullptr);
}

BaseDirectory *MacDirectoryView::getItem(const QString &path)
{
    const QString wanted = pathOrLastDir(path);
    if (wanted.isEmpty())
        return nullptr;
    if (wanted == QLatin1String("[CAPTURE]"))
        return captureItem();
    // Empty parts are dropped, so "/a//b/" matches like "/a/b", and "/" has no parts at all.
    const QStringList parts = wanted.split(u'/', Qt::SkipEmptyParts);
    // The deepest home or volume item whose path is a whole-component prefix of the path; among
    // equals the lowest. A favourite is never the root: choosing it shows its folder through the
    // root that covers it.
    MacDirectory *root = nullptr;
    // Below zero, so that a root of "/", with depth 0, can still be chosen.
    qsizetype rootDepth = -1;
    for (int i = topLevelItemCount() - 1; i >= 0; --i) {
        auto *item = dynamic_cast<MacDirectory *>(topLevelItem(i));
        if (!item || item->isFavorite() || item->rootPath().isEmpty())
            continue;
        const QStringList rootParts = item->rootPath().split(u'/', Qt::SkipEmptyParts);
        // The size check must come before the comparison, which reads as many parts as the root
        // has. Comparing whole components keeps "/Volumes/Card" from covering "/Volumes/Card2".
        // The strict test keeps the lower item on a tie, as the walk runs upwards.
        if (rootParts.size() > rootDepth && rootParts.size() <= parts.size()
            && std::equal(rootParts.cbegin(), rootParts.cend(), parts.cbegin())) {
            root = item;
            rootDepth = rootParts.size();
        }
    }
    if (!root)
        return nullptr;
    // Opening lists the children, which the walk needs.
    root->setOpen(true);
    // For the root "/home/me", the path "/home/me/pics/new" leaves "pics" and "new".
    return walkDown(root, parts.mid(rootDepth));
}

const QIcon *MacDirectoryView::iconFor(const QString &iconName)
{
    // A reference into the cache: a new name starts as null and is filled through it below.
    QIcon *&icon = m_iconCache[iconName];
    if (!icon) {
        QIcon themed = QIcon::fromTheme(iconName);
        if (themed.isNull() && iconName != QLatin1String("folder"))
            themed = QIcon::fromTheme(QStringLiteral("folder"));
        // The built-in icon is copied, because the destructor deletes everything in the cache and
        // the original is shared.
        icon = new QIcon(themed.isNull() ? *FolderTreeIcons::folderClosed() : themed);
    }
    return icon;
}

BaseDirectory *MacDirectoryView::makeTopLevel(const QString &path)
{
    // Returned without being inserted; placing it is left to the caller.
    return new MacDirectory(this, path);
}
