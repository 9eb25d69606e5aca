/*
 * Draws one page of a print queue, cell by cell, on a printer's painter or into a preview image.
 * run() is a state machine: PageSetup, then NextCell, PrepareCell, PlaceCell and Draw for a cell,
 * and at the end Finish and Done. A cell passes from takeNextCell(), which makes its proxy
 * version, to prepareCell() for the tile stack, placeCell() for tiles and clip, and drawTile() or
 * drawCaption(). A null m_proxy after a step tells run() that the cell is over. setUpPage() has to
 * come first, as the cell sizes are computed from its m_pageRect and m_dpi.
 */
#include "PrintPageAsset.h"

#include "BatchAsset.h"
#include "CameraReaderAsset.h"
#include "ExifAsset.h"
#include "Globals.h"
#include "ICCManager.h"
#include "ICCTypes.h"
#include "ImageMasterAsset.h"
#include "MImage.h"
#include "OptionList.h"
#include "Pipes.h"
#include "PostImageExtraPipeSettings.h"
#include "PresetsHome.h"
#include "PrintControllerAsset.h"
#include "PrintItem.h"
#include "PrintLayout.h"
#include "PrintQueue.h"
#include "ProxyVersionAsset.h"
#include "Rename.h"
#include "ResourceManager.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsRequestor.h"
#include "StepAssetWait.h"
#include "TMWaitList.h"
#include "TileSize.h"
#include "TileWaitErrors.h"
#include "VersionAllocator.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <cmath>

namespace {

// A preset is a few kilobytes; a file far beyond that is no preset.
constexpr qint64 kMaxPresetBytes = 16 * 1024 * 1024;

// Swaps the axes of position and size alike: (10, 20) 300 x 200 becomes (20, 10) 200 x 300.
// Applied twice it gives the first rect back.
QRect transposed(const QRect &rect)
{
    return QRect(rect.top(), rect.left(), rect.height(), rect.width());
}

// Null when there is no allocator or the id is invalid; takeNextCell() then leaves the cell empty.
AssetPtr<VersionAsset> versionById(const DbID &id)
{
    VersionAllocator *versions = VersionAllocator::instance();
    return versions && id.isValid() ? AssetPtr<VersionAsset>(versions->findAsset(id)) : AssetPtr<VersionAsset>();
}

} // namespace

PrintPageAsset::PrintPageAsset(PrintQueue *queue, QPainter *painter, QImage *target, PrintControllerAsset *controller)
    : Asset(BaseAssetPtr(), Asset::s_allocator), m_queue(queue), m_painter(painter), m_targetImage(target),
      m_controller(controller)
{
    if (const PrintLayout *layout = queue->layout()) {
        // The cells are the map's keys, and m_currentCell walks them as an iterator. The map must
        // not change once the walk has begun.
        for (const PrintCell &cell : layout->cells())
            m_cellMap.insert(cell, true);
    }
    m_currentCell = m_cellMap.begin();
    const int wanted = queue->imagesPerPage();
    const QList<PrintItem *> items = target ? queue->getPreviewList() : queue->getActiveList();
    // The first versions of the list, at most one page's worth: with 4 images per page and 6
    // items, the first 4. A cell's m_image is an index into m_versions, so the order of the list
    // decides which picture lands in which cell.
    for (const PrintItem *item : items) {
        if (m_versions.size() >= wanted)
            break;
        m_versions.append(item->m_id);
    }
    // The page's proxies read the versions' settings from the catalog: an edit made since the
    // items were queued, still waiting for the settings writer's pause, is stored first, so that
    // the print has the picture as the photographer last left it. (Made on the GUI thread, by the
    // print controller; a preview is not a print and stores nothing.)
    if (!target)
        SettingsRequestor::writePendingNow(m_versions);
    qDebug("#### Setup: %d cells, %d versions", int(m_cellMap.size()), int(m_versions.size()));
    if (QPrinter *printer = queue->printer())
        m_dpi = printer->resolution();
}

