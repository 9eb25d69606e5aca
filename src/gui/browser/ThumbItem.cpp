#include "ThumbItem.h"

#include "ThumbItemPrivate.h"

#include "FileWatcher.h"
#include "OptionList.h"
#include "Settings.h"
#include "ThumbController.h"

#include <QDebug>
#include <QMutexLocker>

ThumbItem::ThumbItem(ThumbController *controller, const HID &hid) : d(std::make_unique<Private>(controller, hid))
{
    setAcceptHoverEvents(true);
    controller->registerThumbItem(this);
    d->boundingRect = controller->getRect(ThumbController::Frame);
}

ThumbItem::~ThumbItem()
{
    d->controller->unregisterThumbItem(this);
    FileWatcher::instance()->removeItem(d->hid);
    withdrawVersionRequests(d->version);
    AssetPtr<ThumbQImageAsset> pending;
    {
        QMutexLocker lock(&d->mutex);
        pending = std::exchange(d->imageAsset, AssetPtr<ThumbQImageAsset>());
    }
    if (pending)
        removeAsset(pending);
}

ThumbController *ThumbItem::thumbController() const
{
    return d->controller;
}

HID ThumbItem::hid() const
{
    return d->hid;
}

AssetPtr<VersionAsset> ThumbItem::version() const
{
    return d->version;
}

QRectF ThumbItem::boundingRect() const
{
    return d->boundingRect;
}

void ThumbItem::withdrawVersionRequests(const AssetPtr<VersionAsset> &version)
{
    if (!version)
        return;
    removeAsset(version);
    if (d->master)
        removeAsset(d->master);
    if (d->thumbAsset)
        removeAsset(d->thumbAsset);
    d->master = AssetPtr<ImageMasterAsset>();
    d->thumbAsset = AssetPtr<VersionThumbAsset>();
}

void ThumbItem::setVersion(const AssetPtr<VersionAsset> &version)
{
    AssetPtr<ThumbQImageAsset> pending;
    AssetPtr<VersionAsset> previous;
    {
        // The loader reads the version in startImage: it changes under the mutex, together with the
        // request made for the old one. The requests are withdrawn after the mutex is let go (see
        // startImage).
        QMutexLocker lock(&d->mutex);
        pending = std::exchange(d->imageAsset, AssetPtr<ThumbQImageAsset>());
        previous = std::exchange(d->version, version);
    }
    if (pending)
        removeAsset(pending);
    withdrawVersionRequests(previous);
    d->autorotate = d->renderedRotation = d->rating = d->tag = d->label = -1;
    if (version) {
        d->master = version->imageMaster();
        d->thumbAsset = AssetPtr<VersionThumbAsset>(version->thumb());
        addAsset(version, -1);
        if (d->master)
            addAsset(d->master, -1);
        if (d->thumbAsset)
            addAsset(d->thumbAsset, -1);
        if (d->master) {
            AutoUser user;
            user.use(d->master.get());
            startAsset(d->master);
            if (d->master->valid())
                d->fileExists = d->master->fileExists();
        }
    }
    d->nameDirty = d->countDirty = true;
    update();
}

void ThumbItem::setSettings(const QString &name, int value)
{
    if (name == QLatin1String("autorotate"))
        d->autorotate = value;
    else if (name == QLatin1String("tag"))
        d->tag = value;
    else if (name == QLatin1String("label"))
        d->label = value;
    else if (name == QLatin1String("rating"))
        d->rating = value;
    else if (name == QLatin1String("hasSettings"))
        d->edited = value != 0;
    else if (name == QLatin1String("cropon"))
        d->cropped = value != 0;
    else if (name == QLatin1String("metaDirty"))
        d->metadataDirty = value != 0;
    d->settingsKnown = true;
}

void ThumbItem::setFilename(const QString &name)
{
    d->name = name;
    d->nameDirty = true;
}

QString ThumbItem::filename() const
{
    return d->name;
}

void ThumbItem::setStackCount(unsigned count)
{
    if (count == d->stackCount)
        return;
    d->stackCount = count;
    d->countDirty = true;
    // The count and the stack mark are drawn only with a count: a member whose stack went
    // away while it kept its cell would otherwise show both until something else repaints it.
    update();
}

