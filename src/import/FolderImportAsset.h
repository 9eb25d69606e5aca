#pragma once

#include "ContainerChildItem.h"
#include "ImportFileProblem.h"
#include "ImportManager.h"
#include "ImportMasterTable.h"
#include "ImportSettings.h"
#include "IoAsset.h"
#include "MetaVersionList.h"
#include "NewSettingsTable.h"
#include "SettingsRowsWriter.h"
#include "Workie.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QMultiMap>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class CameraReaderAsset;
class ContainerAsset;
class ImageMasterAsset;
class ImportAssetScanner;
class MSqlTransaction;
class PathAsset;
class QFileInfo;
class Settings;

// One folder import job: the asset that carries out a row of the root database's ImportJob table
// on the IO resource, and the progress job the user watches. Its run is a state machine in
// phases (0 set-up, 1 waiting for the destination, 2 adding masters and versions, 4 a batch of
// masters, 5 metadata nodes, 6 committing the batch, 8 finished) that ends every call with a
// task status and goes on later from the phase it left; every step is recorded in the job's
// ImportMaster rows (0 listed, 1 master made, 2 metadata filed, 3 done, and for a file that is
// copied or moved its place in the library before it goes), so a job that was cut short resumes
// where it stood.
//
// Phase 0 makes the folder scanner while the job row is new; the pass of adding masters and
// versions makes masters of the listed rows; each batch of at most 1000 made masters gets its
// EXIF and version metadata filed under the metadata tree in one transaction, then its rows
// marked done in a second one.
//
// Errors end the job with a code on its wait list: 1 (bad settings, a missing job row or
// catalogue data that cannot be had), 404 (no destination container), the scanner's 2 (the
// source folder cannot be read). A job that ends with an error tells the user once, through the
// prompter, without waiting for the answer; one that ends without an error sends its end notice
// when the program installed one (what it took in, what it left out and why, where it went),
// else it tells the files it left out as an error is told.
//
// The asset mutex guards the cancel flag and the scanner pointer; the progress counts are atomic,
// read and told under the progress lock; everything else belongs to the runs, which the scheduler
// never overlaps.
class FileReadAhead;
struct FileRead;
struct FirstSettingsBasis;

class FolderImportAsset : public IoAsset, public Workie, public ImportJobCancel
{
public:
    static constexpr int kBatchLimit = 1000;
    // How many files the report to the user names.
    static constexpr int kReportedFiles = 200;

    // What a job that ended without an error tells the user, on the GUI thread: the source
    // folder, how many of its files the catalogue took in (new or already there), the files it
    // left out (the first kReportedFiles, with their count) and why, the catalogue folder they
    // went to last, and whether the job was a browse into the temporary catalog or cancelled.
    struct EndNotice
    {
        QString source;
        int imported = 0;
        int leftOutCount = 0;
        QList<ImportFileProblem> leftOut;
        DbID destination;
        bool temporary = false;
        bool cancelled = false;
    };
    static void setEndNotice(std::function<void(const EndNotice &notice)> notice);

    // One pass of adding masters and versions over the job's listed rows: the status that ends
    // the run (requeue while listed rows remain and none has its master; complete when the job
    // was cancelled or failed; a wait for an asset), or none to go on to a batch of masters.
    using MastersPass = std::function<std::optional<TMReturnStatus>(FolderImportAsset &job)>;
    // Installs the pass (the folder import's own, or a test's); without one a job with listed rows
    // ends with error 1.
    static void setMastersPass(MastersPass pass);
    // The folder import's own pass (AddMastersVersions.cpp), which installFolderImportJobMaker
    // installs.
    static std::optional<TMReturnStatus> addMastersVersionsPass(FolderImportAsset &job) { return job.addMastersVersions(); }
    // Milliseconds of a steady clock, which the commit batching reads; tests install their own.
    using Clock = std::function<qint64()>;
    static void setClock(Clock clock);
    // Called on the job's thread once a pass has placed its files and before it catalogues them;
    // tests install one to stop a run at that moment. Empty: none.
    static void setPlacedNotice(std::function<void()> notice);
    // Files taken by one pass: the first of every job, and each of a job that copies or moves its
    // files (a pass places all its files before it catalogues any, so this bounds what one pass
    // copies before the user sees a picture or a cancel takes effect).
    static constexpr int kPassLimit = 10;
    // A job cataloguing files where they are sizes each later pass by the pace of the one before:
    // as many files as took about kPassMilliseconds, from kPassLimit up to kLargestPass. Each pass
    // has costs of its own (its listing, folder, batch, commit and notices), which passes of ten
    // fast files spent once for every ten.
    static constexpr int kLargestPass = 64;
    static constexpr qint64 kPassMilliseconds = 50;
    // A file that takes longer from its folder to its rows fixes the pass's commit batch size.
    static constexpr qint64 kSlowFileMilliseconds = 250;