PrintPageAsset::~PrintPageAsset()
{
    // Tiles not yet drawn still have this page as a dependent and must not keep a pointer to it.
    for (const AssetPtr<StackTile> &tile : std::as_const(m_tiles))
        tile->removeDependent(this);
}

TMResource *PrintPageAsset::resource() const
{
    return ResourceManager::gui();
}

bool PrintPageAsset::valid()
{
    return false;
}

// Stores the state for the next call of run() and ends this one: Done completes the task, any
// other state requeues it. The page's own wait list is locked here and handed over locked in the
// status, so callers return the result at once.
TMReturnStatus PrintPageAsset::nextStep(int state)
{
    TMWaitList *own = waitList();
    own->lock()->lock();
    m_state = state;
    return TMReturnStatus(state == Done ? TmTask::Complete : TmTask::Requeue, own);
}

bool PrintPageAsset::await(const BaseAssetPtr &asset, AutoUser &user)
{
    return stepwait::awaitAsset(asset, user);
}

TMReturnStatus PrintPageAsset::run()
{
    AutoUser user;
    // A stopped page goes straight to Done. It skips Finish, so assetDone() is not called for it.
    if (m_stopped)
        return nextStep(Done);
    // An asset a step waited for ended without its result. Waiting on it again would start it
    // again: a file that cannot be read (gone, offline, damaged) was read again for ever and the
    // page was never finished. The cell goes on as one whose asset ended without a result; a
    // cancelled or outdated tile is still asked for again.
    if (wokeOn() && wokeError() != 0) {
        const int error = wokeError();
        // The steps requeue themselves, which keeps the last wake: this one is taken once.
        setWokeOn(nullptr);
        setWokeError(0);
        // A tile of an outdated revision, or one stopped while the page is still wanted, is
        // asked for again; every other error is the asset's answer.
        if (!tilewait::askAgainAfter(error, priority() > 0)) {
            // How much is given up depends on the step: while preparing or placing, the whole
            // cell; while drawing, just the first tile, which is the one drawTile() was waiting
            // for. In other states the step below runs as usual.
            switch (m_state) {
            case PrepareCell:
            case PlaceCell:
                qDebug().noquote() << QStringLiteral("PrintPageAsset: the version of cell %1 could not be loaded (error %2); it stays empty")
                                              .arg(m_currentCell.key().m_image)
                                              .arg(error);
                finishCell();
                return nextStep(NextCell);
            case Draw:
                if (!m_tiles.isEmpty()) {
                    qDebug("PrintPageAsset: a tile of cell %d ended without an image (error %d)", m_currentCell.key().m_image,
                           error);
                    m_tiles.first()->removeDependent(this);
                    m_tiles.removeFirst();
                }
                return nextStep(Draw);
            default:
                break;
            }
        }
    }
    switch (m_state) {
    case PageSetup:
        setUpPage();
        return nextStep(NextCell);
    case NextCell:
        if (m_currentCell == m_cellMap.end())
            return nextStep(Finish);
        takeNextCell();
        // takeNextCell() has already moved past a cell that it skipped, so NextCell can simply run
        // again.
        return nextStep(m_proxy.isNull() ? NextCell : PrepareCell);
    case PrepareCell:
        prepareCell(user);
        return nextStep(m_proxy.isNull() ? NextCell : PlaceCell);
    case PlaceCell:
        placeCell(user);
        return nextStep(m_proxy.isNull() ? NextCell : Draw);
    case Draw:
        if (m_currentCell.key().m_isCaption) {
            drawCaption();
            finishCell();
            return nextStep(NextCell);
        }
        // One tile per step. The step that finds the list empty closes the cell.
        if (drawTile(user))
            return nextStep(Draw);
        finishCell();
        return nextStep(NextCell);
    case Finish:
        qDebug("#### Done");
        // The controller counts on hearing of a printed page; a preview page does not report to
        // it.
        if (!m_targetImage) {
            PrintControllerAsset *controller = m_controller ? m_controller : PrintControllerAsset::instance().get();
            controller->assetDone(m_queue);
        }
        return nextStep(Done);
    default:
        return nextStep(Done);
    }
}