void ThumbItem::setMasterVersionHid(const HID &masterVersion, bool masterIsReference)
{
    d->isMasterVersion = masterVersion == d->hid;
    d->masterIsReference = masterIsReference;
}

void ThumbItem::setSelected(bool selected)
{
    if (d->selected == selected)
        return;
    d->selected = selected;
    update();
}

bool ThumbItem::isSelected() const
{
    return d->selected;
}

void ThumbItem::setHot(bool hot)
{
    if (d->hot == hot)
        return;
    d->hot = hot;
    update();
}

bool ThumbItem::isHot() const
{
    return d->hot;
}

void ThumbItem::setAlpha(double alpha)
{
    d->alpha = alpha;
}

double ThumbItem::alpha() const
{
    return d->alpha;
}

void ThumbItem::setStackItem(StackItem *stack, bool)
{
    d->stackItem = stack;
}

StackItem *ThumbItem::stackItem() const
{
    return d->stackItem;
}

bool ThumbItem::isInStack() const
{
    return d->stackItem != nullptr;
}

void ThumbItem::setDirty(bool dirty)
{
    d->metadataDirty = dirty;
    update(d->boundingRect);
}

void ThumbItem::setImage(const QImage &image)
{
    d->image = image;
    d->displayPixmap = QPixmap();
    d->displaySize = QSize();
    d->imageIsNull = image.isNull();
    update();
}

void ThumbItem::sizeChanged()
{
    prepareGeometryChange();
    d->boundingRect = d->controller->getRect(ThumbController::Frame);
    d->nameDirty = d->countDirty = true;
    update();
}

bool ThumbItem::hasSettings() const
{
    return d->settingsKnown;
}

bool ThumbItem::hasPencil() const
{
    return d->edited;
}

bool ThumbItem::hasCrop() const
{
    return d->cropped;
}

bool ThumbItem::metaDirty() const
{
    return d->metadataDirty;
}

bool ThumbItem::fileExists() const
{
    return d->fileExists;
}

bool ThumbItem::isHovered() const
{
    return d->hovered;
}

int ThumbItem::autorotate() const
{
    return d->autorotate;
}

int ThumbItem::rating() const
{
    return d->rating;
}

int ThumbItem::tag() const
{
    return d->tag;
}

int ThumbItem::label() const
{
    return d->label;
}

unsigned ThumbItem::stackCount() const
{
    return d->stackCount;
}

QRect ThumbItem::pictureRect() const
{
    // As the painting shows it: nothing until both the image and its orientation are known.
    if (d->image.isNull() || d->autorotate == -1)
        return QRect();
    return Private::pictureRect(d->controller->getRect(ThumbController::Image), d->image.size(), d->autorotate);
}

bool ThumbItem::hasThumb() const
{
    return d->imageRequested.load(std::memory_order_acquire);
}

AssetPtr<ThumbQImageAsset> ThumbItem::pendingImage() const
{
    QMutexLocker lock(&d->mutex);
    return d->imageAsset;
}

void ThumbItem::adoptImageRequest(const AssetPtr<ThumbQImageAsset> &image)
{
    // Registered before it becomes the pending request, as startImage does, and never under the
    // mutex (see startImage).
    if (image.isNull() || pendingImage() == image)
        return;
    addAsset(image, 0);
    AssetPtr<ThumbQImageAsset> previous;
    {
        QMutexLocker lock(&d->mutex);
        previous = std::exchange(d->imageAsset, image);
    }
    if (previous)
        removeAsset(previous);
}

AssetPtr<ThumbQImageAsset> ThumbItem::startImage(bool urgent)
{
    // The item's mutex is never held while registering with an asset: the asset hub calls the
    // completion while it holds the asset's requestor lock, and the completion takes the mutex,
    // so registering under the mutex would order the two locks both ways.
    AssetPtr<VersionAsset> version;
    AssetPtr<ThumbQImageAsset> image;
    {
        QMutexLocker lock(&d->mutex);
        version = d->version;
        image = d->imageAsset;
    }
    if (!version)
        return AssetPtr<ThumbQImageAsset>();
    if (!image) {
        AssetPtr<ThumbQImageAsset> made(new ThumbQImageAsset(version));
        addAsset(made, urgent ? 1000 : 0);
        bool taken = false;
        {
            QMutexLocker lock(&d->mutex);
            if (!d->imageAsset && d->version == version) {
                d->imageAsset = made;
                taken = true;
            }
            image = d->imageAsset;
        }
        // Another worker made one meanwhile, or the version changed: this one is not wanted.
        if (!taken)
            removeAsset(made);
        if (!image)
            return AssetPtr<ThumbQImageAsset>();
    }
    // Started only while it is still the pending request: a completion on the GUI thread may have
    // let go of it meanwhile, and a failed run started again would run for nobody. Starting takes
    // only the asset's wait-list lock, which nothing holds while it waits for the item's mutex.
    QMutexLocker lock(&d->mutex);
    if (d->imageAsset != image)
        return d->imageAsset;
    d->imageRequested.store(true, std::memory_order_release);
    startAsset(image);
    return image;
}

