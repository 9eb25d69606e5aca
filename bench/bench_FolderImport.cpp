// Folder imports into a new catalog, import previews off, beside peers on the same files.
//
// The reference import: 1,000 copies of corpus camera JPEGs (the cameras in turn, varied names)
// imported in place, beside `exiftool -json -r <folder>` (reading every file's metadata) and a
// prepared sqlite3 C-API insert of the rows the import leaves (a MasterFile, Master, Version and
// Container row per file, one transaction) in a catalog of the same schema. Counters: files per
// second for the whole import, the seconds of the walk (until the job row is marked walked), of
// the passes (masters and first versions) and of the rest (metadata batches), the milliseconds to
// the first completed count, and the peers' seconds. bench/import.sh runs it beside darktable's
// import of the same folder.
//
// The copy import: 1,000 and then 5,000 small camera JPEGs (the corpus's camera JPEGs of at most
// 128 KiB, in turn) copied into the catalog's library folder, each size beside
// `exiftool -fast -json -r` over the same source folder in the same run. Counters: files per
// second of the import and of exiftool, and their ratio; the rate should not fall with the size.

#include "BenchCatalogAssets.h"
#include "BenchSupport.h"

#include "CatalogTables.h"
#include "DbManager.h"
#include "AssetRequestor.h"
#include "FolderImportAsset.h"
#include "ImportManager.h"
#include "ImportJobTable.h"
#include "ImportMasterTable.h"
#include "ImportSettings.h"
#include "MemoryManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace {

constexpr int kFiles = 1000;

// The folder of copies, made once; empty when the corpus is missing or it cannot be written.
// LUMORA_IMPORT_FOLDER names a folder made already (bench/import.sh imports the same folder into
// darktable).
const QString &copies()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        if (const QString given = qEnvironmentVariable("LUMORA_IMPORT_FOLDER"); !given.isEmpty())
            return QDir(given).canonicalPath();
        const std::string found = lumorabench::testImage("jpeg/camera/Canon_EOS5D-MIII__K6A7946.JPG");
        if (found.empty())
            return QString();
        const QDir corpus(QFileInfo(QString::fromStdString(found)).absolutePath());
        const QStringList cameras = corpus.entryList({QStringLiteral("*.JPG")}, QDir::Files, QDir::Name);
        if (cameras.isEmpty())
            return QString();
        const QString top = QDir(folder.path()).canonicalPath();
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("%1/%2_%3.JPG").arg(top).arg(i % 2 ? QStringLiteral("DSC") : QStringLiteral("IMG"))
                                     .arg(i, 4, 10, QLatin1Char('0'));
            if (!QFile::copy(corpus.filePath(cameras[i % cameras.size()]), name))
                return QString();
        }
        return top;
    }();
    return path;
}

double seconds(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e9;
}

// The peer: the rows the import leaves, written through prepared statements in one transaction.
double sqliteInsertSeconds()
{
    benchcatalog::PeerCatalog peer;
    QElapsedTimer timer;
    timer.start();
    benchcatalog::run(peer.db, "BEGIN");
    const char *statements[] = {
        "INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, remove, uuid) VALUES (?1, ?2, 5, "
        "'2024-05-01 10:00:00.000', '', 0, ?2)",
        "INSERT INTO Master (id, exifID, thumbID, iptcID, previewID, fileWidth, fileHeight, camera, masterVersionHID, "
        "reference, dirty, date, remove) VALUES (?1, 0, 0, 0, 0, 4000, 3000, 'GenericJpegReader', ?1, 1, 0, "
        "'2024-05-01 10:00:00.000', 0)",
        "INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, name, rating, label, tag, sortdate, "
        "remove, uuid) VALUES (?1 + 1, ?1, 0, ?1 + 2, ?1 + 3, ?2, 0, 0, 0, '2024-05-01 10:00:00.000', 0, ?2)",
        "INSERT INTO Container (id, childID, userOrder, name, type, master, isStack, remove) VALUES (7, ?1 + 1, 0, ?2, "
        "2, ?1, 0, 0)",
    };
    for (const char *sql : statements) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(peer.db, sql, -1, &statement, nullptr) != SQLITE_OK)
            qFatal("peer statement: %s", sqlite3_errmsg(peer.db));
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray name = QStringLiteral("IMG_%1.JPG").arg(i).toUtf8();
            sqlite3_bind_int64(statement, 1, 100000 + qint64(i) * 4);
            sqlite3_bind_text(statement, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(statement) != SQLITE_DONE)
                qFatal("peer insert: %s", sqlite3_errmsg(peer.db));
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
    }
    benchcatalog::run(peer.db, "COMMIT");
    return seconds(timer.nsecsElapsed());
}