// Fixes the page area and resolution in device pixels. A print takes both from the printer, with
// the page area starting at 0, 0. A preview scales the printer's paper to the width of the image.
// Without a printer, or with a null image, a preview keeps the values it had.
void PrintPageAsset::setUpPage()
{
    QPrinter *printer = m_queue->printer();
    if (!m_targetImage) {
        if (printer) {
            m_pageRect = QRectF(0, 0, printer->width(), printer->height());
            m_dpi = printer->resolution();
        }
        qDebug().noquote() << QStringLiteral("PrintPageAsset: printing at %1 dpi, page %2 x %3 px, paper %4 x %5 px, orientation %6")
                                      .arg(m_dpi)
                                      .arg(m_pageRect.width())
                                      .arg(m_pageRect.height())
                                      .arg(printer ? printer->paperRect(QPrinter::DevicePixel).width() : 0)
                                      .arg(printer ? printer->paperRect(QPrinter::DevicePixel).height() : 0)
                                      .arg(printer ? int(printer->pageLayout().orientation()) : -1);
        return;
    }
    if (!printer || m_targetImage->isNull())
        return;
    const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
    const QMargins margins = printer->pageLayout().marginsPixels(printer->resolution());
    const QRectF page = paper.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    // With paper 5100 px wide at the printer and an image of 850 px, s is 1/6, so a left margin of
    // 300 px becomes 50 px. If that paper is 8.5 inches wide, the preview's m_dpi is 850 / 8.5 =
    // 100.
    const double s = paper.width() > 0 ? m_targetImage->width() / paper.width() : 1.0;
    m_pageRect = QRectF(page.left() * s, page.top() * s, page.width() * s, page.height() * s);
    const double paperInches = m_queue->paperSize().width();
    if (paperInches > 0)
        m_dpi = m_targetImage->width() / paperInches;
    // Cell rects count from the corner of the page area, not of the paper. Moving the origin adds
    // the margins to everything drawn later.
    m_painter->setTransform(QTransform::fromTranslate(m_pageRect.left(), m_pageRect.top()));
    qDebug().noquote() << QStringLiteral("PrintPageAsset: preview at %1 dpi, scale %2, page %3 x %4, image %5 x %6")
                                  .arg(m_dpi)
                                  .arg(s)
                                  .arg(m_pageRect.width())
                                  .arg(m_pageRect.height())
                                  .arg(m_targetImage->width())
                                  .arg(m_targetImage->height());
}

// Makes the proxy and the pixel rect for the current cell. A cell without a version is skipped by
// advancing the iterator here and leaving m_proxy null; finishCell() is not called for it, so it
// adds no drawn rect and sends no change.
void PrintPageAsset::takeNextCell()
{
    const PrintCell &cell = m_currentCell.key();
    m_proxy = AssetPtr<ProxyVersionAsset>();
    // A short last page: cells past the page's versions draw nothing, captions included.
    if (cell.m_image < 0 || cell.m_image >= m_versions.size()) {
        ++m_currentCell;
        return;
    }
    const AssetPtr<VersionAsset> real = versionById(m_versions[cell.m_image]);
    if (real.isNull()) {
        qDebug().noquote() << QStringLiteral("PrintPageAsset: the version %1 is gone; its cell stays empty")
                                      .arg(m_versions[cell.m_image].id());
        ++m_currentCell;
        return;
    }
    // The proxy's settings are the page's own: presets change nothing of the version.
    m_proxy = AssetPtr<ProxyVersionAsset>(new ProxyVersionAsset(real));
    m_proxy->setVTI(real->vti());
    // Absolute cells are in millimetres: at 300 dpi, 50.8 mm become 600 px. The exact rect is
    // preferred to the whole-number one.
    if (cell.m_absolute) {
        const double f = m_dpi / 25.4;
        const QRectF mm = cell.m_exactRect.isValid() ? cell.m_exactRect : QRectF(cell.m_rect);
        m_cellRect = QRect(int(mm.x() * f), int(mm.y() * f), int(mm.width() * f), int(mm.height() * f));
    } else {
        // Relative cells are in thousandths of the page area: x = 250 on a page 2400 px wide gives
        // 600. Fractions of a pixel are cut off.
        const double w = m_pageRect.width();
        const double h = m_pageRect.height();
        m_cellRect = QRect(int(cell.m_rect.x() / 1000.0 * w), int(cell.m_rect.y() / 1000.0 * h),
                           int(cell.m_rect.width() / 1000.0 * w), int(cell.m_rect.height() / 1000.0 * h));
    }
}

