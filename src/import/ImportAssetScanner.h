#pragma once

#include "DbID.h"
#include "ImportFileProblem.h"
#include "ImportSettings.h"
#include "IoAsset.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>

class FolderWalk;
class QFileInfo;
struct FolderEntry;

// The first stage of a folder import: walks the job's source folder on the IO resource and lists
// each candidate image as a row of the job's ImportMaster table (state 0), in batches of at most
// 100, so the job can import while the walk goes on and a job that resumes needs no second walk.
// It reads only the settings' ImportPath, Recurse, FolderFilter and SelectedFiles, and touches no
// other table than ImportMaster and, at the end, the job's row, which goes to state 1 (scanned).
//
// One run lists at most 100 accepted files and reads at most 2,000 directory entries, then
// requeues, so neither a large folder nor one full of files it passes over holds an IO worker
// for long. The rows of a batch go in one transaction; a path listed before is kept once, so a
// walk that was cut short and runs again from the start adds no row twice.
//
// It ends valid with result 0 when the walk is over or was cancelled (the rows of the batch in
// progress kept), with result 2 when the source folder cannot be read (logged with its path; no
// rows, the job row still goes to 1), and with result 1, the job row left in state 0 so the next
// start walks again, when its folder node cannot be had or a batch cannot be written. Files the
// walk cannot take (a name that is not UTF-8, a subfolder it cannot read) are kept as problems
// for the job's report to the user, and so are the files a camera writes beside its pictures that
// an import does not bring (videos, their THM previews, voice notes), except in a browse.
//
// An in-place import of one folder that queues no master it finds already (a browse, above all,
// which every start makes of the folder shown last) leaves out the files the catalog holds as they are: a file whose name, date and
// sidecar's date are those the catalog stores for it, with a live version of its master, is not
// listed again (the masters pass would only find it there and take it as done), so an unchanged
// folder is not read again (decision 3682). A new or changed file, or one whose versions were all
// removed, is listed as before.
//
// The cancel flag is set from other threads; everything else belongs to the runs, which the
// scheduler never overlaps. The problems are read under the asset mutex.
class ImportAssetScanner : public IoAsset
{
public:
    static constexpr int kBatchSize = 100;
    static constexpr int kEntriesPerRun = 2000;

    ImportAssetScanner(const QUuid &jobUuid, const DbID &pathId, const ImportSettings &settings,
                       const BaseAssetPtr &parent);
    ~ImportAssetScanner() override;

    TMReturnStatus run() override;
    bool valid() override;

    // The walk stops at its next entry; the rows accepted so far are kept.
    void setCancel() { m_cancel.store(true, std::memory_order_release); }
    // Told on the scanner's thread after each batch was written (the job updates its progress).
    void setBatchListener(std::function<void()> listener) { m_batchListener = std::move(listener); }
    // 0, 1 or 2 as above; meaningful once valid.
    int result() const { return m_result.load(std::memory_order_acquire); }
    QList<ImportFileProblem> problems();

    // --- inspection, for tests ---
    // Told on the scanner's thread before each batch it read is written (null: none), for tests
    // that stop a walk between its reading and its listing.
    static void setListingNotice(std::function<void()> notice);
    // Told on the scanner's thread at the start of each run that goes on with a walk an earlier
    // run requeued (null: none), for tests that hold a walk between its runs.
    static void setResumedRunNotice(std::function<void(ImportAssetScanner &scanner)> notice);
    int runs() const { return m_runs.load(std::memory_order_acquire); }
    // How often an extension was checked with legalFile.
    int extensionChecks() const { return m_extensionChecks.load(std::memory_order_acquire); }

    // Whether a directory entry may become a master: a file whose name does not begin with ".",
    // which is no sidecar (".xmp", ".mib"), whose extension a camera reader supports and which
    // the browser's file-type mode admits.
    static bool legalFile(const QFileInfo &info);

private:
    TMReturnStatus finish(int result);
    // Walks one batch: the paths accepted, and whether the walk goes on in another run.
    bool walkBatch(QStringList &paths);
    // Whether the entry becomes a row; an entry with a name that is not text and an acceptable
    // extension becomes a problem instead.
    bool accept(const FolderEntry &entry);
    // Reads what the catalog holds of the source folder's files (the in-place import of one
    // folder), for unchanged to compare with; nothing for any other import.
    void readCatalogued();
    // Whether the accepted file is one the catalog holds as it is now (see above).
    bool unchanged(const FolderEntry &entry) const;

    DbID m_pathId;
    bool m_valid = false;
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_result{0};
    AssetPtr<PathAsset> m_pathAsset;
    ImportSettings m_settings;
    std::unique_ptr<FolderWalk> m_walk;
    int m_state = 0;
    QUuid m_jobUuid;
    // A browse into the temporary catalog, which names no companion file (a video, a THM) left
    // out: it brings nothing anywhere.
    bool m_browse = false;
    QStringList m_extensions;
    std::function<void()> m_batchListener;
    QList<ImportFileProblem> m_problems;
    // By file name: the file's date and its sidecar's as the catalog stores them.
    QHash<QString, QPair<QString, QString>> m_catalogued;
    int m_unchangedCount = 0;
    // A run requeued the walk to go on with it later (for the resumed run's notice).
    bool m_walkRequeued = false;
    std::atomic<int> m_runs{0};
    std::atomic<int> m_extensionChecks{0};
};
