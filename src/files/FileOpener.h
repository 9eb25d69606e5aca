#pragma once

#include "AssetPtr.h"
#include "DbID.h"
#include "DbSpec.h"
#include "MString.h"
#include "SnooperHub.h"

#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

class CFileOpener;
class ContainerAsset;
class ContainerChildItem;

// What the opener hands to subsystems above it. Each installs its part at start-up; until then
// the call does nothing. GUI thread.
struct FileOpenerHooks
{
    // The browser shows the container unless it shows it already.
    std::function<void(const DbID &container)> showContainer;
    // The plug-in manager installs the archives.
    std::function<void(const QStringList &archives)> installPlugins;
    // The folder import makes the chain of containers and path rows of a folder path in the
    // catalog (its new containers not by reference).
    std::function<void(DbIndex db, const MString &path)> makeFolderChain;
};

// Listens for the import to announce the files the opener waits for, and puts them into the
// "Opened Files" container of the temporary catalog. Owned by its opener. The waiting table is
// guarded by m_lock where it is filled and counted; the notices arrive on the GUI thread.
class CFileOpenerSnoop : public ContainerSnooper
{
public:
    explicit CFileOpenerSnoop(CFileOpener *opener);
    ~CFileOpenerSnoop() override;

    // Finds or makes the container, empties it when asked, asks the browser to show it: 0, or
    // 404 (no asset) or 412 (it did not validate).
    int initializeContainer(bool emptyFirst);
    void addWaitingFile(const DbID &folderContainer, const QString &name);
    // Puts the versions (or their stacks) into the container, each once.
    void addHIDsToContainer(const QList<HID> &versions);
    bool isAlreadyOpened(const DbID &id);
    void startListening() { m_listening = true; }
    void stopListening() { m_listening = false; }
    int count();
    // The names still waited for.
    QStringList waitingNames();
    const AssetPtr<ContainerAsset> &container() const { return m_container; }

    void snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset> &container,
                                       const QList<ContainerChildItem> &children) override;

private:
    // The row, or its stack's row when it lies in a stack.
    ContainerChildItem stackOrSelf(const ContainerChildItem &row);
    // Collects the row (with a fresh placement) unless the container has it already.
    void collect(ContainerChildItem row, QList<ContainerChildItem> &rows);
    void addRows(QList<ContainerChildItem> &rows);

    std::mutex m_lock;
    AssetPtr<ContainerAsset> m_container;
    QMultiHash<DbID, QString> m_waiting;
    bool m_listening = false;
    CFileOpener *m_opener;
    SnooperRegistration m_snooping{this};
};

// Opens files that reached the program from outside: shows them in the browser as the contents
// of "Opened Files" in the temporary catalog. Known unchanged files go in at once; new and
// changed ones are imported first (one job per folder) and go in when the import announces
// them. Made on the heap by its creator and forgotten: it deletes itself (through the event loop)
// when its work is done, or at once when it failed or has nothing to wait for. Its jobs are
// watched: when all of them have ended without announcing every file, the files never announced
// are logged and it deletes itself too. GUI thread.
class CFileOpener : public QObject
{
    Q_OBJECT

public:
    // emptyFirst empties the container before the new files go in (the paths given at start-up).
    CFileOpener(const QStringList &paths, bool emptyFirst);
    ~CFileOpener() override;

    // Splits the given paths into files to open (images, and the files work queues list) and
    // plug-in archives, each once, in order; other paths are passed over.
    static void sortPaths(const QStringList &paths, QStringList &open, QStringList &plugins);
    // Whether a known file changed since its row was written: the file's date as stored
    // ("yyyy-MM-dd HH:mm:ss.zzz", UTC, empty when absent) later than the row's, or either sidecar
    // appeared, changed or went (the sidecars' dates in the column's form, compared by
    // MasterFileTable::changedSidecars).
    static bool isStale(const QString &storedFileDate, const QString &storedXmpDate, const QString &fileDate,
                        const QString &xmpDate);

    // The stored path of "Opened Files" in the temporary catalog: its location with "Opened Files"
    // appended directly, compressed. Whoever looks for the container forms it here.
    static MString openedFilesPath();

    static void setHooks(const FileOpenerHooks &hooks);
    // How often the opener checks whether its jobs still exist (ms).
    static void setJobCheckInterval(int milliseconds);

    CFileOpenerSnoop *snoop() const { return m_snoop.get(); }
    const QList<QUuid> &jobs() const { return m_jobs; }

public slots:
    void finishAndDelete();
    void doneListening();

private:
    void open(const QStringList &files, bool emptyFirst);
    // Whether any job is still in the queue; when none is, the files never announced are logged
    // and the opener ends.
    void checkJobs();

    std::unique_ptr<CFileOpenerSnoop> m_snoop;
    QList<QUuid> m_jobs;
    bool m_finishing = false;
};