// Waits for what the version needs, then turns its settings, the cell's shape and the output
// profile into the tile stack that placeCell() lays out. A caption cell stops after the waiting,
// since its text is made from the same version and master, and keeps m_tileStack null.
void PrintPageAsset::prepareCell(AutoUser &user)
{
    const AssetPtr<SettingsAsset> settings = m_proxy->settingsAsset();
    const AssetPtr<ImageMasterAsset> master = m_proxy->imageMaster();
    // The order matters: the master is tested for null before its camera reader and EXIF assets
    // are taken from it, and the first failure ends the chain.
    const bool ready = await(BaseAssetPtr(m_proxy.get()), user) && await(BaseAssetPtr(settings.get()), user)
                       && !master.isNull() && await(BaseAssetPtr(master.get()), user)
                       && await(BaseAssetPtr(master->cameraReaderAsset().get()), user)
                       && await(BaseAssetPtr(master->exifAsset().get()), user);
    if (!ready) {
        qDebug().noquote() << QStringLiteral("PrintPageAsset: the version of cell %1 could not be loaded; it stays empty")
                                      .arg(m_currentCell.key().m_image);
        finishCell();
        return;
    }
    const PrintCell &cell = m_currentCell.key();
    if (cell.m_isCaption)
        return;

    // Read as batch output reads them, after the presets.
    BatchAsset::RenderOptions options;
    {
        // The lock covers both merging the presets and reading the options, so that the options
        // belong to the merged settings. It is released before pushSettings().
        QMutexLocker<AssetMutex> locker(settings->assetMutex());
        addPresets(settings->settings());
        options = BatchAsset::renderOptions(settings->settings());
    }
    const int autorotate = options.autorotate;
    const int colorMode = options.colorMode;
    if (!m_queue->presets().isEmpty())
        m_proxy->pushSettings();
    // Brings a turn of any sign into 0 to 3, because % keeps the sign in C++: -1 gives 3, and 5
    // gives 1.
    m_rotation = ((autorotate % 4) + 4) % 4;

    const AssetPtr<TileStack> whole = m_proxy->tileStack(0);
    QRect source(QPoint(0, 0), whole.isNull() ? QSize() : whole->size());
    const Fitment fit = calculateFitment(cell, m_cellRect.size(), source, m_rotation);
    source = fit.rect;
    double scale = fit.scale;
    m_offset = fit.offset;
    m_rotation = fit.rotation;
    // Changes scale and source together to those of the chosen level, so it must come before both
    // are handed to the pipe settings. The offset is in cell pixels and stays valid.
    const int level = developLevel(scale, source);

    auto *post = new PostImageExtraPipeSettings;
    post->setScale(scale);
    post->setCropRect(source);
    // As batch output develops: the linear working space unless the settings turn colour
    // management off.
    if (colorMode != 0)
        post->setWProfile(MString(QString::fromLatin1(kLinearWorkingProfileName)));
    // A preview is converted for the monitor. A print uses the queue's profile if that file exists
    // and otherwise sRGB, with a log entry when a profile was named but not found.
    if (m_targetImage) {
        post->setProfile(ICCManager::getDefaultMonitorProfileName());
    } else if (!m_queue->profileFile().isEmpty() && QFileInfo::exists(m_queue->profileFile())) {
        post->setProfile(MString(m_queue->profileFile()));
    } else {
        if (!m_queue->profileFile().isEmpty())
            qDebug().noquote() << QStringLiteral("PrintPageAsset: the output profile %1 is missing; printing in sRGB")
                                          .arg(m_queue->profileFile());
        post->setProfile(MString("srgb.icm"));
    }
    m_tileStack = AssetPtr<TileStack>(new TileStack(PostPipe::instance(), post, BaseAssetPtr(m_proxy.get()), level, true));
}

