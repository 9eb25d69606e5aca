#include "DirViewCommands.h"

#include "BaseDirectory.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "DirectoryView.h"
#include "FileWatcher.h"
#include "FolderQueue.h"
#include "Globals.h"
#include "PosixFileCalls.h"
#include "Prompter.h"
#include "QueueNotifier.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

// The tree the command was made for, else the browser's folder tree.
DirectoryView *treeOf(const QPointer<DirectoryView> &tree)
{
    if (tree)
        return tree.data();
    const auto &folderView = CommanderNeighbours::installed().folderView;
    return folderView ? dynamic_cast<DirectoryView *>(folderView()) : nullptr;
}

void refresh(const QPointer<DirectoryView> &tree)
{
    if (DirectoryView *view = treeOf(tree))
        view->refresh();
}

void save()
{
    // The list in memory is what the user sees; the file catches up at the next change.
    if (QString failure; !FolderQueue::saveAllQueues(&failure))
        Prompter::current()->showTransientMessage(
                QCoreApplication::translate("DirViewCommands", "The favourite folders could not be saved to %1; they are kept until the next change.")
                        .arg(failure),
                8);
}

} // namespace

DirViewNewFolderCommand::DirViewNewFolderCommand(const QString &path, DirectoryView *tree) : m_path(path), m_tree(tree)
{
}

bool DirViewNewFolderCommand::redo()
{
    const bool made = QDir().mkdir(m_path);
    if (made)
        refresh(m_tree);
    return made;
}

bool DirViewNewFolderCommand::undo()
{
    const bool removed = QDir().rmdir(m_path);
    if (removed)
        refresh(m_tree);
    return removed;
}

DirViewRenameFolderCommand::DirViewRenameFolderCommand(const QString &oldPath, const QString &newPath,
                                                       DirectoryView *tree)
    : m_oldPath(oldPath), m_newPath(newPath), m_tree(tree)
{
}

bool DirViewRenameFolderCommand::redo()
{
    return rename(m_oldPath, m_newPath);
}

bool DirViewRenameFolderCommand::undo()
{
    return rename(m_newPath, m_oldPath);
}

bool DirViewRenameFolderCommand::rename(const QString &from, const QString &to)
{
    // QDir::rename would replace an empty folder of the new name; nothing is ever taken over.
    if (!posixfile::renameNoReplace(from, to)) {
        Commander::the()->showMessage(QCoreApplication::translate("DirViewCommands", "Unable to rename folder."), 2,
                                      true);
        return false;
    }
    // The watches of the files inside follow them: the program's own rename is no outside change.
    FileWatcher::tellMoved(from, to);
    refresh(m_tree);
    return true;
}

DirViewRemoveEmptyFolderCommand::DirViewRemoveEmptyFolderCommand(const QString &path, DirectoryView *tree)
    : m_path(path), m_tree(tree)
{
}

bool DirViewRemoveEmptyFolderCommand::redo()
{
    // rmdir removes only an empty folder: one that filled up since stays.
    if (QFileInfo(m_path).isDir())
        QDir().rmdir(m_path);
    refresh(m_tree);
    return true;
}

bool DirViewRemoveEmptyFolderCommand::undo()
{
    if (!QFileInfo::exists(m_path))
        QDir().mkdir(m_path);
    refresh(m_tree);
    return true;
}

DirViewAddFavoriteCommand::DirViewAddFavoriteCommand(BaseDirectory *item)
{
    if (!item) {
        qDebug("DirViewAddFavoriteCommand invalid BaseDirectory");
        throw 1;
    }
    m_path = item->fullName();
}

bool DirViewAddFavoriteCommand::redo()
{
    auto *favourite = new FolderQueue(m_path, m_path);
    globals->addFolderQueue(favourite);
    save();
    QueueNotifier::staticItemAdded(favourite);
    return true;
}

bool DirViewAddFavoriteCommand::undo()
{
    FolderQueue *found = nullptr;
    for (RegisteredQueue *entry : std::as_const(globals->getFolderList())) {
        auto *favourite = dynamic_cast<FolderQueue *>(entry);
        if (favourite && favourite->name() == m_path) {
            found = favourite;
            break;
        }
    }
    if (found) {
        QueueNotifier::staticItemRemoved(found);
        globals->removeFolderQueue(found);
        save();
        delete found;
    }
    return true;
}

DirViewRemoveFavoriteCommand::DirViewRemoveFavoriteCommand(FolderQueue *favourite) : m_favourite(favourite)
{
    if (!favourite) {
        qDebug("DirViewRemoveFavoriteCommand invalid FolderQueue");
        throw 1;
    }
}

DirViewRemoveFavoriteCommand::~DirViewRemoveFavoriteCommand()
{
    // Back in the list the favourite is the list's; out of it nothing else refers to it.
    if (m_out)
        delete m_favourite;
}

bool DirViewRemoveFavoriteCommand::redo()
{
    QueueNotifier::staticItemRemoved(m_favourite);
    globals->removeFolderQueue(m_favourite);
    m_out = true;
    save();
    return true;
}

bool DirViewRemoveFavoriteCommand::undo()
{
    globals->addFolderQueue(m_favourite);
    m_out = false;
    save();
    QueueNotifier::staticItemAdded(m_favourite);
    return true;
}
