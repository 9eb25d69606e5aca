#include "CatalogPaths.h"

#include <QDebug>
#include <QStringView>

namespace {

// Whether the path lies inside the folder: it begins with the folder's characters and the folder
// ends with "/", or the path ends there or goes on with "/". A sibling whose name merely extends
// the folder's name is not inside. Case-sensitive, as the file system is.
bool liesInside(const QString &path, const QString &folder)
{
    if (folder.isEmpty() || !path.startsWith(folder))
        return false;
    return folder.endsWith(QLatin1Char('/')) || path.size() == folder.size() || path.at(folder.size()) == QLatin1Char('/');
}

// Whether the relative text climbs above its start with "..".
bool climbsOut(QStringView relative)
{
    int depth = 0;
    for (QStringView segment : relative.split(QLatin1Char('/'))) {
        if (segment == QLatin1String(".."))
            --depth;
        else if (!segment.isEmpty() && segment != QLatin1String("."))
            ++depth;
        if (depth < 0)
            return true;
    }
    return false;
}

// Replaces every whole-folder occurrence of the text: one followed by "/" or by the end of the
// path. An occurrence that is only the start of a longer name stays. The scan goes on after each
// replacement, so a replacement is never replaced again.
QString replaceWholeFolders(const QString &path, const QString &text, const QString &replacement)
{
    QString result;
    qsizetype from = 0;
    for (qsizetype at = path.indexOf(text); at >= 0; at = path.indexOf(text, at + 1)) {
        const qsizetype end = at + text.size();
        if (at < from || (end < path.size() && path.at(end) != QLatin1Char('/')))
            continue;
        result += QStringView(path).mid(from, at - from);
        result += replacement;
        from = end;
    }
    result += QStringView(path).mid(from);
    return result;
}

} // namespace

namespace CatalogPaths {

QString expand(const QString &url, const Remappings &remappings, const QString &stored)
{
    const QString placeholder = QLatin1String(kCatalogRoot);
    for (qsizetype at = stored.indexOf(placeholder); at >= 0; at = stored.indexOf(placeholder, at + 1)) {
        if (climbsOut(QStringView(stored).mid(at + placeholder.size()))) {
            qDebug().noquote() << "A stored path leaves its catalog folder and is not used:" << stored;
            return QString();
        }
    }
    QString folder = url;
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QString path = stored;
    path.replace(placeholder, folder);
    for (const auto &[from, to] : remappings) {
        if (!from.isEmpty() && !to.isEmpty())
            path = replaceWholeFolders(path, from, to);
    }
    return path;
}

QString compress(const QString &url, const Remappings &remappings, const QString &path)
{
    QString result = path;
    // A path that goes back out with ".." is not inside, whatever its first characters.
    if (liesInside(result, url) && !climbsOut(QStringView(result).mid(url.size())))
        result = QLatin1String(kCatalogRoot) + QLatin1Char('/') + result.mid(url.size());
    for (const auto &[from, to] : remappings) {
        if (from.isEmpty() || to.isEmpty())
            continue;
        // Only a path inside the folder takes its key: the same folder name further in (a
        // backup copy of it) is another folder, which another computer's folder for the key
        // must not redirect.
        if (liesInside(result, to))
            result = from + QLatin1Char('/') + result.mid(to.size());
    }
    return result;
}

} // namespace CatalogPaths
