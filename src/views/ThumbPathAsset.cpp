#include "ThumbPathAsset.h"

#include "DbManager.h"
#include "ImageMasterAsset.h"
#include "PathAsset.h"
#include "TMMangler.h"
#include "ThumbAssetWait.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QFileInfo>

#include <mutex>

namespace {

class FileWatcherHandOff : public ThumbPathAsset::Watcher
{
public:
    QMap<HID, QString> knownHids() override { return FileWatcher::instance()->hids(); }
    void importItems(const QMap<quint64, FileWatcher::FolderFiles> &imports) override
    {
        FileWatcher::importItems(imports);
    }
    void addItems(const QMap<QString, FileWatcher::PathData> &items) override
    {
        FileWatcher::instance()->addItems(items);
    }
    void removeItem(const HID &hid) override { FileWatcher::instance()->removeItem(hid); }
};

std::atomic<ThumbPathAsset::Watcher *> s_testWatcher{nullptr};

ThumbPathAsset::Watcher &watcher()
{
    static FileWatcherHandOff handOff;
    ThumbPathAsset::Watcher *test = s_testWatcher.load(std::memory_order_acquire);
    return test ? *test : handOff;
}

// The sidecar of an image of the temporary database: path.xmp, else path.XMP, else none.
QString sidecarOf(const QString &image)
{
    for (const char *suffix : {".xmp", ".XMP"}) {
        const QFileInfo sidecar(image + QLatin1String(suffix));
        if (sidecar.exists())
            return sidecar.absoluteFilePath();
    }
    return QString();
}

} // namespace

ThumbPathView::~ThumbPathView() = default;
ThumbPathAsset::Watcher::~Watcher() = default;

void ThumbPathAsset::setWatcherForTesting(Watcher *recorder)
{
    s_testWatcher.store(recorder, std::memory_order_release);
}

ThumbPathAsset::ThumbPathAsset(ThumbPathView *view) : Asset(BaseAssetPtr(), Asset::s_allocator), m_view(view) {}

ThumbPathAsset::~ThumbPathAsset() = default;

void ThumbPathAsset::forgetView()
{
    std::lock_guard<std::mutex> viewLock(m_viewLock);
    m_view = nullptr;
}

bool ThumbPathAsset::valid()
{
    return m_valid.load(std::memory_order_acquire);
}

void ThumbPathAsset::restart()
{
    // Under the wait-list lock, against the end of a run: a run about to complete sees the
    // restart and scans again; one that completed is no longer active and is queued afresh.
    TMWaitList *list = waitList();
    std::lock_guard<TMMutex> lock(*list->lock());
    m_restarts.fetch_add(1, std::memory_order_acq_rel);
    m_state.store(Scan, std::memory_order_release);
    m_valid.store(false, std::memory_order_release);
    if (!isActive())
        TMMangler::instance().run(this, true);
}

void ThumbPathAsset::leaveOut(const HID &hid, const char *what)
{
    qDebug().nospace() << "ThumbPathAsset::run(): the " << what << " of " << hid
                       << " ended with an error; left out until the next restart";
    m_leftOut.insert(hid);
    m_pending.remove(hid);
}

void ThumbPathAsset::scan()
{
    m_pending.clear();
    const QMap<HID, QString> known = watcher().knownHids();
    QMap<HID, AssetPtr<VersionAsset>> shown;
    {
        std::lock_guard<std::mutex> viewLock(m_viewLock);
        if (m_view)
            shown = m_view->shownVersions();
    }
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        if (known.contains(it.key()) || m_handed.count(it.key()) || m_leftOut.count(it.key()))
            continue;
        if (it->isNull()) {
            qDebug().nospace().noquote() << "ThumbPathAsset::run(): Version is NULL. HID = " << it.key();
            continue;
        }
        m_pending.insert(it.key(), *it);
    }
    m_state.store(m_pending.isEmpty() ? Done : Register, std::memory_order_release);
}

ThumbPathAsset::Readiness ThumbPathAsset::await(const HID &hid, const BaseAssetPtr &asset, const char *what,
                                                 AutoUser &user, TMReturnStatus &status)
{
    m_waitingFor = asset;
    int error = 0;
    if (!asset.isNull() && thumbwait::mustWait(*this, asset, &user, status, error))
        return MustWait;
    if (asset.isNull() || error != 0) {
        leaveOut(hid, what);
        return LeftOut;
    }
    return Ready;
}

bool ThumbPathAsset::viewEnded()
{
    std::lock_guard<std::mutex> viewLock(m_viewLock);
    return m_view == nullptr;
}

