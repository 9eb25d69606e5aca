/*
 * Keeps the item tree, the preset files on disk and the settings store in step. The tree is built
 * on first demand and rebuilt whole after the file work of a command, so item pointers and model
 * indexes do not survive such work, while paths do. Commands pushed from here come back through
 * the do... operations, which take lists of paths, roll back a partial run and then reload.
 * Additions and renames touch the disk directly and change the live tree in place. Menu choices
 * are stored at each change, expanded folders only at a reload and at destruction.
 */
#include "CPresetsController.h"

#include "AssetManager.h"
#include "BulkSettingsChangedCmd.h"
#include "CPresetCommands.h"
#include "CPresetsDataModel.h"
#include "CPresetsItem.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "FileUtils.h"
#include "Globals.h"
#include "IPresetsWidget.h"
#include "OptionList.h"
#include "PresetsHome.h"
#include "PresetsNeighbours.h"
#include "SelectionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsReach.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace {
const QString kGroup = QStringLiteral("Presets");
const QString kExpanded = QStringLiteral("Expanded");
const QString kMenuItems = QStringLiteral("MenuItems");
const QString kPathKey = QStringLiteral("path");

// Default names count on through the run, as the user sees them added.
int s_UntitledNum = 1;
// The first folder takes the bare default name, so the numbers start at 2.
int nUntitledIdx = 2;

QSettings *store()
{
    // Without globals there is no store: readArray then gives an empty list and writeArray does
    // nothing.
    return globals ? globals->appSettings() : nullptr;
}

void writeArray(const QString &array, const QStringList &paths)
{
    QSettings *settings = store();
    if (!settings)
        return;
    settings->beginGroup(kGroup);
    // The size is written even for an empty list. Size 0 hides whatever longer list was stored
    // before, since readArray goes by the size alone.
    settings->beginWriteArray(array, int(paths.size()));
    for (int i = 0; i < paths.size(); ++i) {
        settings->setArrayIndex(i);
        settings->setValue(kPathKey, paths[i]);
    }
    settings->endArray();
    settings->endGroup();
}

QStringList readArray(const QString &array)
{
    QStringList paths;
    QSettings *settings = store();
    if (!settings)
        return paths;
    settings->beginGroup(kGroup);
    const int size = settings->beginReadArray(array);
    for (int i = 0; i < size; ++i) {
        settings->setArrayIndex(i);
        paths.append(settings->value(kPathKey).toString());
    }
    settings->endArray();
    settings->endGroup();
    return paths;
}

// Whether the folder holds an entry of that name, compared without regard to case as the tree
// sorts and as a case-insensitive volume would.
bool folderHolds(const QString &folder, const QString &name)
{
    // Hidden entries count too, although the tree skips them, because they occupy their names on
    // disk all the same.
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Leaves every option that a layer above the main one cannot hold out of the layer.
void keepLayeredOptions(SettingsLayer *layer)
{
    OptionList *options = layer ? layer->options() : nullptr;
    if (!options)
        return;
    const int count = options->maxOptions();
    for (int index = 0; index < count; ++index) {
        int id = 0;
        int group = 0;
        // getIdGroup fills id and group from the index, so it has to come before the two calls
        // that use them.
        if (options->contains(index) && options->getIdGroup(index, id, group) && !options->layered(id, group))
            options->clear(id, group);
    }
}
} // namespace

PresetsNeighbours &PresetsNeighbours::installed()
{
    static PresetsNeighbours neighbours;
    return neighbours;
}

CPresetsController::CPresetsController(IPresetsWidget *view) : m_view(view), m_presetsHome(presetsHome())
{
    if (globals)
        checkAndCreate(m_presetsHome);
    connect(Commander::the(), &Commander::hotnessChanged, this, &CPresetsController::hotnessChanged);
    // Noting the current version now lets hotnessChanged recognise it when it is announced again
    // and leave the view's choice alone.
    if (const AssetPtr<VersionAsset> hot = Commander::the()->hotness(); !hot.isNull())
        m_hotId = hot->id();
}

CPresetsController::~CPresetsController()
{
    // The expanded paths are read off the tree, so they must be stored before it is deleted.
    saveExpandedStates();
    delete m_root;
}

QString CPresetsController::presetsHome()
{
    return ::presetsHome();
}

CPresetsItem *CPresetsController::getPresetsRoot()
{
    if (!m_root)
        loadPresets();
    return m_root;
}