    explicit FolderImportAsset(const QUuid &job);
    ~FolderImportAsset() override;

    TMReturnStatus run() override;
    void queued() override;
    bool valid() override;

    // Stops the scanner and lets the pass finish the job after the batch under way.
    void setCancel(bool cancel) override;
    // Reads the progress counts from the table and tells the progress display.
    void updateStatus();

    // --- the progress job ---
    QString name() const override;
    QString description() const override { return QString(); }
    QString currentJob() const override { return QString(); }
    QString currentItem() const override { return QString(); }
    int remaining() const override { return totalJobs() - completed(); }
    int completed() const override { return m_completed.load(std::memory_order_acquire); }
    int totalJobs() const override { return m_totalJobs.load(std::memory_order_acquire); }
    bool isPaused() const override { return false; }
    void setPaused(bool) override {}
    bool isIdle() const override { return totalJobs() == completed(); }
    bool isComplete() const override { return m_complete.load(std::memory_order_acquire); }
    bool isCancelled() const override { return m_cancelled.load(std::memory_order_acquire); }

    // Makes a catalogue folder chain (see FolderChain.h); the other arguments are not used.
    static bool DBmkdirRecursive(const BaseAssetPtr &, const MString &path, bool, quint64 db, bool reference);

    // --- for the pass of adding masters and versions ---
    const QUuid &jobUuid() const { return m_jobUuid; }
    const ImportSettings &settings() const { return m_settings; }
    AssetPtr<ContainerAsset> container() const { return m_container; }
    void setContainer(const AssetPtr<ContainerAsset> &container) { m_container = container; }
    void setCurrentMaster(const AssetPtr<ImageMasterAsset> &master);
    DbID dbPathID() const { return m_dbPathID; }
    void setDBPathID(const DbID &id) { m_dbPathID = id; }
    bool reference() const { return m_reference; }
    void setReference(bool reference) { m_reference = reference; }
    bool inPlace() const { return m_inPlace; }
    bool move() const { return m_move; }
    void setMove(bool move) { m_move = move; }
    bool recursive() const { return m_recursive; }
    void setRecursive(bool recursive) { m_recursive = recursive; }
    bool flat() const { return m_flat; }
    void setFlat(bool flat) { m_flat = flat; }
    const MString &fileRename() const { return m_fileRename; }
    void setFileRename(const MString &name) { m_fileRename = name; }
    const MString &folderRename() const { return m_folderRename; }
    void setFolderRename(const MString &name) { m_folderRename = name; }
    // The child entries are announced by their container after the next batch (addQueuedChildItems).
    void queueChildItems(const AssetPtr<ContainerAsset> &container, const QList<ContainerChildItem> &children);
    // Shows the queued child entries in their containers' child maps and announces them; their
    // rows are written by the pass.
    void addQueuedChildItems();
    // Sends the current master's versions to the settings' batch or print queue.
    void addCurrentAssetToQueue();
    // The same for the master's versions; their rows must be committed.
    void addToQueue(const AssetPtr<ImageMasterAsset> &master);
    bool deportImageMaster(const AssetPtr<ImageMasterAsset> &master);
    // The master of the file in the catalog, or null with ignored set when the file may not
    // become a master (a folder, a hidden name, no reader, ruled out by the browser's file types).
    // Never sets ignored back to false.
    static AssetPtr<ImageMasterAsset> makeImageMaster(const QFileInfo &file, quint64 db, bool &ignored);
    // One pass of adding masters and versions over at most ten listed rows, in path order: each
    // row is named, placed, made a master with its first versions (state 1), found catalogued
    // (state 3) or left out (removed). None when a batch of masters follows (phase 4), else the
    // status that ends the run (MastersPass).
    std::optional<TMReturnStatus> addMastersVersions();
    // Every pass calls it: from then on each committed batch refreshes the progress counts.
    void setMastersAdded() { m_mastersAdded = true; }
    // A file the import left out, for the report to the user.
    void noteLeftOut(const QString &path, const QString &reason);
    // Ends the job: the scanner let go, phase 8, the report when one is due, the error on the
    // wait list.
    TMReturnStatus finish(int error);
    // The run's phases; run() is their boundary.
    TMReturnStatus runPhases();

    // The error the job ended with (a later waiter of a valid asset reads 0 on its list).
    int result() const { return m_result.load(std::memory_order_acquire); }

