#pragma once

#include "AssetHub.h"
#include "DWidget.h"
#include "DbID.h"

#include <QPointer>

class CSimpleSearchWidget;
class DBModel;
class DBView;

// The organize tool box's "Catalogs" panel: the search line above the catalogue tree, which shows
// the catalogue model through a sort proxy on the display role with the tree's selection model.
// The tool box owns it; the model is the caller's. GUI thread only.
class CatalogsDWidget : public DWidget
{
    Q_OBJECT

public:
    CatalogsDWidget(DBModel *model, QWidget *parent = nullptr);

    CSimpleSearchWidget *searchWidget() const;
    DBView *dbView() const;

private:
    CSimpleSearchWidget *m_searchWidget = nullptr;
    DBView *m_dbView = nullptr;
};

// Opens a catalogue tree down to a container and selects it, later, on the GUI thread: any thread
// may ask (an import that made a folder), and the asset hub runs the notice there. A tree gone by
// then is left alone.
class NotifySelectContainerID : public AssetNotification
{
public:
    // Sends a notice for the tree; this object itself carries nothing.
    NotifySelectContainerID(const DbID &container, DBView *tree);
    // The notice the hub runs.
    NotifySelectContainerID(bool, const DbID &container, DBView *tree);
    ~NotifySelectContainerID() override;

    void run() override;

private:
    QPointer<DBView> m_tree;
    DbID m_container;
};
