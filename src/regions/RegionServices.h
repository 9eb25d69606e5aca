#pragma once

#include "DbID.h"

#include <QString>

#include <functional>

class CShapeRegionItem;
class QGraphicsItem;
class QGraphicsScene;
class QWidget;
class Settings;
class SettingsAsset;
class SettingsRegion;
class VersionAsset;
template <class T> class AssetPtr;

// What the regions need of the windows above them: the editing items, pop-ups and context
// views of each kind, the undoable settings change, the region manager's deletion and the
// viewer's cursor mode and zoom. The regions layer sits below the GUI, so the window layer of the
// regions fills this table and the program installs it at start-up; tests install a recording
// double. Every entry may be empty, and then the call answers null, false or nothing.
struct RegionServices {
    // The item that shows and edits the region in the viewer (version, settings asset, layer id,
    // layer position, region id, scene, parent item).
    using ItemMaker = std::function<QGraphicsItem *(SettingsRegion *region, const AssetPtr<VersionAsset> &version,
                                                    const AssetPtr<SettingsAsset> &settings, int layerId,
                                                    int layerPos, int regionId, QGraphicsScene *scene,
                                                    QGraphicsItem *parent)>;
    // A pop-up or context view of a region, parented to the widget.
    using WidgetMaker = std::function<QWidget *(SettingsRegion *region, QWidget *parent)>;

    // By kind name ("Circular", ...), compared without regard to case.
    std::function<ItemMaker(const QString &kind)> itemMaker;
    std::function<WidgetMaker(const QString &kind)> popupMaker;
    std::function<WidgetMaker(const QString &kind)> contextViewMaker;
    // Pushes an undoable change of the version's settings named text on the application's undo
    // stack; the change is the receiver's whatever the answer (false when the push failed).
    std::function<bool(const DbID &version, Settings *change, const QString &text)> pushSettingsChange;
    // Asks the region manager to delete the region from its layer (a queued DeleteRegionEvent).
    std::function<void(int layerId, int regionId)> postRegionDeletion;
    // The viewer's cursor mode and the zoom of the painter the items draw with.
    std::function<int()> cursorMode;
    std::function<double()> painterZoom;
    // Whether the mouse is inside a shape region's editing item (the item the region paints for).
    std::function<bool(CShapeRegionItem *item)> itemHasMouse;
    // Tells the user why an edit was not taken (the viewer's transient message).
    std::function<void(const QString &text)> tellUser;

    // The table in force (an empty one until something is installed); any thread may read it.
    static RegionServices current();
    // Replaces the table and answers the one it replaces, so that tests can put it back.
    static RegionServices install(RegionServices services);

    // Convenience calls over the table in force.
    static QGraphicsItem *makeItem(SettingsRegion *region, const AssetPtr<VersionAsset> &version,
                                   const AssetPtr<SettingsAsset> &settings, int layerId, int layerPos,
                                   int regionId, QGraphicsScene *scene, QGraphicsItem *parent);
    // The pop-up of the kind for the region; the maker chooses its parent window.
    static QWidget *makePopup(SettingsRegion *region, const QString &kind);
};