    // --- inspection ---
    int phase() const { return m_phase; }
    // How often the camera defaults were read from a file or the factory list.
    int defaultsLoads() const { return m_defaultsLoads; }
    // How many commits of the passes carried files' new states.
    int passCommits() const { return m_passCommits; }
    // How many files were catalogued from reads made on other threads.
    int readsTaken() const { return m_readsTaken; }
    // How many new versions' settings were made on other threads.
    int settingsTaken() const { return m_settingsTaken; }
    QList<ImportFileProblem> leftOut() const { return m_leftOut; }

private:
    // The destination container: LibraryID in the catalog of LibraryUuid.
    AssetPtr<ContainerAsset> destination() const;
    // Whether the run must end to wait for the asset (held in user); error is its failure. A
    // pass held open for the batch is committed before a wait; a failed commit ends the job
    // (true, its status in status).
    bool mustWait(const BaseAssetPtr &asset, AutoUser &user, TMReturnStatus &status, int &error);
    TMReturnStatus requeue();
    // The steps of the phases; each answers the status that ends the run, or none to go on.
    std::optional<TMReturnStatus> setUp(AutoUser &user);
    std::optional<TMReturnStatus> waitForDestination(AutoUser &user);
    std::optional<TMReturnStatus> loadBatch();
    std::optional<TMReturnStatus> gatherMetadata();
    std::optional<TMReturnStatus> makeMetadataNodes(AutoUser &user);
    std::optional<TMReturnStatus> commitBatch();
    // Phase 2 with no row listed or on its way: waits for a walk still under way and, once it is
    // over with nothing listed (an unchanged folder, which every start browses), goes on to the
    // batch (phase 4), which ends the job, without a pass: none is made, logged or given a
    // transaction. None with phase 2 kept when there is a pass to run (rows listed or made by an
    // earlier run, a cancel, a walk that failed).
    std::optional<TMReturnStatus> passOverEmptyList(AutoUser &user);
    // The folder's walk, if one was started (null otherwise), and the status to return while it is
    // still under way.
    std::optional<TMReturnStatus> waitForScanner(AutoUser &user, AssetPtr<ImportAssetScanner> &scanner);
    // A master of the batch that cannot be had or did not load: its row is done without metadata.
    void failMaster(int index, const char *why);
    void sendReport(int error);
    void sendEndNotice();

    // --- the pass (AddMastersVersions.cpp) and the first versions (FirstVersions.cpp) ---
    struct Pass;
    struct PassDeleter
    {
        void operator()(Pass *pass) const;
    };
    using PassPtr = std::unique_ptr<Pass, PassDeleter>;
    // Commits the pass held open for the batch after it (none held: true); false when its commit
    // failed and its rows were rolled back.
    bool settlePass();
    // Gives a fresh master its first versions: the versions of its own sidecar, or one new
    // version from the camera defaults and the file's metadata. The child entry its folder lists
    // is written into m_container inside the caller's transaction and returned; none when the
    // step failed, with why it failed for the report. An entry without a valid version gives a
    // null entry id.
    // ahead: the file's read made on another thread, when the pass took one. beside: the writer
    // the caller's transaction leaves the settings file to; a new version's settings set is then
    // left in m_firstSets for the caller to hand to it, else the set is written here.
    std::optional<ContainerChildItem> addFirstVersions(const AssetPtr<ImageMasterAsset> &master, const QFileInfo &source,
                                                       const QFileInfo &target, bool newName, MSqlTransaction &transaction,
                                                       QString &why, FileRead *ahead = nullptr,
                                                       SettingsRowsWriter *beside = nullptr);
    // The settings a new version starts from, for the master's reader: m_defaults, reloaded when
    // the defaults name changed.
    void chooseDefaults(const AssetPtr<CameraReaderAsset> &reader);
    // Fills the new version's layer 0 from the file's metadata sources and the job's presets and
    // keywords; false without a layer 0 with options.
    bool fillFirstSettings(const AssetPtr<ImageMasterAsset> &master, Settings &settings);

