#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "DbID.h"

#include <QMap>
#include <QSet>
#include <QMultiMap>
#include <QPair>
#include <QString>

#include <atomic>
#include <mutex>

class ThumbItem;

// The display data that one run of the data loader read for a view's items, by HID: settings
// rows (name and value, several per HID), version names, and the master-version HID with the
// master's reference flag.
struct ThumbItemData
{
    QMultiMap<HID, QPair<QString, int>> settings;
    QMap<HID, QString> names;
    QMap<HID, QPair<HID, bool>> masters;
    // The version assets of items made without them (null: the version could not be had).
    QMap<HID, BaseAssetPtr> versions;

    bool isEmpty() const { return settings.isEmpty() && names.isEmpty() && masters.isEmpty() && versions.isEmpty(); }
    bool contains(const HID &hid) const;
    void merge(const ThumbItemData &other);
    // Writes the values into the items that are still there: versions (to an item that has none),
    // settings rows, then names, then the master marks; answers the items written into. The caller
    // holds the lock that guards the map.
    QSet<ThumbItem *> applyTo(const QMap<HID, ThumbItem *> &items) const;
};

// A thumbnail view as its bulk loaders see it: the items, the lock that guards them, which items
// are on screen, and the repaint after new data. The thumbnail view implements it; tests use a
// double over a few items.
//
// bulkItems(), hidVisible() and dataPending() are called on workers with lock() held; takeData()
// on a worker with no lock held.
class ThumbBulkView
{
public:
    virtual ~ThumbBulkView();
    virtual std::mutex &lock() = 0;
    virtual const QMap<HID, ThumbItem *> &bulkItems() const = 0;
    // True when the item of the HID is on screen; an HID that is not laid out is not.
    virtual bool hidVisible(const HID &hid) const = 0;
    // Display data read for items; the view writes it into them on the GUI thread, which paints
    // them, and repaints its scene.
    virtual void takeData(const ThumbItemData &data) = 0;
    // Whether data handed over for the HID has not reached its item yet (it is not read again).
    virtual bool dataPending(const HID &hid) const = 0;
    // The version ids of items made without their version (it was not in memory, and finding it
    // reads the catalog), not handed out before: the data loader finds them off the GUI thread
    // and hands them over with takeData. None by default.
    virtual QMap<HID, DbID> takeWantedVersions() { return {}; }
};

// The two bulk loaders of a thumbnail view share this: a run never waits on another task, is
// woken by restart() only (and the image loader also by a freed slot), and reads its view while
// holding the run lock, so that detachView() can let the view go while the asset lives on.
//
// Lock order (decision 862): the run lock, the view's lock, an image asset's wait-list lock,
// this asset's wait-list lock.
class ThumbBulkAsset : public Asset
{
public:
    explicit ThumbBulkAsset(ThumbBulkView *view);
    ~ThumbBulkAsset() override;

    bool valid() override;
    // Looks at the view's items again: the asset becomes not valid and is queued unless it runs
    // (a running run sees the restart before it completes and goes round again).
    void restart();
    // The view is going: returns once no run reads it; every later run completes at once.
    void detachView();
    // How many restarts the asset was given (tests and the benchmark).
    int restartCount() const { return m_restarts.load(std::memory_order_acquire); }

    TMReturnStatus run() override;

protected:
    // One pass over the view, with the run lock held and the view attached.
    virtual void runPass(ThumbBulkView &view) = 0;

private:
    std::mutex m_runLock;
    ThumbBulkView *m_view;
    std::atomic<bool> m_valid{false};
    std::atomic<int> m_restarts{0};
};