// Finds the turn, scale, offset and source rect that put the area into the cell. The comparison is
// made on the turned picture, but the rect returned is in the coordinates of the unturned one.
// Crop fills the cell and trims the source; other modes show the whole area and centre it.
PrintPageAsset::Fitment PrintPageAsset::calculateFitment(const PrintCell &cell, const QSize &cellSize, const QRect &area,
                                                         int rotation)
{
    Fitment fit;
    fit.rotation = rotation;
    QRect rect = area;
    if (fit.rotation == 1 || fit.rotation == 3)
        rect = transposed(rect);
    if (cell.m_bestFit) {
        const bool cellWide = cellSize.height() < cellSize.width();
        const bool imageWide = rect.height() < rect.width();
        // Best fit adds a quarter turn when just one of the two is wider than high; a turn of 3
        // wraps to 0. A square counts as not wide, so a 600 x 400 picture is turned for a 400 x
        // 400 cell.
        if (cellWide != imageWide) {
            fit.rotation = (fit.rotation + 1) % 4;
            rect = transposed(rect);
        }
    }
    // Keeps the divisions below from a zero size. Scale and offset then stay at the defaults of
    // Fitment.
    if (rect.width() <= 0 || rect.height() <= 0 || cellSize.isEmpty()) {
        fit.rect = area;
        return fit;
    }
    // For a 600 x 400 picture in a 400 x 400 cell, sx is 0.667 and sy is 1. Crop takes 1, making
    // the picture 600 wide and dx -100; otherwise 0.667 is taken, the height is about 267 and dy
    // about 67.
    const float sx = float(cellSize.width()) / float(rect.width());
    const float sy = float(cellSize.height()) / float(rect.height());
    const float scale = cell.m_scaleMode == PrintCell::Crop ? std::max(sx, sy) : std::min(sx, sy);
    const float w = scale * float(rect.width());
    const float h = scale * float(rect.height());
    const float dx = (float(cellSize.width()) - w) / 2.0f;
    const float dy = (float(cellSize.height()) - h) / 2.0f;
    if (cell.m_scaleMode == PrintCell::Crop) {
        fit.offset = QPoint(0, 0);
        // The overhang is turned back into source pixels. In the example rx is -100, so the rect
        // loses 100 px on the left and on the right and becomes 400 x 400.
        const int rx = int(std::floor(dx / scale + 0.5f));
        const int ry = int(std::floor(dy / scale + 0.5f));
        rect.adjust(-rx, -ry, rx, ry);
    } else {
        fit.offset = QPoint(int(std::floor(dx + 0.5f)), int(std::floor(dy + 0.5f)));
    }
    if (fit.rotation == 1 || fit.rotation == 3)
        rect = transposed(rect);
    fit.rect = rect;
    fit.scale = scale;
    return fit;
}

