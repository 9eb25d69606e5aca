#pragma once

#include "AssetPtr.h"
#include "DbSpec.h"
#include "ThumbBulkAsset.h"
#include "ThumbQImageAsset.h"

#include <QMap>
#include <QMultiMap>
#include <QPair>
#include <QString>

#include <functional>

class ThumbItem;

// Loads the display data of a view's items in bulk: the rating, pick flag, colour label,
// rotation, settings and crop marks, the metadata mark, the version name and the master-version
// mark. One pass takes the items that lack data and are on screen, else those off screen, and
// reads them with four statements per catalog, lowest catalog first, without holding the view's
// lock while SQL runs; the rows go to the view, which writes them into its items on the GUI
// thread. CPU resource, "Asset" allocator; the view makes and keeps it.
class ThumbDataAsset : public ThumbBulkAsset
{
public:
    explicit ThumbDataAsset(ThumbBulkView *view);

    // Called before each statement with the catalog and the statement text; a false answer makes
    // the statement fail as a failing catalog would (tests).
    using StatementHook = std::function<bool(DbIndex database, const QString &statement)>;
    static void setStatementHook(StatementHook hook);

protected:
    void runPass(ThumbBulkView &view) override;
};

// Keeps at most four thumbnail images of a view's items scheduled, items on screen first, each
// at priority 120000 or more. An image that takes a slot is told to report its end here
// (thumbComplete), which frees the slot and restarts the asset. CPU resource, "Asset"
// allocator; the view makes and keeps it.
//
// m_pending is read and changed only under the own wait-list lock. It holds every image told to
// report here until it does, two of one HID among them when an item went with its image still
// running and an item of the same HID came (a switch of containers and back): the first still
// runs at the loader's priority and reports its end, so it keeps its slot.
class ThumbThumbAsset : public ThumbBulkAsset, public ThumbQImageListener
{
public:
    static constexpr int kSlots = 4;
    static constexpr int kImagePriority = 120000;

    explicit ThumbThumbAsset(ThumbBulkView *view);
    ~ThumbThumbAsset() override;

    // Entered with the image's wait-list lock held.
    void thumbComplete(ThumbQImageAsset *asset) override;
    // The HIDs whose images hold a slot now, in order, one for each slot.
    QList<HID> pendingHids();
    // The items a pass would start, in order, with free slots: those without an image on screen
    // first (the last found first), then those off screen in map order; the walk stops once as
    // many were found on screen as there are free slots. visibleFound says whether any was. The
    // caller holds the view's lock.
    static QList<ThumbItem *> workList(const ThumbBulkView &view, int freeSlots, bool &visibleFound);

protected:
    void runPass(ThumbBulkView &view) override;

private:
    QMultiMap<HID, QPair<ThumbItem *, AssetPtr<ThumbQImageAsset>>> m_pending;
};