void CPresetsController::loadPresets()
{
    m_menuItems.clear();
    // The root is set before anything is loaded, so a getPresetsRoot call made meanwhile, for
    // instance by a view told of the menu, gets this tree and does not start a second load.
    m_root = new CPresetsItem(QStringLiteral("Presets"), nullptr, nullptr);
    loadPresetsItem(m_root, 0);
    const QSettings *settings = store();
    // No "Presets" group means that nothing was ever stored: the first entry is then expanded and
    // its presets go into the menu. This test has to precede importMenuItems, which writes the
    // group and would make every start look like a later one.
    if (settings && !settings->childGroups().contains(kGroup)) {
        if (CPresetsItem *first = m_root->child(0)) {
            first->setExpanded(true);
            for (int row = 0; row < first->childCount(); ++row)
                first->child(row)->setShowsInMenu(true);
        }
    }
    importMenuItems();
    loadExpandedStates();
}

bool CPresetsController::loadPresetsItem(CPresetsItem *item, int depth)
{
    // The root is read at depth 0 and its folders at depth 1. A folder inside one of those arrives
    // with depth 2, is refused here and so never enters the tree.
    if (depth >= 2)
        return false;
    QDir folder(item->path());
    folder.setNameFilters({QStringLiteral("*.xmp")});
    folder.setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    // With folders first, findItem meets the folder before the preset when the two share a name.
    folder.setSorting(QDir::Name | QDir::IgnoreCase | QDir::DirsFirst);
    const QFileInfoList entries = folder.entryInfoList();
    for (const QFileInfo &entry : entries) {
        if (entry.isHidden() || entry.fileName().startsWith(QLatin1Char('.')))
            continue;
        if (entry.isDir()) {
            auto *child = new CPresetsItem(entry.fileName(), item, nullptr);
            // The child joins its parent only once it has been read, so a refused one can be
            // deleted without leaving a pointer behind.
            if (loadPresetsItem(child, depth + 1)) {
                item->addChild(child);
                child->setFolder(true);
            } else {
                delete child;
            }
        } else {
            // Only the last suffix is dropped: "Soft.v2.xmp" becomes "Soft.v2".
            item->addChild(new CPresetsItem(entry.completeBaseName(), item, nullptr));
        }
    }
    return true;
}

CPresetsItem *CPresetsController::findItem(CPresetsItem *item, const QString &path)
{
    if (!item)
        return nullptr;
    // Each level strips one name: "Presets/Warm/Soft" matches the root, then "Warm/Soft" is tried
    // on every child, then "Soft" on the children of Warm. Keeping empty parts guarantees a first
    // element, even for an empty path.
    QStringList parts = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.first() != item->name())
        return nullptr;
    if (parts.size() == 1)
        return item;
    parts.removeFirst();
    const QString rest = parts.join(QLatin1Char('/'));
    for (int row = 0; row < item->childCount(); ++row) {
        if (CPresetsItem *found = findItem(item->child(row), rest))
            return found;
    }
    return nullptr;
}

CPresetsItem *CPresetsController::findRelative(const QString &relativePath)
{
    return findItem(getPresetsRoot(), relativePath);
}

void CPresetsController::getExpandedPaths(CPresetsItem *item, QStringList &paths)
{
    if (item->isExpanded())
        paths.append(item->relativePath());
    for (int row = 0; row < item->childCount(); ++row)
        getExpandedPaths(item->child(row), paths);
}

void CPresetsController::saveExpandedStates()
{
    // A controller that never loaded its tree knows nothing to store, and storing nothing
    // would erase what the other views keep.
    if (!m_root)
        return;
    QStringList paths;
    getExpandedPaths(m_root, paths);
    writeArray(kExpanded, paths);
}

void CPresetsController::loadExpandedStates()
{
    for (const QString &path : readArray(kExpanded)) {
        if (CPresetsItem *item = findItem(m_root, path))
            item->setExpanded(true);
    }
}

void CPresetsController::addChildrenToMenuItems(CPresetsItem *item)
{
    // The walk is depth first, so the menu follows the order of the tree. Folders are only passed
    // through and are never menu entries themselves.
    for (int row = 0; row < item->childCount(); ++row) {
        CPresetsItem *child = item->child(row);
        if (child->isFolder())
            addChildrenToMenuItems(child);
        else if (child->showsInMenu())
            m_menuItems.append(child);
    }
}

