/*
 * Answers questions about folders from the live system: stat calls for single paths, readdir for
 * listings, the mount table for volumes. The constructor fills one map of icon names, and
 * volumes() refills a second at each call. iconName() reads both, so a volume gets its drive icon
 * only once volumes() has run. Paths are encoded with QFile::encodeName for the system calls, and
 * names coming back are decoded with QFile::decodeName.
 */
#include "LinuxFolderPlatform.h"

#include "MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct UserFolderIcon
{
    QStandardPaths::StandardLocation location;
    const char *icon;
};

// When two rows resolve to the same path, the later row's icon replaces the earlier one in
// m_folderIcons.
constexpr UserFolderIcon kUserFolderIcons[] = {
    {QStandardPaths::DesktopLocation, "user-desktop"},
    {QStandardPaths::DocumentsLocation, "folder-documents"},
    {QStandardPaths::DownloadLocation, "folder-download"},
    {QStandardPaths::MusicLocation, "folder-music"},
    {QStandardPaths::PicturesLocation, "folder-pictures"},
    {QStandardPaths::MoviesLocation, "folder-videos"},
    {QStandardPaths::PublicShareLocation, "folder-publicshare"},
    {QStandardPaths::TemplatesLocation, "folder-templates"},
};

bool isAtOrBelow(const QString &path, const QString &folder)
{
    // The added slash keeps siblings out: "/media/ann2" starts with "/media/ann" but is not below
    // it.
    return path == folder || path.startsWith(folder + u'/');
}

// The kind of a directory entry: the type readdir gave, else a stat of the entry itself; a link's
// target decides between a link to a folder and any other link.
FolderEntry::Kind kindOf(int folder, const char *name, unsigned char type)
{
    struct stat info;
    if (type == DT_UNKNOWN) {
        // An entry that is gone by the time of the stat ends as Special.
        if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return FolderEntry::Kind::Special;
        // DT_FIFO stands for every remaining type here; the switch below sends it to its default.
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : S_ISREG(info.st_mode) ? DT_REG : DT_FIFO;
    }
    switch (type) {
    case DT_DIR:
        return FolderEntry::Kind::Folder;
    case DT_REG:
        return FolderEntry::Kind::File;
    case DT_LNK:
        // Flag 0 follows the link. For a dangling link the stat fails, which makes it a plain
        // Link.
        return ::fstatat(folder, name, &info, 0) == 0 && S_ISDIR(info.st_mode) ? FolderEntry::Kind::LinkToFolder
                                                                               : FolderEntry::Kind::Link;
    default:
        return FolderEntry::Kind::Special;
    }
}

} // namespace

LinuxFolderPlatform::LinuxFolderPlatform() : m_home(QFileInfo(QDir::homePath()).filePath())
{
    // Unset XDG folders fall back to the home folder itself, which keeps its own icon.
    for (const UserFolderIcon &folder : kUserFolderIcons) {
        const QString path = QStandardPaths::writableLocation(folder.location);
        if (!path.isEmpty() && path != m_home)
            m_folderIcons.insert(path, QString::fromLatin1(folder.icon));
    }
    m_folderIcons.insert(m_home, QStringLiteral("user-home"));
}

QString LinuxFolderPlatform::homeFolder() const
{
    return m_home;
}

QStringList LinuxFolderPlatform::volumes() const
{
    const QString user = userName();
    QStringList found{QStringLiteral("/")};
    found << MountTable::userVolumes(mountPoints(), user);
    found.removeDuplicates();
    // Emptied first, so that a volume unmounted since the last call loses its drive icon.
    m_volumeIcons.clear();
    for (const QString &volume : std::as_const(found)) {
        const bool removable = isAtOrBelow(volume, QStringLiteral("/media/") + user)
                               || isAtOrBelow(volume, QStringLiteral("/run/media/") + user);
        m_volumeIcons.insert(volume, removable ? QStringLiteral("drive-removable-media") : QStringLiteral("drive-harddisk"));
    }
    return found;
}

bool LinuxFolderPlatform::exists(const QString &path) const
{
    struct stat info;
    // lstat does not follow a link, so a dangling link still exists.
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool LinuxFolderPlatform::isReadableFolder(const QString &path) const
{
    // A name that does not survive the trip through UTF-8 names no file, and so no readable folder.
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    // stat follows links, so a link to a folder passes. Listing the names needs R_OK; reaching the
    // entries inside needs X_OK.
    return !path.isEmpty() && ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && ::access(name.constData(), R_OK | X_OK) == 0;
}

QString LinuxFolderPlatform::displayName(const QString &path) const
{
    const QString name = QFileInfo(path).fileName();
    // The file name is empty for "/" and for a path that ends in a slash; both come back whole.
    return name.isEmpty() ? path : name;
}

FolderPlatform::Flags LinuxFolderPlatform::flags(const QString &path) const
{
    Flags flags;
    flags.invisible = QFileInfo(path).fileName().startsWith(u'.');
    return flags;
}

QString LinuxFolderPlatform::iconName(const QString &path) const
{
    // Home and XDG folders go first: a music folder that is itself a mount below /mnt keeps
    // "folder-music". Paths must match the stored text exactly.
    if (const auto special = m_folderIcons.constFind(path); special != m_folderIcons.cend())
        return *special;
    return m_volumeIcons.value(path, QStringLiteral("folder"));
}

std::optional<QList<FolderEntry>> LinuxFolderPlatform::list(const QString &path) const
{
    DIR *folder = ::opendir(QFile::encodeName(path).constData());
    // No value means the folder could not be opened; an empty folder gives an empty list.
    if (!folder)
        return std::nullopt;
    QList<FolderEntry> entries;
    // The descriptor belongs to the open folder and ends with closedir, so it must not be closed
    // on its own. kindOf() looks up the bare entry names relative to it.
    const int descriptor = ::dirfd(folder);
    while (const dirent *entry = ::readdir(folder)) {
        const char *name = entry->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        entries.append(FolderEntry{QFile::decodeName(name), kindOf(descriptor, name, entry->d_type)});
    }
    ::closedir(folder);
    return entries;
}

QStringList LinuxFolderPlatform::mountPoints() const
{
    return MountTable::currentMountPoints();
}

QString LinuxFolderPlatform::userName() const
{
    // getpwuid returns storage that a later call may overwrite, so the name is decoded into a
    // string of its own at once.
    if (const passwd *user = ::getpwuid(::getuid()))
        return QFile::decodeName(user->pw_name);
    return qEnvironmentVariable("USER");
}
