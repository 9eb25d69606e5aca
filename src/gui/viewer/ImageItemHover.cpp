// The image item's hover handlers, its answer to the cursor tool bar's tool, the crop and
// straighten overlays and the camera profiler's context menu.

#include "ImageItem.h"
#include "ImageItemPrivate.h"

#include "ArgyllCameraProfiler.h"
#include "BrowserWindow.h"
#include "BrushRegion.h"
#include "Commander.h"
#include "CursorMode.h"
#include "Globals.h"
#include "ImageZoomToolBar.h"
#include "MError.h"
#include "Prompter.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "VersionAsset.h"

#include <QApplication>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QMenu>
#include <QProgressDialog>
#include <QSettings>
#include <QtDebug>

using namespace imageitem;

void ImageItem::setupToolsAndProfiler()
{
    if (globals)
        if (auto *window = dynamic_cast<BrowserWindow *>(globals->getTopWindow()))
            if (auto *bar = qobject_cast<ImageZoomToolBar *>(window->cursorModeBar()))
                connect(bar, &ImageZoomToolBar::cursorModeChanged, this, &ImageItem::cursorModeChanged);
    if (!globals || !globals->profilerMode() || !globals->appSettings())
        return;
    QSettings *store = globals->appSettings();
    store->beginGroup(QStringLiteral("ArgyllCms"));
    const QString binPath = store->value(QStringLiteral("binPath"), QString()).toString();
    const QString refPath = store->value(QStringLiteral("refPath"), QString()).toString();
    store->endGroup();
    try {
        d->profiler = std::make_unique<ArgyllCameraProfiler>(binPath, refPath);
    } catch (const MError &error) {
        // Without the tools the menu falls through to the default handling.
        qDebug().noquote() << "ImageItem: no camera profiler:" << error.message();
    }
}

ArgyllCameraProfiler *ImageItem::cameraProfiler() const
{
    return d->profiler.get();
}

void ImageItem::setCameraProfiler(ArgyllCameraProfiler *profiler)
{
    d->profiler.reset(profiler);
}

void ImageItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    if (!d->version.isNull())
        Commander::the()->sendMouseHover(d->version->getID(), event->pos(),
                                         d->cropMode ? Commander::HoverFrame::Uncropped : Commander::HoverFrame::Cropped);
}

void ImageItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsItem::hoverLeaveEvent(event);
}

void ImageItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    if (CursorMode::current() == kBrush && !getBrushItem()) {
        if (d->version.isNull() || d->version->settingsAsset().isNull())
            return;
        if (startBrushOnHover()) {
            update();
            event->accept();
            return;
        }
    }
    QGraphicsItem::hoverEnterEvent(event);
}

bool ImageItem::startBrushOnHover()
{
    const AssetPtr<SettingsAsset> settings = d->version->settingsAsset();
    int layerId = 0, layerPos = 0, nextId = 0, nextPos = 0;
    {
        AutoUser user;
        MMutexLocker locker;
        if (GuiRequestor::block(BaseAssetPtr(settings.get()), user, &locker) != 0)
            return false;
        Settings *own = settings->settings();
        SettingsLayer *layer = own->layerByID(own->currentLayer());
        if (own->numLayers() < 2 || !layer || layer->layerID() <= 0 || !layer->enabled()
            || layer->layerID() == Settings::kCloneLayerID || layer->numRegions() >= kRegionLimit)
            return false;
        layerId = layer->layerID();
        layerPos = layer->layerPos();
        nextId = layer->nextRegionID();
        nextPos = layer->nextRegionPos();
    }
    auto *brush = new CBrushRegion(d->imageSize);
    brush->setPos(QPoint(0, 0));
    brush->setFeatherRadius(40);
    brush->setRegionID(nextId);
    brush->setRegionPos(nextPos);
    brush->setName(MString(QStringLiteral("%1 %2").arg(QString(brush->genericName())).arg(nextPos + 1)));
    QMap<int, SettingsRegion *> regions{{nextId, brush}};
    auto *layer = new SettingsLayer(nullptr, regions);
    layer->setLayerID(layerId);
    layer->setLayerPos(layerPos);
    layer->setCurrentRegion(nextId);
    auto *change = new Settings(false);
    change->setCurrentLayer(layerId);
    change->addLayer(layer, -1);
    Commander::the()->push(new SettingsChangedCmd({d->version->getID()}, change, tr("Add Brush Region"), {}));
    // Its item now, not at the change's notice: a quick press right after the entering must find
    // the region's item to paint in, or it would take the click tools' path.
    makeRegionItemsNow();
    return true;
}

