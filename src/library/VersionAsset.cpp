/*
 * Implements the catalog side of a version: its row, its link to the image master, its child
 * assets and its curve tables. A version starts with whatever row it was given through setVTI;
 * run() uses the id in that row to load the full one and then marks the version loaded. Child
 * getters fill a slot on first request and return the held child afterwards, while one template,
 * forEachChildSlot, gives the constructor and the release passes the same view of those slots. Row
 * access takes only the row mutex and copies, so it can be nested inside the other locks. Children
 * taken out of their slots here are kept in a local reference until the mutex is released.
 */
#include "VersionAsset.h"

#include "AssetManager.h"
#include "ChildSlotRelease.h"
#include "CameraReaderAsset.h"
#include "CatalogObjectMakers.h"
#include "CatalogTables.h"
#include "ImageMasterAsset.h"
#include "ImagePipeline.h"
#include "MAssert.h"
#include "PipeFilter.h"
#include "Pipes.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "TMMangler.h"
#include "TileStack.h"
#include "VersionAllocator.h"
#include "VersionTable.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>


VersionChildMakers &VersionChildMakers::installed()
{
    // The language guarantees that this object is constructed once, even when several threads call
    // first. Its members have no lock, so they must be assigned before other threads start asking
    // versions for children.
    static VersionChildMakers makers;
    return makers;
}

VersionAsset::VersionAsset(const AssetPtr<ImageMasterAsset> &master, Allocator *allocator)
    : IoAsset(BaseAssetPtr(), allocator ? allocator : VersionAllocator::s_allocator), m_master(master),
      m_readyWait(this)
{
    // A slot needs its parent before it can hold a child. The stacks get theirs here, so the pass
    // below skips them. The keyed maps are still empty at this point, so an entry added to them
    // later must be given its parent where it is added.
    for (auto &stacks : m_stacks)
        for (ChildAssetPtr<TileStack> &slot : stacks)
            slot.setParent(this);
    forEachChildSlot([this](auto &slot) {
        if (!slot.parentAsset())
            slot.setParent(this);
    });
    // The ready wait answers on the GUI thread, wherever the allocator made the version.
    if (QCoreApplication *app = QCoreApplication::instance(); app && m_readyWait.thread() != app->thread())
        m_readyWait.moveToThread(app->thread());
}

VersionAsset::~VersionAsset()
{
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        // A snapshot with a use count above zero still has a consumer that will read and release
        // it, so deleting it here would leave that consumer with a dangling pointer.
        M_ASSERT(m_processingSettings == nullptr || m_processingSettings->useCount() == 0,
                 "The whole plan doesn't work");
        delete m_processingSettings;
        m_processingSettings = nullptr;
    }
    {
        std::unique_lock<std::shared_mutex> lock(m_lutLock);
        m_luts.clear();
    }
    m_master.clear();
}

// --- the row ----------------------------------------------------------------------------------

DbID VersionAsset::getSettingsID()
{
    std::lock_guard<std::mutex> lock(m_rowMutex);
    return m_row.getSettingsID();
}

DbID VersionAsset::getThumbID() const
{
    std::lock_guard<std::mutex> lock(m_rowMutex);
    return m_row.getThumbID();
}

MString VersionAsset::getName() const
{
    std::lock_guard<std::mutex> lock(m_rowMutex);
    return m_row.getName();
}

MString VersionAsset::getUUID() const
{
    std::lock_guard<std::mutex> lock(m_rowMutex);
    return m_row.getUUID();
}

VersionTableItem VersionAsset::vti() const
{
    std::lock_guard<std::mutex> lock(m_rowMutex);
    // Returns a copy, so the caller can change it or pass it to the catalog without holding the
    // lock; nothing reaches the version until setVTI stores it back.
    return m_row;
}

void VersionAsset::setVTI(const VersionTableItem &row)
{
    std::lock_guard<std::mutex> lock(m_rowMutex);
    m_row = row;
}

void VersionAsset::setThumbID(DbID thumbID)
{
    std::lock_guard<std::mutex> lock(m_rowMutex);
    m_row.setThumbID(thumbID);
}

int VersionAsset::rename(const MString &name, bool store)
{
    // The row is copied under the lock and written after it is released, so threads reading the
    // name or an id do not wait for the catalog.
    VersionTableItem row;
    {
        std::lock_guard<std::mutex> lock(m_rowMutex);
        m_row.setName(name);
        row = m_row;
    }
    if (store)
        CatalogTables::instance().versionTable()->updateItem(row);
    return 0;
}