void ThumbItem::redoImage()
{
    startImage(false);
}

bool ThumbItem::refreshFileExists()
{
    if (!d->master)
        return false;
    const bool exists = d->master->fileExists();
    const bool changed = exists != d->fileExists;
    d->fileExists = exists;
    return changed;
}

void ThumbItem::assetComplete(const BaseAssetPtr &asset, int error)
{
    AutoUser user;
    user.use(asset.asset());
    if (!d->version)
        return;
    AssetPtr<ThumbQImageAsset> finished;
    if (is<ThumbQImageAsset>(asset)) {
        QMutexLocker lock(&d->mutex);
        if (d->imageAsset && d->imageAsset == asset)
            finished = std::exchange(d->imageAsset, AssetPtr<ThumbQImageAsset>());
    }
    if (finished) {
        // A failed run keeps the image shown before.
        if (error == 0)
            setImage(finished->image());
        removeAsset(finished);
        update();
        return;
    }
    if (d->master && asset == d->master && refreshFileExists())
        update();
}

void ThumbItem::assetChanged(const BaseAssetPtr &asset)
{
    if (d->version && asset == d->version) {
        const QString name = d->version->getName().qstring();
        if (name != d->name) {
            d->name = name;
            d->nameDirty = true;
        }
        update();
    } else if (d->thumbAsset && asset == d->thumbAsset) {
        redoImage();
    } else if (d->master && asset == d->master && refreshFileExists()) {
        update();
    }
}

void ThumbItem::settingsChanged(const AssetPtr<SettingsAsset> &, const AssetPtr<VersionAsset> &, Settings *change,
                                bool before)
{
    // Announced before and after the change is applied; the values are read once it is.
    if (!before)
        processSettings(change);
}

void ThumbItem::processSettings(Settings *settings)
{
    SettingsLayer *layer = settings ? settings->layersByID().value(0, nullptr) : nullptr;
    if (!layer)
        return;
    bool found = false;
    if (const OptionList *deleted = layer->delOptions()) {
        for (auto [name, value] : {std::pair{"tag", &d->tag}, {"rating", &d->rating}, {"label", &d->label}}) {
            if (deleted->contains(QLatin1String(name), 0)) {
                *value = 0;
                found = true;
            }
        }
        for (auto [name, flag] : {std::pair{"hasSettings", &d->edited}, {"cropon", &d->cropped},
                                  {"metaDirty", &d->metadataDirty}}) {
            if (deleted->contains(QLatin1String(name), 0)) {
                *flag = false;
                found = true;
            }
        }
    }
    if (const OptionList *options = layer->options()) {
        bool read = false;
        const int rotation = options->getInt(QStringLiteral("autorotate"), 0, read);
        if (read) {
            d->autorotate = rotation;
            found = true;
        }
        for (auto [name, value] : {std::pair{"rating", &d->rating}, {"label", &d->label}, {"tag", &d->tag}}) {
            if (options->contains(QLatin1String(name), 0)) {
                *value = options->getInt(QLatin1String(name), 0, read);
                found = true;
            }
        }
        for (auto [name, flag] : {std::pair{"hasSettings", &d->edited}, {"cropon", &d->cropped},
                                  {"metaDirty", &d->metadataDirty}}) {
            if (options->contains(QLatin1String(name), 0)) {
                *flag = options->getBool(QLatin1String(name), 0, read);
                found = true;
            }
        }
    }
    if (found)
        update(d->boundingRect);
}

QVariant ThumbItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemSelectedChange)
        qDebug() << "ItemSelectedChange";
    return QGraphicsItem::itemChange(change, value);
}