// The times of one import job run to its end.
struct ImportRun
{
    bool completed = false;
    double total = 0;
    double walk = 0;
    double passes = 0;
    double firstProgressMs = 0;
};

// Runs a job with the settings into the catalog and times it; completed when every one of the
// files was imported.
ImportRun runImport(const benchcatalog::BenchCatalog &catalog, const ImportSettings &settings, int files)
{
    ImportRun run;
    const QUuid uid = QUuid::createUuid();
    ImportJobTable &jobs = *CatalogTables::instance().importJobTable();
    jobs.createJob(ImportJobTable::ImportJob(DbManager::guidOf(catalog.index), false, MString(settings.toString())), uid);

    QElapsedTimer timer;
    std::atomic<qint64> passNs{0};
    std::atomic<qint64> firstProgressNs{-1};
    FolderImportAsset::setMastersPass([&](FolderImportAsset &job) {
        if (firstProgressNs.load() < 0 && job.completed() > 0)
            firstProgressNs = timer.nsecsElapsed();
        QElapsedTimer pass;
        pass.start();
        std::optional<TMReturnStatus> ended = job.addMastersVersions();
        passNs += pass.nsecsElapsed();
        return ended;
    });
    std::atomic<bool> running{true};
    std::atomic<qint64> walkNs{0};
    timer.start();
    std::thread watcher([&] {
        while (running.load() && jobs.job(uid).state() == ImportJobTable::Created)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        walkNs = timer.nsecsElapsed();
    });
    const AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
    // Held and started as the program's import manager holds its jobs, at its priority; a wait
    // through waitBlock would lend and withdraw the GUI's priority at every run of the job, which
    // ripples through everything the job uses and costs the job more than its own work.
    {
        AssetRequestor holder;
        holder.setBasePriority(ImportManager::kBasePriority);
        holder.addAsset(BaseAssetPtr(job.get()), 0);
        holder.startAsset(BaseAssetPtr(job.get()));
        while (!job->valid() && timer.elapsed() < 1800000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        holder.removeAsset(BaseAssetPtr(job.get()));
    }
    run.total = seconds(timer.nsecsElapsed());
    running = false;
    watcher.join();
    FolderImportAsset::setMastersPass({});
    run.completed = job->result() == 0 && job->completed() == files;
    if (!run.completed)
        qWarning("the import ended with %d after %d of %d files; rows %d %d %d %d", job->result(), job->completed(), files,
                 int(CatalogTables::instance().importMasterTable()->getMasters(uid, ImportMasterTable::Listed, 0).size()),
                 int(CatalogTables::instance().importMasterTable()->getMasters(uid, ImportMasterTable::MasterCreated, 0).size()),
                 int(CatalogTables::instance().importMasterTable()->getMasters(uid, ImportMasterTable::MetadataFiled, 0).size()),
                 int(CatalogTables::instance().importMasterTable()->getMasters(uid, ImportMasterTable::Finished, 0).size()));
    run.walk = seconds(walkNs.load());
    run.passes = seconds(passNs.load());
    run.firstProgressMs = double(firstProgressNs.load()) / 1e6;
    return run;
}

// Runs the benchmark's iterations, each an import of the files into a new catalog with the
// settings made for it; their times added up, or none (the benchmark skipped) when one did not
// import every file.
std::optional<ImportRun> runIterations(benchmark::State &state, int files,
                                       const std::function<ImportSettings(const benchcatalog::BenchCatalog &)> &settingsFor)
{
    ImportRun sum;
    for (auto _ : state) {
        benchcatalog::BenchCatalog catalog;
        const ImportRun run = runImport(catalog, settingsFor(catalog), files);
        if (!run.completed) {
            state.SkipWithError("the import did not complete every file");
            return std::nullopt;
        }
        sum.total += run.total;
        sum.walk += run.walk;
        sum.passes += run.passes;
        sum.firstProgressMs += run.firstProgressMs;
    }
    return sum;
}

// Seconds exiftool takes over the folder with the arguments before it; negative when it failed.
double exiftoolSeconds(const QStringList &arguments, const QString &folder)
{
    QElapsedTimer exiftool;
    exiftool.start();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("exiftool"), arguments + QStringList{folder});
    if (!process.waitForFinished(1200000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return seconds(exiftool.nsecsElapsed());
}

bool startImports(benchmark::State &state)
{
    if (!benchcatalog::catalogAssetsStartUp()) {
        state.SkipWithError("the XMP toolkit did not start");
        return false;
    }
    MemoryManager::instance();
    globals->setMakeImportPreviews(false);
    return true;
}

void BM_FolderImport_Reference(benchmark::State &state)
{
    if (!startImports(state))
        return;
    if (copies().isEmpty()) {
        state.SkipWithError("the corpus is missing or the copies could not be written");
        return;
    }
    const std::optional<ImportRun> summed = runIterations(state, kFiles, [](const benchcatalog::BenchCatalog &catalog) {
        ImportSettings settings = ImportSettings::inPlace(copies(), DbManager::guidOf(catalog.index).toString());
        settings.LibraryID = 1;
        return settings;
    });
    if (!summed)
        return;
    const ImportRun &sum = *summed;
    const double runs = double(state.iterations());
    state.counters["files_per_s"] = benchmark::Counter(double(kFiles) * runs / sum.total);
    state.counters["walk_s"] = sum.walk / runs;
    state.counters["passes_s"] = sum.passes / runs;
    state.counters["batches_s"] = (sum.total - sum.passes) / runs;
    state.counters["first_progress_ms"] = sum.firstProgressMs / runs;
    if (qEnvironmentVariableIsSet("LUMORA_IMPORT_FOLDER"))
        return; // the script runs its own peer
    const double exiftool = exiftoolSeconds({QStringLiteral("-json"), QStringLiteral("-r")}, copies());
    if (exiftool > 0)
        state.counters["exiftool_s"] = exiftool;
    state.counters["sqlite_insert_s"] = sqliteInsertSeconds();
}

// A source folder of the number of small camera JPEGs, made once per size; empty when the corpus
// is missing or the folder cannot be written.
QString smallJpegs(int files)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto &folder = folders[files];
    if (folder)
        return QDir(folder->path()).canonicalPath() + QStringLiteral("/card");
    const std::string found = lumorabench::testImage("jpeg/camera/Canon_EOS5D-MIII__K6A7946.JPG");
    if (found.empty())
        return QString();
    const QDir corpus(QFileInfo(QString::fromStdString(found)).absolutePath());
    QStringList small;
    for (const QFileInfo &file : corpus.entryInfoList({QStringLiteral("*.JPG")}, QDir::Files, QDir::Name)) {
        if (file.size() <= 128 * 1024)
            small << file.absoluteFilePath();
    }
    if (small.isEmpty())
        return QString();
    folder = std::make_unique<QTemporaryDir>();
    const QString card = QDir(folder->path()).canonicalPath() + QStringLiteral("/card");
    if (!QDir().mkpath(card))
        return QString();
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("%1/%2_%3.JPG").arg(card, i % 2 ? QStringLiteral("DSC") : QStringLiteral("IMG"))
                                 .arg(i, 5, 10, QLatin1Char('0'));
        if (!QFile::copy(small[i % small.size()], name))
            return QString();
    }
    return card;
}