AssetPtr<ImageMasterAsset> VersionAsset::imageMaster()
{
    // No use of the version: a stack being built under the version's mutex asks for the master,
    // and a use must not be added under that mutex; the mutex alone guards the pointer.
    QMutexLocker<AssetMutex> locker(assetMutex());
    if (m_master.isNull()) {
        // The lookup goes by the master id of the row in memory, so that id must be set before the
        // first call. An asset of another class fails the cast and leaves the pointer null, and
        // the next call then looks it up again.
        const BaseAssetPtr found = AssetManager::instance().getAsset(vti().getMasterID(), "", false);
        m_master = AssetPtr<ImageMasterAsset>(dynamic_cast<ImageMasterAsset *>(found.asset()));
    }
    return m_master;
}

TMReturnStatus VersionAsset::run()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    if (imageMaster().isNull()) {
        qDebug() << "VersionAsset::run() - no image master";
        return complete(1);
    }
    // The copy supplies the id for the table read and receives the columns. A failed read
    // therefore leaves the row in memory unchanged.
    VersionTableItem row = vti();
    if (!row.getID().isValid()) {
        qDebug() << "VersionAsset::run() - invalid table item id";
        return complete(1);
    }
    if (!CatalogTables::instance().versionTable()->getItem(row)) {
        qDebug() << "VersionAsset::run() - unable to get item";
        return complete(1);
    }
    setVTI(row);
    // The flag is raised only after the new row is stored; in the other order valid() could judge
    // the old row as a loaded one.
    m_valid.store(true, std::memory_order_release);
    touch();
    return complete(0);
}

bool VersionAsset::valid()
{
    if (!m_valid.load(std::memory_order_acquire))
        return false;
    const VersionTableItem row = vti();
    return row.getID().isValid() && row.getMasterID().isValid() && row.getSettingsID().isValid();
}

void VersionAsset::setValid(bool valid)
{
    m_valid.store(valid, std::memory_order_release);
}

QString VersionAsset::caption()
{
    return QStringLiteral("Version ") + getName().qstring();
}

// --- children ---------------------------------------------------------------------------------

BaseAssetPtr VersionAsset::makeChild(ChildAssetPtr<Asset> &slot, const VersionChildMakers::Maker &maker,
                                     const char *kind)
{
    return childslots::makeChild(this, slot, maker, "VersionAsset", kind);
}

AssetPtr<SettingsAsset> VersionAsset::settingsAsset()
{
    AutoUser user;
    user.use(this);
    return settingsChild();
}

AssetPtr<SettingsAsset> VersionAsset::settingsChild()
{
    // The test and the creation share one lock, so two threads asking at once get the same child.
    // Only the slot mutex is taken, which lets a snapshot build call this while a stack holds its
    // change lock.
    std::lock_guard<std::recursive_mutex> lock(m_slotMutex);
    if (m_settingsAsset.isNull())
        m_settingsAsset = newSettingsChild();
    return AssetPtr<SettingsAsset>(m_settingsAsset.get());
}

SettingsAsset *VersionAsset::newSettingsChild()
{
    return new SettingsAsset(BaseAssetPtr(this));
}

void VersionAsset::dropSettingsChild()
{
    // The child's last reference reaches back into the version, so it goes after the slot lock.
    BaseAssetPtr dropped;
    {
        std::lock_guard<std::recursive_mutex> lock(m_slotMutex);
        dropped = BaseAssetPtr(m_settingsAsset.get());
        m_settingsAsset.clear();
    }
}

bool VersionAsset::hasSettingsAsset()
{
    std::lock_guard<std::recursive_mutex> lock(m_slotMutex);
    return !m_settingsAsset.isNull();
}

BaseAssetPtr VersionAsset::madeSettingsAsset()
{
    std::lock_guard<std::recursive_mutex> lock(m_slotMutex);
    return BaseAssetPtr(m_settingsAsset.get());
}

BaseAssetPtr VersionAsset::versionWriterAsset()
{
    return makeChild(m_versionWriter, VersionChildMakers::installed().versionWriter, "version writer");
}

BaseAssetPtr VersionAsset::vSettingsWriterAsset()
{
    return makeChild(m_settingsWriter, VersionChildMakers::installed().settingsWriter, "settings writer");
}

