#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "ContainerAsset.h"
#include "DbID.h"
#include "DbSpec.h"

#include <QList>
#include <QObject>
#include <QVariant>

class DBModel;
class QMenu;

// Thrown by a node whose container the asset manager cannot give (a gone or unreadable row); the
// parent that was making it skips that child and logs it.
struct DBItemMissing
{
    DbID id;
};

// One row of the catalogue tree: one folder container of a catalogue, or the invisible root. The
// node holds the container's asset and hears of it as a requestor (read, changed, children added
// or removed), reads its own children from the container's child map the first time anybody asks,
// and keeps the model told of row insertions and removals. Only real folders are rows: a child
// entry that is a container with a ContainerInfo row and a folder path; versions and stacks are
// not.
//
// Inside a reference folder a chain of folders that hold one sub-folder each is passed through
// ("folded"): the node lists the children of the last folder so reached, named "..." and their
// name. Folding is allowed only along single-entry chains at the top of a catalogue, never below
// a node that folded, never into a folder that holds nothing (it would vanish) and never for a
// node a children-added notice made (a folder being made now).
//
// GUI thread only. Reading children waits for container assets on the GUI thread (the asset core's
// own GUI waits keep that from hanging); the shared path lock is taken before a container's mutex.
class DBItem : public QObject, public AssetRequestor
{
    Q_OBJECT

public:
    // The catalogue object types of child entries.
    static constexpr int kVersionType = 2;
    static constexpr int kContainerType = 4;

    // A null id makes a node without container (the root). Throws DBItemMissing when the asset
    // manager has no container for a valid id.
    DBItem(const DbID &id, DBItem *parent, DBModel *model);
    ~DBItem() override;

    DbID getID() const;
    DBItem *parent() const { return m_parent; }
    int childCount();
    DBItem *child(int row);
    int row() const;
    // Neither reads children.
    int childIndex(const DBItem *child) const;
    DBItem *childItem(const DbID &id) const;
    void appendChild(DBItem *child) { m_children.append(child); }
    bool childrenLoaded() const { return m_childrenLoaded; }
    int loadedChildCount() const { return int(m_children.size()); }
    const QList<DBItem *> &loadedChildren() const { return m_children; }

    int columnCount() const { return int(m_itemData.size()); }
    virtual QVariant data(int column) const;
    AssetPtr<ContainerAsset> &containerAsset() { return m_container; }
    const QList<AssetPtr<ContainerAsset>> &foldedContainers() const { return m_folded; }
    // A catalogue's root container: row number 1.
    bool isCatalogRoot() const { return m_id.isValid() && m_id.id() == 1; }
    // Whether the own container is a folder imported by reference.
    bool isReference() const;
    bool isEmpty() const;
    bool hasImages() const { return m_hasImages; }
    void setHasImages(bool hasImages) { m_hasImages = hasImages; }
    bool foldingAllowed() const { return m_foldingAllowed; }
    void setFoldingAllowed(bool allowed) { m_foldingAllowed = allowed; }

    void getChildren();
    // Refreshes the display text when the asset is the own container; the caller holds the path
    // lock for reading.
    void setItemData(const BaseAssetPtr &asset, int code);
    void setupMenu(QMenu &menu);

    // --- AssetRequestor ---
    void assetChanged(const BaseAssetPtr &asset) override;
    void assetComplete(const BaseAssetPtr &asset, int error) override;
    void containerChildrenAdded(const AssetPtr<ContainerAsset> &container,
                                const QList<ContainerChildItem> &children) override;
    void containerChildrenRemoved(const AssetPtr<ContainerAsset> &container,
                                  const QList<ContainerChildItem> &children) override;
    using AssetRequestor::containerChildrenAdded;
    using AssetRequestor::containerChildrenRemoved;

signals:
    void itemChanged(DBItem *item);

protected:
    DBModel *model() const { return m_model; }
    // A child node for the id, or null (logged) when its container cannot be had.
    DBItem *makeChild(const DbID &id);
    // Destroys the children, telling the model of their removal; withdraws from the folded
    // containers.
    void dropChildren();
    DBItem *takeChild(int row) { return m_children.takeAt(row); }

private:
    bool isRegistered(const BaseAssetPtr &asset) const;
    // Sets the display text; tells the model when asked to, else only when the text changed. The
    // caller holds the path lock for reading.
    void refreshText(bool tellAlways);
    void rebuild();
    // A children notice for a node whose rows were never read only says it changed, and one for a
    // node that folded rebuilds it; true when it was one of those.
    bool answeredWithoutRows();
    QString displayText() const;

    // The id the node was made for: an asset found by its folder may learn its own id only when
    // it has been read.
    DbID m_id;
    QList<DBItem *> m_children;
    QList<QVariant> m_itemData;
    DBItem *m_parent;
    AssetPtr<ContainerAsset> m_container;
    AssetPtr<ContainerAsset> m_listed;
    QList<AssetPtr<ContainerAsset>> m_folded;
    bool m_childrenLoaded = false;
    bool m_foldingAllowed = true;
    DBModel *m_model;
    bool m_hasImages = false;
};

// The invisible root: its children are the mounted catalogues' top rows, in mounting order. The
// cache (temporary) catalogue never gets one, and a catalogue whose root container cannot be had
// gets none either, only a log line.
class RootDBItem : public DBItem
{
    Q_OBJECT

public:
    explicit RootDBItem(DBModel *model);

public slots:
    void databaseMounted(DbIndex db);
    void databaseUnmounted(DbIndex db);
};
