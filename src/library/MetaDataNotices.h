#pragma once

#include "AssetHub.h"
#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "ContainerChildItem.h"
#include "MetaDataAsset.h"

#include <QList>

// What a metadata node asset tells its requestors: children (nodes) or versions (Browse rows) that
// were added to the node or removed from it. Each notice is one callback of AssetRequestor, made
// on the GUI thread for every requestor of the node, in registration order, through the asset hub.
//
// As the hub's other notices, constructing one sends it: the object built on the stack stays
// empty and sends a second one that holds the node and its own copy of the entries (so the sender
// may change its list at once). The sent notice holds a reference to the node until it has run.
//
// Child entries carry the child node's id, the node's id as parent and type 2; version entries the
// Browse row's hid, the version's id and the row's node as parent, type 2.
template <void (AssetRequestor::*Callback)(const AssetPtr<MetaDataAsset> &, const QList<ContainerChildItem> &)>
class MetaNodeNotice : public AssetNotification
{
public:
    MetaNodeNotice(MetaDataAsset *node, const QList<ContainerChildItem> &items)
    {
        AssetHub::instance()->send(new MetaNodeNotice(true, node, items));
    }
    void run() override
    {
        AssetCallbackList callbacks(m_node);
        while (callbacks.next())
            (callbacks.requestor()->*Callback)(m_node, m_items);
    }

private:
    MetaNodeNotice(bool, MetaDataAsset *node, const QList<ContainerChildItem> &items) : m_node(node)
    {
        // Entry by entry, so that no entry (nor its name's text) is shared with the sender.
        m_items.reserve(items.size());
        for (const ContainerChildItem &item : items)
            m_items.append(item);
    }

    AssetPtr<MetaDataAsset> m_node;
    QList<ContainerChildItem> m_items;
};

using NotifyMetaChildrenAdded = MetaNodeNotice<&AssetRequestor::metaChildrenAdded>;
using NotifyMetaChildrenRemoved = MetaNodeNotice<&AssetRequestor::metaChildrenRemoved>;
using NotifyMetaVersionsAdded = MetaNodeNotice<&AssetRequestor::metaVersionsAdded>;
using NotifyMetaVersionsRemoved = MetaNodeNotice<&AssetRequestor::metaVersionsRemoved>;