// Picks the smaller level to develop from, each level halving the picture, and restates scale and
// rect for it. A scale of 0.2 becomes 0.4 at level 1 and 0.8 at level 2, if kMaxLevel allows it,
// and a rect 4000 px wide becomes 1000. A scale of exactly 0.5 stays at level 0.
int PrintPageAsset::developLevel(double &scale, QRect &rect)
{
    int level = 0;
    while (level < kMaxLevel && scale < 0.5) {
        ++level;
        scale *= 2.0;
    }
    if (level > 0)
        rect = QRect(rect.left() >> level, rect.top() >> level, rect.width() >> level, rect.height() >> level);
    return level;
}

// Fetches the tiles, registers the page as their dependent and sets the clip and the turn used by
// drawTile(). A cell without a tile stack just gets its own rect as the clip.
void PrintPageAsset::placeCell(AutoUser &user)
{
    if (m_currentCell.key().m_isCaption || m_tileStack.isNull()) {
        m_painter->setClipRect(m_cellRect, Qt::ReplaceClip);
        return;
    }
    if (!await(BaseAssetPtr(m_tileStack.get()), user)) {
        finishCell();
        return;
    }
    const QSize size = m_tileStack->size();
    m_tiles = m_tileStack->tilesIn(QRect(QPoint(0, 0), size), -1);
    // A tile whose borrowed priority falls below 0 is given up as wanted by nobody, and the page
    // would ask for it again for ever: the steps down stop at 0, however low the page's
    // requestor stands (the controller's is high; a preview's may not be).
    const int floor = std::max(0, priority());
    // With a floor of 2 the steps are 0, -1, -2, -2 and so on. The page does not wait here, so the
    // lock of the list that waitRedispatch() returns is released at once.
    for (int i = 0; i < m_tiles.size(); ++i) {
        // Computed in drawing order, each tile a little behind the one before it.
        m_tiles[i]->addDependent(this, -std::min(i, floor));
        m_tiles[i]->waitRedispatch()->lock()->unlock();
    }
    m_imageRect = QRect(m_cellRect.topLeft() + m_offset, size);
    m_transform = QTransform();
    if (m_rotation != 0) {
        // The turn is about the origin and moves the picture away. A rect at (10, 20) of 300 x 200
        // turned by -90 degrees lies at (20, -310) with 200 x 300, so it must move by (-10, 330)
        // to keep its corner. translate() acts before the rotation, hence that shift is first
        // mapped back through the inverse.
        m_transform.rotate(m_rotation * -90.0);
        const QRect turned = m_transform.mapRect(m_imageRect);
        const QPointF shift = m_transform.inverted().map(QPointF(m_imageRect.topLeft() - turned.topLeft()))
                              - m_transform.inverted().map(QPointF(0, 0));
        m_transform.translate(shift.x(), shift.y());
    }
    // The clip also cuts off the pads of the outermost tiles, which reach beyond the picture.
    m_painter->setClipRect(m_transform.mapRect(m_imageRect), Qt::ReplaceClip);
}

// Takes the first tile off the list whether or not it has an image, so that the list always
// shrinks, and returns false once it is empty. A tile without an image leaves its place unpainted.
bool PrintPageAsset::drawTile(AutoUser &user)
{
    if (m_tiles.isEmpty())
        return false;
    const AssetPtr<StackTile> tile = m_tiles.first();
    const bool ready = await(BaseAssetPtr(tile.get()), user);
    QRect tileRect(QPoint(tile->x(), tile->y()) + m_imageRect.topLeft(), TileSize::size());
    QImage picture = ready ? convertBImage(tile->image()) : QImage();
    // The converted picture includes the pad on every side, so it is drawn that much further left
    // and up: with a pad of 2, a tile at x = 256 starts at 254.
    const int pad = ready && tile->image() ? tile->image()->pad() : 0;
    if (m_rotation != 0 && !picture.isNull()) {
        picture = picture.transformed(QTransform().rotate(m_rotation * -90.0), Qt::FastTransformation);
        tileRect = m_transform.mapRect(tileRect);
    }
    user.remove(BaseAssetPtr(tile.get()));
    tile->removeDependent(this);
    m_tiles.removeFirst();
    if (!picture.isNull())
        m_painter->drawImage(QPoint(tileRect.left() - pad, tileRect.top() - pad), picture);
    else
        qDebug("PrintPageAsset: a tile of cell %d had no image", m_currentCell.key().m_image);
    return true;
}

