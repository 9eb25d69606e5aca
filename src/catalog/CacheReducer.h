#pragma once

#include "DbSpec.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QString>
#include <QtGlobal>

#include <optional>

// Keeps the cache catalog and the cache folder (the user home's "cache") from growing without
// bound. The functions keep no state of the catalog: the schedule lives in the application
// settings under "/Preferences/Cache/", the data in the cache catalog and the cache folder.
//
// The catalog manager runs the pass (reduceCache, through CatalogHooks, which install() fills) on
// a thread of its own once the program's window is up, and purges the rows flagged removed when
// it answers true; the preferences show folderSize and availableDiskSpace. The removals go in
// batches that each hold the catalog's writer for a few milliseconds, measured as they go and
// committed when that time is spent (BatchPacer, decision 2091), a folder at a time, and a
// folder looked at since it was chosen (or in this run at all, see setKeptSince) keeps its
// versions (decision 1424). Database failures of the query layer (MError) reach the caller.
//
// The reducer touches nothing outside the canonical cache folder (decision 240): symbolic links in
// the cache tree are neither followed nor deleted nor measured, and a folder path built from the
// catalog's Paths rows is refused when a name in it is empty, "." or "..", or holds "/", or when
// its parent links run in a circle. Id lists reach SQL as bound values only.
namespace CacheReducer {

using IdList = QList<qint64>;

// Installs reduceCache as the catalog manager's cache cleaning (the start-up does this).
void install();

// Folders viewed at or after the time keep their versions whatever the passes find (the catalog
// manager sets the start of the run); an invalid time keeps none.
void setKeptSince(const QDateTime &time);
// Asks a running pass to stop after its current batch (the end of the run); false lets passes run.
void setStopRequested(bool stop);
bool stopRequested();
// How long the batches since the last call held the catalog's writer: their number, the
// longest and the median (the upper of the middle two), in microseconds, and how many took
// longer than the budget (batchBudget); 0 without a batch.
struct BatchFigures {
    qsizetype count = 0;
    qint64 longestUs = 0;
    qint64 medianUs = 0;
    qsizetype overBudget = 0;
};
BatchFigures takeBatchFigures();
// The time a batch may hold the writer, for the passes that start afterwards (8 ms; 0 puts that
// back). A budget shorter than any version removes one version a batch.
void setBatchBudget(qint64 budgetNs);
qint64 batchBudget();
// Counts a batch of the cleaning (the purge's among them) that held the writer so long.
void noteBatch(qint64 heldNs);

// The scheduled cleaning pass on the cache catalog: when "runsSinceClean" has reached "sessions"
// (and sessions is not 0), first the least recently viewed folders' versions go until the cache
// measures under "sizeLimit" MB (0 empties it), then the versions of folders not viewed within
// "time" units of "timeUnits" (0 days, 1 weeks, 2 months of 30 days). True when anything was
// removed; runsSinceClean then returns to 0. Without the globals object nothing runs.
//
// A preview file goes only with its version, never by its own date: a version's last use is the
// last time a folder holding it was shown, and a folder viewed today keeps its versions and their
// previews however old the files are. Previews that no version owns (a removed folder's) are
// reclaimed before anything else (reclaimOrphanPreviews), and count as removed.
bool reduceCache(const DbSpec &spec);

// Reclaims the orphan previews, then removes the versions of the least recently viewed folders
// (never viewed first), one folder container at a time, until the cache measures at most limitMB
// (cacheBytes). Each version's preview goes with it, and a folder whose versions all went loses
// the plain files of its preview folder too. True when versions were removed and no batch failed.
bool reduceCacheBySize(unsigned int limitMB, const DbSpec &spec);

// Removes the versions of folders not viewed for the number of days, each with its preview, then
// reclaims the previews left without a version. True when versions were removed.
bool reduceCacheByAge(int days, const DbSpec &spec);

// Deletes the preview files below the cache folder's "assets" that no version of the catalog owns
// (a ".prv.noindex" file in a ".cache.noindex" folder whose name is no version's UUID after its
// last "/"), and the folders left empty below "assets". Files changed after the catalog's versions
// were read are left for the next pass: their versions may be newer than the reading. Only for the
// cache catalog, which lives in the cache folder; for any other nothing is deleted. The number of
// files deleted.
qsizetype reclaimOrphanPreviews(const DbSpec &spec);

// Deletes the named previews ("<name>.prv.noindex") from the preview folder of the catalog folder
// with the Paths id; a refused folder is skipped. True when every deletion that was due succeeded.
bool killVersionPreviews(qint64 pathId, const QStringList &names, const DbSpec &spec);

// A commit that ends with more than 1000 pages in a file's write-ahead log folds the log back
// into the file before it returns (SQLite's automatic checkpoint): up to a second while the
// removal's commit still holds the catalog's writer. With hold, the calling thread's connection
// leaves that to checkpoint(), which the passes call every few dozen batches outside any
// transaction (a passive checkpoint keeps nobody out); hold false puts the default back.
void holdCheckpoints(const DbSpec &spec, bool hold);
void checkpoint(const DbSpec &spec);

// The bytes the cache takes for its limit: the cache folder's files, the catalog's own files
// counted by their pages in use.
quint64 cacheBytes(const DbSpec &spec);

// Removes the versions with their thumbnails, settings sets, browse rows and container rows (and
// the info rows of containers they leave empty), and each master with its file row, thumbnail
// and EXIF block once none of its versions stays, all in one exclusive transaction. True when it
// committed; nothing is removed otherwise.
bool deleteVersions(const IdList &versions, const DbSpec &spec);

// Deletes the plain files of the preview folders ("<cache folder><path>/.cache.noindex") of the
// catalog folders with these Paths ids; refused folders are skipped. True when every deletion
// succeeded.
bool killPreviews(const IdList &paths, const DbSpec &spec);

// A catalog folder's path from its Paths row upwards, each name after a "/", followed by the
// suffix; the root's own name, and anything above a missing row, is not part of it (a root or a
// missing row gives the suffix alone). Empty (nullopt) when the folder is refused.
std::optional<QString> getPreviewsAt(qint64 pathId, const QString &suffix, const DbSpec &spec);

// The bytes below the folder (the cache folder when empty) plus start: the files' sizes, and 4096
// for each sub-folder. A folder that does not exist, or lies outside the cache folder, measures
// start.
quint64 folderSize(const QString &folder, quint64 start);

// The MB available to an unprivileged user on the folder's volume (the cache folder's when
// empty); -1 when the volume cannot be queried.
int availableDiskSpace(const QString &folder);

} // namespace CacheReducer
