#include "StackTile.h"

#include "MAssert.h"
#include "MImage.h"
#include "PipeSettings.h"
#include "PluginTileImpl.h"
#include "TMMangler.h"
#include "TileStack.h"

#include <QDebug>

#include <memory>

namespace {

// The lowest priority a tile's wait list reports: a tile that no task waits for, no requestor
// asks for and no dependant needs has a negative priority, which its run takes as the sign to
// give up.
constexpr int kTilePriorityFloor = int(0xf0000000);

// The slots of alpha images a tile starts with; a run sizes them to its settings' layers.
constexpr int kInitialAlphaSlots = 11;

bool sameTileFormat(const MImage &a, const MImage &b)
{
    return a.numChannels() == b.numChannels() && a.bytesPerChannel() == b.bytesPerChannel()
           && a.planer() == b.planer() && a.width() == b.width() && a.height() == b.height()
           && a.paddedWidth() == b.paddedWidth() && a.paddedHeight() == b.paddedHeight();
}

bool alphaIndexInRange(const char *operation, int index, size_t count)
{
    if (index >= 0 && size_t(index) < count)
        return true;
    qDebug().nospace() << "StackTile::" << operation << "  0 <= " << index << " < " << count;
    return false;
}

} // namespace

StackTile::StackTile(TileStack *stack, Allocator *allocator, int step, int column, int row)
    : Asset(BaseAssetPtr(stack), allocator), m_stack(stack), m_pipeSettings(&stack->pipeSettings()),
      m_tileStep(step), m_col(column), m_row(row), m_x(column * stack->pipeSettings().tileSize().width()),
      m_y(row * stack->pipeSettings().tileSize().height()), m_alphaImages(kInitialAlphaSlots, nullptr)
{
    std::lock_guard<TMMutex> lock(*waitList()->lock());
    waitList()->setPriorityFloor(kTilePriorityFloor);
}

StackTile::~StackTile()
{
    M_ASSERT(m_processingSettings == nullptr, "m_processingSettings == NULL");
    TMWaitList *list = waitList();
    list->lock()->lock();
    if (!list->waiters().empty()) {
        list->setError(kDestroyed);
        TMMangler::instance().wake(list); // releases the lock
    } else {
        list->lock()->unlock();
    }
    // A run releases all this when it closes; a tile that never closed a run may still hold some.
    releaseRunResources();
    delete m_image.load(std::memory_order_acquire);
    delete m_proxy.load(std::memory_order_acquire);
}

bool StackTile::valid()
{
    const int state = m_runState.load(std::memory_order_acquire);
    return (state == Delivered || state == Finished) && revision() == m_stack->currentSettingsRevision()
           && image() != nullptr && runError() == 0;
}

bool StackTile::holdsResultOf(int revision) const
{
    const int state = m_runState.load(std::memory_order_acquire);
    // A finished tile whose task is active again is about to start a run that writes its image.
    return ((state == Finished && !isActive()) || state == Delivered) && this->revision() == revision
           && image() != nullptr && runError() == 0;
}

QString StackTile::caption()
{
    return QStringLiteral("StackTile (step %1 @ %2, %3)").arg(m_tileStep).arg(m_col).arg(m_row);
}

AssetPtr<TileStack> StackTile::stack() const
{
    return AssetPtr<TileStack>(m_stack);
}

QMap<QString, QVariant> &StackTile::properties()
{
    M_ASSERT(m_propertyLock.isHeldByCurrentThread(), "Lock the properties");
    return m_properties;
}

QSize StackTile::activeSize() const
{
    return m_stack->activeSize(m_col, m_row, m_tileStep);
}

bool StackTile::contains(int x, int y) const
{
    const QSize active = activeSize();
    return x >= m_x && x < m_x + active.width() && y >= m_y && y < m_y + active.height();
}

// --- queueing -----------------------------------------------------------------------------------

void StackTile::queued()
{
    Asset::queued();
    {
        std::unique_lock<std::mutex> lock(m_permitLock);
        m_permitFree.wait(lock, [this] { return !m_inQueue; });
        m_inQueue = true;
    }
    // Counted from outside the stack's family, so the stack keeps its kept tiles meanwhile. The
    // stack is touched in its allocator when the run begins: the wait-list lock is held here.
    m_heldStack = stack();
}

void StackTile::dequeued()
{
    m_heldStack.clear();
    {
        std::lock_guard<std::mutex> lock(m_permitLock);
        m_inQueue = false;
    }
    m_permitFree.notify_one();
    // Last: it may drop the last reference to the tile.
    Asset::dequeued();
}

// --- images -------------------------------------------------------------------------------------

void StackTile::setImage(MImage *image, bool adopt)
{
    touch();
    storeImage(image, adopt);
}

void StackTile::storeImage(MImage *image, bool adopt)
{
    MImage *current = m_image.load(std::memory_order_acquire);
    if (adopt) {
        m_image.store(image, std::memory_order_release);
        return;
    }
    if (current && image && sameTileFormat(*current, *image)) {
        current->copy(image);
        return;
    }
    MImage *made = nullptr;
    if (image) {
        made = new MImage(1, image->width(), image->height(), image->numChannels(), image->bytesPerChannel(),
                          image->planer(), (image->paddedWidth() - image->width()) / 2);
        made->copy(image);
    }
    m_image.store(made, std::memory_order_release);
    delete current;
}

