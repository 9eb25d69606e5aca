#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The system's mount table, read from the kernel's text rather than through QStorageInfo, which
// asks statfs of every mount of the system: a stalled network share anywhere would then hold up
// whoever lists the volumes.
namespace MountTable {

// The mount points of a text in the form of /proc/self/mountinfo, in its order, with the kernel's
// octal escapes (\040 for a blank) undone; a line too short to carry one is skipped.
QStringList mountPoints(const QByteArray &mountinfo);

// The mount points a user browses as volumes: those at or below /media/<user>,
// /run/media/<user> and /mnt, each once.
QStringList userVolumes(const QStringList &mountPoints, const QString &user);

// The mount points of this process's table; none when it cannot be read.
QStringList currentMountPoints();

} // namespace MountTable
