// The catalog manager's path conversions and the remappings of each catalog.

#include "DbManager.h"

#include "CatalogPaths.h"
#include "CatalogTables.h"
#include "InfoTable.h"

#include <QDebug>

namespace {

const QString kRemapPrefix = QStringLiteral("remap||");

} // namespace

bool DbManager::pathContext(DbIndex index, QString *url, CatalogPaths::Remappings *remappings) const
{
    // The conversions run on worker threads while the GUI thread opens catalogs and reloads
    // remappings: they copy what they need under the table lock.
    std::shared_lock<std::shared_mutex> lock(m_tableLock);
    if (index == 0 || index >= m_nextId)
        return false;
    *url = m_specs[qsizetype(index)].url();
    *remappings = m_remappings[qsizetype(index)];
    return true;
}

MString DbManager::expandFilesystemPath(DbIndex index, const MString &stored) const
{
    QString url;
    CatalogPaths::Remappings remappings;
    if (!pathContext(index, &url, &remappings))
        return MString();
    return CatalogPaths::expand(url, remappings, stored.qstring());
}

MString DbManager::compressFilesystemPath(DbIndex index, const MString &path) const
{
    QString url;
    CatalogPaths::Remappings remappings;
    if (!pathContext(index, &url, &remappings))
        return MString();
    return CatalogPaths::compress(url, remappings, path.qstring());
}

void DbManager::loadPathRemappings(DbIndex index)
{
    const QString guid = spec(index).guid().toString();
    const QString overridePrefix = QStringLiteral("remap|%1|").arg(guid);
    InfoTable &info = *CatalogTables::instance().infoTable();
    CatalogPaths::Remappings remappings;
    for (const auto &[key, value] : info.properties(index, kRemapPrefix + QLatin1Char('%'))) {
        // LIKE ignores the letter case; the keys do not.
        if (!key.startsWith(kRemapPrefix))
            continue;
        const QString from = key.mid(kRemapPrefix.size());
        QString to = value.toString();
        const QVariant stationValue = info.property(m_root, overridePrefix + from);
        if (stationValue.isValid()) {
            to = stationValue.toString();
            qDebug().noquote() << from + QLatin1Char('@') + guid + QStringLiteral(" --> ") + to;
        } else {
            qDebug().noquote() << from + QStringLiteral(" --> ") + to;
        }
        if (from.isEmpty() || to.isEmpty()) {
            qDebug().noquote() << "A remapping without both folders is not used";
            continue;
        }
        remappings.append({from, to});
    }
    std::unique_lock<std::shared_mutex> lock(m_tableLock);
    if (index < DbIndex(m_remappings.size()))
        m_remappings[qsizetype(index)] = remappings;
}

void DbManager::reloadPathRemappings(DbIndex index)
{
    loadPathRemappings(index);
}