BaseAssetPtr VersionAsset::thumbJpeg()
{
    return makeChild(m_thumbJpeg, VersionChildMakers::installed().thumbJpeg, "thumbnail JPEG");
}

BaseAssetPtr VersionAsset::thumb()
{
    return makeChild(m_thumb, VersionChildMakers::installed().thumb, "thumbnail");
}

BaseAssetPtr VersionAsset::previewJpeg()
{
    return makeChild(m_previewJpeg, VersionChildMakers::installed().previewJpeg, "preview JPEG");
}

BaseAssetPtr VersionAsset::preview()
{
    return makeChild(m_preview, VersionChildMakers::installed().preview, "preview");
}

BaseAssetPtr VersionAsset::pluginData()
{
    return makeChild(m_pluginData, VersionChildMakers::installed().pluginData, "plug-in data");
}

int VersionAsset::mainStep(const char *filterName)
{
    const PipeFilter *filter = Pipe::instance().filter(QString::fromLatin1(filterName));
    return filter ? filter->step() : -1;
}

int VersionAsset::autoLevelMip()
{
    constexpr int kSmallest = 4;
    AssetPtr<ImageMasterAsset> master;
    try {
        master = imageMaster();
    } catch (...) {
        // A master the catalog cannot give (a version made outside one) has no known size.
        return kSmallest;
    }
    if (master.isNull() || !master->valid() || master->mipSize(0).isEmpty())
        return kSmallest;
    // Goes from the smallest picture to larger ones and stops at the first with enough pixels. If
    // mip 4 is 300 x 200, its 60000 pixels fall short of 65536; mip 3 at 600 x 400 has 240000, so
    // the result is 3. Widening to 64 bits before multiplying keeps large sizes from overflowing.
    for (int mip = kSmallest; mip > 0; --mip) {
        const QSize size = master->mipSize(mip);
        if (qint64(size.width()) * size.height() >= kAutoLevelPixels)
            return mip;
    }
    return 0;
}

BaseAssetPtr VersionAsset::autoLevelHistogram()
{
    AutoUser user;
    user.use(this);
    // Before the slot's lock: the master is looked up under the version's mutex.
    const int mip = autoLevelMip();
    std::lock_guard<std::recursive_mutex> lock(m_slotMutex);
    if (m_histogram.isNull()) {
        const auto &make = VersionChildMakers::installed().histogram;
        // Step and level count only for the request that makes the child; later requests get the
        // held histogram whatever autoLevelMip() gives by then. With "AutoLevel" at step 7, the
        // histogram is made for step 6.
        Asset *child = make ? make(AssetPtr<VersionAsset>(this), mainStep("AutoLevel") - 1, mip) : nullptr;
        if (!child) {
            qDebug() << "VersionAsset: no maker of histogram assets";
            return BaseAssetPtr();
        }
        m_histogram = child;
    }
    return BaseAssetPtr(m_histogram.get());
}

BaseAssetPtr VersionAsset::claravix(bool crop)
{
    const auto &make = VersionChildMakers::installed().claravix;
    const int step = mainStep("Claravix") - 1;
    // The makers in the table take a step and a crop flag, so a lambda binds both to fit the
    // one-argument form makeChild expects. Capturing the maker by reference is sound because the
    // table is a static object. Without a maker an empty function is passed on, since a lambda
    // around it would look like a usable one.
    return makeChild(m_claravix[crop ? 0 : 1],
                     make ? VersionChildMakers::Maker([&make, step, crop](const AssetPtr<VersionAsset> &version) {
                         return make(version, step, crop);
                     })
                          : VersionChildMakers::Maker(),
                     "automatic-correction");
}

void VersionAsset::invalidateThumb(ThumbChangeType kind)
{
    if (kind == VersionWritten) {
        AutoUser user;
        user.use(this);
        // Declaration order matters: locals are destroyed in reverse, so the locker releases the
        // mutex first, then the dropped children go, and the use of the version ends last.
        Dropped dropped;
        QMutexLocker<AssetMutex> locker(assetMutex());
        for (ChildAssetPtr<Asset> *slot : {&m_thumbJpeg, &m_previewJpeg}) {
            if (*slot) {
                dropped.emplace_back(slot->get());
                slot->clear();
            }
        }
    }
    // Runs after the block above has released the asset mutex, because thumb() may have to make
    // the thumbnail and the reset calls into another layer.
    const BaseAssetPtr thumbnail = thumb();
    const auto &reset = VersionChildMakers::installed().resetThumb;
    if (!thumbnail.isNull() && reset)
        reset(thumbnail.asset(), int(kind));
}