// Expands the cell's pattern for its version and draws it centred and wrapped. Without a renamer
// the pattern itself is the text. The painter's font is put back at the end, since the painter is
// shared by the cells.
void PrintPageAsset::drawCaption()
{
    const PrintCell &cell = m_currentCell.key();
    if (cell.m_renameString.isEmpty())
        return;
    QString text;
    if (Rename *renamer = globals ? globals->getRenamer() : nullptr) {
        // A caption consumes no counter.
        renamer->sessionStart(true);
        text = renamer->generateFilename(m_proxy->imageMaster(), AssetPtr<VersionAsset>(m_proxy.get()), cell.m_renameString,
                                         std::nullopt, false);
        renamer->sessionEnd();
    } else {
        text = cell.m_renameString;
    }
    // Text may run over the edge of its cell. The setClipRect() call for the next cell switches
    // clipping on again.
    m_painter->setClipping(false);
    const QFont kept = m_painter->font();
    QFont font = kept;
    if (!cell.m_fontName.isEmpty())
        font.setFamily(cell.m_fontName);
    // Points are of the paper: a preview image's own resolution (its dots per metre) is not the
    // paper's, so the size is turned into points of the device at the page's resolution, and the
    // preview's caption takes the room on its picture of the page that the printed one takes.
    if (cell.m_fontSize > 0) {
        // A 12 point caption on a preview at 100 dpi, on a device of 96 dpi, is set in 12.5
        // points.
        const double deviceDpi = m_painter->device() ? m_painter->device()->logicalDpiY() : 0.0;
        const double scale = deviceDpi > 0 && m_dpi > 0 ? m_dpi / deviceDpi : 1.0;
        font.setPointSizeF(cell.m_fontSize * scale);
    }
    if (cell.m_fontSize <= 0) {
        const QFontMetricsF metrics(kept, m_painter->device());
        double widest = 0;
        double heights = 0;
        for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
            widest = std::max(widest, metrics.horizontalAdvance(line));
            heights += metrics.height();
        }
        if (widest > 0 && heights > 0) {
            // Without a given size the text is fitted to the cell: lines measuring 200 x 20 in a
            // 400 x 100 cell allow a factor of min(2, 5) = 2, and the 0.9 leaves a little room,
            // giving 1.8 times the font's size.
            const double f = std::min(m_cellRect.width() / widest, m_cellRect.height() / heights);
            font.setPointSizeF(font.pointSizeF() * f * 0.9);
        }
    }
    m_painter->setFont(font);
    m_painter->drawText(m_cellRect, int(Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap), text);
    m_painter->setFont(kept);
}

// Closes a cell, whether drawn or given up, and moves to the next. Clearing m_proxy is what sends
// run() back to NextCell.
void PrintPageAsset::finishCell()
{
    if (m_currentCell != m_cellMap.end()) {
        // Recorded first, since the choice of rect looks at m_tileStack and at the current cell,
        // and both change below.
        m_drawnRects.append(m_currentCell.key().m_isCaption || m_tileStack.isNull() ? m_cellRect : m_imageRect);
        ++m_currentCell;
    }
    for (const AssetPtr<StackTile> &tile : std::as_const(m_tiles))
        tile->removeDependent(this);
    m_tiles.clear();
    m_tileStack = AssetPtr<TileStack>();
    m_proxy = AssetPtr<ProxyVersionAsset>();
    // Whoever asked for the page hears of every finished cell.
    sendAssetChanged();
}

