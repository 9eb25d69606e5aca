#pragma once

#include <QString>
#include <QTreeWidgetItem>

#include <functional>

class DirectoryView;
class FavouriteFolder;
class QIcon;

// A folder item of the folder tree: a top-level item (a folder named by its whole path, a volume,
// a favourite) or a child of the folder item it was made under. The derived items say how the
// path and the text are made and how a folder is listed at its first opening; this class keeps
// what they share. Icons are not owned: they are the tree's shared icons, its star or its cache.
// GUI thread only.
class BaseDirectory : public QTreeWidgetItem
{
public:
    static constexpr int kItemType = QTreeWidgetItem::UserType + 1;

    // A top-level item of the tree (inserted by the caller); folders-only mode from the tree.
    explicit BaseDirectory(DirectoryView *view);
    // A child of the folder item (inserted by the caller); the closed folder icon, or the locked
    // one when the child's folder turns out unreadable (see initReadable).
    explicit BaseDirectory(BaseDirectory *parent);

    // The text of a column: the name (with the favourite's hot key) in column 0, the kind of item
    // in the others.
    virtual QString text(int column) const;
    // Opens or closes the item; the derived items list the folder at its first opening.
    virtual void setOpen(bool open);
    // The folder's path.
    virtual QString fullName() const;

    QVariant data(int column, int role) const override;

    void setPixmap(const QIcon *icon);
    const QIcon *pixmap() const { return m_icon; }
    const QString &name() const { return m_name; }
    void setName(const QString &name);
    bool isReadable() const { return m_readable; }
    BaseDirectory *parentDirectory() const { return m_parentDirectory; }
    bool showsDirsOnly() const { return m_dirsOnly; }
    bool isFavorite() const { return m_favorite; }
    FavouriteFolder *queue() const { return m_folderQueue; }
    // Makes the item the favourite's: star, full path as its name, never opened.
    void makeFavourite(FavouriteFolder *favourite, const QIcon *star, const QString &name);

protected:
    // The rules by which a folder's entries become items.
    struct ListingRules
    {
        // Whether fifos, sockets and devices are listed (when folders-only mode is off).
        bool listSpecial = true;
        // Whether names are ordered ignoring case.
        bool ignoreCase = false;
        // Whether a folder entry (or a link to a folder) is left out.
        std::function<bool(const QString &path, const QString &name)> leaveOutFolder;
        // A child folder item of the name, not yet inserted.
        std::function<BaseDirectory *(const QString &name)> makeFolder;
    };

    // Sets readable from the folder of fullName(); a child that is not readable gets the locked icon.
    void initReadable();
    // Lists the folder into child items, with the tree's painting off: hidden entries never show; a
    // link is a "Symbolic Link" row unless folders-only mode is on, where a link to a folder is a
    // folder; other entries are "File" or "Special" rows unless folders-only mode is on. False when
    // the folder cannot be listed.
    bool listChildren(const ListingRules &rules);
    // Marks the folder unreadable once an opening found it so: no expand mark, no children.
    void markUnreadable(const QIcon *icon);
    // Column 0: the name, after "<hot key>  " when the favourite has a hot key.
    QString labelText() const;
    // The path of a child: the parent's path, a "/" unless that ends in one, and the name.
    QString pathBelowParent() const;
    DirectoryView *view() const;

    QString m_name;
    BaseDirectory *m_parentDirectory = nullptr;
    bool m_readable = false;

private:
    void holdColumn();

    DirectoryView *m_view = nullptr;
    bool m_dirsOnly = true;
    bool m_favorite = false;
    FavouriteFolder *m_folderQueue = nullptr;
    const QIcon *m_icon = nullptr;
};