void CPresetsController::updateMenuItems()
{
    if (!m_root)
        return;
    m_menuItems.clear();
    addChildrenToMenuItems(m_root);
    // The list is written from the items just found, so stored paths that no longer match an item
    // drop out of the store here.
    exportMenuItems();
    if (m_view)
        m_view->menuUpdated();
}

void CPresetsController::exportMenuItems()
{
    QStringList paths;
    for (const CPresetsItem *item : std::as_const(m_menuItems))
        paths.append(item->relativePath());
    writeArray(kMenuItems, paths);
}

void CPresetsController::importMenuItems()
{
    for (const QString &path : readArray(kMenuItems)) {
        // The flag is set on the item directly, because setItemShowsInMenu would rebuild and store
        // the menu after each path. One update after the loop does it for all.
        if (CPresetsItem *item = findItem(m_root, path))
            item->setShowsInMenu(true);
    }
    updateMenuItems();
}

void CPresetsController::setItemName(CPresetsItem *item, const QString &name)
{
    if (!item || !item->parent() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return;
    const QString oldName = item->name();
    const QString oldPath = item->filePath();
    // The item is renamed first because its new file path follows from its name; both failure
    // branches below therefore have to put the old name back. A change of case only, such as
    // "warm" to "Warm", passes the existence test, since a case-insensitive volume reports the
    // file itself under the new name.
    item->setName(name);
    const QString newPath = item->filePath();
    // A rename onto another entry would replace it.
    if (QFileInfo::exists(newPath) && oldPath.compare(newPath, Qt::CaseInsensitive) != 0) {
        item->setName(oldName);
        return;
    }
    if (!renameFile(oldPath, newPath))
        item->setName(oldName);
}

void CPresetsController::setItemShowsInMenu(CPresetsItem *item, bool shows)
{
    if (!item)
        return;
    item->setShowsInMenu(shows);
    updateMenuItems();
}

void CPresetsController::postSettingsChange(CPresetsItem *item)
{
    Settings *preset = item ? item->settings() : nullptr;
    if (!preset)
        return;
    const QString text = tr("Apply Preset: ") + item->displayName();
    const auto &selection = CommanderNeighbours::installed().thumbnailSelection;
    SelectionList *list = selection ? selection() : nullptr;
    if (!list)
        return;
    const auto &thumbnailsOnly = PresetsNeighbours::installed().showsThumbnailsOnly;
    // An unset showsThumbnailsOnly counts as false. The active versions are used only in multi
    // view with more than thumbnails showing; otherwise the selected ones are.
    const bool active = globals && globals->multiView() && !(thumbnailsOnly && thumbnailsOnly());
    const QList<DbID> targets = active ? list->activeDbIDs() : list->selectedDbIDs();
    if (targets.isEmpty())
        return;
    // The layers are rearranged on a copy, so the preset keeps its own settings.
    Settings delta(preset);
    // Only a single version has one current layer to aim at. With several targets the preset's
    // layers go into the command as they are.
    if (targets.size() == 1) {
        const SettingsReach reach(targets.first());
        if (!reach)
            return;
        const Settings *current = reach->settings();
        const int currentLayer = current->currentLayer();
        delta.setCurrentLayer(currentLayer);
        if (currentLayer > 0) {
            // The preset's layered options land on the adjustment layer being worked on; what
            // only the main layer holds is left out.
            for (SettingsLayer *layer : delta.layersByPos())
                keepLayeredOptions(layer);
            SettingsLayer *target = current->layerByID(currentLayer);
            const int first = delta.startLayerID();
            // With layer 3 being worked on and a preset that starts at layer 1, layer 1 is taken
            // out and given the ID, position and name of layer 3. Any layer 3 the preset had of
            // its own is deleted before the moved one is added, so that no two layers share an ID.
            if (target && first >= 0 && first != currentLayer) {
                SettingsLayer *moved = delta.takeLayerByID(first);
                moved->setLayerID(target->layerID());
                moved->setLayerPos(target->layerPos());
                moved->setName(target->name());
                delete delta.takeLayerByID(target->layerID());
                delta.addLayer(moved);
            } else if (target && first == currentLayer) {
                SettingsLayer *layer = delta.layerByID(first);
                layer->setName(target->name());
            }
            delta.setCurrentLayer(currentLayer);
        }
    }
    auto command = std::make_unique<BulkSettingsChangedCmd>(targets, &delta, text);
    Commander::the()->push(command.release());
    Commander::the()->showMessage(tr("Applied Preset: ") + item->displayName(), 1, false);
}

void CPresetsController::addCurrentSettings()
{
    addSettings(nullptr, nullptr);
}

CPresetsItem *CPresetsController::addSettings(Settings *settings, const QString *name)
{
    // Ownership is taken before the first early return, so the caller's settings are freed on
    // every path that adds nothing.
    std::unique_ptr<Settings> owned(settings);
    const AssetPtr<VersionAsset> hot = Commander::the()->hotness();
    if (hot.isNull())
        return nullptr;
    const SettingsReach reach(hot->id());
    if (!reach)
        return nullptr;
    // The lock covers the copying of the version's settings and is held until the method returns.
    MMutexLocker locker(reach->assetMutex());
    if (!owned)
        owned = std::make_unique<Settings>(reach->settings());
    CPresetsItem *parent = m_view ? m_view->selectedItem() : nullptr;
    // A new preset becomes a sibling of the selected item, even when that item is a folder. With
    // nothing selected, or with the root selected, it goes to the top level.
    if (parent)
        parent = parent->parent();
    if (!parent)
        parent = getPresetsRoot();
    QString base = name ? *name : tr("Untitled ") + QString::number(s_UntitledNum++);
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (base.isEmpty())
        return nullptr;
    // A name already taken in the folder gets a number, so that no preset file is replaced.
    QString chosen = base;
    // Both "Warm.xmp" and a folder "Warm" block the name "Warm", because a preset's relative path
    // has no suffix and the two would be indistinguishable to findItem. The next try is "Warm 2".
    for (int number = 2; folderHolds(parent->path(), chosen + QStringLiteral(".xmp")) || folderHolds(parent->path(), chosen); ++number)
        chosen = base + QLatin1Char(' ') + QString::number(number);
    // The item knows its parent, and thus its path, but is not yet in the parent's list, so a
    // failed save can simply drop it.
    auto item = std::make_unique<CPresetsItem>(chosen, parent, owned.release());
    if (!item->saveSettings())
        return nullptr;
    CPresetsItem *added = item.release();
    insertItem(parent, added);
    return added;
}

void CPresetsController::insertItem(CPresetsItem *parent, CPresetsItem *item)
{
    CPresetsDataModel *model = m_view ? m_view->dataModel() : nullptr;
    // New items go to the end of the list; they take their place in the name order at the next
    // reload.
    const int row = parent->childCount();
    // Qt requires the announcement before the row exists and the closing call after it has been
    // added.
    if (model)
        model->beginInsert(parent, row, row);
    parent->addChild(item);
    if (model)
        model->endInsert();
    if (m_view)
        m_view->dataItemChanged(parent, parent);
}

bool CPresetsController::inManageMode() const
{
    return m_view && m_view->inManageMode();
}

void CPresetsController::hotnessChanged(const AssetPtr<VersionAsset> &version)
{
    // A null version gives an invalid ID, which never counts as unchanged, so the view's choice is
    // dropped each time there is no hot version.
    const DbID id = version.isNull() ? DbID() : version->id();
    if (id.isValid() && id == m_hotId)
        return;
    m_hotId = id;
    if (m_view)
        m_view->deselect();
}

void CPresetsController::reloadPresets()
{
    CPresetsDataModel *model = m_view ? m_view->dataModel() : nullptr;
    // The reset has to begin before the tree is deleted, because the model's indexes point
    // straight at its items.
    if (model)
        model->beginReset();
    // loadPresets reads the expanded folders back from the store, so the current ones must be
    // written while the old tree still exists.
    saveExpandedStates();
    delete m_root;
    m_root = nullptr;
    m_menuItems.clear();
    loadPresets();
    if (model)
        model->endReset();
    if (m_view) {
        m_view->dataItemChanged(nullptr, nullptr);
        m_view->expandPresets();
    }
}

void CPresetsController::remove(const QList<QModelIndex> &indexes)
{
    if (indexes.isEmpty())
        return;
    QList<CPresetsItem *> items;
    for (const QModelIndex &index : indexes) {
        auto *item = static_cast<CPresetsItem *>(index.internalPointer());
        if (!item || item == m_root)
            break;
        items.append(item);
    }
    pushRemovePresets(items);
}

void CPresetsController::pushRemovePresets(const QList<CPresetsItem *> &items)
{
    if (items.isEmpty())
        return;
    Commander::the()->push(new CPresetRemoveCmd(this, items));
}

void CPresetsController::addFolder(const QList<QModelIndex> &)
{
    // The chosen indexes play no part: new folders go to the top level, the only one at which the
    // loader accepts folders.
    pushAddFolder(getPresetsRoot());
}

CPresetsItem *CPresetsController::pushAddFolder(CPresetsItem *parent)
{
    if (!parent)
        return nullptr;
    const QString base = tr("Untitled Folder");
    QString name = base;
    // The counter is not reset between calls. After "Untitled Folder 2" the next clash tries 3,
    // even if 2 has become free.
    while (folderHolds(parent->path(), name))
        name = base + QLatin1Char(' ') + QString::number(nUntitledIdx++);
    auto *item = new CPresetsItem(name, parent, nullptr);
    if (!item->createFolder())
        qDebug().noquote() << QStringLiteral("Could not create the preset folder ") + item->path();
    insertItem(parent, item);
    return item;
}

bool CPresetsController::movePresets(CPresetsItem *target, const QList<QUrl> &urls, int row)
{
    auto command = std::make_unique<CPresetsMoveCmd>(this, target, urls, row);
    // A refused move is destroyed here and never reaches the undo stack.
    if (!command->isValid())
        return false;
    return Commander::the()->push(command.release());
}

bool CPresetsController::renameFile(const QString &from, const QString &to)
{
    // QFile::rename does not overwrite: it answers false when the new name already exists, and the
    // callers' rollbacks rely on that.
    return QFile::rename(from, to);
}

bool CPresetsController::doFileMove(const QStringList &from, const QStringList &to)
{
    bool all = from.size() == to.size();
    qsizetype done = 0;
    for (; all && done < to.size(); ++done) {
        if (!renameFile(from[done], to[done]))
            all = false;
    }
    // The loop still counts the failed file, so the last one moved is at done - 2. If the second
    // of three fails, done is 2 and only file 0 is moved back; if the first fails, or the lists
    // differ in length, nothing is.
    if (!all) {
        // The step is undone whole, or the stack would drop a command whose files had moved.
        for (qsizetype i = done - 2; i >= 0; --i) {
            if (!renameFile(to[i], from[i]))
                qDebug().noquote() << QStringLiteral("Could not move the preset back: ") + to[i];
        }
    }
    reloadPresets();
    return all;
}

bool CPresetsController::doMoveToTrash(const QStringList &files, QStringList &trashPaths)
{
    const bool all = marlet::moveToTrash(files, trashPaths);
    if (!all) {
        // An empty trash path marks a file that never left its place, so only the others are
        // brought back.
        QStringList moved;
        QStringList movedTrash;
        for (qsizetype i = 0; i < files.size() && i < trashPaths.size(); ++i) {
            if (!trashPaths[i].isEmpty()) {
                moved.append(files[i]);
                movedTrash.append(trashPaths[i]);
            }
        }
        if (!marlet::removeFromTrash(moved, movedTrash))
            qDebug().noquote() << QStringLiteral("Could not bring the removed presets back from the trash");
        trashPaths.clear();
    }
    reloadPresets();
    return all;
}

bool CPresetsController::doRestoreFromTrash(const QStringList &files, QStringList &trashPaths)
{
    bool all = files.size() == trashPaths.size();
    qsizetype done = 0;
    // Files are restored one at a time, so that a failure tells exactly how many are already back.
    for (; all && done < files.size(); ++done) {
        if (!marlet::removeFromTrash({files[done]}, {trashPaths[done]}))
            all = false;
    }
    // The failed file is included in done. If the third of three fails, done is 3 and the first
    // two return to the trash. Their entries in trashPaths are replaced and the third keeps its
    // own, so the list again fits the trash for another undo.
    if (!all && done > 1) {
        // Those already back go to the trash again, under the names the trash gives them now.
        const QStringList restored = files.mid(0, done - 1);
        QStringList again;
        if (marlet::moveToTrash(restored, again)) {
            for (qsizetype i = 0; i < again.size(); ++i)
                trashPaths[i] = again[i];
        } else {
            qDebug().noquote() << QStringLiteral("Could not return the restored presets to the trash");
        }
    }
    reloadPresets();
    return all;
}
