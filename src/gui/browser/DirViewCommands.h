#pragma once

#include "MCommand.h"

#include <QPointer>
#include <QString>

class BaseDirectory;
class DirectoryView;
class FolderQueue;

// The undoable commands of the folder tree: make, rename and remove a folder on disk, and make a
// folder a favourite or take a favourite away. None of them touches a catalogue. The folder menu
// makes them with full paths and its tree, sets their texts and pushes them; the push runs redo.
// After a change of the disk the tree is refreshed; a favourite added or removed is announced
// through QueueNotifier (every folder tree follows it) and the favourites file is rewritten whole.
// A folder command made without a tree refreshes the browser's. GUI thread only.

// Makes the folder; its parent must exist. Undo removes it again while it is empty.
class DirViewNewFolderCommand : public MCommand
{
public:
    DirViewNewFolderCommand(const QString &path, DirectoryView *tree = nullptr);
    bool redo() override;
    bool undo() override;

private:
    QString m_path;
    QPointer<DirectoryView> m_tree;
};

// Renames the folder, and back; neither way replaces anything of the other name. A refused rename
// shows "Unable to rename folder." for 2 seconds and fails.
class DirViewRenameFolderCommand : public MCommand
{
public:
    DirViewRenameFolderCommand(const QString &oldPath, const QString &newPath, DirectoryView *tree = nullptr);
    bool redo() override;
    bool undo() override;

private:
    bool rename(const QString &from, const QString &to);

    QString m_oldPath;
    QString m_newPath;
    QPointer<DirectoryView> m_tree;
};

// Removes the folder when it is empty; one that is not stays, and the command still succeeds.
// Undo makes it again when it is missing.
class DirViewRemoveEmptyFolderCommand : public MCommand
{
public:
    DirViewRemoveEmptyFolderCommand(const QString &path, DirectoryView *tree = nullptr);
    bool redo() override;
    bool undo() override;

private:
    QString m_path;
    QPointer<DirectoryView> m_tree;
};

// Makes the item's folder a favourite, named by its full path. Each redo makes a new favourite;
// undo takes away the first favourite of that name. A null item throws 1.
class DirViewAddFavoriteCommand : public MCommand
{
public:
    explicit DirViewAddFavoriteCommand(BaseDirectory *item);
    bool redo() override;
    bool undo() override;

private:
    QString m_path;
};

// Takes the favourite out of the favourites; undo puts it back at the end. While it is out the
// command owns it; back in the list it is the list's, and the command leaves it there when it
// ends. A null favourite throws 1.
class DirViewRemoveFavoriteCommand : public MCommand
{
public:
    explicit DirViewRemoveFavoriteCommand(FolderQueue *favourite);
    ~DirViewRemoveFavoriteCommand() override;
    bool redo() override;
    bool undo() override;

private:
    FolderQueue *m_favourite;
    bool m_out = false;
};
