/*
 * Fills an item's name, folder node and date texts in memory; the catalog is read only when a
 * folder load is asked for.
 */
#include "MasterFileTableItem.h"

#include "CatalogTables.h"
#include "MModulator.h"

#include <QDateTime>

MasterFileTableItem::MasterFileTableItem(const MString &fileName, const DbID &pathID, const MString &folderPath)
{
    // Folder "/a" with name "b/c.jpg" joins to "/a/b/c.jpg" and keeps "c.jpg".
    const QString path = folderPath.qstring() + QLatin1Char('/') + fileName.qstring();
    m_filename = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    m_path.setID(pathID);
}

bool MasterFileTableItem::setPathID(const DbID &id, bool loadFolder)
{
    // Starting from a new node keeps the former folder's name and parent from staying beside the
    // new id when nothing is loaded.
    m_path = PathTableItem();
    m_path.setID(id);
    return !loadFolder || CatalogTables::instance().pathTable()->getItem(m_path);
}

void MasterFileTableItem::setFileDate(const QDateTime &time)
{
    m_fileDate = MModulator::toSQLDate(time);
}

void MasterFileTableItem::setXmpDate(const QDateTime &time)
{
    m_xmpDate = MModulator::toSQLDate(time);
}