void ImageItem::cursorModeChanged(int mode)
{
    if (QGraphicsItem *brush = getBrushItem())
        brush->setZValue(mode == kBrush ? kBrushAbove : kBrushBelow);
    if (regionMode(mode))
        showRegions();
    else
        hideRegions();
    update();
}

void ImageItem::hideRegions()
{
    for (QGraphicsItem *child : d->regionSurface->regionChildren())
        child->hide();
}

void ImageItem::showRegions()
{
    if (d->version.isNull())
        return;
    AutoUser user;
    if (d->version->waitBlock(user) != 0)
        return;
    const AssetPtr<SettingsAsset> settings = d->version->settingsAsset();
    if (settings.isNull() || settings->waitBlock(user) != 0)
        return;
    const SettingsLayer *layer = settings->settings()->currentSettingsLayer();
    if (!layer || !layer->enabled())
        return;
    for (QGraphicsItem *child : d->regionSurface->regionChildren())
        child->show();
}

void ImageItem::switchToolItem(QGraphicsItem *&slot, bool on, bool crop)
{
    // A switch on while the overlay is there takes it away, as a switch off does.
    if (on && !slot) {
        slot = makeToolItem(crop);
    } else if (slot) {
        delete slot;
        slot = nullptr;
    }
}

void ImageItem::cropToolEnabled(bool on)
{
    switchToolItem(m_cropItem, on, true);
    startUpdateImageParameters();
    d->cropMode = on;
    d->imageSize = stackSize();
    d->imageRect = QRect(QPoint(0, 0), d->imageSize);
    updateImageParameters();
    if (d->viewImage)
        d->viewImage->settingsUpdated();
    updateSurface();
}

void ImageItem::straightenToolEnabled(bool on)
{
    switchToolItem(m_straightenItem, on, false);
}

void ImageItem::setupMenu(QMenu &) {}

void ImageItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    if (!globals || !globals->profilerMode() || !d->profiler) {
        QGraphicsItem::contextMenuEvent(event);
        return;
    }
    QMenu menu;
    setupMenu(menu);
    QAction *checker = menu.addAction(QStringLiteral("Profile ColorChecker"));
    QAction *checkerSG = menu.addAction(QStringLiteral("Profile ColorChecker SG"));
    QAction *image = menu.addAction(QStringLiteral("Save Profile Image"));
    QAction *chosen = s_menuChoice ? s_menuChoice(menu) : menu.exec(event->screenPos());
    if (!chosen || (chosen != checker && chosen != checkerSG && chosen != image)) {
        QGraphicsItem::contextMenuEvent(event);
        return;
    }
    if (chosen == image) {
        const QString path = d->profiler->saveProfileImage(d->version, QString());
        if (path.isEmpty())
            qDebug() << "Error saving profile image.";
        else
            qDebug().noquote() << "Profile image saved to: " + path;
        return;
    }
    d->profiler->setChartType(chosen == checker ? ArgyllCameraProfiler::eColorChecker
                                                : ArgyllCameraProfiler::eColorCheckerSG);
    QProgressDialog progress(tr("Profiling the chart..."), tr("Cancel"), 0, 3);
    progress.setWindowTitle(tr("Camera Profile"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    d->profiler->setProgress([&progress](int done, int steps, const QString &step) {
        progress.setMaximum(steps);
        progress.setValue(done);
        if (!step.isEmpty())
            progress.setLabelText(step);
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
    QString path;
    try {
        path = d->profiler->createProfile(d->version);
    } catch (const MError &error) {
        d->profiler->setProgress({});
        progress.reset();
        qDebug().noquote() << "Profiling failed:" << error.message();
        Prompter::current()->tellCritical(tr("Camera Profile"),
                                          tr("The chart could not be profiled.\n\n%1").arg(error.message()));
        return;
    }
    d->profiler->setProgress({});
    progress.reset();
    if (!path.isNull())
        qDebug().noquote() << "Profile saved to: " + path;
}