MImage *StackTile::takeImage()
{
    if (isKept() || isActive())
        return nullptr;
    MImage *image = m_image.exchange(nullptr, std::memory_order_acq_rel);
    if (!image)
        return nullptr;
    m_purged.store(true, std::memory_order_release);
    m_revision.store(0, std::memory_order_release);
    return image;
}

MImage *StackTile::tempImage()
{
    if (!m_tempImage) {
        if (const MImage *image = this->image()) {
            m_tempImage = new MImage(1, image->width(), image->height(), image->numChannels(),
                                     image->bytesPerChannel(), true, image->pad());
        } else {
            const QSize tile = m_pipeSettings->tileSize();
            m_tempImage = new MImage(1, tile.width(), tile.height(), 3, 2, true, m_pipeSettings->tilePad());
        }
    }
    return m_tempImage;
}

void StackTile::clearTempImage()
{
    delete m_tempImage;
    m_tempImage = nullptr;
}

MImage *StackTile::mainLayerImage() const
{
    M_ASSERT(m_mainLayerImage != nullptr, "Opps, null mainlayer image.  Copy it in.");
    return m_mainLayerImage;
}

void StackTile::copyIntoMainLayerImage(MImage *image)
{
    if (m_mainLayerImage && image && m_mainLayerImage->copy(image))
        return;
    delete m_mainLayerImage;
    m_mainLayerImage = MImage::createCopy(image);
}

void StackTile::clearMainLayerImage()
{
    delete m_mainLayerImage;
    m_mainLayerImage = nullptr;
}

// --- alpha images -------------------------------------------------------------------------------

void StackTile::setAlphaImage(int index, MImage *image)
{
    if (alphaIndexInRange("setAlphaImage", index, m_alphaImages.size()))
        m_alphaImages[size_t(index)] = image;
}

MImage *StackTile::alphaImage(int index) const
{
    return alphaIndexInRange("alphaImage", index, m_alphaImages.size()) ? m_alphaImages[size_t(index)] : nullptr;
}

void StackTile::deleteAlphaImage(int index)
{
    if (!alphaIndexInRange("deleteAlphaImage", index, m_alphaImages.size()))
        return;
    delete m_alphaImages[size_t(index)];
    m_alphaImages[size_t(index)] = nullptr;
}

void StackTile::releaseAlphaImages()
{
    for (MImage *&alpha : m_alphaImages) {
        delete alpha;
        alpha = nullptr;
    }
    m_alphaState = NoAlpha;
    m_completedRegions.clear();
    m_regionUser.clear();
}

// --- revisions ----------------------------------------------------------------------------------

bool StackTile::setCachedRevision(MImage *image, bool adopt, int revision, int workingSpace)
{
    std::unique_ptr<MImage> adopted(adopt ? image : nullptr);
    // Without an image there is no result: publishing the revision would make whatever image the
    // tile still holds from an older revision look current.
    if (!image)
        return false;
    {
        std::lock_guard<TMMutex> lock(*waitList()->lock());
        if (isActive())
            return false;
        // Readers may be copying the image of a valid tile; an equal result is not written again.
        if (holdsResultOf(revision))
            return false;
        if (adopt) {
            // Nobody else may hold the image it replaces: readers copy under this lock.
            delete m_image.exchange(adopted.release(), std::memory_order_acq_rel);
        } else {
            storeImage(image, false);
        }
        m_workingSpace.store(workingSpace, std::memory_order_relaxed);
        // A stored result is a successful one, whatever the tile's own last run ended with.
        m_runError.store(0, std::memory_order_release);
        m_runState.store(Finished, std::memory_order_release);
        m_purged.store(false, std::memory_order_release);
        m_revision.store(revision, std::memory_order_release);
    }
    // Outside the lock: a touch may purge other tiles, which takes their wait-list locks.
    touch();
    return true;
}

void StackTile::promoteRevision(int revision)
{
    int expected = revision - 1;
    m_revision.compare_exchange_strong(expected, revision, std::memory_order_acq_rel);
}

// --- prerequisites ------------------------------------------------------------------------------

void StackTile::startPrerequisite(const BaseAssetPtr &asset)
{
    if (!asset)
        return;
    // The prerequisite works for us: it gets our priority (less one).
    asset->addDependent(this, -1);
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    asset->waitRedispatch()->lock()->unlock();
}

void StackTile::startPrereqs()
{
    m_prereqsStarted = true;
    for (const BaseAssetPtr &asset : std::as_const(m_prerequisites))
        startPrerequisite(asset);
}

void StackTile::clearPrereqs()
{
    for (const BaseAssetPtr &asset : std::as_const(m_prerequisites)) {
        if (asset)
            asset->removeDependent(this);
    }
    m_prerequisites.clear();
    m_prereqsStarted = false;
}

void StackTile::addLatePrerequisite(const BaseAssetPtr &asset)
{
    m_prerequisites.append(asset);
    startPrerequisite(asset);
}

// --- the plug-in view ---------------------------------------------------------------------------

PluginTileImpl *StackTile::proxy()
{
    PluginTileImpl *view = m_proxy.load(std::memory_order_acquire);
    if (view)
        return view;
    std::lock_guard<std::mutex> lock(m_proxyLock);
    view = m_proxy.load(std::memory_order_relaxed);
    if (!view) {
        view = new PluginTileImpl(this);
        m_proxy.store(view, std::memory_order_release);
    }
    return view;
}
