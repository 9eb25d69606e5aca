#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "MetaCountingAsset.h"

#include <QAbstractItemModel>

#include <memory>

class BrowseItem;
class NContainerAsset;

// The item model behind the metadata browser's tree: what the mounted catalogs know about their
// versions (ratings, colour labels, flags, keywords, dates, EXIF and IPTC values) as a tree of
// BrowseItems with the number of versions beside each value. One column; the internal pointer of
// an index is its item; every item is selectable.
//
// The model keeps no catalog data of its own. It owns the counting asset, which counts in the
// background the children of the root and of every branch the tree view expanded (activateIndex;
// collapsing stops it), within the versions of the container asset the model also owns and the
// browser panel sets up. Each completed pass brings the tree in line with the asset's results
// (updateTree): new keys become rows inserted at their sorted places, changed counts data
// changes (one per parent over its changed rows, and one layout change when children flags
// changed), and items whose count fell to 0 go with their subtrees. The counts, children flags and types the model answers are those of
// the results the tree was last brought in line with, so the rows and the numbers beside them
// always belong to one pass.
//
// A model made with Counting::Scripted owns no assets: its tree follows only the results handed
// to updateTree, for tests. GUI thread only.
class MetaDataModel : public QAbstractItemModel, public AssetRequestor
{
    Q_OBJECT

public:
    enum class Counting { Live, Scripted };

    explicit MetaDataModel(QObject *parent = nullptr, Counting counting = Counting::Live);
    ~MetaDataModel() override;

    // --- the Qt model ---
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    // The item of the full path (";Rating;3"), walked down from the root name by name; invalid
    // when a step is missing, and for the empty path.
    QModelIndex index(const QString &fullPath) const;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // The root always; an item when the counting asset reports children for its path, so that a
    // collapsed branch shows an expander before its children are counted, or when it holds rows.
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    // The display name, and the type text under Qt::UserRole.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    BrowseItem *itemOf(const QModelIndex &index) const;
    BrowseItem *root() const { return m_root.get(); }

    // --- the counting ---
    // A completed pass of the counting asset brings the tree in line with its results.
    void assetComplete(const BaseAssetPtr &asset, int error) override;
    void updateTree();
    void updateTree(const MetaCountingAsset::Results &results);
    const AssetPtr<MetaCountingAsset> &counting() const { return m_counting; }
    // The versions counted; the browser panel sets it up again.
    AssetPtr<NContainerAsset> container() const { return m_container; }
    // The type of the key's node in the results the tree follows; empty when they hold none.
    QString typeOf(const QString &key) const { return m_results.types.value(key); }
    // How many times the tree was brought in line with results.
    int update() const { return m_update; }

    // --- for the items, which report their own changes ---
    QModelIndex doCreateIndex(int row, int column, BrowseItem *item) const { return createIndex(row, column, item); }
    // The item's count or children flag changed (layout: the flag); reported at the end of the
    // update.
    void noteChanged(BrowseItem *item, bool layout);
    void doBeginInsertRows(const QModelIndex &parent, int first, int last) { beginInsertRows(parent, first, last); }
    void doEndInsertRows() { endInsertRows(); }
    void doBeginRemoveRows(const QModelIndex &parent, int first, int last) { beginRemoveRows(parent, first, last); }
    void doEndRemoveRows() { endRemoveRows(); }

public slots:
    // The branch was expanded: its children are counted. Collapsed: they no longer are.
    void activateIndex(const QModelIndex &index);
    void deactivateIndex(const QModelIndex &index);

private:
    void createRootItem();
    // Reports the changes noted during an update: one data change per parent, over the rows from
    // its first to its last changed child, and one layout change when a children flag changed.
    void reportChanges();

    std::unique_ptr<BrowseItem> m_root;
    AssetPtr<NContainerAsset> m_container;
    AssetPtr<MetaCountingAsset> m_counting;
    MetaCountingAsset::Results m_results;
    int m_update = 0;
    // Noted during an update.
    QList<BrowseItem *> m_changed;
    bool m_layoutChanged = false;
};
