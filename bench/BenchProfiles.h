#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

// The shipped profiles of the build tree, one level above the benchmark's folder (there is no
// application object to ask).
inline QString shippedProfilePath(const char *name)
{
    const QString folder = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
    return QDir::cleanPath(folder + QStringLiteral("/../share/lumora/supportfiles/Profiles/") + QLatin1String(name));
}