void BM_FolderImport_Copy(benchmark::State &state)
{
    if (!startImports(state))
        return;
    const int files = int(state.range(0));
    const QString source = smallJpegs(files);
    if (source.isEmpty()) {
        state.SkipWithError("the corpus is missing or the copies could not be written");
        return;
    }
    const std::optional<ImportRun> summed = runIterations(state, files, [&](const benchcatalog::BenchCatalog &catalog) {
        ImportSettings settings;
        settings.MoveCopy = ImportSettings::Copy;
        settings.ImportPath = source;
        settings.LibraryUuid = DbManager::guidOf(catalog.index).toString();
        settings.LibraryID = 1;
        return settings;
    });
    if (!summed)
        return;
    const ImportRun &sum = *summed;
    const double runs = double(state.iterations());
    const double rate = double(files) * runs / sum.total;
    state.counters["files_per_s"] = rate;
    state.counters["passes_s"] = sum.passes / runs;
    state.counters["batches_s"] = (sum.total - sum.passes) / runs;
    const double exiftool = exiftoolSeconds({QStringLiteral("-fast"), QStringLiteral("-json"), QStringLiteral("-r")}, source);
    if (exiftool > 0) {
        state.counters["exiftool_files_per_s"] = double(files) / exiftool;
        state.counters["rate_of_exiftool"] = rate / (double(files) / exiftool);
    }
}

} // namespace

BENCHMARK(BM_FolderImport_Reference)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
// One run states both sizes beside exiftool, so the rate's flatness is read off one report.
BENCHMARK(BM_FolderImport_Copy)->Arg(1000)->Arg(5000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
