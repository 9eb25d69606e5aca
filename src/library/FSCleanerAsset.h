#pragma once

#include "ContainerChildItem.h"
#include "IoAsset.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>

#include <atomic>

class ContainerAsset;

// Purges from the cache catalog the images of one folder whose files have gone from disk, before
// the query container that shows the folder reads its rows (NContainerAsset makes it through
// setFsCleanerMaker, which the start-up installs). It reads the folder's versions and those of
// the stacks it holds, looks their masters' files up on disk and, for the masters whose file is
// gone, deletes the catalog rows that belong to them in one exclusive transaction: every version
// of such a master, their container entries, settings, history, browse rows and thumbnails, the
// stacks left without a live entry, and the master's own rows. Files are never touched.
//
// A file counts as gone only when its folder can be listed and does not list it: a folder that is
// missing, unreadable or empty (an unmounted disk leaves its mount point empty) purges nothing,
// since its files may come back.
//
// The run resumes at m_state after each wait (for the container, its folder node and the folder
// nodes of the masters' files). The scheduler never runs one asset twice at a time, so the
// fields need no lock; m_valid is atomic because valid() is asked from any thread. The error on
// the wait list is 0 when the run ended well, 1 when the container could not be had or a
// statement failed (the purge is then rolled back whole).
class FSCleanerAsset : public IoAsset
{
public:
    explicit FSCleanerAsset(const DbID &container);
    ~FSCleanerAsset() override;

    TMReturnStatus run() override;
    bool valid() override;

    // --- inspection, for tests ---
    // The masters the last look-up found missing, in id order.
    QList<DbID> missingMasters() const { return m_missingMasters; }

private:
    enum State { FindContainer = 0, TakeChildren = 1, CollectMasters = 2, Purge = 3, NothingToDo = 4 };
    struct MasterFile {
        DbID folder;
        QString name;
    };

    // Ends the run with error 1, the reason in the debug log.
    TMReturnStatus fail(const char *reason);
    TMReturnStatus finish();
    void collectMasters();
    // The files of the collected masters and the folder nodes that hold them; false (logged) when
    // the catalog could not be read.
    bool locateFiles();
    void findMissing();
    // Deletes the rows of the missing masters; false (logged, rolled back) when a statement failed.
    bool purgeMissing();
    void rekeyCachedMasters();
    void dropPurgedEntries(const QSet<quint64> &versions);

    std::atomic<int> m_state{FindContainer};
    DbID m_containerID;
    AssetPtr<ContainerAsset> m_container;
    QMap<DbID, BaseAssetPtr> m_pathAssets;
    QMap<DbID, MasterFile> m_masterFiles;
    QMap<HID, ContainerChildItem> m_children;
    QMap<DbID, bool> m_masters;
    QList<DbID> m_missingMasters;
    std::atomic<bool> m_valid{false};
};
