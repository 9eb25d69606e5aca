// Undoing and redoing a catalogue change record that removed 5,000 versions of one master from
// one folder, as the GUI thread does it: the lookup pass (the master and the folder asset, found
// and waited for) and the write pass (the Version and Container flags of every version in one
// transaction, then the folder's child map and the master's version list after the commit),
// each timed alone. Beside them, the same flags set by one plain UPDATE per table in one
// transaction through the sqlite3 C API on the same catalogue files. Items are versions.

#include "BenchCatalogAssets.h"
#include "AssetManager.h"
#include "BenchSupport.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "ContainerInfoTable.h"
#include "ImageMasterAllocator.h"
#include "ImageMasterAsset.h"
#include "MSqlQuery.h"
#include "MUndoData.h"
#include "MemoryManager.h"
#include "PathAllocator.h"
#include "UndoReplay.h"
#include "UndoSteps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kVersions = 5000;

struct RemovedVersions {
    benchcatalog::BenchCatalog catalog;
    QTemporaryDir files;
    AssetPtr<ImageMasterAsset> master;
    AssetPtr<ContainerAsset> folder;
    MUndoData record;
    QString versionIds;
    QString placementHids;
    bool ready = false;

    RemovedVersions()
    {
        const std::string jpeg = lumorabench::testImage("jpeg/camera/Sony_A6400_DSC00007.JPG");
        if (jpeg.empty() || !benchcatalog::catalogAssetsStartUp())
            return;
        MemoryManager::instance();
        const QString folderPath = QDir(files.path()).canonicalPath();
        if (!QFile::copy(QString::fromStdString(jpeg), folderPath + QStringLiteral("/one.jpg")))
            qFatal("no image copied");
        const DbIndex db = catalog.index;
        const BaseAssetPtr node = PathAllocator::instance()->findAsset(MString(folderPath), db);
        master = ImageMasterAllocator::instance()->findAsset(MString(QStringLiteral("one.jpg")), node->getID());
        if (master.isNull() || benchcatalog::waitOnThread(BaseAssetPtr(master)) != 0)
            qFatal("no master");

        ContainerItem container;
        if (!CatalogTables::instance().containerInfoTable()->addItem(container, db))
            qFatal("no container");
        QList<ContainerChildItem> children;
        {
            MSqlQuery query(db, true);
            query.transaction();
            for (int n = 0; n < kVersions; ++n) {
                const quint64 id = 100000 + n;
                if (!query.run(QStringLiteral("INSERT INTO Version (id, masterID, name, remove) VALUES (?, ?, 'v', 0)"),
                               {qint64(id), qint64(master->getID().id())}))
                    qFatal("no version row");
                ContainerChildItem child;
                child.setID(DbID(db, id));
                child.setType(2);
                child.setMaster(master->getID());
                children << child;
            }
            if (!query.commit())
                qFatal("no version rows");
        }
        if (!CatalogTables::instance().containerTable()->addItem(container, children))
            qFatal("no placements");
        folder = AssetPtr<ContainerAsset>(AssetManager::instance().getAsset(container.getID(), ""));
        if (folder.isNull() || benchcatalog::waitOnThread(BaseAssetPtr(folder)) != 0)
            qFatal("no folder asset");

        // The command's work: every version flagged removed, recorded.
        record.SetDatabase(db);
        QStringList ids, hids;
        for (const ContainerChildItem &child : std::as_const(children)) {
            record.m_versionsRemoved.insert({child.id(), child.hid()}, {master->getID(), container.getID()});
            ids << QString::number(child.id().id());
            hids << QString::number(child.hid().id());
        }
        versionIds = ids.join(u',');
        placementHids = hids.join(u',');
        if (!record.redo() || !record.undo())
            qFatal("the record did not replay");
        ready = true;
    }
};

RemovedVersions &fixture()
{
    static RemovedVersions *const s_fixture = new RemovedVersions;
    return *s_fixture;
}

// One pass of a replay in the given direction, timed alone; the replay completes either way.
void replayTimed(benchmark::State &state, bool forward, bool timeLookup)
{
    RemovedVersions &f = fixture();
    if (!f.ready) {
        state.SkipWithError("the shared test images are missing");
        return;
    }
    bool direction = forward;
    for (auto _ : state) {
        QElapsedTimer timer;
        UndoReplay replay(direction, f.record.m_db);
        timer.start();
        if (!undosteps::versionsRemoved(f.record, replay))
            qFatal("lookup pass failed");
        const qint64 lookup = timer.nsecsElapsed();
        timer.restart();
        replay.beginWrite();
        if (!undosteps::versionsRemoved(f.record, replay) || !replay.commit())
            qFatal("write pass failed");
        const qint64 write = timer.nsecsElapsed();
        state.SetIterationTime(double(timeLookup ? lookup : write) / 1e9);
        direction = !direction;
    }
    state.SetItemsProcessed(state.iterations() * kVersions);
}

void BM_UndoRemovedVersionsLookupPass(benchmark::State &state) { replayTimed(state, false, true); }
BENCHMARK(BM_UndoRemovedVersionsLookupPass)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_UndoRemovedVersionsWritePass(benchmark::State &state) { replayTimed(state, false, false); }
BENCHMARK(BM_UndoRemovedVersionsWritePass)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_RedoRemovedVersionsLookupPass(benchmark::State &state) { replayTimed(state, true, true); }
BENCHMARK(BM_RedoRemovedVersionsLookupPass)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_RedoRemovedVersionsWritePass(benchmark::State &state) { replayTimed(state, true, false); }
BENCHMARK(BM_RedoRemovedVersionsWritePass)->Unit(benchmark::kMillisecond)->UseManualTime();

// The peer: the same flags, one UPDATE per table in one transaction, on the same files.
void BM_RemovedVersionsPlainUpdate(benchmark::State &state)
{
    RemovedVersions &f = fixture();
    if (!f.ready) {
        state.SkipWithError("the shared test images are missing");
        return;
    }
    sqlite3 *db = nullptr;
    const QByteArray base = QFile::encodeName(CatalogSchema::mainFile(f.catalog.dir.path()));
    if (sqlite3_open_v2(base.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        qFatal("cannot open");
    benchcatalog::run(db, benchcatalog::openingStatements(f.catalog.dir.path()).constData());
    int flag = 1;
    for (auto _ : state) {
        const QByteArray sql = QStringLiteral("BEGIN; UPDATE Version SET remove = %1 WHERE id IN (%2); "
                                              "UPDATE Container SET remove = %1 WHERE hid IN (%3); COMMIT;")
                                   .arg(flag)
                                   .arg(f.versionIds, f.placementHids)
                                   .toUtf8();
        benchcatalog::run(db, sql.constData());
        flag = 1 - flag;
    }
    // The rows as the record left them: live.
    benchcatalog::run(db, QStringLiteral("UPDATE Version SET remove = 0 WHERE id IN (%1); "
                                         "UPDATE Container SET remove = 0 WHERE hid IN (%2);")
                              .arg(f.versionIds, f.placementHids)
                              .toUtf8()
                              .constData());
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kVersions);
}
BENCHMARK(BM_RemovedVersionsPlainUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