bool ThumbPathAsset::mustEndRegistering(TMReturnStatus &status)
{
    // Nothing is waited for, nor handed over, for a view that ended.
    if (viewEnded()) {
        m_waitingFor.clear();
        return false;
    }
    AutoUser user;
    // Every asset of every pending version ready, in HID order, before anything is handed over.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const HID hid = it.key();
        const AssetPtr<VersionAsset> version = *it;
        ++it;
        m_waitingHid = hid;
        Readiness readiness = await(hid, BaseAssetPtr(version.get()), "version", user, status);
        AssetPtr<ImageMasterAsset> master;
        if (readiness == Ready) {
            master = version->imageMaster();
            readiness = await(hid, BaseAssetPtr(master.get()), "image master", user, status);
        }
        if (readiness == Ready) {
            const AssetPtr<PathAsset> folder =
                master->pathID().isValid() ? master->pathAsset() : AssetPtr<PathAsset>();
            readiness = await(hid, BaseAssetPtr(folder.get()), "folder", user, status);
        }
        if (readiness == MustWait)
            return true;
    }
    m_waitingFor.clear();

    QMap<QString, FileWatcher::PathData> watches;
    QMap<QString, HID> winners;
    QMap<quint64, FileWatcher::FolderFiles> imports;
    const quint64 temporary = DbManager::tmpDb();
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        const AssetPtr<ImageMasterAsset> master = it.value()->imageMaster();
        const QString image = master->filePathName().qstring();
        if (image.isEmpty()) {
            leaveOut(it.key(), "file path");
            continue;
        }
        const bool inTemporary = it.key().database() == temporary;
        // A later version of the same master, in HID order, takes the file's record.
        watches.insert(image, FileWatcher::PathData(it.key(), it.value()->getID(), inTemporary ? sidecarOf(image) : QString()));
        winners.insert(image, it.key());
        // In a catalog the program writes the own sidecar itself; another program's edit of the
        // outside one is taken in wherever the file is shown.
        const int stale = master->staleParts();
        if ((inTemporary ? stale : stale & ~ImageMasterAsset::OwnSidecarChanged) != 0) {
            const QFileInfo file(image);
            imports[it.key().database()].insert(file.absolutePath(), qMakePair(it.key(), file.fileName()));
        }
    }
    if (viewEnded())
        return false;
    watcher().importItems(imports);
    if (viewEnded())
        return false;
    // Handed over, then checked against the view, each under one lock at a time: the watcher
    // holds its lock on the GUI thread through the catalog work of its imports, which may show a
    // message and run events (a view's end among them), so no run takes the watcher's lock while
    // it holds the scanner's or the view's.
    watcher().addItems(watches);
    QSet<HID> gone;
    {
        // An item lets go of its file's watch as it ends, and one the view let go of while the
        // pass waited had nothing to let go of yet; nor had the items of a view that ended since
        // the look above (forgetView, which waits for this lock, comes before its items end).
        // Those watches are taken back; an item still there now lets go of its own.
        std::lock_guard<std::mutex> viewLock(m_viewLock);
        const QMap<HID, AssetPtr<VersionAsset>> shown =
            m_view ? m_view->shownVersions() : QMap<HID, AssetPtr<VersionAsset>>();
        for (const HID &hid : std::as_const(winners)) {
            if (!shown.contains(hid))
                gone.insert(hid);
        }
    }
    for (const HID &hid : std::as_const(gone))
        watcher().removeItem(hid);
    for (const HID &hid : std::as_const(winners)) {
        if (!gone.contains(hid))
            m_handed.insert(hid);
    }
    return false;
}

bool ThumbPathAsset::takeRestart()
{
    const int restarts = m_restarts.load(std::memory_order_acquire);
    if (restarts == m_restartsSeen)
        return false;
    m_restartsSeen = restarts;
    m_handed.clear();
    m_leftOut.clear();
    m_waitingFor.clear();
    m_state.store(Scan, std::memory_order_release);
    return true;
}

TMReturnStatus ThumbPathAsset::run()
{
    if (!takeRestart() && !m_waitingFor.isNull() && wokeOn() == m_waitingFor->waitList() && wokeError() != 0) {
        leaveOut(m_waitingHid, "asset");
        m_waitingFor.clear();
    }
    TMReturnStatus status(TmTask::Complete, nullptr);
    for (;;) {
        switch (m_state.load(std::memory_order_acquire)) {
        case Scan:
            scan();
            break;
        case Register:
            if (mustEndRegistering(status))
                return status;
            m_state.store(Scan, std::memory_order_release);
            break;
        default: {
            thumbwait::assertWorker();
            TMWaitList *list = waitList();
            list->lock()->lock();
            if (takeRestart()) {
                list->lock()->unlock();
                break;
            }
            m_valid.store(true, std::memory_order_release);
            return TMReturnStatus(TmTask::Complete, list);
        }
        }
        takeRestart();
    }
}
