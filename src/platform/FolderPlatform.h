#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One entry of a listed folder, classified without following anything but a link's target.
struct FolderEntry
{
    enum class Kind {
        Folder,
        LinkToFolder, // a symbolic link whose target is a folder
        Link,         // any other symbolic link, dangling ones included
        File,         // a regular file
        Special,      // fifos, sockets, devices
    };

    QString name;
    Kind kind = Kind::File;
};

// What the folder tree asks of the system about folders: the user's home folder, the mounted
// volumes a photographer browses, the name, flags and icon the desktop gives a folder, and the
// listing of a folder. The tree's rules (what is left out, in which order items come) stay with
// the tree; this interface only answers facts, so tests swap in a fake mount table or listing.
//
// One object is current for the process (the system's by default); it is used on the GUI thread
// only.
class FolderPlatform
{
public:
    // What the desktop marks on a folder: invisible folders and bundles are left out of listings.
    struct Flags
    {
        bool invisible = false;
        bool bundle = false;
    };

    virtual ~FolderPlatform();

    virtual QString homeFolder() const = 0;
    // The mount points of the volumes the user browses, the start-up disk ("/") included; in no
    // particular order.
    virtual QStringList volumes() const = 0;
    // Whether something exists at the path (a link counts, even one whose target is gone).
    virtual bool exists(const QString &path) const = 0;
    // Whether the path is a folder whose entries this user may list and enter.
    virtual bool isReadableFolder(const QString &path) const = 0;
    // The name a folder is shown under.
    virtual QString displayName(const QString &path) const = 0;
    virtual Flags flags(const QString &path) const = 0;
    // The freedesktop icon name of a folder ("folder", "user-home", "drive-removable-media").
    virtual QString iconName(const QString &path) const = 0;
    // Every entry of the folder but "." and "..", in no particular order; nothing when the folder
    // cannot be listed.
    virtual std::optional<QList<FolderEntry>> list(const QString &path) const = 0;

    // The current platform; the system's unless a test installed another.
    static FolderPlatform &current();
    // Installs the platform (not owned) as the current one; null puts the system's back.
    static void setCurrent(FolderPlatform *platform);
};