// --- letting children go ----------------------------------------------------------------------

template <typename Visit>
void VersionAsset::forEachChildSlot(Visit visit)
{
    // A new child slot must be added to this function, or it gets no parent from the constructor
    // and the release passes never see it. The slot mutex covers the run from the settings asset
    // to the histogram, the two slots it guards. Visitors must accept different slot types and may
    // empty a slot, but must not add or erase map entries during the loops.
    std::unique_lock<std::recursive_mutex> slotLock(m_slotMutex);
    visit(m_settingsAsset);
    visit(m_versionWriter);
    visit(m_settingsWriter);
    visit(m_thumbJpeg);
    visit(m_thumb);
    visit(m_previewJpeg);
    visit(m_preview);
    visit(m_histogram);
    slotLock.unlock();
    visit(m_claravix[0]);
    visit(m_claravix[1]);
    visit(m_pluginData);
    for (auto *keyed : {&m_regionAlphas, &m_regionSources})
        for (auto &entry : *keyed)
            visit(entry.second);
    for (auto &entry : m_exposureLuts)
        visit(entry.second);
    for (int mip = 0; mip < kMipLevels; ++mip) {
        visit(m_stacks[0][mip]);
        visit(m_stacks[1][mip]);
    }
}

void VersionAsset::singleRefChild(Asset *child)
{
    childslots::releaseSingleRefChild(this, child, [this](auto &&visit) { forEachChildSlot(visit); });
}

void VersionAsset::effectiveZeroRefs()
{
    childslots::releaseChildrenHeldOnlyHere(this, m_lastChildRefs, [this](auto &&visit) { forEachChildSlot(visit); });
}

void VersionAsset::purge()
{
    {
        std::unique_lock<std::shared_mutex> lock(m_lutLock);
        m_luts.clear();
    }
    // Records one more than the present count, so 3 child references are stored as 4. This has to
    // come before effectiveZeroRefs(), which hands the counter to the release pass.
    m_lastChildRefs.store(childRefs() + 1, std::memory_order_release);
    effectiveZeroRefs();
}

// --- curve tables -----------------------------------------------------------------------------

unsigned short *VersionAsset::luts(int layer) const
{
    // The version keeps ownership of the returned table. The pointer is good only while the caller
    // holds the lock, since purge() and setLuts() can free the table under the exclusive one.
    const auto it = m_luts.find(layer);
    return it != m_luts.end() ? it->second.get() : nullptr;
}

bool VersionAsset::lutsDirty(int layer) const
{
    const auto it = m_lutsDirty.find(layer);
    // A layer whose flag was never set counts as clean.
    return it != m_lutsDirty.end() && it->second;
}

void VersionAsset::setLuts(int layer, unsigned short *table)
{
    std::unique_ptr<unsigned short[]> &held = m_luts[layer];
    // Resetting a unique_ptr to the pointer it already holds would free the table and keep the
    // dangling address, so storing the same table again does nothing. A new table must come from
    // new[], as it is freed with delete[]. The dirty flag is left to the caller.
    if (held.get() != table)
        held.reset(table);
}

void VersionAsset::setLutsDirty(int layer, bool dirty)
{
    // May insert an entry, so the exclusive lock is needed even when the value does not change.
    m_lutsDirty[layer] = dirty;
}

// --- the pipeline's view ----------------------------------------------------------------------

MString VersionAsset::cameraName()
{
    // The local counted pointer keeps the master alive for the call, after imageMaster() has
    // released the asset mutex.
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    return master.isNull() ? MString() : master->getCamera();
}

BaseAssetPtr VersionAsset::cameraReaderAsset()
{
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    return master.isNull() ? BaseAssetPtr() : BaseAssetPtr(master->cameraReaderAsset().get());
}

QSize VersionAsset::masterFullSize()
{
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    return master.isNull() ? QSize() : master->mipSize(0);
}

void VersionAsset::markMasterDirty()
{
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (master.isNull())
        return;
    master->setXmpDirty(true);
    master->setDirty(true);
}

QString VersionAsset::versionName()
{
    return getName().qstring();
}