// Turns a tile, pads included, into an 8-bit picture. A null image is returned for any other
// layout, and drawTile() then skips the tile.
QImage PrintPageAsset::convertBImage(const MImage *image)
{
    if (!image || image->isNull() || !image->planer() || image->bytesPerChannel() != 2 || image->numChannels() < 3) {
        qDebug("PrintPageAsset: a tile that is not planar 16-bit RGB cannot be drawn");
        return QImage();
    }
    const int width = image->paddedWidth();
    const int height = image->paddedHeight();
    QImage picture(width, height, QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    const int pad = image->pad();
    const std::ptrdiff_t plane = image->planeWords();
    for (int i = 0; i < height; ++i) {
        // Rows above and below the image are its pads: the rows before the first and after the
        // last, reached from the first row's start with its pad.
        const uint16_t *red = image->fullScanLine16(0) + std::ptrdiff_t(i - pad) * image->rowWords();
        const uint16_t *green = red + plane;
        const uint16_t *blue = green + plane;
        auto *out = reinterpret_cast<QRgb *>(picture.scanLine(i));
        // Keeps the upper byte of each 16-bit value: 65535 becomes 255, and 255 becomes 0.
        for (int j = 0; j < width; ++j)
            out[j] = qRgb(red[j] >> 8, green[j] >> 8, blue[j] >> 8);
    }
    return picture;
}

// Merges the queue's comma-separated presets into the given settings in the order listed.
// prepareCell() holds the settings' mutex during the call. A preset that cannot be used is passed
// over and the rest still apply.
void PrintPageAsset::addPresets(Settings *settings) const
{
    const QString presets = m_queue->presets();
    if (presets.isEmpty() || !settings)
        return;
    const QString home = QFileInfo(presetsHome()).absolutePath();
    for (const QString &name : presets.split(u',')) {
        const QString path = home + u'/' + name + QStringLiteral(".xmp");
        // A name is a path below the user home; one that leaves it names no preset (decision 14).
        const QString clean = QDir::cleanPath(path);
        // Any part that is ".." rules a name out, even if the cleaned path would end up below the
        // home again, as in "a/../b". The slash after home keeps a sibling folder whose name
        // merely begins the same from matching.
        if (name.isEmpty() || QDir::isAbsolutePath(name) || !clean.startsWith(home + u'/')
            || name.split(u'/').contains(QStringLiteral(".."))) {
            qDebug().noquote() << QStringLiteral(" PrintPageAsset::addPresets() - no data in preset ") + path;
            continue;
        }
        QByteArray bytes;
        {
            QFile file(path);
            // The size is tested before reading. A file that is missing, empty or too large leaves
            // bytes empty and is passed over below.
            if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxPresetBytes)
                bytes = file.readAll();
        }
        if (bytes.isEmpty()) {
            qDebug().noquote() << QStringLiteral(" PrintPageAsset::addPresets() - no data in preset ") + path;
            continue;
        }
        // The try block is inside the loop, so a preset with broken XMP costs that preset and not
        // the ones after it.
        try {
            SXMPMeta meta;
            meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()), 0);
            XQString prefix;
            if (!SXMPMeta::GetNamespacePrefix(kXMP_NS_TopLevel, &prefix))
                continue;
            // The prefix from the toolkit already ends in a colon, so the name is appended
            // directly.
            const QString settingsPath = QString(prefix) + QLatin1String("settings");
            if (!meta.DoesPropertyExist(kXMP_NS_TopLevel, settingsPath.toUtf8().constData()))
                continue;
            Settings loaded(false);
            // Imported into a separate object first; the page's settings are touched only if the
            // import succeeds.
            if (loaded.importXMP(meta, settingsPath + u'/', QString::fromLatin1(kXMP_NS_TopLevel)))
                settings->update(&loaded, false);
        } catch (const XMP_Error &error) {
            qDebug().noquote() << QStringLiteral("XMP Error: %1, %2").arg(error.GetID()).arg(QString::fromUtf8(error.GetErrMsg()));
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Error with preset: ") + path;
        }
    }
}
