#pragma once

#include "FolderPlatform.h"

#include <QHash>

// The folder facts of a freedesktop system. The volumes are the start-up disk ("/") and the file
// systems mounted at or below /media/<user>, /run/media/<user> (where udisks mounts removable
// media) and /mnt, read from the mount table at each call, so volumes that came or went since show
// at the next rebuild. A folder's display name is its file name ("/" keeps its path); a dot name
// is invisible; nothing is a bundle. Icons are icon-theme names: the home folder and the XDG user
// folders get their own, volumes a drive icon.
class LinuxFolderPlatform : public FolderPlatform
{
public:
    LinuxFolderPlatform();

    QString homeFolder() const override;
    QStringList volumes() const override;
    bool exists(const QString &path) const override;
    bool isReadableFolder(const QString &path) const override;
    QString displayName(const QString &path) const override;
    Flags flags(const QString &path) const override;
    QString iconName(const QString &path) const override;
    std::optional<QList<FolderEntry>> list(const QString &path) const override;

protected:
    // The mount points of the system's table; tests give a table of their own.
    virtual QStringList mountPoints() const;
    // The user whose media folders count.
    virtual QString userName() const;

private:
    QString m_home;
    // Icon names of the home and XDG user folders, by path.
    QHash<QString, QString> m_folderIcons;
    // Icon names of the volumes of the last volumes() call, by mount point.
    mutable QHash<QString, QString> m_volumeIcons;
};
