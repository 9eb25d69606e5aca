/*
 * Takes mount points out of the kernel's mountinfo text and picks a user's volumes from them.
 * currentMountPoints() only reads the file; mountPoints() parses the bytes, and userVolumes()
 * filters a list of paths, so both work without the live system.
 */
#include "MountTable.h"

#include <QFile>

namespace {

// The kernel writes blank, tab, newline and backslash of a path as a backslash and three octal
// digits.
QByteArray unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // "\040" becomes character 32, a blank. A backslash without three octal digits after it is
        // kept as it stands.
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

bool isAtOrBelow(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

} // namespace

QStringList MountTable::mountPoints(const QByteArray &mountinfo)
{
    QStringList points;
    for (const QByteArray &line : mountinfo.split('\n')) {
        // id, parent id, major:minor, root, mount point, ...
        const QList<QByteArray> fields = line.split(' ');
        // Also skips the empty piece after the last LF. Unescaping waits until after the split,
        // since a blank inside a path would otherwise divide the field.
        if (fields.size() < 5 || fields.at(4).isEmpty())
            continue;
        points << QFile::decodeName(unescape(fields.at(4)));
    }
    return points;
}

QStringList MountTable::userVolumes(const QStringList &mountPoints, const QString &user)
{
    QStringList folders{QStringLiteral("/mnt")};
    // A name with a slash would point at some deeper folder, so only /mnt counts then, as for an
    // empty name.
    if (!user.isEmpty() && !user.contains(u'/'))
        folders << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
    QStringList volumes;
    for (const QString &point : mountPoints) {
        // A folder mounted over more than once has several lines in the table but is listed once.
        if (volumes.contains(point))
            continue;
        for (const QString &folder : std::as_const(folders)) {
            if (isAtOrBelow(point, folder)) {
                volumes << point;
                break;
            }
        }
    }
    return volumes;
}

QStringList MountTable::currentMountPoints()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return mountPoints(file.readAll());
}
