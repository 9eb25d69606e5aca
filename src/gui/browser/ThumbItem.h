#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "DbID.h"
#include "ThumbViewHost.h"

#include <QGraphicsItem>

#include <memory>

class QImage;
class QMenu;
class Settings;
class StackItem;
class ThumbController;
class ThumbQImageAsset;
class VersionAsset;

// One thumbnail of the browser's thumbnail view: the image of one version with its name, rating,
// colour label, pick flag and status marks, placed by the view's shared layout (ThumbController).
// It asks the asset system for the version, its image master, its thumbnail and the small image
// it paints, and is told on the GUI thread when they complete or change. The view makes one item
// per child of the shown container and feeds it what the item does not fetch itself (the name,
// the settings rows, the master-version flags, selection, the stack count).
//
// GUI thread only, except startImage and hasThumb, which the view's background loader calls on
// workers while holding the view's loader lock. The item's mutex guards the pending image asset:
// startImage, the completion, setVersion and the destructor each hold it while they touch it.
// The view takes an item off its loader's list under the loader lock before deleting it.
class ThumbItem : public QGraphicsItem, public AssetRequestor, public ThumbLayoutClient
{
public:
    ThumbItem(ThumbController *controller, const HID &hid);
    ~ThumbItem() override;
    ThumbItem(const ThumbItem &) = delete;
    ThumbItem &operator=(const ThumbItem &) = delete;

    ThumbController *thumbController() const;
    HID hid() const;
    AssetPtr<VersionAsset> version() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // --- values the view feeds; each repaints only where said ---
    // Withdraws the requests of the previous version, asks for the new one's master and
    // thumbnail, and forgets orientation, rating, tag and label until they arrive again.
    void setVersion(const AssetPtr<VersionAsset> &version);
    // One layer-0 settings row ("autorotate", "tag", "label", "rating", "hasSettings", "cropon",
    // "metaDirty"); others are ignored. No repaint.
    void setSettings(const QString &name, int value);
    void setFilename(const QString &name);
    QString filename() const;
    void setStackCount(unsigned count);
    // Whether this item is its master's master version, and the master's reference flag.
    void setMasterVersionHid(const HID &masterVersion, bool masterIsReference);
    void setSelected(bool selected);
    bool isSelected() const;
    void setHot(bool hot);
    bool isHot() const;
    void setAlpha(double alpha);
    double alpha() const;
    void setStackItem(StackItem *stack, bool unused = false);
    StackItem *stackItem() const;
    bool isInStack() const;
    void setDirty(bool dirty);
    // A new image (a null one shows the missing-image cross); the display pixmap is made again.
    void setImage(const QImage &image);
    // Reads the layer-0 options and deleted options of a settings change.
    void processSettings(Settings *settings);
    void sizeChanged() override;

    // --- state ---
    bool hasSettings() const;
    bool hasPencil() const;
    bool hasCrop() const;
    bool metaDirty() const;
    bool fileExists() const;
    bool isHovered() const;
    // Orientation 0-3, rating 0-5, tag 0-2 and label 0-5; -1 while no value arrived.
    int autorotate() const;
    int rating() const;
    int tag() const;
    int label() const;
    unsigned stackCount() const;
    // The picture's rectangle in item coordinates, as the hover reads it; null without a picture.
    QRect pictureRect() const;

    // --- the image request ---
    // Any thread, under the loader lock. Asks for the painted image (offset 1000 when urgent, else
    // 0) unless a request is pending, starts it and returns it; null without a version.
    AssetPtr<ThumbQImageAsset> startImage(bool urgent);
    void redoImage();
    // Whether an image request was ever started; any thread.
    bool hasThumb() const;
    // The pending image request, or null.
    AssetPtr<ThumbQImageAsset> pendingImage() const;
    // Makes the image the pending request, as startImage would have made it (tests: an image that
    // is ready before the loader looks at it).
    void adoptImageRequest(const AssetPtr<ThumbQImageAsset> &image);

    void assetComplete(const BaseAssetPtr &asset, int error) override;
    void assetChanged(const BaseAssetPtr &asset) override;
    void settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                         Settings *change, bool before) override;

    // --- the mouse ---
    // Fills a context menu: the view's entries for this version, and in the temporary catalog
    // the two import commands.
    void setupMenu(QMenu &menu);

    class Private;

protected:
    // The mouse reaches the view through its ThumbViewHost: feature clicks and selection are the
    // view's undoable commands; the item only decides where a click landed and what is dragged.
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    // Refreshes the file-exists flag from the master; true when it changed.
    bool refreshFileExists();
    void withdrawVersionRequests(const AssetPtr<VersionAsset> &version);
    void setHovered(bool hovered);
    void startDrag();

    std::unique_ptr<Private> d;
};
