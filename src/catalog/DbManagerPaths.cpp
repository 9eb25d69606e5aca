// The catalog manager's path conversions and the remappings of each catalog.

#include "DbManager.h"

#include "CatalogPaths.h"
#include "CatalogTables.h"
#include "InfoTable.h"
#include "ListWriteBacklog.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <utility>

namespace {

const QString kRemapPrefix = QStringLiteral("remap||");

// Loads the remappings of the catalog again once the catalog list is free: the GUI thread could
// not read this computer's folders from it without a wait. GUI thread only.
void reloadOnceListFree(const QUuid &catalog)
{
    static QSet<QUuid> due;
    static bool listening = false;
    due.insert(catalog);
    ListWriteBacklog &backlog = ListWriteBacklog::instance();
    if (!listening) {
        listening = true;
        backlog.onWritten([] {
            for (const QUuid &guid : std::exchange(due, {})) {
                if (const DbIndex index = DbManager::indexOf(guid); index != 0)
                    DbManager::instance()->reloadPathRemappings(index);
            }
        });
    }
    backlog.noteBusy();
}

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
    // This computer's folders, kept in the catalog list.
    QHash<QString, QString> overrides;
    const bool read = ListWriteBacklog::tryOnList([&] {
        for (const auto &[key, value] : info.properties(m_root, overridePrefix + QLatin1Char('%'))) {
            if (key.startsWith(overridePrefix))
                overrides.insert(key.mid(overridePrefix.size()), value.toString());
        }
    });
    if (!read) {
        // The remappings in force stay until the list can be read.
        qDebug().noquote() << "The catalog list is busy: the folders of" << guid << "are loaded once it is free";
        reloadOnceListFree(spec(index).guid());
        return;
    }
    CatalogPaths::Remappings remappings;
    for (const auto &[key, value] : info.properties(index, kRemapPrefix + QLatin1Char('%'))) {
        // LIKE ignores the letter case; the keys do not.
        if (!key.startsWith(kRemapPrefix))
            continue;
        const QString from = key.mid(kRemapPrefix.size());
        QString to = value.toString();
        if (const auto station = overrides.constFind(from); station != overrides.cend()) {
            to = *station;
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
