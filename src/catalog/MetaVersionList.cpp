/*
 * Gathers rows by node path, climbing from a path's parent towards the root. The sink passes in a
 * copy of its template rows, and the hash stores copies by value, so rewriting the working rows
 * for the next level leaves those already filed untouched.
 */
#include "MetaVersionList.h"

bool MetaVersionList::recursiveMetaInsert(const QString &path, const QString &type,
                                          QHash<QString, MetaVersionList> &hash, QList<BrowseTableItem> &items)
{
    // Walks up one level per round, as the recursion it stands for would.
    QString current = path;
    for (;;) {
        const QStringList parts = current.split(QLatin1Char(';'));
        if (parts.size() <= 2) {
            for (BrowseTableItem &item : items)
                item.setImplied(false);
            return true;
        }
        QString parentPath;
        QString leaf;
        // With more than three ";", the first four names are the parent: "Root of All
        // Meta;IPTC;A;B;x;y" files "x;y" under "Root of All Meta;IPTC;A;B", and the next round
        // splits normally.
        if (type == QLatin1String("STRING") && current.startsWith(QLatin1String("Root of All Meta;IPTC"))
            && current.count(QLatin1Char(';')) > 3) {
            parentPath = current.section(QLatin1Char(';'), 0, 3);
            leaf = current.mid(parentPath.size() + 1);
        } else {
            leaf = parts.last();
            parentPath = current.left(current.size() - leaf.size() - 1);
        }
        for (BrowseTableItem &item : items)
            item.setValue(MString(leaf));
        auto entry = hash.find(parentPath);
        if (entry != hash.end()) {
            entry->m_items += items;
        } else {
            MetaVersionList list;
            list.m_parent.setPath(MString(parentPath));
            list.m_parent.setType(MString(type));
            list.m_items = items;
            hash.insert(parentPath, list);
        }
        // Flagged only after the first filing, so the nearest parent's rows keep the caller's
        // flag. The first row speaks for the whole list.
        if (!items.isEmpty() && !items.first().isImplied()) {
            for (BrowseTableItem &item : items)
                item.setImplied(true);
        }
        current = parentPath;
    }
}

bool MetaVersionSink::insert(const QString &path, const QString &type)
{
    QList<BrowseTableItem> rows = m_rows;
    return MetaVersionList::recursiveMetaInsert(path, type, m_hash, rows);
}
