#pragma once

#include "BrowseTableItem.h"
#include "MetaBrowseAppend.h"
#include "MetaTableItem.h"

#include <QHash>
#include <QList>
#include <QString>

// A metadata node with the Browse rows of the versions filed under it. While a folder import or a
// new version collects metadata, a hash from node path to these lists gathers the rows; the
// nodes are then looked up or made, and each node's rows stored once its id is known.
class MetaVersionList
{
public:
    // Files the rows under the parent node of the path, with the path's last name as their value,
    // and, as implied rows, under every node above it down to the one right below "Root of All
    // Meta", each with the name of the level below as the value. An IPTC text keeps everything
    // after its field as one value, ";" included. New nodes get the type given (an existing one
    // keeps its type) and no id. The rows' values and implied flags are changed on the way; on
    // return every row is marked not implied. Always true. The implied rows make their nodes; the
    // table stores none of them (BrowseTable::addVersions), its readers derive them.
    static bool recursiveMetaInsert(const QString &path, const QString &type, QHash<QString, MetaVersionList> &hash,
                                    QList<BrowseTableItem> &items);

    MetaTableItem m_parent;
    QList<BrowseTableItem> m_items;
};

// Files the metadata values the browse appends hand over as the rows of a set of versions: each
// value gets a copy of the template rows (one per version, not implied), filed in the hash.
class MetaVersionSink : public MetaBrowseSink
{
public:
    MetaVersionSink(QHash<QString, MetaVersionList> &hash, QList<BrowseTableItem> rows)
        : m_hash(hash), m_rows(std::move(rows))
    {
    }
    bool insert(const QString &path, const QString &type) override;

private:
    QHash<QString, MetaVersionList> &m_hash;
    QList<BrowseTableItem> m_rows;
};