    std::atomic<bool> m_complete{false};
    int m_phase = 0;
    // The job said it adds masters (it says so once).
    bool m_passLogged = false;
    AssetPtr<PathAsset> m_sourcePath;
    AssetPtr<PathAsset> m_destPath;
    DbID m_dbPathID;
    AssetPtr<ContainerAsset> m_container;
    AssetPtr<ImageMasterAsset> m_currentMaster;
    bool m_reference = true;
    bool m_inPlace = true;
    bool m_move = false;
    bool m_recursive = false;
    bool m_flat = true;
    MString m_fileRename;
    MString m_folderRename;
    // By a source file's folder and name without its extension: the counters its template name
    // took, which the other files of its set (the JPEG of a RAW+JPEG pair) take again, so that the
    // set keeps one name. The job's thread alone reads and writes it.
    QHash<QString, QHash<QString, qint64>> m_setCounters;
    QList<DbID> m_newVersions;
    QList<std::pair<AssetPtr<ContainerAsset>, QList<ContainerChildItem>>> m_queuedChildren;
    AssetPtr<ImportAssetScanner> m_scanner;
    std::atomic<bool> m_cancelled{false};
    ImportSettings m_settings;
    QUuid m_jobUuid;
    AutoUser m_batchUser;
    // The batch's assets waited for once (held in m_batchUser): one whose run ended without making
    // it valid is not waited for again, so a batch cannot wait for ever.
    QSet<const Asset *> m_waited;
    int m_batchIndex = -1;
    QHash<QString, MetaVersionList> m_metaHash;
    QStringList m_metaPaths; // m_metaHash's keys in the order phase 5 takes them
    int m_metaCursor = 0;
    QList<ImportMasterTable::ImportMaster> m_pendingMasters;
    QList<ImportMasterTable::ImportMaster> m_doneMasters;
    // A first version's browse entries (node path and type), recorded from the settings that made
    // it: filing them again from the catalogue would reload every new version's settings.
    using RecordedMeta = QList<std::pair<QString, QString>>;
    // The entries of the versions the last addFirstVersions made, for its pass to keep.
    QList<std::pair<DbID, RecordedMeta>> m_firstMeta;
    // The writer of new versions' settings beside the passes' transactions, kept from pass to
    // pass (its connection and compiled statements with it) and let go of when the job finishes.
    std::unique_ptr<SettingsRowsWriter> m_settingsRows;
    // The settings sets of the versions the last addFirstVersions made beside a writer, for its
    // pass to hand to that writer once the file's rows are kept.
    QList<SettingsRowsWriter::Set> m_firstSets;
    // The last pass, its transaction still open, while the batch that files its masters'
    // metadata runs in the same run: the batch's rows join the pass's commit, and its work runs
    // while the settings writer beside the pass finishes. Committed before any wait, requeue or
    // end of the run, so no transaction outlives a run; rolled back when the job finishes early.
    PassPtr m_heldPass;
    // The reads of the running pass's files made ahead on other threads and, for files catalogued
    // where they are, of the next pass's: those are read while this pass stores. Let go of when
    // the job finishes.
    std::unique_ptr<FileReadAhead> m_readAhead;
    // What the passes committed, for the batch that files their metadata: the masters (found by
    // id through the catalogue otherwise) and their first versions' entries. A job taken up again
    // after a stop has neither and reads the catalogue.
    QHash<qint64, AssetPtr<ImageMasterAsset>> m_madeMasters;
    QHash<qint64, RecordedMeta> m_versionMeta;
    // The master of the batch's id: the one the pass made, else the catalogue's.
    AssetPtr<ImageMasterAsset> batchMaster(const DbID &id) const;
    bool m_mastersAdded = false;
    // Held by updateStatus from reading the counts to telling them; taken under no other lock.
    std::mutex m_progressLock;
    std::atomic<int> m_totalJobs{0};
    std::atomic<int> m_completed{0};
    std::atomic<int> m_result{0};
    // Why the job cannot run (set by the constructor); empty when it can.
    QString m_setupError;
    QList<ImportFileProblem> m_leftOut;
    int m_leftOutCount = 0;
    // The camera defaults cache: kept for the whole job, used by one pass at a time.
    std::shared_ptr<const Settings> m_defaults;
    MString m_defaultsName;
    // What reads ahead make first settings from: the defaults above with the job's presets and
    // keywords, made again when the defaults change.
    std::shared_ptr<const FirstSettingsBasis> m_basis;
    std::shared_ptr<const FirstSettingsBasis> firstSettingsBasis();
    // The rows of m_defaults, made again when the defaults change.
    std::shared_ptr<const NewSettingsTable::Base> m_defaultsBase;
    std::shared_ptr<const Settings> m_defaultsBaseOf;
    std::shared_ptr<const NewSettingsTable::Base> defaultsBase();
    // What the versions made from the defaults of a name (m_defaultsName) are stored against: the
    // rows of the defaults' layers of the first version the job made from them (with the lens
    // profile and white balance the import gives every file of the camera alike), kept for the
    // whole job. The version's rows are given.
    QHash<QString, std::shared_ptr<const NewSettingsTable::Base>> m_firstBases;
    std::shared_ptr<const NewSettingsTable::Base> baseFor(const QMultiMap<int, NewSettingsItem> &rows);
    // The files the next pass takes; sizeNextPass sets it from the files the last pass took and
    // the milliseconds they took.
    int m_passFiles = kPassLimit;
    void sizeNextPass(qsizetype files, qint64 milliseconds);
    int m_defaultsLoads = 0;
    int m_passCommits = 0;
    int m_readsTaken = 0;
    int m_settingsTaken = 0;
};

// Installs the import manager's maker of folder import jobs (start-up).
void installFolderImportJobMaker();
