// A reference import of 1,000 copies of corpus camera JPEGs (the cameras in turn, varied names)
// into a new catalog, import previews off, beside two peers on the same files: `exiftool -json
// -r <folder>` (reading every file's metadata) and a prepared sqlite3 C-API insert of the rows
// the import leaves (a MasterFile, Master, Version and Container row per file, one transaction)
// in a catalog of the same schema. Counters: files per second for the whole import, the seconds
// of the walk (until the job row is marked walked), of the passes (masters and first versions)
// and of the rest (metadata batches), the milliseconds to the first completed count, and the
// peers' seconds.

#include "BenchCatalogAssets.h"
#include "BenchSupport.h"

#include "CatalogTables.h"
#include "DbManager.h"
#include "FolderImportAsset.h"
#include "ImportJobTable.h"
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
#include <thread>

namespace {

constexpr int kFiles = 1000;

// The folder of copies, made once; empty when the corpus is missing or it cannot be written.
const QString &copies()
{
    static QTemporaryDir folder;
    static const QString path = [] {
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

void BM_FolderImport_Reference(benchmark::State &state)
{
    if (!benchcatalog::catalogAssetsStartUp()) {
        state.SkipWithError("the XMP toolkit did not start");
        return;
    }
    if (copies().isEmpty()) {
        state.SkipWithError("the corpus is missing or the copies could not be written");
        return;
    }
    MemoryManager::instance();
    globals->setMakeImportPreviews(false);
    double total = 0;
    double walk = 0;
    double passes = 0;
    double firstProgress = 0;
    for (auto _ : state) {
        benchcatalog::BenchCatalog catalog;
        ImportSettings settings = ImportSettings::inPlace(copies(), DbManager::guidOf(catalog.index).toString());
        settings.LibraryID = 1;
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
        for (int waits = 0; waits < 100000 && !job->valid(); ++waits)
            benchcatalog::waitOnThread(BaseAssetPtr(job.get()));
        total += seconds(timer.nsecsElapsed());
        running = false;
        watcher.join();
        FolderImportAsset::setMastersPass({});
        if (job->result() != 0 || job->completed() != kFiles) {
            state.SkipWithError("the import did not complete every file");
            return;
        }
        walk += seconds(walkNs.load());
        passes += seconds(passNs.load());
        firstProgress += double(firstProgressNs.load()) / 1e6;
    }
    const double runs = double(state.iterations());
    state.counters["files_per_s"] = benchmark::Counter(double(kFiles) * runs / total);
    state.counters["walk_s"] = walk / runs;
    state.counters["passes_s"] = passes / runs;
    state.counters["batches_s"] = (total - passes) / runs;
    state.counters["first_progress_ms"] = firstProgress / runs;

    QElapsedTimer exiftool;
    exiftool.start();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("exiftool"), {QStringLiteral("-json"), QStringLiteral("-r"), copies()});
    if (process.waitForFinished(600000) && process.exitCode() == 0)
        state.counters["exiftool_s"] = seconds(exiftool.nsecsElapsed());
    state.counters["sqlite_insert_s"] = sqliteInsertSeconds();
}

} // namespace

BENCHMARK(BM_FolderImport_Reference)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
