#pragma once

#include "DbID.h"

#include <QHash>
#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTimer>

#include <mutex>

class FileWatchBackend;

// Notices when image files shown in the browser, or the sidecars of opened files, are changed by
// another program, and hands them back to the folder import so that the catalog catches up. The
// program's own sidecar writes are told apart (ignoreXmp before, noticeXmp after) so that they
// cause no import.
//
// One per process (instance/destroy), living on the GUI thread. The browser's folder scan and the
// sidecar writer call in from workers: they change the maps under m_lock and queue the change of
// the watch list, which only the GUI thread touches (the backend, the timers, m_changed). A
// changed path is collected; one second after the first change of a burst the collected files
// become one import job per folder and parent container, and stop being watched until the browser
// registers them again. Files the system refuses to watch (its limit of watches) are polled by
// size and time instead. The program's own moves of files are told (tellMoved): their watches
// follow them instead. Lock order: m_lock, then s_watcherLock briefly (instance() from within
// the settle); never the other way.
class FileWatcher : public QObject
{
    Q_OBJECT

public:
    // What is known of one watched file.
    struct PathData
    {
        PathData() = default;
        PathData(const HID &hid, const DbID &id, const QString &extraPath) : hid(hid), id(id), extraPath(extraPath) {}
        HID hid;
        // The catalog id of the file's version; carried for the callers.
        DbID id;
        // A second watched path: the sidecar of a file of the temporary catalog; else empty.
        QString extraPath;
    };
    // Changed files by folder: (browser entry, file name).
    using FolderFiles = QMultiMap<QString, QPair<HID, QString>>;

    // The singleton, made on first use (moved to the application's thread).
    static FileWatcher *instance();
    // Deletes the singleton; after the event loop has ended, with no caller left.
    static void destroy();

    // Starts watching each entry whose browser entry is not watched yet.
    void addItems(const QMap<QString, PathData> &items);
    // Stops watching the entry's file and sidecar; an entry not watched is ignored.
    void removeItem(const HID &hid);
    // The program is about to write the sidecar / has closed it: its change signals are dropped
    // until a second after the write.
    void ignoreXmp(const QString &sidecar);
    void noticeXmp(const QString &sidecar);
    // The watched path of each browser entry.
    QMap<HID, QString> hids() const;

    // The program moved a file or a folder (a rename, a move, their undo): the watches of the
    // entries at it, or below it, follow to the new place, and the change signal the move raised
    // at the old place is not taken for an outside edit, so nothing is imported again. Does
    // nothing while there is no watcher (nothing is watched then). Any thread.
    static void tellMoved(const QString &from, const QString &to);

    // One job per catalog, in ascending order of the catalog id.
    static void importItems(const QMap<quint64, FolderFiles> &catalogs);
    // One import job per folder (and per parent container of its rows) of the catalog.
    static void importItems(quint64 database, const FolderFiles &files);

    // Replaces the platform backend (taking it); GUI thread, before anything is watched.
    void setBackend(FileWatchBackend *backend);
    // How often refused files are polled (5 s).
    void setPollInterval(int milliseconds);

    // A sidecar's image file: /p/IMG_0042.CR2.xmp is /p/IMG_0042.CR2.
    static QString imageOfSidecar(const QString &sidecar);
    static bool isSidecar(const QString &path);

public slots:
    void fileChanged(const QString &sPath);
    void updateFiles();
    void updateIgnoredFiles();

private:
    FileWatcher();
    ~FileWatcher() override;

    // Size and time of a polled file; exists false for a missing one.
    struct Stamp
    {
        bool exists = false;
        qint64 size = 0;
        qint64 modified = 0;
        bool operator==(const Stamp &other) const = default;
    };
    static Stamp stampOf(const QString &path);

    // Queues a change of the watch list; applied at once on the GUI thread, else queued to it.
    void requestWatch(const QString &path, bool watch);
    void applyWatchChanges();
    // GUI thread, under m_lock.
    void watchNow(const QString &path);
    void unwatchNow(const QString &path);
    bool isWanted(const QString &path) const;
    void rewatchDropped();
    void pollRefused();
    void startExpiryTimer();
    void followMove(const QString &from, const QString &to);

    FileWatchBackend *m_backend = nullptr;
    QMap<HID, QString> m_hids;
    QMap<QString, PathData> m_paths;
    // GUI thread: paths changed since the last settle, and the paths signalled (maybe dropped).
    QSet<QString> m_changed;
    QSet<QString> m_signalled;
    QMap<QString, qint64> m_ignored;
    QTimer m_settleTimer;
    QTimer m_expiryTimer;
    QTimer m_pollTimer;
    // Watch-list changes waiting for the GUI thread, in order; whether a run is queued.
    QList<QPair<QString, bool>> m_pendingWatches;
    bool m_applyQueued = false;
    // Files the system refused to watch, polled instead.
    QHash<QString, Stamp> m_polled;
    bool m_refusalLogged = false;
    mutable std::recursive_mutex m_lock;

    static FileWatcher *s_pWatcher;
    static std::mutex s_watcherLock;
};
