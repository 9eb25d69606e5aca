#include "FolderChain.h"

#include "AssetManager.h"
#include "AssetPtr.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "DbManager.h"
#include "FileOpener.h"
#include "FileUtils.h"
#include "MString.h"
#include "PathTable.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <optional>

namespace {

const QString kRootNode = QStringLiteral("/");

// The stored prefixes of the path's levels, from the top down; none for a path that must not be
// made. A leading "/" (or "//") is the root node's level; empty components name the level
// before them, so they add none.
std::optional<QStringList> levelsOf(const QString &path)
{
    QStringList levels;
    QString prefix;
    if (path.startsWith(QLatin1Char('/'))) {
        prefix = kRootNode;
        levels << prefix;
    }
    for (const QString &component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String(".") || component == QLatin1String(".."))
            return std::nullopt;
        if (!prefix.isEmpty() && prefix != kRootNode)
            prefix += QLatin1Char('/');
        prefix += component;
        levels << prefix;
    }
    if (levels.isEmpty())
        return std::nullopt;
    return levels;
}

// The Paths row of a level, added when missing. The root node has no path of its own for the
// table's walk, so it is found or added by name under no parent.
bool levelRow(PathTable &paths, DbIndex db, const QString &prefix, PathTableItem &row)
{
    if (prefix == kRootNode) {
        PathTableItem root;
        root.setParentID(DbID(db, 0));
        root.setNodeName(kRootNode);
        if (!paths.getChildOrAdd(root, db))
            return false;
        row = root;
        return true;
    }
    const MString stored(prefix);
    return paths.doesPathExist(row, db, stored) || paths.addItems(row, db, stored);
}

// Whether the level above still has its row: a row removed under the walk, or a broken chain of
// parents, is bad catalogue data the walk must not build on.
bool rowStillThere(PathTable &paths, const PathTableItem &row)
{
    PathTableItem check;
    check.setID(row.getID());
    return paths.getItem(check);
}

// The folder container of a level, made under the parent (which may be empty) when the catalog
// has none yet. Its use is held in user. Empty when it cannot be had.
AssetPtr<ContainerAsset> levelContainer(const DbID &pathID, const AssetPtr<ContainerAsset> &parent, bool reference,
                                        AutoUser &user)
{
    AssetPtr<ContainerAsset> container(AssetManager::instance().ioAssetManager()->getAsset(MString(), "container", pathID));
    if (container.isNull())
        return container;
    if (container->waitBlock(user) != 0) {
        // The catalog has no container for the folder yet: the next run makes it.
        container->setParent(parent);
        container->setCreate();
        container->setReference(reference);
        if (container->waitBlock(user) != 0)
            return AssetPtr<ContainerAsset>();
    }
    return container;
}

} // namespace

bool DBmkdirRecursive(const MString &path, DbIndex db, bool reference)
{
    const std::optional<QStringList> levels = levelsOf(path.qstring());
    if (!levels) {
        qDebug().noquote() << "A folder chain is not made for the path" << path.qstring();
        return false;
    }
    PathTable &paths = *CatalogTables::instance().pathTable();
    // Uses of every container of the chain until the end, so none is purged while the levels
    // below it are made.
    AutoUser user;
    AssetPtr<ContainerAsset> parent;
    std::optional<PathTableItem> above;
    for (const QString &prefix : *levels) {
        if (above && !rowStillThere(paths, *above)) {
            qDebug().noquote() << "The folder chain of" << path.qstring() << "is missing the Paths row of the level above"
                               << prefix;
            return false;
        }
        PathTableItem row;
        if (!levelRow(paths, db, prefix, row)) {
            qDebug().noquote() << "The folder chain could not make the Paths rows of" << prefix;
            return false;
        }
        const AssetPtr<ContainerAsset> container = levelContainer(row.getID(), parent, reference, user);
        if (container.isNull()) {
            qDebug().noquote() << "The folder chain could not make the container of" << prefix;
            return false;
        }
        parent = container;
        above = row;

        const QString folder = DbManager::instance()->expandFilesystemPath(db, MString(prefix)).qstring();
        if (!QDir::isAbsolutePath(folder)) {
            qDebug().noquote() << "The folder chain's level" << prefix << "is no absolute folder:" << folder;
            return false;
        }
        if (!QFileInfo(folder).isDir() && !mkdirRecursive(MString(folder))) {
            qDebug().noquote() << "The folder chain could not make the folder" << folder;
            return false;
        }
    }
    return true;
}

void fillFolderChainHook(FileOpenerHooks &hooks)
{
    hooks.makeFolderChain = [](DbIndex db, const MString &path) { DBmkdirRecursive(path, db, false); };
}
